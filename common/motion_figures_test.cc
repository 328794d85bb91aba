#include "common/motion_figures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lodex {
namespace {

// x1 = a + b e^(-t), x2 = c e^(-t): the roots 0 and -1.
MotionData ZeroAndMinusOne(long double a, long double b, long double c) {
  MotionData m;
  m.order = 2;
  m.lambda[1] = {0, 0};
  m.lambda[2] = {-1, 0};
  m.multiplicity = {0, 1, 1};
  m.terms[1][1].part1 = a;
  m.terms[1][2].part1 = b;
  m.terms[2][2].part1 = c;
  return m;
}

// A complex pair -0.5 +/- 3j beside a real root -2, every state moving.
MotionData PairAndRealRoot() {
  MotionData m;
  m.order = 3;
  m.lambda[1] = {-0.5L, 3};
  m.lambda[2] = {-0.5L, -3};
  m.lambda[3] = {-2, 0};
  m.multiplicity = {0, 1, 1, 1};
  const long double c[4][4][2] = {{},
                                  {{}, {0.5L, 0.2L}, {0.5L, 0.2L}, {-1, 0}},
                                  {{}, {-0.3L, 1}, {-0.3L, 1}, {0.6L, 0}},
                                  {{}, {0.1L, -0.4L}, {0.1L, -0.4L}, {2, 0}}};
  for (int r = 1; r <= 3; ++r) {
    for (int p = 1; p <= 3; ++p) m.terms[r][p] = {c[r][p][0], c[r][p][1]};
  }
  return m;
}

void ExpectSameBits(const StateFigures& a, const StateFigures& b) {
  EXPECT_EQ(a.final_value, b.final_value);
  EXPECT_EQ(a.peak, b.peak);
  EXPECT_EQ(a.peak_time, b.peak_time);
  EXPECT_EQ(a.overshoot, b.overshoot);
  EXPECT_EQ(a.settling, b.settling);
  EXPECT_EQ(a.rise, b.rise);
  EXPECT_EQ(a.highest, b.highest);
  EXPECT_EQ(a.lowest_time, b.lowest_time);
}

// A state's own curve over one phase from 0 is the state as the first
// run's figures have it, in every bit and on any number of threads.
TEST(PhasedFigures, OnePhaseOfAStateIsTheFirstRunsFigures) {
  const MotionData m = PairAndRealRoot();
  const MotionFigures first = ComputeFigures(m, 7);
  const std::vector<MotionPhase> phases = {{m, 0, 7}};
  const std::vector<StateWeights> curves = {StateCurve(1), StateCurve(2),
                                            StateCurve(3)};
  for (int threads : {1, 3}) {
    const std::vector<StateFigures> phased =
        ComputePhasedFigures(phases, curves, threads);
    ASSERT_EQ(phased.size(), 3u);
    for (int r = 0; r < 3; ++r) ExpectSameBits(phased[r], first.states[r]);
  }
  // A curve of several states is the sum of their formulas: 2 x1 - x3 is
  // 2 e^(-2t) (-1) - 2 e^(-2t) = -4 e^(-2t) in its real part, so at t = 0 it
  // starts from 2 (0.5 + 0.5 - 1) - (0.1 + 0.1 + 2) = -2.2.
  StateWeights combined{};
  combined[1] = 2;
  combined[3] = -1;
  const std::vector<StateFigures> sum =
      ComputePhasedFigures(phases, std::vector<StateWeights>{combined}, 1);
  EXPECT_NEAR(sum[0].start, -2.2L, 1e-15L);
  ASSERT_TRUE(sum[0].final_value);
  EXPECT_NEAR(*sum[0].final_value, 0, 1e-15L);
}

// x1 rises as 1 - e^(-t) until t = 2, where the motion jumps to 0.5 and
// stays; x2 falls as e^(-t) and drops to 0 at t = 2. The final values are
// the second phase's, the extremes count both sides of the jump, and a
// jump into the band is where the settling ends.
TEST(PhasedFigures, AJumpBetweenPhases) {
  const std::vector<MotionPhase> phases = {{ZeroAndMinusOne(1, -1, 1), 0, 2},
                                           {ZeroAndMinusOne(0.5L, 0, 0), 2, 6}};
  const std::vector<StateFigures> f = ComputePhasedFigures(
      phases, std::vector<StateWeights>{StateCurve(1), StateCurve(2)});
  const StateFigures& x1 = f[0];
  ASSERT_TRUE(x1.final_value && x1.moves && x1.overshoot && x1.rise);
  EXPECT_EQ(*x1.final_value, 0.5L);
  const long double left = 1 - std::exp(-2.0L);
  EXPECT_NEAR(x1.highest, left, 1e-15L);
  EXPECT_EQ(x1.highest_time, 2);
  EXPECT_EQ(x1.peak, x1.highest);
  EXPECT_EQ(x1.lowest, 0);
  EXPECT_EQ(x1.end, 0.5L);
  EXPECT_NEAR(*x1.overshoot, (left - 0.5L) / 0.5L * 100, 1e-12L);
  for (const auto& t : x1.settling) EXPECT_EQ(t, 2.0L);
  EXPECT_NEAR(*x1.rise, std::log(0.95L / 0.55L), 1e-12L);

  const StateFigures& x2 = f[1];
  ASSERT_TRUE(x2.final_value && x2.moves);
  EXPECT_EQ(*x2.final_value, 0);
  EXPECT_EQ(x2.highest, 1);
  EXPECT_EQ(x2.lowest, 0);
  EXPECT_EQ(x2.lowest_time, 2);
  // e^(-t) would reach the 2.5 % band only at 3.69, and 90 % of its fall
  // at 2.30; the jump gets there first.
  EXPECT_EQ(x2.settling[1], 2.0L);
  ASSERT_TRUE(x2.rise);
  EXPECT_NEAR(*x2.rise, 2 - std::log(1 / 0.9L), 1e-12L);
}

}  // namespace
}  // namespace lodex
