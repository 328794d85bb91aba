#include "engine/charpoly.h"

#include <algorithm>
#include <cmath>

#include "engine/charpoly_fast.h"
#include "engine/charpoly_scheme.h"

namespace lodex {

CharPolyCoefs MakeCharPolyPlain(int n, const CharPolyMatrix& a) {
  CharPolyCoefs char_poly{};
  CharPolyCoefs p{};
  CharPolyCoefs t{};
  p[1] = 1;
  RotationScheme scheme(n);
  const std::uint32_t terms = scheme.terms();
  for (std::uint32_t cnt = 1; cnt <= terms; ++cnt) {
    const Permutation& sigma = scheme.Next();
    const int inversions = CountInversions(n, sigma);
    for (int q = 1; q <= n; ++q) {
      t = p;
      const long double factor = a[sigma[q]][q];
      for (int d = 1; d <= n + 1; ++d) p[d] = p[d] * factor;
      if (sigma[q] == q) {
        for (int d = 1; d <= n; ++d) p[d + 1] = p[d + 1] - t[d];
      }
    }
    if (inversions % 2 == 1) {
      for (int d = 1; d <= n + 1; ++d) char_poly[d] = char_poly[d] - p[d];
    } else {
      for (int d = 1; d <= n + 1; ++d) char_poly[d] = char_poly[d] + p[d];
    }
    p.fill(0);
    p[1] = 1;
  }
  return char_poly;
}

CharPolyCoefs MakeCharPoly(int n, const CharPolyMatrix& a,
                           const CharPolyOptions& options) {
  // An infinite entry turns even the zeros above a product's degree into
  // NaN (0 * inf), which only the plain expansion forms. The task file holds
  // no such entry; a matrix built in memory might.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (!std::isfinite(a[i][j])) return MakeCharPolyPlain(n, a);
    }
  }
  return MakeCharPolyFast(n, a, std::max(options.threads, 1), options.progress);
}

}  // namespace lodex
