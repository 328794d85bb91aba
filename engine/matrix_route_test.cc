// The engine's own check of the motion and the route from the matrix's own
// roots: planted faults are caught, right answers pass, and the tasks that
// fooled the polynomial route end with a right motion or a refusal, never
// with a wrong motion and status 0.
#include "engine/matrix_route.h"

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
#include "common/task_file.h"
#include "engine/engine_test_util.h"
#include "engine/motion.h"
#include "engine/motion_check.h"

namespace lodex {
namespace {

using testing::Analyse;
using testing::FirstRunIn;
using testing::MakeState;
using testing::Rows;
using testing::Similar;
using testing::StatusUtf8;
using testing::TempDir;

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

Matrix ToEigen(const Rows& a) {
  const int n = static_cast<int>(a.size());
  Matrix m(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) m(i, j) = a[i][j];
  }
  return m;
}

// Jordan form: the roots on the diagonal, `ones` the rows r with a 1 at
// (r, r+1).
Rows Jordan(const std::vector<long double>& roots,
            const std::vector<int>& ones) {
  const int n = static_cast<int>(roots.size());
  Rows j(n, std::vector<long double>(n, 0));
  for (int r = 0; r < n; ++r) j[r][r] = roots[r];
  for (int r : ones) j[r][r + 1] = 1;
  return j;
}

// The largest |x_file(t) - exp(A t) x0| over 200 times in [0, horizon],
// relative to the largest |exp(A t) x0|.
long double FileDeviation(const Rows& a, const std::vector<long double>& x0,
                          const MotionData& motion, long double horizon) {
  const int n = static_cast<int>(a.size());
  const Matrix m = ToEigen(a);
  Vector x(n);
  for (int i = 0; i < n; ++i) x(i) = x0[i];
  const RepeatedGroup group = LastRepeatedGroup(n, motion.multiplicity);
  long double worst = 0;
  long double scale = 0;
  for (int step = 0; step <= 200; ++step) {
    const long double t = horizon * step / 200;
    const Matrix at = m * t;
    const Vector exact = at.exp() * x;
    for (int i = 0; i < n; ++i) {
      worst = std::max(
          worst, std::fabs(EvalMotion(motion, group, i + 1, t) - exact(i)));
      scale = std::max(scale, std::fabs(exact(i)));
    }
  }
  return worst / scale;
}

CheckTask TaskOf(const EngineState& state) {
  CheckTask task;
  task.order = state.SystemOrder;
  task.matrix = state.task.matrix;
  for (int i = 1; i <= task.order; ++i) {
    task.x0[i] = state.task.initial_values[i];
  }
  task.horizon = state.task.times[4] - state.task.times[1];
  return task;
}

MotionData StoredMotion(const EngineState& state) {
  return *ParseMotionFile(FormatMotionFile(MotionFileData(state)), "lodex.mot");
}

struct Task {
  std::string name;
  Rows a;
  std::vector<long double> x0;
  long double horizon;
};

// Right answers of every kind of root pass, and a planted fault in any of
// them is caught: the largest coefficient changed by 5 in its 7th digit, or
// the slowest root moved by 1e-8 over a horizon long enough to show it.
TEST(MotionCheck, CatchesPlantedFaultsAndPassesRightAnswers) {
  const Task tasks[] = {
      {"distinct real", {{-3, 1}, {2, -4}}, {1, -2}, 3},
      {"complex pair", {{0.5L, -3}, {1.2L, -0.7L}}, {1, 0.5L}, 3},
      {"zero root", {{1, 2}, {2, 4}}, {1, 1}, 0.5L},
      {"double root", {{-1, 1}, {0, -1}}, {0, 1}, 5},
      {"triple root", {{0, 1, 0}, {0, 0, 1}, {-1, -3, -3}}, {1, 0, -1}, 5},
      {"slow root", {{-1e-3L, 0.5L}, {0, -2}}, {1, 1}, 2000},
  };
  for (const Task& t : tasks) {
    SCOPED_TRACE(t.name);
    EngineState state = MakeState(t.a, t.x0);
    state.task.times = {0, 0, 0, 0, t.horizon};
    ASSERT_TRUE(Analyse(state)) << StatusUtf8(state);
    const CheckTask task = TaskOf(state);
    const MotionData right = StoredMotion(state);
    EXPECT_LE(MotionDeviation(task, right).value, 1e-12L);
    EXPECT_LE(CheckMotion(state), 1e-12L);

    MotionData coefficient = right;
    TermCoef* largest = &coefficient.terms[1][1];
    for (int i = 1; i <= right.order; ++i) {
      for (int j = 1; j <= right.order + right.extra_terms; ++j) {
        if (std::fabs(coefficient.terms[i][j].part1) >
            std::fabs(largest->part1)) {
          largest = &coefficient.terms[i][j];
        }
      }
    }
    const long double digit =
        std::pow(10.0L, std::floor(std::log10(std::fabs(largest->part1))) - 6);
    largest->part1 += 5 * digit;
    EXPECT_GT(MotionDeviation(task, coefficient).value, kMotionCheckLimit);

    if (t.name == "slow root") {
      MotionData root = right;
      int slowest = 1;
      for (int q = 1; q <= root.order; ++q) {
        if (std::fabs(root.lambda[q].re) < std::fabs(root.lambda[slowest].re)) {
          slowest = q;
        }
      }
      root.lambda[slowest].re += 1e-8L;
      EXPECT_GT(MotionDeviation(task, root).value, kMotionCheckLimit);
    }
  }
}

// An error that vanishes at every doubling time, 0, h, 2h, 4h, ... the
// horizon, is found between them: a wave of period 2h added to a right
// motion.
TEST(MotionCheck, FindsAnErrorBetweenTheDoublingTimes) {
  CheckTask task;
  task.order = 2;
  task.matrix[1][1] = -1;
  task.matrix[2][2] = -2;
  task.x0 = {0, 1, 1};
  task.horizon = 10;  // |A| h <= 1/4 gives h = 10/128
  Formulas f;
  f.order = 2;
  f.terms = 3;
  f.alpha = {0, -1, -2, 0};
  f.beta = {0, 0, 0, 3.14159265358979323846L * 12.8L};
  f.coef[1][1].part1 = 1;
  f.coef[2][2].part1 = 1;
  f.coef[1][3].part2 = 1e-3L;
  const Deviation d = MotionDeviation(task, f, &f);
  EXPECT_GT(d.value, 5e-4L);
  EXPECT_GT(d.printed, 5e-4L);
}

// A wrong slow part next to a part that leaves the extended range early is
// still caught: each column of S must satisfy its own equation.
TEST(MotionCheck, FastGrowthDoesNotHideAWrongSlowPart) {
  EngineState state = MakeState(
      {{1e20L, 0, 0, 0}, {0, 2e20L, 0, 0}, {0, 0, -1, 1}, {0, 0, 0, -1}},
      {1, 1, 1, 1});
  state.task.times = {0, 0, 1, 2, 3};
  state.SystemOrder = 4;
  // The Jordan block at -1 taken for two simple roots with eigenvectors
  // e3 and e4: the motion of x3 lacks its t*e^-t.
  const long double roots[] = {0, 1e20L, 2e20L, -1, -1};
  for (int i = 1; i <= 4; ++i) {
    state.Lambda[i] = Complex{roots[i], 0};
    state.Multiplicity[i] = 1;
    state.EigenVectors[i][i] = Complex{1, 0};
    state.Constants[i] = Complex{1, 0};
  }
  MakeMotionCoef(state);
  ASSERT_TRUE(MergeAndCheckMotion(state));
  EXPECT_FALSE(
      MotionDeviation(TaskOf(state), StoredMotion(state)).whole_horizon);
  EXPECT_GT(CheckMotion(state), kMotionCheckLimit);
}

TEST(MotionCheck, DeviationTexts) {
  EXPECT_EQ(FormatDeviation(3.1e-15L, 2, true), "3.1E-0015");
  EXPECT_EQ(FormatDeviation(3.1001e-15L, 2, true), "3.2E-0015");
  EXPECT_EQ(FormatDeviation(9.97e-7L, 2, true), "1.0E-0006");
  EXPECT_EQ(FormatDeviation(2.3449e-3L, 3, false), "2.34E-0003");
  EXPECT_EQ(FormatDeviation(12.5L, 3, false), "1.25E+0001");
  EXPECT_EQ(FormatDeviation(0, 2, true), "0.0E+0000");
  EngineState state;
  SetCheckFailure(state, 2.34e-3L);
  EXPECT_EQ(StatusUtf8(state),
            "ДВИЖЕНИЕ НЕ ПРОШЛО ПРОВЕРКУ: ОТКЛОНЕНИЕ 2.34E-0003");
  EXPECT_TRUE(CheckFailed(state));
}

struct RouteCase {
  std::string name;
  Rows a;
  std::vector<long double> x0;
  long double horizon;
};

// Repeated roots, with and without a chain, and distinct roots close
// enough to be taken for one.
std::vector<RouteCase> RepeatedAndCloseRoots() {
  return {
      {"triple root and two more",
       Similar(Jordan({-2, -2, -2, -1, -5}, {0, 1})),
       {1, 0, -1, 2, 1},
       10},
      {"double root and a simple one of the same value",
       Similar(Jordan({-2, -2, -2, -1}, {0})),
       {1, 2, 3, 4},
       5},
      {"close cluster of distinct roots",
       Similar(Jordan({-1, -1.00001L, -0.99999L, -4}, {})),
       {1, 1, -1, 2},
       10},
  };
}

// One task per cause of the polynomial route's wrong answers. Each ends with
// a motion file that matches Eigen's exponential within 1e-9, never with
// status 0 and a wrong motion.
TEST(MatrixRoute, TasksThatFooledThePolynomialRoute) {
  std::vector<RouteCase> cases = {
      {"stiff order 7, time constants 1e-2 to 1e5",
       Similar(Jordan({-100, -30, -1, -0.1L, -1e-3L, -1e-4L, -1e-5L}, {})),
       {1, -1, 2, 0.5L, -2, 1, 1},
       1000},
      {"integer Jordan block under a similarity",
       Similar(Jordan({-1, -1, -1, -3}, {0, 1})),
       {1, 2, -1, 1},
       10},
      {"A = 2E of order 3", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {1, 2, 3}, 3},
  };
  for (const RouteCase& c : RepeatedAndCloseRoots()) cases.push_back(c);
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EngineState state = MakeState(c.a, c.x0);
    state.task.times = {0, 0, c.horizon / 3, c.horizon / 2, c.horizon};
    const EngineExit status = FirstRunIn(dir, state.task);
    const std::string report = Cp866ToUtf8(dir.Read("lodex.ans"));
    ASSERT_EQ(status, EngineExit::kComplete)
        << report.substr(report.rfind("\r\n  ", report.size() - 8));
    auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(motion.ok());
    EXPECT_LE(FileDeviation(c.a, c.x0, *motion, c.horizon), 1e-9L);
    EXPECT_NE(report.find("ПРОВЕРКА ПО exp(At)·X(t0)"), std::string::npos);
  }
}

