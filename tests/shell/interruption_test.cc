// A command interrupted at any of its file steps loses nothing: the graphs
// command and the analysis, for an equation task and a scheme task, each
// stopped by SIGKILL before every step of its file work (and, once per
// step, by a signal it can catch), in a child process of the test. After
// each, every working file is the one from before the command or the one
// the finished command leaves, whole; the next start shows the menu and
// leaves nothing of the interrupted run behind; and the command, run again,
// gives what it gives uninterrupted.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/task_file.h"
#include "motion/graphs.h"
#include "platform/child_process.h"
#include "shell/analysis.h"
#include "shell/startup.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

const fs::path kEngine = LODEX1_PATH;
const fs::path kData = LODEX_DATA_DIR;

// The working files a command may touch; "" stands for no such file.
constexpr const char* kWorkingFiles[] = {"lodex.dat", "lodex.par", "lodex.mot",
                                         "lodex.ans", "lodex.fig", "lodex.tab",
                                         "lodex1.tab"};
// The format files, there only while the viewer runs: a kill may leave
// them, the next start removes them.
constexpr const char* kFormatFiles[] = {"lodex.fmt", "lodex.fmz", "lodex1.fmt",
                                        "lodex1.fmz"};
using Files = std::map<std::string, std::string>;

// The steps of the run in the child: counted, and the chosen one signalled.
int g_steps = 0;
int g_stop_at = 0;  // 0: count only
int g_signal = SIGKILL;
std::vector<std::string>* g_names = nullptr;

void AtStep(std::string_view what, const fs::path& path) {
  ++g_steps;
  if (g_names != nullptr) {
    g_names->push_back(std::string(what) + " " + path.filename().string());
  }
  if (g_steps == g_stop_at) ::raise(g_signal);
}

class InterruptionTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    state_.paths.engine = kEngine;
  }

  Files Snapshot() const {
    Files files;
    for (const char* name : kWorkingFiles) {
      files[name] = fs::exists(fs::symlink_status(Path(name))) ? ReadFile(name)
                                                               : std::string();
    }
    return files;
  }
  // The names of the files that differ from `want` (for the status lines).
  static std::string Differing(const Files& got, const Files& want) {
    std::string names;
    for (const auto& [file, content] : got) {
      if (content != want.at(file)) names += file + " ";
    }
    return names;
  }
  void Restore(const Files& files) {
    for (const auto& [name, content] : files) {
      fs::remove(Path(name));
      if (!content.empty()) WriteFile(name, content);
    }
  }
  // Everything of this system's own that is neither a working file nor a
  // program: temporaries, scratch directories.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(kTemporaryPrefix)) found.push_back(name);
    }
    return found;
  }

  // Runs `command` in a child process, stopped by `signal` at step `stop_at`
  // (0: not stopped). Returns the child's wait status; `names` gets the
  // steps the child went through.
  int RunChild(const std::function<void()>& command, int stop_at, int signal,
               std::vector<std::string>* names = nullptr) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      std::vector<std::string> seen;
      g_stop_at = stop_at;
      g_signal = signal;
      g_names = &seen;
      SetFileOperationHookForTesting(AtStep);
      command();
      std::string text;
      for (const std::string& name : seen) text += name + "\n";
      [[maybe_unused]] const ssize_t n =
          ::write(pipe_fds[1], text.data(), text.size());
      ::_exit(stop_at == 0 ? 0 : 100);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (names != nullptr) {
      for (std::string_view line : SplitLines(text)) names->emplace_back(line);
    }
    return status;
  }

  // The next start, as the user makes it: the menu comes, and the exit item
  // ends the shell normally.
  void ExpectTheNextStartShowsTheMenu() {
    ScriptedConsole con;
    ShellState next(con);
    for (int i = 0; i < 4; ++i) con.QueueExtended(kExtDown);
    con.QueueKey(kKeyEnter);
    EXPECT_EQ(RunShell(next), ShellExit::kNormal);
    EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    for (const char* name : kFormatFiles) EXPECT_FALSE(fs::exists(Path(name)));
  }

  // The whole check for one command: its steps counted on a clean run,
  // then a kill before each.
  void CheckEveryStep(const char* name, const std::function<void()>& setup,
                      const std::function<void()>& command) {
    setup();
    const Files before = Snapshot();
    std::vector<std::string> steps;
    // The clean run in a child as well: its steps are named there.
    ASSERT_EQ(RunChild(command, 0, 0, &steps), 0);
    const Files after = Snapshot();
    ASSERT_NE(before, after) << name;
    ASSERT_TRUE(Leftovers().empty());
    const int count = static_cast<int>(steps.size());
    ASSERT_GT(count, 5) << name;
    if (std::getenv("LODEX_STEP_LIST") != nullptr) {
      for (int i = 0; i < count; ++i) {
        std::cout << name << " | " << i + 1 << " | " << steps[i] << "\n";
      }
    }
    for (int step = 1; step <= count; ++step) {
      for (const int signal : {SIGKILL, step % 2 == 0 ? SIGTERM : SIGHUP}) {
        SCOPED_TRACE(std::string(name) + ", " + strsignal(signal) +
                     " at step " + std::to_string(step) + ", " +
                     steps[step - 1]);
        Restore(before);
        const int status = RunChild(command, step, signal);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        const Files now = Snapshot();
        for (const auto& [file, content] : now) {
          EXPECT_TRUE(content == before.at(file) || content == after.at(file))
              << file << " is neither the old nor the new one";
        }
        if (std::getenv("LODEX_STEP_LIST") != nullptr) {
          std::cout << name << " | " << strsignal(signal) << " | " << step
                    << " " << steps[step - 1]
                    << " | new: " << Differing(now, before) << "\n";
        }
        // A caught signal takes the scratch directory with it; only the
        // writers' temporaries of a step in the working directory remain.
        if (signal != SIGKILL) {
          for (const std::string& left : Leftovers()) {
            EXPECT_FALSE(left.ends_with(".run")) << left;
          }
        }
        ExpectTheNextStartShowsTheMenu();
        // Nothing lost: the command again gives the same files. A graphs
        // command extends the report it finds by its runs' sections.
        Files again = after;
        const std::string& old_report = before.at("lodex.ans");
        const std::string& new_report = after.at("lodex.ans");
        if (new_report.starts_with(old_report)) {
          again["lodex.ans"] =
              now.at("lodex.ans") + new_report.substr(old_report.size());
        }
        ASSERT_EQ(RunChild(command, 0, 0), 0);
        EXPECT_EQ(Differing(Snapshot(), again), "") << "the command again";
      }
    }
  }
};

