#include "engine/eigenvectors.h"

#include <cmath>

#include "engine/elimination.h"

namespace lodex {

void MakeEigenVectors(EngineState& state) {
  const int n = state.SystemOrder;
  const auto& a = state.task.matrix;
  auto& s = state.EigenVectors;
  // Column N+1 carries the previous vector of a chain from one eigenvalue to
  // the next, and zeros outside a chain.
  Augmented w{};
  int chain = 0;

  for (int p = 1; p <= n; ++p) {
    const Complex lambda = state.Lambda[p];
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c) {
        w[r][c] = r == c ? Complex{a[r][c] - lambda.re, -lambda.im}
                         : Complex{a[r][c], 0};
      }
    }
    ColumnOrder perm{};
    if (!Eliminate(n, PivotRule::kColumnsThenLastRow, w, perm)) {
      SetStatus(state, status::kMultipleVectors);
      return;
    }

    // For a true eigenvalue the last pivot vanishes; a real eigenvalue gives
    // a real W, whose imaginary part is always within the tolerance.
    if (std::fabs(w[n][n].re) > EpsZero && std::fabs(w[n][n].im) > EpsZero) {
      SetStatus(state, status::kWrongEigenvalues);
      return;
    }

    ComplexVector x{};
    x[n] = Complex{1, 0};
    BackSubstitute(n, w, x);
    for (int r = 1; r <= n; ++r) {
      if (!IsFinite(x[r])) {
        SetStatus(state, status::kVectorsOverflow);
        return;
      }
    }
    for (int r = 1; r <= n; ++r) s[perm[r]][p] = x[r];

    if (state.Multiplicity[p] != 1) {
      ++chain;
      for (int i = 1; i <= n; ++i) w[i][n + 1] = s[i][p];
      if (chain == state.Multiplicity[p]) {
        for (int i = 1; i <= n; ++i) w[i][n + 1] = Complex{0, 0};
        chain = 0;
      }
    }
  }
}

}  // namespace lodex
