#include "engine/roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/cp866.h"

namespace lodex {
namespace {

// Ascending coefficients: slot k holds the coefficient of z^(k-1).
CharPolyCoefs Poly(std::vector<long double> ascending) {
  CharPolyCoefs p{};
  for (size_t k = 0; k < ascending.size(); ++k) p[k + 1] = ascending[k];
  return p;
}

struct RootsCase {
  const char* name;
  std::vector<long double> ascending;
  // The roots in the order FAST finds them.
  std::vector<Complex> expected;
  long double tolerance;
};

// The order of the list follows the starting points: from near the origin
// the nearest root comes first, and a complex root brings its conjugate.
TEST(FindRoots, RootsInTheOrderFound) {
  const RootsCase cases[] = {
      {"det[diag(1,2,3) - L*E]",
       {6, -11, 6, -1},
       {{1, 0}, {2, 0}, {3, 0}},
       1e-15L},
      {"pair -1 -/+ 2j", {5, 2, 1}, {{-1, -2}, {-1, 2}}, 1e-15L},
      {"det A = 0: root 0 first",
       {0, 2, 3, 1},
       {{0, 0}, {-1, 0}, {-2, 0}},
       1e-15L},
      {"real root, then a pair",
       {-4, 4, -1, 1},
       {{1, 0}, {0, -2}, {0, 2}},
       1e-15L},
      {"double root -1", {1, 2, 1}, {{-1, 0}, {-1, 0}}, 1e-9L},
  };
  for (const RootsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.ascending.size()) - 1;
    const FastOutcome out = FindRoots(n, Poly(c.ascending));
    ASSERT_EQ(out.code, FastCode::kSuccess);
    ASSERT_EQ(out.count, n);
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(out.roots[k].re, c.expected[k - 1].re, c.tolerance) << k;
      EXPECT_NEAR(out.roots[k].im, c.expected[k - 1].im, c.tolerance) << k;
    }
  }
}

TEST(FindRoots, RealRootsHaveExactlyZeroImaginaryParts) {
  const FastOutcome out = FindRoots(3, Poly({6, -11, 6, -1}));
  ASSERT_EQ(out.count, 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(out.roots[k].im, 0.0L) << k;
}

TEST(FindRoots, ConjugateFollowsItsRootWithTheSameRealPart) {
  const FastOutcome out = FindRoots(2, Poly({5, 2, 1}));
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.roots[2].re, out.roots[1].re);
  EXPECT_EQ(out.roots[2].im, -out.roots[1].im);
  EXPECT_NE(out.roots[1].im, 0.0L);
}

TEST(FindRoots, ZeroConstantGivesRootZeroWithoutIterations) {
  // L^3 + 3L^2 + 2L: det A = 0.
  const FastOutcome out = FindRoots(3, Poly({0, 2, 3, 1}));
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(out.roots[1].re, 0.0L);
  EXPECT_EQ(out.roots[1].im, 0.0L);
  EXPECT_EQ(out.steps[1], 0);
  EXPECT_GT(out.steps[2], 0);
}

// A root at exactly zero passes the complex test 0 >= 1e-14 * 0 when that
// test is read literally; it must still remove one degree only. Divided by a
// quadratic, L(L + 1)(L + 2) would give the roots 0, 0, -3.
TEST(FindRoots, EveryZeroRootRemovesOneDegree) {
  const FastOutcome mixed = FindRoots(3, Poly({0, 2, 3, 1}));
  ASSERT_EQ(mixed.count, 3);
  EXPECT_NEAR(mixed.roots[2].re + mixed.roots[3].re, -3, 1e-15L);
  EXPECT_NEAR(mixed.roots[2].re * mixed.roots[3].re, 2, 1e-15L);
  for (int n = 2; n <= 5; ++n) {
    std::vector<long double> ascending(n + 1, 0);
    ascending[n] = (n % 2 == 0) ? 1 : -1;  // (-L)^n
    const FastOutcome out = FindRoots(n, Poly(ascending));
    ASSERT_EQ(out.code, FastCode::kSuccess) << n;
    ASSERT_EQ(out.count, n) << n;
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(out.roots[k].re, 0.0L);
      EXPECT_EQ(out.roots[k].im, 0.0L);
    }
  }
}

TEST(FindRoots, OutcomeCodes) {
  EXPECT_EQ(FindRoots(2, Poly({1, 2, 0})).code, FastCode::kZeroLeading);
  EXPECT_EQ(FindRoots(0, Poly({1})).code, FastCode::kNoDegree);
  // Roots of 1e20 and 2e20: Newton reaches them, but no step ever shrinks
  // below the absolute bound of 1e-15.
  const FastOutcome far = FindRoots(2, Poly({2e40L, -3e20L, 1}));
  EXPECT_EQ(far.code, FastCode::kNoConvergence);
}

TEST(FAST, SetsLambdaAndStatusOnSuccess) {
  EngineState state;
  state.SystemOrder = 2;
  state.CharPoly = Poly({5, 2, 1});
  FAST(state);
  EXPECT_EQ(Cp866ToUtf8(state.StatusText), "Making roots");
  EXPECT_NEAR(state.Lambda[1].re, -1, 1e-15L);
  EXPECT_NEAR(std::fabs(state.Lambda[2].im), 2, 1e-15L);
}

TEST(FAST, FailureLeavesLambdaAsItWas) {
  EngineState state;
  state.SystemOrder = 2;
  state.CharPoly = Poly({2e40L, -3e20L, 1});
  state.Lambda[1] = Complex{7, 8};
  FAST(state);
  EXPECT_EQ(Cp866ToUtf8(state.StatusText), "Error in Fast");
  EXPECT_EQ(state.Lambda[1].re, 7);
  EXPECT_EQ(state.Lambda[1].im, 8);
  EXPECT_EQ(state.Lambda[2].re, 0);
}

}  // namespace
}  // namespace lodex
