// A family run: a few hundred generated tasks of orders 2 to 12 of the kinds
// that trouble the engine (stiff systems, widely spread roots, repeated
// roots, close clusters, near-defective roots, tiny roots, long Jordan
// blocks, near-nilpotent matrices, stiff scheme tasks, unstable systems and
// the stated limits), each solved by whole runs of the engine in a working
// directory of its own: the first run, then the two later runs of the phased
// sequence. Each run is judged against Eigen's matrix exponential of the
// task's matrix as the task file holds it: the stored motion, the report's
// formulas read back as printed, and the bound the report prints. Not a
// test: orders 11 and 12 take seconds each.
//   cmake --build build --target family_run &&
//   build/bin/family_run [tasks [seed]]   (440, 20261220)
#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unsupported/Eigen/MatrixFunctions>
#include <vector>

#include "common/cp866.h"
#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/parameter_set.h"
#include "common/task_file.h"
#include "common/temp_dir.h"
#include "engine/driver.h"
#include "engine/engine_env.h"
#include "engine/motion_check.h"
#include "engine/printed_motion.h"
#include "scheme/scheme_task.h"

namespace lodex {
namespace {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// A motion deviating by more than this from the exponential is wrong.
constexpr long double kRight = 1e-6L;
// Printed formulas further than this from the motion, relative to
// max(1, max|x|), are off.
constexpr long double kPrintedOff = 1e-3L;

enum Kind {
  kStiff,
  kSpread,
  kRepeated,
  kCluster,
  kNearDefective,
  kTinyRoot,
  kLongBlock,
  kNearNilpotent,
  kStiffScheme,
  kUnstable,
  kStatedLimit,
  kKinds
};
const char* const kKindNames[] = {
    "stiff",          "spread roots", "repeated roots", "close clusters",
    "near-defective", "tiny root",    "long block",     "near-nilpotent",
    "stiff scheme",   "unstable",     "stated limit"};

// The real Jordan form of the task: 1x1 roots, 2x2 blocks [[a, b], [-b, a]]
// for pairs, and couplings above the diagonal.
struct Form {
  std::vector<long double> diag;
  std::vector<std::pair<int, long double>> upper;  // (row, value) at (r, r+1)
  std::vector<std::pair<int, long double>> lower;  // (row, value) at (r+1, r)
  std::vector<std::pair<int, long double>> far;    // (row, value) at (r, r+2)
  long double corner = 0;                          // at (corner_row, 0)
  int corner_row = 0;
};

void AddPair(Form& f, long double a, long double b) {
  const int r = static_cast<int>(f.diag.size());
  f.diag.push_back(a);
  f.diag.push_back(a);
  f.upper.push_back({r, b});
  f.lower.push_back({r, -b});
}

// A block of m ones above the diagonal at `root`.
void AddBlock(Form& f, long double root, int m) {
  const int r = static_cast<int>(f.diag.size());
  for (int i = 0; i < m; ++i) {
    f.diag.push_back(root);
    if (i + 1 < m) f.upper.push_back({r + i, 1});
  }
}

Form MakeForm(Kind kind, int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<long double> unit(0, 1);
  Form f;
  const auto fill_real = [&](long double lo_exp, long double hi_exp) {
    while (static_cast<int>(f.diag.size()) < n) {
      f.diag.push_back(
          -std::pow(10.0L, lo_exp + (hi_exp - lo_exp) * unit(rng)));
    }
  };
  const auto size = [&f] { return static_cast<int>(f.diag.size()); };
  switch (kind) {
    case kStiff:
      // Time constants from 1e-2 to 1e5: roots from -1e2 to -1e-5, and now
      // and then a lightly damped pair.
      if (n >= 4 && unit(rng) < 0.5L) AddPair(f, -0.05L, 1 + 5 * unit(rng));
      fill_real(-5, 2);
      break;
    case kSpread:
      // |roots| from 1e-3 to 1e4, pairs among them.
      while (size() + 2 <= n && unit(rng) < 0.4L) {
        const long double s = std::pow(10.0L, -3 + 7 * unit(rng));
        AddPair(f, -s * (0.05L + 0.5L * unit(rng)), s);
      }
      fill_real(-3, 4);
      break;
    case kRepeated: {
      // One root of multiplicity 2 to 4, a Jordan block or as many
      // eigenvectors as its multiplicity, and integer roots besides.
      const int m = std::min(n, 2 + static_cast<int>(3 * unit(rng)));
      const long double root = -1 - static_cast<int>(4 * unit(rng));
      const bool jordan = unit(rng) < 0.6L;
      for (int i = 0; i < m; ++i) {
        f.diag.push_back(root);
        if (jordan && i + 1 < m) f.upper.push_back({i, 1});
      }
      for (int k = 1; size() < n; ++k) f.diag.push_back(root - 0.5L - k);
      break;
    }
    case kCluster: {
      // Two to four distinct roots within 1e-9 to 1e-5 of each other.
      const int m = std::min(n, 2 + static_cast<int>(3 * unit(rng)));
      const long double root = -0.5L - 3 * unit(rng);
      const long double gap = std::pow(10.0L, -9 + 4 * unit(rng));
      for (int i = 0; i < m; ++i) f.diag.push_back(root * (1 + i * gap));
      fill_real(-1, 1);
      break;
    }
    case kNearDefective: {
      // A Jordan block of 2 or 3 (or a coupled pair of complex pairs)
      // whose roots are split by 1e-10 to 1e-7: distinct, nearly defective.
      const long double gap = std::pow(10.0L, -10 + 3 * unit(rng));
      if (n >= 4 && unit(rng) < 0.4L) {
        const long double a = -0.2L - unit(rng);
        const long double b = 1 + 2 * unit(rng);
        AddPair(f, a, b);
        AddPair(f, a * (1 + gap), b);
        f.far.push_back({0, 1});
        f.far.push_back({1, 1});
      } else {
        const int m = std::min(n, 2 + static_cast<int>(2 * unit(rng)));
        const long double root = -0.3L - 2 * unit(rng);
        for (int i = 0; i < m; ++i) {
          f.diag.push_back(root * (1 + i * gap));
          if (i + 1 < m) f.upper.push_back({i, 1});
        }
      }
      fill_real(-1, 1);
      break;
    }
    case kTinyRoot:
      // A root of 1e-9 to 1e-6 of either sign beside ordinary ones.
      f.diag.push_back((unit(rng) < 0.5L ? 1 : -1) *
                       std::pow(10.0L, -9 + 3 * unit(rng)));
      fill_real(-1, 1);
      break;
    case kLongBlock: {
      // One Jordan block of the whole order, at -1/2 or another root.
      const long double root =
          unit(rng) < 0.5L ? -0.5L : -(0.2L + 3 * unit(rng));
      AddBlock(f, root, n);
      break;
    }
    case kNearNilpotent: {
      // A nilpotent block of 3 to n with 1e-12 to 1e-6 in its corner:
      // distinct roots of that root's size about 0.
      const int m = std::min(n, 3 + static_cast<int>((n - 2) * unit(rng)));
      AddBlock(f, 0, m);
      f.corner = std::pow(10.0L, -12 + 6 * unit(rng));
      f.corner_row = m - 1;
      for (int k = 1; size() < n; ++k) f.diag.push_back(-0.5L * k);
      break;
    }
    case kUnstable:
      // Growing roots: the later intervals start from a state of 1e6 to
      // 1e30.
      while (size() + 2 <= n && unit(rng) < 0.3L) {
        AddPair(f, 0.5L + 2 * unit(rng), 1 + 3 * unit(rng));
      }
      while (size() < n) {
        f.diag.push_back(unit(rng) < 0.7L ? 0.3L + 3 * unit(rng)
                                          : -0.5L - unit(rng));
      }
      break;
    case kStatedLimit: {
      // Two Jordan blocks on one root, or two groups of repeated roots.
      const int m = std::max(2, n / 2);
      if (unit(rng) < 0.5L) {
        AddBlock(f, -1, m);
        AddBlock(f, -1, n - m >= 2 ? 2 : 1);
      } else {
        AddBlock(f, -1, m);
        if (n - m >= 2) AddBlock(f, -3, 2);
      }
      fill_real(-1, 1);
      break;
    }
    case kStiffScheme:
    case kKinds:
      break;
  }
  f.diag.resize(n);
  return f;
}

// A = P J P^-1 with P the product of unit triangular matrices of entries in
// {-1, 0, 1}, then rounded to the task file's 15 digits.
TaskData MakeTask(Kind kind, int n, std::mt19937_64& rng) {
  const Form f = MakeForm(kind, n, rng);
  Matrix j = Matrix::Zero(n, n);
  for (int r = 0; r < n; ++r) j(r, r) = f.diag[r];
  for (auto [r, v] : f.upper) j(r, r + 1) = v;
  for (auto [r, v] : f.lower) j(r + 1, r) = v;
  for (auto [r, v] : f.far) j(r, r + 2) = v;
  if (f.corner != 0) j(f.corner_row, 0) = f.corner;
  std::uniform_int_distribution<int> tri(-1, 1);
  Matrix l = Matrix::Identity(n, n);
  Matrix u = Matrix::Identity(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < r; ++c) l(r, c) = tri(rng);
    for (int c = r + 1; c < n; ++c) u(r, c) = tri(rng);
  }
  const Matrix a = l * u * j * u.inverse() * l.inverse();
  std::uniform_real_distribution<long double> x(-1, 1);
  TaskData task;
  task.order = n;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) task.matrix[r][c] = a(r - 1, c - 1);
    task.initial_values[r] = x(rng);
  }
  const long double t_k = kind == kUnstable ? 20 : 10;
  task.times = {0, 0, t_k / 5, t_k / 2, t_k};
  task.marker = std::string(kMarkerEquations);
  return *ParseTaskFile(FormatTaskFile(task), "lodex.dat");
}

