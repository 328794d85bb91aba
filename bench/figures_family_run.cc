// A family run of the figures: generated tasks of the classes whose figures,
// roots and stability are hard to tell right (a marginal pair beside
// decaying roots; one task at the scales 1, 1e-12 and 1e+12; roots spread
// over 1e6 with a late band crossing; a fast oscillation; a triple zero
// beside a root of about -2.3e-6; growth past the extended range; a state
// 1e-6 the size of the others), each solved by a whole first run of the
// engine in a directory of its own and judged against a dense evaluation of
// exp(A t) x0 in extended precision and against the roots it was made from.
// Then the cost of the figures at orders 8 and 12. Not a test: minutes.
//   cmake --build build --target figures_family_run &&
//   build/bin/figures_family_run [tasks-per-class [seed]]   (40, 20270101)
// LODEX_FAMILY_VERBOSE=1 prints each task and each fault found in it;
// LODEX_FAMILY_DUMP=class:index writes that task's lodex.dat to stderr
// (classes 0..6 in the order of the table).
#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unsupported/Eigen/MatrixFunctions>
#include <vector>

#include "common/motion_figures.h"
#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/task_file.h"
#include "common/temp_dir.h"
#include "engine/driver.h"
#include "engine/engine_env.h"
#include "engine/motion_check.h"

