// The graph table lodex1.tab built from the motion table: the chosen scheme
// signals of a scheme task, or a group of state variables of an equation
// task, one line per line of the motion table, every value one the viewer
// can read.
#ifndef LODEX_MOTION_GRAPH_TABLE_BUILDER_H_
#define LODEX_MOTION_GRAPH_TABLE_BUILDER_H_

#include "common/result.h"
#include "motion/curve_selection.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Reads the motion table of SystemOrder states and writes the graph table
// of the chosen points' signals, computed with the Coefficients in memory;
// sets CurveCaptions. A motion table line that does not read as numbers
// shows "Ошибка чтения файла lodex.tab" at the cursor and waits for a key;
// the graph table then holds the lines before it. A motion table without
// data lines gives an empty graph table. Fails (ReadFailure, WriteFailure)
// when a table cannot be read or written; the graph table is then as it
// was. A value beyond what the viewer reads is written as the limit of its
// sign (GraphTableValue), and `clamped`, when given, tells whether any was.
// REQUIRES: SystemOrder >= kMinSchemeOrder, CurveCount >= 1.
Status BuildGraphTable(ShellState& state, CurveChoice& choice,
                       bool* clamped = nullptr);

// The graph table of state variables first..last (at most 6 of them) of an
// equation task, captioned "X(i)" padded to 7 characters; otherwise as
// BuildGraphTable. REQUIRES: 1 <= first <= last <= SystemOrder.
Status BuildStateTable(ShellState& state, int first, int last,
                       bool* clamped = nullptr);

}  // namespace lodex

#endif  // LODEX_MOTION_GRAPH_TABLE_BUILDER_H_