// The shipped parameter set with every coefficient scaled by 0.5 to 2 and
// T2 or T4 set to 0: the assembly completes it with 1e-6.
TaskData MakeSchemeTask(std::mt19937_64& rng) {
  std::uniform_real_distribution<long double> unit(0, 1);
  for (;;) {
    ParameterSet set;
    const long double base[] = {0, 1,    10,   2,    1.5L,  1,     5,
                                2, 0.5L, 0.1L, 0.5L, 0.01L, 0.2L,  0.5L,
                                1, 0.1L, 0.5L, 1,    0.1L,  0.05L, 0.02L};
    for (int k = 1; k <= kCoefficientCount; ++k) {
      set.Coefficients[k] = base[k] * std::pow(4.0L, unit(rng) - 0.5L);
    }
    set.Coefficients[unit(rng) < 0.5L ? 17 : 19] = 0;
    for (int k = 1; k <= 8; ++k) set.InitialValues[k] = 2 * unit(rng) - 1;
    set.Times = {0, 0, 1, 2, 4};
    auto scheme = FormSchemeTask(set);
    if (scheme.ok()) return *ParseTaskFile(FormatTaskFile(scheme->task), "x");
  }
}

Matrix MatrixOf(const TaskData& task) {
  const int n = task.order;
  Matrix a(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) a(r, c) = task.matrix[r + 1][c + 1];
  }
  return a;
}

