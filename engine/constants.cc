#include "engine/constants.h"

#include <array>
#include <utility>

namespace lodex {

void SolveConstants(EngineState& state) {
  const int n = state.order;
  std::array<std::array<Complex, kMaxOrder + 2>, kMaxOrder + 1> w{};
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) w[r][c] = state.eigen_vectors[r][c];
    w[r][n + 1] = Complex{state.task.initial_values[r], 0};
  }
  std::array<int, kMaxOrder + 1> perm{};
  for (int i = 1; i <= n; ++i) perm[i] = i;

  for (int q = 1; q <= n - 1; ++q) {
    if (IsNegligible(w[q][q])) {
      int col = 0;
      for (int c = q + 1; c <= n; ++c) {
        if (IsUsable(w[q][c])) {
          col = c;
          break;
        }
      }
      if (col == 0) {
        SetStatus(state, status::kSingularS);
        return;
      }
      std::swap(perm[q], perm[col]);
      for (int r = 1; r <= n; ++r) std::swap(w[r][q], w[r][col]);
    }
    for (int r = q + 1; r <= n; ++r) {
      for (int c = q + 1; c <= n + 1; ++c) {
        w[r][c] = CSub(w[r][c], CDiv(CMul(w[q][c], w[r][q]), w[q][q]));
      }
    }
  }
  // The last pivot is divided by as well; a negligible one means the same
  // singular S as a negligible pivot row above.
  if (IsNegligible(w[n][n])) {
    SetStatus(state, status::kSingularS);
    return;
  }

  ComplexVector y{};
  y[n] = CDiv(w[n][n + 1], w[n][n]);
  for (int q = 1; q <= n - 1; ++q) {
    const int r = n - q;
    Complex acc{0, 0};
    for (int c = 1; c <= q; ++c) {
      acc = CAdd(acc, CMul(w[r][n + 1 - c], y[n + 1 - c]));
    }
    y[r] = CDiv(CSub(w[r][n + 1], acc), w[r][r]);
  }
  for (int r = 1; r <= n; ++r) {
    if (!IsFinite(y[r])) {
      SetStatus(state, status::kConstantsOverflow);
      return;
    }
  }
  for (int r = 1; r <= n; ++r) state.constants[perm[r]] = y[r];
}

}  // namespace lodex
