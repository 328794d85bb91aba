#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/motion_formulas.h"
#include "engine/engine_test_util.h"

namespace lodex {
namespace {

using testing::FirstRunIn;
using testing::Rows;
using testing::TempDir;

constexpr long double kPi = 3.141592653589793238L;

TaskData EquationTask(const Rows& a, const std::vector<long double>& x0,
                      long double t_k) {
  TaskData task;
  task.order = static_cast<int>(a.size());
  for (int i = 1; i <= task.order; ++i) {
    for (int j = 1; j <= task.order; ++j) task.matrix[i][j] = a[i - 1][j - 1];
    task.initial_values[i] = x0[i - 1];
  }
  task.times = {0, 0, t_k / 4, t_k / 2, t_k};
  task.marker = std::string(kMarkerEquations);
  return task;
}

// The stored motion of a complete first run in `dir`.
MotionData FirstRunMotion(const TempDir& dir, const TaskData& task) {
  EXPECT_EQ(FirstRunIn(dir, task), EngineExit::kComplete);
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  EXPECT_TRUE(motion.ok());
  return motion.ok() ? *motion : MotionData{};
}

// Checks every state's figures against the motion evaluated at 1e5 + 1
// points of the span: no point deviates further than the peak, and each
// crossing time lies between the two points that bracket it on the dense
// grid, to 1e-9 of the span.
void ExpectAgreesWithDenseEvaluation(const MotionData& motion,
                                     const MotionFigures& figures) {
  constexpr int kPoints = 100000;
  const long double span = figures.span;
  const long double step = span / kPoints;
  const long double tolerance = 1e-9L * span;
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= motion.order; ++i) k[i] = motion.multiplicity[i];
  const RepeatedGroup group = LastRepeatedGroup(motion.order, k);
  ASSERT_EQ(static_cast<int>(figures.states.size()), motion.order);
  for (int r = 1; r <= motion.order; ++r) {
    SCOPED_TRACE("x" + std::to_string(r));
    const StateFigures& s = figures.states[r - 1];
    std::vector<long double> x(kPoints + 1);
    long double scale = 1;
    for (int i = 0; i <= kPoints; ++i) {
      x[i] = EvalMotion(motion, group, r, span * i / kPoints);
      scale = std::max(scale, std::fabs(x[i]));
    }
    const long double x0 = x[0];
    const long double change = s.moves ? *s.final_value - x0 : 0;
    const long double direction = change < 0 ? -1 : 1;
    auto deviation = [&](long double v) {
      return s.moves ? direction * (v - x0) : std::fabs(v - x0);
    };
    int argmax = 0;
    for (int i = 0; i <= kPoints; ++i) {
      if (deviation(x[i]) > deviation(x[argmax])) argmax = i;
    }
    EXPECT_LE(deviation(x[argmax]), deviation(s.peak) + 1e-12L * scale);
    EXPECT_NEAR(EvalMotion(motion, group, r, s.peak_time), s.peak,
                1e-12L * scale);
    // The dense point next to the peak's time is as high as the highest,
    // but for the curvature over one step (or for rounding where the
    // state hardly moves).
    const int near = static_cast<int>(std::lround(s.peak_time / step));
    EXPECT_GE(deviation(x[near]), deviation(x[argmax]) - 1e-9L * scale)
        << static_cast<double>(s.peak_time) << " " << argmax * step;
    if (!s.moves) continue;

    const long double size = std::fabs(change);
    for (size_t b = 0; b < kSettlingBands.size(); ++b) {
      SCOPED_TRACE(b);
      const long double band = kSettlingBands[b] * size;
      int last_out = -1;
      for (int i = 0; i <= kPoints; ++i) {
        if (std::fabs(x[i] - *s.final_value) > band) last_out = i;
      }
      ASSERT_EQ(s.settling[b].has_value(), last_out < kPoints);
      if (last_out < 0) {
        EXPECT_LE(*s.settling[b], step + tolerance);
      } else if (last_out < kPoints) {
        EXPECT_GE(*s.settling[b], last_out * step - tolerance);
        EXPECT_LE(*s.settling[b], (last_out + 1) * step + tolerance);
      }
    }
    auto first_reach = [&](long double fraction) {
      for (int i = 0; i <= kPoints; ++i) {
        if (direction * (x[i] - x0) >= fraction * size) return i;
      }
      return -1;
    };
    const int i10 = first_reach(0.1L);
    const int i90 = first_reach(0.9L);
    ASSERT_EQ(s.rise.has_value(), i10 >= 0 && i90 >= 0);
    if (s.rise) {
      EXPECT_NEAR(*s.rise, (i90 - i10) * step, 2 * (step + tolerance));
    }
  }
}

// The figures found on several workers are those of one, in every bit.
void ExpectSameOnWorkers(const MotionData& motion, long double span,
                         const MotionFigures& one) {
  for (int threads : {2, 4, 16}) {
    SCOPED_TRACE(threads);
    const MotionFigures many = ComputeFigures(motion, span, 0, threads);
    ASSERT_EQ(many.states.size(), one.states.size());
    for (size_t r = 0; r < one.states.size(); ++r) {
      const StateFigures& a = one.states[r];
      const StateFigures& b = many.states[r];
      EXPECT_EQ(a.final_value, b.final_value);
      EXPECT_EQ(a.peak, b.peak);
      EXPECT_EQ(a.peak_time, b.peak_time);
      EXPECT_EQ(a.overshoot, b.overshoot);
      EXPECT_EQ(a.settling, b.settling);
      EXPECT_EQ(a.rise, b.rise);
    }
  }
}

// x(t) of state r as every term's whole form gives it, each term's
// exponential, powers and waves taken afresh: the evaluation that the
// figures' shared bases and short real terms must match bit for bit.
long double WholeFormX(const MotionData& motion, int r, long double t) {
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= motion.order; ++i) k[i] = motion.multiplicity[i];
  const RepeatedGroup group = LastRepeatedGroup(motion.order, k);
  long double x = 0;
  for (int p = 1; p <= motion.order + group.extra_terms; ++p) {
    const ReIm& root = motion.lambda[TermRoot(motion.order, group, p)];
    const long double alpha = root.re;
    const long double beta = std::fabs(root.im);
    long double g = 0, c = 1, s = 0;
    if (alpha * t > kExponentCut) {
      const int m = std::max(0, p - motion.order);
      g = (m == 0 ? 1 : std::pow(t, m)) * std::exp(alpha * t);
      if (beta != 0) {
        c = std::cos(beta * t);
        s = std::sin(beta * t);
      }
    }
    const TermCoef& coef = motion.terms[r][p];
    x += g * (coef.part1 * c + coef.part2 * s);
  }
  return x;
}