// The times of one run, tau after its origin: 1000 even ones and 40 on a
// logarithmic scale towards the start.
std::vector<long double> Times(long double horizon) {
  std::vector<long double> times;
  for (int k = 0; k <= 1000; ++k) times.push_back(horizon * k / 1000);
  for (int k = 1; k <= 40; ++k) {
    times.push_back(horizon * std::pow(10.0L, -k / 5.0L));
  }
  return times;
}

// The family run tells why a run stopped.
bool g_verbose = false;

// What one run of the engine gave, judged against the exponential.
struct RunResult {
  bool completed = false;
  long double stored = -1;   // the stored motion's deviation, relative
  long double printed = -1;  // the printed formulas', to max(1, max|x|)
  long double bound = -1;    // the trust line's figure
  MotionData motion;
};

RunResult Judge(const TaskData& task, long double origin, const TempDir& dir,
                EngineExit status) {
  RunResult r;
  r.completed = status == EngineExit::kComplete;
  if (!r.completed) return r;
  auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  if (!motion.ok()) {
    r.completed = false;
    return r;
  }
  r.motion = *motion;
  const auto printed = ReadPrintedMotion(dir.Read("lodex.ans"));
  if (printed) r.bound = printed->bound;
  const int n = task.order;
  // The exponential of the balanced D^-1 A D: Eigen's of A itself is off by
  // 1e-2 on the stiff scheme tasks.
  TaskData balanced = task;
  const std::array<long double, kMaxOrder + 1> d =
      BalanceMatrix(n, balanced.matrix);
  const Matrix a = MatrixOf(balanced);
  Vector x0(n);
  for (int i = 0; i < n; ++i) x0(i) = task.initial_values[i + 1] / d[i + 1];
  const RepeatedGroup group = LastRepeatedGroup(n, motion->multiplicity);
  long double worst = 0, worst_printed = 0, scale = 0;
  for (long double tau : Times(task.times[4] - origin)) {
    const Matrix at = a * tau;
    Vector exact = at.exp() * x0;
    for (int i = 0; i < n; ++i) exact(i) *= d[i + 1];
    if (!exact.allFinite()) continue;
    for (int i = 0; i < n; ++i) {
      const long double d =
          std::fabs(EvalMotion(*motion, group, i + 1, tau) - exact(i));
      worst = std::isfinite(d) ? std::max(worst, d) : INFINITY;
      const long double p =
          printed
              ? std::fabs(EvalPrinted(*printed, i + 1, origin + tau) - exact(i))
              : INFINITY;
      worst_printed = std::isfinite(p) ? std::max(worst_printed, p) : INFINITY;
      scale = std::max(scale, std::fabs(exact(i)));
    }
  }
  r.stored = scale > 0 ? worst / scale : worst;
  r.printed = worst_printed / std::max(1.0L, scale);
  return r;
}

