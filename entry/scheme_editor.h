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
// Esc or F2. A terminal of fewer than 43 rows is told so on the normal
// screen instead, until it is enlarged (then Enter opens the editor) or Esc
// goes back. After F2 the times must be in order, and a task typed as
// equations in the task file is replaced only after a question; then the
// task is assembled and written. A task that cannot be formed is told on
// the screen and the editor stays open, a file that cannot be written is
// told and the editor closes. A file that cannot be read is told at the
// cursor before the screen opens. While typed values differ from those
// opened, Esc and Ctrl-C ask before they lose them. The kept selection
// (CurrentTable and the layout's selected rows) survives the editor.
void SchemeEditor(ShellState& state);

// One opening of the editor: the shell's state and the parameter set as it
// opened, against which typed values are unsaved.
struct EditorSession {
  explicit EditorSession(ShellState& state)
      : state(state), opened(state.parameters) {}
  // True iff a value of the set differs from the one it opened with.
  bool Unsaved() const;

  ShellState& state;
  const ParameterSet opened;
};

// One step of table mode on CurrentTable: the help line and the key hints,
// then one acting key (Esc, Space, F2, Enter for row mode). Returns
// kLeaveEditor for Esc and F2 (SaveOnLeave 0 and 1), else 0; with unsaved
// values Esc first asks.
int RunTableMode(EditorSession& session);

// Row mode of CurrentTable until Esc: the arrows move the selected row with
// wrap-around, Enter types the selected value anew.
void RunRowMode(EditorSession& session);

enum class ValueMode { kShow, kEdit };

// The value field of a table (0-2) on a screen row: shown in the table's
// format, or typed anew until the text is a number within the value's
// limit, 1e300 in magnitude at most and, for a time, in order with the
// times beside it (a refused entry clears the field and the note row says
// why; text after the number on its line is ignored). Leaves the whole
// 80 x 25 area the window.
void EditValue(ShellState& state, int table, int screen_row, ValueMode mode);

}  // namespace lodex

#endif  // LODEX_ENTRY_SCHEME_EDITOR_H_
