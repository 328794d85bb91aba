// The second route to the decomposition, for the tasks where the roots of
// the expanded polynomial are off (stiff and widely spread roots, repeated
// roots and close clusters): the roots come from the matrix itself, from
// Eigen's eigen-solver in long double, and are grouped into multiplicities.
// A repeated root gets as many independent eigenvectors as the matrix has
// for it, each stored as a simple root of its own, and a Jordan chain for the
// rest, so that the motion keeps the motion file's layout and its meaning.
#ifndef LODEX_ENGINE_MATRIX_ROUTE_H_
#define LODEX_ENGINE_MATRIX_ROUTE_H_

#include <array>
#include <string>

#include "engine/complex.h"
#include "engine/engine_state.h"

namespace lodex {

// Roots closer than tolerance·rho are one group, rho being the largest
// |root| (|A| when every root is 0, 1 for A = 0). Each grouping is tried,
// and of those whose motion passes the check the one that deviates least
// stands:
// a computed multiple root of multiplicity m spreads by about eps^(1/m)·rho
// (eps = 1.1e-19), from 3e-10 for a double root to 1e-4 and more for a
// fivefold one, while roots that are merely close must stay apart.
inline constexpr long double kGroupingTolerances[] = {0,     1e-12L, 1e-9L,
                                                      1e-7L, 1e-5L,  1e-3L};
// A singular value of A - mu*E counts as zero below this many times the
// group's spread (the largest distance of a member from the mean mu), and
// always below 1e-16 times the largest singular value: it is how many
// independent eigenvectors the group has. The members of a diagonalizable
// group lie within their spread of mu; a Jordan block keeps singular values
// of the size of its coupling, far above the spread of its computed roots.
inline constexpr long double kRankFactor = 10;
// The task file holds 15 digits: a defective root of a block of m is split
// by about (kTaskRounding)^(1/m) |A|; groupings are tried up to
// kSpreadFactor times that for a block of the whole order.
inline constexpr long double kTaskRounding = 1e-15L;
inline constexpr long double kSpreadFactor = 4;
// Two simple roots are a conjugate pair when they are conjugate within this
// relative distance.
inline constexpr long double kPairTolerance = 1e-9L;
inline constexpr long double kRankFloor = 1e-16L;

// The roots in the order the eigen-solver gave them, for the report.
using FoundRoots = std::array<Complex, kMaxOrder + 2>;

// What the route found where it gave no motion, for the refusal's report.
struct MatrixRouteOutcome {
  bool roots_found = false;          // the eigen-solver gave the roots
  long double least_deviation = -1;  // of the motions formed; -1: none
  std::string status;                // CP866: why no motion could be formed
  // CP866: why a motion that deviated little was still refused (it leaves
  // the range of numbers, or one state deviates from its own size).
  std::string check_status;
};

// Fills Lambda, the multiplicities, S, C, the merged motion, s, g and the
// motion's deviation in `state` from the task's matrix and initial vector,
// and returns true, when one of the groupings passes the check; StatusText
// is then "Making roots". Returns false otherwise, with the state's
// decomposition undefined and `outcome` (when given) telling why.
// `found` receives the eigen-solver's roots. The groupings are tried on up
// to `threads` threads, with the same outcome as on one.
bool SolveFromMatrix(EngineState& state, FoundRoots& found,
                     MatrixRouteOutcome* outcome = nullptr, int threads = 1);

// A group of equal roots mu in a decomposition must be one root of A in
// fact: with Q the invariant subspace of the m roots of A nearest mu and
// R = Q^H (A - mu E) Q, R^L (L the group's longest chain) must vanish to
// the size that the spread of those roots gives it, spread^L (or, for an
// exact block, eps^(1/L) |A| in place of the spread), within this factor.
// A chain at the mean of a true block split by rounding passes within a
// few units; one laid over distinct roots, such as a triple zero and a
// root of 2e-6 beside it, misses by ten decades and more.
inline constexpr long double kChainRatio = 1e6L;

// True when every group of repeated roots in the decomposition in `state`
// passes that test on the task's matrix (balanced); true too when there is
// no group, or the task's matrix is not of the decomposition's order.
bool GroupsHold(const EngineState& state);

// C from S·C = X(t0) on the decomposition in `state`, with the constants of
// real roots made real and those of a conjugate pair conjugate: a simple
// complex root's partner gets the conjugate root and vector exactly, so
// that the motion's imaginary parts cancel. False, with StatusText set,
// when S is singular or C leaves the range.
bool SolveConstantsWithPairs(EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_MATRIX_ROUTE_H_
