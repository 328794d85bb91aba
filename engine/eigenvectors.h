// MakeEigenVectors: for each ordered eigenvalue a vector of A - lambda*E by
// complex Gaussian elimination with the last variable fixed to 1, and for a
// group of equal real eigenvalues a Jordan chain (A - lambda*E) S_p = S_(p-1).
// The vectors are the columns of S.
#ifndef LODEX_ENGINE_EIGENVECTORS_H_
#define LODEX_ENGINE_EIGENVECTORS_H_

#include "engine/engine_state.h"

namespace lodex {

// Fills state.EigenVectors from task.matrix, lambda and multiplicity. On a
// failure sets StatusText to "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1" (a second
// independent zero row), "СОБСТВЕННЫЕ ЧИСЛА НАЙДЕНЫ НЕВЕРНО" (A - lambda*E
// not singular) or the overflow text, and returns; the vectors of the
// eigenvalues before the failing one stay in S. On success StatusText is left
// as it was.
void MakeEigenVectors(EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_EIGENVECTORS_H_
