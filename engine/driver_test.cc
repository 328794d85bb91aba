#include "engine/driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/lock_holder.h"
#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/task_file.h"
#include "engine/engine_test_util.h"

namespace lodex {
namespace {

using testing::ExpectedReport;
using testing::FirstRunIn;
using testing::MakeState;
using testing::Rows;
using testing::TempDir;
using testing::TestEnv;

EngineExit RunOnce(TestEnv& env) {
  auto state = std::make_unique<EngineState>();
  return RunEngine(*state, env.env);
}

// The task of the first golden report: diag(-1, -2), t_0 = 0, t_r = 1,
// t_t = 2.
TaskData DiagonalTask() {
  EngineState state = MakeState({{-1, 0}, {0, -2}}, {1, 1});
  state.task.times = {0, 0, 1, 2, 3};
  return state.task;
}

void SetCounter(const TempDir& dir, int counter) {
  std::string mot = dir.Read("lodex.mot");
  mot.replace(0, mot.find("\r\n"), std::to_string(counter));
  dir.Write("lodex.mot", mot);
}

int CounterOf(const TempDir& dir) {
  return *ParseRunCounter(dir.Read("lodex.mot"), "lodex.mot");
}

TEST(RunEngine, LaterRunAppendsConstantsAndMotionOnly) {
  TempDir dir;
  ASSERT_EQ(FirstRunIn(dir, DiagonalTask()), EngineExit::kComplete);
  const std::string first_report = dir.Read("lodex.ans");
  ASSERT_EQ(first_report, ExpectedReport("report_diag.txt"));
  ASSERT_EQ(CounterOf(dir), 2);

  // A new initial vector; the decomposition comes from the motion file.
  TaskData task = DiagonalTask();
  task.initial_values[1] = 2;
  task.initial_values[2] = -1;
  dir.Write("lodex.dat", FormatTaskFile(task));
  SetCounter(dir, 3);
  TestEnv env(dir.path());
  ASSERT_EQ(RunOnce(env), EngineExit::kComplete);
  EXPECT_EQ(env.out.str(), "");

  // The raised counter 4 takes t_r = 1 as the time origin.
  const std::string appended = Cp866(
      "\r\n"
      "       ВЕКТОР КОНСТАНТ C, ГДЕ            \r\n"
      "       С  -   РЕШЕНИЕ СИСТЕМЫ            \r\n"
      "            S*C=X(t0);                   \r\n"
      "\r\n"
      "  CONST[1] =  2.00000000000000E+0000 +J* 0.00000000000000E+0000\r\n"
      "  CONST[2] = -1.00000000000000E+0000 +J* 0.00000000000000E+0000\r\n"
      "\r\n"
      "\r\n"
      "  ПОЛНОЕ ДВИЖЕНИЕ СИСТЕМЫ \r\n"
      "         .                \r\n"
      "         X = AX           \r\n"
      "\r\n"
      "\r\n"
      "  X [1]= 2.0000*EXP(-1.0000*(t-1.0000))\r\n"
      "\r\n"
      "  X [2]=  -1.0000*EXP(-2.0000*(t-1.0000))\r\n"
      "\r\n"
      "  ПРОВЕРКА ПО exp(At)·X(t0): ОТКЛОНЕНИЕ НЕ БОЛЕЕ 1.7E-0018, ФОРМУЛ ВЫШЕ "
      "НЕ БОЛЕЕ 1.7E-0018\r\n"
      "\r\n"
      "\r\n");
  EXPECT_EQ(dir.Read("lodex.ans"), first_report + appended);
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  EXPECT_EQ(motion->run_counter, 4);
  EXPECT_EQ(motion->terms[1][1].part1, 2);
  EXPECT_EQ(motion->terms[2][2].part1, -1);
  EXPECT_EQ(motion->lambda[2].re, -2);
}

// A later run checks its motion against the task's own matrix: where the
// stored decomposition does not belong to it (a root moved in the motion
// file, or a matrix changed since the first run), the run takes the task
// matrix's own decomposition, and its motion is the task's, not the stored
// decomposition's.
TEST(RunEngine, LaterRunOnADecompositionThatIsNotTheTasksTakesTheMatrixsOwn) {
  for (const bool moved_root : {true, false}) {
    SCOPED_TRACE(moved_root ? "root moved" : "matrix changed");
    TempDir dir;
    ASSERT_EQ(FirstRunIn(dir, DiagonalTask()), EngineExit::kComplete);
    TaskData task = DiagonalTask();
    task.initial_values[2] = -1;
    if (moved_root) {
      auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
      ASSERT_TRUE(motion.ok());
      motion->lambda[2].re *= 1.001L;
      dir.Write("lodex.mot", FormatMotionFile(*motion));
    } else {
      task.matrix[1][2] = 5;
    }
    dir.Write("lodex.dat", FormatTaskFile(task));
    SetCounter(dir, 3);
    TestEnv env(dir.path());
    EXPECT_EQ(RunOnce(env), EngineExit::kComplete);
    auto stored = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->run_counter, 4);
    // x1 = e^-t, x2 = -e^-2t; with A[1,2] = 5, x1 = -4 e^-t + 5 e^-2t.
    const RepeatedGroup group = LastRepeatedGroup(2, stored->multiplicity);
    for (long double t : {0.0L, 0.5L, 2.0L}) {
      const long double x1 =
          moved_root ? std::exp(-t) : -4 * std::exp(-t) + 5 * std::exp(-2 * t);
      EXPECT_NEAR(EvalMotion(*stored, group, 1, t), x1, 1e-12L);
      EXPECT_NEAR(EvalMotion(*stored, group, 2, t), -std::exp(-2 * t), 1e-12L);
    }
  }
}

TEST(RunEngine, TimeOriginAndCounterOfLaterRuns) {
  struct Case {
    int counter;
    const char* origin;  // as F6.4
  } cases[] = {{3, "1.0000"}, {4, "2.0000"}, {6, "0.0000"}, {0, "0.0000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    TempDir dir;
    ASSERT_EQ(FirstRunIn(dir, DiagonalTask()), EngineExit::kComplete);
    SetCounter(dir, c.counter);
    TestEnv env(dir.path());
    ASSERT_EQ(RunOnce(env), EngineExit::kComplete);
    EXPECT_EQ(CounterOf(dir), c.counter + 1);
    const std::string report = dir.Read("lodex.ans");
    const std::string last_line =
        "X [2]= 1.0000*EXP(-2.0000*(t-" + std::string(c.origin) + "))\r\n";
    const std::string trust =
        Cp866("  ПРОВЕРКА ПО exp(At)·X(t0): ОТКЛОНЕНИЕ НЕ БОЛЕЕ ");
    const size_t at = report.rfind(last_line) + last_line.size() + 2;
    EXPECT_EQ(report.compare(at, trust.size(), trust), 0);
    EXPECT_EQ(report.find("\r\n", at) + 6, report.size());
  }
}

TEST(RunEngine, LaterRunTakesTheOrderFromTheMotionFile) {
  TempDir dir;
  ASSERT_EQ(FirstRunIn(dir, DiagonalTask()), EngineExit::kComplete);
  SetCounter(dir, 3);
  EngineState other = MakeState({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {3, 4, 5});
  dir.Write("lodex.dat", FormatTaskFile(other.task));
  TestEnv env(dir.path());
  ASSERT_EQ(RunOnce(env), EngineExit::kComplete);
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  EXPECT_EQ(motion->order, 2);
  EXPECT_EQ(motion->terms[1][1].part1, 3);
  EXPECT_EQ(motion->terms[2][2].part1, 4);
}

TEST(RunEngine, TripleRootStoresTwoExtraTerms) {
  TempDir dir;
  EngineState state =
      MakeState({{-2, 1, 0}, {0, -2, 1}, {0, 0, -2}}, {1, 1, 1});
  ASSERT_EQ(FirstRunIn(dir, state.task), EngineExit::kComplete);
  const std::string mot = dir.Read("lodex.mot");
  auto motion = ParseMotionFile(mot, "lodex.mot");
  ASSERT_TRUE(motion.ok());
  EXPECT_EQ(motion->extra_terms, 2);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(motion->multiplicity[i], 3);
  // Counter, N, s; 2 x 3 x 5 term values; 6 eigenvalue parts; 18 parts of
  // S; 3 multiplicities.
  size_t lines = 0;
  for (size_t at = 0; (at = mot.find("\r\n", at)) != std::string::npos; at += 2)
    ++lines;
  EXPECT_EQ(lines, 3u + 30u + 6u + 18u + 3u);
}

TEST(RunEngine, UndeterminedDirectoryStopsBeforeAnyFile) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(DiagonalTask()));
  dir.Write("lodex.mot", "1\r\n");
  TestEnv env(dir.path());
  env.env.current_directory = []() -> Result<std::filesystem::path> {
    return Error{Error::Kind::kIo, "gone", "", 0};
  };
  EXPECT_EQ(RunOnce(env), EngineExit::kFailure);
  EXPECT_EQ(env.out.str(), Cp866("Ошибка определения каталога") + "\n");
  EXPECT_FALSE(dir.Has("lodex.ans"));
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
}

// The directory is asked again for each file; a failure late in the run
// leaves the motion file as it was.
TEST(RunEngine, DirectoryLostBeforeTheMotionFileIsWritten) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(DiagonalTask()));
  dir.Write("lodex.mot", "1\r\n");
  TestEnv env(dir.path());
  int asked = 0;
  const std::filesystem::path where = dir.path();
  // Task file, motion file, report header, constants: then it is gone.
  env.env.current_directory = [&asked,
                               where]() -> Result<std::filesystem::path> {
    if (++asked > 4) return Error{Error::Kind::kIo, "gone", "", 0};
    return where;
  };
  EXPECT_EQ(RunOnce(env), EngineExit::kFailure);
  EXPECT_EQ(env.out.str(), Cp866("Ошибка определения каталога") + "\n");
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
}

