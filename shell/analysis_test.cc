#include "shell/analysis.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

size_t Utf8ToCp866Length(const std::string& utf8) { return Cp866(utf8).size(); }

class AnalysisTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    WriteProgram("lodex1", Recording() + "exit 1");
  }
  // The engine's stand-in records what it found, in the working directory:
  // its own directory, its arguments and the files it was given.
  std::string Recording() const {
    const std::string log = "'" + Path("engine.log").string() + "'";
    return "pwd > " + log + "; echo \"args:$#\" >> " + log +
           "; cat lodex.mot " + "lodex.dat >> " + log + "; ";
  }
  // Temporaries and scratch directories left in the working directory.
  bool Leftovers() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with(kTemporaryPrefix)) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(AnalysisTest, RunsTheEngineOnCopiesAndPutsItsProductsInPlace) {
  WriteFile("lodex.mot", "4\r\n8\r\n0\r\n 1.0E+0000\r\n");
  WriteFile("lodex.dat", "task\r\n");
  WriteFile("lodex.ans", "old report\r\n");
  WriteProgram("lodex1",
               Recording() +
                   "printf '2\\r\\n' > lodex.mot; printf 'new\\r\\n' > "
                   "lodex.ans");
  ASSERT_TRUE(RunAnalysis(state_).ok());
  // A directory of its own beside the working files, a copy of the task
  // and the motion file of the counter 1.
  // Its name is this process's with a part no other user can foresee.
  const std::string log = ReadFile("engine.log");
  const std::filesystem::path scratch = log.substr(0, log.find('\n'));
  EXPECT_EQ(scratch.parent_path(), dir_);
  EXPECT_EQ(ScratchDirMaker(scratch.filename().string()), ::getpid());
  EXPECT_EQ(log.substr(log.find('\n')), "\nargs:0\n1\r\ntask\r\n");
  EXPECT_EQ(ReadFile("lodex.ans"), "new\r\n");
  EXPECT_EQ(ReadFile("lodex.dat"), "task\r\n");
  EXPECT_FALSE(Leftovers());
  EXPECT_EQ(state_.RunCounter, 1);
  EXPECT_EQ(con_.Suspends(), 1);
  EXPECT_EQ(con_.Resumes(), 1);
  // A complete run: the tone, no message, no key waited for, and the motion
  // file as the engine left it.
  EXPECT_EQ(con_.Bells(), 1);
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(ReadFile("lodex.mot"), "2\r\n");
  EXPECT_EQ(Cp866ToUtf8(state_.DoneNote),
            "Анализ выполнен: отчет в lodex.ans, решение в lodex.mot");
}

