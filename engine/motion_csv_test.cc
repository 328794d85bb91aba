#include "engine/motion_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "common/file_io.h"
#include "common/motion_formulas.h"
#include "engine/engine_test_util.h"

namespace lodex {
namespace {

using testing::FirstRunIn;
using testing::MakeState;
using testing::TempDir;

// Every file of the directory with its bytes.
std::map<std::string, std::string> Files(const TempDir& dir) {
  // Directory iteration has no fixed order; the map sorts by name, so two snapshots are equal
  // exactly when names and bytes agree.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = dir.Read(name);
  }
  return files;
}

// A first run of a task with a complex pair, a double root and t_0 = 1.
void AnalysedTask(const TempDir& dir) {
  // The matrix is block triangular: the upper left block gives lambda^2 + 0.4 lambda + 4 = 0, so
  // -0.2 +- 1.99j, and the last diagonal entry gives -2.
  EngineState state =
      MakeState({{0, 1, 0}, {-4, -0.4L, 1}, {0, 0, -2}}, {1, 0, 0.5L});
  // The export reads entry 1 as t_0 and entry 4 as t_k, a span of 5. With t_0 other than 0,
  // formulas evaluated at t instead of t - t_0 would show.
  state.task.times = {0, 1, 2, 3, 6};
  ASSERT_EQ(FirstRunIn(dir, state.task), EngineExit::kComplete);
}

// The rows hold the stored formulas at t - t_0 on the asked grid, to the
// last digits the text keeps, and nothing but the output file is written.
TEST(MotionCsv, RowsAreTheStoredFormulasOnTheGrid) {
  TempDir dir;
  AnalysedTask(dir);
  const auto before = Files(dir);
  std::ostringstream err;
  ASSERT_EQ(
      RunMotionCsv({"--csv", "motion.csv", "--step", "0.07"}, dir.path(), err),
      EngineExit::kComplete)
      << err.str();
  auto after = Files(dir);
  ASSERT_EQ(after.erase("motion.csv"), 1u);
  EXPECT_EQ(after, before);

  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= motion->order; ++i) k[i] = motion->multiplicity[i];
  const RepeatedGroup group = LastRepeatedGroup(motion->order, k);
  const std::string csv = dir.Read("motion.csv");
  const std::vector<std::string_view> lines = SplitLines(csv);
  ASSERT_EQ(lines[0], "t,x1,x2,x3");
  // 5 / 0.07 = 71.4: points 0 .. 71.
  ASSERT_EQ(lines.size(), 73u);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<long double> values;
    std::stringstream fields{std::string(lines[i])};
    for (std::string field; std::getline(fields, field, ',');) {
      values.push_back(std::strtold(field.c_str(), nullptr));
    }
    ASSERT_EQ(values.size(), 4u) << lines[i];
    EXPECT_NEAR(static_cast<double>(values[0]), 1 + 0.07 * (i - 1), 1e-15);
    if (i == 1) {
      // The first line is X(t0) itself, not the rounding of the terms' sum.
      EXPECT_EQ(values, (std::vector<long double>{1, 1, 0, 0.5L})) << lines[i];
      continue;
    }
    for (int r = 1; r <= 3; ++r) {
      const long double want = EvalMotion(*motion, group, r, values[0] - 1);
      EXPECT_NEAR(static_cast<double>(values[r]), static_cast<double>(want),
                  1e-16 * std::max(1.0L, std::fabs(want)))
          << lines[i];
    }
  }
}

// Without --step the chart's 201 points; a step that ends on t_k ends the
// grid with t_k itself.
TEST(MotionCsv, DefaultGridAndItsEnd) {
  TempDir dir;
  AnalysedTask(dir);
  std::ostringstream err;
  ASSERT_EQ(RunMotionCsv({"--csv", "a.csv"}, dir.path(), err),
            EngineExit::kComplete);
  const std::string a = dir.Read("a.csv");
  std::vector<std::string_view> lines = SplitLines(a);
  ASSERT_EQ(lines.size(), 202u);
  // The comma right after the 6 shows that the time is exactly t_k; a rounded 5.99... would fail.
  EXPECT_EQ(lines.back().substr(0, 2), "6,");
  ASSERT_EQ(RunMotionCsv({"--csv", "b.csv", "--step", "0.1"}, dir.path(), err),
            EngineExit::kComplete);
  const std::string b = dir.Read("b.csv");
  lines = SplitLines(b);
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines.back().substr(0, 2), "6,");
}

