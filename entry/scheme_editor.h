// The scheme editor: the three tables of the scheme's parameter set
// (coefficients, initial values, times) with their values, above the
// picture of the structural scheme, on one 80 x 43 screen. F2 assembles and
// writes the task and saves the parameter file; Esc leaves without writing.
#ifndef LODEX_ENTRY_SCHEME_EDITOR_H_
#define LODEX_ENTRY_SCHEME_EDITOR_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// The key code a table-mode step gives when a key asked to leave.
inline constexpr int kLeaveEditor = 27;

// Loads the parameter file (x5(t0) becomes 0 under the sinusoidal
// condition) and the picture, shows the screen and runs table mode until
// Esc or F2. After F2 the task is assembled and written; a task that cannot
// be formed is told on the screen and the editor stays open, a file that
// cannot be written is told and the editor closes. A file that cannot be
// read is told at the cursor before the screen opens. The kept selection
// (CurrentTable and the layout's selected rows) survives the editor.
void SchemeEditor(ShellState& state);

// One step of table mode on CurrentTable: the help line and the key hints,
// then one acting key (Esc, Space, F2, Enter for row mode). Returns
// kLeaveEditor for Esc and F2 (SaveOnLeave 0 and 1), else 0.
int RunTableMode(ShellState& state);

// Row mode of CurrentTable until Esc: the arrows move the selected row with
// wrap-around, Enter types the selected value anew.
void RunRowMode(ShellState& state);

enum class ValueMode { kShow, kEdit };

// The value field of a table (0-2) on a screen row: shown in the table's
// format, or typed anew until the text is a number within the value's
// limit (a refused entry only clears the field; text after the number on
// its line is ignored). Leaves the whole 80 x 25 area the window.
void EditValue(ShellState& state, int table, int screen_row, ValueMode mode);

}  // namespace lodex

#endif  // LODEX_ENTRY_SCHEME_EDITOR_H_
