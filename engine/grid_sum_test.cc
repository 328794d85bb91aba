#include "engine/grid_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace lodex {
namespace {

long double OneByOne(long double sum, const std::vector<long double>& terms) {
  for (long double t : terms) sum = sum + t;
  return sum;
}

// The run summed on the grid of `guess`'s binade and applied to `sum`;
// false where the summary refuses.
bool InOneStep(long double guess, long double* sum,
               const std::vector<long double>& terms) {
  return ApplyGridRun(
      SummarizeGridRun(SignExponentOf(guess), terms.data(),
                       static_cast<std::uint32_t>(terms.size())),
      sum);
}

// The run taken in the order of its terms: summed on the grid of `guess`'s
// binade with its grid values kept, those taken in turn, and applied to
// `sum`; false where the summary refuses. The grid values come back zeros.
bool InOrder(long double guess, long double* sum,
             const std::vector<long double>& terms) {
  const auto count = static_cast<std::uint32_t>(terms.size());
  std::vector<std::int64_t> halves(count, 7);
  const GridRunSummary unordered =
      SummarizeGridRun(SignExponentOf(guess), terms.data(), count, nullptr,
                       GridLoop::kFastest, halves.data());
  const GridRunSummary ordered =
      SummarizeOrderedRun(unordered, halves.data(), count);
  for (const std::int64_t half : halves) EXPECT_EQ(half, 0);
  return ApplyGridRun(ordered, sum);
}

bool SameBits(long double x, long double y) {
  return std::memcmp(&x, &y, 10) == 0;
}

struct Case {
  const char* what;
  long double guess;
  long double sum;
  std::vector<long double> terms;
  bool taken;
};

TEST(GridSumTest, TakesARunOnlyWhereItGivesTheOneByOneBits) {
  const long double unit = 0x1p-63L;  // the grid of [1, 2)
  const std::vector<Case> cases = {
      {"no terms", 1.0L, -7.0L, {}, true},
      {"inside the binade", 1.5L, 1.5L, {unit * 3.25L, -unit * 0.75L}, true},
      {"below half a unit",
       1.0L,
       1.25L + unit,
       {unit * 0.49L, unit * 0.49L},
       true},
      {"far below the grid", 1.0L, 1.25L, {0x1p-140L, -0x1p-200L}, true},
      {"zeros", 1.0L, 1.25L, {0.0L, -0.0L}, true},
      {"against a negative sum", -1.0L, -1.5L, {0.25L, -0.125L}, true},
      {"half a unit: the even neighbour", 1.0L, 1.0L, {unit / 2}, false},
      {"half a unit, odd sum", 1.0L, 1.0L + unit, {unit / 2}, false},
      {"up to the next binade", 1.0L, 2.0L - unit, {unit}, false},
      {"down to the binade below", 1.0L, 1.0L + unit, {-unit}, false},
      {"out and back", 1.0L, 1.75L, {0.125L, 0.125L, -0.25L}, false},
      {"a term of half the binade", 1.0L, 1.0L, {0.5L, -0.5L}, false},
      {"terms of a quarter, too wide in all",
       1.0L,
       1.0L,
       {0.25L, -0.25L},
       false},
      {"near the top of the binade", 1.0L, 2.0L - 0x1p-50L, {unit * 3}, true},
      {"a guess of the other sign", 1.0L, -1.0L, {unit}, false},
      {"a guess of another binade", 2.0L, 1.0L, {unit}, false},
      {"a zero sum", 0.0L, 0.0L, {unit}, false},
      {"an infinite term", 1.0L, 1.0L, {INFINITY, -INFINITY}, false},
      {"a NaN term", 1.0L, 1.0L, {NAN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long double sum = c.sum;
    const bool taken = InOneStep(c.guess, &sum, c.terms);
    EXPECT_EQ(taken, c.taken);
    if (taken) {
      EXPECT_TRUE(SameBits(sum, OneByOne(c.sum, c.terms)));
    } else {
      EXPECT_TRUE(SameBits(sum, c.sum));
    }
  }
}

// Taken in order, a run's partial sums bound it, not the sizes of its terms,
// and a term half-way between two grid points goes to the even neighbour of
// the partial sum before it, whose parity the sum's own gives: every run
// taken gives the one by one bits, and the sizes' refusals that the order
// lifts are taken.
TEST(GridSumTest, InOrderTakesARunOnlyWhereItGivesTheOneByOneBits) {
  const long double unit = 0x1p-63L;  // the grid of [1, 2)
  std::vector<long double> many_halves(33, unit / 2);
  std::vector<long double> some_halves(32, unit / 2);
  const std::vector<Case> cases = {
      {"half a unit on an even sum", 1.0L, 1.5L, {unit / 2}, true},
      {"half a unit on an odd sum", 1.0L, 1.5L + unit, {unit / 2}, true},
      {"half a unit against an odd sum", 1.0L, 1.5L + unit, {-unit / 2}, true},
      {"half a unit at the edge", 1.0L, 1.0L, {unit / 2}, false},
      {"half a unit up to the next binade",
       1.0L,
       2.0L - unit,
       {unit / 2},
       false},
      {"half units in turn",
       1.0L,
       1.0L + unit,
       {unit / 2, unit * 1.5L, -unit / 2, unit * 0.25L, unit / 2},
       true},
      {"half units on a negative sum",
       -1.0L,
       -1.5L - unit,
       {-unit / 2, unit / 2, unit * 2.5L},
       true},
      {"32 half units", 1.0L, 1.5L, some_halves, true},
      {"33 half units", 1.0L, 1.5L, many_halves, false},
      {"large terms that cancel in turn",
       1.0L,
       1.25L,
       {0.2L, -0.2L + unit / 2, 0.2L, -0.2L},
       true},
      {"zeros between them", 1.0L, 1.5L, {0.0L, unit / 2, -0.0L}, true},
      {"out and back", 1.0L, 1.75L, {0.125L, 0.125L, -0.25L}, false},
      {"down and back up", 1.0L, 1.125L, {-0.2L, 0.2L}, false},
      {"up to the next binade", 1.0L, 2.0L - unit, {unit}, false},
      {"a term within a factor 8", 1.0L, 1.5L, {0.25L, -0.25L}, false},
      {"a guess of the other sign", -1.0L, 1.0L, {unit / 2}, false},
      {"a zero sum", 0.0L, 0.0L, {unit}, false},
      {"an infinite term", 1.0L, 1.0L, {INFINITY}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long double sum = c.sum;
    const bool taken = InOrder(c.guess, &sum, c.terms);
    EXPECT_EQ(taken, c.taken);
    if (taken) {
      EXPECT_TRUE(SameBits(sum, OneByOne(c.sum, c.terms)));
    } else {
      EXPECT_TRUE(SameBits(sum, c.sum));
    }
  }
}

// Random runs on random sums, their terms from just below the binade to far
// below its grid, many with short mantissas that fall half-way, and many
// that leave the binade: every run taken gives the one by one bits.
TEST(GridSumTest, RandomRunsTakenGiveTheOneByOneBits) {
  std::mt19937_64 rng(20261221);
  auto mantissa_of = [&](int zeros) {
    const std::uint64_t m = rng() | (std::uint64_t{1} << 63);
    return zeros >= 63 ? std::uint64_t{1} << 63 : m >> zeros << zeros;
  };
  auto value = [&](std::uint64_t m, int exponent, bool negative) {
    return (negative ? -1.0L : 1.0L) *
           std::ldexp(static_cast<long double>(m), exponent - 63);
  };
  int taken = 0;
  int taken_in_order = 0;
  const int kRuns = 20000;
  for (int r = 0; r < kRuns; ++r) {
    const int exponent = static_cast<int>(rng() % 200) - 100;
    const bool negative = rng() % 2 == 1;
    const long double start =
        value(mantissa_of(static_cast<int>(rng() % 4)), exponent, negative);
    const int count = 1 + static_cast<int>(rng() % 40);
    // Runs of small terms stay inside the binade; larger ones leave it.
    const int nearest = 2 + static_cast<int>(rng() % 50);
    std::vector<long double> terms;
    for (int k = 0; k < count; ++k) {
      const int below = nearest + static_cast<int>(rng() % 40);
      terms.push_back(value(mantissa_of(static_cast<int>(rng() % 64)),
                            exponent - below, rng() % 2 == 1));
    }
    long double sum = start;
    if (InOneStep(start, &sum, terms)) {
      ++taken;
      ASSERT_TRUE(SameBits(sum, OneByOne(start, terms))) << "run " << r;
    } else {
      ASSERT_TRUE(SameBits(sum, start));
    }
    sum = start;
    if (InOrder(start, &sum, terms)) {
      ++taken_in_order;
      ASSERT_TRUE(SameBits(sum, OneByOne(start, terms))) << "run " << r;
    } else {
      ASSERT_TRUE(SameBits(sum, start));
    }
  }
  // The check means something only where most runs are taken, and in order
  // many of the others too.
  EXPECT_GT(taken, kRuns / 2);
  EXPECT_LT(taken, kRuns - kRuns / 20);
  EXPECT_GT(taken_in_order, taken + kRuns / 20);
  EXPECT_LT(taken_in_order, kRuns);
}

// Runs of every length around the vector loop's four lanes and its blocks,
// with terms of every kind, some left out or negated by their flags: both
// loops give one summary, that of the run with those terms left out or
// negated, and the one by one addition under the flags is that run's.
TEST(GridSumTest, BothLoopsGiveOneSummary) {
  std::mt19937_64 rng(7);
  const long double kinds[] = {0.0L,      -0.0L,     0x1p-64L, -0x1p-63L,
                               0x1.8p-2L, 0x1p-1L,   -3.0L,    0x1p-16400L,
                               INFINITY,  0x1p-200L, 1e-5L,    -1e-9L};
  for (std::uint32_t count :
       {0u, 1u, 3u, 4u, 5u, 7u, 8u, 4095u, 4096u, 4099u, 9000u}) {
    for (int draw = 0; draw < 20; ++draw) {
      std::vector<long double> terms(count);
      for (long double& t : terms) {
        t = rng() % 3 == 0 ? kinds[rng() % std::size(kinds)]
                           : std::ldexp(static_cast<long double>(rng()),
                                        -64 - static_cast<int>(rng() % 70)) *
                                 (rng() % 2 == 1 ? -1 : 1);
      }
      std::vector<std::uint8_t> flags(count);
      std::vector<long double> flagged;
      for (std::uint32_t i = 0; i < count; ++i) {
        flags[i] =
            static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : 1 + rng() % 9);
        if (rng() % 2 == 0) flags[i] |= 0x80;
        if ((flags[i] & 0x7f) == 0) continue;
        flagged.push_back((flags[i] & 0x80) != 0 ? -terms[i] : terms[i]);
      }
      const auto kept = static_cast<std::uint32_t>(flagged.size());
      for (long double guess : {1.0L, -1.0L, 0x1p-40L, 0.0L}) {
        const std::uint16_t binade = SignExponentOf(guess);
        // The grid values of both loops, under the flags or not.
        const std::uint8_t* const with_flags[] = {nullptr, flags.data()};
        for (const std::uint8_t* f : with_flags) {
          std::vector<std::int64_t> fastest(count), one_by_one(count);
          const GridRunSummary a =
              SummarizeGridRun(binade, terms.data(), count, f,
                               GridLoop::kFastest, fastest.data());
          const GridRunSummary b =
              SummarizeGridRun(binade, terms.data(), count, f,
                               GridLoop::kOneByOne, one_by_one.data());
          ASSERT_EQ(a.orderable, b.orderable) << count;
          if (a.orderable) {
            ASSERT_EQ(fastest, one_by_one) << count;
          }
        }
        const GridRunSummary summaries[] = {
            SummarizeGridRun(binade, terms.data(), count, nullptr,
                             GridLoop::kFastest),
            SummarizeGridRun(binade, terms.data(), count, nullptr,
                             GridLoop::kOneByOne),
            SummarizeGridRun(binade, terms.data(), count, flags.data(),
                             GridLoop::kFastest),
            SummarizeGridRun(binade, terms.data(), count, flags.data(),
                             GridLoop::kOneByOne),
            SummarizeGridRun(binade, flagged.data(), kept, nullptr,
                             GridLoop::kOneByOne)};
        // A run of absent terms alone is no empty run: it is refused on a
        // sum of no binade.
        for (int k : {1, 3, 4}) {
          if (k == 4 && kept == 0) continue;
          const GridRunSummary& a = summaries[k == 1 ? 0 : 2];
          const GridRunSummary& b = summaries[k];
          ASSERT_EQ(a.usable, b.usable) << count << " " << k;
          ASSERT_EQ(a.total, b.total) << count << " " << k;
          ASSERT_EQ(a.away, b.away) << count << " " << k;
          ASSERT_EQ(a.towards, b.towards) << count << " " << k;
        }
      }
      long double under_flags = 1.0L;
      AddOneByOne(terms.data(), flags.data(), count, &under_flags);
      const long double one_by_one = OneByOne(1.0L, flagged);
      ASSERT_TRUE(SameBits(under_flags, one_by_one) ||
                  (std::isnan(under_flags) && std::isnan(one_by_one)))
          << count;
    }
  }
}

}  // namespace
}  // namespace lodex
