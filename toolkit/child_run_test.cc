#include "toolkit/child_run.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

// Notes, at each hand-over and take-back, whether the child has left its
// mark yet, so the order of the three steps shows.
class HandOverLog : public ScriptedConsole {
 public:
  explicit HandOverLog(std::filesystem::path mark) : mark_(std::move(mark)) {}
  void Suspend() override { Note("suspend"); }
  void Resume() override { Note("resume"); }
  std::vector<std::string> events;

 private:
  void Note(const char* what) {
    events.push_back(std::string(what) +
                     (std::filesystem::exists(mark_) ? " after" : " before"));
  }
  std::filesystem::path mark_;
};

class ChildRunTest : public ShellTest {
 protected:
  HandOverLog console_{Path("mark")};
  ShellState state_{console_};
};

TEST_F(ChildRunTest, HandsOverRunsInTheWorkDirAndTellsHowTheChildEnded) {
  struct Case {
    const char* script;
    int status;
    bool signalled;
  };
  const Case cases[] = {
      {"exit 0", 0, false},
      {"exit 1", 1, false},
      {"kill -TERM $$", SIGTERM, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path("mark"));
    console_.events.clear();
    WriteProgram(
        "child",
        std::string("pwd > mark; echo \"$#:$1:$2\" >> mark; ") + c.script);
    state_.WorkDir = dir_;
    Result<ChildExit> exit =
        RunWithTerminal(state_, Path("child"), {"a b", "lodex.ans"});
    ASSERT_TRUE(exit.ok()) << c.script << ": " << exit.error().message;
    EXPECT_EQ(exit->status, c.status) << c.script;
    EXPECT_EQ(exit->signalled, c.signalled) << c.script;
    EXPECT_EQ(console_.events,
              (std::vector<std::string>{"suspend before", "resume after"}))
        << c.script;
    EXPECT_EQ(ReadFile("mark"), dir_.string() + "\n2:a b:lodex.ans\n");
  }
}

// A start that fails is told apart from a child that failed, and the
// terminal is taken back all the same.
TEST_F(ChildRunTest, AFailedStartFailsTheResultAndStillTakesTheTerminalBack) {
  state_.WorkDir = dir_;
  WriteFile("not_a_program", "text");
  for (const char* name : {"missing", "not_a_program"}) {
    console_.events.clear();
    Result<ChildExit> exit = RunWithTerminal(state_, Path(name), {});
    ASSERT_FALSE(exit.ok()) << name;
    EXPECT_EQ(exit.error().kind, Error::Kind::kIo) << name;
    EXPECT_EQ(console_.events,
              (std::vector<std::string>{"suspend before", "resume before"}))
        << name;
  }
}

}  // namespace
}  // namespace lodex
