// For the tests of the working directory's lock: another process that
// holds a part of it.
#ifndef LODEX_COMMON_LOCK_HOLDER_H_
#define LODEX_COMMON_LOCK_HOLDER_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "common/work_lock.h"

namespace lodex {

// A child process that takes `part` of the lock of `dir` and holds it until
// the object goes or `hold` has passed, as the user `uid` when one is given
// (the tests run as root). The constructor returns once the part is held.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& dir, WorkLock::Part part,
             std::chrono::milliseconds hold = std::chrono::seconds(10),
             std::optional<uid_t> uid = std::nullopt);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
};

}  // namespace lodex

#endif  // LODEX_COMMON_LOCK_HOLDER_H_