// The report on disk stays the previous one while a run is under way and is
// replaced in one piece at its end, in a first run, in a later run and in a
// run that ends with one of the engine's failure texts: a run cut short
// leaves the old report whole. The directory is asked for the constants
// section late in the run, which is when the report is looked at.
// A SIGTERM that comes as the first product is put in place ends the run
// only once the motion file, the report and the figures are all new: never
// a new motion file beside an old report.
void TermAtRename(std::string_view what, const std::filesystem::path&) {
  if (what == "rename") ::raise(SIGTERM);
}

TEST(RunEngine, ASignalAtTheRenamesEndsTheRunWithEveryProductNew) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(DiagonalTask()));
  dir.Write("lodex.mot", "1\r\n");
  dir.Write("lodex.ans", "old report\r\n");
  dir.Write("lodex.fig", "old figures\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TestEnv env(dir.path());
    SetFileOperationHookForTesting(TermAtRename);
    (void)RunOnce(env);
    ::_exit(0);  // not reached: the held SIGTERM ends the run
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(CounterOf(dir), 2);
  EXPECT_EQ(dir.Read("lodex.ans"), ExpectedReport("report_diag.txt"));
  EXPECT_NE(dir.Read("lodex.fig").find("x1"), std::string::npos);
}

// When the motion file cannot be stored, neither the figures of that motion
// nor the report's motion section are written: the figures file says there
// are none, and the old motion file stays.
TEST(RunEngine, AMotionFileThatCannotBeWrittenLeavesNoFiguresOfIt) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(DiagonalTask()));
  dir.Write("lodex.mot", "1\r\n");
  TestEnv env(dir.path());
  SetFileFaultForTesting([](std::string_view call,
                            const std::filesystem::path& path) {
    return call == "write" && path.filename().string().ends_with(".lodex.mot")
               ? ENOSPC
               : 0;
  });
  EXPECT_EQ(RunOnce(env), EngineExit::kWriteError);
  SetFileFaultForTesting(nullptr);
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
  EXPECT_EQ(dir.Read("lodex.fig"), FormatNoFiguresFile());
  EXPECT_EQ(dir.Read("lodex.ans").find(Cp866("ПОЛНОЕ ДВИЖЕНИЕ")),
            std::string::npos);
}