namespace lodex {
namespace {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

enum Class {
  kMarginal,
  kScaled,
  kSpread,
  kFast,
  kZeroChain,
  kBeyond,
  kSmallState,
  kClasses
};
const char* const kClassNames[] = {
    "marginal pair", "scaled 1e-12..12", "spread 1e6", "fast oscillation",
    "zero chain",    "beyond range",     "small state"};

struct TrueRoot {
  long double re, im;
};

// A task and what it is made of.
struct Made {
  TaskData task;
  std::vector<TrueRoot> roots;
  bool settles = true;  // every state has a final value
  // Per state: whether it has a final value and which. A state that does
  // not see the lasting block (its rows of P are zero there) settles even
  // where the task does not: to 0, or to the chain's constant.
  std::vector<char> state_settles;
  std::vector<long double> state_final;
  bool marginal = false;  // stability "marginal" (else "no" when !settles)
  bool beyond = false;    // leaves the range before t_k
  int small_state = 0;    // the state 1e-6 the size of the others
};

// A = P J P^-1 with P = L U, both unit triangular of entries in {-1, 0, 1}.
struct SimilarTo {
  Matrix a, p;
};
SimilarTo Similar(const Matrix& j, std::mt19937_64& rng) {
  const int n = static_cast<int>(j.rows());
  std::uniform_int_distribution<int> tri(-1, 1);
  Matrix l = Matrix::Identity(n, n), u = Matrix::Identity(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < r; ++c) l(r, c) = tri(rng);
    for (int c = r + 1; c < n; ++c) u(r, c) = tri(rng);
  }
  return {l * u * j * u.inverse() * l.inverse(), l * u};
}

struct JBuilder {
  std::vector<std::array<long double, 3>> entries;  // (r, c, v)
  std::vector<TrueRoot> roots;
  int n = 0;
  void Real(long double a) {
    entries.push_back(
        {static_cast<long double>(n), static_cast<long double>(n), a});
    roots.push_back({a, 0});
    ++n;
  }
  void Pair(long double a, long double b) {
    entries.push_back({(long double)n, (long double)n, a});
    entries.push_back({(long double)n + 1, (long double)n + 1, a});
    entries.push_back({(long double)n, (long double)n + 1, b});
    entries.push_back({(long double)n + 1, (long double)n, -b});
    roots.push_back({a, b});
    roots.push_back({a, -b});
    n += 2;
  }
  void Chain(long double a, int m) {
    for (int i = 0; i < m; ++i) {
      entries.push_back({(long double)n + i, (long double)n + i, a});
      if (i + 1 < m)
        entries.push_back({(long double)n + i, (long double)n + i + 1, 1});
      roots.push_back({a, 0});
    }
    n += m;
  }
  Matrix J() const {
    Matrix j = Matrix::Zero(n, n);
    for (const auto& e : entries) j(int(e[0]), int(e[1])) = e[2];
    return j;
  }
};

Made MakeTask(Class c, int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<long double> unit(0, 1);
  JBuilder b;
  Made out;
  long double t_k = 10;
  const auto fill = [&](long double lo, long double hi) {
    while (b.n < n) b.Real(-std::pow(10.0L, lo + (hi - lo) * unit(rng)));
  };
  switch (c) {
    case kMarginal:
      b.Pair(0, 0.5L + 2 * unit(rng));
      fill(-1, 0.5L);
      out.settles = false;
      out.marginal = true;
      t_k = 40;
      break;
    case kScaled:
      if (n >= 3) b.Pair(-0.2L - 0.5L * unit(rng), 1 + 2 * unit(rng));
      fill(-1, 0.5L);
      break;
    case kSpread:
      // A slow, lightly damped pair that crosses its band late, beside
      // roots of up to 1e6.
      b.Pair(-0.3L - 0.2L * unit(rng), 2 + unit(rng));
      fill(0, 6);
      break;
    case kFast:
      b.Pair(-0.05L - 0.1L * unit(rng), 200 + 1800 * unit(rng));
      fill(-0.5L, 0.5L);
      break;
    case kZeroChain:
      b.Chain(0, 3);
      b.Real(-2.3e-6L * (0.5L + 1.5L * unit(rng)));
      fill(-1, 0.5L);
      out.settles = false;
      break;
    case kBeyond:
      b.Real(1200 + 100 * unit(rng));  // e^(1200 t) passes 1e4932 by t = 9.5
      fill(-1, 0.5L);
      out.settles = false;
      out.beyond = true;
      break;
    case kSmallState:
      if (n >= 3) b.Pair(-0.3L - 0.5L * unit(rng), 1 + 2 * unit(rng));
      fill(-1, 0.5L);
      out.small_state = n;
      break;
    case kClasses:
      break;
  }
  const SimilarTo similar = Similar(b.J(), rng);
  Matrix a = similar.a;
  Vector x0(n);
  for (int i = 0; i < n; ++i) x0(i) = 2 * unit(rng) - 1;
  // The lasting block's columns come first: the pair's two, and the zero
  // chain's first two (its third, the chain's top, gives a constant).
  const int lasting = c == kMarginal || c == kZeroChain ? 2 : 0;
  const Vector y = similar.p.inverse() * x0;
  for (int r = 0; r < n; ++r) {
    bool sees = !out.settles && lasting == 0;
    for (int k = 0; k < lasting; ++k) sees |= similar.p(r, k) != 0;
    out.state_settles.push_back(!sees);
    out.state_final.push_back(c == kZeroChain ? similar.p(r, 2) * y(2) : 0);
  }
  if (out.small_state > 0) {
    // D A D^-1 with D = diag(1, ..., 1, 1e-6): the last state shrinks.
    for (int i = 0; i < n; ++i) {
      a(n - 1, i) *= 1e-6L;
      a(i, n - 1) /= 1e-6L;
    }
    x0(n - 1) *= 1e-6L;
  }
  TaskData& task = out.task;
  task.order = n;
  for (int r = 1; r <= n; ++r) {
    for (int col = 1; col <= n; ++col) task.matrix[r][col] = a(r - 1, col - 1);
    task.initial_values[r] = x0(r - 1);
  }
  task.times = {0, 0, t_k / 4, t_k / 2, t_k};
  task.marker = std::string(kMarkerEquations);
  task = *ParseTaskFile(FormatTaskFile(task), "lodex.dat");
  out.roots = b.roots;
  return out;
}

// The same task with A times s and the times over s: the same motion on
// another time scale.
Made Scaled(const Made& m, long double s) {
  Made out = m;
  for (int r = 1; r <= m.task.order; ++r) {
    for (int c = 1; c <= m.task.order; ++c) out.task.matrix[r][c] *= s;
  }
  for (int k = 1; k <= 4; ++k) out.task.times[k] /= s;
  for (TrueRoot& root : out.roots) root.re *= s, root.im *= s;
  out.task = *ParseTaskFile(FormatTaskFile(out.task), "lodex.dat");
  return out;
}

struct Run {
  bool completed = false;
  MotionData motion;
};

Run FirstRun(const TaskData& task) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(task));
  dir.Write("lodex.mot", "1\r\n");
  EngineEnv env = ProcessEngineEnv();
  env.current_directory = [&dir]() -> Result<std::filesystem::path> {
    return dir.path();
  };
  auto state = std::make_unique<EngineState>();
  Run r;
  r.completed = RunEngine(*state, env) == EngineExit::kComplete;
  if (!r.completed) return r;
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  r.completed = motion.ok();
  if (motion.ok()) r.motion = *motion;
  return r;
}

