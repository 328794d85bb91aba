/*
 * Creates a directory named after the process number and removes it on destruction or on a
 * terminating signal; a separate sweep clears those whose process is gone. Every removal goes
 * through one routine that a signal handler can also run. The guarded path and the saved handlers
 * are global to the process, so only one ScratchDir may be alive at a time. The destructor removes
 * the directory before it lifts the guard, so a signal in between still finds the path.
 */
#include "common/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <system_error>

#include "common/file_io.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".run";
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The directory a signal handler removes; a fixed buffer, so that the
// handler needs no allocation.
char g_dir[PATH_MAX] = {};
// Slot i belongs to kCleanedSignals[i]; the handler and Unguard rely on the shared index.
struct sigaction g_before[std::size(kCleanedSignals)];

// Removes the plain files of `dir` and then the directory itself, with
// system calls alone, so that a signal handler may call it. Leaves a
// directory that holds anything else.
void RemoveDirNow(const char* dir) {
  // With O_NOFOLLOW a symbolic link in place of the directory fails to open, and nothing is
  // deleted.
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buf[4096];
  for (;;) {
    // The raw call avoids opendir, which allocates memory. 0 means the end and a negative value an
    // error; both stop the loop.
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // Mirrors the kernel's record layout. The name runs on past its declared single character to
      // a terminating NUL.
      struct Entry {
        ino64_t ino;
        off64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const auto* e = reinterpret_cast<const Entry*>(buf + at);
      // Must come before the continue below, or the "." entry would be read forever.
      at += e->reclen;
      if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) {
        continue;
      }
      ::unlinkat(fd, e->name, 0);
    }
  }
  ::close(fd);
  ::rmdir(dir);
}

// The signal stays blocked while its handler runs, so the raised one is delivered after the
// return, to the restored handler.
void OnSignal(int sig) {
  if (g_dir[0] != '\0') RemoveDirNow(g_dir);
  g_dir[0] = '\0';
  // Then what would have happened without us.
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    if (kCleanedSignals[i] != sig) continue;
    ::sigaction(sig, &g_before[i], nullptr);
  }
  ::raise(sig);
}

void Guard(const fs::path& dir) {
  const std::string text = dir.string();
  // A path that does not fit leaves the signals alone; the destructor still removes the directory.
  if (text.size() >= sizeof g_dir) return;
  // The path is in place before a handler that reads it can run.
  std::memcpy(g_dir, text.c_str(), text.size() + 1);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND is not enough: the handler puts back the one before it.
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    ::sigaction(kCleanedSignals[i], nullptr, &g_before[i]);
    // An ignored signal stays ignored, as SIGHUP does under nohup.
    if (g_before[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kCleanedSignals[i], &action, nullptr);
  }
}

void Unguard() {
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    struct sigaction now {};
    ::sigaction(kCleanedSignals[i], nullptr, &now);
    // Leaves alone a signal that was ignored, or whose handler was replaced since.
    if (now.sa_handler == OnSignal) {
      ::sigaction(kCleanedSignals[i], &g_before[i], nullptr);
    }
  }
  g_dir[0] = '\0';
}

std::string NameFor(pid_t pid) {
  return std::string(kTemporaryPrefix) + std::to_string(pid) +
         std::string(kSuffix);
}

}  // namespace

Result<std::unique_ptr<ScratchDir>> ScratchDir::Make(const fs::path& work_dir) {
  const fs::path path = JoinPath(work_dir, NameFor(::getpid()));
  NoteFileOperationForTesting("mkdir", path);
  if (::mkdir(path.c_str(), 0700) != 0) {
    if (errno != EEXIST) {
      return FileError(FileAction::kWrite, path, SystemReason(errno));
    }
    // Left by an earlier process of the same number.
    RemoveDirNow(path.c_str());
    if (::mkdir(path.c_str(), 0700) != 0) {
      return FileError(FileAction::kWrite, path, SystemReason(errno));
    }
  }
  Guard(path);
  return std::unique_ptr<ScratchDir>(new ScratchDir(path));
}

ScratchDir::~ScratchDir() {
  NoteFileOperationForTesting("rmdir", path_);
  RemoveDirNow(path_.c_str());
  Unguard();
}

fs::path ScratchDir::File(std::string_view name) const {
  return JoinPath(path_, name);
}

void RemoveStaleScratchDirs(const fs::path& work_dir) {
  std::error_code ec;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(work_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kSuffix)) {
      continue;
    }
    // For "lodex-tmp.run" prefix and suffix share the dot, so the length wraps round and substr
    // gives "run", which the digit test rejects.
    const std::string digits =
        name.substr(kTemporaryPrefix.size(),
                    name.size() - kTemporaryPrefix.size() - kSuffix.size());
    // Nine digits at most keep the number within pid_t and stol from throwing.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 only probes. EPERM means a running process of another user, so ESRCH alone counts
    // as gone.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
    // Checked in full first, because RemoveDirNow would delete the plain files of a mixed
    // directory before rmdir failed.
    bool plain = true;
    for (const fs::directory_entry& inside :
         fs::directory_iterator(entry.path(), ec)) {
      if (inside.is_symlink(ec) || !inside.is_regular_file(ec)) plain = false;
    }
    if (plain && !ec) RemoveDirNow(entry.path().c_str());
  }
}

}  // namespace lodex
