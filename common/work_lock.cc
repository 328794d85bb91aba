/*
 * Guards a directory through record locks on two single bytes of one file, set with fcntl. Take
 * opens the file on first use through Open, which on success leaves either a descriptor or the
 * mark that no lock is needed, and then polls until its deadline. Release unlocks a byte but keeps
 * the descriptor for the next Take.
 */
#include "common/work_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {

namespace fs = std::filesystem;

WorkLock::WorkLock(fs::path dir) : path_(JoinPath(dir, kLockFileName)) {}

WorkLock::~WorkLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status WorkLock::Open() {
  // A failed Open sets neither member, so the next Take tries again.
  if (fd_ >= 0 || none_) return Status::Ok();
  // Not followed through a link and never waiting on a FIFO: the file only
  // carries locks, its bytes are never read or written.
  const int fd =
      ::open(path_.c_str(),
             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EROFS || errno == EACCES || errno == EPERM) {
      none_ = true;
      return Status::Ok();
    }
    return FileError(
        FileAction::kWrite, path_,
        errno == ELOOP ? Cp866("это не обычный файл") : SystemReason(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileError(FileAction::kWrite, path_, Cp866("это не обычный файл"));
  }
  fd_ = fd;
  return Status::Ok();
}

namespace {

struct flock Range(WorkLock::Part part, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  // Separate bytes keep the two parts from conflicting; a record lock may lie past the end of the
  // file, which can stay empty.
  range.l_start = part == WorkLock::Part::kShell ? 0 : 1;
  range.l_len = 1;
  return range;
}

}  // namespace

Result<pid_t> WorkLock::Take(Part part, std::chrono::milliseconds wait) {
  if (Status s = Open(); !s.ok()) return s.error();
  if (none_) return pid_t{0};
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    struct flock range = Range(part, F_WRLCK);
    if (::fcntl(fd_, F_SETLK, &range) == 0) return pid_t{0};
    if (errno != EACCES && errno != EAGAIN) {
      return FileError(FileAction::kWrite, path_, SystemReason(errno));
    }
    // Tested after the try, so a wait of zero still makes one attempt.
    if (std::chrono::steady_clock::now() >= until) {
      struct flock holder = Range(part, F_WRLCK);
      // F_GETLK overwrites the request with a lock that stands in its way, or sets l_type to
      // F_UNLCK when there is none.
      if (::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
        return holder.l_pid;
      }
      // Let go since the try: take it after all.
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void WorkLock::Release(Part part) {
  if (fd_ < 0) return;
  struct flock range = Range(part, F_UNLCK);
  ::fcntl(fd_, F_SETLK, &range);
}

}  // namespace lodex
