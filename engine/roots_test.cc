#include "engine/roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/task_file.h"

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

// Of a linear polynomial the first step lands on the root, up to rounding,
// and the second, tiny one converges: both count.
TEST(FindRoots, StepsIncludeTheConvergedOne) {
  EXPECT_EQ(FindRoots(1, Poly({-5, 1})).steps[1], 2);
}

TEST(FindRoots, OutcomeCodes) {
  EXPECT_EQ(FindRoots(2, Poly({1, 2, 0})).code, FastCode::kZeroLeading);
  EXPECT_EQ(FindRoots(0, Poly({1})).code, FastCode::kNoDegree);
  // Roots of 1e20 and 2e20: Newton reaches them, but no step ever shrinks
  // below the absolute bound of 1e-15.
  const FastOutcome far = FindRoots(2, Poly({2e40L, -3e20L, 1}));
  EXPECT_EQ(far.code, FastCode::kNoConvergence);
}

// det[A - L*E] for a matrix with the given real eigenvalues, in ascending
// powers: the product of (r - L).
std::vector<long double> FromRoots(const std::vector<long double>& roots) {
  std::vector<long double> c{1};
  for (long double r : roots) {
    std::vector<long double> next(c.size() + 1, 0);
    for (size_t i = 0; i < c.size(); ++i) {
      next[i] += r * c[i];
      next[i + 1] -= c[i];
    }
    c = next;
  }
  return c;
}

// How close the search comes to roots known exactly. The bounds are what an
// iteration run down to steps below 1e-15 reaches; one that stops at steps
// below 1e-12 misses the tiny simple roots by about 1e-25 and the repeated
// ones by about 1e-13.
TEST(FindRoots, ConvergesOnKnownRoots) {
  struct Case {
    const char* name;
    std::vector<long double> roots;
    long double tolerance;  // absolute, on every root found
  };
  const Case cases[] = {
      {"1, 2, 3", {1, 2, 3}, 1e-18L},
      {"-1 to -5", {-1, -2, -3, -4, -5}, 1e-16L},
      {"spread -0.5 to -300", {-0.5L, -7, -40, -300}, 1e-16L},
      {"tiny simple 1e-9, 3e-9", {1e-9L, 3e-9L}, 1e-26L},
      {"tiny simple and -1", {-1e-9L, -2e-9L, -1}, 1e-26L},
      {"double -1e-8", {-1e-8L, -1e-8L}, 1e-15L},
      {"double -1e-7 and -1", {-1e-7L, -1e-7L, -1}, 1e-15L},
      {"double -1e-6 and -2", {-1e-6L, -1e-6L, -2}, 1e-15L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.roots.size());
    const FastOutcome out = FindRoots(n, Poly(FromRoots(c.roots)));
    ASSERT_EQ(out.code, FastCode::kSuccess);
    ASSERT_EQ(out.count, n);
    for (int k = 1; k <= n; ++k) {
      long double nearest = INFINITY;
      for (long double r : c.roots) {
        nearest = std::fmin(nearest,
                            std::hypot(out.roots[k].re - r, out.roots[k].im));
      }
      EXPECT_LE(nearest, c.tolerance) << "root " << k;
    }
  }
}

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// The ways of the search against the one that takes every step on the FPU:
// with cycles skipped, the tiny iterates' steps in integers and on the FPU;
// with `every_way` also every step of the plain search in integers where
// the iterate is tiny (slow: the cycles are not skipped), and the way this
// processor is given. Returns the steps skipped and taken in integers.
struct Shortcuts {
  long skipped = 0;
  long in_integers = 0;
};
Shortcuts ExpectSameAsPlain(int n, const CharPolyCoefs& poly, bool every_way) {
  using Subnormals = RootSearchWay::Subnormals;
  const FastOutcome plain = FindRootsPlain(n, poly);
  EXPECT_EQ(plain.skipped_steps, 0);
  EXPECT_EQ(plain.integer_steps, 0);
  Shortcuts used;
  std::vector<RootSearchWay> ways = {{true, Subnormals::kInIntegers},
                                     {true, Subnormals::kOnFpu}};
  if (every_way) {
    ways.push_back({false, Subnormals::kInIntegers});
    ways.push_back({});
  }
  for (const RootSearchWay& way : ways) {
    SCOPED_TRACE(::testing::Message()
                 << "skip cycles " << way.skip_cycles << ", subnormals "
                 << static_cast<int>(way.subnormals));
    const FastOutcome fast = FindRoots(n, poly, way);
    EXPECT_EQ(fast.code, plain.code);
    EXPECT_EQ(fast.count, plain.count);
    for (int k = 1; k <= plain.count; ++k) {
      EXPECT_TRUE(SameBits(fast.roots[k].re, plain.roots[k].re)) << k;
      EXPECT_TRUE(SameBits(fast.roots[k].im, plain.roots[k].im)) << k;
      EXPECT_EQ(fast.steps[k], plain.steps[k]) << k;
    }
    if (way.skip_cycles && way.subnormals == Subnormals::kInIntegers) {
      used = {fast.skipped_steps, fast.integer_steps};
    }
  }
  return used;
}

