// The figures file lodex.fig. lodex1 writes it after a complete first run:
// the figures of the free motion from X(t0), the report's. The graphs
// command keeps that section as it is and adds one for the phased motion
// it charts (the states, and the signals of a scheme chart); the viewer
// reads that section back, so that the chart's texts are the file's figures.
// CP866, CR LF after each line.
#ifndef LODEX_COMMON_FIGURES_FILE_H_
#define LODEX_COMMON_FIGURES_FILE_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/motion_figures.h"
#include "common/task_file.h"

namespace lodex {

// The text of lodex.fig for the figures of a motion over the task's times
// t_0..t_k.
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

// What the phased motion of the graphs command was.
struct PhasedMotionHeader {
  std::array<long double, 5> times{};  // t_0, t_r, t_t, t_k in 1..4
  int order = 0;                       // N
  bool reverses = false;               // negating x_N at t_r changed the motion
  bool releases = false;  // zeroing x_(N-1) and x_N at t_t changed it
  int table_lines = 0;    // the data lines of the motion table it goes with
};

struct NamedFigures {
  std::string name;  // CP866, without blanks
  StateFigures figures;
};

// The section of the phased motion, to follow the first run's text: its
// title, the interval and the rules that took effect, then a block per
// state and, after their own title, per charted signal. Times are the
// task's own (t, as the chart's axis has them).
std::string FormatPhasedFigures(const PhasedMotionHeader& header,
                                std::span<const NamedFigures> states,
                                std::span<const NamedFigures> signals);

// The first run's part of a figures file: all of it before a phased
// section; nullopt for a text that is no figures file of lodex1's.
std::optional<std::string_view> FirstRunPart(std::string_view file);

// The phased section as read back. Only the figures a chart needs are
// filled in each block: start, final value, moves, settling, highest,
// lowest and end.
struct PhasedFigures {
  long double t0 = 0, tk = 0;
  int table_lines = 0;
  std::vector<NamedFigures> curves;  // the states, then the signals
};

// The phased section of a figures file; nullopt when there is none, or when
// it is not whole.
std::optional<PhasedFigures> ReadPhasedFigures(std::string_view file);

}  // namespace lodex

#endif  // LODEX_COMMON_FIGURES_FILE_H_
