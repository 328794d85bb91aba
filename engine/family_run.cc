// A family run: a few hundred generated tasks of orders 2 to 12 of the kinds
// that trouble the expanded polynomial (stiff systems, widely spread roots,
// repeated roots, close clusters), each solved twice, by the polynomial
// route alone and by the whole engine with its check, and each motion
// compared with Eigen's matrix exponential of the task's matrix as the task
// file holds it. Prints per kind how many motions were right, wrong with
// status 0, or refused. Not a test: orders 11 and 12 take minutes.
//   cmake --build build --target family_run &&
//   build/bin/family_run [tasks [seed [t_k]]]   (300, 20261220, 10)
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unsupported/Eigen/MatrixFunctions>
#include <vector>

#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/task_file.h"
#include "common/temp_dir.h"
#include "engine/constants.h"
#include "engine/driver.h"
#include "engine/eigenvectors.h"
#include "engine/engine_env.h"
#include "engine/motion.h"
#include "engine/ordering.h"
#include "engine/roots.h"

namespace lodex {
namespace {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// A motion deviating by more than this from the exponential is wrong.
constexpr long double kRight = 1e-6L;

enum Kind { kStiff, kSpread, kRepeated, kCluster, kKinds };
const char* const kKindNames[] = {"stiff", "spread roots", "repeated roots",
                                  "close clusters"};

struct Generated {
  Kind kind;
  TaskData task;
};

// The real Jordan form of the task: 1x1 roots, 2x2 blocks [[a, b], [-b, a]]
// for pairs, and ones above the diagonal inside a Jordan block.
struct Form {
  std::vector<long double> diag;
  std::vector<std::pair<int, long double>> upper;  // (row, value) at (r, r+1)
  std::vector<std::pair<int, long double>> lower;  // (row, value) at (r+1, r)
};

void AddPair(Form& f, long double a, long double b) {
  const int r = static_cast<int>(f.diag.size());
  f.diag.push_back(a);
  f.diag.push_back(a);
  f.upper.push_back({r, b});
  f.lower.push_back({r, -b});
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
  switch (kind) {
    case kStiff:
      // Time constants from 1e-2 to 1e5: roots from -1e2 to -1e-5, and now
      // and then a lightly damped pair.
      if (n >= 4 && unit(rng) < 0.5L) AddPair(f, -0.05L, 1 + 5 * unit(rng));
      fill_real(-5, 2);
      break;
    case kSpread:
      // |roots| from 1e-3 to 1e4, pairs among them.
      while (static_cast<int>(f.diag.size()) + 2 <= n && unit(rng) < 0.4L) {
        const long double size = std::pow(10.0L, -3 + 7 * unit(rng));
        AddPair(f, -size * (0.05L + 0.5L * unit(rng)), size);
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
      for (int k = 1; static_cast<int>(f.diag.size()) < n; ++k) {
        f.diag.push_back(root - 0.5L - k);
      }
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
    case kKinds:
      break;
  }
  return f;
}

// A = P J P^-1 with P the product of unit triangular matrices of entries in
// {-1, 0, 1}, then rounded to the task file's 15 digits.
TaskData MakeTask(Kind kind, int n, long double t_k, std::mt19937_64& rng) {
  const Form f = MakeForm(kind, n, rng);
  Matrix j = Matrix::Zero(n, n);
  for (int r = 0; r < n; ++r) j(r, r) = f.diag[r];
  for (auto [r, v] : f.upper) j(r, r + 1) = v;
  for (auto [r, v] : f.lower) j(r + 1, r) = v;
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
  task.times = {0, 0, t_k / 5, t_k / 2, t_k};
  task.marker = std::string(kMarkerEquations);
  return *ParseTaskFile(FormatTaskFile(task), "lodex.dat");
}

// The largest |x_motion - exp(A t) x0| over uniform and logarithmic times up
// to t_k, relative to the largest |exp(A t) x0|.
long double Deviation(const TaskData& task, const MotionData& motion) {
  const int n = task.order;
  Matrix a(n, n);
  Vector x0(n);
  for (int r = 0; r < n; ++r) {
    x0(r) = task.initial_values[r + 1];
    for (int c = 0; c < n; ++c) a(r, c) = task.matrix[r + 1][c + 1];
  }
  const long double horizon = task.times[4];
  std::vector<long double> times;
  for (int k = 0; k <= 100; ++k) times.push_back(horizon * k / 100);
  for (int k = 0; k < 40; ++k)
    times.push_back(horizon * std::pow(10.0L, -k / 5.0L));
  const RepeatedGroup group = LastRepeatedGroup(n, motion.multiplicity);
  long double worst = 0;
  long double scale = 0;
  for (long double t : times) {
    const Matrix at = a * t;
    const Vector exact = at.exp() * x0;
    for (int r = 0; r < n; ++r) {
      const long double d =
          std::fabs(EvalMotion(motion, group, r + 1, t) - exact(r));
      worst = std::isfinite(d) ? std::max(worst, d) : INFINITY;
      scale = std::max(scale, std::fabs(exact(r)));
    }
  }
  return worst / scale;
}

enum Outcome { kRightAnswer, kWrongAnswer, kRefused, kOutcomes };

Outcome Judge(const TaskData& task, bool completed, const MotionData& motion,
              long double& deviation) {
  if (!completed) return kRefused;
  deviation = Deviation(task, motion);
  return deviation <= kRight ? kRightAnswer : kWrongAnswer;
}

// The engine as it was before the check: the polynomial route's steps, and
// the motion stored whenever they all pass.
Outcome Before(const TaskData& task, long double& deviation) {
  auto state = std::make_unique<EngineState>();
  state->task = task;
  state->SystemOrder = task.order;
  state->RunCounter = 1;
  state->CharPoly = MakeCharPoly(task.order, task.matrix);
  bool ok = true;
  for (int k = 1; k <= task.order + 1; ++k)
    ok = ok && std::isfinite(state->CharPoly[k]);
  SetStatus(*state, status::kCharPolyDone);
  if (ok) FAST(*state);
  ok = ok && StatusIs(*state, status::kRootsDone);
  if (ok) {
    OrderEigenvalues(*state);
    MakeEigenVectors(*state);
    ok = StatusIs(*state, status::kRootsDone);
  }
  if (ok) {
    SolveConstants(*state);
    ok = StatusIs(*state, status::kRootsDone);
  }
  if (ok) {
    MakeMotionCoef(*state);
    ok = MergeAndCheckMotion(*state);
  }
  MotionData motion;
  if (ok) {
    motion =
        *ParseMotionFile(FormatMotionFile(MotionFileData(*state)), "lodex.mot");
  }
  return Judge(task, ok, motion, deviation);
}

// The engine now: a whole first run in a working directory of its own.
Outcome After(const TaskData& task, long double& deviation) {
  TempDir dir;
  dir.Write("lodex.dat", FormatTaskFile(task));
  dir.Write("lodex.mot", "1\r\n");
  EngineEnv env = ProcessEngineEnv();
  env.current_directory = [&dir]() -> Result<std::filesystem::path> {
    return dir.path();
  };
  auto state = std::make_unique<EngineState>();
  std::fflush(stdout);
  const int status = RunEngine(*state, env);
  MotionData motion;
  if (status == kExitComplete) {
    motion = *ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
  }
  return Judge(task, status == kExitComplete, motion, deviation);
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  using namespace lodex;
  const int total = argc > 1 ? std::atoi(argv[1]) : 300;
  const long double t_k = argc > 3 ? std::strtold(argv[3], nullptr) : 10;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                               : 20261220);
  // Orders 2..10 evenly; 11 and 12, whose polynomial takes seconds, less.
  std::vector<int> orders;
  for (int i = 0; static_cast<int>(orders.size()) < total; ++i) {
    const int n = 2 + i % 11;
    if (n >= 11 && (i / 11) % 3 != 0) continue;
    orders.push_back(n);
  }
  int counts[2][kKinds][kOutcomes] = {};
  long double worst_wrong[2] = {0, 0};
  long double worst_right_after = 0;
  for (size_t i = 0; i < orders.size(); ++i) {
    const Kind kind = static_cast<Kind>(i % kKinds);
    const TaskData task = MakeTask(kind, orders[i], t_k, rng);
    long double d_before = -1;
    long double d_after = -1;
    const Outcome before = Before(task, d_before);
    const Outcome after = After(task, d_after);
    ++counts[0][kind][before];
    ++counts[1][kind][after];
    if (before == kWrongAnswer)
      worst_wrong[0] = std::max(worst_wrong[0], d_before);
    if (after == kWrongAnswer)
      worst_wrong[1] = std::max(worst_wrong[1], d_after);
    if (after == kRightAnswer)
      worst_right_after = std::max(worst_right_after, d_after);
    std::printf("%3zu %-15s N=%2d  before %-7s %9.2Le  after %-7s %9.2Le\n",
                i + 1, kKindNames[kind], orders[i],
                before == kRightAnswer   ? "right"
                : before == kWrongAnswer ? "WRONG"
                                         : "refused",
                d_before,
                after == kRightAnswer   ? "right"
                : after == kWrongAnswer ? "WRONG"
                                        : "refused",
                d_after);
    std::fflush(stdout);
  }
  std::printf("\n%-15s | %-28s | %-28s\n", "kind",
              "before: right wrong0 refused", "after: right wrong0 refused");
  int sum[2][kOutcomes] = {};
  for (int k = 0; k < kKinds; ++k) {
    std::printf("%-15s | %12d %6d %7d | %12d %6d %7d\n", kKindNames[k],
                counts[0][k][0], counts[0][k][1], counts[0][k][2],
                counts[1][k][0], counts[1][k][1], counts[1][k][2]);
    for (int r = 0; r < 2; ++r) {
      for (int o = 0; o < kOutcomes; ++o) sum[r][o] += counts[r][k][o];
    }
  }
  std::printf("%-15s | %12d %6d %7d | %12d %6d %7d\n", "all", sum[0][0],
              sum[0][1], sum[0][2], sum[1][0], sum[1][1], sum[1][2]);
  std::printf(
      "worst wrong deviation: before %.2Le, after %.2Le; worst right after "
      "%.2Le\n",
      worst_wrong[0], worst_wrong[1], worst_right_after);
  return 0;
}
