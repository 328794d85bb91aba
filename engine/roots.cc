#include "engine/roots.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/soft_extended.h"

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

// The arithmetic of a Newton step: the FPU's own operations, or the same
// operations done in integers wherever an operand or a result is subnormal
// (see soft_extended.h). Both give the same bits.
struct FpuOps {
  static long double Mul(long double a, long double b) { return a * b; }
  static long double Add(long double a, long double b) { return a + b; }
  static long double Sub(long double a, long double b) { return a - b; }
  static long double Div(long double a, long double b) { return a / b; }
  static bool IsZero(long double a) { return a == 0; }
  static bool Below(long double a, long double bound) { return a < bound; }
};
struct TinyOps {
  static long double Mul(long double a, long double b) { return TinyMul(a, b); }
  static long double Add(long double a, long double b) { return TinyAdd(a, b); }
  static long double Sub(long double a, long double b) { return TinySub(a, b); }
  static long double Div(long double a, long double b) { return TinyDiv(a, b); }
  static bool IsZero(long double a) { return IsExactZero(a); }
  static bool Below(long double a, long double bound) {
    return TinyLess(a, bound);
  }
};

// One Newton step on p of degree deg. P and P' are summed by rising powers
// of z, so that each coefficient meets the power it multiplies only once.
// The products and sums are those of CMul, CAdd and CDiv, in their order.
template <class Ops>
Step NewtonStepWith(const DescendingPoly& p, int deg, Complex& z) {
  Complex value{p[deg + 1], 0};
  Complex slope{0, 0};
  Complex power{1, 0};
  for (int k = 1; k <= deg; ++k) {
    const long double c = p[deg - k + 1];
    const long double kc = Ops::Mul(k, c);
    slope = {Ops::Add(slope.re, Ops::Mul(kc, power.re)),
             Ops::Add(slope.im, Ops::Mul(kc, power.im))};
    power = {Ops::Sub(Ops::Mul(z.re, power.re), Ops::Mul(z.im, power.im)),
             Ops::Add(Ops::Mul(z.re, power.im), Ops::Mul(z.im, power.re))};
    value = {Ops::Add(value.re, Ops::Mul(c, power.re)),
             Ops::Add(value.im, Ops::Mul(c, power.im))};
  }
  if (Ops::IsZero(slope.re) && Ops::IsZero(slope.im)) {
    return Step::kZeroDerivative;
  }
  // -P times the conjugate of P', over |P'|^2: CDiv term for term.
  const Complex minus{-value.re, -value.im};
  const long double den =
      Ops::Add(Ops::Mul(slope.re, slope.re), Ops::Mul(slope.im, slope.im));
  const Complex dz{Ops::Div(Ops::Add(Ops::Mul(minus.re, slope.re),
                                     Ops::Mul(minus.im, slope.im)),
                            den),
                   Ops::Div(Ops::Sub(Ops::Mul(minus.im, slope.re),
                                     Ops::Mul(minus.re, slope.im)),
                            den)};
  z = {Ops::Add(z.re, dz.re), Ops::Add(z.im, dz.im)};
  if (Ops::Below(Ops::Add(std::fabs(dz.re), std::fabs(dz.im)), kConvergence)) {
    return Step::kConverged;
  }
  return Step::kGoOn;
}

// A part of the iterate far below every normal value but not zero: the
// imaginary part of an iterate on a real root sinks there, and the products
// with it are subnormal.
bool HasTinyPart(const Complex& z) {
  return (IsTinyOrZero(z.re) && !IsExactZero(z.re)) ||
         (IsTinyOrZero(z.im) && !IsExactZero(z.im));
}

// RootSearchWay, decided, and where the steps in integers are counted.
struct Way {
  bool skip_cycles = false;
  bool tiny_in_integers = false;
  long* integer_steps = nullptr;
};

// The step on the FPU, or in integers where the iterate has a tiny part.
Step NewtonStep(const DescendingPoly& p, int deg, Complex& z, const Way& way) {
  if (way.tiny_in_integers && HasTinyPart(z)) {
    ++*way.integer_steps;
    return NewtonStepWith<TinyOps>(p, deg, z);
  }
  return NewtonStepWith<FpuOps>(p, deg, z);
}

