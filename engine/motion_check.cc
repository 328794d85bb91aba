#include "engine/motion_check.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <unsupported/Eigen/MatrixFunctions>

#include "common/motion_formulas.h"
#include "engine/motion.h"
#include "engine/report.h"

namespace lodex {
namespace {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;
using C = std::complex<long double>;
using CMatrix = Eigen::Matrix<C, Eigen::Dynamic, Eigen::Dynamic>;

// The most doublings between h and the horizon; with more, |A|·horizon would
// be beyond 2^62 and exp(A h) is left to Eigen's own scaling.
constexpr int kMaxDoublings = 64;
// |A|·h at most this.
constexpr long double kStepNorm = 0.25L;

// The value of every state at tau, each term's exponential and waves taken
// once for all states.
class Evaluator {
 public:
  explicit Evaluator(const Formulas& f) : f_(f) {
    for (int p = 2; p <= f.terms; ++p) {
      repeats_[p] = SameBits(f.alpha[p], f.alpha[p - 1]) &&
                    SameBits(f.beta[p], f.beta[p - 1]) &&
                    f.power[p] == f.power[p - 1];
    }
  }
  void At(long double tau, Vector& x) {
    const int terms = f_.terms;
    for (int p = 1; p <= terms; ++p) {
      // The second of a conjugate pair, or another term of a repeated
      // root: the same arguments as the term before, the same values.
      if (repeats_[p]) {
        cos_[p] = cos_[p - 1];
        sin_[p] = sin_[p - 1];
        continue;
      }
      const long double te = tau + f_.exp_shift;
      const long double ea = f_.alpha[p] * te;
      long double poly = 1;
      for (int e = 0; e < f_.power[p]; ++e) poly *= tau + f_.poly_shift;
      if (!(ea > kExponentCut)) {
        cos_[p] = sin_[p] = 0;
        continue;
      }
      const long double g = std::exp(ea) * poly;
      if (f_.beta[p] == 0) {
        cos_[p] = g;
        sin_[p] = 0;
        continue;
      }
      // The waves in double: their 1e-16 is far below what the check
      // tells apart, and extended sines cost several times more.
      double sin = 0;
      double cos = 1;
      ::sincos(static_cast<double>(f_.beta[p] * te), &sin, &cos);
      cos_[p] = g * cos;
      sin_[p] = g * sin;
    }
    for (int r = 1; r <= f_.order; ++r) {
      long double sum = 0;
      for (int p = 1; p <= terms; ++p) sum += f_.coef[r][p].part1 * cos_[p];
      for (int p = 1; p <= terms; ++p) sum += f_.coef[r][p].part2 * sin_[p];
      x(r - 1) = sum;
    }
  }

 private:
  const Formulas& f_;
  std::array<bool, kMaxTerms + 1> repeats_{};
  std::array<long double, kMaxTerms + 1> cos_{}, sin_{};
};

// The largest difference between the formulas and the exponential so far.
struct Worst {
  explicit Worst(int n) : x(n) {}
  void Compare(Evaluator& formulas, long double tau, const Vector& exact) {
    formulas.At(tau, x);
    for (int i = 0; i < exact.size(); ++i) {
      long double diff = std::fabs(x(i) - exact(i));
      // NaN must not pass as a small difference.
      if (!std::isfinite(diff))
        diff = std::numeric_limits<long double>::infinity();
      value = std::max(value, diff);
      state[i + 1] = std::max(state[i + 1], diff);
    }
  }
  Vector x;
  long double value = 0;
  std::array<long double, kMaxOrder + 1> state{};
};

}  // namespace

std::array<long double, kMaxOrder + 1> BalanceMatrix(int n, CharPolyMatrix& a) {
  // A long double's exponent spans some 32,800 binary orders, which no
  // balancing of a finite matrix needs more steps than.
  constexpr int kMaxBalanceSteps = 40000;
  std::array<long double, kMaxOrder + 1> d;
  d.fill(1);
  // Each pass that scales lowers the sum of the off-diagonal sizes by 5 %
  // at least, so the passes end; the bound keeps that so on any input.
  int passes = 0;
  for (bool done = false; !done && passes < kMaxBalanceSteps; ++passes) {
    done = true;
    for (int i = 1; i <= n; ++i) {
      long double c = 0, r = 0;
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        c += std::fabs(a[j][i]);
        r += std::fabs(a[i][j]);
      }
      if (c == 0 || r == 0 || !std::isfinite(c + r)) continue;
      const long double sum = c + r;
      long double f = 1;
      // The steps are bounded, and the second test halves c instead of
      // doubling r: with sums near the largest long double, c *= 4 can
      // reach infinity and r * 2 be infinity, and the loops would not end.
      int steps = 0;
      while (c < r / 2 && steps < kMaxBalanceSteps) {
        f *= 2;
        c *= 4;
        ++steps;
      }
      while (c / 2 >= r && steps < kMaxBalanceSteps) {
        f /= 2;
        c /= 4;
        ++steps;
      }
      if (!std::isfinite(c) || !std::isfinite(f) || f == 0) continue;
      // A scaling that would take the factor or an entry past the range of
      // numbers is not made: the balancing is a help, never a necessity.
      bool fits = std::isfinite(d[i] * f) && d[i] * f != 0;
      for (int j = 1; j <= n && fits; ++j) {
        fits = std::isfinite(a[j][i] * f) && std::isfinite(a[i][j] / f);
      }
      if (!fits) continue;
      // Powers of 2, so that B holds A's digits exactly.
      if ((c + r) / f < 0.95L * sum) {
        done = false;
        d[i] *= f;
        for (int j = 1; j <= n; ++j) {
          a[i][j] /= f;
          a[j][i] *= f;
        }
      }
    }
  }
  return d;
}

