#include "engine/roots.h"

#include <cmath>
#include <cstring>

namespace lodex {
namespace {

constexpr long double kSeedX = 0.00500101L;
constexpr long double kSeedY = 0.01000101L;
constexpr int kStartsPerRoot = 7;
constexpr int kStepsPerAttempt = 25000;
constexpr long double kConvergence = 1e-15L;
constexpr long double kComplexRatio = 1e-14L;
constexpr int kMaxDegree = 36;

// Coefficients in descending powers: p[1] is the leading one, p[deg+1] the
// constant term; slot 0 is unused.
using DescendingPoly = std::array<long double, kMaxOrder + 2>;

enum class Step { kConverged, kGoOn, kZeroDerivative };

// One Newton step on p of degree deg. P and P' are summed by rising powers
// of z, so that each coefficient meets the power it multiplies only once.
Step NewtonStep(const DescendingPoly& p, int deg, Complex& z) {
  Complex value{p[deg + 1], 0};
  Complex slope{0, 0};
  Complex power{1, 0};
  for (int k = 1; k <= deg; ++k) {
    const long double c = p[deg - k + 1];
    const long double kc = k * c;
    slope = CAdd(slope, Complex{kc * power.re, kc * power.im});
    power = CMul(z, power);
    value = CAdd(value, Complex{c * power.re, c * power.im});
  }
  if (slope.re == 0 && slope.im == 0) return Step::kZeroDerivative;
  // -P times the conjugate of P', over |P'|^2: that is CDiv term for term.
  const Complex dz = CDiv(Complex{-value.re, -value.im}, slope);
  z = CAdd(z, dz);
  if (std::fabs(dz.re) + std::fabs(dz.im) < kConvergence) {
    return Step::kConverged;
  }
  return Step::kGoOn;
}

// How a run of Newton steps from one iterate ended. `steps` counts the
// steps that went on, so neither the converged step nor a step stopped by a
// zero derivative; `z` is the last iterate, unchanged by a zero derivative.
enum class RunEnd { kConverged, kZeroDerivative, kNotFinite, kStepLimit };
struct NewtonRun {
  RunEnd end = RunEnd::kStepLimit;
  int steps = 0;
  Complex z;
  // Steps counted but not taken: see RunNewton.
  int skipped = 0;
};

// The same iterate: the ten bytes of each part that hold the extended value
// (the rest of a long double's storage is padding).
bool SameIterate(const Complex& a, const Complex& b) {
  return std::memcmp(&a.re, &b.re, 10) == 0 &&
         std::memcmp(&a.im, &b.im, 10) == 0;
}

// Newton steps from z until one converges, meets a zero derivative or
// leaves the extended range (every later iterate would be NaN), or until
// the step limit.
//
// With `skip_cycles` the steps that only go round a cycle are counted but
// not taken. A step depends on nothing but the bits of the iterate, so once
// an iterate comes back every later one is known: the cycle repeats, none
// of its steps converges or leaves the range, and the run ends at the step
// limit on the iterate that the remaining steps, taken modulo the cycle's
// length, reach. Repeats are found by Brent's method: the iterate is saved
// after the steps 1, 3, 7, 15..., and each later one is compared with the
// last one saved, so a cycle is found within about twice the steps it takes
// to enter it and go round it once.
NewtonRun RunNewton(const DescendingPoly& p, int deg, Complex z,
                    bool skip_cycles) {
  NewtonRun run;
  Complex saved = z;
  int since_saved = 0;
  int save_interval = 1;
  for (;;) {
    if (run.steps == kStepsPerAttempt) {
      run.end = RunEnd::kStepLimit;
      break;
    }
    const Step s = NewtonStep(p, deg, z);
    if (s == Step::kZeroDerivative) {
      run.end = RunEnd::kZeroDerivative;
      break;
    }
    if (s == Step::kConverged) {
      run.end = RunEnd::kConverged;
      break;
    }
    ++run.steps;
    if (!IsFinite(z)) {
      run.end = RunEnd::kNotFinite;
      break;
    }
    if (!skip_cycles) continue;
    ++since_saved;
    if (SameIterate(z, saved)) {
      const int rest = (kStepsPerAttempt - run.steps) % since_saved;
      for (int k = 0; k < rest; ++k) NewtonStep(p, deg, z);
      run.skipped = kStepsPerAttempt - run.steps - rest;
      run.steps = kStepsPerAttempt;
      run.end = RunEnd::kStepLimit;
      break;
    }
    if (since_saved == save_interval) {
      saved = z;
      save_interval *= 2;
      since_saved = 0;
    }
  }
  run.z = z;
  return run;
}

// The starting point of every attempt: the seed, transformed once per
// attempt, the first attempt included.
Complex NextStart(Complex start) { return {-10 * start.im, -10 * start.re}; }

// How the search for one root of the working polynomial ended.
struct RootSearch {
  enum class End { kFound, kZeroRoot, kNoConvergence } end = End::kFound;
  Complex z;        // the unrefined root
  int steps = 0;    // Newton steps over all attempts
  int skipped = 0;  // of which not taken
};

// Attempts from the starting points until one converges. A zero derivative
// ends an attempt without counting it against the limit of starts.
RootSearch SearchRoot(const DescendingPoly& b, int deg, bool skip_cycles) {
  RootSearch found;
  if (b[deg + 1] == 0) {
    found.end = RootSearch::End::kZeroRoot;
    return found;
  }
  Complex start{kSeedX, kSeedY};
  for (int starts = 1;; ++starts) {
    start = NextStart(start);
    const NewtonRun attempt = RunNewton(b, deg, start, skip_cycles);
    found.steps += attempt.steps;
    found.skipped += attempt.skipped;
    if (attempt.end == RunEnd::kConverged) {
      ++found.steps;  // the converged step counts too
      found.z = attempt.z;
      return found;
    }
    if (attempt.end != RunEnd::kZeroDerivative && starts >= kStartsPerRoot) {
      found.end = RootSearch::End::kNoConvergence;
      return found;
    }
  }
}

// Polishes a root of the working polynomial on the undeflated one, so that
// the rounding of earlier deflations does not carry into it. A zero
// derivative keeps the root as it was; the step limit takes the last
// iterate.
Complex Polish(const DescendingPoly& r, int deg_r, Complex unrefined,
               bool skip_cycles, long& skipped) {
  const NewtonRun polish = RunNewton(r, deg_r, unrefined, skip_cycles);
  skipped += polish.skipped;
  return polish.end == RunEnd::kZeroDerivative ? unrefined : polish.z;
}

// A root taken off the working polynomial: one real root, or a complex one
// with its conjugate.
struct Factor {
  Complex root;
  bool is_complex = false;
};

// A root at exactly zero, and the last root of the working polynomial, are
// real whatever the test on y says: a quadratic factor would remove a root
// that is not there. A real root keeps no imaginary part at all.
Factor Classify(Complex z, int deg) {
  const bool is_complex = deg >= 2 && z.im != 0 &&
                          std::fabs(z.im) >= kComplexRatio * std::fabs(z.re);
  if (!is_complex) z.im = 0;
  return {z, is_complex};
}

// Divides the working polynomial in place by (z - x) or by
// (z^2 - 2x z + x^2 + y^2), lowering its degree.
void Deflate(DescendingPoly& b, int& deg, const Factor& f) {
  const long double x = f.root.re;
  const long double y = f.root.im;
  long double a;
  long double d;
  if (f.is_complex) {
    a = 2 * x;
    d = x * x + y * y;
    deg -= 2;
  } else {
    a = x;
    d = 0;
    deg -= 1;
  }
  b[2] = b[2] + a * b[1];
  for (int i = 2; i <= deg; ++i) b[i + 1] = b[i + 1] + a * b[i] - d * b[i - 1];
}

FastOutcome FindRootsWith(int n, const CharPolyCoefs& poly, bool skip_cycles) {
  FastOutcome out;
  if (poly[n + 1] == 0) {
    out.code = FastCode::kZeroLeading;
    return out;
  }
  if (n < 1) {
    out.code = FastCode::kNoDegree;
    return out;
  }
  if (n > kMaxDegree) {
    out.code = FastCode::kDegreeTooHigh;
    return out;
  }
  DescendingPoly b{};
  for (int k = 1; k <= n + 1; ++k) b[k] = poly[n + 2 - k];
  const DescendingPoly r = b;
  int deg = n;
  int deg_r = n;

  while (deg > 0) {
    const RootSearch found = SearchRoot(b, deg, skip_cycles);
    out.skipped_steps += found.skipped;
    Complex z = found.z;
    switch (found.end) {
      case RootSearch::End::kNoConvergence:
        out.code = FastCode::kNoConvergence;
        return out;
      case RootSearch::End::kZeroRoot:
        // R loses its zero constant term with the root.
        --deg_r;
        break;
      case RootSearch::End::kFound:
        z = Polish(r, deg_r, z, skip_cycles, out.skipped_steps);
        break;
    }
    if (!IsFinite(z)) {
      out.code = FastCode::kNotFinite;
      return out;
    }
    const Factor f = Classify(z, deg);
    Deflate(b, deg, f);
    out.roots[++out.count] = f.root;
    out.steps[out.count] = found.steps;
    if (f.is_complex) {
      out.roots[++out.count] = Complex{f.root.re, -f.root.im};
      out.steps[out.count] = 0;
    }
  }
  return out;
}

}  // namespace

FastOutcome FindRoots(int n, const CharPolyCoefs& poly) {
  return FindRootsWith(n, poly, true);
}

FastOutcome FindRootsPlain(int n, const CharPolyCoefs& poly) {
  return FindRootsWith(n, poly, false);
}

void FAST(EngineState& state) {
  const FastOutcome found = FindRoots(state.SystemOrder, state.CharPoly);
  if (found.code != FastCode::kSuccess && found.code != FastCode::kNoDegree) {
    SetStatus(state, status::kFastFailed);
    return;
  }
  for (int k = 1; k <= found.count; ++k) state.Lambda[k] = found.roots[k];
  SetStatus(state, status::kRootsDone);
}

}  // namespace lodex
