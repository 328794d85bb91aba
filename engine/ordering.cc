#include "engine/ordering.h"

#include <cmath>
#include <utility>

namespace lodex {
namespace {

// Added to the largest real part so that the last group always closes.
constexpr long double kSentinelOffset = 1e10L;

bool IsZero(const Complex& z) { return z.re == 0 && z.im == 0; }

}  // namespace

void OrderEigenvalues(EngineState& state, long double eps_k_i,
                      long double eps_k_j) {
  const int n = state.SystemOrder;
  auto& lambda = state.Lambda;
  auto& k = state.Multiplicity;

  // Bubble passes: only a strictly larger real part moves up, so roots of
  // equal real part keep the order in which FAST found them.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 1; i <= n - 1; ++i) {
      k[i] = 1;
      if (lambda[i + 1].re > lambda[i].re) {
        std::swap(lambda[i], lambda[i + 1]);
        swapped = true;
      }
    }
  }
  k[n] = 1;
  k[n + 1] = 1;
  lambda[n + 1].re = lambda[1].re + kSentinelOffset;

  // Where the polynomial holds several exact zeros (zero_roots.h), they are
  // one group of their own: a small root beside them is no member of it.
  int zeros = 0;
  for (int i = 1; i <= n; ++i) zeros += IsZero(lambda[i]);
  const auto apart = [&](int i) {
    return zeros >= 2 && IsZero(lambda[i]) != IsZero(lambda[i + 1]);
  };

  for (int i = 1; i <= n; ++i) {
    if (std::fabs(lambda[i].re - lambda[i + 1].re) <= eps_k_i && !apart(i)) {
      if (std::fabs(lambda[i].im - lambda[i + 1].im) <= eps_k_i &&
          std::fabs(lambda[i].im) <= eps_k_j) {
        k[i] = k[i] + 1;
        k[i + 1] = k[i];
      }
      // Otherwise the group neither grows nor closes here.
      continue;
    }
    const int members = k[i];
    long double sum_re = 0;
    long double sum_im = 0;
    for (int m = i - members + 1; m <= i; ++m) {
      sum_re = sum_re + lambda[m].re;
      sum_im = sum_im + lambda[m].im;
    }
    const long double mean_re = sum_re / members;
    const long double mean_im = sum_im / members;
    for (int m = i - members + 1; m <= i; ++m) {
      lambda[m].re = mean_re;
      lambda[m].im = mean_im;
      k[m] = members;
    }
  }
}

}  // namespace lodex