Formulas FormulasOf(const MotionData& motion) {
  Formulas f;
  const int n = motion.order;
  const RepeatedGroup group = LastRepeatedGroup(n, motion.multiplicity);
  f.order = n;
  f.terms = n + group.extra_terms;
  for (int p = 1; p <= f.terms; ++p) {
    const ReIm& root = motion.lambda[TermRoot(n, group, p)];
    f.alpha[p] = root.re;
    f.beta[p] = std::fabs(root.im);
    f.power[p] = p > n ? p - n : 0;
    for (int r = 1; r <= n; ++r) f.coef[r][p] = motion.terms[r][p];
  }
  return f;
}

Deviation MotionDeviation(const CheckTask& task, const MotionData& motion) {
  return MotionDeviation(task, FormulasOf(motion), nullptr);
}

Deviation MotionDeviation(const CheckTask& task, const Formulas& motion,
                          const Formulas* printed) {
  const int n = task.order;
  // exp(A t) = D exp(B t) D^-1 with B = D^-1 A D balanced: on the scheme's
  // stiff tasks the exponential of A itself is off by 1e-3.
  CharPolyMatrix balanced = task.matrix;
  const auto scaling = BalanceMatrix(n, balanced);
  Matrix a(n, n);
  Vector x0(n);
  Vector d(n);
  for (int i = 0; i < n; ++i) {
    x0(i) = task.x0[i + 1];
    d(i) = scaling[i + 1];
    for (int j = 0; j < n; ++j) a(i, j) = balanced[i + 1][j + 1];
  }
  const Vector y0 = x0.cwiseQuotient(d);
  const long double norm = a.cwiseAbs().rowwise().sum().maxCoeff();
  long double horizon = task.horizon;
  if (!(horizon > 0) || !std::isfinite(horizon)) {
    horizon = norm > 0 && std::isfinite(1 / norm) ? 1 / norm : 1;
  }
  int doublings = 0;
  while (doublings < kMaxDoublings &&
         norm * std::ldexp(horizon, -doublings) > kStepNorm) {
    ++doublings;
  }
  const long double h = std::ldexp(horizon, -doublings);

  Evaluator stored(motion);
  std::optional<Evaluator> shown;
  if (printed) shown.emplace(*printed);
  Worst worst(n);
  Worst worst_shown(n);
  long double scale = 0;
  std::array<long double, kMaxOrder + 1> range{};
  const auto compare = [&](const Vector& exact, long double tau) {
    worst.Compare(stored, tau, exact);
    if (shown) worst_shown.Compare(*shown, tau, exact);
    scale = std::max(scale, exact.cwiseAbs().maxCoeff());
    for (int i = 0; i < n; ++i) {
      range[i + 1] = std::max(range[i + 1], std::fabs(exact(i)));
    }
  };
  compare(x0, 0);
  Deviation result;
  Matrix step = (a * h).exp();
  for (int j = 0; j <= doublings; ++j) {
    const Vector exact = d.cwiseProduct(step * y0);
    if (!step.allFinite() || !exact.allFinite()) {
      result.whole_horizon = false;
      break;
    }
    compare(exact, std::ldexp(h, j));
    if (j < doublings) step = step * step;
  }
  // The even times: one step's exponential, applied again and again.
  const long double even = horizon / kEvenTimes;
  const Matrix even_step = (a * even).exp();
  Vector y = y0;
  for (int k = 1; k <= kEvenTimes && even_step.allFinite(); ++k) {
    y = even_step * y;
    const Vector exact = d.cwiseProduct(y);
    if (!exact.allFinite()) break;
    compare(exact, k == kEvenTimes ? horizon : even * k);
  }
  result.value = scale > 0 ? worst.value / scale : worst.value;
  for (int i = 1; i <= n; ++i) {
    const long double own = std::max(range[i], kStateFloor * scale);
    result.states[i] = own > 0 ? worst.state[i] / own : worst.state[i];
  }
  if (printed) result.printed = worst_shown.value / std::max(1.0L, scale);
  return result;
}

