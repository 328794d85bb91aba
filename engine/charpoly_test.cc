#include "engine/charpoly.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/charpoly_fast.h"
#include "engine/charpoly_matrices.h"
#include "engine/charpoly_scheme.h"

namespace lodex {
namespace {

CharPolyMatrix MatrixOf(const std::vector<std::vector<long double>>& rows) {
  CharPolyMatrix a{};
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = 0; j < rows[i].size(); ++j) a[i + 1][j + 1] = rows[i][j];
  }
  return a;
}

std::vector<int> Take(int n, const Permutation& p) {
  return std::vector<int>(p.begin() + 1, p.begin() + 1 + n);
}

TEST(RotationSchemeTest, OrderForThreeAndStartOfFour) {
  struct Case {
    int n;
    std::vector<std::vector<int>> first;
  };
  const Case cases[] = {
      {2, {{2, 1}, {1, 2}}},
      {3, {{2, 1, 3}, {3, 1, 2}, {1, 3, 2}, {2, 3, 1}, {3, 2, 1}, {1, 2, 3}}},
      {4,
       {{2, 1, 3, 4},
        {3, 1, 2, 4},
        {1, 3, 2, 4},
        {2, 3, 1, 4},
        {3, 2, 1, 4},
        {4, 1, 2, 3},
        {1, 4, 2, 3},
        {2, 4, 1, 3}}},
  };
  for (const Case& c : cases) {
    RotationScheme scheme(c.n);
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(Take(c.n, scheme.Next()), c.first[i])
          << "n = " << c.n << ", permutation " << i + 1;
    }
  }
}

// Every permutation once, the identity last: otherwise a term is lost or
// counted twice and the polynomial is wrong in more than its last bits.
TEST(RotationSchemeTest, VisitsEveryPermutationOnceEndingWithIdentity) {
  for (int n = 2; n <= 7; ++n) {
    RotationScheme scheme(n);
    std::vector<bool> seen(1 << 21, false);
    int terms = 1;
    for (int k = 2; k <= n; ++k) terms *= k;
    std::vector<int> last;
    for (int cnt = 1; cnt <= terms; ++cnt) {
      last = Take(n, scheme.Next());
      int code = 0;
      for (int v : last) code = code * 8 + (v - 1);
      EXPECT_FALSE(seen[code]) << "n = " << n << ", repeated at " << cnt;
      seen[code] = true;
    }
    std::vector<int> identity(n);
    for (int i = 0; i < n; ++i) identity[i] = i + 1;
    EXPECT_EQ(last, identity) << "n = " << n;
  }
}

TEST(CountInversionsTest, Table) {
  struct Case {
    std::vector<int> sigma;
    int inversions;
  };
  const Case cases[] = {
      {{1, 2, 3}, 0}, {{2, 1, 3}, 1},    {{3, 1, 2}, 2},
      {{3, 2, 1}, 3}, {{4, 3, 2, 1}, 6}, {{2, 4, 1, 3}, 3},
  };
  for (const Case& c : cases) {
    Permutation p{};
    for (size_t i = 0; i < c.sigma.size(); ++i) p[i + 1] = c.sigma[i];
    EXPECT_EQ(CountInversions(static_cast<int>(c.sigma.size()), p),
              c.inversions);
  }
}

TEST(MakeCharPolyPlainTest, OrderTwoIsDeterminantTraceOne) {
  // Values whose products are exact, so the expected sums are exact too.
  const long double a = 3, b = -5, c = 7, d = 0.5L;
  const CharPolyCoefs p = MakeCharPolyPlain(2, MatrixOf({{a, b}, {c, d}}));
  EXPECT_EQ(p[1], a * d - b * c);
  EXPECT_EQ(p[2], -(a + d));
  EXPECT_EQ(p[3], 1);
}

