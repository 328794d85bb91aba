// What the arithmetic can tell of each root of a decomposition: a root
// whose real part lies within its own error of 0 is on the imaginary axis,
// and one that lies within its error of 0 altogether is 0. The error of a
// root is bounded from its eigenvector and the left vector that S^-1 gives
// (first-order perturbation: |d lambda| <= |y| |A s - lambda s| for
// y^H s = 1), with the rounding of A itself; that of a chain of length L
// from eps^(1/L), as a Jordan block of L spreads under rounding. Such roots
// are stored as exact zeros, so that the report, the figures, the chart
// and the sweep's stability all read one class, and no change of 1e-16 in
// A flips a verdict.
#ifndef LODEX_ENGINE_ROOT_CLASS_H_
#define LODEX_ENGINE_ROOT_CLASS_H_

#include "engine/engine_state.h"

namespace lodex {

// How many times its error bound a root's part may be and still count as 0.
inline constexpr long double kRootErrorFactor = 8;

// The error bound of each root of the decomposition in `state` (Lambda, S,
// Multiplicity over the task's matrix), 1-based; zeros when S is singular
// or the task's matrix is not of the decomposition's order.
std::array<long double, kMaxOrder + 1> RootErrors(const EngineState& state);

// Sets to exactly 0 every real part, and every root, that lies within
// kRootErrorFactor times its error bound of 0; a conjugate pair takes the
// larger bound of its two members, so that it stays a pair.
void SettleRoots(EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_ROOT_CLASS_H_
