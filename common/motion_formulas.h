// What the solution in the motion file means: which root each term belongs
// to, where the last group of repeated roots starts, and the value of a
// state at a time. The engine forms the solution by these rules and the
// shell's phased runs evaluate it by them, so both live beside the file's
// reader.
#ifndef LODEX_COMMON_MOTION_FORMULAS_H_
#define LODEX_COMMON_MOTION_FORMULAS_H_

#include <cstring>
#include <span>

#include "common/motion_file.h"

namespace lodex {

struct RepeatedGroup {
  int extra_terms = 0;  // s: the multiplicity of the last repeated root - 1
  int start = 0;        // g: its first member; 0 when s = 0
};

// The multiplicities k are 1-based: k[1..n] are read. REQUIRES: k.size() > n.

// s and g from the multiplicities: the last i with k_i other than 1 decides.
RepeatedGroup LastRepeatedGroup(int n, std::span<const int> k);

// True when a root before the last group is repeated too (k_i other than 1
// for some i < g): the motion holds polynomial terms for one group only.
bool HasSeveralRepeatedGroups(int n, std::span<const int> k);

// True when the multiplicities read back from a motion file describe groups
// the motion can be formed from: every k_i in 1..N and the last group
// starting at 1 or later. Only then do the terms fit the tables.
bool MultiplicitiesAreConsistent(int n, std::span<const int> k);

// The root q that term p (1..N+s) belongs to: p itself for a base term, the
// group start g for an extra term.
int TermRoot(int n, const RepeatedGroup& group, int p);

// True when a and b hold the same 80 bits (the 10 significant bytes of a
// long double): two terms of equal arguments then give equal values, and
// one's evaluation serves both.
inline bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// The engine's absolute zero tolerance; a term whose coefficients are both
// within it adds nothing worth a figure.
inline constexpr long double EpsZero = 1e-10L;

// Below this exponent a term counts as exactly 0: e^(alpha * tau) is far
// below anything a table can show, and an inf * 0 cannot arise from it.
inline constexpr long double kExponentCut = -9500;

// The value of state r at tau after the start of the interval, from the
// stored real coefficients: the cosine terms of p = 1..N+s, then the sine
// terms, each e^(alpha_q tau) * C * cos or sin(|beta_q| tau), an extra term
// times tau^(p - N). A term with alpha_q * tau <= kExponentCut is 0, and so
// is the sine term of a real root.
// REQUIRES: 1 <= r <= motion.order,
// MultiplicitiesAreConsistent(motion.order, motion.multiplicity) and `group`
// the LastRepeatedGroup of those multiplicities.
long double EvalMotion(const MotionData& motion, const RepeatedGroup& group,
                       int r, long double tau);

}  // namespace lodex

#endif  // LODEX_COMMON_MOTION_FORMULAS_H_
