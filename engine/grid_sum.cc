#include "engine/grid_sum.h"

#include <immintrin.h>

#include <algorithm>

namespace lodex {
namespace {

// Each rounded term adds to the run's size a bound of it in units of 2^10
// grid units (its size in those units, rounded up), which keeps the sums of
// many of them far from wrapping.
constexpr int kSizeUnit = 10;
constexpr std::uint64_t kUnitLess = (std::uint64_t{1} << kSizeUnit) - 1;
// Runs are taken in blocks of at most this many terms, so that the four
// lanes of the vector loop cannot wrap their sizes: 2^10 terms a lane of
// at most 2^52 units each.
constexpr std::uint32_t kBlock = 4096;

struct Sums {
  std::uint64_t total = 0;
  // The sizes of the terms that move the sum away from zero and towards
  // it, in units of 2^kSizeUnit grid units.
  unsigned __int128 away = 0;
  unsigned __int128 towards = 0;
  bool refused = false;
  // A term within a factor 8 of the binade: too large to be taken in order.
  bool near = false;
};

// One term. There is no branch that depends on the term: each step is the
// same few integer operations, and a flag gathers what makes the run
// unusable.
inline void AddTerm(int grid, unsigned negative, const unsigned char* bytes,
                    std::uint8_t flag, Sums& sums, std::int64_t* half) {
  std::uint64_t mantissa;
  std::uint16_t sign_exponent;
  std::memcpy(&mantissa, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  // A place without a term adds a zero; a term to be negated has its sign
  // turned.
  mantissa = (flag & 0x7f) == 0 ? 0 : mantissa;
  sign_exponent ^= static_cast<std::uint16_t>((flag & 0x80) << 8);
  // A denormal has the exponent of the least normal binade.
  int exponent = sign_exponent & 0x7fff;
  exponent = exponent == 0 ? 1 : exponent;
  int shift = grid - exponent;
  // A term within a factor 4 of the binade, infinity and NaN included,
  // leaves it or could; a zero adds nothing.
  sums.refused |= shift < 2 && mantissa != 0;
  sums.near |= shift < 3 && mantissa != 0;
  shift = shift < 2 ? 2 : shift;
  // Below a quarter of a grid unit a term rounds to nothing.
  mantissa = shift > 64 ? 0 : mantissa;
  shift = shift > 64 ? 64 : shift;
  // Half-way: the bit worth half a unit set and nothing below it.
  const bool tie = (mantissa << (64 - shift)) == std::uint64_t{1} << 63;
  sums.refused |= tie;
  const std::uint64_t rounded = ((mantissa >> (shift - 1)) + 1) >> 1;
  // A term of the sum's sign moves it away from zero.
  const std::uint64_t against =
      static_cast<unsigned>(sign_exponent >> 15) != negative ? 1 : 0;
  sums.total += (rounded ^ (0 - against)) + against;
  if (half != nullptr) {
    const std::uint64_t halves = (rounded << 1) - (tie ? 1 : 0);
    *half = static_cast<std::int64_t>((halves ^ (0 - against)) + against);
  }
  const std::uint64_t size = (rounded + kUnitLess) >> kSizeUnit;
  sums.away += size & (against - 1);
  sums.towards += size & (0 - against);
}

void AddTerms(int grid, unsigned negative, const unsigned char* bytes,
              const std::uint8_t* flags, std::uint32_t count, Sums& sums,
              std::int64_t* halves) {
  for (std::uint32_t i = 0; i < count; ++i) {
    AddTerm(grid, negative, bytes + i * sizeof(long double),
            flags != nullptr ? flags[i] : std::uint8_t{1}, sums,
            halves != nullptr ? halves + i : nullptr);
  }
}

// The same steps four terms at a time; the sums do not depend on the order
// of the terms, so the lanes take them as the unpacking leaves them.
__attribute__((target("avx2"))) void AddTermsAvx2(int grid, unsigned negative,
                                                  const unsigned char* bytes,
                                                  const std::uint8_t* flags,
                                                  std::uint32_t count,
                                                  Sums& sums,
                                                  std::int64_t* halves) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i two = _mm256_set1_epi64x(2);
  const __m256i three = _mm256_set1_epi64x(3);
  const __m256i sixty_four = _mm256_set1_epi64x(64);
  const __m256i exponent_bits = _mm256_set1_epi64x(0x7fff);
  const __m256i top = _mm256_set1_epi64x(static_cast<long long>(1ull << 63));
  const __m256i grid_v = _mm256_set1_epi64x(grid);
  const __m256i negative_v = _mm256_set1_epi64x(negative);
  __m256i total = zero;
  __m256i away = zero;
  __m256i towards = zero;
  __m256i refused = zero;
  __m256i near_any = zero;
  std::uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const unsigned char* at = bytes + i * sizeof(long double);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    __m256i mantissa = _mm256_unpacklo_epi64(a, b);
    __m256i high = _mm256_unpackhi_epi64(a, b);
    if (flags != nullptr) {
      // The lanes hold terms i, i+2, i+1, i+3.
      std::int32_t four;
      std::memcpy(&four, flags + i, 4);
      const __m256i flag = _mm256_permute4x64_epi64(
          _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four)), 0xd8);
      const __m256i absent = _mm256_cmpeq_epi64(
          _mm256_and_si256(flag, _mm256_set1_epi64x(0x7f)), zero);
      mantissa = _mm256_andnot_si256(absent, mantissa);
      high = _mm256_xor_si256(
          high, _mm256_slli_epi64(
                    _mm256_and_si256(flag, _mm256_set1_epi64x(0x80)), 8));
    }
    __m256i exponent = _mm256_and_si256(high, exponent_bits);
    exponent = _mm256_or_si256(
        exponent, _mm256_and_si256(_mm256_cmpeq_epi64(exponent, zero), one));
    __m256i shift = _mm256_sub_epi64(grid_v, exponent);
    const __m256i near = _mm256_cmpgt_epi64(two, shift);
    const __m256i nonzero = _mm256_xor_si256(_mm256_cmpeq_epi64(mantissa, zero),
                                             _mm256_set1_epi64x(-1));
    refused = _mm256_or_si256(refused, _mm256_and_si256(nonzero, near));
    near_any = _mm256_or_si256(
        near_any, _mm256_and_si256(nonzero, _mm256_cmpgt_epi64(three, shift)));
    shift = _mm256_blendv_epi8(shift, two, near);
    const __m256i far = _mm256_cmpgt_epi64(shift, sixty_four);
    mantissa = _mm256_andnot_si256(far, mantissa);
    shift = _mm256_blendv_epi8(shift, sixty_four, far);
    const __m256i below =
        _mm256_sllv_epi64(mantissa, _mm256_sub_epi64(sixty_four, shift));
    const __m256i tie = _mm256_cmpeq_epi64(below, top);
    refused = _mm256_or_si256(refused, tie);
    const __m256i rounded = _mm256_srli_epi64(
        _mm256_add_epi64(
            _mm256_srlv_epi64(mantissa, _mm256_sub_epi64(shift, one)), one),
        1);
    const __m256i against = _mm256_sub_epi64(
        zero,
        _mm256_xor_si256(_mm256_and_si256(_mm256_srli_epi64(high, 15), one),
                         negative_v));
    total = _mm256_add_epi64(
        total, _mm256_sub_epi64(_mm256_xor_si256(rounded, against), against));
    if (halves != nullptr) {
      // tie is all ones (-1) on a half-way term. Back to terms i..i+3.
      const __m256i half = _mm256_add_epi64(_mm256_slli_epi64(rounded, 1), tie);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(halves + i),
          _mm256_permute4x64_epi64(
              _mm256_sub_epi64(_mm256_xor_si256(half, against), against),
              0xd8));
    }
    const __m256i size = _mm256_srli_epi64(
        _mm256_add_epi64(rounded, _mm256_set1_epi64x(kUnitLess)), kSizeUnit);
    away = _mm256_add_epi64(away, _mm256_andnot_si256(against, size));
    towards = _mm256_add_epi64(towards, _mm256_and_si256(against, size));
  }
  alignas(32) std::uint64_t lanes[5][4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), total);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), away);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), towards);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), refused);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[4]), near_any);
  for (int k = 0; k < 4; ++k) {
    sums.total += lanes[0][k];
    sums.away += lanes[1][k];
    sums.towards += lanes[2][k];
    sums.refused |= lanes[3][k] != 0;
    sums.near |= lanes[4][k] != 0;
  }
  AddTerms(grid, negative, bytes + i * sizeof(long double),
           flags != nullptr ? flags + i : nullptr, count - i, sums,
           halves != nullptr ? halves + i : nullptr);
}

}  // namespace

