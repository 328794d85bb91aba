#include "scheme/scheme_signals.h"

#include <gtest/gtest.h>

#include "common/cp866.h"

namespace lodex {
namespace {

// k1..k14 = 1..14 and f7 = 0.5: every value below is exact in binary, so
// the hand-computed figures must come out to the bit.
std::array<long double, kCoefficientCount + 1> Coefficients() {
  std::array<long double, kCoefficientCount + 1> k{};
  for (int i = 1; i <= 14; ++i) k[i] = i;
  k[15] = 0.5L;
  for (int i = 16; i <= 20; ++i) k[i] = 100 + i;  // T1..T6, not used
  return k;
}

TEST(SchemeSignals, TheTwentyTwoFormulasForOrdersEightAndSix) {
  // x_N = 8, x_(N-1) = 7, x_(N-2) = 6, x_(N-3) = 5, x_(N-4) = 4, x_1 = 1;
  // x2 and x3 (the correction's states) enter no signal.
  const std::vector<long double> eight = {0, 1, -99, -99, 4, 5, 6, 7, 8};
  const long double want8[] = {
      8,        8,        7,       6,   -8, 96, 91,   -16,  14, 187, 1489.5L,
      -1318.5L, -3955.5L, 1039.5L, 450, 40, 4,  2.5L, 1.5L, 5,  45,  1};
  // The reduced variant keeps x1, x4 .. x8 as x1 .. x6.
  const std::vector<long double> six = {0, 1, 2, 3, 4, 5, 6};
  const long double want6[] = {
      6,       6,        5,      4,   -10, 72, 65,   -20,  14, 137, 616.5L,
      -499.5L, -1498.5L, 346.5L, 270, 24,  2,  1.5L, 0.5L, 3,  27,  1};
  const auto k = Coefficients();
  for (int p = 1; p <= 22; ++p) {
    EXPECT_EQ(SignalValue(p, eight, 8, k), want8[p - 1]) << "point " << p;
    EXPECT_EQ(SignalValue(p, six, 6, k), want6[p - 1]) << "point " << p;
  }
}

TEST(SchemeSignals, CaptionsAreSevenCharactersWithTheirQuotes) {
  for (int p = 1; p <= 22; ++p) EXPECT_EQ(SignalCaption(p).size(), 7u) << p;
  EXPECT_EQ(SignalCaption(1), "  M_d  ");
  EXPECT_EQ(SignalCaption(2), " a_d\"\" ");
  EXPECT_EQ(SignalCaption(3), "  a_d\" ");
  EXPECT_EQ(SignalCaption(14), "da_o\"\"o");
  EXPECT_EQ(SignalCaption(22), "alpha_o");
}

}  // namespace
}  // namespace lodex