// A single Jordan block of the largest order at a root other than -1/2,
// under a similarity: the task file's 15 digits split its roots by 6 %, and
// its motion is one chain of 12 all the same.
TEST(MatrixRoute, AJordanBlockOfTwelve) {
  std::vector<int> ones;
  for (int r = 0; r < 11; ++r) ones.push_back(r);
  EngineState state =
      MakeState(Similar(Jordan(std::vector<long double>(12, -1.7L), ones), 1),
                {1, -1, 0.5L, 2, -0.25L, 1, 0, -1, 1.5L, 0.75L, -2, 1});
  state.task = *ParseTaskFile(FormatTaskFile(state.task), "lodex.dat");
  state.task.times = {0, 0, 2, 5, 10};
  FoundRoots found{};
  ASSERT_TRUE(SolveFromMatrix(state, found)) << StatusUtf8(state);
  EXPECT_EQ(state.extra_terms, 11);
  Rows a(12, std::vector<long double>(12));
  std::vector<long double> x0(12);
  for (int r = 0; r < 12; ++r) {
    x0[r] = state.task.initial_values[r + 1];
    for (int c = 0; c < 12; ++c) a[r][c] = state.task.matrix[r + 1][c + 1];
  }
  EXPECT_LE(FileDeviation(a, x0, StoredMotion(state), 10), 1e-9L);
}