// "yes", "marginal" or "no" as the sweep's column says it.
std::string StabilityVerdict(const MotionData& motion) {
  return std::string(StabilityWord(StabilityOf(motion)));
}

// The task balanced, D^-1 A D, with its initial vector D^-1 x0 and D:
// Eigen's exponential of A itself is off by far more on badly scaled tasks.
struct Balanced {
  Matrix a;
  Vector y;
  std::array<long double, kMaxOrder + 1> d;
};

Balanced BalancedOf(const TaskData& task) {
  const int n = task.order;
  TaskData balanced = task;
  Balanced b{Matrix(n, n), Vector(n), BalanceMatrix(n, balanced.matrix)};
  for (int r = 0; r < n; ++r) {
    b.y(r) = task.initial_values[r + 1] / b.d[r + 1];
    for (int c = 0; c < n; ++c) b.a(r, c) = balanced.matrix[r + 1][c + 1];
  }
  return b;
}

// x(t) = exp(A t) x0 on a grid of `points` + 1 even times over the span,
// one step's exponential (of the balanced matrix) applied again and again.
std::vector<Vector> Dense(const TaskData& task, int points) {
  const int n = task.order;
  Balanced b = BalancedOf(task);
  const long double h = (task.times[4] - task.times[1]) / points;
  const Matrix step = (b.a * h).exp();
  std::vector<Vector> out;
  for (int k = 0; k <= points; ++k) {
    Vector x = b.y;
    for (int r = 0; r < n; ++r) x(r) *= b.d[r + 1];
    out.push_back(x);
    b.y = step * b.y;
  }
  return out;
}

// x_r(t) = (exp(A t) x0)_r of the balanced matrix, in extended precision.
long double TrueValue(const TaskData& task, int r, long double t) {
  const Balanced b = BalancedOf(task);
  const Vector x = (b.a * (t - task.times[1])).exp() * b.y;
  return x(r - 1) * b.d[r];
}

struct Tally {
  int tasks = 0, refused = 0;
  int wrong = 0, missing = 0, spurious = 0;  // figures of states
  int root_wrong = 0, stability_wrong = 0;
  int beyond_silent = 0, state_off = 0;
};

bool Near(long double a, long double b, long double tol) {
  return std::fabs(a - b) <= tol;
}

// With LODEX_FAMILY_VERBOSE set, each fault is printed as it is found.
void Fault(const char* what, int r, long double found, long double truth) {
  if (!std::getenv("LODEX_FAMILY_VERBOSE")) return;
  std::printf("  %s x%d: found %.12Lg, true %.12Lg\n", what, r, found, truth);
}

