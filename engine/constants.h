// SolveConstants: the constants C of the general solution, S*C = X(t0), by
// complex Gaussian elimination with column swaps only.
#ifndef LODEX_ENGINE_CONSTANTS_H_
#define LODEX_ENGINE_CONSTANTS_H_

#include "engine/engine_state.h"

namespace lodex {

// Fills state.Constants[1..N] from state.EigenVectors and
// task.initial_values. When a pivot row has no usable entry, the last pivot
// included, sets StatusText to "МАТРИЦА S - ВЫРОЖДЕННАЯ !!!" and leaves C
// unwritten; a result outside the extended range sets the overflow text.
void SolveConstants(EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_CONSTANTS_H_
