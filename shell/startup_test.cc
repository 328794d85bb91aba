#include "shell/startup.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/lock_holder.h"
#include "common/task_file.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

using StartupTest = ShellTest;

TEST_F(StartupTest, FindsEveryFileAndLoadsTheParameters) {
  WriteAllWorkingFiles();
  ASSERT_TRUE(FindWorkingFiles(state_).ok());  // no key is waited for
  EXPECT_EQ(state_.WorkDir, dir_);
  const ShellPaths& p = state_.paths;
  EXPECT_EQ(p.graph_viewer, Path("curvex"));
  EXPECT_EQ(p.engine, Path("lodex1"));
  EXPECT_EQ(p.task_file, Path("lodex.dat"));
  EXPECT_EQ(p.parameter_file, Path("lodex.par"));
  EXPECT_EQ(p.picture_file, Path("lodex.pic"));
  EXPECT_EQ(p.report_file, Path("lodex.ans"));
  EXPECT_EQ(p.motion_file, Path("lodex.mot"));
  EXPECT_EQ(p.motion_table_file, Path("lodex.tab"));
  EXPECT_EQ(p.graph_table_file, Path("lodex1.tab"));
  EXPECT_EQ(state_.parameters.Coefficients[1], 1.0L);
  EXPECT_EQ(state_.parameters.Coefficients[20], 20.0L);
  EXPECT_EQ(state_.parameters.InitialValues[8], 28.0L);
  EXPECT_EQ(state_.parameters.Times[4], 32.0L);
  EXPECT_EQ(Row(1), "");
}

// The checks run in a fixed order; with several files missing only the
// first is reported, and start-up ends.
TEST_F(StartupTest, TheFirstMissingFileEndsStartUp) {
  const std::vector<std::pair<std::string, std::string>> order = {
      {"lodex", "Головной файл lodex не найден"},
      {"curvex", "Файл графиков curvex не найден"},
      {"lodex1", "Рабочий файл lodex1 не найден"},
      {"lodex.dat", "Файл данных lodex.dat не найден"},
      {"lodex.par", "Файл данных lodex.par не найден"},
      {"lodex.pic", "Файл данных lodex.pic не найден"},
  };
  for (size_t k = 0; k < order.size(); ++k) {
    for (bool later_missing_too : {false, true}) {
      WriteAllWorkingFiles();
      std::filesystem::remove(Path(order[k].first));
      if (later_missing_too) {
        for (size_t j = k + 1; j < order.size(); ++j) {
          std::filesystem::remove(Path(order[j].first));
        }
      }
      ScriptedConsole con;
      ShellState state(con);
      Status s = FindWorkingFiles(state);
      ASSERT_FALSE(s.ok()) << order[k].first;
      if (k > 0) {
        EXPECT_EQ(con.RowUtf8(1).substr(0, order[k].second.size()),
                  order[k].second);
        EXPECT_EQ(Cp866ToUtf8(s.error().message), order[k].second);
        EXPECT_EQ(con.RowUtf8(2), std::string(80, ' ')) << order[k].first;
        continue;
      }
      // Without lodex itself the shell was started elsewhere: the message
      // names the directory and the way to start before the missing file.
      const std::string where =
          "Каталог " + dir_.string() + " - не рабочий каталог LODEX.";
      const std::string how =
          "Запустите lodex в рабочем каталоге: cd run && ./lodex";
      EXPECT_EQ(Cp866ToUtf8(s.error().message),
                where + "\r\n" + how + "\r\n" + order[k].second);
      EXPECT_EQ(con.RowUtf8(1).rfind(where, 0), 0u);
      EXPECT_EQ(con.RowUtf8(2).rfind(how, 0), 0u);
      EXPECT_EQ(con.RowUtf8(3).rfind(order[k].second, 0), 0u);
    }
  }
}

