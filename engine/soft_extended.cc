#include "engine/soft_extended.h"

#include <cstdint>
#include <cstring>

namespace lodex {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// The extended format: a 64-bit significand with its integer bit, a 15-bit
// biased exponent and a sign. A finite value is m * 2^exp with
// exp = max(E, 1) - 16446, so that a subnormal (E = 0) has the exponent of
// the smallest normal values and the least one is 2^-16445.
constexpr int kBias = 16383;
constexpr int kExpShift = kBias + 63;
constexpr int kLeastExp = 1 - kExpShift;
constexpr int kMaxField = 0x7fff;

struct Parts {
  bool negative = false;
  int field = 0;  // the biased exponent as stored
  u64 m = 0;
  int Exp() const { return (field == 0 ? 1 : field) - kExpShift; }
  bool IsZero() const { return field == 0 && m == 0; }
  bool IsSubnormal() const { return field == 0 && m != 0; }
  bool IsSpecial() const { return field == kMaxField; }
};

Parts Unpack(long double x) {
  unsigned char bytes[10];
  std::memcpy(bytes, &x, 10);
  Parts p;
  std::memcpy(&p.m, bytes, 8);
  std::uint16_t top;
  std::memcpy(&top, bytes + 8, 2);
  p.negative = (top >> 15) != 0;
  p.field = top & kMaxField;
  return p;
}

long double Pack(bool negative, int field, u64 m) {
  const std::uint16_t top =
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &m, 8);
  std::memcpy(bytes + 8, &top, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

int BitLength(u128 v) {
  const u64 high = static_cast<u64>(v >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const u64 low = static_cast<u64>(v);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// The extended value nearest to (mag + f) * 2^exp, ties to even, where f is
// a fraction in (0, 1) when `sticky` and 0 otherwise. REQUIRES: with
// `sticky`, mag has at least 66 bits, so that f lies below the rounding
// position.
long double Round(bool negative, u128 mag, int exp, bool sticky) {
  const int length = BitLength(mag);
  int shift = length - 64;
  if (exp + shift < kLeastExp) shift = kLeastExp - exp;
  u128 kept;
  if (shift <= 0) {
    kept = mag << -shift;
  } else {
    kept = shift >= 128 ? 0 : mag >> shift;
    const int below = shift - 1;  // the bits under the rounding position
    const bool half = below < 128 && ((mag >> below) & 1) != 0;
    bool rest = sticky;
    if (below >= 128) {
      rest = rest || mag != 0;
    } else if (below > 0) {
      rest = rest || (mag & ((u128{1} << below) - 1)) != 0;
    }
    if (half && (rest || (kept & 1) != 0)) ++kept;
  }
  int result_exp = exp + shift;
  if (kept >> 64 != 0) {  // rounded up to 2^64
    kept >>= 1;
    ++result_exp;
  }
  const u64 m = static_cast<u64>(kept);
  if (m >> 63 == 0) return Pack(negative, 0, m);  // subnormal or zero
  const int field = result_exp + kExpShift;
  if (field >= kMaxField) return Pack(negative, kMaxField, u64{1} << 63);
  return Pack(negative, field, m);
}

// Shifts a subnormal's significand up to its integer bit, lowering its
// exponent to match.
void Normalize(u64& m, int& exp) {
  const int lead = __builtin_clzll(m);
  m <<= lead;
  exp -= lead;
}

}  // namespace

long double SoftMul(long double a, long double b) {
  const Parts x = Unpack(a);
  const Parts y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (x.m == 0 || y.m == 0) return Pack(negative, 0, 0);
  return Round(negative, u128{x.m} * y.m, x.Exp() + y.Exp(), false);
}

long double SoftAdd(long double a, long double b) {
  Parts x = Unpack(a);
  Parts y = Unpack(b);
  if (x.IsZero() && y.IsZero()) {
    return Pack(x.negative && y.negative, 0, 0);
  }
  if (y.IsZero()) return a;
  if (x.IsZero()) return b;
  if (x.Exp() < y.Exp()) {
    const Parts t = x;
    x = y;
    y = t;
  }
  // 62 bits of room below each significand: a sum stays under 2^127, and
  // when the smaller operand loses bits to the alignment the larger one
  // (normal then) has more than 66 bits above them.
  const int exp = x.Exp() - 62;
  const u128 big = u128{x.m} << 62;
  u128 small = u128{y.m} << 62;
  bool sticky = false;
  const int gap = x.Exp() - y.Exp();
  if (gap >= 128) {
    sticky = small != 0;
    small = 0;
  } else if (gap > 0) {
    sticky = (small & ((u128{1} << gap) - 1)) != 0;
    small >>= gap;
  }
  if (x.negative == y.negative)
    return Round(x.negative, big + small, exp, sticky);
  // The lost bits of the smaller operand are taken off the larger one: the
  // difference lies between big - small - 1 and big - small.
  if (big >= small) {
    u128 mag = big - small;
    if (sticky) --mag;
    if (mag == 0 && !sticky) return Pack(false, 0, 0);
    return Round(x.negative, mag, exp, sticky);
  }
  return Round(y.negative, small - big, exp, false);  // gap is 0 here
}

long double SoftDiv(long double a, long double b) {
  const Parts x = Unpack(a);
  const Parts y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (x.m == 0) return Pack(negative, 0, 0);
  u64 mx = x.m;
  u64 my = y.m;
  int ex = x.Exp();
  int ey = y.Exp();
  Normalize(mx, ex);
  Normalize(my, ey);
  // 66 bits of the quotient of two significands in [2^63, 2^64), by long
  // division, and whether anything remains.
  const u128 numerator = u128{mx} << 64;
  u128 quotient = numerator / my;
  u128 remainder = numerator % my;
  remainder <<= 2;
  quotient = (quotient << 2) | (remainder / my);
  remainder %= my;
  return Round(negative, quotient, ex - ey - 66, remainder != 0);
}

long double TinyMul(long double a, long double b) {
  const Parts x = Unpack(a);
  const Parts y = Unpack(b);
  if (x.IsSpecial() || y.IsSpecial() ||
      (!x.IsSubnormal() && !y.IsSubnormal() &&
       (x.IsZero() || y.IsZero() ||
        x.field + y.field - 2 * kBias >= 1 - kBias))) {
    return a * b;
  }
  return SoftMul(a, b);
}

long double TinyAdd(long double a, long double b) {
  const Parts x = Unpack(a);
  const Parts y = Unpack(b);
  if (x.IsSpecial() || y.IsSpecial()) return a + b;
  if (!x.IsSubnormal() && !y.IsSubnormal()) {
    // A sum of normal values is a whole multiple of the smaller one's unit,
    // and when their exponents are two or more apart it is above half the
    // larger one: either way it cannot be subnormal.
    const int low = x.field < y.field ? x.field : y.field;
    const int high = x.field < y.field ? y.field : x.field;
    if (x.IsZero() || y.IsZero() || low >= 64 || high - low >= 2) return a + b;
  }
  return SoftAdd(a, b);
}

long double TinySub(long double a, long double b) { return TinyAdd(a, -b); }

long double TinyDiv(long double a, long double b) {
  const Parts x = Unpack(a);
  const Parts y = Unpack(b);
  if (x.IsSpecial() || y.IsSpecial() || y.IsZero() ||
      (!x.IsSubnormal() && !y.IsSubnormal() &&
       (x.IsZero() || x.field - y.field >= 1 - kBias + 1))) {
    return a / b;
  }
  return SoftDiv(a, b);
}

bool IsTinyOrZero(long double x) { return Unpack(x).field < 400; }

bool IsExactZero(long double x) { return Unpack(x).IsZero(); }

bool TinyLess(long double a, long double b) {
  const Parts x = Unpack(a);
  const Parts y = Unpack(b);
  if ((x.IsSpecial() && x.m << 1 != 0) || (y.IsSpecial() && y.m << 1 != 0)) {
    return false;  // NaN
  }
  if (x.IsZero() && y.IsZero()) return false;
  // Sign and magnitude, the magnitude ordered as the field and then the
  // significand are.
  const auto key = [](const Parts& p) {
    const u128 magnitude = (u128(p.field) << 64) | p.m;
    return p.negative ? -static_cast<__int128>(magnitude)
                      : static_cast<__int128>(magnitude);
  };
  return key(x) < key(y);
}

}  // namespace lodex