TEST(RunEngine, ReportIsReplacedWholeWhenTheRunEnds) {
  struct Case {
    const char* name;
    int counter;
    Rows a;
    EngineExit status;
    const char* ends_with;  // UTF-8
  };
  const Case cases[] = {
      {"first run", 1, {{-1, 0}, {0, -2}}, EngineExit::kComplete, "X [2]="},
      {"later run", 3, {{-1, 0}, {0, -2}}, EngineExit::kComplete, "X [2]="},
      // Two Jordan blocks of the root 0: refused on both routes.
      {"two blocks",
       1,
       {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}},
       EngineExit::kFailure,
       "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EngineState task_state =
        MakeState(c.a, std::vector<long double>(c.a.size(), 1));
    task_state.task.times = {0, 0, 1, 2, 3};
    if (c.counter != 1) {
      ASSERT_EQ(FirstRunIn(dir, task_state.task), EngineExit::kComplete)
          << c.name;
      SetCounter(dir, c.counter);
    } else {
      dir.Write("lodex.dat", FormatTaskFile(task_state.task));
      dir.Write("lodex.mot", "1\r\n");
      dir.Write("lodex.ans", "old report\r\n");
    }
    const std::string before = dir.Read("lodex.ans");
    TestEnv env(dir.path());
    std::vector<std::string> seen;
    const std::filesystem::path where = dir.path();
    env.env.current_directory = [&]() -> Result<std::filesystem::path> {
      seen.push_back(dir.Read("lodex.ans"));
      return where;
    };
    EXPECT_EQ(RunOnce(env), c.status) << c.name;
    ASSERT_FALSE(seen.empty()) << c.name;
    for (const std::string& report : seen) EXPECT_EQ(report, before) << c.name;
    const std::string after = dir.Read("lodex.ans");
    EXPECT_NE(after.find(Cp866(c.ends_with)), std::string::npos) << c.name;
    if (c.counter != 1) {
      EXPECT_EQ(after.substr(0, before.size()), before) << c.name;
      EXPECT_GT(after.size(), before.size()) << c.name;
    } else {
      EXPECT_EQ(after.find("old report"), std::string::npos) << c.name;
    }
    // No temporary file is left beside the task, the motion file, the
    // report and the figures.
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(dir.path())) {
      ++files;
    }
    EXPECT_EQ(files, 4) << c.name;
  }
}

