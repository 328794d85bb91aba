#include "viewer/real48.h"

#include <cmath>

namespace lodex {
namespace {

// The nearest value with a 40-bit significand, before the exponent's range
// is applied. nearbyint rounds half to even in the default rounding mode,
// and the 40-bit integer is exact in a long double's 64-bit significand.
long double RoundSignificand(long double v) {
  int exponent = 0;
  const long double mantissa = std::frexp(v, &exponent);  // 0.5 <= |m| < 1
  return std::ldexp(std::nearbyint(std::ldexp(mantissa, 40)), exponent - 40);
}

}  // namespace

long double Real48::Round(long double v) {
  if (v == 0 || std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? kMax : -kMax;
  const long double rounded = RoundSignificand(v);
  const long double magnitude = std::fabs(rounded);
  if (magnitude < kMin) return 0;
  if (magnitude > kMax) return rounded > 0 ? kMax : -kMax;
  return rounded;
}

bool Real48::Fits(long double v) {
  if (std::isnan(v) || std::isinf(v)) return false;
  return v == 0 || std::fabs(RoundSignificand(v)) <= kMax;
}

}  // namespace lodex
