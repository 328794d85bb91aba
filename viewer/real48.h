// The viewer's reals: 48 bits each, an 8-bit exponent, a sign and a 39-bit
// mantissa (40 significant bits with the hidden one). A value is rounded to
// that form whenever it is stored; arithmetic runs in extended precision,
// since a Real48 turns into a long double wherever it takes part in an
// expression and back, rounded, wherever a result is assigned to one.
#ifndef LODEX_VIEWER_REAL48_H_
#define LODEX_VIEWER_REAL48_H_

#include "common/graph_table.h"

namespace lodex {

class Real48 {
 public:
  // The range of the 8-bit exponent: the smallest and largest magnitudes.
  static constexpr long double kMin = 0x1p-128L;
  // The largest is the one the shell holds the graph table's values to.
  static constexpr long double kMax = kGraphValueLimit;

  constexpr Real48() = default;
  // Rounds to the nearest 40-bit significand, ties to even. A magnitude
  // below kMin becomes 0; one above kMax becomes +-kMax (the viewer checks
  // what it reads with Fits, so only an intermediate could get there).
  // Implicit both ways on purpose: a store rounds, an expression computes
  // in extended, as the viewer's arithmetic requires.
  Real48(long double v) : value_(Round(v)) {}      // NOLINT
  operator long double() const { return value_; }  // NOLINT

  // True when `v` rounds to a value within the range.
  static bool Fits(long double v);
  static long double Round(long double v);

 private:
  long double value_ = 0;
};

}  // namespace lodex

#endif  // LODEX_VIEWER_REAL48_H_
