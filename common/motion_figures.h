// The quality figures of a motion, found on its closed form: for every
// state (or curve made of the states) the final value, the peak, the
// overshoot, the settling times and the rise time; for every root its
// damping ratio, natural frequency and time constant. lodex1 writes the
// figures of a first run's motion into lodex.fig, lodex-sweep puts them into
// its rows, and the graphs command adds those of the phased motion it
// charts, which the viewer shows.
//
// The times are found as roots of the formulas and their derivatives, not
// read off a table: the span is scanned only to bracket the zeros of x'(t),
// whose refinement splits it into pieces on which x(t) is monotone, and
// every level crossing is then refined in the one piece that holds it. A
// phased motion is a closed form per phase; its pieces never straddle the
// start of a phase, where the motion may jump.
#ifndef LODEX_COMMON_MOTION_FIGURES_H_
#define LODEX_COMMON_MOTION_FIGURES_H_

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/motion_file.h"

namespace lodex {

// The bands of the settling times, as fractions of the change from the
// initial to the final value.
inline constexpr std::array<long double, 3> kSettlingBands = {0.02L, 0.025L,
                                                              0.05L};
// Every time below is refined to this fraction of the span.
inline constexpr long double kFigureTimeTolerance = 1e-13L;

// Times lie in the span of the motion (from 0 for a first run's figures,
// as the phases count them for a phased motion's); a figure that the motion
// does not reach within the span is empty.
struct StateFigures {
  // x at the start of the span.
  long double start = 0;
  // The limit of x(t) for t to infinity; empty when the state grows or
  // keeps oscillating (a root with a real part of 0 or more that the state
  // contains, other than a constant of a zero root).
  std::optional<long double> final_value;
  // True when the final value differs from x(t_0): then overshoot,
  // settling and rise are defined, relative to that change.
  bool moves = false;
  // The largest deviation from x(t_0), towards the final value when there
  // is one that the state moves to: the value and its time.
  long double peak = 0;
  long double peak_time = 0;
  // Per cent of the change; 0 for a monotone approach.
  std::optional<long double> overshoot;
  // The last time the state is outside each band of kSettlingBands around
  // the final value; 0 when it never is.
  std::array<std::optional<long double>, 3> settling{};
  // From the first crossing of 10 % of the change to the first of 90 %.
  std::optional<long double> rise;
  // The largest and the smallest value, each at its first time; where the
  // motion jumps, the values on both sides count.
  long double highest = 0;
  long double highest_time = 0;
  long double lowest = 0;
  long double lowest_time = 0;
  // x at the end of the span, as the last phase reaches it.
  long double end = 0;
};

// True when x leaves its start at all (beyond the rounding of its terms),
// though it may come back to it.
bool StateChanges(const StateFigures& s);

// What a root's terms do for t to infinity, as far as the arithmetic can
// tell: a real part within a few units of rounding of |root| is on the
// imaginary axis, and a root within a few units of rounding of the largest
// root's size is 0. The engine stores such roots as exact zeros; the same
// test here keeps a motion file of other origin from flipping its verdict
// on a change of 1e-16 in A.
enum class RootClass { kDecaying, kMarginal, kZero, kGrowing };
// `largest`: the largest |root| of the motion.
RootClass ClassifyRoot(const ReIm& root, long double largest);

// Every root decays; a root on the imaginary axis (or 0) and no root
// growing, none of those on the axis repeated in a chain; otherwise
// unstable. REQUIRES: consistent multiplicities.
enum class Stability { kStable, kMarginal, kUnstable };
Stability StabilityOf(const MotionData& motion);
// The word the sweep's stable column writes for it: "yes", "marginal", "no".
std::string_view StabilityWord(Stability stability);

struct RootFigures {
  ReIm root;
  // -cos(arg(root)): 1 for a negative real root, -1 for a zero or a
  // positive one, 0 for a root on the imaginary axis (ClassifyRoot).
  long double damping = 0;
  long double natural_frequency = 0;  // abs(root)
  // -1 / Re(root); empty for a real part of 0 (ClassifyRoot).
  std::optional<long double> time_constant;
};

struct MotionFigures {
  long double span = 0;
  std::vector<StateFigures> states;  // x1..xN, or as many as asked for
  std::vector<RootFigures> roots;    // in the motion file's order
};

// The figures of the stored motion over [0, span], of the states x1..x_n
// for `states` = n (all for 0) and of every root, found on up to `threads`
// threads with the same bits as on one.
// REQUIRES: span > 0, motion.order >= 1 and its multiplicities consistent.
MotionFigures ComputeFigures(const MotionData& motion, long double span,
                             int states = 0, int threads = 1);

// One phase of a phased motion: the closed form of `motion`, whose time
// runs from 0 at `start`, holds on [start, end].
struct MotionPhase {
  MotionData motion;
  long double start = 0;
  long double end = 0;
};

// A curve of a motion: the sum of weights[r] * x_r over the states r = 1..N.
using StateWeights = std::array<long double, kMaxOrder + 1>;

// The weights of state r alone.
StateWeights StateCurve(int r);

// The figures of each curve over the phases in turn, in the phases' time:
// the final value is the last phase's. Found on up to `threads` threads with
// the same bits as on one. The figures of a state over one phase from 0 are
// those ComputeFigures finds, in every bit.
// REQUIRES: phases not empty, each phase's end after its start and the next
// phase's start at its end, all of one order with consistent
// multiplicities; at most kMaxOrder curves.
std::vector<StateFigures> ComputePhasedFigures(
    std::span<const MotionPhase> phases, std::span<const StateWeights> curves,
    int threads = 1);

}  // namespace lodex

#endif  // LODEX_COMMON_MOTION_FIGURES_H_
