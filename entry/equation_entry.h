// The equation entry: the task typed in directly as x' = Ax, with the order
// N (2 to 12), the matrix A, the four times and the initial vector, one
// value after the other on a screen of boxes, then written as the task file.
#ifndef LODEX_ENTRY_EQUATION_ENTRY_H_
#define LODEX_ENTRY_EQUATION_ENTRY_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Runs the entry on state's console, laid out on the rows the screen has.
// Values are tokens of typed lines: the first key at the order prompt is
// the first of N, the tokens after a value on its line fill the values
// after it in order, a token that is not a number, beyond 1e300 in
// magnitude or a time before the one above it is refused with the reason
// (the rest of its line is dropped), and Up goes back to the value before
// to change it. Esc on an empty line leaves without writing, after a
// question once values are typed: SystemOrder, Times and InitialValues are
// then as they were. From the first value typed until the entry ends,
// Ctrl-C asks before it ends the program. A task file that cannot be
// written is told on the screen (the old one stays whole) and the entry
// returns all the same: nothing here ends the program.
void EnterEquations(ShellState& state);

}  // namespace lodex

#endif  // LODEX_ENTRY_EQUATION_ENTRY_H_
