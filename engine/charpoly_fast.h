// The fast expansion behind MakeCharPoly, exposed for its tests and its
// benchmark. It forms exactly the operations of the plain expansion that can
// give a non-zero value and adds them in the rotation order; everything it
// leaves out is an exact zero, which cannot change a sum that starts at +0.
#ifndef LODEX_ENGINE_CHARPOLY_FAST_H_
#define LODEX_ENGINE_CHARPOLY_FAST_H_

#include "engine/charpoly.h"

namespace lodex {

// True iff no product, partial product or partial sum of the expansion of
// `a` can overflow, and every entry is finite. Only then is an exact zero
// known to stay an exact zero (0 * inf is not), so only then may the fast
// expansion leave zeros out. REQUIRES: 2 <= n <= 12.
bool FastExpansionIsExact(int n, const CharPolyMatrix& a);

// The fast expansion on about `threads` cores (>= 1; 1 does all on the
// calling thread, more start threads that form products while the calling
// thread and one more add them). `progress` may be null.
// REQUIRES: 2 <= n <= 12, FastExpansionIsExact(n, a).
CharPolyCoefs MakeCharPolyFast(int n, const CharPolyMatrix& a, int threads,
                               CharPolyProgress* progress);

}  // namespace lodex

#endif  // LODEX_ENGINE_CHARPOLY_FAST_H_
