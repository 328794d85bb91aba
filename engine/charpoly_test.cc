#include "engine/charpoly.h"

#include <gtest/gtest.h>

#include <vector>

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
      {{1, 2, 3}, 0}, {{2, 1, 3}, 1}, {{3, 1, 2}, 2},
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
  EXPECT_EQ(p[2], 6);   // -(sum of principal minors)
  EXPECT_EQ(p[3], 4);   // trace
  EXPECT_EQ(p[4], -1);
}

}  // namespace
}  // namespace lodex
