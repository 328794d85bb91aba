// The two full-screen menus of the shell and the data-entry command that
// runs the entry-mode menu.
#ifndef LODEX_SHELL_MENUS_H_
#define LODEX_SHELL_MENUS_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Paints the main menu with MainItem highlighted on a screen of the
// console's rows, moves the highlight with the arrows (wrapping at both
// ends) and returns on Enter with MenuChoice = MainItem + 1. Esc moves to the
// exit item, and on it chooses it. F1 shows the keys; every other key does
// nothing.
void MainMenu(ShellState& state);

// The same over the entry-mode menu's three items; it opens on the kind of
// the task in the task file (the structural scheme when there is none), Esc
// chooses the way back, and it sets EntryChoice.
void EntryModeMenu(ShellState& state);

// Runs the entry-mode menu and the chosen entry until its exit item is
// chosen. Sets KindMarker before an entry starts. Fails only when an entry
// meets a run-time I/O error.
Status DataEntry(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_MENUS_H_
