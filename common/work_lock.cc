#include "common/work_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {

namespace fs = std::filesystem;

WorkLock::WorkLock(fs::path dir)
    : dir_(dir), path_(JoinPath(dir, kLockFileName)) {}

WorkLock::~WorkLock() {
  // A flock belongs to the open file, which a child forked since may share:
  // let it go for all of them.
  if (read_only_) {
    SysFlock(fd_, LOCK_UN, path_);
    SysFlock(dir_fd_, LOCK_UN, dir_);
  }
  if (fd_ >= 0) ::close(fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

namespace {

Error NotRegularLockFile(const fs::path& path) {
  return FileError(FileAction::kWrite, path, Cp866("это не обычный файл"));
}

// Not followed through a link and never waiting on a FIFO: the file only
// carries locks, its bytes are never read or written.
constexpr int kLockFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

Status WorkLock::Open() {
  if (fd_ >= 0 || none_) return Status::Ok();
  int fd = SysOpen(path_, O_RDWR | O_CREAT | kLockFileFlags, 0666);
  if (fd < 0 && errno == ELOOP) return NotRegularLockFile(path_);
  if (fd < 0 && errno == EROFS) {
    // Nothing can be written on this file system, by anyone.
    none_ = true;
    return Status::Ok();
  }
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    const int write_error = errno;
    fd = SysOpen(path_, O_RDONLY | kLockFileFlags);
    if (fd < 0) {
      const int read_error = errno;
      if (read_error == ELOOP) return NotRegularLockFile(path_);
      // No lock file to read, and none can be made: a directory that the
      // user may not write, where nothing of the user's can change.
      if (read_error == ENOENT && ::access(dir_.c_str(), W_OK) != 0) {
        none_ = true;
        return Status::Ok();
      }
      return FileError(
          FileAction::kWrite, path_,
          SystemReason(read_error == ENOENT ? write_error : read_error));
    }
    const int dir_fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
      const int err = errno;
      ::close(fd);
      return FileError(FileAction::kWrite, path_, SystemReason(err));
    }
    dir_fd_ = dir_fd;
    read_only_ = true;
  }
  if (fd < 0) return FileError(FileAction::kWrite, path_, SystemReason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegularLockFile(path_);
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

// The process holding a lock that keeps a write lock of `part` out, or 0
// when none of another process does.
pid_t HolderOf(int fd, const fs::path& path, WorkLock::Part part) {
  struct flock holder = Range(part, F_WRLCK);
  if (SysFcntlLock(fd, F_GETLK, &holder, path) == 0 &&
      holder.l_type != F_UNLCK) {
    return holder.l_pid;
  }
  return 0;
}

}  // namespace

Result<pid_t> WorkLock::Take(Part part, std::chrono::milliseconds wait) {
  if (Status s = Open(); !s.ok()) return s.error();
  if (none_) return pid_t{0};
  const auto until = std::chrono::steady_clock::now() + wait;
  // Set after a try past the deadline that found no other holder: the next
  // failure is then a lock of this very process, through another object.
  bool last_try = false;
  for (;;) {
    struct flock range = Range(part, read_only_ ? F_RDLCK : F_WRLCK);
    bool taken = SysFcntlLock(fd_, F_SETLK, &range, path_) == 0;
    if (!taken && errno != EACCES && errno != EAGAIN) {
      return FileError(FileAction::kWrite, path_, SystemReason(errno));
    }
    if (taken && read_only_) {
      const bool shell = part == Part::kShell;
      if (SysFlock(shell ? fd_ : dir_fd_, LOCK_EX | LOCK_NB,
                   shell ? path_ : dir_) != 0) {
        const int err = errno;
        struct flock undo = Range(part, F_UNLCK);
        SysFcntlLock(fd_, F_SETLK, &undo, path_);
        if (err != EWOULDBLOCK) {
          return FileError(FileAction::kWrite, path_, SystemReason(err));
        }
        taken = false;
      }
    }
    if (taken) return pid_t{0};
    if (std::chrono::steady_clock::now() >= until) {
      if (const pid_t holder = HolderOf(fd_, path_, part); holder != 0) {
        return holder;
      }
      if (last_try) return ::getpid();
      // Let go since the try: take it after all.
      last_try = true;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void WorkLock::Release(Part part) {
  if (fd_ < 0) return;
  struct flock range = Range(part, F_UNLCK);
  SysFcntlLock(fd_, F_SETLK, &range, path_);
  if (read_only_) {
    const bool shell = part == Part::kShell;
    SysFlock(shell ? fd_ : dir_fd_, LOCK_UN, shell ? path_ : dir_);
  }
}

}  // namespace lodex