namespace {

// The largest residual of the columns' own equations, each relative to
// |lambda_j| |s_j|.
long double ColumnResidual(const EngineState& state,
                           const CharPolyMatrix& matrix) {
  const int n = state.SystemOrder;
  std::array<int, kMaxOrder + 2> k = state.Multiplicity;
  const RepeatedGroup group = LastRepeatedGroup(n, k);
  long double smallest = 0;
  for (int j = 1; j <= n; ++j) {
    const long double size = std::hypot(state.Lambda[j].re, state.Lambda[j].im);
    if (size > 0 && (smallest == 0 || size < smallest)) smallest = size;
  }
  if (smallest == 0) smallest = 1;
  long double worst = 0;
  for (int j = 1; j <= n; ++j) {
    const C lambda(state.Lambda[j].re, state.Lambda[j].im);
    const bool chained = group.extra_terms > 0 && j > group.start &&
                         j <= group.start + group.extra_terms;
    long double residual = 0;
    long double size = 0;
    for (int r = 1; r <= n; ++r) {
      C sum = 0;
      for (int c = 1; c <= n; ++c) {
        sum += matrix[r][c] *
               C(state.EigenVectors[c][j].re, state.EigenVectors[c][j].im);
      }
      const C s_rj(state.EigenVectors[r][j].re, state.EigenVectors[r][j].im);
      sum -= lambda * s_rj;
      if (chained) {
        sum -=
            C(state.EigenVectors[r][j - 1].re, state.EigenVectors[r][j - 1].im);
      }
      residual = std::max(residual, std::abs(sum));
      size = std::max(size, std::abs(s_rj));
    }
    const long double scale = std::max(std::abs(lambda), smallest) * size;
    const long double relative = scale > 0 ? residual / scale : residual;
    worst = std::isfinite(relative)
                ? std::max(worst, relative)
                : std::numeric_limits<long double>::infinity();
  }
  return worst;
}

}  // namespace

namespace {

// The task the motion of this run is checked against.
CheckTask CheckTaskOf(const EngineState& state) {
  const int n = state.SystemOrder;
  CheckTask task;
  task.order = n;
  for (int i = 1; i <= n; ++i) task.x0[i] = state.task.initial_values[i];
  task.horizon =
      state.task.times[4] - TimeOrigin(state.RunCounter + 1, state.task);
  if (state.RunCounter == 1 || state.task.order == n) {
    // A later run too is compared with the task's own matrix: a stored
    // decomposition that is off in a part the first run's initial vector
    // left at rest would otherwise pass here and give a wrong motion.
    task.matrix = state.task.matrix;
  } else {
    // A S = S J: J holds the roots and, above its diagonal, the ones that
    // tie each chain vector of the last repeated group to the one before.
    CMatrix s(n, n);
    CMatrix j = CMatrix::Zero(n, n);
    for (int r = 0; r < n; ++r) {
      j(r, r) = {state.Lambda[r + 1].re, state.Lambda[r + 1].im};
      for (int c = 0; c < n; ++c) {
        s(r, c) = {state.EigenVectors[r + 1][c + 1].re,
                   state.EigenVectors[r + 1][c + 1].im};
      }
    }
    std::array<int, kMaxOrder + 2> k = state.Multiplicity;
    const RepeatedGroup group = LastRepeatedGroup(n, k);
    for (int p = group.start + 1;
         group.extra_terms > 0 && p <= group.start + group.extra_terms; ++p) {
      j(p - 2, p - 1) = 1;
    }
    const CMatrix m = s * j * s.fullPivLu().inverse();
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) task.matrix[r + 1][c + 1] = m(r, c).real();
    }
  }
  return task;
}

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// The stored motion's deviation, with the column residual where the
// exponential left the range.
long double StoredDeviation(const EngineState& state, const CheckTask& task,
                            const Deviation& deviation) {
  if (deviation.whole_horizon) return deviation.value;
  return std::max(deviation.value, ColumnResidual(state, task.matrix));
}

}  // namespace

long double CheckMotion(const EngineState& state) {
  const CheckTask task = CheckTaskOf(state);
  // The values exactly as the shell will read them back.
  auto stored =
      ParseMotionFile(FormatMotionFile(MotionFileData(state)), "lodex.mot");
  if (!stored.ok()) return kInfinity;
  return StoredDeviation(state, task, MotionDeviation(task, *stored));
}

