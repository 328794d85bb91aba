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
  // held now, or else the number of the process that holds it. A
  // directory where the lock file can be neither made nor opened for
  // writing (read-only) needs no lock: nothing can be written there, so
  // the part counts as taken. A lock file that is not a regular file fails
  // with kIo, naming it.
  Result<pid_t> Take(Part part, std::chrono::milliseconds wait);
  // Lets `part` go.
  void Release(Part part);

 private:
  Status Open();
  std::filesystem::path path_;
  int fd_ = -1;
  bool none_ = false;  // the directory cannot hold the file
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
