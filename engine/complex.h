// The engine's complex number and its four operations. The operations are
// written out part by part, without scaling and without a zero test, because
// the last bits of every result depend on the exact order of the products and
// sums; the callers test their pivots before they divide.
#ifndef LODEX_ENGINE_COMPLEX_H_
#define LODEX_ENGINE_COMPLEX_H_

#include <cmath>
#include <cstdint>

#include "common/motion_formulas.h"  // EpsZero

namespace lodex {

struct Complex {
  long double re = 0;
  long double im = 0;
};

// (a + jb)(c + jd) = (ac - bd) + j(ad + bc).
inline Complex CMul(Complex x, Complex y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// ((ac + bd) + j(bc - ad)) / (c^2 + d^2), each part divided by the same sum.
inline Complex CDiv(Complex x, Complex y) {
  const long double den = y.re * y.re + y.im * y.im;
  return {(x.re * y.re + x.im * y.im) / den, (x.im * y.re - x.re * y.im) / den};
}

inline Complex CAdd(Complex x, Complex y) { return {x.re + y.re, x.im + y.im}; }
inline Complex CSub(Complex x, Complex y) { return {x.re - y.re, x.im - y.im}; }

inline bool IsFinite(Complex x) {
  return std::isfinite(x.re) && std::isfinite(x.im);
}

// m! as a 32-bit integer; 1 for m of 0 or less. 12! still fits.
inline std::int32_t Factorial(int m) {
  std::int32_t f = 1;
  for (int k = 2; k <= m; ++k) f *= k;
  return f;
}

// Both parts below EpsZero.
inline bool IsNegligible(Complex x) {
  return std::fabs(x.re) < EpsZero && std::fabs(x.im) < EpsZero;
}

// At least one part above EpsZero. A part of exactly EpsZero makes a value
// neither negligible nor usable; the eliminations rely on both tests as they
// are.
inline bool IsUsable(Complex x) {
  return std::fabs(x.re) > EpsZero || std::fabs(x.im) > EpsZero;
}

}  // namespace lodex

#endif  // LODEX_ENGINE_COMPLEX_H_