// Polynomials whose Newton iterates come back to an earlier value: on the
// working polynomial until an attempt's step limit, in the refinement on the
// undeflated one (where the last iterate of the cycle is the root), and in
// every attempt of a search that fails. The first three are the
// characteristic polynomials of random order-8 tasks; on their way into the
// cycles the imaginary parts of their iterates sink below the normal range.
TEST(FindRoots, CyclesAndTinyIteratesGiveThePlainRootsAndSteps) {
  struct Case {
    const char* name;
    std::vector<long double> ascending;
  };
  const Case cases[] = {
      {"cycle in an attempt",
       {0xc.4403e8834f534d2p+9L, 0x8.43a9d7ef02f1fbp+11L,
        0x9.bb4bd747c742995p+11L, 0xd.1417809df0cc0e7p+10L,
        0xa.f8273cffb68f7d4p+9L, 0xb.c206624bac55dd3p+7L,
        0xf.ba1c3b13caf74e6p+4L, 24, 1}},
      {"cycle in a refinement",
       {0xb.e2ab6717542c50cp+9L, 0x8.1154605b9b9173ep+11L,
        0x9.94bd3586cda8bf6p+11L, 0xc.f918b6ba0028c47p+10L,
        0xa.f0672c9b09c5a09p+9L, 0xb.c21cfcda00bf39ap+7L,
        0xf.bc9be79f4b4a749p+4L, 24, 1}},
      {"cycles in two refinements",
       {0xe.b8464a92bbac63ap+9L, 0x9.711b51d484766b3p+11L,
        0xa.a8e4ceee4e3b37cp+11L, 0xd.d9169602ad3727dp+10L,
        0xb.528f39cf3f41585p+9L, 0xb.ed5350e79c6d536p+7L,
        0xf.cadddb26ebe42b9p+4L, 24, 1}},
      {"roots 1e20 and 2e20, never converging", {2e40L, -3e20L, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.ascending.size()) - 1;
    // The order-8 ones sink below the normal range; the slow ways are
    // tried on them alone.
    const bool tiny = n == 8;
    const Shortcuts used = ExpectSameAsPlain(n, Poly(c.ascending), tiny);
    EXPECT_GT(used.skipped, 0);
    if (tiny) {
      EXPECT_GT(used.in_integers, 0);
    }
  }
}

// Random dense tasks (entries U(-1, 1), -3 on the diagonal, rounded to the
// task file's 15 digits): many of them cycle somewhere, and on the way
// their iterates' imaginary parts sink below the normal range.
TEST(FindRoots, RandomTasksGiveThePlainRootsAndSteps) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(-1, 1);
  int cycling = 0;
  int tiny = 0;
  for (int n = 2; n <= 9; ++n) {
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(::testing::Message() << "order " << n << " task " << t);
      TaskData task;
      task.order = n;
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) task.matrix[i][j] = i == j ? -3 : u(rng);
      }
      task.marker = std::string(kMarkerEquations);
      const TaskData read = *ParseTaskFile(FormatTaskFile(task), "lodex.dat");
      CharPolyMatrix a{};
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) a[i][j] = read.matrix[i][j];
      }
      const Shortcuts used = ExpectSameAsPlain(n, MakeCharPoly(n, a), false);
      if (used.skipped > 0) ++cycling;
      if (used.in_integers > 0) ++tiny;
    }
  }
  EXPECT_GE(cycling, 5);
  EXPECT_GE(tiny, 5);
}

// z^3 - 4e8 z - 5e12 is w^3 - 4w - 5 with z = 1e4 w: the first six
// starting points, within 1.1e4 of the origin, fall into an attracting
// cycle of its Newton iteration and run to the step limit; the seventh
// reaches a root. The roots are then those of the scaled cubic: a sum of 0,
// a product of 5e12 and pairwise products summing to -4e8.
TEST(FindRoots, TheLastStartingPointStillCounts) {
  const FastOutcome out = FindRoots(3, Poly({-5e12L, -4e8L, 0, 1}));
  ASSERT_EQ(out.code, FastCode::kSuccess);
  ASSERT_EQ(out.count, 3);
  EXPECT_GT(out.steps[1], 6 * 25000);
  EXPECT_LE(out.steps[1], 7 * 25000);
  Complex sum{0, 0};
  Complex product{1, 0};
  Complex pairs{0, 0};
  for (int k = 1; k <= 3; ++k) {
    const Complex z = out.roots[k];
    for (int j = k + 1; j <= 3; ++j) {
      const Complex w = out.roots[j];
      pairs = {pairs.re + z.re * w.re - z.im * w.im,
               pairs.im + z.re * w.im + z.im * w.re};
    }
    sum = {sum.re + z.re, sum.im + z.im};
    product = {product.re * z.re - product.im * z.im,
               product.re * z.im + product.im * z.re};
  }
  EXPECT_NEAR(sum.re, 0, 1e-10L);
  EXPECT_NEAR(sum.im, 0, 1e-10L);
  EXPECT_NEAR(product.re, 5e12L, 1e-2L);
  EXPECT_NEAR(product.im, 0, 1e-2L);
  EXPECT_NEAR(pairs.re, -4e8L, 1e-6L);
  EXPECT_NEAR(pairs.im, 0, 1e-6L);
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
