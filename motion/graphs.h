// The graphs command: the phased run, then the graphs of the motion. A
// scheme task lets the user choose scheme signals and shows them, again and
// again until Esc; an equation task shows its state variables, at most six
// to a chart, one chart after another.
#ifndef LODEX_MOTION_GRAPHS_H_
#define LODEX_MOTION_GRAPHS_H_

#include <string_view>

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Runs the command and returns to the main menu. Every failure has been
// shown to the user with a key wait by then (the key stays queued), and the
// task and parameters in memory are whole, so the shell goes on.
void ShowGraphs(ShellState& state);

// Clears the screen to light grey on black, writes `note` (CP866, one line,
// when given) on its second row and `second_note` on its third, and runs
// curvex, found in the working
// directory, with "lodex" + suffix + ".tab" as its argument, the terminal
// handed over. When it cannot start: "Невозможно запустить рабочий файл curvex"
// at the message place and a wait for a key (left queued); when it ends
// with a failure of its own (a chart file it could not write, a chart it
// could not show), its status and its reports there, and the same wait.
void StartViewer(ShellState& state, std::string_view suffix,
                 std::string_view note = {}, std::string_view second_note = {});

}  // namespace lodex

#endif  // LODEX_MOTION_GRAPHS_H_
