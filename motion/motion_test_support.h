// What the graphs command's tests share: a working directory with the real
// lodex1 as its engine, tasks written and analysed there, and the tables
// read back.
#ifndef LODEX_MOTION_MOTION_TEST_SUPPORT_H_
#define LODEX_MOTION_MOTION_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/task_file.h"
#include "motion/motion_table.h"
#include "platform/child_process.h"
#include "toolkit/shell_test_support.h"

namespace lodex {

class MotionTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    state_.paths.engine = kEngine;
  }

  static inline const std::filesystem::path kEngine = LODEX1_PATH;
  static inline const std::filesystem::path kData = LODEX_DATA_DIR;

  // An equation task of the given rows, initial vector and times.
  static TaskData EquationTask(const std::vector<std::vector<long double>>& a,
                               const std::vector<long double>& x0,
                               const std::array<long double, 4>& times) {
    TaskData task;
    task.order = static_cast<int>(a.size());
    for (int i = 0; i < task.order; ++i) {
      for (int j = 0; j < task.order; ++j) task.matrix[i + 1][j + 1] = a[i][j];
      task.initial_values[i + 1] = x0[i];
    }
    for (int i = 0; i < 4; ++i) task.times[i + 1] = times[i];
    task.marker = std::string(kMarkerEquations);
    return task;
  }

  void WriteTask(const TaskData& task) {
    WriteFile("lodex.dat", FormatTaskFile(task));
  }
  // The shipped scheme task with its parameter file and picture.
  void CopyShippedData() {
    for (const char* name : {"lodex.dat", "lodex.par", "lodex.pic"}) {
      std::filesystem::copy_file(
          kData / name, Path(name),
          std::filesystem::copy_options::overwrite_existing);
    }
  }
  // A full analysis of the task file by the real engine, as the analysis
  // command starts it.
  void Analyse() {
    WriteFile("lodex.mot", "1\r\n");
    Result<ChildExit> exit = RunChild(kEngine, {}, dir_);
    ASSERT_TRUE(exit.ok() && exit->succeeded());
    ASSERT_EQ(ReadFile("lodex.mot").substr(0, 3), "2\r\n");
  }
  // A stand-in engine that logs each start and then runs the real one
  // (or only does what `instead` says).
  void CountingEngine(const std::string& after = "") {
    // The log stands in the working directory: the engine runs in a scratch
    // directory of its own.
    WriteProgram("counting_lodex1",
                 "echo run >> '" + Path("engine.log").string() + "'; '" +
                     kEngine.string() + "' || exit $?; " + after);
    state_.paths.engine = Path("counting_lodex1");
  }
  int EngineRuns() const {
    const std::string log = ReadFile("engine.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  // The data lines of the motion table, each the time and x_1 .. x_N.
  std::vector<std::vector<long double>> Table(int n) const {
    std::vector<std::vector<long double>> rows;
    const std::string text = ReadFile("lodex.tab");
    std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 1; i < lines.size(); ++i) {
      auto row = ParseMotionTableLine(lines[i], n);
      EXPECT_TRUE(row.has_value()) << "line " << i + 1 << ": " << lines[i];
      if (row) rows.push_back(*row);
    }
    return rows;
  }
};

}  // namespace lodex

#endif  // LODEX_MOTION_MOTION_TEST_SUPPORT_H_
