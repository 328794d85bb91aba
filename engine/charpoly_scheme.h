// The rotation scheme that orders the permutations of the expansion. The
// order of the permutations is the order of the floating-point sums, so both
// expansions take their permutations from here.
#ifndef LODEX_ENGINE_CHARPOLY_SCHEME_H_
#define LODEX_ENGINE_CHARPOLY_SCHEME_H_

#include <array>
#include <cstdint>

#include "common/task_file.h"

namespace lodex {

// A permutation of 1..n, 1-based: slot q holds sigma(q); slot 0 is unused.
using Permutation = std::array<int, kMaxOrder + 1>;

// Walks the permutations of 1..n in the rotation order over the factorial
// number system: the first is (2, 1, 3, ..., n), the n!-th the identity.
class RotationScheme {
 public:
  // REQUIRES: 2 <= n <= 12.
  explicit RotationScheme(int n);

  // Walks only every stride-th permutation, stride = m!: the permutations
  // that begin the blocks of m! terms which share their positions m+1..n.
  // The steps in between move only the first m positions, so they leave the
  // stored permutations of the higher levels as they are.
  // REQUIRES: 2 <= n <= 12, 1 <= m <= n.
  RotationScheme(int n, int m);

  // Moves to the next permutation and returns it. REQUIRES: fewer than
  // n! / stride calls so far.
  const Permutation& Next();

  // The level r of the last step: the stored permutation K_r whose r-th
  // element moved to the front.
  int level() const { return level_; }

  // n!, the number of permutations the scheme walks.
  std::uint32_t terms() const { return factorials_[n_]; }

 private:
  int n_;
  std::uint32_t stride_ = 1;
  std::uint32_t count_ = 0;
  int level_ = 0;
  std::array<std::uint32_t, kMaxOrder + 1> factorials_{};  // 1!..n!
  std::array<Permutation, kMaxOrder + 1> stored_{};        // K_1..K_n
};

// The number of pairs m < s with sigma(m) > sigma(s).
int CountInversions(int n, const Permutation& sigma);

}  // namespace lodex

#endif  // LODEX_ENGINE_CHARPOLY_SCHEME_H_
