#include "engine/charpoly_scheme.h"

namespace lodex {

RotationScheme::RotationScheme(int n) : RotationScheme(n, 1) {}

RotationScheme::RotationScheme(int n, int m) : n_(n) {
  factorials_[1] = 1;
  for (int i = 2; i <= n_; ++i) factorials_[i] = factorials_[i - 1] * i;
  for (int k = 1; k <= n_; ++k) {
    for (int b = 1; b <= n_; ++b) stored_[k][b] = b;
  }
  stride_ = factorials_[m];
}

const Permutation& RotationScheme::Next() {
  count_ += stride_;
  // The level is the largest m <= n with (m-1)! dividing the count, 2 at
  // least. A count that (m-1)! divides every smaller factorial divides too,
  // so the search goes up and stops at the first that does not: one or two
  // divisions for most steps.
  level_ = 2;
  while (level_ < n_ && count_ % factorials_[level_] == 0) ++level_;
  const Permutation& from = stored_[level_];
  Permutation sigma = from;
  sigma[1] = from[level_];
  for (int b = 2; b <= level_; ++b) sigma[b] = from[b - 1];
  for (int m = 1; m <= level_; ++m) stored_[m] = sigma;
  return stored_[1];
}

int CountInversions(int n, const Permutation& sigma) {
  int inversions = 0;
  for (int m = 1; m < n; ++m) {
    for (int s = m + 1; s <= n; ++s) {
      if (sigma[m] > sigma[s]) ++inversions;
    }
  }
  return inversions;
}

}  // namespace lodex
