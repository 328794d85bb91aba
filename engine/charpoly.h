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

// Told how far an expansion has got, so that a long one can be shown. The
// expansion calls it from the thread that called MakeCharPoly.
class CharPolyProgress {
 public:
  virtual ~CharPolyProgress() = default;
  // `done` is the fraction of the terms added so far (0..1), `seconds` the
  // time since the expansion began.
  virtual void Update(double done, double seconds) = 0;
  // The expansion has ended.
  virtual void Finish() = 0;
};

struct CharPolyOptions {
  // The cores to keep busy; 1 (or less) runs on the calling thread alone.
  int threads = 1;
  // Told of the progress of a fast expansion; may be null.
  CharPolyProgress* progress = nullptr;
};

// The same coefficients as MakeCharPolyPlain, in all 80 bits, faster.
// REQUIRES: 2 <= n <= 12.
CharPolyCoefs MakeCharPoly(int n, const CharPolyMatrix& a,
                           const CharPolyOptions& options = {});

}  // namespace lodex

#endif  // LODEX_ENGINE_CHARPOLY_H_