TEST(MakeCharPolyPlainTest, DiagonalIsProductOfFactors) {
  struct Case {
    std::vector<long double> diagonal;
    std::vector<long double> expected;  // L^0 first
  };
  const Case cases[] = {
      {{2, 3}, {6, -5, 1}},
      {{1, 2, 3}, {6, -11, 6, -1}},
      {{-1, 0, 4, 0.5L}, {0, 2, -2.5L, -3.5L, 1}},
      {{1, 1, 1, 1, 1}, {1, -5, 10, -10, 5, -1}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.diagonal.size());
    CharPolyMatrix a{};
    for (int i = 1; i <= n; ++i) a[i][i] = c.diagonal[i - 1];
    const CharPolyCoefs p = MakeCharPolyPlain(n, a);
    for (int k = 1; k <= n + 1; ++k) {
      EXPECT_EQ(p[k], c.expected[k - 1]) << "n = " << n << ", slot " << k;
    }
  }
}

TEST(MakeCharPolyPlainTest, LeadingCoefficientIsMinusOneToTheN) {
  for (int n = 2; n <= 7; ++n) {
    CharPolyMatrix a{};
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) a[i][j] = 0.25L * i - 0.5L * j + 1;
    }
    EXPECT_EQ(MakeCharPolyPlain(n, a)[n + 1], n % 2 == 0 ? 1 : -1)
        << "n = " << n;
  }
}

// A 3x3 case checked against the cofactor expansion: det, the sum of the
// principal 2x2 minors and the trace.
TEST(MakeCharPolyPlainTest, OrderThreeMatchesMinors) {
  const CharPolyCoefs p =
      MakeCharPolyPlain(3, MatrixOf({{2, -1, 0}, {4, 1, 3}, {-2, 5, 1}}));
  // det = 2(1 - 15) + 1(4 + 6) + 0 = -18; minors: (2+4) + (2-0) + (1-15) = -6.
  EXPECT_EQ(p[1], -18);
  EXPECT_EQ(p[2], 6);  // -(sum of principal minors)
  EXPECT_EQ(p[3], 4);  // trace
  EXPECT_EQ(p[4], -1);
}

TEST(RotationSchemeTest, StrideWalkMeetsEveryBlockStart) {
  for (const auto& [n, m] : {std::pair{5, 2}, {6, 3}, {7, 4}, {7, 6}}) {
    RotationScheme full(n);
    RotationScheme blocks(n, m);
    int stride = 1;
    for (int k = 2; k <= m; ++k) stride *= k;
    int terms = stride;
    for (int k = m + 1; k <= n; ++k) terms *= k;
    for (int cnt = 1; cnt < terms; ++cnt) {
      const std::vector<int> p = Take(n, full.Next());
      if (cnt % stride == 0) {
        EXPECT_EQ(Take(n, blocks.Next()), p) << n << "/" << m << " at " << cnt;
      }
    }
  }
}

// The 80 bits of a long double that carry its value; the other six bytes of
// its storage are padding.
bool SameBits(long double x, long double y) {
  return std::memcmp(&x, &y, 10) == 0;
}

std::string Bits(long double x) {
  unsigned char bytes[10];
  std::memcpy(bytes, &x, 10);
  std::string text;
  char hex[3];
  for (int i = 9; i >= 0; --i) {
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

using MatrixMaker = std::function<CharPolyMatrix(int n, std::mt19937_64& rng)>;

CharPolyMatrix Dense(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a[i][j] = UniformEntry(rng, -1.5, 1.5);
  }
  return a;
}

// About half the entries exact zeros, of both signs, the diagonal included.
CharPolyMatrix Sparse(int n, std::mt19937_64& rng) {
  CharPolyMatrix a = Dense(n, rng);
  std::bernoulli_distribution zero(0.5);
  std::bernoulli_distribution negative(0.5);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (zero(rng)) a[i][j] = negative(rng) ? -0.0L : 0.0L;
    }
  }
  return a;
}

// Mostly zero below the diagonal: most terms that remain have many fixed
// points, the widest products.
CharPolyMatrix UpperTriangle(int n, std::mt19937_64& rng) {
  CharPolyMatrix a = Dense(n, rng);
  std::bernoulli_distribution zero(0.75);
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      if (zero(rng)) a[i][j] = 0;
    }
  }
  return a;
}

