/*
 * Finds the last group of repeated roots from the multiplicities and sums the stored terms of one
 * state at a given time. Terms beyond N are extra terms and borrow the root at the group's start.
 */
#include "common/motion_formulas.h"

#include <cmath>

namespace lodex {

RepeatedGroup LastRepeatedGroup(int n, std::span<const int> k) {
  RepeatedGroup group;
  for (int i = 1; i <= n; ++i) {
    if (k[i] != 1) {
      // Later hits overwrite earlier ones. For k = 1, 3, 3, 3, 1 the last hit is i = 4, giving 2
      // extra terms and start 4 - 2 = 2.
      group.extra_terms = k[i] - 1;
      group.start = i - group.extra_terms;
    }
  }
  return group;
}

bool HasSeveralRepeatedGroups(int n, std::span<const int> k) {
  const RepeatedGroup last = LastRepeatedGroup(n, k);
  for (int i = 1; i < last.start; ++i) {
    if (k[i] != 1) return true;
  }
  return false;
}

bool MultiplicitiesAreConsistent(int n, std::span<const int> k) {
  for (int i = 1; i <= n; ++i) {
    if (k[i] < 1 || k[i] > n) return false;
  }
  const RepeatedGroup last = LastRepeatedGroup(n, k);
  // For k = 3, 1, 1 the start would be 1 - 2 = -1, outside the tables.
  return last.extra_terms == 0 || last.start >= 1;
}

int TermRoot(int n, const RepeatedGroup& group, int p) {
  return p <= n ? p : group.start;
}

long double EvalMotion(const MotionData& motion, const RepeatedGroup& group,
                       int r, long double tau) {
  const int n = motion.order;
  long double sum = 0;
  // All cosine terms first, then all sine terms: the order of the sum fixes
  // the last bits of the value.
  for (int part = 1; part <= 2; ++part) {
    for (int p = 1; p <= n + group.extra_terms; ++p) {
      const ReIm& root = motion.lambda[TermRoot(n, group, p)];
      const long double alpha = root.re;
      const long double beta = std::fabs(root.im);
      long double term = 0;
      if (alpha * tau > kExponentCut && (part == 1 || beta != 0)) {
        term = part == 1 ? std::exp(alpha * tau) * motion.terms[r][p].part1 *
                               std::cos(beta * tau)
                         : std::exp(alpha * tau) * motion.terms[r][p].part2 *
                               std::sin(beta * tau);
        // Runs zero times for a base term; with N = 3, term p = 5 is multiplied by tau twice.
        for (int e = 1; e <= p - n; ++e) term = term * tau;
      }
      sum = sum + term;
    }
  }
  return sum;
}

}  // namespace lodex
