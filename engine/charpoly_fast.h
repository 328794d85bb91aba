// The fast expansion behind MakeCharPoly, exposed for its tests and its
// benchmark. It forms the operations of the plain expansion on the
// coefficients that can be non-zero and adds them in the rotation order;
// what it leaves out is an exact zero, which cannot change a sum that starts
// at +0. Where the zero factors of the matrix are known to give exact zeros
// it also leaves out every product through one of them.
#ifndef LODEX_ENGINE_CHARPOLY_FAST_H_
#define LODEX_ENGINE_CHARPOLY_FAST_H_

#include "engine/charpoly.h"

namespace lodex {

// True iff no product, partial product or partial sum of the expansion of
// `a` can overflow, and every entry is finite. Only then is a product
// through a zero factor known to be an exact zero (0 * inf is NaN), so only
// then does the fast expansion skip such products. REQUIRES: 2 <= n <= 12.
bool FastExpansionIsExact(int n, const CharPolyMatrix& a);

// Where a chunk of the expansion takes the products of its first factors:
// from a table formed once for each set of values at those positions, which
// long expansions gain from, or each chunk forming its own. Both give the
// plain expansion's bits; the second is kept as a reference for the first.
enum class InnerProducts { kShared, kOwn };

// How the chunks' terms reach the sums: as the expansion's length favours,
// or on the grid of the sums' binades at every order, which the tests hold
// to the plain bits at every order and thread count. On the grid, each
// chunk's terms of one slot are also summed as integers on the grid of the
// binade the slot's sum had a moment before, and the sum takes the chunk in
// one step where that gives the bits of adding its terms one by one; the
// terms are added so only where it does not.
enum class Accumulation { kChosen, kOnTheGrid };

// The fast expansion on about `threads` cores (>= 1). From order 10 it
// goes on the grid, where every thread forms products and whichever hands
// in the chunk next in turn adds it. Below order 10, and where the sums
// could overflow: 1 does all on the calling thread; 2 or 3 start threads
// that form products beside the calling thread, and whichever hands in the
// products next in turn adds them; more start threads that form products
// while the calling thread and one more add them. `progress` may be null.
// Products through zero factors are skipped only when
// FastExpansionIsExact(n, a); otherwise each is formed, as the plain
// expansion forms it, and the result is the plain one bit for bit still,
// overflows and NaN included.
// REQUIRES: 2 <= n <= 12, every entry of `a` finite (an infinite entry
// makes NaN of the zeros above a product's degree, which are left out).
CharPolyCoefs MakeCharPolyFast(
    int n, const CharPolyMatrix& a, int threads, CharPolyProgress* progress,
    InnerProducts inner = InnerProducts::kShared,
    Accumulation accumulation = Accumulation::kChosen);

}  // namespace lodex

#endif  // LODEX_ENGINE_CHARPOLY_FAST_H_
