// The shell's life outside its commands: finding the working files, making
// the screen ready, the main loop and the exit screen.
#ifndef LODEX_SHELL_STARTUP_H_
#define LODEX_SHELL_STARTUP_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// How a run of lodex ends; main hands the number to the process's exit.
enum class ShellExit {
  kNormal = 0,
  kStartupFailed = 1,
  // A run-time error: the terminal is restored, one line on standard error
  // names what failed, and the status tells the kind.
  kFileError = 2,    // a working file unreadable or unwritable
  kFormatError = 3,  // a malformed number in a file
  kRangeError = 4,   // a value outside a file's contract
};
ShellExit ExitFor(const Error& error);

// Looks for the working files in the current directory in a fixed order and
// remembers their full paths; loads the parameter set. The first missing
// program or data file ends start-up with a failed Status whose message
// (CP866) is the one already written on the screen; the program then ends
// with ShellExit::kStartupFailed. An unreadable parameter file or a missing
// report shows its message and takes a key that only dismisses it;
// start-up then still forms every path, so that each command works. When
// lodex itself is missing, the message names the directory and tells how
// to start in the working directory.
Status FindWorkingFiles(ShellState& state);

// Hides the cursor, keeps the mode found at start, switches to the 80 x 25
// colour mode (which shows the cursor again) and gives the layout and the
// menu state their start values.
void InitScreenTexts(ShellState& state);

// Back to the mode found at start, light grey on black, the maker's notice
// at the top left. The notice is also handed to the console to be written
// once the terminal is restored.
void ShowExitScreen(ShellState& state);

// Start-up, the main menu and its commands until the exit item, the exit
// screen. Returns how the run ended; a failure message is left with the
// console for after the terminal is restored.
ShellExit RunShell(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_STARTUP_H_
