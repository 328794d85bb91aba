#include "shell/analysis.h"

#include <cstdlib>
#include <string>

#include "common/file_io.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

class AnalysisTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    // The engine's stand-in records what it found: its directory, its
    // arguments and the motion file it was given.
    WriteProgram("lodex1",
                 "pwd > engine.log; echo \"args:$#\" >> engine.log; "
                 "cat lodex.mot >> engine.log; printf 'report\\r\\n' > "
                 "lodex.ans; exit 1");
  }
};

TEST_F(AnalysisTest, ResetsTheMotionFileAndRunsTheEngineInTheWorkDir) {
  WriteFile("lodex.mot", "4\r\n8\r\n0\r\n 1.0E+0000\r\n");
  ASSERT_TRUE(RunAnalysis(state_).ok());
  EXPECT_EQ(ReadFile("engine.log"), dir_.string() + "\nargs:0\n1\r\n");
  EXPECT_EQ(state_.RunCounter, 1);
  EXPECT_EQ(con_.Suspends(), 1);
  EXPECT_EQ(con_.Resumes(), 1);
  // The engine's status 1 is not looked at: its report tells the outcome.
  EXPECT_EQ(con_.Bells(), 1);
  EXPECT_EQ(Row(5), "");
}

TEST_F(AnalysisTest, AFailedStartIsReportedAndItsKeyStays) {
  state_.paths.engine = Path("gone");
  con_.QueueKey(kKeyEnter);
  ASSERT_TRUE(RunAnalysis(state_).ok());
  EXPECT_EQ(Row(5), "    Невозможно запустить рабочий файл lodex1");
  EXPECT_EQ(con_.RowColors(5).substr(4, 40), std::string(40, 'F'));
  EXPECT_EQ(con_.RowBacks(5).substr(4, 40), std::string(40, '5'));
  EXPECT_EQ(con_.KeysLeft(), 1);
  EXPECT_EQ(con_.Bells(), 0);
  EXPECT_EQ(con_.Suspends(), con_.Resumes());
  // The motion file has been reset all the same.
  EXPECT_EQ(ReadFile("lodex.mot"), "1\r\n");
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
  state_.SearchPath = (dir_ / "nowhere").string();
  WriteFile("lodex.ans", "the report\r\n");
  con_.QueueKey(kKeyEsc);
  ASSERT_TRUE(ViewResults(state_).ok());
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
  state_.SearchPath = "/nonexistent:" + Path("bin").string();
  ASSERT_TRUE(ViewResults(state_).ok());
  EXPECT_EQ(ReadFile("viewer.log"), dir_.string() + "\n1 lodex.ans\npath\n");

  WriteProgram("txview", std::string(kViewer) + "; echo here >> viewer.log");
  ASSERT_TRUE(ViewResults(state_).ok());
  EXPECT_EQ(ReadFile("viewer.log"), dir_.string() + "\n1 lodex.ans\nhere\n");
  EXPECT_EQ(con_.Suspends(), 2);
  EXPECT_EQ(con_.Resumes(), 2);
  EXPECT_EQ(Row(5), "");
}

TEST_F(AnalysisTest, ATxviewThatCannotStartIsReported) {
  WriteFile("txview", "not a program");
  con_.QueueKey(kKeyEnter);
  ASSERT_TRUE(ViewResults(state_).ok());
  EXPECT_EQ(Row(5), "    Невозможно запустить рабочий файл txview");
  EXPECT_EQ(con_.KeysLeft(), 1);
}

}  // namespace
}  // namespace lodex