TEST(RunEngine, FailedWriteStopsTheRunAndKeepsTheMotionFile) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(DiagonalTask()));
  dir.Write("lodex.mot", "1\r\n");
  TestEnv env(dir.path());
  {
    ScopedWriteFailureForTesting failing;
    EXPECT_EQ(RunOnce(env), EngineExit::kWriteError);
  }
  EXPECT_NE(env.err.str().find("lodex.ans"), std::string::npos);
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
  EXPECT_FALSE(dir.Has("lodex.ans"));
}

TEST(RunEngine, UnreadableTaskFileWaitsForAKeyOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "lodex.dat");
  dir.Write("lodex.mot", "1\r\n");
  TestEnv env(dir.path());
  EXPECT_EQ(RunOnce(env), EngineExit::kFailure);
  EXPECT_EQ(env.key_waits, 1);
  EXPECT_EQ(env.out.str(), Cp866("Ошибка чтения файла ") +
                               (dir.path() / "lodex.dat").string() +
                               Cp866(": это каталог") + "\n");
}

// On a terminal the messages are shown in UTF-8; elsewhere (a file, a pipe)
// they stay in CP866 like every working file.
TEST(RunEngine, MessagesOnATerminalAreUtf8) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    TempDir dir;
    dir.Write("lodex.mot", "1\r\n");
    TestEnv env(dir.path());
    env.env.out_is_terminal = terminal;
    EXPECT_EQ(RunOnce(env), EngineExit::kFailure);
    const std::string text = "Файл данных lodex.dat не найден";
    EXPECT_EQ(env.out.str(), (terminal ? text : Cp866(text)) + "\n");
  }
}

