#include "engine/zero_roots.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/matrix_route.h"
#include "engine/motion_check.h"

namespace lodex {
namespace {

// A singular value this many times the rounding of A's largest is 0.
constexpr long double kNullFactor = 64;
// A chain's step that leaves this much of the vector it solves for is no
// step of a chain.
constexpr long double kChainResidual = 1e-6L;
// A coefficient's rounding is bounded by this many times its products'
// rounding (of the task's 15 digits and of the expansion).
constexpr long double kCoefficientFactor = 8;
// The coefficient after the zero ones must stand this far above its
// rounding, or the count is not clear.
constexpr long double kClearFactor = 1e3L;

}  // namespace

std::optional<ZeroBasis> ZeroRootSpace(const ZeroMatrix& a, int m) {
  const int n = static_cast<int>(a.rows());
  if (m < 1 || m >= n || !a.allFinite()) return std::nullopt;
  const Eigen::JacobiSVD<ZeroMatrix> svd(
      a, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const auto& sv = svd.singularValues();
  const long double noise =
      kNullFactor * (kTaskRounding + LDBL_EPSILON) * sv(0);
  int nullity = 0;
  for (int i = n - 1; i >= 0 && sv(i) <= noise; --i) ++nullity;
  ZeroMatrix span(n, m);
  if (nullity == m) {
    span = svd.matrixV().rightCols(m);
  } else if (nullity == 1) {
    // v_k = A^+ v_(k-1) over the range of A; a residual is the part of
    // v_(k-1) outside that range, which a chain does not have.
    const int r = n - 1;
    const ZeroMatrix pinv = svd.matrixV().leftCols(r) *
                            sv.head(r).cwiseInverse().asDiagonal() *
                            svd.matrixU().leftCols(r).transpose();
    span.col(0) = svd.matrixV().col(n - 1);
    for (int k = 1; k < m; ++k) {
      span.col(k) = pinv * span.col(k - 1);
      const long double left = (a * span.col(k) - span.col(k - 1)).norm();
      if (!(left <= kChainResidual * span.col(k - 1).norm())) {
        return std::nullopt;
      }
      span.col(k) /= span.col(k).norm();
    }
  } else {
    return std::nullopt;
  }
  const Eigen::HouseholderQR<ZeroMatrix> qr(span);
  const ZeroMatrix q = qr.householderQ() * ZeroMatrix::Identity(n, m);
  return q.cast<std::complex<long double>>();
}

int PolynomialZeroCount(int n, const CharPolyMatrix& balanced,
                        const CharPolyCoefs& poly) {
  // The terms of a principal minor are products along cycles, the same for
  // A and its balanced form; those of size m sum to at most e_m of the
  // balanced rows' sums.
  std::vector<long double> rows(n, 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) rows[i] += std::fabs(balanced[i + 1][j + 1]);
  }
  std::vector<long double> e(n + 1, 0);  // e[m]: elementary symmetric
  e[0] = 1;
  for (int i = 0; i < n; ++i) {
    for (int m = i + 1; m >= 1; --m) e[m] += e[m - 1] * rows[i];
  }
  // The coefficient of L^j sums the minors of size n - j.
  const auto rounding = [&](int j) {
    const int size = n - j;
    return kCoefficientFactor * size * (kTaskRounding + LDBL_EPSILON) * e[size];
  };
  int zeros = 0;
  while (zeros < n && std::fabs(poly[zeros + 1]) <= rounding(zeros)) ++zeros;
  if (zeros < 2 || zeros >= n) return 0;
  if (!(std::fabs(poly[zeros + 1]) > kClearFactor * rounding(zeros))) {
    return 0;
  }
  return zeros;
}

int ZeroRootCount(int n, const CharPolyMatrix& a, const CharPolyCoefs& poly) {
  CharPolyMatrix balanced = a;
  BalanceMatrix(n, balanced);
  const int zeros = PolynomialZeroCount(n, balanced, poly);
  if (zeros == 0) return 0;
  ZeroMatrix b(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) b(i, j) = balanced[i + 1][j + 1];
  }
  return ZeroRootSpace(b, zeros) ? zeros : 0;
}

int SettleZeroCoefficients(int n, const CharPolyMatrix& a,
                           CharPolyCoefs& poly) {
  const int zeros = ZeroRootCount(n, a, poly);
  for (int j = 1; j <= zeros; ++j) poly[j] = 0;
  return zeros;
}

}  // namespace lodex