// A directory or a name in other letters is not the file.
TEST_F(StartupTest, OnlyAFileOfExactlyThatNameCounts) {
  WriteAllWorkingFiles();
  std::filesystem::remove(Path("lodex.dat"));
  WriteFile("LODEX.DAT", "2\r\n");
  std::filesystem::create_directories(Path("lodex.dat.d"));
  Status s = FindWorkingFiles(state_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(Row(1), "Файл данных lodex.dat не найден");

  std::filesystem::remove(Path("LODEX.DAT"));
  std::filesystem::create_directories(Path("lodex.dat"));
  ScriptedConsole con;
  ShellState state(con);
  ASSERT_FALSE(FindWorkingFiles(state).ok());
}

// A directory or a FIFO under a data file's name is named for what it is,
// not called missing, and start-up ends without opening it (a FIFO would
// wait for a writer).
TEST_F(StartupTest, ASpecialFileIsNamedAsSuch) {
  struct Kind {
    const char* words;
    void (*make)(const std::filesystem::path&);
  };
  const Kind kinds[] = {
      {"каталог",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
       }},
      {"именованный канал",
       [](const std::filesystem::path& p) {
         ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
       }},
  };
  for (const char* name : {"lodex.dat", "lodex.par", "lodex.pic"}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(name) + ": " + kind.words);
      WriteAllWorkingFiles();
      std::filesystem::remove(Path(name));
      kind.make(Path(name));
      ScriptedConsole con;
      ShellState state(con);
      ASSERT_FALSE(FindWorkingFiles(state).ok());
      std::string screen;
      for (int row = 1; row <= 4; ++row) screen += con.RowUtf8(row);
      screen.erase(screen.find_last_not_of(' ') + 1);
      EXPECT_EQ(screen, std::string("Файл данных ") + name +
                            " - не обычный файл: " + Path(name).string() +
                            " - " + kind.words);
      std::filesystem::remove(Path(name));
    }
  }
}

TEST_F(StartupTest, AMissingReportIsReportedAndStartUpGoesOn) {
  WriteAllWorkingFiles();
  std::filesystem::remove(Path("lodex.ans"));
  con_.QueueExtended(kExtF2);
  ASSERT_TRUE(FindWorkingFiles(state_).ok());
  EXPECT_EQ(Row(1), "Файл отчета lodex.ans не найден");
  EXPECT_EQ(con_.KeysLeft(), 0);  // the whole key only closes the notice
  // Formed all the same, so that a later analysis can be viewed.
  EXPECT_EQ(state_.paths.report_file, Path("lodex.ans"));
  EXPECT_EQ(state_.paths.motion_table_file, Path("lodex.tab"));
  EXPECT_EQ(state_.paths.motion_file, Path("lodex.mot"));
}

// A token that is not a number: the values before it stay, it and all later
// ones become 0; one message with its line, then the paths are still formed.
TEST_F(StartupTest, AnUnreadableParameterFileIsReportedOnce) {
  WriteAllWorkingFiles();
  WriteFile("lodex.par", "1.5\r\n2.5\r\nabc\r\n4\r\n");
  std::filesystem::remove(Path("lodex.ans"));
  con_.QueueKey('x');
  ASSERT_TRUE(FindWorkingFiles(state_).ok());
  // Once, with the line that stopped the reading.
  EXPECT_EQ(Row(1) + Row(2), "Ошибка чтения файла " +
                                 Path("lodex.par").string() +
                                 ": Ошибка формата числа: lodex.par, строка 3");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(con_.KeysLeft(), 0);
  EXPECT_EQ(state_.parameters.Coefficients[1], 1.5L);
  EXPECT_EQ(state_.parameters.Coefficients[2], 2.5L);
  EXPECT_EQ(state_.parameters.Coefficients[3], 0.0L);
  EXPECT_EQ(state_.parameters.Coefficients[4], 0.0L);
  EXPECT_EQ(state_.paths.motion_file, Path("lodex.mot"));
  EXPECT_EQ(state_.paths.report_file, Path("lodex.ans"));
  EXPECT_EQ(state_.paths.motion_table_file, Path("lodex.tab"));
}

