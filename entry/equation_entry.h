// The equation entry: the task typed in directly as x' = Ax, with the order
// N (2 to 12), the matrix A, the four times and the initial vector, one
// value after the other on a screen of boxes, then written as the task file.
#ifndef LODEX_ENTRY_EQUATION_ENTRY_H_
#define LODEX_ENTRY_EQUATION_ENTRY_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Runs the entry on state's console. Values are tokens of typed lines: a
// value may share its line with the next one after N and after t_k, the
// rest of every other value's line is dropped, and a token that is not a
// number is dropped silently. Esc at the order prompt's key wait, or on an
// empty line at any value prompt, leaves without writing: SystemOrder,
// Times and InitialValues are then as they were. A task file that cannot
// be written is told on the screen (the old one stays whole) and the entry
// returns all the same: nothing here ends the program.
void EnterEquations(ShellState& state);

}  // namespace lodex

#endif  // LODEX_ENTRY_EQUATION_ENTRY_H_
