// Random matrices that the expansion's tests, its stress program and its
// benchmark share, so that each speaks of the same kinds.
#ifndef LODEX_ENGINE_CHARPOLY_MATRICES_H_
#define LODEX_ENGINE_CHARPOLY_MATRICES_H_

#include <random>

#include "engine/charpoly.h"

namespace lodex {

// Uniform in [low, high) with all 64 significand bits: two draws.
inline long double UniformEntry(std::mt19937_64& rng, double low, double high) {
  std::uniform_real_distribution<double> u(low, high);
  return static_cast<long double>(u(rng)) +
         static_cast<long double>(u(rng)) * 0x1p-40L;
}

// Dense, entries +-U(0.1, 1), no diagonal to dominate: the sums stay small
// beside a chunk's terms and cross zero and their binades often, so on the
// grid most slots are summed in order and in pieces.
inline CharPolyMatrix FlatMatrix(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  std::bernoulli_distribution negative(0.5);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const long double v = UniformEntry(rng, 0.1, 1.0);
      a[i][j] = negative(rng) ? -v : v;
    }
  }
  return a;
}

}  // namespace lodex

#endif  // LODEX_ENGINE_CHARPOLY_MATRICES_H_