// x1 = 2 e^(-t), as a motion file holds it.
MotionData Decay() {
  MotionData m;
  m.order = 1;
  m.lambda[1] = {-1, 0};
  m.multiplicity[1] = 1;
  m.terms[1][1].part1 = 2;
  return m;
}

// The grid's last row: the last t_0 + i * step that does not pass t_k, and
// t_k itself where a point falls within a millionth of a step of it, on
// either side; never a point beyond t_k.
TEST(MotionCsv, TheGridEndsAtTk) {
  const struct {
    long double t0, tk, step;
    size_t points;
    long double last;  // the last row's t
  } cases[] = {
      {0, 1, 0.25L, 5, 1},
      {0, 1, 0.3L, 4, 0.9L},
      {0, 0.3L, 0.1L, 4, 0.3L},
      {1, 6, 0.07L, 72, 1 + 71 * 0.07L},
      {0, 1, 0.3333333L, 4, 1},  // 3 steps fall short by 1e-7
      {0, 1, 0.3333334L, 4, 1},  // 3 steps pass t_k by 2e-7
      {0, 1, 0.33334L, 3, 2 * 0.33334L},
      {2, 2.5L, 1, 1, 2},
      {-3, -1, 0.5L, 5, -1},
  };
  const MotionData motion = Decay();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(c.t0) << " to "
                                      << static_cast<double>(c.tk) << " by "
                                      << static_cast<double>(c.step));
    const std::string csv = FormatMotionCsv(motion, c.t0, c.tk, c.step);
    const std::vector<std::string_view> lines = SplitLines(csv);
    ASSERT_EQ(lines.size(), c.points + 1);
    EXPECT_EQ(lines[0], "t,x1");
    long double last_t = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string row(lines[i]);
      last_t = std::strtold(row.c_str(), nullptr);
      EXPECT_LE(last_t, c.tk) << row;
      const long double x =
          std::strtold(row.c_str() + row.find(',') + 1, nullptr);
      EXPECT_NEAR(x, 2 * std::exp(-(last_t - c.t0)), 1e-15L) << row;
    }
    EXPECT_NEAR(last_t, c.last, 1e-15L);
    if (c.last == c.tk) {
      EXPECT_EQ(last_t, c.tk);
    }
  }
}

TEST(MotionCsv, RefusesWhatItCannotWrite) {
  struct Case {
    std::vector<std::string> args;
    std::string motion;  // the motion file's text; empty for an analysed task
    EngineExit status;
    std::string says;
  };
  const Case cases[] = {
      {{"--csv"}, "", EngineExit::kUsage, "--csv FILE is missing"},
      {{"--csv", "x.csv", "--step"},
       "",
       EngineExit::kUsage,
       "--step DT is missing"},
      {{"--csv", "x.csv", "--csv"},
       "",
       EngineExit::kUsage,
       "unknown argument --csv"},
      {{"--step", "0.1"}, "", EngineExit::kUsage, "--csv FILE is missing"},
      {{"--csv", "x.csv", "--step", "-1"},
       "",
       EngineExit::kUsage,
       "not a positive"},
      {{"--csv", "x.csv", "--step", "abc"},
       "",
       EngineExit::kUsage,
       "not a positive"},
      {{"--csv", "x.csv", "--step", "1e-9"},
       "",
       EngineExit::kUsage,
       "more than"},
      {{"--csv", "x.csv"}, "1\r\n", EngineExit::kFailure, "holds no solution"},
      {{"--csv", "x.csv"},
       "2\r\nabc\r\n",
       EngineExit::kInputError,
       "lodex.mot"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    AnalysedTask(dir);
    if (!c.motion.empty()) dir.Write("lodex.mot", c.motion);
    std::ostringstream err;
    EXPECT_EQ(RunMotionCsv(c.args, dir.path(), err), c.status) << c.says;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_FALSE(dir.Has("x.csv"));
  }
}

}  // namespace
}  // namespace lodex