// The groupings tried side by side on several threads give the outcome of
// one thread: the same grouping stands, with the same motion to the bit,
// or the same refusal.
TEST(MatrixRoute, GroupingsTriedOnThreadsGiveTheOneThreadOutcome) {
  std::vector<int> ones;
  for (int r = 0; r < 11; ++r) ones.push_back(r);
  std::vector<RouteCase> cases = RepeatedAndCloseRoots();
  cases.push_back(
      {"a Jordan block of twelve",
       Similar(Jordan(std::vector<long double>(12, -1.7L), ones), 1),
       {1, -1, 0.5L, 2, -0.25L, 1, 0, -1, 1.5L, 0.75L, -2, 1},
       10});
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState one = MakeState(c.a, c.x0);
    one.task = *ParseTaskFile(FormatTaskFile(one.task), "lodex.dat");
    one.task.times = {0, 0, c.horizon / 3, c.horizon / 2, c.horizon};
    EngineState many = one;
    FoundRoots found_one{};
    FoundRoots found_many{};
    MatrixRouteOutcome told_one;
    MatrixRouteOutcome told_many;
    const bool solved = SolveFromMatrix(one, found_one, &told_one, 1);
    ASSERT_EQ(SolveFromMatrix(many, found_many, &told_many, 4), solved);
    EXPECT_EQ(told_many.status, told_one.status);
    EXPECT_EQ(told_many.least_deviation, told_one.least_deviation);
    if (!solved) continue;
    EXPECT_EQ(FormatMotionFile(MotionFileData(many)),
              FormatMotionFile(MotionFileData(one)));
    EXPECT_EQ(many.motion_deviation, one.motion_deviation);
    EXPECT_EQ(many.wide_formulas, one.wide_formulas);
    EXPECT_EQ(many.extra_terms, one.extra_terms);
  }
}