GridRunSummary SummarizeGridRun(std::uint16_t binade, const long double* terms,
                                std::uint32_t count, const std::uint8_t* flags,
                                GridLoop loop, std::int64_t* halves) {
  static const bool kHasAvx2 = __builtin_cpu_supports("avx2");
  const bool vector = loop == GridLoop::kFastest && kHasAvx2;
  const int grid = binade & 0x7fff;
  const unsigned negative = binade >> 15;
  Sums sums;
  sums.refused = grid == 0 || grid == 0x7fff;
  const auto* bytes = reinterpret_cast<const unsigned char*>(terms);
  for (std::uint32_t from = 0; from < count; from += kBlock) {
    const std::uint32_t block = std::min(kBlock, count - from);
    const unsigned char* at = bytes + from * sizeof(long double);
    const std::uint8_t* flags_at = flags != nullptr ? flags + from : nullptr;
    std::int64_t* halves_at = halves != nullptr ? halves + from : nullptr;
    if (vector) {
      AddTermsAvx2(grid, negative, at, flags_at, block, sums, halves_at);
    } else {
      AddTerms(grid, negative, at, flags_at, block, sums, halves_at);
    }
  }
  GridRunSummary summary;
  summary.binade = binade;
  summary.empty = count == 0;
  // Under 2^62 grid units in all, the total has not wrapped, and every
  // partial sum lies between the sum less the terms towards zero and the
  // sum plus those away from it.
  constexpr unsigned __int128 kWide = (unsigned __int128){1}
                                      << (62 - kSizeUnit);
  summary.usable = summary.empty ||
                   (!sums.refused && sums.away < kWide && sums.towards < kWide);
  summary.total = sums.total;
  summary.total_odd = sums.total;
  if (summary.usable) {
    summary.away = static_cast<std::uint64_t>(sums.away) << kSizeUnit;
    summary.towards = static_cast<std::uint64_t>(sums.towards) << kSizeUnit;
  }
  summary.orderable =
      !summary.empty && grid != 0 && grid != 0x7fff && !sums.near;
  return summary;
}

