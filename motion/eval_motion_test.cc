// The motion as the phased runs evaluate it, from the motion file the real
// engine writes, against motions known in closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "motion/motion_test_support.h"

namespace lodex {
namespace {

class EvalMotionTest : public MotionTest {
 protected:
  // The engine's solution of x' = Ax from x0.
  MotionData Solve(const std::vector<std::vector<long double>>& a,
                   const std::vector<long double>& x0) {
    WriteTask(EquationTask(a, x0, {0, 1, 2, 3}));
    Analyse();
    Result<MotionData> motion =
        ParseMotionFile(ReadFile("lodex.mot"), "lodex.mot");
    EXPECT_TRUE(motion.ok());
    return motion.ok() ? *motion : MotionData{};
  }
  static long double Eval(const MotionData& m, int r, long double tau) {
    return EvalMotion(m, LastRepeatedGroup(m.order, m.multiplicity), r, tau);
  }
};

TEST_F(EvalMotionTest, AComplexPair) {
  // Roots -1 +/- 2j: x1 = e^-t cos 2t, x2 = -e^-t sin 2t.
  const MotionData m = Solve({{-1, 2}, {-2, -1}}, {1, 0});
  for (long double t : {0.0L, 0.3L, 1.0L, 2.5L, 7.0L}) {
    EXPECT_NEAR(Eval(m, 1, t), std::exp(-t) * std::cos(2 * t), 1e-14L);
    EXPECT_NEAR(Eval(m, 2, t), -std::exp(-t) * std::sin(2 * t), 1e-14L);
  }
  // Far out every term is cut: exactly 0, not a denormal.
  EXPECT_EQ(Eval(m, 1, 9500), 0);
  EXPECT_EQ(Eval(m, 2, 9600), 0);
  EXPECT_GT(std::fabs(Eval(m, 1, 9499.5L)), 0);
}

TEST_F(EvalMotionTest, AJordanBlock) {
  // A double root -1 with one eigenvector: x1 = t e^-t, x2 = e^-t. The
  // root search leaves the two copies about 1e-10 apart, which the terms
  // carry.
  const MotionData m = Solve({{-1, 1}, {0, -1}}, {0, 1});
  ASSERT_EQ(m.extra_terms, 1);
  for (long double t : {0.0L, 0.5L, 1.0L, 4.0L}) {
    EXPECT_NEAR(Eval(m, 1, t), t * std::exp(-t), 1e-7L);
    EXPECT_NEAR(Eval(m, 2, t), std::exp(-t), 1e-7L);
  }
  EXPECT_EQ(Eval(m, 1, 9500), 0);
}

TEST_F(EvalMotionTest, TheSineOfARealRootCountsForNothing) {
  MotionData m = Solve({{-2, 0}, {0, -3}}, {1, 1});
  const long double before = Eval(m, 1, 0.7L);
  EXPECT_NEAR(before, std::exp(-1.4L), 1e-15L);
  // A sine coefficient beside a real root, as no engine writes it.
  m.terms[1][1].part2 = 5;
  m.terms[1][2].part2 = -5;
  EXPECT_EQ(Eval(m, 1, 0.7L), before);
}

}  // namespace
}  // namespace lodex