CharPolyMatrix ZeroDiagonal(int n, std::mt19937_64& rng) {
  CharPolyMatrix a = Dense(n, rng);
  for (int i = 1; i <= n; i += 2) a[i][i] = 0;
  for (int i = 2; i <= n; i += 2) a[i][i] = -0.0L;
  return a;
}

// Only zeros, most of them negative: every term is a signed zero, and the
// coefficients must still come out as +0.
CharPolyMatrix NegativeZeros(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  std::bernoulli_distribution positive(0.2);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a[i][j] = positive(rng) ? 0.0L : -0.0L;
  }
  return a;
}

// Small integers: every product and sum is exact, so terms cancel to exact
// zeros in the middle of the sums.
CharPolyMatrix Integers(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  std::uniform_int_distribution<int> v(-2, 2);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a[i][j] = v(rng);
  }
  return a;
}

// Entries near the bottom of the range: products underflow to subnormals and
// to zero, which the fast expansion must form exactly as the plain one.
CharPolyMatrix Tiny(int n, std::mt19937_64& rng) {
  CharPolyMatrix a = Dense(n, rng);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      a[i][j] = std::ldexp(a[i][j], i == j ? -1 : -16380 / n);
    }
  }
  return a;
}

// The shape of the drive's full variant (order 8): the correction rows 2..4
// dense, the chain x5 -> x1, x7 -> x6, x8 -> x7, and an all-zero row 8.
CharPolyMatrix SchemeFull(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  if (n != 8) return a;
  const std::pair<int, int> entries[] = {
      {1, 5}, {2, 1}, {2, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 1},
      {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {4, 1}, {4, 2}, {4, 3},
      {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {5, 4}, {5, 5}, {6, 7}, {7, 8}};
  for (const auto& [i, j] : entries) a[i][j] = UniformEntry(rng, -40, 40);
  a[6][7] = 1;
  return a;
}

// The reduced and sinusoidal variants (order 6); `a[6][5]` is the oscillator
// of the sinusoidal one.
CharPolyMatrix SchemeReduced(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  if (n != 6) return a;
  const std::pair<int, int> entries[] = {{1, 3}, {2, 1}, {2, 2}, {2, 3},
                                         {2, 4}, {2, 5}, {2, 6}, {3, 2},
                                         {3, 3}, {5, 6}, {6, 5}};
  for (const auto& [i, j] : entries) a[i][j] = UniformEntry(rng, -20, 20);
  a[4][5] = 1;
  return a;
}

struct Kind {
  const char* name;
  MatrixMaker make;
  int min_n;
  int max_n;
};

// One thread, two (where no thread is left to add apart from those that
// form the terms), three, eight, and every core of the machine.
std::vector<int> ThreadCounts() {
  std::vector<int> counts = {1, 2, 3, 8};
  const int all = static_cast<int>(std::thread::hardware_concurrency());
  if (std::find(counts.begin(), counts.end(), all) == counts.end() && all > 0)
    counts.push_back(all);
  return counts;
}

// On every thread count, both as chosen and with every chunk on the grid
// of the sums' binades; from order 10 the expansion as chosen is the grid
// where no product can overflow, so it runs once.
void ExpectSameBitsAs(int n, const CharPolyMatrix& a,
                      const CharPolyCoefs& reference, const std::string& what) {
  std::vector<Accumulation> accumulations = {Accumulation::kChosen};
  if (n < 10 || !FastExpansionIsExact(n, a)) {
    accumulations.push_back(Accumulation::kOnTheGrid);
  }
  for (const Accumulation accumulation : accumulations) {
    const char* how =
        accumulation == Accumulation::kChosen ? "as chosen" : "on the grid";
    for (const int threads : ThreadCounts()) {
      const CharPolyCoefs fast = MakeCharPolyFast(
          n, a, threads, nullptr, InnerProducts::kShared, accumulation);
      for (int k = 1; k <= n + 1; ++k) {
        EXPECT_TRUE(SameBits(fast[k], reference[k]))
            << what << ", n = " << n << ", " << threads << " threads " << how
            << ", slot " << k << ": fast " << Bits(fast[k]) << " reference "
            << Bits(reference[k]);
      }
    }
  }
}

void ExpectSameBits(int n, const CharPolyMatrix& a, const std::string& what) {
  ExpectSameBitsAs(n, a, MakeCharPolyPlain(n, a), what);
}

TEST(MakeCharPolyFastTest, SameBitsAsPlainOnEveryKindOfMatrix) {
  const Kind kinds[] = {
      {"dense", Dense, 2, 9},
      {"sparse", Sparse, 2, 9},
      {"zero diagonal", ZeroDiagonal, 2, 9},
      {"negative zeros", NegativeZeros, 2, 8},
      {"integers", Integers, 2, 9},
      {"tiny", Tiny, 2, 8},
      {"scheme order 8", SchemeFull, 8, 8},
      {"scheme order 6", SchemeReduced, 6, 6},
  };
  for (const Kind& kind : kinds) {
    for (int n = kind.min_n; n <= kind.max_n; ++n) {
      std::mt19937_64 rng(1000 * n + kind.min_n);
      const CharPolyMatrix a = kind.make(n, rng);
      ASSERT_TRUE(FastExpansionIsExact(n, a)) << kind.name;
      ExpectSameBits(n, a, kind.name);
    }
  }
}

// Order 10 has more chunks than threads and chunks that start past an exact
// zero; the plain expansion takes seconds, so only two matrices.
TEST(MakeCharPolyFastTest, SameBitsAsPlainAtOrderTen) {
  std::mt19937_64 rng(10);
  ExpectSameBits(10, Dense(10, rng), "dense");
  ExpectSameBits(10, Sparse(10, rng), "sparse");
}

// Order 11 has more chunks than any ring of buffers, which then goes round
// many times. Its plain expansion takes most of a minute, so the one-thread
// fast expansion, which matches the plain one bit for bit up to order 10,
// is the reference for the others; a matrix with zeros keeps it short.
TEST(MakeCharPolyFastTest, SameBitsOnEveryThreadCountAtOrderEleven) {
  std::mt19937_64 rng(11);
  const CharPolyMatrix a = Sparse(11, rng);
  ExpectSameBitsAs(11, a, MakeCharPolyFast(11, a, 1, nullptr), "sparse");
}

// On a flat matrix the runs on the grid are taken in the rotation order and
// in pieces, the slots that fall back are added one by one, each group of
// slots by whichever thread finds it free, and from three threads the
// pieces are laid out for the adding thread: every thread count must give
// the bits of the plain expansion. Order 10 against the plain expansion
// itself; 11 and 12, whose plain expansions take minutes, against the fast
// one on one thread, which takes the same paths on its own cache, and which
// `charpoly_bench --check` holds to the plain bits. Order 12 takes some ten
// seconds on two cores, far longer under the sanitizers, which orders 10
// and 11 drive through the same code.
TEST(MakeCharPolyFastTest, FlatMatricesGiveThePlainBitsOnEveryThreadCount) {
  const int all = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__SANITIZE_ADDRESS__)
  const int max_order = 11;
#else
  const int max_order = 12;
#endif
  for (int n = 10; n <= max_order; ++n) {
    std::mt19937_64 rng(3000 + n);
    const CharPolyMatrix a = FlatMatrix(n, rng);
    ASSERT_TRUE(FastExpansionIsExact(n, a));
    const CharPolyCoefs reference =
        n == 10 ? MakeCharPolyPlain(n, a) : MakeCharPolyFast(n, a, 1, nullptr);
    std::vector<int> counts = {1, 2, 3};
    if (all > 3) counts.push_back(all);
    for (const int threads : counts) {
      if (threads == 1 && n > 10) continue;  // the reference
      const CharPolyCoefs fast = MakeCharPolyFast(n, a, threads, nullptr);
      for (int k = 1; k <= n + 1; ++k) {
        EXPECT_TRUE(SameBits(fast[k], reference[k]))
            << "n = " << n << ", " << threads << " threads, slot " << k
            << ": fast " << Bits(fast[k]) << " reference "
            << Bits(reference[k]);
      }
    }
  }
}

// From order 10 the chunks take the products of their first factors from a
// table formed once for each set of values; every kind of matrix, with its
// zeros, subnormals, negative zeros and terms of many fixed points, must
// give the bits of the chunks that form their own, which match the plain
// expansion. Order 11 once, for its longer run of last factors. The table
// serves the grid alone: its terms are kept in the order they are formed
// and put back at their places only for a slot added one by one, which the
// first chunks of every expansion are, their sums being zero.
TEST(MakeCharPolyFastTest, SharedInnerProductsGiveTheChunksOwnBits) {
  const Kind kinds[] = {
      {"sparse", Sparse, 10, 10},
      {"zero diagonal", ZeroDiagonal, 10, 10},
      {"negative zeros", NegativeZeros, 10, 10},
      {"integers", Integers, 10, 10},
      {"tiny", Tiny, 10, 10},
      {"upper triangle", UpperTriangle, 10, 11},
  };
  for (const Kind& kind : kinds) {
    for (int n = kind.min_n; n <= kind.max_n; ++n) {
      std::mt19937_64 rng(2000 * n + kind.min_n);
      const CharPolyMatrix a = kind.make(n, rng);
      ASSERT_TRUE(FastExpansionIsExact(n, a)) << kind.name;
      const CharPolyCoefs own =
          MakeCharPolyFast(n, a, 1, nullptr, InnerProducts::kOwn);
      for (const int threads : {1, 3}) {
        const CharPolyCoefs shared = MakeCharPolyFast(n, a, threads, nullptr);
        for (int k = 1; k <= n + 1; ++k) {
          EXPECT_TRUE(SameBits(shared[k], own[k]))
              << kind.name << ", n = " << n << ", " << threads
              << " threads, slot " << k << ": shared " << Bits(shared[k])
              << " own " << Bits(own[k]);
        }
      }
    }
  }
}

// Entries so large that products could overflow, where skipping the
// products through a zero would turn NaN (0 * inf) into zeros: the fast
// expansion forms every product then, on every thread count, and still gives
// the plain expansion's bits, infinities and NaN included.
TEST(MakeCharPolyFastTest, HugeEntriesGiveThePlainBitsWithoutTheZeroSkip) {
  const int n = 9;
  std::mt19937_64 rng(n);
  struct Huge {
    const char* name;
    CharPolyMatrix a;
    bool finite;  // the plain result has no infinity and no NaN
  };
  std::vector<Huge> cases = {
      {"infinite products of both signs", Dense(n, rng), false},
      {"zero factors after an overflow", Dense(n, rng), false},
      {"large entries in one row", Dense(n, rng), true},
      {"zero factors after an overflow, in the last columns", Dense(n, rng),
       false}};
  CharPolyMatrix& mixed = cases[0].a;
  mixed[1][2] = 1e3000L;  // every product through two of them is infinite
  mixed[3][4] = -1e3000L;
  mixed[5][5] = 1e3000L;
  // Every product through A[1][2] and A[2][1] is infinite, and all but one
  // of them then meet an exact zero: 0 * inf makes NaN of the determinant,
  // which skipping the products through zeros would leave infinite.
  CharPolyMatrix& zeros = cases[1].a;
  zeros[1][2] = zeros[2][1] = 1e3000L;
  for (int i = 3; i <= n; ++i) {
    for (int j = 3; j <= n; ++j)
      zeros[i][j] = i == j ? 2 : (i + j) % 2 ? 0 : -0.0L;
  }
  // The bound counts each column's largest entry, but no product takes two
  // entries of one row: nothing overflows.
  for (int j = 1; j <= 3; ++j) cases[2].a[1][j] = 1e1700L;
  // Every product through A[9][1] and A[1][2] is infinite by its second
  // factor and meets an exact zero in the last column, which no other
  // product does: only those products make NaN of the low coefficients, and
  // the last columns are those that the terms of a chunk share.
  CharPolyMatrix& last_columns = cases[3].a;
  last_columns[9][1] = last_columns[1][2] = 1e3000L;
  for (int i = 2; i <= 8; ++i) last_columns[i][n] = i % 2 ? 0 : -0.0L;
  for (const Huge& h : cases) {
    SCOPED_TRACE(h.name);
    ASSERT_FALSE(FastExpansionIsExact(n, h.a));
    const CharPolyCoefs plain = MakeCharPolyPlain(n, h.a);
    bool finite = true;
    for (int k = 1; k <= n + 1; ++k) finite = finite && std::isfinite(plain[k]);
    EXPECT_EQ(finite, h.finite);
    ExpectSameBits(n, h.a, h.name);
  }
}

TEST(MakeCharPolyFastTest, IntegerMatrixSumsAreExact) {
  // A singular integer matrix: its terms cancel exactly, and the
  // determinant must be +0, not -0.
  const CharPolyCoefs p = MakeCharPoly(
      3, MatrixOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), {.threads = 2});
  EXPECT_TRUE(SameBits(p[1], 0.0L)) << Bits(p[1]);
  EXPECT_EQ(p[2], 18);  // -(sum of principal minors) = -(-3 - 12 - 3)
  EXPECT_EQ(p[3], 15);
  EXPECT_EQ(p[4], -1);
}

