#include "engine/elimination.h"

#include <cmath>
#include <utility>

namespace lodex {
namespace {

// The first column after q whose entry in row q is usable; 0 when none is.
int UsableColumn(int n, const Augmented& w, int q) {
  for (int c = q + 1; c <= n; ++c) {
    if (IsUsable(w[q][c])) return c;
  }
  return 0;
}

}  // namespace

bool Eliminate(int n, PivotRule rule, Augmented& w, ColumnOrder& order) {
  for (int i = 1; i <= n; ++i) order[i] = i;
  for (int q = 1; q <= n - 1; ++q) {
    // Rows q and N are swapped at most once for this pivot: two rows that
    // both lack a usable entry would otherwise trade places for ever.
    bool rows_swapped = false;
    while (IsNegligible(w[q][q])) {
      if (const int col = UsableColumn(n, w, q); col != 0) {
        std::swap(order[q], order[col]);
        for (int r = 1; r <= n; ++r) std::swap(w[r][q], w[r][col]);
        continue;
      }
      if (rule == PivotRule::kColumns || rows_swapped) return false;
      long double last_row = 0;
      for (int c = q; c <= n; ++c) {
        last_row = last_row + std::fabs(w[n][c].re) + std::fabs(w[n][c].im);
      }
      if (!(last_row > EpsZero)) return false;
      std::swap(w[q], w[n]);
      rows_swapped = true;
    }
    for (int r = q + 1; r <= n; ++r) {
      for (int c = q + 1; c <= n + 1; ++c) {
        w[r][c] = CSub(w[r][c], CDiv(CMul(w[q][c], w[r][q]), w[q][q]));
      }
    }
  }
  return true;
}

void BackSubstitute(int n, const Augmented& w,
                    std::array<Complex, kMaxOrder + 1>& x) {
  for (int q = 1; q <= n - 1; ++q) {
    const int r = n - q;
    Complex acc{0, 0};
    for (int c = 1; c <= q; ++c) {
      acc = CAdd(acc, CMul(w[r][n + 1 - c], x[n + 1 - c]));
    }
    x[r] = CDiv(CSub(w[r][n + 1], acc), w[r][r]);
  }
}

}  // namespace lodex
