// The characteristic polynomial det[A - L*E] by full expansion over all N!
// permutations. The order of the permutations fixes the order of the sums and
// so the last bits of every coefficient; the fast expansion reproduces the
// plain one bit for bit.
#ifndef LODEX_ENGINE_CHARPOLY_H_
#define LODEX_ENGINE_CHARPOLY_H_

#include <array>

#include "common/task_file.h"

namespace lodex {

// 1-based, as TaskData::matrix.
using CharPolyMatrix =
    std::array<std::array<long double, kMaxOrder + 1>, kMaxOrder + 1>;
// Slot k (1..N+1) holds the coefficient of L^(k-1); slot 0 is unused.
using CharPolyCoefs = std::array<long double, kMaxOrder + 2>;

// The plain expansion: every permutation in the rotation order, every product
// formed in full. Kept as the definition that the fast one must match.
// REQUIRES: 2 <= n <= 12.
CharPolyCoefs MakeCharPolyPlain(int n, const CharPolyMatrix& a);

struct CharPolyOptions {
  // The cores to keep busy; 0 takes LODEX_THREADS from the environment,
  // else the number of cores the process may run on. 1 runs on the calling
  // thread alone.
  int threads = 0;
  // Show a progress line on standard error when the expansion will take
  // longer than about a second and standard error is a terminal.
  bool show_progress = false;
};

// The same coefficients as MakeCharPolyPlain, in all 80 bits, faster.
// REQUIRES: 2 <= n <= 12.
CharPolyCoefs MakeCharPoly(int n, const CharPolyMatrix& a,
                           const CharPolyOptions& options = {});

}  // namespace lodex

#endif  // LODEX_ENGINE_CHARPOLY_H_