// Each peak is x at its time, as the whole form has it in every bit.
void ExpectPeaksOfTheWholeForm(const MotionData& motion,
                               const MotionFigures& figures) {
  for (size_t r = 0; r < figures.states.size(); ++r) {
    const StateFigures& s = figures.states[r];
    EXPECT_EQ(s.peak, WholeFormX(motion, static_cast<int>(r) + 1, s.peak_time))
        << "x" << r + 1;
  }
}

struct SecondOrder {
  long double zeta;
  long double omega;
};

// x'' + 2 zeta omega x' + omega^2 x = 0 from x = 1 at rest is the step
// response turned over: its first extremum is the textbook peak, at
// pi / omega_d with the overshoot exp(-zeta pi / sqrt(1 - zeta^2)).
TEST(Figures, UnderdampedSecondOrderHasTheTextbookPeakAndOvershoot) {
  for (const SecondOrder c :
       {SecondOrder{0.3L, 2}, SecondOrder{0.1L, 5}, SecondOrder{0.7L, 1}}) {
    SCOPED_TRACE(static_cast<double>(c.zeta));
    TempDir dir;
    const long double span = 10;
    const MotionData motion = FirstRunMotion(
        dir, EquationTask({{0, 1}, {-c.omega * c.omega, -2 * c.zeta * c.omega}},
                          {1, 0}, span));
    const MotionFigures figures = ComputeFigures(motion, span);
    ExpectAgreesWithDenseEvaluation(motion, figures);

    const long double root = std::sqrt(1 - c.zeta * c.zeta);
    const StateFigures& x1 = figures.states[0];
    ASSERT_TRUE(x1.final_value && x1.moves && x1.overshoot);
    EXPECT_NEAR(*x1.final_value, 0, 1e-15L);
    EXPECT_NEAR(x1.peak_time, kPi / (c.omega * root), 1e-9L * span);
    EXPECT_NEAR(*x1.overshoot, 100 * std::exp(-c.zeta * kPi / root), 1e-9L);
    for (const RootFigures& r : figures.roots) {
      EXPECT_NEAR(r.damping, c.zeta, 1e-13L);
      EXPECT_NEAR(r.natural_frequency, c.omega, 1e-13L);
      ASSERT_TRUE(r.time_constant);
      EXPECT_NEAR(*r.time_constant, 1 / (c.zeta * c.omega), 1e-12L);
    }
    // The velocity starts and ends at 0: it has a peak and nothing else.
    EXPECT_FALSE(figures.states[1].moves);
    EXPECT_FALSE(figures.states[1].overshoot);
  }
}