// A file name is UTF-8 on this system; in a message it is turned into the
// message's own characters like the rest of the line, so that a terminal
// shows the path as it is and a file or pipe gets CP866 alone.
TEST(RunEngine, UnreadableFilesAreNamedInTheMessagesCharacters) {
  const std::string task = FormatTaskFile(DiagonalTask());
  struct Case {
    const char* unreadable;  // made a directory, so that it cannot be read
    const char* other;       // the other file, readable
    std::string other_text;
  } cases[] = {{"lodex.dat", "lodex.mot", "1\r\n"},
               {"lodex.mot", "lodex.dat", task}};
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.unreadable) + (terminal ? ", terminal" : ""));
      TempDir root;
      const std::filesystem::path dir = root.path() / "расчёт";
      std::filesystem::create_directory(dir);
      std::filesystem::create_directory(dir / c.unreadable);
      root.Write(std::string("расчёт/") + c.other, c.other_text);
      TestEnv env(dir);
      env.env.out_is_terminal = terminal;
      EXPECT_EQ(RunOnce(env), EngineExit::kFailure);
      const std::string line = "Ошибка чтения файла " +
                               (dir / c.unreadable).string() + ": это каталог";
      EXPECT_EQ(env.out.str(), (terminal ? line : Cp866(line)) + "\n");
      EXPECT_FALSE(std::filesystem::exists(dir / "lodex.ans"));
    }
  }
}

TEST(RunEngine, InconsistentMultiplicitiesInTheMotionFile) {
  TempDir dir;
  ASSERT_EQ(FirstRunIn(dir, DiagonalTask()), EngineExit::kComplete);
  SetCounter(dir, 3);
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  motion->multiplicity[1] = 7;
  const std::string doctored = FormatMotionFile(*motion);
  dir.Write("lodex.mot", doctored);
  const std::string report = dir.Read("lodex.ans");
  TestEnv env(dir.path());
  EXPECT_EQ(RunOnce(env), EngineExit::kFailure);
  EXPECT_NE(env.out.str().find("lodex.mot"), std::string::npos);
  EXPECT_EQ(dir.Read("lodex.mot"), doctored);
  EXPECT_EQ(dir.Read("lodex.ans"), report);
}

// A command of the shell in progress in the directory: lodex1 waits for it,
// then refuses, naming the process, and touches nothing.
TEST(RunEngine, ARunByHandDuringACommandIsRefused) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(DiagonalTask()));
  dir.Write("lodex.mot", "1\r\n");
  LockHolder command(dir.path(), WorkLock::Part::kWork);
  TestEnv env(dir.path());
  auto state = std::make_unique<EngineState>();
  EXPECT_EQ(RunEngineLocked(*state, env.env, std::chrono::milliseconds(100)),
            EngineExit::kFailure);
  EXPECT_EQ(env.out.str(),
            Cp866("Каталог занят командой другой программы (процесс " +
                  std::to_string(command.pid()) +
                  "): lodex1 не запущен, повторите позже\n"));
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
  EXPECT_FALSE(dir.Has("lodex.ans"));
}

}  // namespace
}  // namespace lodex

namespace lodex {
namespace {

using testing::FirstRunIn;

// The in-memory first run against the whole run on files, task by task: a
// complete run's motion is the stored one to its 15 digits, and a refused
// task gives the report's last failure text.
TEST(FirstRunInMemory, GivesTheMotionOrTheVerdictOfTheRunOnFiles) {
  struct Case {
    const char* what;
    std::vector<std::vector<long double>> a;
    std::vector<long double> x0;
  };
  const Case cases[] = {
      {"two real roots", {{-1, 0}, {0, -2}}, {1, 1}},
      {"a pair and a double zero",
       {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -0.4L, 3.1L}, {0, 0, -3.1L, -0.4L}},
       {1, -1, 0.5L, 2}},
      {"a scaled task", {{-3e-9L, 1e-9L}, {0, -7e-9L}}, {2, 1}},
      {"growth past the range", {{1200, 1}, {0, -1}}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineState made = MakeState(c.a, c.x0);
    made.task.times = {0, 0, 2.5L, 5, 10};
    const TaskData& task = made.task;
    TempDir dir;
    const bool complete = FirstRunIn(dir, task) == EngineExit::kComplete;
    const FirstRunOutcome run = FirstRunInMemory(task);
    ASSERT_EQ(run.complete, complete);
    if (!complete) {
      EXPECT_NE(dir.Read("lodex.ans").find(run.status_text), std::string::npos)
          << Cp866ToUtf8(run.status_text);
      EXPECT_FALSE(run.status_text.empty());
      continue;
    }
    const MotionData stored = *ParseMotionFile(dir.Read("lodex.mot"), "x");
    EXPECT_EQ(FormatMotionFile(run.motion).substr(2),
              FormatMotionFile(stored).substr(2));
  }
}

}  // namespace
}  // namespace lodex
