#include "engine/soft_extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace lodex {
namespace {

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// A value from its sign, biased exponent and significand, as stored.
long double Make(bool negative, int field, std::uint64_t m) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint16_t top =
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field);
  std::memcpy(bytes, &m, 8);
  std::memcpy(bytes + 8, &top, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// Every operation, on the integer path and on the guarded one, against the
// FPU.
void ExpectAsTheFpu(long double a, long double b) {
  SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " , " << b);
  EXPECT_TRUE(SameBits(SoftMul(a, b), a * b)) << "*";
  EXPECT_TRUE(SameBits(TinyMul(a, b), a * b)) << "*";
  EXPECT_TRUE(SameBits(SoftAdd(a, b), a + b)) << "+";
  EXPECT_TRUE(SameBits(TinyAdd(a, b), a + b)) << "+";
  EXPECT_TRUE(SameBits(TinySub(a, b), a - b)) << "-";
  if (b != 0) {
    EXPECT_TRUE(SameBits(SoftDiv(a, b), a / b)) << "/";
    EXPECT_TRUE(SameBits(TinyDiv(a, b), a / b)) << "/";
  }
  EXPECT_EQ(TinyLess(a, b), a < b);
  EXPECT_EQ(IsExactZero(a), a == 0);
}

// The cases where rounding below the normal range is decided: ties at the
// least subnormal, a carry into the least normal value, a cancellation to
// zero, the signs of zeros; a sum whose rounding the lost bits of the
// smaller operand decide, and results that leave the range at the top.
TEST(SoftExtended, EdgesOfTheRangeAsTheFpu) {
  const long double least = std::numeric_limits<long double>::denorm_min();
  const long double normal = LDBL_MIN;
  const long double below_normal = Make(false, 0, ~std::uint64_t{0} >> 1);
  const struct {
    long double a, b;
  } cases[] = {
      {least, 0.5L},                     // a tie, to even: zero
      {least, 1.5L},                     // a tie, to even: two
      {least * 5, 0.5L},                 // 2.5: two
      {least * 7, 0.5L},                 // 3.5: four
      {below_normal, 1 + LDBL_EPSILON},  // carried into the least normal
      {normal, -below_normal},           // their difference: the least
      {normal, -normal},                 // a cancellation: +0
      {-0.0L, -0.0L},                    // -0 stays
      {-0.0L, least},                    // a zero and a subnormal
      {least, -0.0L},
      {normal, 0.25L},  // a normal value made subnormal
      {normal * 3, 1 / 3.0L},
      {least * 12345, 1e10L},  // a subnormal made normal
      {1e-4000L, 1e-900L},     // a product of normals underflows
      {1e-4000L, 1e900L},      // a quotient underflows
      // Just below a tie: the bits of the smaller operand that fall off
      // in the alignment decide.
      {1 + LDBL_EPSILON, -(LDBL_EPSILON / 2) * (1 + LDBL_EPSILON)},
      {1 + LDBL_EPSILON, (LDBL_EPSILON / 2) * (1 + LDBL_EPSILON)},
      {LDBL_MAX, 2},  // overflow: infinity
      {LDBL_MAX, 0.5L},
  };
  for (const auto& c : cases) {
    ExpectAsTheFpu(c.a, c.b);
    ExpectAsTheFpu(c.b, c.a);
  }
}

// Random operands near and below the normal range, and products, sums and
// quotients that cross it, against the FPU.
TEST(SoftExtended, RandomOperandsAsTheFpu) {
  std::mt19937_64 rng(21);
  // A value with a biased exponent in [low, high]; 0 makes it subnormal.
  // Significands with many trailing zero bits make exact ties likely.
  const auto random = [&](int low, int high) {
    const int field = low + static_cast<int>(rng() % (high - low + 1));
    std::uint64_t m = rng();
    switch (rng() % 3) {
      case 0:
        m &= 0xffffffff00000000u;
        break;
      case 1:
        m = (m & 0xff) << (rng() % 56);
        break;
      default:
        break;
    }
    m = field == 0 ? m >> (1 + rng() % 63) : m | std::uint64_t{1} << 63;
    return Make((rng() & 1) != 0, field, m);
  };
  for (int i = 0; i < 20000; ++i) {
    const int f = static_cast<int>(rng() % 16400);
    const long double pairs[][2] = {
        {random(0, 3), random(16300, 16500)},  // subnormal times about 1
        {random(0, 70), random(0, 70)},        // both near the bottom
        {random(f, f + 60), random(16383 - f - 60 > 0 ? 16383 - f - 60 : 0,
                                   16383 - f + 60)},  // product near 2^-16382
        {random(0, 32766), random(0, 32766)},         // anywhere
    };
    for (const auto& p : pairs) {
      ExpectAsTheFpu(p[0], p[1]);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A sum that is exactly zero in round to nearest is -0 only when both
// operands are -0: two zeros of either sign, and a value with its own
// negation, on the integer path and on the guarded one.
TEST(SoftExtended, ExactZeroSumsTakeTheSignOfTwoNegativeZeros) {
  const long double least = std::numeric_limits<long double>::denorm_min();
  const long double subnormal = Make(false, 0, 0x123456789abcdefu);
  const struct {
    long double a, b;
    bool negative;
  } cases[] = {
      {+0.0L, +0.0L, false},          {-0.0L, -0.0L, true},
      {+0.0L, -0.0L, false},          {-0.0L, +0.0L, false},
      {least, -least, false},         {-least, least, false},
      {subnormal, -subnormal, false}, {-subnormal, subnormal, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hexfloat << c.a << " + " << c.b);
    for (const long double sum :
         {SoftAdd(c.a, c.b), TinyAdd(c.a, c.b), TinySub(c.a, -c.b)}) {
      EXPECT_TRUE(IsExactZero(sum)) << std::hexfloat << sum;
      EXPECT_TRUE(SameBits(sum, c.negative ? -0.0L : 0.0L))
          << std::hexfloat << sum;
    }
  }
}

}  // namespace
}  // namespace lodex