TEST(FastExpansionIsExactTest, RefusesWhatCouldOverflow) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    const char* name;
    int n;
    long double entry;
    bool exact;
  };
  const Case cases[] = {
      {"ordinary", 12, 1e6L, true},
      {"large but safe", 12, 1e300L, true},
      {"product could overflow", 12, 1e420L, false},
      {"order 2 still safe", 2, 1e2400L, true},
      {"infinity", 3, inf, false},
      {"NaN", 3, nan, false},
  };
  for (const Case& c : cases) {
    CharPolyMatrix a{};
    for (int i = 1; i <= c.n; ++i) {
      for (int j = 1; j <= c.n; ++j) a[i][j] = 1;
    }
    a[c.n][1] = c.entry;
    a[1][1] = c.entry;
    a[2][2] = c.entry;
    for (int j = 3; j <= c.n; ++j) a[j][j] = c.entry;
    EXPECT_EQ(FastExpansionIsExact(c.n, a), c.exact) << c.name;
  }
}

// With an infinite entry 0 * inf turns the zero slots into NaN; the result
// is then the plain expansion's, whatever it holds.
TEST(MakeCharPolyTest, NonFiniteEntriesTakeThePlainPath) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const CharPolyMatrix a = MatrixOf({{inf, 1, 0}, {2, 3, -0.0L}, {0, 4, 5}});
  const CharPolyCoefs plain = MakeCharPolyPlain(3, a);
  const CharPolyCoefs p = MakeCharPoly(3, a, {.threads = 2});
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(SameBits(p[k], plain[k])) << "slot " << k;
  }
  EXPECT_TRUE(std::isnan(plain[4]) || std::isinf(plain[4]));
}

