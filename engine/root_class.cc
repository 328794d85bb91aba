/*
 * Estimates how far rounding may have moved each eigenvalue, then clears the parts of Lambda that
 * this error cannot tell from 0. RootErrors only reads the state; SettleRoots calls it and
 * rewrites Lambda, so the matrix, eigenvectors and multiplicities must already belong to the same
 * decomposition.
 */
#include "engine/root_class.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>

#include "common/motion_formulas.h"

namespace lodex {
namespace {

using C = std::complex<long double>;
using CMatrix = Eigen::Matrix<C, Eigen::Dynamic, Eigen::Dynamic>;
using CVector = Eigen::Matrix<C, Eigen::Dynamic, 1>;

C ToC(const Complex& z) { return {z.re, z.im}; }

}  // namespace

std::array<long double, kMaxOrder + 1> RootErrors(const EngineState& state) {
  std::array<long double, kMaxOrder + 1> out{};
  const int n = state.SystemOrder;
  // The early returns give zero errors, and with a zero tolerance SettleRoots leaves every nonzero
  // part as it is.
  if (n < 1 || state.task.order != n) return out;
  CMatrix a(n, n);
  CMatrix s(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      a(r, c) = state.task.matrix[r + 1][c + 1];
      s(r, c) = ToC(state.EigenVectors[r + 1][c + 1]);
    }
  }
  if (!a.allFinite() || !s.allFinite()) return out;
  const auto lu = s.fullPivLu();
  if (!lu.isInvertible()) return out;
  // Row j of the inverse times column j of S is 1, so the left vectors need no further scaling.
  const CMatrix y = lu.inverse();
  const long double norm = a.cwiseAbs().rowwise().sum().maxCoeff();
  std::array<int, kMaxOrder + 2> k = state.Multiplicity;
  const RepeatedGroup group = LastRepeatedGroup(n, k);
  long double chain_error = 0;
  for (int j = 0; j < n; ++j) {
    const C lambda = ToC(state.Lambda[j + 1]);
    const CVector v = s.col(j);
    CVector residual = a * v - lambda * v;
    const bool chained = group.extra_terms > 0 && j + 1 > group.start &&
                         j + 1 <= group.start + group.extra_terms;
    // Inside a chain A s_j = lambda s_j + s_(j-1), so the preceding column is part of the exact
    // relation, not error. With start 1 and one extra term, only column 2 is chained.
    if (chained) residual -= s.col(j - 1);
    const long double left = y.row(j).norm();
    out[j + 1] = left * (residual.norm() + LDBL_EPSILON * norm * v.norm()) +
                 LDBL_EPSILON * std::abs(lambda);
    if (k[j + 1] > 1) chain_error += out[j + 1];
  }
  // A chain's members move apart by eps^(1/L), but their mean, the root
  // stored for all of them, moves by the mean of their first-order terms:
  // the trace of the block is well conditioned.
  for (int j = 1; j <= n; ++j) {
    // For a double root, errors of 3e-19 and 5e-19 both become 4e-19.
    if (k[j] > 1) out[j] = chain_error / k[j];
  }
  for (long double& e : out) {
    // An infinite bound would make every root count as 0; a zero bound leaves the root alone.
    if (!std::isfinite(e)) e = 0;
  }
  return out;
}

void SettleRoots(EngineState& state) {
  const int n = state.SystemOrder;
  std::array<long double, kMaxOrder + 1> error = RootErrors(state);
  auto& lambda = state.Lambda;
  // A pair's members share the larger bound.
  for (int j = 1; j <= n; ++j) {
    if (lambda[j].im == 0) continue;
    for (int l = 1; l <= n; ++l) {
      if (l != j && lambda[l].re == lambda[j].re &&
          lambda[l].im == -lambda[j].im &&
          state.Multiplicity[l] == state.Multiplicity[j]) {
        error[j] = error[l] = std::max(error[j], error[l]);
      }
    }
  }
  for (int j = 1; j <= n; ++j) {
    const long double tolerance = kRootErrorFactor * error[j];
    // The whole root is tested first. With an error of 1e-18 the tolerance is 8e-18: 5e-18 becomes
    // 0, while 5e-18 + 2j only loses its real part.
    if (std::hypot(lambda[j].re, lambda[j].im) <= tolerance) {
      lambda[j] = Complex{0, 0};
    } else if (std::fabs(lambda[j].re) <= tolerance) {
      lambda[j].re = 0;
    }
  }
}

}  // namespace lodex
