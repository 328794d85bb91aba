#include "engine/motion.h"

#include <algorithm>
#include <cmath>

namespace lodex {
namespace {

// The weight that turns part 2 into the coefficient of sin(|b| tau): the sign
// of b goes into the coefficient.
Complex Weight(int part, Complex lambda) {
  if (part == 1) return Complex{1, 0};
  if (std::fabs(lambda.im) < EpsZero) return Complex{0, 0};
  return lambda.im > 0 ? Complex{0, 1} : Complex{0, -1};
}

}  // namespace

void MakeMotionCoef(EngineState& state) {
  const int n = state.SystemOrder;
  const auto& s = state.EigenVectors;
  const auto& c = state.Constants;
  auto& m = state.MotionCoef;
  for (int part = 1; part <= 2; ++part) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        m[i][j][part] =
            CMul(CMul(s[i][j], c[j]), Weight(part, state.Lambda[j]));
      }
    }
  }
  const RepeatedGroup group = LastRepeatedGroup(n, state.Multiplicity);
  state.extra_terms = group.extra_terms;
  state.group_start = group.start;
  if (group.extra_terms <= 0) return;
  const int g = group.start;
  const int extra = group.extra_terms;
  const Complex w_g[3] = {Complex{}, Weight(1, state.Lambda[g]),
                          Weight(2, state.Lambda[g])};
  for (int part = 1; part <= 2; ++part) {
    for (int i = 1; i <= n; ++i) {
      for (int e = 1; e <= extra; ++e) {
        Complex acc{0, 0};
        for (int l = g; l <= g + extra - e; ++l) {
          acc = CAdd(acc, CMul(CMul(s[i][l], c[l + e]), w_g[part]));
        }
        const long double f = Factorial(e);
        m[i][n + e][part] = Complex{acc.re / f, acc.im / f};
      }
    }
  }
}

bool MergeAndCheckMotion(EngineState& state) {
  const int n = state.SystemOrder;
  auto& m = state.MotionCoef;
  const auto& lambda = state.Lambda;
  if (HasSeveralRepeatedGroups(n, state.Multiplicity)) {
    SetStatus(state, status::kSeveralGroups);
    return false;
  }
  // A conjugate pair folds into its first member (the real part doubles,
  // the imaginary part cancels), a repeated group into its first member.
  for (int part = 1; part <= 2; ++part) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n - 1; ++j) {
        if (!(std::fabs(m[i][j][part].re) + std::fabs(m[i][j][part].im) >
              EpsZero)) {
          continue;
        }
        for (int l = j + 1; l <= n; ++l) {
          if (std::fabs(lambda[l].re - lambda[j].re) < EpsZero &&
              std::fabs(std::fabs(lambda[l].im) - std::fabs(lambda[j].im)) <
                  EpsZero) {
            m[i][j][part] = CAdd(m[i][j][part], m[i][l][part]);
            m[i][l][part] = Complex{0, 0};
          }
        }
      }
    }
  }
  // NaN would pass the imaginary test below, so the range is checked first.
  for (int part = 1; part <= 2; ++part) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n + state.extra_terms; ++j) {
        if (!IsFinite(m[i][j][part])) {
          SetStatus(state, status::kMotionOverflow);
          return false;
        }
      }
    }
  }
  long double imaginary = 0;
  for (int part = 1; part <= 2; ++part) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        imaginary = imaginary + std::fabs(m[i][j][part].im);
      }
    }
  }
  // Relative to the size of the state the motion starts from: the parts
  // of a state of 1e9 carry imaginary rounding far above 1e-10.
  long double size = 1;
  for (int i = 1; i <= n; ++i) {
    size = std::max(size, std::fabs(state.task.initial_values[i]));
  }
  if (imaginary / n / n / 2 > EpsZero * size) {
    SetStatus(state, status::kImaginaryMotion);
    return false;
  }
  return true;
}

MotionData MotionFileData(const EngineState& state) {
  const int n = state.SystemOrder;
  MotionData data;
  data.run_counter = state.RunCounter + 1;
  data.order = n;
  data.extra_terms = state.extra_terms;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n + state.extra_terms; ++j) {
      data.terms[i][j].part1 = state.MotionCoef[i][j][1].re;
      data.terms[i][j].part2 = state.MotionCoef[i][j][2].re;
    }
    data.lambda[i] = ReIm{state.Lambda[i].re, state.Lambda[i].im};
    for (int j = 1; j <= n; ++j) {
      data.vectors[i][j] =
          ReIm{state.EigenVectors[i][j].re, state.EigenVectors[i][j].im};
    }
    data.multiplicity[i] = state.Multiplicity[i];
  }
  return data;
}

}  // namespace lodex
