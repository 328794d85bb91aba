#include "platform/key_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace lodex {
namespace {

using Clock = std::chrono::steady_clock;

// A child on a real pseudo-terminal, the test playing the terminal on the
// master side. The master reports the terminal's settings as the child's
// side has them.
class PtyChild {
 public:
  explicit PtyChild(const std::function<int()>& body) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      _exit(body());
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }

  tcflag_t LocalFlags() const {
    termios t{};
    tcgetattr(master_, &t);
    return t.c_lflag;
  }
  // Waits up to 10 s until the terminal is in single-key mode without echo.
  bool AwaitRawMode() const {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if ((LocalFlags() & (ICANON | ECHO)) == 0) return true;
      usleep(2000);
    }
    return false;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  void Signal(int signo) { kill(pid_, signo); }
  // The child's wait status, or -1 when it has not ended within 10 s.
  int Wait() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      // The child may write; keep the master drained.
      char buf[256];
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 5) > 0 && read(master_, buf, sizeof buf) < 0) {
        usleep(2000);
      }
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
};

constexpr tcflag_t kCookedFlags = ICANON | ECHO;

// Every way a program ends by a signal leaves the terminal as it was.
TEST(RawKeyInput, EndingSignalsRestoreTheTerminal) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,     SIGPIPE,
                         SIGALRM, SIGUSR1, SIGABRT, SIGRTMIN + 2};
  for (int signo : signals) {
    SCOPED_TRACE(strsignal(signo));
    PtyChild child([] {
      WaitForKeyIfTerminal();
      return 0;
    });
    // A new pseudo-terminal starts cooked; by the time the test looks the
    // child may have left that already, so only its raw mode is awaited.
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.AwaitRawMode());
    child.Signal(signo);
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_EQ(child.LocalFlags() & kCookedFlags, kCookedFlags);
  }
}

// A signal the program ignores stays ignored: the wait goes on.
TEST(RawKeyInput, AnIgnoredSignalStaysIgnored) {
  PtyChild child([] {
    std::signal(SIGHUP, SIG_IGN);
    WaitForKeyIfTerminal();
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.AwaitRawMode());
  child.Signal(SIGHUP);
  child.Type("k");
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The key that ends the wait stays for the next reader, the terminal is
// cooked again afterwards, and the taken signals have their old actions.
TEST(WaitForKeyIfTerminal, LeavesTheKeyAndRestores) {
  PtyChild child([] {
    WaitForKeyIfTerminal();
    termios t{};
    tcgetattr(STDIN_FILENO, &t);
    if ((t.c_lflag & kCookedFlags) != kCookedFlags) return 3;
    struct sigaction term {};
    sigaction(SIGTERM, nullptr, &term);
    if (term.sa_handler != SIG_DFL) return 4;
    // Raw again to read the single key without waiting for a line.
    const RawKeyInput raw;
    char c = 0;
    if (read(STDIN_FILENO, &c, 1) != 1) return 5;
    return c == 'x' ? 0 : 6;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.AwaitRawMode());
  child.Type("x");
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A key of several bytes (an arrow: ESC [ B) that ends the wait stays whole
// for the next reader: none of its bytes is taken or echoed.
TEST(WaitForKeyIfTerminal, LeavesAnArrowKeyWhole) {
  PtyChild child([] {
    WaitForKeyIfTerminal();
    const RawKeyInput raw;
    std::string keys;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    while (keys.size() < 3 && poll(&in, 1, 5000) > 0) {
      char c = 0;
      if (read(STDIN_FILENO, &c, 1) != 1) return 5;
      keys += c;
    }
    return keys == "\x1b[B" ? 0 : 6;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.AwaitRawMode());
  child.Type("\x1b[B");
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The keys before Enter are read by the wait; the key after it is not.
TEST(WaitForEnter, ReadsUpToEnter) {
  PtyChild child([] {
    WaitForEnter();
    const RawKeyInput raw;
    char c = 0;
    if (read(STDIN_FILENO, &c, 1) != 1) return 5;
    return c == 'c' ? 0 : 6;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.AwaitRawMode());
  child.Type("ab\rc");
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(child.LocalFlags() & kCookedFlags, kCookedFlags);
}

// An arrow's bytes, F1's and other keys do not end the wait; the Esc key
// that comes last does, with nothing left unread.
TEST(WaitForEnterOrEsc, EndsOnALoneEscNotOnAnArrow) {
  PtyChild child([] {
    WaitForEnterOrEsc();
    const RawKeyInput raw;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 100) == 0 ? 0 : 6;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.AwaitRawMode());
  child.Type("\x1b[1;5Bx\x1bOP\x1b");
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without a terminal there is nothing to wait on: a batch run goes on.
TEST(WaitForKeyIfTerminal, ReturnsAtOnceWithoutATerminal) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    dup2(fds[0], STDIN_FILENO);
    WaitForKeyIfTerminal();
    _exit(0);
  }
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline) {
    usleep(2000);
  }
  if (Clock::now() >= deadline) kill(pid, SIGKILL);
  ASSERT_TRUE(WIFEXITED(status)) << "still waiting";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lodex
