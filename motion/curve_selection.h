// The choice of scheme signals: the scheme picture with its 22 marked
// points, the arrows move the current point over all of them, Enter takes
// it or, when taken, gives it up, F2 ends the choice and Esc leaves the
// graphs.
#ifndef LODEX_MOTION_CURVE_SELECTION_H_
#define LODEX_MOTION_CURVE_SELECTION_H_

#include <array>
#include <string>

#include "common/result.h"
#include "toolkit/scheme_points.h"
#include "toolkit/shell_state.h"

namespace lodex {

// The viewer draws at most this many curves, so no more can be chosen.
inline constexpr int kMaxChosenCurves = 6;
// What an empty slot of SelectedPoints holds.
inline constexpr int kEmptySlot = -5;

// The graphs command's choice, kept from one selection to the next table.
struct CurveChoice {
  // Point numbers in the order of choice, slots 1..22 (0 and 23 unused).
  std::array<int, kSchemePointCount + 2> SelectedPoints{};
  int CurveCount = 0;  // set when the choice ends with F2
  int QuitGraphs = 0;  // 1 when the selection was left with Esc
  // The 7-character caption of each chosen curve, slots 1..CurveCount.
  std::array<std::string, kSchemePointCount + 1> CurveCaptions;
};

// Shows the scheme picture with its key hints and runs the selection until
// F2 (with at least one point chosen: CurveCount and SelectedPoints hold the
// choice) or Esc (QuitGraphs = 1). Enter on a seventh point, or F2 before
// any point is chosen, sounds the ready tone and changes nothing; a chosen
// point shows its place in the choice. The screen
// is left as it stands. Fails (kIo) when the picture file cannot be read;
// nothing is painted then.
Status SelectCurves(ShellState& state, CurveChoice& choice);

}  // namespace lodex

#endif  // LODEX_MOTION_CURVE_SELECTION_H_