// Judges the states' figures of a complete run against the dense grid and
// the task's true class.
void JudgeFigures(const Made& m, const MotionData& motion, Tally& t,
                  int points) {
  const int n = m.task.order;
  const long double span = m.task.times[4] - m.task.times[1];
  const MotionFigures f = ComputeFigures(motion, span);
  const std::vector<Vector> x = Dense(m.task, points);
  const long double h = span / points;
  const RepeatedGroup group = LastRepeatedGroup(n, motion.multiplicity);
  bool wrong = false, missing = false, spurious = false, off = false;
  for (int r = 1; r <= n; ++r) {
    const StateFigures& s = f.states[r - 1];
    long double range = 0;
    for (const Vector& v : x) range = std::max(range, std::fabs(v(r - 1)));
    // The state's own error against the grid.
    for (int k = 0; k <= points; k += std::max(1, points / 2000)) {
      const long double e =
          std::fabs(EvalMotion(motion, group, r, k * h) - x[k](r - 1));
      if (!(e <= 1e-6L * range)) off = true;
    }
    const bool settles = m.state_settles[r - 1];
    if (settles != s.final_value.has_value()) {
      (settles ? missing : spurious) = true;
      Fault(settles ? "final value missing" : "final value spurious", r,
            s.final_value.value_or(0), m.state_final[r - 1]);
      continue;
    }
    if (!settles) continue;
    const long double limit = m.state_final[r - 1];
    if (!Near(*s.final_value, limit, 1e-6L * range)) {
      wrong = true;
      Fault("final value", r, *s.final_value, limit);
    }
    const long double x0 = x[0](r - 1);
    const long double change = limit - x0;
    const bool moves = std::fabs(change) > 1e-9L * range;
    if (moves != s.moves) {
      (moves ? missing : spurious) = true;
      continue;
    }
    if (!moves) continue;
    const long double dir = change < 0 ? -1 : 1;
    long double peak = 0;
    for (const Vector& v : x) peak = std::max(peak, dir * (v(r - 1) - x0));
    // The grid's peak lies below the true one by its curvature over a step.
    const long double found = dir * (s.peak - x0);
    // A peak above the grid's is right where it is the motion's own value
    // at its time: the grid steps over a peak of a root of 1e6.
    const bool between_points =
        found > peak * (1 + 1e-3L) + 1e-9L * range &&
        Near(s.peak, TrueValue(m.task, r, s.peak_time), 1e-9L * range);
    if (found < peak - 1e-9L * range ||
        (found > peak * (1 + 1e-3L) + 1e-9L * range && !between_points)) {
      wrong = true;
      Fault("peak", r, found, peak);
      Fault("  x at the peak's time, exp(A t) x0", r, s.peak,
            TrueValue(m.task, r, s.peak_time));
    }
    const long double band = kSettlingBands[0] * std::fabs(change);
    int last_out = -1;
    for (int k = 0; k <= points; ++k) {
      if (std::fabs(x[k](r - 1) - limit) > band) last_out = k;
    }
    if (last_out < points && s.settling[0]) {
      const long double lo = last_out < 0 ? 0 : last_out * h;
      if (*s.settling[0] < lo - 2 * h || *s.settling[0] > lo + 2 * h) {
        wrong = true;
        Fault("settling 2%", r, *s.settling[0], lo);
      }
    } else if ((last_out < points) != s.settling[0].has_value()) {
      wrong = true;
      Fault("settling 2% present", r, s.settling[0].has_value(),
            last_out < points);
    }
  }
  t.wrong += wrong;
  t.missing += missing;
  t.spurious += spurious;
  t.state_off += off;
  // The roots: each computed root's figures against the nearest true one.
  bool root_wrong = false;
  for (const RootFigures& rf : f.roots) {
    const TrueRoot* best = nullptr;
    long double dist = 0;
    for (const TrueRoot& tr : m.roots) {
      const long double d = std::hypot(rf.root.re - tr.re, rf.root.im - tr.im);
      if (!best || d < dist) best = &tr, dist = d;
    }
    const long double size = std::hypot(best->re, best->im);
    const bool on_axis = best->re == 0;
    const long double damping = size == 0 ? -1 : on_axis ? 0 : -best->re / size;
    if (!Near(rf.damping, damping, 1e-6L)) {
      root_wrong = true;
      Fault("root damping", 0, rf.damping, damping);
      Fault("  root re", 0, rf.root.re, best->re);
    }
    if (on_axis != !rf.time_constant.has_value()) {
      root_wrong = true;
      Fault("root time constant present", 0, rf.time_constant.has_value(),
            !on_axis);
    }
    if (!on_axis && rf.time_constant &&
        !Near(*rf.time_constant * best->re, -1, 1e-6L)) {
      root_wrong = true;
    }
  }
  t.root_wrong += root_wrong;
  const std::string truth = m.settles ? "yes" : m.marginal ? "marginal" : "no";
  t.stability_wrong += StabilityVerdict(motion) != truth;
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  using namespace lodex;
  const int per_class = argc > 1 ? std::atoi(argv[1]) : 40;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                               : 20270101);
  Tally tally[kClasses];
  int scaled_refused[3] = {0, 0, 0};
  int scaled_differ = 0;
  for (int c = 0; c < kClasses; ++c) {
    const Class cls = static_cast<Class>(c);
    for (int i = 0; i < per_class; ++i) {
      int n = 2 + i % 7;
      if (cls == kZeroChain) n = std::max(n, 5);
      if (cls == kMarginal || cls == kSmallState) n = std::max(n, 3);
      const Made m = MakeTask(cls, n, rng);
      Tally& t = tally[c];
      const int points = cls == kFast ? 400000 : 100000;
      if (cls == kScaled) {
        // The scale of the task's class is 1, 1e-12, 1e+12 in turn.
        const long double scales[] = {1, 1e-12L, 1e12L};
        std::optional<StateFigures> unit;
        for (int k = 0; k < 3; ++k) {
          const Made s = Scaled(m, scales[k]);
          const Run run = FirstRun(s.task);
          ++t.tasks;
          if (!run.completed) {
            ++t.refused;
            ++scaled_refused[k];
            continue;
          }
          JudgeFigures(s, run.motion, t, points);
          const long double span = s.task.times[4] - s.task.times[1];
          const StateFigures x1 = ComputeFigures(run.motion, span, 1).states[0];
          if (k == 0) unit = x1;
          if (k > 0 && unit && unit->overshoot && x1.overshoot &&
              !Near(*x1.overshoot, *unit->overshoot,
                    1e-6L * (1 + std::fabs(*unit->overshoot)))) {
            ++scaled_differ;
          }
        }
        continue;
      }
      const Run run = FirstRun(m.task);
      ++t.tasks;
      if (const char* dump = std::getenv("LODEX_FAMILY_DUMP");
          dump &&
          std::string(dump) == std::to_string(c) + ":" + std::to_string(i)) {
        std::fputs(FormatTaskFile(m.task).c_str(), stderr);
      }
      if (std::getenv("LODEX_FAMILY_VERBOSE")) {
        std::printf("%s %d (N = %d)%s\n", kClassNames[c], i, n,
                    run.completed ? "" : ": refused");
      }
      if (!run.completed) {
        ++t.refused;
        continue;
      }
      if (m.beyond) {
        ++t.beyond_silent;
        continue;
      }
      JudgeFigures(m, run.motion, t, points);
    }
    std::fflush(stdout);
  }
  std::printf("%-17s | %5s %7s | %5s %7s %8s | %5s %9s | %6s %7s\n", "class",
              "tasks", "refused", "wrong", "missing", "spurious", "roots",
              "stability", "beyond", "state");
  std::printf("%-17s | %5s %7s | %5s %7s %8s | %5s %9s | %6s %7s\n", "", "", "",
              "", "", "", "wrong", "wrong", "status0", "off>1e-6");
  Tally sum;
  for (int c = 0; c < kClasses; ++c) {
    const Tally& t = tally[c];
    std::printf("%-17s | %5d %7d | %5d %7d %8d | %5d %9d | %6d %7d\n",
                kClassNames[c], t.tasks, t.refused, t.wrong, t.missing,
                t.spurious, t.root_wrong, t.stability_wrong, t.beyond_silent,
                t.state_off);
    sum.tasks += t.tasks, sum.refused += t.refused, sum.wrong += t.wrong;
    sum.missing += t.missing, sum.spurious += t.spurious;
    sum.root_wrong += t.root_wrong, sum.stability_wrong += t.stability_wrong;
    sum.beyond_silent += t.beyond_silent, sum.state_off += t.state_off;
  }
  std::printf("%-17s | %5d %7d | %5d %7d %8d | %5d %9d | %6d %7d\n", "all",
              sum.tasks, sum.refused, sum.wrong, sum.missing, sum.spurious,
              sum.root_wrong, sum.stability_wrong, sum.beyond_silent,
              sum.state_off);
  std::printf(
      "scaled tasks refused at 1 / 1e-12 / 1e+12: %d / %d / %d; "
      "overshoot of x1 differs from that at 1: %d\n",
      scaled_refused[0], scaled_refused[1], scaled_refused[2], scaled_differ);

  // The figures' cost: ComputeFigures on one thread, on the motions of
  // spread and fast tasks of orders 8 and 12.
  for (int n : {8, 12}) {
    std::vector<double> ms;
    for (int i = 0; i < 6; ++i) {
      const Made m = MakeTask(i % 2 ? kFast : kSpread, n, rng);
      const Run run = FirstRun(m.task);
      if (!run.completed) continue;
      const long double span = m.task.times[4] - m.task.times[1];
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < 5; ++k) ComputeFigures(run.motion, span);
      ms.push_back(std::chrono::duration<double, std::milli>(
                       std::chrono::steady_clock::now() - start)
                       .count() /
                   5);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
      std::printf(
          "figures at order %d: median %.2f ms, largest %.2f ms (%zu "
          "motions)\n",
          n, ms[ms.size() / 2], ms.back(), ms.size());
    }
  }
  return 0;
}
