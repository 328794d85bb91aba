/*
 * Forks a child that takes the lock and reports the outcome as one byte through a pipe, which the
 * constructor waits for.
 */
#include "common/lock_holder.h"

#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace lodex {

LockHolder::LockHolder(const std::filesystem::path& dir, WorkLock::Part part,
                       std::chrono::milliseconds hold,
                       std::optional<uid_t> uid) {
  int taken[2];
  if (::pipe(taken) != 0 || ::pipe(release_) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Groups go first, since after setuid to an ordinary user the process may no longer change
    // them.
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 ||
                ::setuid(*uid) != 0)) {
      ::_exit(1);
    }
    WorkLock lock(dir);
    const Result<pid_t> held = lock.Take(part, {});
    const char answer = held.ok() && *held == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(taken[1], &answer, 1);
    pollfd wait{release_[0], POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(hold.count()));
    ::_exit(0);
  }
  char answer = 0;
  if (::read(taken[0], &answer, 1) != 1 || answer != 'y') std::abort();
  ::close(taken[0]);
  ::close(taken[1]);
}

LockHolder::~LockHolder() {
  // If the hold time has already ended the child, this write still raises no SIGPIPE, because this
  // process keeps its own read end open until after waitpid.
  [[maybe_unused]] ssize_t n = ::write(release_[1], "x", 1);
  ::waitpid(pid_, nullptr, 0);
  ::close(release_[0]);
  ::close(release_[1]);
}

}  // namespace lodex
