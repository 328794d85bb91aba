// FAST: all roots of the characteristic polynomial by complex Newton
// iterations from a fixed sequence of starting points, each root refined on
// the undeflated polynomial and then divided out of the working one. An
// iteration that comes back to an earlier iterate is not followed round its
// cycle: the steps it would take are counted and their end is known. Where
// the FPU is slow on subnormal values, the steps on an iterate whose
// imaginary part has sunk below the normal range are done in integers, to
// the same bits.
#ifndef LODEX_ENGINE_ROOTS_H_
#define LODEX_ENGINE_ROOTS_H_

#include <array>

#include "engine/charpoly.h"
#include "engine/complex.h"
#include "engine/engine_state.h"

namespace lodex {

enum class FastCode {
  kSuccess = 0,
  kNoDegree = 1,       // degree below 1: no roots, not a failure
  kDegreeTooHigh = 2,  // above 36
  kNoConvergence = 3,  // seven starting points, none reached a root
  kZeroLeading = 4,    // leading coefficient exactly zero
  kNotFinite = 5,      // a root left the extended range
};

struct FastOutcome {
  FastCode code = FastCode::kSuccess;
  // The roots in the order found, 1..count; a complex root is followed by
  // its conjugate.
  std::array<Complex, kMaxOrder + 1> roots{};
  int count = 0;
  // Newton steps taken on the working polynomial for root k (0 for a root
  // at exactly zero, which needs none).
  std::array<int, kMaxOrder + 1> steps{};
  // Steps counted (in `steps` or in a refinement) but not taken, because
  // the iteration was going round a cycle.
  long skipped_steps = 0;
  // Steps taken in integers, off the FPU's subnormal arithmetic.
  long integer_steps = 0;
};

// How the search takes its Newton steps. Every choice gives the same roots,
// bit for bit, and the same step counts; only the time differs.
struct RootSearchWay {
  // Count the steps that only go round a cycle of iterates without taking
  // them.
  bool skip_cycles = true;
  // Where an iterate has a part far below the normal range, the steps are
  // done in integers (soft_extended.h) instead of the FPU's subnormal
  // arithmetic: always, never, or where this processor's FPU is slow at it.
  enum class Subnormals { kWhereFaster, kInIntegers, kOnFpu };
  Subnormals subnormals = Subnormals::kWhereFaster;
};

// The search itself. `poly` slot k holds the coefficient of z^(k-1),
// k = 1..n+1. REQUIRES: n <= 12.
FastOutcome FindRoots(int n, const CharPolyCoefs& poly,
                      const RootSearchWay& way = {});

// The search with every Newton step taken on the FPU, kept as the reference
// that FindRoots must match root for root, bit for bit and step for step
// (its skipped_steps is always 0).
FastOutcome FindRootsPlain(int n, const CharPolyCoefs& poly);

// Runs the search on state.CharPoly. On success writes Lambda[1..N] in the
// order found and sets StatusText to "Making roots"; otherwise sets
// "Error in Fast" and leaves Lambda as it was.
void FAST(EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_ROOTS_H_