MotionCheck CheckMotionAndReport(const EngineState& state) {
  const CheckTask task = CheckTaskOf(state);
  auto stored =
      ParseMotionFile(FormatMotionFile(MotionFileData(state)), "lodex.mot");
  if (!stored.ok()) {
    MotionCheck failed;
    failed.stored = failed.printed = kInfinity;
    return failed;
  }
  const Formulas motion = FormulasOf(*stored);
  const Formulas fixed = PrintedFormulas(state, false);
  const Deviation d = MotionDeviation(task, motion, &fixed);
  MotionCheck check;
  check.stored = StoredDeviation(state, task, d);
  check.printed = d.printed;
  check.states = d.states;
  check.beyond_range = BeyondRangeFrom(*stored, task.horizon);
  if (check.printed <= kPrintedLimit) return check;
  const Formulas wide = PrintedFormulas(state, true);
  check.wide = true;
  check.printed = MotionDeviation(task, motion, &wide).printed;
  return check;
}

void AcceptIfRight(EngineState& state, const MotionCheck& check) {
  int worst_state = 0;
  for (int i = 1; i <= state.SystemOrder; ++i) {
    if (!(check.states[i] <= kStateCheckLimit) &&
        (worst_state == 0 || !(check.states[i] <= check.states[worst_state]))) {
      worst_state = i;
    }
  }
  if (check.stored <= kMotionCheckLimit && worst_state == 0 &&
      !check.beyond_range) {
    state.motion_deviation = check.stored;
    state.printed_deviation = check.printed;
    state.wide_formulas = check.wide;
    state.state_deviation = check.states;
    return;
  }
  state.motion_deviation = -1;
  state.printed_deviation = -1;
  state.wide_formulas = false;
  state.state_deviation = {};
  if (!(check.stored <= kMotionCheckLimit)) {
    SetCheckFailure(state, check.stored);
  } else if (worst_state != 0) {
    SetCheckFailure(state, check.states[worst_state]);
    state.StatusText += " X [" + std::to_string(worst_state) + "]";
  } else {
    SetBeyondRange(state, TimeOrigin(state.RunCounter + 1, state.task) +
                              *check.beyond_range);
  }
}

std::optional<long double> BeyondRangeFrom(const MotionData& motion,
                                           long double horizon) {
  const Formulas f = FormulasOf(motion);
  long double largest = 1;
  for (int p = 1; p <= f.terms; ++p) {
    largest = std::max(largest, std::hypot(f.alpha[p], f.beta[p]));
  }
  // The figures take x'' too, and sums of a few such values.
  const long double limit = std::log(std::numeric_limits<long double>::max()) -
                            2 * std::log(largest) - std::log(1e3L);
  // The log of the largest sum of |coefficient| tau^m e^(alpha tau) of a
  // state: a bound of the state and of what its evaluation adds up.
  const auto log_bound = [&](long double tau) {
    long double worst = -std::numeric_limits<long double>::infinity();
    for (int r = 1; r <= f.order; ++r) {
      long double top = -std::numeric_limits<long double>::infinity();
      std::array<long double, kMaxTerms + 1> logs{};
      for (int p = 1; p <= f.terms; ++p) {
        const long double c =
            std::fabs(f.coef[r][p].part1) + std::fabs(f.coef[r][p].part2);
        logs[p] =
            c > 0 && (f.power[p] == 0 || tau > 0)
                ? std::log(c) + f.power[p] * std::log(tau) + f.alpha[p] * tau
                : -std::numeric_limits<long double>::infinity();
        top = std::max(top, logs[p]);
      }
      if (!std::isfinite(top)) continue;
      long double sum = 0;
      for (int p = 1; p <= f.terms; ++p) sum += std::exp(logs[p] - top);
      worst = std::max(worst, top + std::log(sum));
    }
    return worst;
  };
  if (!(horizon > 0) || !std::isfinite(horizon)) return std::nullopt;
  if (!(log_bound(horizon) > limit)) return std::nullopt;
  // The first time the bound passes the limit: growth is the slowest at the
  // start, so the bound crosses once at most where it matters.
  long double a = 0;
  long double b = horizon;
  if (log_bound(0) > limit) return 0.0L;
  for (int i = 0; i < 200 && b - a > horizon * 1e-15L; ++i) {
    const long double m = a + (b - a) / 2;
    (log_bound(m) > limit ? b : a) = m;
  }
  return b;
}

bool Preferred(const EngineState& x, const EngineState& y) {
  if (x.wide_formulas != y.wide_formulas) return !x.wide_formulas;
  return x.motion_deviation < y.motion_deviation;
}

}  // namespace lodex
