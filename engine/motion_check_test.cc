// An independent check of the mathematics: the motion as the shell evaluates
// it from the motion file must match exp(A t) x0 computed by Eigen.
#include "engine/motion_check.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cfloat>
#include <cmath>
#include <string>
#include <unsupported/Eigen/MatrixFunctions>
#include <vector>

#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "engine/engine_test_util.h"
#include "engine/motion.h"

namespace lodex {
namespace {

using testing::Analyse;
using testing::MakeState;
using testing::Rows;
using testing::StatusUtf8;

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// A fixed pseudo-random matrix with entries in [-1, 1) and the diagonal
// shifted by `shift`.
Rows Dense(int n, unsigned seed, long double shift) {
  Rows a(n, std::vector<long double>(n));
  unsigned x = seed;
  for (auto& row : a) {
    for (auto& v : row) {
      x = x * 1103515245u + 12345u;
      v = static_cast<long double>((x >> 8) % 20000) / 10000 - 1;
    }
  }
  for (int i = 0; i < n; ++i) a[i][i] += shift;
  return a;
}

// Upper bidiagonal: distinct real roots on the diagonal, mostly zeros.
Rows Bidiagonal(int n) {
  Rows a(n, std::vector<long double>(n, 0));
  for (int i = 0; i < n; ++i) {
    a[i][i] = -0.5L * (i + 1);
    if (i + 1 < n) a[i][i + 1] = 0.75L;
  }
  return a;
}

struct CheckCase {
  std::string name;
  Rows a;
  std::vector<long double> x0;
  long double tolerance;
};

// Balancing scales rows and columns by powers of two until their sizes
// meet; near the largest long double, a scaled sum reaches infinity, and the
// balancing must still end, leaving the matrix finite.
TEST(MotionCheck, BalancingEndsOnEntriesNearTheLimitOfNumbers) {
  struct Case {
    long double big, small;
  };
  for (const Case c : {Case{1e4932L, 1}, Case{1e4932L, 1e-4900L},
                       Case{LDBL_MAX, LDBL_MAX}, Case{1e-4940L, 1e4930L}}) {
    SCOPED_TRACE(static_cast<double>(std::log10(c.big)));
    CharPolyMatrix a{};
    a[1][1] = c.big;
    a[1][2] = c.big;
    a[2][1] = c.small;
    a[2][2] = 2;
    a[1][3] = 1;
    a[3][1] = c.big;
    const auto d = BalanceMatrix(3, a);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(std::isfinite(d[i]) && d[i] > 0) << i;
      for (int j = 1; j <= 3; ++j) EXPECT_FALSE(std::isnan(a[i][j]));
    }
  }
}

TEST(MotionCheck, MotionFileMatchesTheMatrixExponential) {
  // Simple roots are found to the last bits. The root search leaves the
  // copies of a repeated root a little apart (about 1e-10 for a double root,
  // 1e-7 for a triple one, where Newton's steps stall in the rounding noise
  // of a flat polynomial). The grouping's mean cancels much of the spread,
  // but only the spread itself is certain, and the Jordan terms carry it
  // into the motion.
  constexpr long double kSimple = 1e-9L;
  constexpr long double kDouble = 1e-7L;
  constexpr long double kTriple = 1e-5L;
  const CheckCase cases[] = {
      {"distinct real", {{-3, 1}, {2, -4}}, {1, -2}, kSimple},
      {"complex pair", {{0.5L, -3}, {1.2L, -0.7L}}, {1, 0.5L}, kSimple},
      {"zero root", {{1, 2}, {2, 4}}, {1, 1}, kSimple},
      {"double root, triangular", {{-1, 1}, {0, -1}}, {0, 1}, kDouble},
      {"double root, dense", {{-3, 1}, {-1, -1}}, {2, -1}, kDouble},
      {"triple root, companion",
       {{0, 1, 0}, {0, 0, 1}, {-1, -3, -3}},
       {1, 0, -1},
       kTriple},
      {"pair and a real root",
       {{-1, 2, 0}, {-2, -1, 1}, {0, 0.5L, -3}},
       {1, 2, 3},
       kSimple},
      {"dense order 4", Dense(4, 7, -1), {1, -1, 0.5L, 2}, kSimple},
      {"sparse order 5", Bidiagonal(5), {1, 1, 1, 1, 1}, kSimple},
      {"dense order 6", Dense(6, 11, -0.5L), {1, 0, 0, 0, 0, -1}, kSimple},
      {"dense order 8", Dense(8, 3, -1), {1, 2, 3, 4, -4, -3, -2, -1}, kSimple},
      {"sparse order 9", Bidiagonal(9), {1, 0, 1, 0, 1, 0, 1, 0, 1}, kSimple},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.a.size());
    EngineState state = MakeState(c.a, c.x0);
    ASSERT_TRUE(Analyse(state)) << StatusUtf8(state);
    // The values as the motion file holds them, 15 digits each.
    auto motion =
        ParseMotionFile(FormatMotionFile(MotionFileData(state)), "lodex.mot");
    ASSERT_TRUE(motion.ok());
    ASSERT_TRUE(MultiplicitiesAreConsistent(n, motion->multiplicity));
    const RepeatedGroup group = LastRepeatedGroup(n, motion->multiplicity);

    Matrix a(n, n);
    Vector x0(n);
    for (int i = 0; i < n; ++i) {
      x0(i) = c.x0[i];
      for (int j = 0; j < n; ++j) a(i, j) = c.a[i][j];
    }
    for (long double t : {0.0L, 0.1L, 0.3L, 0.7L, 1.0L, 1.6L}) {
      const Matrix at = a * t;
      const Vector exact = at.exp() * x0;
      const long double scale = exact.cwiseAbs().maxCoeff();
      long double worst = 0;
      for (int i = 0; i < n; ++i) {
        worst = std::max(
            worst, std::fabs(EvalMotion(*motion, group, i + 1, t) - exact(i)));
      }
      EXPECT_LE(worst, c.tolerance * scale) << "t = " << static_cast<double>(t);
    }
  }
}