// The task of three states (a complex pair and a real root) and the shipped
// scheme, each with the programs start-up looks for: the real engine, a
// viewer that ends at once.
class CommandsTest : public InterruptionTest {
 protected:
  void SetUp() override {
    InterruptionTest::SetUp();
    for (const char* name : {"lodex.par", "lodex.pic"}) {
      fs::copy_file(kData / name, Path(name));
    }
    WriteProgram("lodex", "exit 0");
    WriteProgram("curvex", "exit 0");
    fs::create_symlink(kEngine, Path("lodex1"));
    state_.paths.engine = Path("lodex1");
  }
  static TaskData EquationTask(std::array<long double, 3> x0) {
    TaskData task;
    task.order = 3;
    const long double a[3][3] = {{-1, 2, 0}, {-2, -1, 1}, {0, 0.5L, -3}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) task.matrix[i + 1][j + 1] = a[i][j];
      task.initial_values[i + 1] = x0[i];
    }
    task.times = {0, 0, 1, 2, 3};
    task.marker = std::string(kMarkerEquations);
    return task;
  }
  void SchemeTask() {
    fs::copy_file(kData / "lodex.dat", Path("lodex.dat"),
                  fs::copy_options::overwrite_existing);
  }
  // A full analysis by the engine itself, and the tables of an earlier
  // graphs command.
  void Analyse() {
    WriteFile("lodex.mot", "1\r\n");
    Result<ChildExit> exit = lodex::RunChild(kEngine, {}, dir_);
    ASSERT_TRUE(exit.ok() && exit->succeeded());
    WriteFile("lodex.tab", "old motion table\r\n");
    WriteFile("lodex1.tab", "old graph table\r\n");
  }
  // The graphs command with its keys: for a scheme task one curve chosen
  // and shown, then Esc.
  std::function<void()> Graphs(bool scheme) {
    return [this, scheme] {
      if (scheme) {
        con_.QueueKey(kKeyEnter);
        con_.QueueExtended(kExtF2);
        con_.QueueKey(kKeyEsc);
      }
      ShowGraphs(state_);
    };
  }
  std::function<void()> Analysis() {
    return [this] { [[maybe_unused]] const Status s = RunAnalysis(state_); };
  }
};

TEST_F(CommandsTest, GraphsOfAnEquationTask) {
  CheckEveryStep(
      "graphs, equation task",
      [&] {
        WriteFile("lodex.dat", FormatTaskFile(EquationTask({1, 2, 3})));
        Analyse();
      },
      Graphs(false));
}

TEST_F(CommandsTest, GraphsOfASchemeTask) {
  CheckEveryStep(
      "graphs, scheme task",
      [&] {
        SchemeTask();
        Analyse();
      },
      Graphs(true));
}

TEST_F(CommandsTest, AnalysisOfAnEquationTask) {
  CheckEveryStep(
      "analysis, equation task",
      [&] {
        WriteFile("lodex.dat", FormatTaskFile(EquationTask({1, 2, 3})));
        Analyse();
        // The task entered since: the analysis has another motion to find.
        WriteFile("lodex.dat", FormatTaskFile(EquationTask({3, 2, 1})));
      },
      Analysis());
}

TEST_F(CommandsTest, AnalysisOfASchemeTask) {
  CheckEveryStep(
      "analysis, scheme task",
      [&] {
        SchemeTask();
        Analyse();
        Result<TaskData> task =
            ParseTaskFile(ReadFile("lodex.dat"), "lodex.dat");
        ASSERT_TRUE(task.ok());
        task->initial_values[1] = 0.5L;
        WriteFile("lodex.dat", FormatTaskFile(*task));
      },
      Analysis());
}

// The shell killed while lodex1 works for it: the engine ends its run in
// the scratch directory, which the next start removes; nothing reaches the
// working files.
TEST_F(CommandsTest, TheShellKilledWhileTheEngineRuns) {
  WriteFile("lodex.dat", FormatTaskFile(EquationTask({1, 2, 3})));
  Analyse();
  const Files before = Snapshot();
  const std::string done = Path("engine.done").string();
  WriteProgram("killing_lodex1", "kill -KILL $PPID; '" + kEngine.string() +
                                     "'; touch '" + done + "'");
  state_.paths.engine = Path("killing_lodex1");
  for (const auto& command : {Graphs(false), Analysis()}) {
    fs::remove(done);
    const int status = RunChild(command, 0, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (int i = 0; i < 1500 && !fs::exists(done); ++i) ::usleep(20000);
    ASSERT_TRUE(fs::exists(done));
    EXPECT_EQ(Snapshot(), before);
    ExpectTheNextStartShowsTheMenu();
  }
}

}  // namespace
}  // namespace lodex
