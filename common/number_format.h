// The number forms of the exchanged files and of the report. Every program
// writes its numbers through these, so the files agree to the last byte.
#ifndef LODEX_COMMON_NUMBER_FORMAT_H_
#define LODEX_COMMON_NUMBER_FORMAT_H_

#include <string>

namespace lodex {

// The 23-character exponent form: sign position (' ' or '-'), one digit, '.',
// 14 digits, 'E', exponent sign, 4 exponent digits, e.g.
// " 1.50000000000000E+0001". The mantissa is rounded to 15 significant
// digits from the exact extended value. Zero and negative zero give
// " 0.00000000000000E+0000". REQUIRES: v is finite.
std::string FormatE23(long double v);

// Fixed point with `decimals` digits after the point, right-aligned in at
// least `width` characters; never cut, minus directly before the digits.
// Negative zero (also a negative value that rounds to zero) prints unsigned.
// REQUIRES: v is finite.
std::string FormatFixed(long double v, int width, int decimals);

// An integer without leading blanks.
std::string FormatInt(long long v);

// The shortest form with at most `digits` significant digits (printf's
// %.*Lg), as the CSV outputs write their numbers: 18 digits keep an
// extended value, 15 are the motion file's, 12 a chart's.
std::string FormatSignificant(long double v, int digits);

}  // namespace lodex

#endif  // LODEX_COMMON_NUMBER_FORMAT_H_
