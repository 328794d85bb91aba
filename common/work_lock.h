// The advisory locks of a working directory, on the small empty file
// lodex.lock in it. Two parts: the shell holds one for as long as it runs,
// so that a second shell in the same directory is refused; each command of
// the shell and each run of lodex1 holds the other while it works with the
// working files, so that a lodex1 started by hand never runs in the middle
// of a command, nor a command in the middle of its run.
//
// The locks are the system's record locks: they belong to the process,
// vanish with it however it ends, and tell who holds them. A process keeps
// one WorkLock per directory (closing any other descriptor of the file
// would drop its locks).
//
// A lock file that the user may read but not write (another user's, in a
// shared directory) still locks: a write lock needs a descriptor open for
// writing, so such a user takes a read lock on the part's byte instead,
// which keeps out every writer of the file, and, to keep out another user
// of the same kind, whose read lock would not, an exclusive flock on the
// lock file (the shell's part) or on the directory (the work part).
#ifndef LODEX_COMMON_WORK_LOCK_H_
#define LODEX_COMMON_WORK_LOCK_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>

#include "common/result.h"

namespace lodex {

inline constexpr std::string_view kLockFileName = "lodex.lock";

class WorkLock {
 public:
  enum class Part {
    kShell,  // held by lodex for its whole run
    kWork,   // held by a command of lodex or a run of lodex1
  };

  explicit WorkLock(std::filesystem::path dir);
  ~WorkLock();
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;

  // Takes `part`, trying again for up to `wait`. Returns 0 when it is
  // held now, or else the number of the process that holds it. Only
  // where nothing can be written at all (a read-only file system, or a
  // directory that the user may not write and that holds no lock file to
  // read) is no lock needed, and the part counts as taken. A lock file
  // that can be opened neither for writing nor for reading in a directory
  // that the user may write, or that is not a regular file, fails with kIo,
  // naming it and the reason.
  Result<pid_t> Take(Part part, std::chrono::milliseconds wait);
  // Lets `part` go.
  void Release(Part part);

 private:
  Status Open();
  std::filesystem::path dir_;
  std::filesystem::path path_;
  int fd_ = -1;
  // The lock file is open for reading only; the work part's flock is on
  // the directory, open here.
  bool read_only_ = false;
  int dir_fd_ = -1;
  bool none_ = false;  // nothing can be written in the directory
};

// Holds the kWork part of a taken lock until it goes out of scope.
class WorkHeld {
 public:
  explicit WorkHeld(WorkLock* lock) : lock_(lock) {}
  ~WorkHeld() {
    if (lock_ != nullptr) lock_->Release(WorkLock::Part::kWork);
  }
  WorkHeld(const WorkHeld&) = delete;
  WorkHeld& operator=(const WorkHeld&) = delete;

 private:
  WorkLock* lock_;
};

}  // namespace lodex

#endif  // LODEX_COMMON_WORK_LOCK_H_
