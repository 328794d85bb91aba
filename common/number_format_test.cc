/*
 * Checks the exponent form, the fixed form and the integer form against literal texts. The cases
 * centre on signs of zero, rounding that carries into a new digit, and the ends of the long double
 * range.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "common/value_reader.h"

namespace lodex {
namespace {

long double Read(const char* text) { return *ParseReal(text); }

// 9.9999999999999996 has more than 15 digits and rounds up to 10, so the exponent must rise to 1;
// 9.99999999999994 has exactly 15 and stays.
TEST(FormatE23, Cases) {
  struct Case {
    long double value;
    const char* expected;
  } cases[] = {
      {0.0L, " 0.00000000000000E+0000"},
      {-0.0L, " 0.00000000000000E+0000"},
      {1.0L, " 1.00000000000000E+0000"},
      {-0.0025L, "-2.50000000000000E-0003"},
      {15.0L, " 1.50000000000000E+0001"},
      {Read("9.9999999999999996"), " 1.00000000000000E+0001"},
      {Read("9.99999999999994"), " 9.99999999999994E+0000"},
      {Read("-999999999999999.5"), "-1.00000000000000E+0015"},
      {Read("1.234567890123456789e-300"), " 1.23456789012346E-0300"},
      {Read("1e4000"), " 1.00000000000000E+4000"},
      {Read("-3.3e-4000"), "-3.30000000000000E-4000"},
      {LDBL_MAX, " 1.18973149535723E+4932"},
      {LDBL_TRUE_MIN, " 3.64519953188247E-4951"},
      {0.1L, " 1.00000000000000E-0001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatE23(c.value), c.expected) << "value " << c.expected;
    EXPECT_EQ(FormatE23(c.value).size(), 23u);
  }
}

TEST(FormatE23, ReadsBackToFifteenDigits) {
  for (long double v : {1.0L / 3, -2.0L / 7, 6.02214076e23L, 1e-10L / 3}) {
    // Skips the sign position and puts the sign back by multiplication.
    const long double back = Read(FormatE23(v).c_str() + 1) * (v < 0 ? -1 : 1);
    // Rounding to 14 decimals moves a mantissa by at most 5e-15, within the tolerance.
    EXPECT_NEAR(static_cast<double>(back / v), 1.0, 1e-14);
  }
}

// Width is a minimum, applied after the sign of a zero is dropped: 1.5 with 10 decimals takes 12
// characters and gets 8 blanks to reach 20, while 123.457 keeps its 7 characters in a width of 5.
TEST(FormatFixed, Cases) {
  struct Case {
    long double value;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {1.5L, 20, 10, "        1.5000000000"},
      {-1.5L, 20, 10, "       -1.5000000000"},
      {0.0L, 6, 4, "0.0000"},
      {-0.0L, 6, 4, "0.0000"},
      {-0.00001L, 6, 4, "0.0000"},
      {123.4567L, 5, 3, "123.457"},  // never cut
      {-2.0L, 15, 7, "     -2.0000000"},
      {0.25L, 5, 3, "0.250"},
      {1e25L, 20, 10, "10000000000000000000000000.0000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected);
  }
}

TEST(FormatInt, NoLeadingBlanks) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(12), "12");
  EXPECT_EQ(FormatInt(-3), "-3");
}

}  // namespace
}  // namespace lodex
