#include "platform/child_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/file_io.h"
#include "common/temp_dir.h"
#include "gtest/gtest.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

class ChildProcessTest : public ::testing::Test {
 protected:
  std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(ChildProcessTest, ReportsTheExitStatusOfAStartedChild) {
  struct Case {
    std::string script;
    int status;
    bool signalled;
  };
  const Case cases[] = {
      {"exit 0", 0, false},
      {"exit 1", 1, false},
      {"exit 42", 42, false},
      {"kill -TERM $$", SIGTERM, true},
  };
  for (const Case& c : cases) {
    Result<ChildExit> exit = RunChild("/bin/sh", {"-c", c.script}, dir_);
    ASSERT_TRUE(exit.ok()) << c.script << ": " << exit.error().message;
    EXPECT_EQ(exit->status, c.status) << c.script;
    EXPECT_EQ(exit->signalled, c.signalled) << c.script;
    EXPECT_EQ(exit->succeeded(), c.status == 0 && !c.signalled) << c.script;
  }
}

// The child's argv, as the kernel holds it, is exactly the full path and
// the words given: blanks, semicolons and quotes in a word are never
// interpreted. It runs in the given directory.
TEST_F(ChildProcessTest, PassesArgumentsAsSeparateWordsAndRunsInWorkDir) {
  const std::string script =
      "pwd > out.txt; tr '\\0' '|' < /proc/$$/cmdline >> out.txt";
  Result<ChildExit> exit = RunChild(
      "/bin/sh", {"-c", script, "x", "a b", "c;rm -rf y", "'q'", ""}, dir_);
  ASSERT_TRUE(exit.ok()) << exit.error().message;
  EXPECT_TRUE(exit->succeeded());
  std::string expected_dir = fs::canonical(dir_).string();
  EXPECT_EQ(Slurp(dir_ / "out.txt"), expected_dir + "\n/bin/sh|-c|" + script +
                                         "|x|a b|c;rm -rf y|'q'||");
}

// A child's standard output and standard error can be taken instead of
// shown: all of each, up to the bound, apart, also from a child that a
// signal ends or that fills one while the other waits; a taken output
// leaves no pipe open behind.
TEST_F(ChildProcessTest, TakesTheStandardOutputWhenAsked) {
  struct Case {
    std::string script;
    std::string output;
    std::string errors;
    int status;
    bool signalled;
  };
  const Case cases[] = {
      {"printf 'one\\ntwo\\n'; exit 2", "one\ntwo\n", "", 2, false},
      {"echo out; echo err >&2; exit 3", "out\n", "err\n", 3, false},
      {"printf 'before'; kill -INT $$", "before", "", SIGINT, true},
      {"head -c 100000 /dev/zero | tr '\\0' x",
       std::string(kMaxTakenOutput, 'x'), "", 0, false},
      {"head -c 100000 /dev/zero | tr '\\0' e >&2; echo done", "done\n",
       std::string(kMaxTakenOutput, 'e'), 0, false},
  };
  for (const Case& c : cases) {
    Result<ChildExit> exit =
        RunChild("/bin/sh", {"-c", c.script}, dir_, ChildOutput::kTaken);
    ASSERT_TRUE(exit.ok()) << c.script << ": " << exit.error().message;
    EXPECT_EQ(exit->output, c.output) << c.script;
    EXPECT_EQ(exit->errors, c.errors) << c.script;
    EXPECT_EQ(exit->status, c.status) << c.script;
    EXPECT_EQ(exit->signalled, c.signalled) << c.script;
  }
  // Standard error alone, for a child that draws on the terminal.
  Result<ChildExit> errors =
      RunChild("/bin/sh", {"-c", "echo drawn; echo told >&2"}, dir_,
               ChildOutput::kErrorsTaken);
  ASSERT_TRUE(errors.ok());
  EXPECT_EQ(errors->output, "");
  EXPECT_EQ(errors->errors, "told\n");
  // Shown, not taken, by default.
  Result<ChildExit> shown = RunChild("/bin/sh", {"-c", "echo shown"}, dir_);
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->output, "");
  // No descriptor of the pipes is left open in the caller.
  const auto open_now = std::distance(fs::directory_iterator("/proc/self/fd"),
                                      fs::directory_iterator());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(
        RunChild("/bin/sh", {"-c", "echo x"}, dir_, ChildOutput::kTaken).ok());
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("/proc/self/fd"),
                          fs::directory_iterator()),
            open_now);
  // A start that fails is still a failed start.
  EXPECT_FALSE(RunChild(dir_ / "missing", {}, dir_, ChildOutput::kTaken).ok());
}

