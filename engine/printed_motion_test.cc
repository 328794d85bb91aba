// What the report says is what the system does: the formulas of the report,
// read back as printed, against Eigen's matrix exponential of the task's
// matrix, one task for each way they used to be wrong, and the refusals of
// the stated limits.
#include "engine/printed_motion.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unsupported/Eigen/MatrixFunctions>
#include <vector>

#include "common/cp866.h"
#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/parameter_set.h"
#include "common/task_file.h"
#include "engine/engine_test_util.h"
#include "engine/motion_check.h"
#include "scheme/scheme_task.h"

namespace lodex {
namespace {

using testing::FirstRunIn;
using testing::MakeState;
using testing::Rows;
using testing::Similar;
using testing::TempDir;

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// Roots on the diagonal, ones above it at the rows given, and extra
// entries (row, column, value).
struct Entry {
  int r, c;
  long double v;
};
Rows Form(const std::vector<long double>& roots, const std::vector<int>& ones,
          const std::vector<Entry>& extra = {}) {
  const int n = static_cast<int>(roots.size());
  Rows j(n, std::vector<long double>(n, 0));
  for (int r = 0; r < n; ++r) j[r][r] = roots[r];
  for (int r : ones) j[r][r + 1] = 1;
  for (const Entry& e : extra) j[e.r][e.c] = e.v;
  return j;
}

// The largest |printed - exp| over 300 times from the origin of the last
// run to t_k, relative to max(1, max|x|); `wide` tells whether the report
// printed its numbers with 15 digits.
long double PrintedDeviation(const TaskData& task, long double origin,
                             const std::string& report, bool& wide) {
  const auto printed = ReadPrintedMotion(report);
  if (!printed) return INFINITY;
  const size_t formulas = report.rfind("  X [1]= ");
  wide = report.find("E+", formulas) != std::string::npos ||
         report.find("E-", formulas) < report.find("exp(At)", formulas);
  const int n = task.order;
  // Balanced, or Eigen's exponential is off by 1e-2 on the stiff scheme.
  CharPolyMatrix balanced = task.matrix;
  const auto d = BalanceMatrix(n, balanced);
  Matrix a(n, n);
  Vector x0(n);
  for (int r = 0; r < n; ++r) {
    x0(r) = task.initial_values[r + 1] / d[r + 1];
    for (int c = 0; c < n; ++c) a(r, c) = balanced[r + 1][c + 1];
  }
  long double worst = 0, scale = 1;
  for (int k = 0; k <= 300; ++k) {
    const long double tau = (task.times[4] - origin) * k / 300;
    const Matrix at = a * tau;
    Vector exact = at.exp() * x0;
    for (int r = 0; r < n; ++r) exact(r) *= d[r + 1];
    for (int r = 0; r < n; ++r) {
      worst = std::max(
          worst,
          std::fabs(EvalPrinted(*printed, r + 1, origin + tau) - exact(r)));
      scale = std::max(scale, std::fabs(exact(r)));
    }
  }
  return worst / scale;
}

// The shipped scheme's parameters with T2 (17) or T4 (19) set to 0: the
// assembly completes it with 1e-6, which gives roots of -1e6 and entries
// of 1e12.
TaskData SchemeTask(int zero_index) {
  ParameterSet set;
  const long double base[] = {0, 1,    10,   2,    1.5L,  1,     5,
                              2, 0.5L, 0.1L, 0.5L, 0.01L, 0.2L,  0.5L,
                              1, 0.1L, 0.5L, 1,    0.1L,  0.05L, 0.02L};
  for (int k = 1; k <= kCoefficientCount; ++k) set.Coefficients[k] = base[k];
  set.Coefficients[zero_index] = 0;
  for (int k = 1; k <= 8; ++k) set.InitialValues[k] = 0.1L * k;
  set.Times = {0, 0, 1, 2, 4};
  return *ParseTaskFile(FormatTaskFile(FormSchemeTask(set)->task), "x");
}

struct TruthCase {
  std::string name;
  TaskData task;
  // The refusal text of a stated limit; empty when the run must end right.
  std::string refusal;
};

TaskData Task(const Rows& a, long double t_k) {
  EngineState state = MakeState(a, std::vector<long double>(a.size(), 1));
  for (size_t i = 0; i < a.size(); ++i) {
    state.task.initial_values[i + 1] = 1 - 0.25L * static_cast<long double>(i);
  }
  state.task.times = {0, 0, t_k / 5, t_k / 2, t_k};
  return *ParseTaskFile(FormatTaskFile(state.task), "lodex.dat");
}

std::vector<long double> Repeat(int n, long double v) {
  return std::vector<long double>(n, v);
}

TEST(PrintedMotion, FormulasAsPrintedAreTheMotion) {
  std::vector<int> chain8, chain9;
  for (int r = 0; r < 8; ++r) chain8.push_back(r);
  for (int r = 0; r < 9; ++r) chain9.push_back(r);
  const TruthCase cases[] = {
      {"near-defective pair",
       Task(Similar(Form({-0.7109L, -0.7109L * (1 + 1e-9L), -2}, {0})), 10),
       ""},
      {"a root of 1e-8", Task(Similar(Form({1e-8L, -1, -2}, {})), 1e6L), ""},
      {"a Jordan block of 9 at -1/2",
       Task(Similar(Form(Repeat(9, -0.5L), chain8)), 20), ""},
      // Under a similarity far from orthogonal, which the task file's
      // rounding splits by 3 %: one chain of the whole block.
      {"a Jordan block of 10 at -1.3",
       Task(Similar(Form(Repeat(10, -1.3L), chain9), 1), 10), ""},
      {"near-nilpotent",
       Task(Similar(Form({0, 0, 0, 0, -1}, {0, 1, 2}, {{3, 0, 1e-9L}})), 10),
       ""},
      {"stiff scheme task, T4 = 0", SchemeTask(19), ""},
      {"stiff scheme task, T2 = 0", SchemeTask(17), ""},
      {"two Jordan blocks of 3 of one root",
       Task(Similar(Form(Repeat(6, -1), {0, 1, 3, 4})), 10),
       "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1"},
  };
  for (const TruthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const EngineExit status = FirstRunIn(dir, c.task);
    const std::string report = dir.Read("lodex.ans");
    if (!c.refusal.empty()) {
      EXPECT_EQ(status, EngineExit::kFailure);
      EXPECT_NE(report.find("  " + Cp866(c.refusal) + "\r\n"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(status, EngineExit::kComplete)
        << Cp866ToUtf8(report.substr(report.size() - 300));
    if (status != EngineExit::kComplete) continue;
    bool wide = false;
    const long double d =
        PrintedDeviation(c.task, c.task.times[1], report, wide);
    EXPECT_LE(d, wide ? 1e-6L : 1e-3L)
        << (wide ? "wide" : "4 decimals")
        << Cp866ToUtf8(report.substr(report.rfind("  X [1]= ")));
  }
}

// The phased runs of an unstable task: the third interval starts from a
// state of 1e9 and more, and ends right as printed.
TEST(PrintedMotion, LaterRunsFromALargeState) {
  TaskData task =
      Task(Similar(Form({2, 2, 1.5L, -1}, {}, {{0, 1, 1}, {1, 0, -1}})), 24);
  TempDir dir;
  ASSERT_EQ(FirstRunIn(dir, task), EngineExit::kComplete);
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  const RepeatedGroup group = LastRepeatedGroup(4, motion->multiplicity);
  for (int i = 1; i <= 4; ++i) {
    task.initial_values[i] = EvalMotion(*motion, group, i, task.times[3]);
  }
  ASSERT_GT(std::fabs(task.initial_values[1]), 1e9L);
  task.initial_values[4] = 0;
  dir.Write("lodex.dat", FormatTaskFile(task));
  motion->run_counter = 4;
  dir.Write("lodex.mot", FormatMotionFile(*motion));
  testing::TestEnv env(dir.path());
  auto later = std::make_unique<EngineState>();
  ASSERT_EQ(RunEngine(*later, env.env), EngineExit::kComplete);
  bool wide = false;
  EXPECT_LE(PrintedDeviation(task, task.times[3], dir.Read("lodex.ans"), wide),
            wide ? 1e-6L : 1e-3L);
}

}  // namespace
}  // namespace lodex