// One run of the engine in `dir` on `task`, with the motion file's counter
// set to `counter`.
RunResult Run(const TempDir& dir, const TaskData& task, int counter,
              long double origin) {
  dir.Write("lodex.dat", FormatTaskFile(task));
  if (counter == 1) {
    dir.Write("lodex.mot", "1\r\n");
  } else {
    std::string mot = dir.Read("lodex.mot");
    mot.replace(0, mot.find("\r\n"), std::to_string(counter));
    dir.Write("lodex.mot", mot);
  }
  EngineEnv env = ProcessEngineEnv();
  env.current_directory = [&dir]() -> Result<std::filesystem::path> {
    return dir.path();
  };
  auto state = std::make_unique<EngineState>();
  std::fflush(stdout);
  const EngineExit status = RunEngine(*state, env);
  if (g_verbose && status != EngineExit::kComplete) {
    const std::string report = dir.Read("lodex.ans");
    std::printf("--- run %d stopped:\n%s\n", counter,
                Cp866ToUtf8(report.substr(
                                report.size() > 600 ? report.size() - 600 : 0))
                    .c_str());
  }
  return Judge(task, origin, dir, status);
}

// The state at tau of a stored motion.
void StateAt(const MotionData& motion, long double tau, TaskData& task) {
  const RepeatedGroup group =
      LastRepeatedGroup(motion.order, motion.multiplicity);
  for (int i = 1; i <= motion.order; ++i) {
    task.initial_values[i] = EvalMotion(motion, group, i, tau);
  }
}

