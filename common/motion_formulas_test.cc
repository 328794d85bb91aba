/*
 * Checks how groups of repeated roots are found and what EvalMotion returns for them. The
 * multiplicity arrays begin with an unused 0, since the functions read from index 1. Solution
 * builds a MotionData whose first state carries the given terms, and each case is compared with a
 * value worked out by hand.
 */
#include "common/motion_formulas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace lodex {
namespace {

TEST(RepeatedGroups, LastGroupAndConsistency) {
  std::array<int, kMaxOrder + 2> k{};
  k = {0, 1, 3, 3, 3, 1};
  EXPECT_EQ(LastRepeatedGroup(5, k).extra_terms, 2);
  EXPECT_EQ(LastRepeatedGroup(5, k).start, 2);
  EXPECT_FALSE(HasSeveralRepeatedGroups(5, k));
  EXPECT_TRUE(MultiplicitiesAreConsistent(5, k));
  // A group not closed at its last member (a pair of the same real part
  // follows it) is still one group.
  k = {0, 2, 2, 1, 1};
  // The last k other than 1 is at i = 2, so the group starts at 1 and no root stands before it.
  EXPECT_FALSE(HasSeveralRepeatedGroups(4, k));
  k = {0, 2, 2, 1, 2, 2};
  // Here the last group starts at 4, and k[1] = 2 before it reveals a second group.
  EXPECT_TRUE(HasSeveralRepeatedGroups(5, k));
  // Read back from a motion file: the group would start before slot 1.
  k = {0, 3, 1, 1};
  EXPECT_FALSE(MultiplicitiesAreConsistent(3, k));
  k = {0, 0, 1};
  // A multiplicity of 0 is refused by the range check, before any group is looked for.
  EXPECT_FALSE(MultiplicitiesAreConsistent(2, k));
}

TEST(RepeatedGroups, TermsOfTheGroupBelongToItsFirstRoot) {
  const std::array<int, kMaxOrder + 1> k = {0, 1, 3, 3, 3};
  const RepeatedGroup group = LastRepeatedGroup(4, k);
  EXPECT_EQ(TermRoot(4, group, 3), 3);
  // Root 4 is the last one other than 1, so the group starts at 4 - 2 = 2. Terms 5 and 6 lie
  // beyond N = 4 and both take root 2.
  EXPECT_EQ(TermRoot(4, group, 5), 2);
  EXPECT_EQ(TermRoot(4, group, 6), 2);
}

struct Root {
  long double re, im;
  int k;
};

// A stored solution of one state: the roots with their multiplicities and
// the (cosine, sine) pair of each term.
MotionData Solution(const std::vector<Root>& roots,
                    const std::vector<TermCoef>& terms) {
  MotionData m;
  m.run_counter = 2;
  m.order = static_cast<int>(roots.size());
  for (int q = 1; q <= m.order; ++q) {
    // The vectors passed in are 0-based and the tables 1-based, hence q - 1.
    m.lambda[q] = {roots[q - 1].re, roots[q - 1].im};
    m.multiplicity[q] = roots[q - 1].k;
  }
  m.extra_terms = LastRepeatedGroup(m.order, m.multiplicity).extra_terms;
  // Fills only the row of state 1; other states keep zero coefficients until a test sets them.
  for (size_t p = 1; p <= terms.size(); ++p) m.terms[1][p] = terms[p - 1];
  return m;
}

TEST(EvalMotion, ValuesOfTheTerms) {
  const long double e = std::exp(1.0L);
  struct Case {
    const char* name;
    MotionData motion;
    long double tau;
    long double expected;
  };
  const Case cases[] = {
      {"real root: the sine coefficient plays no part",
       Solution({{-1, 0, 1}}, {{2, 5}}), 1, 2 / e},
      {"at the interval's start the cosine coefficients add up",
       Solution({{-1, 0, 1}, {-3, 0, 1}}, {{2, 9}, {0.5L, 9}}), 0, 2.5L},
      {"a pair stored in its first member: the sine uses |beta|",
       Solution({{-1, -2, 1}, {-1, 2, 1}}, {{3, 4}, {0, 0}}), 0.5L,
       std::exp(-0.5L) * 3 * std::cos(1.0L) +
           std::exp(-0.5L) * 4 * std::sin(1.0L)},
      {"Jordan pair: the extra term is tau e^-tau",
       Solution({{-1, 0, 2}, {-1, 0, 2}}, {{0, 0}, {0, 0}, {1, 0}}), 2,
       2 / (e * e)},
      {"triple root: the second extra term carries tau^2",
       Solution({{-1, 0, 3}, {-1, 0, 3}, {-1, 0, 3}},
                {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}),
       3, 9 / (e * e * e)},
      {"extra term of a group after a simple root: its root is g",
       Solution({{-5, 0, 1}, {-1, 0, 2}, {-1, 0, 2}},
                {{0, 0}, {0, 0}, {0, 0}, {1, 0}}),
       1, 1 / e},
      {"just above the cut: a tiny value, not 0",
       Solution({{-1, 0, 1}}, {{1, 0}}), 9499, std::exp(-9499.0L)},
      {"at the cut: exactly 0", Solution({{-1, 0, 1}}, {{1, 0}}), 9500, 0},
      {"a cut term leaves the others as they are",
       Solution({{-1, 0, 1}, {0, 0, 1}}, {{1, 0}, {3, 0}}), 9500, 3},
  };
  for (const Case& c : cases) {
    const RepeatedGroup group =
        LastRepeatedGroup(c.motion.order, c.motion.multiplicity);
    const long double got = EvalMotion(c.motion, group, 1, c.tau);
    // EXPECT_NEAR compares as double, where e^-9499 is already 0. The checks below use the long
    // double itself and so tell a tiny value from a cut one.
    EXPECT_NEAR(got, c.expected, 1e-17L * std::fabs(c.expected)) << c.name;
    if (c.expected == 0) {
      EXPECT_EQ(got, 0) << c.name;
    } else {
      EXPECT_GT(got, 0) << c.name;
    }
  }
}

// A state other than the first reads its own row of coefficients.
TEST(EvalMotion, EachStateItsOwnRow) {
  MotionData m = Solution({{-1, 0, 1}, {-2, 0, 1}}, {{1, 0}, {0, 0}});
  m.terms[2][1] = {0, 0};
  m.terms[2][2] = {7, 0};
  const RepeatedGroup group = LastRepeatedGroup(2, m.multiplicity);
  // At tau = 0 each exponential and cosine is 1, so the value is the plain sum of the row's cosine
  // coefficients.
  EXPECT_EQ(EvalMotion(m, group, 1, 0), 1);
  EXPECT_EQ(EvalMotion(m, group, 2, 0), 7);
  // Exact equality holds because EvalMotion forms the same product, times cos(0) = 1, and the
  // other term adds 0.
  EXPECT_EQ(EvalMotion(m, group, 2, 1), std::exp(-2.0L) * 7);
}

}  // namespace
}  // namespace lodex