TEST(Figures, ShippedSchemeTaskAgreesWithDenseEvaluation) {
  std::ifstream in(LODEX_DATA_DIR "/lodex.dat", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto task = ParseTaskFile(text.str(), "lodex.dat");
  ASSERT_TRUE(task.ok());
  TempDir dir;
  const MotionData motion = FirstRunMotion(dir, *task);
  const long double span = task->times[4] - task->times[1];
  const MotionFigures figures = ComputeFigures(motion, span);
  ExpectAgreesWithDenseEvaluation(motion, figures);
  // Under the operator's constant torque the handle runs away (a triple
  // zero root) and the object follows it; the torque itself stays.
  EXPECT_FALSE(figures.states[0].final_value);
  EXPECT_EQ(figures.states[0].peak_time, span);
  ASSERT_TRUE(figures.states[7].final_value);
  EXPECT_EQ(*figures.states[7].final_value, 1);
  EXPECT_EQ(figures.states[7].peak_time, 0);
  // lodex1 wrote the same figures beside the report, in CP866 with CR LF.
  EXPECT_EQ(dir.Read("lodex.fig"), FormatFiguresFile(figures, *task));
  ExpectSameOnWorkers(motion, span, figures);
  ExpectPeaksOfTheWholeForm(motion, figures);

  // The handle turned to 1 and left there, no torque: the object follows it
  // to 1 with an overshoot, and every figure of x1 is there.
  TaskData step = *task;
  step.initial_values[6] = 1;
  step.initial_values[8] = 0;
  TempDir step_dir;
  const MotionData stepped = FirstRunMotion(step_dir, step);
  const MotionFigures step_figures = ComputeFigures(stepped, span);
  ExpectAgreesWithDenseEvaluation(stepped, step_figures);
  const StateFigures& x1 = step_figures.states[0];
  ASSERT_TRUE(x1.final_value && x1.moves && x1.overshoot && x1.rise);
  EXPECT_NEAR(*x1.final_value, 1, 1e-12L);
  EXPECT_GT(*x1.overshoot, 0);
  for (const auto& t : x1.settling) EXPECT_TRUE(t.has_value());
  ExpectSameOnWorkers(stepped, span, step_figures);
  ExpectPeaksOfTheWholeForm(stepped, step_figures);
}

TEST(Figures, UnstableTaskHasNoFinalValueAndSaysSo) {
  TempDir dir;
  const TaskData task = EquationTask({{0.5L, 1}, {0, -1}}, {1, 1}, 4);
  const MotionData motion = FirstRunMotion(dir, task);
  const MotionFigures figures = ComputeFigures(motion, 4);
  ExpectAgreesWithDenseEvaluation(motion, figures);
  const StateFigures& x1 = figures.states[0];
  EXPECT_FALSE(x1.final_value);
  EXPECT_FALSE(x1.overshoot || x1.rise || x1.settling[0]);
  EXPECT_DOUBLE_EQ(static_cast<double>(x1.peak_time), 4);
  // x2 decays to 0 from 1 on its own root.
  ASSERT_TRUE(figures.states[1].final_value);
  const std::string file = Cp866ToUtf8(dir.Read("lodex.fig"));
  EXPECT_NE(file.find("нет: движение не затухает"), std::string::npos) << file;
  EXPECT_DOUBLE_EQ(static_cast<double>(figures.roots[0].damping), -1);
}

// One task of each class whose figures, roots or stability are hard to
// tell right, each figure against its analytic value.

// Roots +/-1.617j beside -1 (A under a similarity, so that the computed
// real part of the pair is a rounding, not an exact 0): no final value and
// no overshoot however the rounding falls, damping 0, no time constant, and
// the sweep's "marginal".
TEST(FigureClasses, AMarginalPairBesideADecayingRootNeverSettles) {
  const long double w = 1.617L;
  TempDir dir;
  const TaskData task = EquationTask({{0, w, 0}, {-w, 0, 0}, {0.3L, 0.2L, -1}},
                                     {1, 0.5L, -1}, 40);
  const MotionData motion = FirstRunMotion(dir, task);
  const MotionFigures figures = ComputeFigures(motion, 40);
  for (const StateFigures& s : figures.states) {
    EXPECT_FALSE(s.final_value);
    EXPECT_FALSE(s.overshoot);
  }
  int on_axis = 0;
  for (const RootFigures& r : figures.roots) {
    if (std::fabs(r.root.im) < 1) continue;
    ++on_axis;
    EXPECT_EQ(r.damping, 0);
    EXPECT_FALSE(r.time_constant);
    EXPECT_NEAR(r.natural_frequency, w, 1e-15L);
  }
  EXPECT_EQ(on_axis, 2);
  EXPECT_EQ(StabilityOf(motion), Stability::kMarginal);
  const std::string file = Cp866ToUtf8(dir.Read("lodex.fig"));
  EXPECT_NE(file.find("бесконечна"), std::string::npos) << file;
}

// x'' + 2 zeta omega x' + omega^2 x = 0 from x = 1 at rest with A times s
// and the times over s: the same overshoot, and every time over s, at the
// scales 1, 1e-3, 1e-12 and 1e+12; and the same at omega = 1500 over 6,000
// half periods, where a scan of a few thousand points misses the first
// peak.
TEST(FigureClasses, TheSameMotionAtAnyScaleHasTheSameFigures) {
  struct Case {
    long double zeta, omega, scale;
  };
  const long double span = 10;
  for (const Case c :
       {Case{0.2L, 2, 1}, Case{0.2L, 2, 1e-3L}, Case{0.2L, 2, 1e-12L},
        Case{0.2L, 2, 1e12L}, Case{0.001L, 1500, 1}}) {
    SCOPED_TRACE(static_cast<double>(c.scale));
    const long double w = c.omega * c.scale;
    TempDir dir;
    const MotionData motion =
        FirstRunMotion(dir, EquationTask({{0, 1}, {-w * w, -2 * c.zeta * w}},
                                         {1, 0}, span / c.scale));
    const MotionFigures figures = ComputeFigures(motion, span / c.scale);
    ASSERT_EQ(figures.states.size(), 2u);
    const long double root = std::sqrt(1 - c.zeta * c.zeta);
    const StateFigures& x1 = figures.states[0];
    ASSERT_TRUE(x1.final_value && x1.moves && x1.overshoot);
    EXPECT_NEAR(x1.peak_time * c.scale, kPi / (c.omega * root), 1e-9L);
    EXPECT_NEAR(*x1.overshoot, 100 * std::exp(-c.zeta * kPi / root), 1e-7L);
    for (const RootFigures& r : figures.roots) {
      EXPECT_NEAR(r.damping, c.zeta, 1e-12L);
      ASSERT_TRUE(r.time_constant);
      EXPECT_NEAR(*r.time_constant * c.scale, 1 / (c.zeta * c.omega), 1e-9L);
    }
    // The velocity, of size omega s, starts and ends at 0.
    EXPECT_FALSE(figures.states[1].moves);
  }
}

// The words of the report's formulas (EXP, COS, SIN, the powers of t) in
// the order printed: the numbers left out.
std::string FormulaShape(const std::string& report) {
  std::string shape;
  for (size_t at = report.find("X ["); at != std::string::npos;
       at = report.find("X [", at + 1)) {
    const std::string line = report.substr(at, report.find('\r', at) - at);
    if (line.find("]= ") == std::string::npos) continue;
    for (const char* word : {"EXP(", "COS(", "SIN(", "*(t-", " + ", " - "}) {
      for (size_t w = line.find(word); w != std::string::npos;
           w = line.find(word, w + 1)) {
        shape += word;
      }
    }
    shape += "\n";
  }
  return shape;
}

// One task, a pair -0.3 +/- 2j beside a chain of two at -1, as A s with
// X(t0) u and the times over s, for s from 1e-12 to 1e+12 and u from 1e-30
// to 1e+30: the same roots and multiplicities times s, the same terms (the
// t^p terms times s^p), the same figures with every time over s, the same
// formulas printed, and a later run on the stored motion. A task refused
// at scale 1 is refused at the others with the same text.
TEST(FigureClasses, ATaskScaledByPowersOfTenHasTheSameMotionAndFigures) {
  const Rows a = {
      {-0.3L, 2, 0, 0}, {-2, -0.3L, 0, 0}, {0.5L, 0, -1, 1}, {0, 0.25L, 0, -1}};
  const std::vector<long double> x0 = {1, -0.5L, 0.75L, 1};
  const long double span = 10;
  const auto scaled = [](const Rows& rows, const std::vector<long double>& x,
                         long double t_k, long double s, long double u) {
    TaskData task = EquationTask(rows, x, t_k / s);
    for (int i = 1; i <= task.order; ++i) {
      for (int j = 1; j <= task.order; ++j) task.matrix[i][j] *= s;
      task.initial_values[i] *= u;
    }
    return *ParseTaskFile(FormatTaskFile(task), "lodex.dat");
  };
  TempDir base_dir;
  const MotionData base = FirstRunMotion(base_dir, scaled(a, x0, span, 1, 1));
  const MotionFigures base_figures = ComputeFigures(base, span);
  const std::string base_shape =
      FormulaShape(Cp866ToUtf8(base_dir.Read("lodex.ans")));
  ASSERT_EQ(base.order, 4);
  EXPECT_NE(base_shape.find("*(t-"), std::string::npos) << base_shape;

  struct Scale {
    long double s, u;
  };
  for (const Scale c : {Scale{1e-12L, 1}, Scale{1e12L, 1}, Scale{1, 1e-30L},
                        Scale{1e-12L, 1e30L}}) {
    SCOPED_TRACE(static_cast<double>(c.s));
    SCOPED_TRACE(static_cast<double>(c.u));
    TempDir dir;
    const MotionData motion =
        FirstRunMotion(dir, scaled(a, x0, span, c.s, c.u));
    ASSERT_EQ(motion.order, base.order);
    // The roots as a set: the members of a pair may come in either order.
    const auto roots = [](const MotionData& m, long double s) {
      std::vector<std::array<long double, 3>> out;
      for (int q = 1; q <= m.order; ++q) {
        out.push_back({m.lambda[q].re / s, std::fabs(m.lambda[q].im) / s,
                       static_cast<long double>(m.multiplicity[q])});
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    const auto found = roots(motion, c.s);
    const auto expected = roots(base, 1);
    for (size_t q = 0; q < expected.size(); ++q) {
      for (int part = 0; part < 3; ++part) {
        EXPECT_NEAR(found[q][part], expected[q][part], 1e-12L);
      }
    }
    // x(t / s) / u is the motion at scale 1.
    const RepeatedGroup group =
        LastRepeatedGroup(motion.order, motion.multiplicity);
    const RepeatedGroup base_group =
        LastRepeatedGroup(base.order, base.multiplicity);
    for (int r = 1; r <= base.order; ++r) {
      for (int k = 0; k <= 50; ++k) {
        const long double t = span * k / 50;
        EXPECT_NEAR(EvalMotion(motion, group, r, t / c.s) / c.u,
                    EvalMotion(base, base_group, r, t), 1e-12L)
            << "x" << r << " at " << static_cast<double>(t);
      }
    }
    const MotionFigures figures = ComputeFigures(motion, span / c.s);
    for (size_t r = 0; r < figures.states.size(); ++r) {
      SCOPED_TRACE(r + 1);
      const StateFigures& x = figures.states[r];
      const StateFigures& y = base_figures.states[r];
      ASSERT_EQ(x.final_value.has_value(), y.final_value.has_value());
      ASSERT_EQ(x.moves, y.moves);
      EXPECT_NEAR(x.peak / c.u, y.peak, 1e-9L);
      EXPECT_NEAR(x.peak_time * c.s, y.peak_time, 1e-9L);
      ASSERT_EQ(x.overshoot.has_value(), y.overshoot.has_value());
      if (y.overshoot) {
        EXPECT_NEAR(*x.overshoot, *y.overshoot, 1e-7L);
      }
      for (size_t b = 0; b < y.settling.size(); ++b) {
        ASSERT_EQ(x.settling[b].has_value(), y.settling[b].has_value());
        if (y.settling[b]) {
          EXPECT_NEAR(*x.settling[b] * c.s, *y.settling[b], 1e-9L);
        }
      }
      ASSERT_EQ(x.rise.has_value(), y.rise.has_value());
      if (y.rise) {
        EXPECT_NEAR(*x.rise * c.s, *y.rise, 1e-9L);
      }
    }
    ASSERT_EQ(figures.roots.size(), base_figures.roots.size());
    for (size_t q = 0; q < figures.roots.size(); ++q) {
      EXPECT_NEAR(figures.roots[q].damping, base_figures.roots[q].damping,
                  1e-12L);
      ASSERT_TRUE(figures.roots[q].time_constant);
      EXPECT_NEAR(*figures.roots[q].time_constant * c.s,
                  *base_figures.roots[q].time_constant, 1e-9L);
    }
    EXPECT_EQ(FormulaShape(Cp866ToUtf8(dir.Read("lodex.ans"))), base_shape);
    testing::TestEnv env(dir.path());
    auto state = std::make_unique<EngineState>();
    EXPECT_EQ(RunEngine(*state, env.env), EngineExit::kComplete);

    // Two Jordan blocks: more than the motion file's one group holds.
    TempDir refused_dir;
    const TaskData two_groups =
        scaled({{-1, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, -3, 1}, {0, 0, 0, -3}},
               {1, 1, 1, 1}, span, c.s, c.u);
    EXPECT_EQ(FirstRunIn(refused_dir, two_groups), EngineExit::kFailure);
    const std::string report = Cp866ToUtf8(refused_dir.Read("lodex.ans"));
    EXPECT_NE(report.find("  БОЛЕЕ ОДНОЙ ГРУППЫ КРАТНЫХ КОРНЕЙ\r\n"),
              std::string::npos)
        << report;
  }
}

// Proves that state r stays in its 2 % band from just after its reported
// settling time to the end of the span: on each stretch [a, b] the value at
// a plus a bound of |x'| over the stretch (every term's coefficients, its
// root and its power of t at their largest there) times its width stays in
// the band, the stretches halved until it does. A point found outside the
// band, or a stretch that no halving proves, fails.
void ExpectNoBandCrossingAfterSettling(const MotionData& motion,
                                       const MotionFigures& figures, int r) {
  const StateFigures& s = figures.states[r - 1];
  ASSERT_TRUE(s.final_value && s.moves && s.settling[0]);
  const int n = motion.order;
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= n; ++i) k[i] = motion.multiplicity[i];
  const RepeatedGroup group = LastRepeatedGroup(n, k);
  const long double f = *s.final_value;
  const long double band = kSettlingBands[0] * std::fabs(f - s.start);
  const auto slope_bound = [&](long double a, long double b) {
    long double bound = 0;
    for (int p = 1; p <= n + group.extra_terms; ++p) {
      const TermCoef& c = motion.terms[r][p];
      const ReIm& root = motion.lambda[TermRoot(n, group, p)];
      const int power = p > n ? p - n : 0;
      const long double size = std::fabs(c.part1) + std::fabs(c.part2);
      const long double growth = std::exp(root.re * (root.re < 0 ? a : b));
      bound += size * growth *
               (power * std::pow(b, power - 1) +
                (std::fabs(root.re) + std::fabs(root.im)) * std::pow(b, power));
    }
    return bound;
  };
  const long double span = figures.span;
  std::vector<std::pair<long double, long double>> stretches = {
      {*s.settling[0] + 1e-6L * span, span}};
  long evaluations = 0;
  while (!stretches.empty()) {
    const auto [a, b] = stretches.back();
    stretches.pop_back();
    const long double off = std::fabs(EvalMotion(motion, group, r, a) - f);
    ASSERT_LE(off, band) << "x" << r << " leaves its band at " << a;
    ASSERT_LT(++evaluations, 4000000) << "x" << r << " near " << a;
    if (off + slope_bound(a, b) * (b - a) <= band) continue;
    const long double mid = (a + b) / 2;
    stretches.push_back({mid, b});
    stretches.push_back({a, mid});
  }
}

// Roots -1e6 and -1e3 beside a lightly damped pair -0.3 +/- 2j: the 2 %
// band is left late by the slow pair, which the dense grid finds too.
TEST(FigureClasses, RootsSpreadOverSixDecadesKeepTheLateBandCrossing) {
  TempDir dir;
  const TaskData task = EquationTask({{-1e6L, 0, 0, 1e6L},
                                      {0, -1e3L, 0, 1e3L},
                                      {0, 0, -0.3L, 2},
                                      {0, 0, -2, -0.3L}},
                                     {1, -1, 1, 0}, 20);
  const MotionData motion = FirstRunMotion(dir, task);
  const MotionFigures figures = ComputeFigures(motion, 20);
  ExpectAgreesWithDenseEvaluation(motion, figures);
  // x3 = e^(-0.3 t) cos(2 t): its 2 % band is left last near the extremum
  // before e^(-0.3 t) < 0.02, at t = 13.0.
  const StateFigures& x3 = figures.states[2];
  ASSERT_TRUE(x3.settling[0]);
  EXPECT_GT(*x3.settling[0], 11);
  EXPECT_LT(*x3.settling[0], 13.1L);
  for (int r = 1; r <= 3; ++r) {
    if (figures.states[r - 1].moves) {
      ExpectNoBandCrossingAfterSettling(motion, figures, r);
    }
  }
}

// A fast, lightly damped pair, -0.1 +/- 800j, beside -1: its peak lies
// between any uniform points a table would take, and its band is left last
// near t = ln(50) / 0.1 = 39.1, some 5,000 periods in.
TEST(FigureClasses, AFastOscillationHasItsPeakAndItsLastBandCrossing) {
  TempDir dir;
  const TaskData task = EquationTask(
      {{-0.1L, 800, 0}, {-800, -0.1L, 0}, {1, 0, -1}}, {1, 0, 0}, 50);
  const MotionData motion = FirstRunMotion(dir, task);
  const MotionFigures figures = ComputeFigures(motion, 50);
  // x1 = e^(-0.1 t) cos(800 t): the peak is the start itself, and the last
  // time outside 2 % lies within one period of ln(50) / 0.1.
  const StateFigures& x1 = figures.states[0];
  ASSERT_TRUE(x1.settling[0]);
  EXPECT_NEAR(*x1.settling[0], std::log(50.0L) / 0.1L, 2 * kPi / 800);
  ExpectNoBandCrossingAfterSettling(motion, figures, 1);
  // x2 = -e^(-0.1 t) sin(800 t): its largest swing is its first, where
  // tan(800 t) = 800 / 0.1, of e^(-0.1 t) 800 / |root|.
  const StateFigures& x2 = figures.states[1];
  const long double first = std::atan2(800.0L, 0.1L) / 800;
  EXPECT_NEAR(x2.peak_time, first, 1e-12L);
  EXPECT_NEAR(std::fabs(x2.peak),
              std::exp(-0.1L * first) * 800 / std::hypot(0.1L, 800.0L), 1e-15L);
}

// A triple zero root (a Jordan block) beside -2.3e-6: the zeros are never
// merged with the root beside them into one chain; where the run gives a
// motion, the state that holds t^2 has no final value and the stability is
// "no". (Here x1 holds e^(-2.3e-6 t) / 2.3e-6^3, 8e16 times its size,
// which the stored motion's 15 digits cannot carry: the run is refused.)
TEST(FigureClasses, AZeroChainBesideATinyRootIsNotMerged) {
  TempDir dir;
  const TaskData task = EquationTask({{0, 1, 0, 0, 0},
                                      {0, 0, 1, 0, 0},
                                      {0, 0, 0, 1, 0},
                                      {0, 0, 0, -2.3e-6L, 0},
                                      {0, 0, 0, 1, -1}},
                                     {1, 1, 1, 1, 1}, 10);
  if (FirstRunIn(dir, task) != EngineExit::kComplete) {
    EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
    return;
  }
  const MotionData motion = *ParseMotionFile(dir.Read("lodex.mot"), "x");
  int zeros = 0;
  for (int q = 1; q <= motion.order; ++q) {
    if (motion.lambda[q].re == 0 && motion.lambda[q].im == 0) ++zeros;
    if (std::fabs(motion.lambda[q].re + 2.3e-6L) < 1e-12L) ++zeros;
  }
  EXPECT_EQ(zeros, 4);  // three exact zeros and the root itself
  EXPECT_EQ(StabilityOf(motion), Stability::kUnstable);
  EXPECT_FALSE(ComputeFigures(motion, 10).states[0].final_value);
}

// A task of the family run: P J P^-1 with roots 0, 0, 0 (one chain),
// -2.37774324e-6 and -1.88408925, P well conditioned, as the task file's
// 15 digits hold it. They spread the triple zero by 1e-5 around the small
// root, and the run was refused; now the zeros come out exact and the root
// beside them as itself.
TEST(FigureClasses, AZeroChainInADenseMatrixComesOutExactBesideItsNeighbour) {
  const Rows a = {
      {-7.68183254246059e-1L, -1.76818087650282L, -2.76818087650282L,
       -8.84091627123030e-1L, -1.88408924937979L},
      {1.76818800973254L, 2.76818325424606L, 3.76818325424606L,
       8.84094004866271e-1L, 1.88408924937979L},
      {-1.00000475548648L, -1.00000237774324L, -1.00000237774324L,
       -2.37774324123416e-6L, 0},
      {7.68178498759577e-1L, 1.76817849875958L, 2.76817849875958L,
       8.84089249379788e-1L, 1.88408924937979L},
      {-4.53635699751915L, -5.53635699751915L, -6.53635699751915L,
       -2.76817849875958L, -3.76817849875958L}};
  TempDir dir;
  const MotionData motion = FirstRunMotion(
      dir, EquationTask(a,
                        {-4.96631575711682e-1L, 8.57820213466480e-1L,
                         -1.31391884170832e-1L, -7.74090387803217e-1L,
                         1.19062035657790e-1L},
                        10));
  int zeros = 0, neighbour = 0;
  for (int q = 1; q <= motion.order; ++q) {
    zeros += motion.lambda[q].re == 0 && motion.lambda[q].im == 0;
    // The small root to the 1e-6 of itself that the 15 digits leave it.
    neighbour += std::fabs(motion.lambda[q].re + 2.37774324e-6L) < 2e-12L &&
                 motion.lambda[q].im == 0;
  }
  EXPECT_EQ(zeros, 3);
  EXPECT_EQ(neighbour, 1);
  EXPECT_EQ(StabilityOf(motion), Stability::kUnstable);
  ExpectAgreesWithDenseEvaluation(motion, ComputeFigures(motion, 10));
}

// e^(1200 t) leaves the extended range at t = ln(1.19e4932) / 1200 = 9.47:
// the run is refused and says from when, and no motion is stored.
TEST(FigureClasses, GrowthPastTheRangeIsRefusedWithItsTime) {
  TempDir dir;
  const TaskData task = EquationTask({{1200, 1}, {0, -1}}, {1, 1}, 10);
  EXPECT_EQ(FirstRunIn(dir, task), EngineExit::kFailure);
  const std::string report = Cp866ToUtf8(dir.Read("lodex.ans"));
  const size_t at = report.find("ДВИЖЕНИЕ ВЫХОДИТ ЗА ПРЕДЕЛ ЧИСЕЛ С t =");
  ASSERT_NE(at, std::string::npos) << report;
  const long double t = std::strtold(
      report
          .substr(at +
                  std::string("ДВИЖЕНИЕ ВЫХОДИТ ЗА ПРЕДЕЛ ЧИСЕЛ С t =").size())
          .c_str(),
      nullptr);
  EXPECT_GT(t, 9.2L);
  EXPECT_LT(t, 9.48L);
  EXPECT_EQ(dir.Read("lodex.mot"), "1\r\n");
}

// x2 = 1e-6 (e^(-t) - e^(-2t)) beside x1 = e^(-t): x2's peak is 0.25e-6 at
// ln 2, held to its own size, and it moves back to 0.
TEST(FigureClasses, AStateAMillionthOfTheOthersHasItsOwnFigures) {
  TempDir dir;
  const TaskData task = EquationTask({{-1, 0}, {1e-6L, -2}}, {1, 0}, 10);
  const MotionData motion = FirstRunMotion(dir, task);
  const StateFigures x2 = ComputeFigures(motion, 10).states[1];
  EXPECT_NEAR(x2.peak, 0.25e-6L, 1e-18L);
  EXPECT_NEAR(x2.peak_time, std::log(2.0L), 1e-9L);
  EXPECT_TRUE(StateChanges(x2));
  ASSERT_TRUE(x2.final_value);
  EXPECT_NEAR(*x2.final_value, 0, 1e-20L);
}

TEST(Figures, OnlyAFirstRunReplacesTheFile) {
  TempDir dir;
  const TaskData task = EquationTask({{0, 1}, {-4, -1}}, {1, 0}, 8);
  ASSERT_EQ(FirstRunIn(dir, task), EngineExit::kComplete);
  const std::string first = dir.Read("lodex.fig");
  ASSERT_NE(first.find("\r\n"), std::string::npos);
  dir.Write("lodex.fig", "kept\r\n");
  testing::TestEnv env(dir.path());
  auto state = std::make_unique<EngineState>();
  ASSERT_EQ(RunEngine(*state, env.env), EngineExit::kComplete);  // counter 2
  EXPECT_EQ(dir.Read("lodex.fig"), "kept\r\n");
}

}  // namespace
}  // namespace lodex
