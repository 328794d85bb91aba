// Zero roots of several: a task whose matrix has a zero root of
// multiplicity m (a chain of integrators, a scheme's position loop) has its
// m lowest polynomial coefficients 0; its 15 digits leave them at rounding
// size instead, and the m roots then spread around 0 by
// (rounding)^(1/m), far enough to swallow a small true root beside them
// (-2.3e-6 next to a triple zero becomes one of four roots at 1e-5, merged
// into a group of four). Where those coefficients lie within their
// rounding of 0, the next one does not, and the matrix bears the zeros out
// (its null space and the chain through it), the polynomial is taken with
// those coefficients exactly 0: the zeros come out exact and the other
// roots as the rest of the polynomial gives them.
#ifndef LODEX_ENGINE_ZERO_ROOTS_H_
#define LODEX_ENGINE_ZERO_ROOTS_H_

#include <Eigen/Dense>
#include <complex>
#include <optional>

#include "engine/charpoly.h"

namespace lodex {

using ZeroMatrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using ZeroBasis =
    Eigen::Matrix<std::complex<long double>, Eigen::Dynamic, Eigen::Dynamic>;

// An orthonormal basis of the space that A's m zero roots span: the null
// space where A has nullity m, else the chain v1 (the null vector), v2, ...
// with A v_k = v_(k-1), where A has nullity 1 and each step solves to
// rounding. Empty where A bears out neither.
std::optional<ZeroBasis> ZeroRootSpace(const ZeroMatrix& a, int m);

// The polynomial's part of the count: how many of its lowest coefficients
// lie within their rounding of 0 while the next one stands clear of its
// own, 0 or at least 2; `balanced` is the task's matrix balanced
// (BalanceMatrix). The matrix's part is ZeroRootSpace.
int PolynomialZeroCount(int n, const CharPolyMatrix& balanced,
                        const CharPolyCoefs& poly);

// How many zero roots the polynomial of A holds (see above), 0 or at
// least 2; `a` is the task's matrix of order n.
int ZeroRootCount(int n, const CharPolyMatrix& a, const CharPolyCoefs& poly);

// The polynomial with its ZeroRootCount lowest coefficients set to 0.
// Returns how many were.
int SettleZeroCoefficients(int n, const CharPolyMatrix& a, CharPolyCoefs& poly);

}  // namespace lodex

#endif  // LODEX_ENGINE_ZERO_ROOTS_H_
