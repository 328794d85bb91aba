#include "common/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_io.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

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
  if (text.size() >= sizeof g_dir) return;
  std::memcpy(g_dir, text.c_str(), text.size() + 1);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND is not enough: the handler puts back the one before it.
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    struct sigaction now {};
    ::sigaction(kCleanedSignals[i], nullptr, &now);
    // A second directory guarded while the first still is keeps the
    // handler from before both: taking ours as the one to put back would
    // make the handler raise the signal into itself for ever.
    if (now.sa_handler == OnSignal) continue;
    g_before[i] = now;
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

// True when `dir` is a directory of the user's own that holds nothing but
// plain files.
bool OursAndPlain(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid()) {
    return false;
  }
  Result<std::vector<std::string>> inside = ListDirectory(dir);
  if (!inside.ok()) return false;
  return std::all_of(inside->begin(), inside->end(), [&](const std::string& f) {
    struct stat in {};
    return ::lstat(JoinPath(dir, f).c_str(), &in) == 0 && S_ISREG(in.st_mode);
  });
}

}  // namespace

Result<std::unique_ptr<ScratchDir>> ScratchDir::Make(const fs::path& work_dir) {
  fs::path path;
  int err = EEXIST;
  for (int tries = 0; tries < 16 && err == EEXIST; ++tries) {
    path = JoinPath(work_dir, ScratchDirName());
    NoteFileOperationForTesting("mkdir", path);
    err = SysMkdir(path, 0700) == 0 ? 0 : errno;
  }
  if (err != 0) return FileError(FileAction::kWrite, path, SystemReason(err));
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
  Result<std::vector<std::string>> names = ListDirectory(work_dir);
  if (!names.ok()) return;
  for (const std::string& name : *names) {
    const pid_t pid = ScratchDirMaker(name);
    if (pid == 0) continue;
    if (pid == ::getpid() || SysKill(pid, 0) == 0 || errno != ESRCH) continue;
    const fs::path dir = JoinPath(work_dir, name);
    if (OursAndPlain(dir)) RemoveDirNow(dir.c_str());
  }
}

}  // namespace lodex
