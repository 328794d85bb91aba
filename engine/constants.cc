#include "engine/constants.h"

#include "engine/elimination.h"

namespace lodex {

void SolveConstants(EngineState& state) {
  const int n = state.SystemOrder;
  Augmented w{};
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) w[r][c] = state.EigenVectors[r][c];
    w[r][n + 1] = Complex{state.task.initial_values[r], 0};
  }
  ColumnOrder perm{};
  if (!Eliminate(n, PivotRule::kColumns, w, perm)) {
    SetStatus(state, status::kSingularS);
    return;
  }
  // The last pivot is divided by as well; a negligible one means the same
  // singular S as a negligible pivot row above.
  if (IsNegligible(w[n][n])) {
    SetStatus(state, status::kSingularS);
    return;
  }

  ComplexVector y{};
  y[n] = CDiv(w[n][n + 1], w[n][n]);
  BackSubstitute(n, w, y);
  for (int r = 1; r <= n; ++r) {
    if (!IsFinite(y[r])) {
      SetStatus(state, status::kConstantsOverflow);
      return;
    }
  }
  for (int r = 1; r <= n; ++r) state.Constants[perm[r]] = y[r];
}

}  // namespace lodex