// A diagonalizable repeated root is stored as that many simple roots, each
// with its own eigenvector, so that the motion file needs no new meaning.
TEST(MatrixRoute, DiagonalizableRepeatedRootIsStoredAsSimpleRoots) {
  TempDir dir;
  EngineState state = MakeState({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {1, 2, 3});
  state.task.times = {0, 0, 1, 2, 3};
  ASSERT_EQ(FirstRunIn(dir, state.task), EngineExit::kComplete);
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  EXPECT_EQ(motion->extra_terms, 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(motion->multiplicity[i], 1);
    EXPECT_EQ(motion->lambda[i].re, 2);
    long double sum = 0;
    for (int j = 1; j <= 3; ++j) sum += motion->terms[i][j].part1;
    EXPECT_EQ(sum, i);
  }
}

// The phased runs after a first run on the matrix's roots need nothing new:
// a later run solves the constants for its new initial vector on the stored
// decomposition, chain or independent eigenvectors, and checks them.
TEST(MatrixRoute, LaterRunsOnTheMatrixRoutesDecomposition) {
  const Rows tasks[] = {
      {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
      Similar(Jordan({-2, -2, -2, -1, -5}, {0, 1})),
      // Its eigen-solver's roots, left apart, pass the first run's check on
      // a nearly singular S that a later run cannot solve; the chain can.
      Similar(Jordan({-2, -2, -2, 3, -5}, {0, 1})),
  };
  for (const Rows& a : tasks) {
    SCOPED_TRACE(a.size());
    TempDir dir;
    EngineState state = MakeState(a, std::vector<long double>(a.size(), 1));
    state.task.times = {0, 0, 1, 2, 3};
    ASSERT_EQ(FirstRunIn(dir, state.task), EngineExit::kComplete);
    std::vector<long double> x0(a.size());
    for (size_t i = 0; i < x0.size(); ++i) {
      x0[i] = 0.5L - static_cast<long double>(i);
      state.task.initial_values[i + 1] = x0[i];
    }
    dir.Write("lodex.dat", FormatTaskFile(state.task));
    auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(motion.ok());
    motion->run_counter = 3;
    dir.Write("lodex.mot", FormatMotionFile(*motion));
    testing::TestEnv env(dir.path());
    auto later = std::make_unique<EngineState>();
    ASSERT_EQ(RunEngine(*later, env.env), EngineExit::kComplete);
    auto stored = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->run_counter, 4);
    // Counter 4 takes t_r = 1 as the origin: tau runs from there to t_k.
    EXPECT_LE(FileDeviation(a, x0, *stored, 2), 1e-9L);
  }
}

// Where no route passes, the run ends with the failure text and status 1
// and the motion file stays as it was.
TEST(MatrixRoute, NoRoutePassesLeavesTheMotionFile) {
  TempDir dir;
  // Two Jordan blocks of one root: more than the one group the motion file
  // holds.
  EngineState state =
      MakeState({{-1, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 1}, {0, 0, 0, -1}},
                {1, 1, 1, 1});
  state.task.times = {0, 0, 1, 2, 3};
  EXPECT_EQ(FirstRunIn(dir, state.task), EngineExit::kFailure);
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
}

}  // namespace
}  // namespace lodex