// A motion is accepted up to its limits and refused just above them: a
// deviation of 1e-7 and a state's own of 1e-6, the limit itself accepted.
TEST(MotionCheck, AcceptsUpToTheLimitsAndRefusesAbove) {
  constexpr long double kMotion = 1e-7L;
  constexpr long double kState = 1e-6L;
  constexpr long double kBelow = 1 - 1e-6L;
  constexpr long double kAbove = 1 + 1e-6L;
  const struct {
    const char* name;
    long double stored;
    long double state2;
    bool accepted;
  } cases[] = {
      {"both well inside", 1e-12L, 1e-12L, true},
      {"deviation at the limit", kMotion, 0, true},
      {"deviation just below", kMotion * kBelow, 0, true},
      {"deviation just above", kMotion * kAbove, 0, false},
      {"ten times the limit", kMotion * 10, 0, false},
      {"state at its limit", 0, kState, true},
      {"state just below", 0, kState * kBelow, true},
      {"state just above", 0, kState * kAbove, false},
      {"not a number", NAN, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState state = MakeState({{-1, 0}, {0, -2}}, {1, 1});
    MotionCheck check;
    check.stored = c.stored;
    check.printed = 1e-9L;
    check.states[1] = 1e-12L;
    check.states[2] = c.state2;
    AcceptIfRight(state, check);
    if (c.accepted) {
      EXPECT_FALSE(CheckFailed(state)) << StatusUtf8(state);
      EXPECT_EQ(state.motion_deviation, c.stored);
      EXPECT_EQ(state.printed_deviation, 1e-9L);
      EXPECT_EQ(state.state_deviation[2], c.state2);
    } else {
      EXPECT_TRUE(CheckFailed(state)) << StatusUtf8(state);
      EXPECT_EQ(state.motion_deviation, -1);
      EXPECT_EQ(state.printed_deviation, -1);
      const bool names_state =
          StatusUtf8(state).find(" X [2]") != std::string::npos;
      EXPECT_EQ(names_state, c.stored <= kMotion);
    }
  }
}

}  // namespace
}  // namespace lodex

namespace lodex {
namespace {

// x1 = e^-t beside x2 = c e^-2t with c far below x1, the stored c off by
// `error`: a state below kStateFloor of the motion is held to that floor
// of it, so that the rounding of the whole motion does not refuse it, while
// an error of many times its own size still does.
TEST(MotionCheck, AStateFarBelowTheOthersIsHeldToTheMotionsFloor) {
  const struct {
    const char* name;
    long double c, error;
    bool accepted;
  } cases[] = {
      {"a state 1e-12 of the other, off by the motion's rounding", 1e-12L,
       2e-15L, true},
      {"the same state off by a thousand times its size", 1e-12L, 1e-9L, false},
      {"a state 1e-3 of the other, off by 1e-6 of itself", 1e-3L, 1e-9L, true},
      {"the same state off by 1e-5 of itself", 1e-3L, 1e-8L, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckTask task;
    task.order = 2;
    task.matrix[1][1] = -1;
    task.matrix[2][2] = -2;
    task.x0 = {0, 1, c.c};
    task.horizon = 5;
    MotionData motion;
    motion.order = 2;
    motion.lambda[1] = {-1, 0};
    motion.lambda[2] = {-2, 0};
    motion.multiplicity[1] = motion.multiplicity[2] = 1;
    motion.terms[1][1].part1 = 1;
    motion.terms[2][2].part1 = c.c + c.error;
    const Deviation d = MotionDeviation(task, motion);
    EXPECT_EQ(d.states[2] <= kStateCheckLimit, c.accepted) << d.states[2];
  }
}

}  // namespace
}  // namespace lodex
