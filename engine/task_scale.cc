#include "engine/task_scale.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/cp866.h"
#include "engine/motion_check.h"

namespace lodex {
namespace {

// The power of two nearest `size`, or 0 where `size` lies in
// [2^least, 2^greatest] or is 0 or not finite.
int ExponentOutside(long double size, int least, int greatest) {
  if (!(size > 0) || !std::isfinite(size)) return 0;
  if (size >= std::ldexp(1.0L, least) && size <= std::ldexp(1.0L, greatest)) {
    return 0;
  }
  int e = std::ilogb(size);
  if (std::ldexp(size, -e) > std::sqrt(2.0L)) ++e;
  return e;
}

Complex Scaled(const Complex& z, int e) {
  return Complex{std::ldexp(z.re, e), std::ldexp(z.im, e)};
}

}  // namespace

long double MatrixSize(int n, const CharPolyMatrix& matrix) {
  if (n < 1 || n > kMaxOrder) return 0;
  Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic> a(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) a(r, c) = matrix[r + 1][c + 1];
  }
  if (!a.allFinite()) return 0;
  // Brought to about 1 first, so that the decomposition neither overflows
  // nor underflows at any size within range.
  const long double largest = a.cwiseAbs().maxCoeff();
  if (!(largest > 0)) return 0;
  const int e = std::ilogb(largest);
  for (long double& v : a.reshaped()) v = std::ldexp(v, -e);
  const auto sigma = Eigen::JacobiSVD<decltype(a)>(a).singularValues();
  long double log_sum = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (sigma(i) > kSizeFloor * sigma(0)) {
      log_sum += std::log2(sigma(i));
      ++count;
    }
  }
  if (count == 0) return 0;
  return std::ldexp(std::exp2(log_sum / count), e);
}

AnalysisScale ScaleOf(const TaskData& task) {
  const int n = task.order;
  AnalysisScale scale;
  if (n < 1 || n > kMaxOrder) return scale;
  const auto amplitude_of = [&](const std::array<int, kMaxOrder + 1>& b) {
    long double amplitude = 0;
    for (int r = 1; r <= n; ++r) {
      amplitude = std::max(
          amplitude, std::fabs(std::ldexp(task.initial_values[r], -b[r])));
    }
    return ExponentOutside(amplitude, kLeastAmplitudeExponent,
                           kGreatestAmplitudeExponent);
  };
  scale.amplitude = amplitude_of(scale.state);
  // The size of the matrix with its states balanced, so that a row of
  // 1e-24 beside one of 1 (x'' = -w^2 x with w = 1e-12) counts as the
  // scale 1e-12 it stands for.
  CharPolyMatrix balanced = task.matrix;
  const auto d = BalanceMatrix(n, balanced);
  const long double size = MatrixSize(n, balanced);
  if (ExponentOutside(size, kLeastTimeExponent, kGreatestTimeExponent) == 0 ||
      size > std::ldexp(1.0L, kLargestScaledExponent)) {
    return scale;
  }
  for (int i = 1; i <= n; ++i) scale.state[i] = std::ilogb(d[i]);
  scale.time = ExponentOutside(size, kLeastTimeExponent, kGreatestTimeExponent);
  // The balanced states, of another size than the task's.
  scale.amplitude = amplitude_of(scale.state);
  return scale;
}

std::string ScaleStatusText(const std::string& cp866_text, int time) {
  // Only the beyond-range text carries a time, after its head.
  const std::string head = Cp866(StepText(StepStatus::kBeyondRange));
  if (time == 0 || cp866_text.rfind(head, 0) != 0) return cp866_text;
  const long double t = std::strtold(cp866_text.c_str() + head.size(), nullptr);
  EngineState probe;
  SetBeyondRange(probe, std::ldexp(t, time));
  return probe.StatusText;
}

void ScaleState(EngineState& state, const AnalysisScale& by) {
  if (by.ordinary()) return;
  const int te = by.time;
  const int ae = by.amplitude;
  const auto& b = by.state;
  TaskData& task = state.task;
  for (int r = 1; r <= task.order; ++r) {
    for (int c = 1; c <= task.order; ++c) {
      task.matrix[r][c] = std::ldexp(task.matrix[r][c], b[c] - b[r] - te);
    }
    task.initial_values[r] = std::ldexp(task.initial_values[r], -ae - b[r]);
  }
  for (int k = 1; k <= 4; ++k) task.times[k] = std::ldexp(task.times[k], te);

  const int n = state.SystemOrder;
  // det[A/c - L'E] = c^-N det[A - c L' E]: the coefficient of L^p takes
  // c^(p - N). The similarity by D leaves it as it is.
  for (int p = 0; p <= n; ++p) {
    state.CharPoly[p + 1] = std::ldexp(state.CharPoly[p + 1], te * (p - n));
  }
  for (int j = 1; j <= n + 1; ++j) {
    state.Lambda[j] = Scaled(state.Lambda[j], -te);
  }
  // The chains as MakeEigenVectors lays them: consecutive roots of equal
  // multiplicity k > 1, k to a chain.
  int chain = 0;
  for (int p = 1; p <= n; ++p) {
    int member = 0;  // 0-based place in its chain
    if (state.Multiplicity[p] > 1) {
      member = chain;
      if (++chain == state.Multiplicity[p]) chain = 0;
    }
    for (int i = 1; i <= n; ++i) {
      state.EigenVectors[i][p] =
          Scaled(state.EigenVectors[i][p], te * member - b[i]);
    }
    state.Constants[p] = Scaled(state.Constants[p], -ae - te * member);
  }
  // Term j > N carries (t - t0)^(j - N).
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= kMaxTerms; ++j) {
      const int power = j > n ? j - n : 0;
      for (Complex& part : state.MotionCoef[i][j]) {
        part = Scaled(part, -ae - b[i] - te * power);
      }
    }
  }
  state.StatusText = ScaleStatusText(state.StatusText, te);
  state.units.time += te;
  state.units.amplitude += ae;
  for (size_t i = 0; i < b.size(); ++i) state.units.state[i] += b[i];
}

EngineState RestoredView(const EngineState& analysed, const TaskData* task) {
  EngineState view = analysed;
  ScaleState(view, analysed.units.Inverse());
  if (task) view.task = *task;
  view.analysed_at = analysed.units;
  return view;
}

}  // namespace lodex