// A parameter file that ends before its 32 values is no parameter set: the
// notice says where it ends; the values it held stay, the rest are 0.
TEST_F(StartupTest, AShortParameterFileIsToldWithTheLineItEndsAt) {
  WriteAllWorkingFiles();
  WriteFile("lodex.par", "7\r\n");
  con_.QueueKey('x');
  ASSERT_TRUE(FindWorkingFiles(state_).ok());
  EXPECT_EQ(state_.parameters.Coefficients[1], 7.0L);
  EXPECT_EQ(state_.parameters.Times[4], 0.0L);
  std::string screen;
  for (int row = 1; row <= 4; ++row) screen += Row(row);
  EXPECT_EQ(screen, "Ошибка чтения файла " + Path("lodex.par").string() +
                        ": Файл lodex.par кончается в строке 2: прочитано "
                        "чисел 1 из 32");
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(StartupTest, AVanishedCurrentDirectoryEndsStartUp) {
  std::filesystem::create_directories(Path("gone"));
  std::filesystem::current_path(Path("gone"));
  std::filesystem::remove(Path("gone"));
  Status s = FindWorkingFiles(state_);
  std::filesystem::current_path(dir_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(Row(1), "Ошибка определения каталога");
}

TEST_F(StartupTest, TakesTheWorkingDirectoryFromItsSurroundings) {
  WriteAllWorkingFiles();
  state_.env.current_directory = [] {
    return Result<std::filesystem::path>(
        Error{Error::Kind::kIo, "gone", "", 0});
  };
  ASSERT_FALSE(FindWorkingFiles(state_).ok());
  EXPECT_EQ(Row(1), "Ошибка определения каталога");

  // The process stands in an empty directory; the run's surroundings name
  // the one with the working files.
  std::filesystem::create_directories(Path("elsewhere"));
  std::filesystem::current_path(Path("elsewhere"));
  const std::filesystem::path work = dir_;
  state_.env.current_directory = [work] {
    return Result<std::filesystem::path>(work);
  };
  const Status found = FindWorkingFiles(state_);
  std::filesystem::current_path(dir_);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(state_.WorkDir, dir_);
  EXPECT_EQ(state_.paths.task_file, Path("lodex.dat"));
}

TEST_F(StartupTest, InitScreenTextsSwitchesTo80x25AndResetsTheMenu) {
  ScriptedConsole con(TextMode::kMono80x25);
  ShellState state(con);
  state.MainItem = 3;
  state.CurrentTable = 2;
  state.layout.CoefIndex = 4;
  state.layout.InitIndex = 5;
  state.layout.TimeIndex = 3;
  state.layout.HelpColor = 9;
  InitScreenTexts(state);
  EXPECT_EQ(state.SavedMode, TextMode::kMono80x25);
  EXPECT_EQ(con.CurrentMode(), TextMode::kColor80x25);
  // The mode switch shows the cursor again on the menu screens.
  EXPECT_TRUE(CursorShapeVisible(con.CursorShape()));
  EXPECT_EQ(state.MainItem, 0);
  EXPECT_EQ(state.CurrentTable, 0);
  EXPECT_EQ(state.layout.CoefIndex, 0);
  EXPECT_EQ(state.layout.InitIndex, 0);
  EXPECT_EQ(state.layout.TimeIndex, 0);
  EXPECT_EQ(state.layout.HelpColor, ScreenLayout{}.HelpColor);
}

class RunShellTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteAllWorkingFiles();
  }
  void QueueExit() {
    // From the first item, up wraps to the exit item.
    con_.QueueExtended(kExtUp);
    con_.QueueKey(kKeyEnter);
  }
};

