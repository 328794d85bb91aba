// The two full-screen menus of the shell and the data-entry command that
// runs the entry-mode menu.
#ifndef LODEX_SHELL_MENUS_H_
#define LODEX_SHELL_MENUS_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Paints the main menu with MainItem highlighted, moves the highlight with
// the arrows (wrapping at both ends) and returns on Enter with MenuChoice =
// MainItem + 1. Every other key does nothing.
void MainMenu(ShellState& state);

// The same over the entry-mode menu's three items; it always opens on
// "СТРУКТУРНАЯ СХЕМА" and sets EntryChoice.
void EntryModeMenu(ShellState& state);

// Runs the entry-mode menu and the chosen entry until its exit item is
// chosen. Sets KindMarker before an entry starts. Fails only when an entry
// meets a run-time I/O error.
Status DataEntry(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_MENUS_H_
