#include "engine/roots.h"

#include <cmath>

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

// Polishes a root of the working polynomial on the undeflated one, so that
// the rounding of earlier deflations does not carry into it.
Complex Refine(const DescendingPoly& r, int deg_r, Complex unrefined) {
  Complex z = unrefined;
  for (int steps = 0; steps < kStepsPerAttempt;) {
    const Step s = NewtonStep(r, deg_r, z);
    if (s == Step::kZeroDerivative) return unrefined;
    if (s == Step::kConverged) return z;
    ++steps;
    // Once an iterate has left the extended range every later one is NaN;
    // stopping here gives the same (failed) root sooner.
    if (!IsFinite(z)) return z;
  }
  return z;
}

}  // namespace

FastOutcome FindRoots(int n, const CharPolyCoefs& poly) {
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
  const DescendingPoly r0 = b;
  int deg = n;
  int deg_r = n;

  while (deg > 0) {
    Complex start{kSeedX, kSeedY};
    int starts = 0;
    int steps_on_b = 0;
    bool zero_root = false;
    Complex z;
    for (bool found = false; !found;) {
      start = Complex{-10 * start.im, -10 * start.re};
      z = start;
      ++starts;
      for (int steps = 0;;) {
        if (b[deg + 1] == 0) {
          zero_root = true;
          z = Complex{0, 0};
          found = true;
          break;
        }
        const Step s = NewtonStep(b, deg, z);
        // A zero derivative ends the attempt without counting it against
        // the limit of starts.
        if (s == Step::kZeroDerivative) break;
        ++steps_on_b;
        if (s == Step::kConverged) {
          found = true;
          break;
        }
        ++steps;
        // A non-finite iterate stays NaN to the step limit; it is ended now
        // with the same outcome.
        if (steps >= kStepsPerAttempt || !IsFinite(z)) {
          if (starts < kStartsPerRoot) break;
          out.code = FastCode::kNoConvergence;
          return out;
        }
      }
    }
    if (zero_root) {
      // R loses its zero constant term with the root.
      --deg_r;
    } else {
      z = Refine(r0, deg_r, z);
    }
    if (!IsFinite(z)) {
      out.code = FastCode::kNotFinite;
      return out;
    }
    long double x = z.re;
    long double y = z.im;
    // A root at exactly zero, and the last root of the working polynomial,
    // are real whatever the test on y says: a quadratic factor would remove
    // a root that is not there.
    const bool is_complex =
        deg >= 2 && y != 0 && std::fabs(y) >= kComplexRatio * std::fabs(x);
    long double a;
    long double d;
    if (is_complex) {
      a = 2 * x;
      d = x * x + y * y;
      deg -= 2;
    } else {
      y = 0;
      a = x;
      d = 0;
      deg -= 1;
    }
    b[2] = b[2] + a * b[1];
    for (int i = 2; i <= deg; ++i)
      b[i + 1] = b[i + 1] + a * b[i] - d * b[i - 1];

    out.roots[++out.count] = Complex{x, y};
    out.steps[out.count] = steps_on_b;
    if (is_complex) {
      out.roots[++out.count] = Complex{x, -y};
      out.steps[out.count] = 0;
    }
  }
  return out;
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