// The expansion tells its progress only through the interface it is given,
// on one thread and on several: rising fractions up to the whole, then one
// Finish, and the same bits as without anyone watching.
TEST(MakeCharPolyTest, ProgressGoesToTheGivenInterface) {
  class Recorder : public CharPolyProgress {
   public:
    void Update(double done, double seconds) override {
      if (finished > 0) late = true;
      if (!fractions.empty() && done < fractions.back()) late = true;
      fractions.push_back(done);
      EXPECT_GE(seconds, 0);
    }
    void Finish() override { ++finished; }
    std::vector<double> fractions;
    int finished = 0;
    bool late = false;  // out of order, or after Finish
  };
  std::mt19937_64 rng(9);
  const CharPolyMatrix a = Dense(9, rng);
  const CharPolyCoefs quiet = MakeCharPoly(9, a, {.threads = 1});
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Recorder recorder;
    const CharPolyCoefs p =
        MakeCharPoly(9, a, {.threads = threads, .progress = &recorder});
    ASSERT_FALSE(recorder.fractions.empty());
    EXPECT_EQ(recorder.fractions.back(), 1.0);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_FALSE(recorder.late);
    for (int k = 1; k <= 10; ++k) EXPECT_TRUE(SameBits(p[k], quiet[k])) << k;
  }
}

}  // namespace
}  // namespace lodex