// Whether this FPU's subnormal arithmetic is slow enough that the integer
// path beats it: some processors take a microcode assist of a hundred
// cycles and more for every subnormal operand or result, others none. Timed
// once per process on a short chain of products, the best of a few tries;
// the answer changes no result, only the time.
bool FpuIsSlowOnSubnormals() {
  static const bool slow = [] {
    const auto time_chain = [](long double start) {
      double best = 1e9;
      for (int attempt = 0; attempt < 5; ++attempt) {
        volatile long double x = start;
        const auto begin = std::chrono::steady_clock::now();
        for (int k = 0; k < 200; ++k) x = x * 0.75L + x * 0.25L;
        best = std::min(best, std::chrono::duration<double>(
                                  std::chrono::steady_clock::now() - begin)
                                  .count());
      }
      return best;
    };
    // The chain keeps its value: both are whole steps of its unit.
    const double subnormal =
        time_chain(std::numeric_limits<long double>::denorm_min() * 0x1p40L);
    const double normal = time_chain(1);
    // A step in integers costs about fifteen on the FPU at full speed, and
    // about half the operations of a step on a tiny iterate meet
    // subnormals.
    return subnormal > 30 * normal;
  }();
  return slow;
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
// With `way.skip_cycles` the steps that only go round a cycle are counted
// but not taken. A step depends on nothing but the bits of the iterate
// (either arithmetic gives the same), so once an iterate comes back every
// later one is known: the cycle repeats, none of its steps converges or
// leaves the range, and the run ends at the step limit on the iterate that
// the remaining steps, taken modulo the cycle's length, reach. Repeats are
// found by Brent's method: the iterate is saved after the steps 1, 3, 7, 15...,
// and each later one is compared with the last one saved, so a cycle is found
// within about twice the steps it takes to enter it and go round it once.
NewtonRun RunNewton(const DescendingPoly& p, int deg, Complex z,
                    const Way& way) {
  NewtonRun run;
  Complex saved = z;
  int since_saved = 0;
  int save_interval = 1;
  for (;;) {
    if (run.steps == kStepsPerAttempt) {
      run.end = RunEnd::kStepLimit;
      break;
    }
    const Step s = NewtonStep(p, deg, z, way);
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
    if (!way.skip_cycles) continue;
    ++since_saved;
    if (SameIterate(z, saved)) {
      const int rest = (kStepsPerAttempt - run.steps) % since_saved;
      for (int k = 0; k < rest; ++k) NewtonStep(p, deg, z, way);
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
RootSearch SearchRoot(const DescendingPoly& b, int deg, const Way& way) {
  RootSearch found;
  if (b[deg + 1] == 0) {
    found.end = RootSearch::End::kZeroRoot;
    return found;
  }
  Complex start{kSeedX, kSeedY};
  for (int starts = 1;; ++starts) {
    start = NextStart(start);
    const NewtonRun attempt = RunNewton(b, deg, start, way);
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
               const Way& way, long& skipped) {
  const NewtonRun polish = RunNewton(r, deg_r, unrefined, way);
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

// The polynomials the search refuses, in the order they are told apart.
FastCode CheckPolynomial(int n, const CharPolyCoefs& poly) {
  if (poly[n + 1] == 0) return FastCode::kZeroLeading;
  if (n < 1) return FastCode::kNoDegree;
  if (n > kMaxDegree) return FastCode::kDegreeTooHigh;
  return FastCode::kSuccess;
}

// Appends a root found, and its conjugate after a complex one.
void AppendRoot(FastOutcome& out, const Factor& f, int steps) {
  out.roots[++out.count] = f.root;
  out.steps[out.count] = steps;
  if (f.is_complex) {
    out.roots[++out.count] = Complex{f.root.re, -f.root.im};
    out.steps[out.count] = 0;
  }
}

FastOutcome FindRootsWith(int n, const CharPolyCoefs& poly, const Way& way) {
  FastOutcome out;
  out.code = CheckPolynomial(n, poly);
  if (out.code != FastCode::kSuccess) return out;
  DescendingPoly b{};
  for (int k = 1; k <= n + 1; ++k) b[k] = poly[n + 2 - k];
  const DescendingPoly r = b;
  int deg = n;
  int deg_r = n;

  while (deg > 0) {
    const RootSearch found = SearchRoot(b, deg, way);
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
        z = Polish(r, deg_r, z, way, out.skipped_steps);
        break;
    }
    if (!IsFinite(z)) {
      out.code = FastCode::kNotFinite;
      return out;
    }
    const Factor f = Classify(z, deg);
    Deflate(b, deg, f);
    AppendRoot(out, f, found.steps);
  }
  return out;
}

}  // namespace

FastOutcome FindRoots(int n, const CharPolyCoefs& poly,
                      const RootSearchWay& way) {
  using Subnormals = RootSearchWay::Subnormals;
  long integer_steps = 0;
  const Way how{way.skip_cycles,
                way.subnormals == Subnormals::kInIntegers ||
                    (way.subnormals == Subnormals::kWhereFaster &&
                     FpuIsSlowOnSubnormals()),
                &integer_steps};
  FastOutcome out = FindRootsWith(n, poly, how);
  out.integer_steps = integer_steps;
  return out;
}

FastOutcome FindRootsPlain(int n, const CharPolyCoefs& poly) {
  return FindRootsWith(n, poly, Way{});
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
