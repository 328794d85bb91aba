// The quality figures of a motion, found on its closed form: for every
// state the final value, the peak, the overshoot, the settling times and the
// rise time; for every root its damping ratio, natural frequency and time
// constant. lodex1 writes them into lodex.fig after a complete first run,
// beside the report, and lodex-sweep puts them into its rows.
//
// The times are found as roots of the formulas and their derivatives, not
// read off a table: the span is scanned only to bracket the zeros of x'(t),
// whose refinement splits it into pieces on which x(t) is monotone, and
// every level crossing is then refined in the one piece that holds it.
#ifndef LODEX_ENGINE_FIGURES_H_
#define LODEX_ENGINE_FIGURES_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/motion_file.h"
#include "common/task_file.h"

namespace lodex {

// The bands of the settling times, as fractions of the change from the
// initial to the final value.
inline constexpr std::array<long double, 3> kSettlingBands = {0.02L, 0.025L,
                                                              0.05L};
// Every time below is refined to this fraction of the span.
inline constexpr long double kFigureTimeTolerance = 1e-13L;

// Times are counted from the start of the motion (t_0) and lie in
// [0, span]; a figure that the motion does not reach within the span is
// empty.
struct StateFigures {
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
};

struct RootFigures {
  ReIm root;
  // -cos(arg(root)): 1 for a negative real root, -1 for a zero or a
  // positive one.
  long double damping = 0;
  long double natural_frequency = 0;  // abs(root)
  // -1 / Re(root); empty for a real part of 0.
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

// The text of lodex.fig for the figures of a motion over the task's times
// t_0..t_k: CP866, CR LF after each line.
std::string FormatFiguresFile(const MotionFigures& figures,
                              const TaskData& task);

// The text of lodex.fig after a first run that stored no motion.
std::string FormatNoFiguresFile();

// The text of lodex.fig after a first run that stored `motion_text`: the
// figures of the solution as the motion file holds it, so that every
// reader of the file finds the same, over the task's t_0..t_k; the text of
// FormatNoFiguresFile when that span is empty. Up to `threads` threads.
std::string FiguresFileText(std::string_view motion_text, const TaskData& task,
                            int threads = 1);

}  // namespace lodex

#endif  // LODEX_ENGINE_FIGURES_H_