struct Tally {
  int right = 0, wrong = 0, refused = 0;
  int printed_off = 0, bound_exceeded = 0;
  int later_refused = 0, later_wrong = 0;
};

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  using namespace lodex;
  const int total = argc > 1 ? std::atoi(argv[1]) : 440;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                               : 20261220);
  // Orders 2..10 evenly; 11 and 12, whose polynomial takes seconds, less.
  std::vector<int> orders;
  for (int i = 0; static_cast<int>(orders.size()) < total; ++i) {
    const int n = 2 + i % 11;
    if (n >= 11 && (i / 11) % 3 != 0) continue;
    orders.push_back(n);
  }
  // A third argument names the tasks to run, "5,33,37", with the tail of
  // the report of every run that stopped.
  std::vector<bool> only;
  if (argc > 3) {
    only.assign(orders.size() + 1, false);
    for (const char* p = argv[3]; *p;) {
      char* end = nullptr;
      const long k = std::strtol(p, &end, 10);
      if (end == p) break;
      if (k >= 1 && k <= static_cast<long>(orders.size())) only[k] = true;
      p = *end ? end + 1 : end;
    }
  }
  Tally tally[kKinds];
  long double worst_wrong = 0;
  for (size_t i = 0; i < orders.size(); ++i) {
    const Kind kind = static_cast<Kind>(i % kKinds);
    int n = orders[i];
    if (kind == kLongBlock) n = 6 + static_cast<int>(i / kKinds) % 7;
    if (kind == kStatedLimit || kind == kNearNilpotent) n = std::max(n, 4);
    const TaskData task =
        kind == kStiffScheme ? MakeSchemeTask(rng) : MakeTask(kind, n, rng);
    n = task.order;
    if (!only.empty() && !only[i + 1]) continue;
    g_verbose = !only.empty();
    TempDir dir;
    Tally& t = tally[kind];
    const RunResult first = Run(dir, task, 1, task.times[1]);
    const char* verdict = "refused";
    if (first.completed) {
      const bool right = first.stored <= kRight;
      verdict = right ? "right" : "WRONG";
      ++(right ? t.right : t.wrong);
      if (!right) worst_wrong = std::max(worst_wrong, first.stored);
    } else {
      ++t.refused;
    }
    bool off = first.completed && !(first.printed <= kPrintedOff);
    bool exceeded = first.completed && first.stored <= kRight &&
                    first.stored > first.bound * 1.0001L;
    bool later_refused = false, later_wrong = false;
    if (first.completed) {
      // The phased sequence as the shell runs it: braking from the state at
      // t_r with x_N negated, free run from the state at t_t with x_(N-1)
      // and x_N set to 0.
      TaskData braking = task;
      StateAt(first.motion, task.times[2] - task.times[1], braking);
      braking.initial_values[n] = -braking.initial_values[n];
      const RunResult second = Run(dir, braking, 3, task.times[2]);
      RunResult third;
      if (second.completed) {
        TaskData free_run = task;
        StateAt(second.motion, task.times[3] - task.times[2], free_run);
        free_run.initial_values[n - 1] = 0;
        free_run.initial_values[n] = 0;
        third = Run(dir, free_run, 4, task.times[3]);
      }
      later_refused = !second.completed || !third.completed;
      for (const RunResult* r :
           {&second, static_cast<const RunResult*>(&third)}) {
        if (!r->completed) continue;
        later_wrong = later_wrong || !(r->stored <= kRight);
        off = off || !(r->printed <= kPrintedOff);
        exceeded =
            exceeded || (r->stored <= kRight && r->stored > r->bound * 1.0001L);
      }
    }
    t.printed_off += off;
    t.bound_exceeded += exceeded;
    t.later_refused += later_refused;
    t.later_wrong += later_wrong;
    std::printf(
        "%3zu %-15s N=%2d  %-7s %9.2Le  printed %9.2Le%s  bound %9.2Le%s%s%s\n",
        i + 1, kKindNames[kind], n, verdict, first.stored, first.printed,
        off ? " OFF" : "", first.bound, exceeded ? " EXCEEDED" : "",
        later_refused ? " LATER-REFUSED" : "",
        later_wrong ? " LATER-WRONG" : "");
    std::fflush(stdout);
  }
  std::printf("\n%-15s | %5s %6s %7s | %7s %8s | %7s %6s\n", "kind", "right",
              "wrong0", "refused", "printed", "bound", "later", "later");
  std::printf("%-15s | %5s %6s %7s | %7s %8s | %7s %6s\n", "", "", "", "",
              ">1e-3", "exceeded", "refused", "wrong");
  Tally sum;
  for (int k = 0; k < kKinds; ++k) {
    const Tally& t = tally[k];
    std::printf("%-15s | %5d %6d %7d | %7d %8d | %7d %6d\n", kKindNames[k],
                t.right, t.wrong, t.refused, t.printed_off, t.bound_exceeded,
                t.later_refused, t.later_wrong);
    sum.right += t.right;
    sum.wrong += t.wrong;
    sum.refused += t.refused;
    sum.printed_off += t.printed_off;
    sum.bound_exceeded += t.bound_exceeded;
    sum.later_refused += t.later_refused;
    sum.later_wrong += t.later_wrong;
  }
  std::printf("%-15s | %5d %6d %7d | %7d %8d | %7d %6d\n", "all", sum.right,
              sum.wrong, sum.refused, sum.printed_off, sum.bound_exceeded,
              sum.later_refused, sum.later_wrong);
  std::printf("refused well posed: %d; worst wrong deviation %.2Le\n",
              sum.refused - tally[kStatedLimit].refused, worst_wrong);
  return 0;
}
