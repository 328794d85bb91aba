#include "engine/motion_check.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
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

}  // namespace

Deviation MotionDeviation(const CheckTask& task, const MotionData& motion) {
  const int n = task.order;
  Matrix a(n, n);
  Vector x0(n);
  for (int i = 0; i < n; ++i) {
    x0(i) = task.x0[i + 1];
    for (int j = 0; j < n; ++j) a(i, j) = task.matrix[i + 1][j + 1];
  }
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

  const RepeatedGroup group =
      LastRepeatedGroup(motion.order, motion.multiplicity);

  long double worst = 0;
  long double scale = 0;
  const auto compare = [&](const Vector& exact, long double tau) {
    for (int i = 0; i < n; ++i) {
      const long double formula = EvalMotion(motion, group, i + 1, tau);
      const long double diff = std::fabs(formula - exact(i));
      // NaN must not pass as a small difference.
      worst = std::isfinite(diff)
                  ? std::max(worst, diff)
                  : std::numeric_limits<long double>::infinity();
      scale = std::max(scale, std::fabs(exact(i)));
    }
  };
  compare(x0, 0);
  Deviation result;
  Matrix step = (a * h).exp();
  for (int j = 0; j <= doublings; ++j) {
    const Vector exact = step * x0;
    if (!step.allFinite() || !exact.allFinite()) {
      result.whole_horizon = false;
      break;
    }
    compare(exact, std::ldexp(h, j));
    if (j < doublings) step = step * step;
  }
  result.value = scale > 0 ? worst / scale : worst;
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

long double CheckMotion(const EngineState& state) {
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
  // The values exactly as the shell will read them back.
  auto stored =
      ParseMotionFile(FormatMotionFile(MotionFileData(state)), "lodex.mot");
  if (!stored.ok()) return std::numeric_limits<long double>::infinity();
  const Deviation deviation = MotionDeviation(task, *stored);
  if (deviation.whole_horizon) return deviation.value;
  return std::max(deviation.value, ColumnResidual(state, task.matrix));
}

}  // namespace lodex
