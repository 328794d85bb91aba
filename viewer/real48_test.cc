#include "viewer/real48.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lodex {
namespace {

TEST(Real48Test, StoresFortyBitSignificands) {
  struct Case {
    long double in, stored;
  } cases[] = {
      {1.0L, 1.0L},
      {0.25L, 0.25L},
      {-12.5L, -12.5L},
      {1e9L, 1e9L},
      // 1 + 2^-39 is the last bit kept; 2^-40 is a tie and goes to even.
      {1.0L + 0x1p-39L, 1.0L + 0x1p-39L},
      {1.0L + 0x1p-40L, 1.0L},
      {1.0L + 0x3p-40L, 1.0L + 0x2p-39L},
      {1.0L + 0x1p-40L + 0x1p-60L, 1.0L + 0x1p-39L},
      // Below the smallest magnitude there is only zero.
      {0x1p-129L, 0.0L},
      {0x1p-128L, 0x1p-128L},
      {1e300L, Real48::kMax},
      {-1e300L, -Real48::kMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<long double>(Real48(c.in)), c.stored)
        << static_cast<double>(c.in);
  }
}

TEST(Real48Test, DecimalFractionsKeepAboutTwelveDigits) {
  // 0.1 is not exact: the stored value is the 40-bit neighbour, which
  // differs from the 64-bit one but stays within 2^-40 relative.
  const long double stored = Real48(0.1L);
  EXPECT_NE(stored, 0.1L);
  EXPECT_LT(std::fabs(stored - 0.1L), 0.1L * 0x1p-40L);
  EXPECT_EQ(Real48(stored), stored);  // storing again changes nothing
}

TEST(Real48Test, ArithmeticRunsInExtendedAndRoundsOnStore) {
  const Real48 big = 1.0L;
  const Real48 tiny = 0x1p-45L;
  // In extended the sum keeps the small part until it is stored.
  const long double extended = big + tiny - big;
  EXPECT_EQ(extended, 0x1p-45L);
  const Real48 stored = big + tiny;
  EXPECT_EQ(stored - big, 0.0L);
}

TEST(Real48Test, FitsTellsWhatTheExponentCanHold) {
  EXPECT_TRUE(Real48::Fits(0));
  EXPECT_TRUE(Real48::Fits(1.7e38L));
  EXPECT_TRUE(Real48::Fits(-1.7e38L));
  EXPECT_TRUE(Real48::Fits(1e-50L));  // becomes zero, as stored
  EXPECT_FALSE(Real48::Fits(1.8e38L));
  EXPECT_FALSE(Real48::Fits(INFINITY));
  EXPECT_FALSE(Real48::Fits(NAN));
}

}  // namespace
}  // namespace lodex