// The shell's own signal handling does not reach the child.
TEST_F(ChildProcessTest, ChildStartsWithDefaultSignals) {
  struct sigaction ignore {
  }, old_term{}, old_int{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &old_term);
  sigaction(SIGINT, &ignore, &old_int);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &old_mask);
  Result<ChildExit> term =
      RunChild("/bin/sh", {"-c", "kill -TERM $$; exit 3"}, dir_);
  Result<ChildExit> hup =
      RunChild("/bin/sh", {"-c", "kill -HUP $$; exit 3"}, dir_);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  ASSERT_TRUE(term.ok() && hup.ok());
  EXPECT_TRUE(term->signalled);
  EXPECT_EQ(term->status, SIGTERM);
  EXPECT_TRUE(hup->signalled);
  EXPECT_EQ(hup->status, SIGHUP);
}

// Ctrl-C and Ctrl-\ on the terminal reach every process in the foreground
// group: while a child holds the terminal they are the child's, and the
// waiting shell must live on to take the terminal back. Afterwards the
// shell's own handlers are in force again.
int g_caught = 0;
void CountSignal(int) { ++g_caught; }

TEST_F(ChildProcessTest, KeyboardSignalsWhileAChildRunsAreTheChilds) {
  struct sigaction count {
  }, old_int{}, old_quit{};
  count.sa_handler = CountSignal;
  sigemptyset(&count.sa_mask);
  sigaction(SIGINT, &count, &old_int);
  sigaction(SIGQUIT, &count, &old_quit);
  g_caught = 0;
  struct Case {
    const char* script;
    int status;
    bool signalled;
  };
  const Case cases[] = {
      {"kill -INT $PPID; exit 4", 4, false},
      {"kill -QUIT $PPID; exit 5", 5, false},
      // A child that traps the key itself goes on after it.
      {"trap 'echo caught > trap.txt' INT; kill -INT $$ $PPID; exit 6", 6,
       false},
      // The shell's ignoring is its own: the child ends by the key.
      {"kill -INT $$ $PPID; exit 7", SIGINT, true},
  };
  for (const Case& c : cases) {
    Result<ChildExit> exit = RunChild("/bin/sh", {"-c", c.script}, dir_);
    ASSERT_TRUE(exit.ok()) << c.script;
    EXPECT_EQ(exit->signalled, c.signalled) << c.script;
    EXPECT_EQ(exit->status, c.status) << c.script;
  }
  const int during_children = g_caught;
  raise(SIGINT);
  raise(SIGQUIT);
  const int afterwards = g_caught - during_children;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  EXPECT_EQ(during_children, 0);
  EXPECT_EQ(afterwards, 2);
  EXPECT_EQ(Slurp(dir_ / "trap.txt"), "caught\n");
}

TEST_F(ChildProcessTest, TellsAFailedStartApartFromAFailedChild) {
  fs::path not_executable = dir_ / "plain.txt";
  std::ofstream(not_executable) << "exit 0\n";
  fs::permissions(not_executable,
                  fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* what;
    fs::path program;
    fs::path work_dir;
  };
  const Case cases[] = {
      {"missing program", dir_ / "no_such_program", dir_},
      // Without a directory part the name is not looked up along PATH.
      {"bare name", "sh", dir_},
      {"not executable", not_executable, dir_},
      {"missing work dir", "/bin/sh", dir_ / "no_such_dir"},
  };
  for (const Case& c : cases) {
    Result<ChildExit> exit = RunChild(c.program, {"-c", "exit 0"}, c.work_dir);
    EXPECT_FALSE(exit.ok()) << c.what;
    if (!exit.ok()) {
      EXPECT_EQ(exit.error().kind, Error::Kind::kIo) << c.what;
      EXPECT_FALSE(exit.error().message.empty()) << c.what;
    }
  }
}

// A signal that comes while the shell waits for a child (a resize, a
// child's end) interrupts the call it waits in: the call is made again,
// and the child's status and output come whole, not as a failure.
TEST_F(ChildProcessTest, AnInterruptedWaitOrReadIsMadeAgain) {
  struct Case {
    const char* call;
    ChildOutput output;
  };
  const Case cases[] = {
      {"waitpid", ChildOutput::kTerminal}, {"waitpid", ChildOutput::kTaken},
      {"poll", ChildOutput::kTaken},       {"read", ChildOutput::kTaken},
      {"read", ChildOutput::kErrorsTaken},
  };
  constexpr int kInterrupted = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + ", output " +
                 std::to_string(static_cast<int>(c.output)));
    int asked = 0;
    SetFileFaultForTesting([&](std::string_view call, const fs::path& path) {
      if (call != c.call || path != "/bin/sh") return 0;
      return ++asked <= kInterrupted ? EINTR : 0;
    });
    Result<ChildExit> exit = RunChild(
        "/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, dir_, c.output);
    SetFileFaultForTesting(nullptr);
    ASSERT_TRUE(exit.ok()) << exit.error().message;
    EXPECT_GT(asked, kInterrupted);
    EXPECT_EQ(exit->status, 3);
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->output, c.output == ChildOutput::kTaken ? "out\n" : "");
    EXPECT_EQ(exit->errors, c.output == ChildOutput::kTerminal ? "" : "err\n");
  }
}

}  // namespace
}  // namespace lodex