TEST_F(RunShellTest, ExitItemEndsWithTheExitScreen) {
  QueueExit();
  EXPECT_EQ(RunShell(state_), ShellExit::kNormal);
  EXPECT_EQ(con_.KeysLeft(), 0);
  EXPECT_EQ(con_.CurrentMode(), TextMode::kColor80x25);
  EXPECT_FALSE(Row(1).empty());
  EXPECT_FALSE(Row(2).empty());
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(con_.RowColors(1), std::string(80, '7'));
  EXPECT_EQ(con_.RowBacks(1), std::string(80, '0'));
  ASSERT_EQ(con_.AfterClose().size(), 2u);
  EXPECT_EQ(Cp866ToUtf8(con_.AfterClose()[0]), Row(1));
  EXPECT_EQ(Cp866ToUtf8(con_.AfterClose()[1]), Row(2));
  EXPECT_NE(Row(1).find("LODEX"), std::string::npos);
}

TEST_F(RunShellTest, AFatalStartUpFailureEndsWithStatus1) {
  std::filesystem::remove(Path("curvex"));
  EXPECT_EQ(RunShell(state_), ShellExit::kStartupFailed);
  ASSERT_EQ(con_.AfterClose().size(), 1u);
  EXPECT_EQ(Cp866ToUtf8(con_.AfterClose()[0]),
            "Файл графиков curvex не найден");
}

// The key that ends the report notice only closes it: the Enter does not
// open data entry, the next one does.
TEST_F(RunShellTest, TheKeyOfTheStartUpNoticeOnlyClosesIt) {
  std::filesystem::remove(Path("lodex.ans"));
  int equations = 0;
  state_.commands.EnterEquations = [&](ShellState&) {
    ++equations;
    return Status::Ok();
  };
  con_.QueueKey(kKeyEnter);    // closes the notice
  con_.QueueKey(kKeyEnter);    // opens data entry
  con_.QueueExtended(kExtUp);  // the equations
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtDown);  // back on the scheme: down to exit
  con_.QueueKey(kKeyEnter);
  QueueExit();
  EXPECT_EQ(RunShell(state_), ShellExit::kNormal);
  EXPECT_EQ(equations, 1);
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(RunShellTest, EachCommandReturnsToTheMenuOnItsItem) {
  int graphs = 0;
  state_.commands.ShowGraphs = [&](ShellState&) {
    ++graphs;
    return Status::Ok();
  };
  state_.env.search_path = "";
  con_.QueueExtended(kExtDown);  // analysis
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtDown);  // results, in the own viewer
  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEsc);
  con_.QueueExtended(kExtDown);  // graphs
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtDown);  // exit
  con_.QueueKey(kKeyEnter);
  EXPECT_EQ(RunShell(state_), ShellExit::kNormal);
  EXPECT_EQ(graphs, 1);
  EXPECT_EQ(con_.Bells(), 1);
  EXPECT_EQ(ReadFile("lodex.mot"), "1\r\n");
  EXPECT_EQ(state_.MainItem, 4);
}

// A lodex1 started by hand in the directory holds it while it runs: a
// command chosen meanwhile waits a few seconds, then says so and returns
// to the menu without doing anything.
TEST_F(RunShellTest, ACommandWaitsForARunByHandThenRefuses) {
  WriteProgram("lodex1", "touch '" + Path("ran").string() + "'");
  LockHolder by_hand(dir_, WorkLock::Part::kWork);
  con_.QueueExtended(kExtDown);  // analysis
  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEnter);  // the message's key, taken whole
  con_.QueueExtended(kExtDown);
  con_.QueueExtended(kExtDown);
  con_.QueueExtended(kExtDown);  // exit
  con_.QueueKey(kKeyEnter);
  EXPECT_EQ(RunShell(state_), ShellExit::kNormal);
  EXPECT_FALSE(std::filesystem::exists(Path("ran")));
  EXPECT_EQ(ReadFile("lodex.ans"), "report\r\n");
  EXPECT_EQ(con_.KeysLeft(), 0);
}

// A console that notes, at each key read, when it came and the message row.
class KeyTimingConsole : public ScriptedConsole {
 public:
  int ReadKey() override {
    read_at.push_back(std::chrono::steady_clock::now());
    std::string text = RowUtf8(5);
    shown.push_back(text.erase(text.find_last_not_of(' ') + 1));
    return ScriptedConsole::ReadKey();
  }
  std::vector<std::chrono::steady_clock::time_point> read_at;
  std::vector<std::string> shown;  // the message row at each read
};