// Every run that does not complete is told on the menu screen, with what
// the engine said, and its key is taken (Enter on the menu would start the
// analysis again); the motion file is put back as it was before.
TEST_F(AnalysisTest, ARunThatDoesNotCompleteIsToldAndLosesNothing) {
  const std::string alarm =
      "\r\n  Liambda [1] = 0\r\n\r\n"
      "  !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\r\n"
      "  !!!!!! ОШИБКА В ПОДПРОГРАММЕ FAST !!!!!\r\n"
      "  !!! СОБСТВЕННЫЕ ЗНАЧЕНИЯ НЕВЕРНЫ !!!!!!\r\n"
      "  !!! ПЕРЕОПРЕДЕЛИТЕ СИСТЕМУ !!!!!!!!!!!!\r\n"
      "  !!!!!!!!!!! ФАЙЛ ЗАКРЫВАЕТСЯ !!!!!!!!!!\r\n"
      "  !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\r\n";
  // A scratch file's path longer than a row.
  const std::string kLongPath =
      "/home/user/projects/servo-drive/experiments/run-2024/"
      "lodex-tmp.4242.Xy12Ab.run/lodex.ans";
  struct Case {
    const char* name;
    std::string engine;  // the engine's script; empty: it cannot start
    std::string report;  // what the report holds after the run (UTF-8)
    std::vector<std::string> rows;  // rows 5 on, UTF-8
  };
  const std::vector<Case> cases = {
      {"cannot start",
       "",
       "old\r\n",
       {"    Невозможно запустить рабочий файл lodex1"}},
      {"format error on standard output",
       "printf '%s\\n' '" + Cp866("Неверное число в строке 3 файла lodex.dat") +
           "'; exit 2",
       "old\r\n",
       {"    Анализ не выполнен: lodex1 завершился с кодом 2",
        "    Неверное число в строке 3 файла lodex.dat"}},
      {"failure text of the report",
       "exit 1",
       "\r\n  X [1] = 1\r\n\r\n  КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1\r\n",
       {"    Анализ не выполнен: lodex1 завершился с кодом 1",
        "    КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1"}},
      {"alarm block of the root search",
       "exit 1",
       alarm,
       {"    Анализ не выполнен: lodex1 завершился с кодом 1",
        "    ОШИБКА В ПОДПРОГРАММЕ FAST"}},
      {"a write error says nothing on standard output",
       "exit 3",
       "\r\n  КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1\r\n",
       {"    Анализ не выполнен: lodex1 завершился с кодом 3"}},
      {"a full disk, told on standard error, wrapped at the edge",
       "printf '%s\\n' 'Ошибка записи файла " + kLongPath +
           ": нет места на диске' >&2; exit 3",
       "\r\n  X [1] = 1\r\n",
       {"    Анализ не выполнен: lodex1 завершился с кодом 3",
        "    Ошибка записи файла", "    " + kLongPath.substr(0, 76),
        "    " + kLongPath.substr(76) + ": нет места на диске"}},
      {"interrupted",
       "printf '1\\r\\n' > lodex.ans; kill -INT $$",
       "1\r\n",
       {"    Анализ прерван: lodex1 остановлен сигналом SIGINT"}},
      {"killed",
       "kill -KILL $$",
       "old\r\n",
       {"    Анализ прерван: lodex1 остановлен сигналом SIGKILL"}},
  };
  for (const Case& c : cases) {
    for (const bool had_motion_file : {true, false}) {
      SCOPED_TRACE(std::string(c.name) +
                   (had_motion_file ? "" : ", no motion file before"));
      con_.SetTextMode(TextMode::kColor80x25);
      if (had_motion_file) {
        WriteFile("lodex.mot", "2\r\nstored\r\n");
      } else {
        std::filesystem::remove(Path("lodex.mot"));
      }
      // The engine writes its report on its copies; the working report
      // stays as it was.
      WriteFile("lodex.ans", "old report\r\n");
      WriteFile("report.txt", Cp866(c.report));
      state_.paths.engine = Path(c.engine.empty() ? "gone" : "lodex1");
      if (!c.engine.empty()) {
        WriteProgram("lodex1", "cp '" + Path("report.txt").string() +
                                   "' lodex.ans; " + c.engine);
      }
      con_.QueueExtended(kExtDown);  // an arrow, both its halves taken
      const int bells = con_.Bells();
      state_.RunCounter = 2;
      ASSERT_TRUE(RunAnalysis(state_).ok());
      EXPECT_EQ(state_.RunCounter, 2);
      EXPECT_EQ(con_.KeysLeft(), 0);
      EXPECT_EQ(con_.Bells(), bells);
      for (size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(Row(5 + static_cast<int>(i)), c.rows[i]) << i;
        const size_t length = Utf8ToCp866Length(c.rows[i]) - 4;
        EXPECT_EQ(con_.RowColors(5 + static_cast<int>(i)).substr(4, length),
                  std::string(length, 'F'));
        // Magenta to the screen's edge: nothing of the menu shows beside it.
        EXPECT_EQ(con_.RowBacks(5 + static_cast<int>(i)).substr(4),
                  std::string(76, '5'));
      }
      EXPECT_EQ(Row(5 + static_cast<int>(c.rows.size())), "");
      if (had_motion_file) {
        EXPECT_EQ(ReadFile("lodex.mot"), "2\r\nstored\r\n");
      } else {
        EXPECT_FALSE(std::filesystem::exists(Path("lodex.mot")));
      }
      EXPECT_EQ(ReadFile("lodex.ans"), "old report\r\n");
      EXPECT_FALSE(Leftovers());
    }
  }
}

TEST_F(AnalysisTest, AMotionFileThatCannotBeWrittenStopsBeforeTheEngine) {
  WriteFile("lodex.mot", "2\r\nold\r\n");
  Status s;
  {
    ScopedWriteFailureForTesting failing;
    s = RunAnalysis(state_);
  }
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, Error::Kind::kIo);
  EXPECT_FALSE(std::filesystem::exists(Path("engine.log")));
  EXPECT_EQ(ReadFile("lodex.mot"), "2\r\nold\r\n");
  EXPECT_EQ(con_.Suspends(), 0);
}

TEST_F(AnalysisTest, ViewResultsUsesTheOwnViewerWithoutTxview) {
  state_.env.search_path = (dir_ / "nowhere").string();
  WriteFile("lodex.ans", "the report\r\n");
  con_.QueueKey(kKeyEsc);
  ViewResults(state_);
  EXPECT_EQ(Row(2), "    ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS");
  EXPECT_EQ(Row(4), "    the report");
  EXPECT_EQ(con_.KeysLeft(), 0);
  EXPECT_EQ(con_.Suspends(), 0);
}

// txview is looked for in the working directory first, then along PATH,
// and runs there with the report's bare name.
TEST_F(AnalysisTest, ViewResultsRunsTxviewFromTheWorkDirOrThePath) {
  const char* kViewer = "pwd > viewer.log; echo \"$# $1\" >> viewer.log";
  std::filesystem::create_directories(Path("bin"));
  WriteProgram("bin/txview",
               std::string(kViewer) + "; echo path >> viewer.log");
  state_.env.search_path = "/nonexistent:" + Path("bin").string();
  ViewResults(state_);
  EXPECT_EQ(ReadFile("viewer.log"), dir_.string() + "\n1 lodex.ans\npath\n");

  WriteProgram("txview", std::string(kViewer) + "; echo here >> viewer.log");
  ViewResults(state_);
  EXPECT_EQ(ReadFile("viewer.log"), dir_.string() + "\n1 lodex.ans\nhere\n");
  EXPECT_EQ(con_.Suspends(), 2);
  EXPECT_EQ(con_.Resumes(), 2);
  EXPECT_EQ(Row(5), "");
}

TEST_F(AnalysisTest, ATxviewThatCannotStartIsReported) {
  WriteFile("txview", "not a program");
  con_.QueueKey(kKeyEnter);
  ViewResults(state_);
  EXPECT_EQ(Row(5), "    Невозможно запустить рабочий файл txview");
  EXPECT_EQ(con_.KeysLeft(), 1);
}

}  // namespace
}  // namespace lodex
