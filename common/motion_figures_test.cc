#include "common/motion_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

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

// Roots on the imaginary axis neither decay nor grow: damping 0 and no time
// constant; a state that holds them has no final value, one that does not
// keeps its own.
TEST(MotionFigures, RootsOnTheImaginaryAxis) {
  MotionData m;
  m.order = 3;
  m.lambda[1] = {0, 2};
  m.lambda[2] = {0, -2};
  m.lambda[3] = {-0.5L, 0};
  m.multiplicity = {0, 1, 1, 1};
  m.terms[1][1] = {0.5L, 0};  // x1 = cos(2t) + e^(-t/2)
  m.terms[1][2] = {0.5L, 0};
  m.terms[1][3] = {1, 0};
  m.terms[2][3] = {3, 0};  // x2 = 3 e^(-t/2)
  const MotionFigures f = ComputeFigures(m, 10);
  const struct {
    long double damping, frequency;
    std::optional<long double> time_constant;
  } roots[] = {{0, 2, std::nullopt}, {0, 2, std::nullopt}, {1, 0.5L, 2}};
  ASSERT_EQ(f.roots.size(), 3u);
  for (int q = 0; q < 3; ++q) {
    SCOPED_TRACE(q + 1);
    EXPECT_EQ(f.roots[q].damping, roots[q].damping);
    EXPECT_EQ(f.roots[q].natural_frequency, roots[q].frequency);
    EXPECT_EQ(f.roots[q].time_constant, roots[q].time_constant);
  }
  EXPECT_EQ(StabilityOf(m), Stability::kMarginal);
  EXPECT_FALSE(f.states[0].final_value);
  EXPECT_FALSE(f.states[0].moves);
  ASSERT_TRUE(f.states[1].final_value);
  EXPECT_EQ(*f.states[1].final_value, 0);
  EXPECT_TRUE(f.states[1].moves);
}

// x1 = 1 - e^(-t) and x2 = e^(-t/2) cos(3t): the times where they cross
// their levels and turn, against their closed forms, to 1e-12 of each.
TEST(MotionFigures, TimesAgreeWithTheirClosedForms) {
  MotionData m;
  m.order = 4;
  m.lambda[1] = {0, 0};
  m.lambda[2] = {-1, 0};
  m.lambda[3] = {-0.5L, 3};
  m.lambda[4] = {-0.5L, -3};
  m.multiplicity = {0, 1, 1, 1, 1};
  m.terms[1][1] = {1, 0};
  m.terms[1][2] = {-1, 0};
  m.terms[2][3] = {0.5L, 0};
  m.terms[2][4] = {0.5L, 0};
  const MotionFigures f = ComputeFigures(m, 20);
  const StateFigures& x1 = f.states[0];
  const StateFigures& x2 = f.states[1];
  ASSERT_TRUE(x1.rise && x2.final_value);
  // 1 - e^(-t) leaves the band b around 1 at ln(1 / b) and crosses 10 %
  // and 90 % at ln(1 / 0.9) and ln 10.
  const long double x1_times[] = {*x1.settling[0], *x1.settling[1],
                                  *x1.settling[2], *x1.rise};
  const long double x1_want[] = {std::log(50.0L), std::log(40.0L),
                                 std::log(20.0L), std::log(9.0L)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(x1_times[i], x1_want[i], 1e-12L * x1_want[i]) << i;
  }
  // x2' = -e^(-t/2) (cos(3t) / 2 + 3 sin(3t)) / 1 is 0 where
  // tan(3t) = -1/6: first at (pi - atan(1/6)) / 3, the lowest value.
  const long double pi = 3.141592653589793238L;
  const long double turn = (pi - std::atan(1 / 6.0L)) / 3;
  EXPECT_NEAR(x2.lowest_time, turn, 1e-12L * turn);
  EXPECT_NEAR(x2.lowest, std::exp(-turn / 2) * std::cos(3 * turn), 1e-15L);
}

// x' = -u (3 (u - u0)^2 - 3 d^2) with u = e^(-t) has two zeros
// 0.002 apart around t = 1.0125, between two points of the scan (1.010 and
// 1.015 over a span of 2), where x' keeps its sign: x stops falling there for a
// moment and turns back. The 2 % band is made to lie in that turn, at the value
// of x a little after its top, so that the state last leaves the band there and
// not where it first passes the band's edge.
TEST(MotionFigures, CloseTurnsBetweenScanPoints) {
  const long double u0 = std::exp(-1.0125L);
  const long double d = 0.001L * u0;
  // x = a e^(-t) + b e^(-2t) + e^(-3t) + c e^(-50t) with
  // x' = -e^(-t) (a + 2b u + 3u^2): a = 3 (u0^2 - d^2), b = -3 u0.
  const long double a = 3 * (u0 * u0 - d * d);
  const long double b = -3 * u0;
  const auto x = [&](long double t) {
    return a * std::exp(-t) + b * std::exp(-2 * t) + std::exp(-3 * t);
  };
  const long double top = -std::log(u0 - d);  // x' = 0, x'' < 0
  const long double bottom = -std::log(u0 + d);
  ASSERT_GT(bottom, 1.01L);
  ASSERT_LT(top, 1.015L);
  const long double crossing = top + 0.0005L;
  ASSERT_GT(x(crossing), x(bottom));
  // The e^(-50t) term sets x(0), and with it the band's edge, 2 % of it,
  // to x at `crossing`; by t = 1 it has sunk to 2e-22 of itself.
  const long double c = x(crossing) / 0.02L - x(0);
  MotionData m;
  m.order = 4;
  m.lambda[1] = {-1, 0};
  m.lambda[2] = {-2, 0};
  m.lambda[3] = {-3, 0};
  m.lambda[4] = {-50, 0};
  m.multiplicity = {0, 1, 1, 1, 1};
  m.terms[1][1] = {a, 0};
  m.terms[1][2] = {b, 0};
  m.terms[1][3] = {1, 0};
  m.terms[1][4] = {c, 0};
  const MotionFigures f = ComputeFigures(m, 2, 1);
  const StateFigures& s = f.states[0];
  ASSERT_TRUE(s.final_value && s.moves && s.settling[0]);
  EXPECT_EQ(*s.final_value, 0);
  EXPECT_NEAR(*s.settling[0], crossing, 1e-9L);
}

}  // namespace
}  // namespace lodex
