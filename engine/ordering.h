// OrderEigenvalues: the roots in decreasing order of their real parts, the
// groups of equal real roots replaced by their mean, and the multiplicity of
// every eigenvalue. This order is the order of everything that follows: the
// eigenvectors, the constants, the terms of the motion and the motion file.
#ifndef LODEX_ENGINE_ORDERING_H_
#define LODEX_ENGINE_ORDERING_H_

#include "engine/engine_state.h"

namespace lodex {

// Neighbours whose real parts, and imaginary parts, differ by at most this
// are equal.
inline constexpr long double Eps_k_i = 1e-4L;
// A root whose imaginary part is at most this in absolute value counts as
// real for grouping.
inline constexpr long double Eps_k_j = 1e-5L;

// Sorts state.Lambda[1..N] (stable, by falling real part), groups and
// averages, and fills state.Multiplicity[1..N+1]. Uses the sentinel slot
// lambda[N+1]. Cannot fail; StatusText is not touched.
void OrderEigenvalues(EngineState& state, long double eps_k_i = Eps_k_i,
                      long double eps_k_j = Eps_k_j);

}  // namespace lodex

#endif  // LODEX_ENGINE_ORDERING_H_