// The command waits 3 s for a lodex1 started by hand before it refuses: not
// less (the clock reads at least that between the command's key and the
// message's), and not until the run by hand ends (its holder lets go long
// after, and the command has been refused by then).
TEST_F(RunShellTest, ACommandWaitsThreeSecondsForARunByHand) {
  WriteProgram("lodex1", "touch '" + Path("ran").string() + "'");
  LockHolder by_hand(dir_, WorkLock::Part::kWork, std::chrono::seconds(60));
  KeyTimingConsole con;
  ShellState state(con);
  con.QueueExtended(kExtDown);  // analysis
  con.QueueKey(kKeyEnter);
  con.QueueKey(kKeyEnter);  // the message's key
  con.QueueExtended(kExtUp);
  con.QueueExtended(kExtUp);  // exit
  con.QueueKey(kKeyEnter);
  EXPECT_EQ(RunShell(state), ShellExit::kNormal);
  EXPECT_FALSE(std::filesystem::exists(Path("ran")));
  // Reads: the arrow's two halves, the Enter, then the message's key.
  ASSERT_GE(con.read_at.size(), 4u);
  EXPECT_GE(con.read_at[3] - con.read_at[2], std::chrono::seconds(3));
  EXPECT_EQ(con.shown[3], "    Каталог занят программой lodex1 (процесс " +
                              std::to_string(by_hand.pid()) +
                              "): повторите команду позже");
}

TEST_F(RunShellTest, ARunTimeWriteErrorEndsWithItsOwnStatus) {
  con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEnter);
  ScopedWriteFailureForTesting failing;
  EXPECT_EQ(RunShell(state_), ShellExit::kFileError);
  ASSERT_EQ(con_.AfterClose().size(), 1u);
  const std::string report = Cp866ToUtf8(con_.AfterClose()[0]);
  // The first write of the analysis is the task's copy beside the working
  // files; the line names it and the system's reason.
  EXPECT_EQ(report.rfind("lodex: Ошибка записи файла " + dir_.string() + "/" +
                             std::string(kTemporaryPrefix),
                         0),
            0u)
      << report;
  EXPECT_NE(report.find(": ошибка ввода-вывода"), std::string::npos);
}

// Whatever a failure's kind, its message reaches the user readable once
// the terminal is restored: a number out of range or malformed in a file the
// shell reads (messages made in CP866) as well as the system's I/O error.
TEST_F(RunShellTest, ARunTimeErrorsMessageIsReadableAfterTheEnd) {
  struct Case {
    const char* task_file;
    ShellExit status;
    const char* shown;
  };
  const Case cases[] = {
      {"13\r\n", ShellExit::kRangeError,
       "lodex: Порядок системы 13 вне допустимых пределов 2..12: lodex.dat"},
      {"два\r\n", ShellExit::kFormatError,
       "lodex: Ошибка формата числа: lodex.dat, строка 1"},
  };
  for (const Case& c : cases) {
    WriteFile("lodex.dat", c.task_file);
    ScriptedConsole con;
    ShellState state(con);
    state.commands.ShowGraphs = [](ShellState& s) -> Status {
      Result<std::string> text = ReadWholeFile(s.paths.task_file);
      if (!text.ok()) return text.error();
      Result<TaskData> task = ParseTaskFile(*text, "lodex.dat");
      if (!task.ok()) return task.error();
      return Status::Ok();
    };
    for (int i = 0; i < 3; ++i) con.QueueExtended(kExtDown);
    con.QueueKey(kKeyEnter);
    EXPECT_EQ(RunShell(state), c.status) << c.shown;
    ASSERT_EQ(con.AfterClose().size(), 1u) << c.shown;
    EXPECT_EQ(Cp866ToUtf8(con.AfterClose()[0]), c.shown);
  }
}

}  // namespace
}  // namespace lodex
