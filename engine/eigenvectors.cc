#include "engine/eigenvectors.h"

#include <array>
#include <cmath>
#include <utility>

namespace lodex {
namespace {

// N rows and N+1 columns; column N+1 is the right-hand side.
using Augmented = std::array<std::array<Complex, kMaxOrder + 2>, kMaxOrder + 1>;

}  // namespace

void MakeEigenVectors(EngineState& state) {
  const int n = state.order;
  const auto& a = state.task.matrix;
  auto& s = state.eigen_vectors;
  Augmented w{};
  int chain = 0;

  for (int p = 1; p <= n; ++p) {
    const Complex lambda = state.lambda[p];
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c) {
        w[r][c] = r == c ? Complex{a[r][c] - lambda.re, -lambda.im}
                         : Complex{a[r][c], 0};
      }
    }
    std::array<int, kMaxOrder + 1> perm{};
    for (int i = 1; i <= n; ++i) perm[i] = i;

    for (int q = 1; q <= n - 1; ++q) {
      // Rows q and N are swapped at most once for this pivot: two rows that
      // both lack a usable entry would otherwise trade places for ever.
      bool rows_swapped = false;
      while (IsNegligible(w[q][q])) {
        int col = 0;
        for (int c = q + 1; c <= n; ++c) {
          if (IsUsable(w[q][c])) {
            col = c;
            break;
          }
        }
        if (col != 0) {
          std::swap(perm[q], perm[col]);
          for (int r = 1; r <= n; ++r) std::swap(w[r][q], w[r][col]);
          continue;
        }
        long double last_row = 0;
        for (int c = q; c <= n; ++c) {
          last_row = last_row + std::fabs(w[n][c].re) + std::fabs(w[n][c].im);
        }
        if (last_row > EpsZero && !rows_swapped) {
          std::swap(w[q], w[n]);
          rows_swapped = true;
          continue;
        }
        SetStatus(state, status::kMultipleVectors);
        return;
      }
      for (int r = q + 1; r <= n; ++r) {
        for (int c = q + 1; c <= n + 1; ++c) {
          w[r][c] = CSub(w[r][c], CDiv(CMul(w[q][c], w[r][q]), w[q][q]));
        }
      }
    }

    // For a true eigenvalue the last pivot vanishes; a real eigenvalue gives
    // a real W, whose imaginary part is always within the tolerance.
    if (std::fabs(w[n][n].re) > EpsZero && std::fabs(w[n][n].im) > EpsZero) {
      SetStatus(state, status::kWrongEigenvalues);
      return;
    }

    ComplexVector x{};
    x[n] = Complex{1, 0};
    for (int q = 1; q <= n - 1; ++q) {
      const int r = n - q;
      Complex acc{0, 0};
      for (int c = 1; c <= q; ++c) {
        acc = CAdd(acc, CMul(w[r][n + 1 - c], x[n + 1 - c]));
      }
      x[r] = CDiv(CSub(w[r][n + 1], acc), w[r][r]);
    }
    for (int r = 1; r <= n; ++r) {
      if (!IsFinite(x[r])) {
        SetStatus(state, status::kVectorsOverflow);
        return;
      }
    }
    for (int r = 1; r <= n; ++r) s[perm[r]][p] = x[r];

    if (state.multiplicity[p] != 1) {
      ++chain;
      for (int i = 1; i <= n; ++i) w[i][n + 1] = s[i][p];
      if (chain == state.multiplicity[p]) {
        for (int i = 1; i <= n; ++i) w[i][n + 1] = Complex{0, 0};
        chain = 0;
      }
    }
  }
}

}  // namespace lodex
