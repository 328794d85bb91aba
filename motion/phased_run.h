// The phased run: the task's motion over the whole observation time in
// three intervals with three initial vectors (acceleration from X(t0),
// braking from the state at t_r with x_N negated, free run from the state
// at t_t with x_(N-1) and x_N set to 0), tabulated into the motion table.
// The first interval is evaluated from the solution the analysis stored;
// for the other two the engine is run on the interval's initial vector,
// reusing the stored eigen-decomposition. At the end the motion file and
// the task file hold what they held after the analysis again, so the
// graphs command can be repeated with the same result.
#ifndef LODEX_MOTION_PHASED_RUN_H_
#define LODEX_MOTION_PHASED_RUN_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/figures_file.h"
#include "common/motion_figures.h"
#include "common/motion_file.h"
#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// True when the kind marker names a scheme variant whose order is n: the
// scheme's signals and its parameter file then belong to the task.
bool IsSchemeTask(std::string_view marker, int n);

// The phased motion as its figures see it: the closed form of each interval
// that is not empty, what the interval rules did, and the figures of the
// states over the whole time.
struct PhasedMotion {
  std::vector<MotionPhase> phases;
  PhasedMotionHeader header;
  std::vector<NamedFigures> states;  // x1..xN
  // The first run's part of lodex.fig, kept as the analysis wrote it.
  std::string first_run_figures;
};

// The text of lodex.fig after the graphs command: the first run's part,
// then the phased motion's section with the figures of its states and of
// the charted `signals`.
std::string PhasedFiguresFileText(const PhasedMotion& phased,
                                  std::span<const NamedFigures> signals = {});

// Tabulates the motion into the motion table and leaves the term
// coefficients of the first interval in FirstSolution. Puts lodex.fig in
// place with the phased motion's section after the first run's (unless the
// time is empty, or the task is a scheme task and
// `scheme_charts_write_figures`: then the caller writes it with the signals
// of its charts), and leaves the phased motion in
// `phased` when given. Sets
// SystemOrder and KindMarker from the files; in scheme mode reloads
// Coefficients, InitialValues 1..8 and Times from the parameter file and writes
// the task file from them; in equation mode puts the task file back as it was
// and sets InitialValues and Times to the task's own.
//
// Returns Ok when the table is complete. Otherwise a message has been
// shown (the failed Status's message is its first line) and a key is waiting
// for the next screen, nothing of the run is left behind (the task file, the
// motion file and the motion table are as they were before the call), and the
// caller shows no graphs. So it is when no analysis has been completed for the
// task, when the times are out of order, when the engine cannot start or fails,
// when the motion grows past the range of numbers, and when a file cannot be
// read or written.
Status RunPhases(ShellState& state, MotionData& FirstSolution,
                 PhasedMotion* phased = nullptr,
                 bool scheme_charts_write_figures = false);

}  // namespace lodex

#endif  // LODEX_MOTION_PHASED_RUN_H_
