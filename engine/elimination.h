// The complex Gaussian elimination of the eigenvectors and of the constants:
// forward elimination on an augmented matrix with a choice of pivot rule,
// and the back substitution that follows it. Both steps keep the order of
// every product and sum, on which the last bits of the results depend.
#ifndef LODEX_ENGINE_ELIMINATION_H_
#define LODEX_ENGINE_ELIMINATION_H_

#include <array>

#include "common/task_file.h"
#include "engine/complex.h"

namespace lodex {

// N rows and N+1 columns, 1-based; column N+1 is the right-hand side.
using Augmented = std::array<std::array<Complex, kMaxOrder + 2>, kMaxOrder + 1>;
// order[c]: the unknown that column c stands for after the column swaps.
using ColumnOrder = std::array<int, kMaxOrder + 1>;

// What happens when the pivot of row q is negligible.
enum class PivotRule {
  // Swap in the first later column whose entry in row q is usable; with none
  // the elimination fails.
  kColumns,
  // As kColumns; with no such column, swap rows q and N once for this pivot
  // when row N has a non-negligible rest, then look again. The vectors of
  // A - lambda*E need it: their last row is the one expected to vanish.
  kColumnsThenLastRow,
};

// Eliminates below the pivots 1..N-1 in place; the last pivot is neither
// tested nor divided by. Returns false when a pivot cannot be made usable
// (w is then partly eliminated). `order` starts as the identity.
bool Eliminate(int n, PivotRule rule, Augmented& w, ColumnOrder& order);

// Solves the upper triangle of rows 1..N-1 for x[N-1] down to x[1], x[N]
// being given. Column c of w stands for x[c].
void BackSubstitute(int n, const Augmented& w,
                    std::array<Complex, kMaxOrder + 1>& x);

}  // namespace lodex

#endif  // LODEX_ENGINE_ELIMINATION_H_