GridRunSummary SummarizeOrderedRun(const GridRunSummary& unordered,
                                   std::int64_t* halves, std::uint32_t count) {
  GridRunSummary summary;
  summary.binade = unordered.binade;
  summary.empty = unordered.empty;
  summary.usable = unordered.empty;
  if (!unordered.orderable) {
    std::fill(halves, halves + count, 0);
    return summary;
  }
  // The partial sums of the terms' grid values, a half-way term counted at
  // the lower of its two neighbours. Where the sum meets such a term, the
  // parity of the sum before it decides whether it rounds up by one unit.
  struct Tie {
    std::int64_t before;  // the partial sum before the term, counted so
    std::int64_t lower;   // the term's lower neighbour
  };
  constexpr int kMaxTies = 32;
  Tie ties[kMaxTies];
  int tie_count = 0;
  // Each term is under 2^61 units, so a partial sum that wraps has first
  // gone past 2^62 units, which `high` or `low` then holds: too far for
  // any sum of the binade, whose 2^63 grid points are its whole width.
  std::uint64_t partial = 0;
  std::int64_t high = 0;
  std::int64_t low = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t half = halves[i];
    halves[i] = 0;
    const std::int64_t lower = half >> 1;
    if ((half & 1) != 0) {
      if (tie_count < kMaxTies) {
        ties[tie_count] = {static_cast<std::int64_t>(partial), lower};
      }
      ++tie_count;
    }
    partial += static_cast<std::uint64_t>(lower);
    high = std::max(high, static_cast<std::int64_t>(partial));
    low = std::min(low, static_cast<std::int64_t>(partial));
  }
  constexpr std::int64_t kFar = std::int64_t{1} << 62;
  if (tie_count > kMaxTies || high > kFar || low < -kFar) return summary;
  // The units that the half-way terms add for an even and an odd sum.
  std::int64_t up[2] = {0, 0};
  for (int parity = 0; parity < 2; ++parity) {
    for (int k = 0; k < tie_count; ++k) {
      up[parity] += (parity + ties[k].before + up[parity] + ties[k].lower) & 1;
    }
  }
  summary.usable = true;
  summary.total = partial + static_cast<std::uint64_t>(up[0]);
  summary.total_odd = partial + static_cast<std::uint64_t>(up[1]);
  // Each half-way term may add one unit more than counted.
  summary.away = static_cast<std::uint64_t>(high + tie_count);
  summary.towards = static_cast<std::uint64_t>(-low);
  return summary;
}

void AddOneByOne(const long double* terms, const std::uint8_t* flags,
                 std::uint32_t count, long double* sum) {
  long double s = *sum;
  for (std::uint32_t i = 0; i < count; ++i) {
    if ((flags[i] & 0x7f) == 0) continue;
    s = s + ((flags[i] & 0x80) != 0 ? -terms[i] : terms[i]);
  }
  *sum = s;
}

bool ApplyGridRun(const GridRunSummary& summary, long double* sum) {
  if (summary.empty) return true;
  if (!summary.usable || SignExponentOf(*sum) != summary.binade) return false;
  const std::uint64_t start = MantissaOf(*sum);
  // Every partial sum one grid unit or more inside the binade: its exact
  // value before the rounding is then inside too, so the rounding is on
  // the binade's grid.
  constexpr std::uint64_t kBottom = std::uint64_t{1} << 63;
  if (start < kBottom || start - kBottom <= summary.towards ||
      ~start < summary.away) {
    return false;
  }
  const std::uint64_t end =
      start + ((start & 1) != 0 ? summary.total_odd : summary.total);
  std::memcpy(sum, &end, 8);
  return true;
}

}  // namespace lodex
