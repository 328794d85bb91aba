// The two commands that work with the engine's run: starting a fresh
// analysis and viewing the report it wrote.
#ifndef LODEX_SHELL_ANALYSIS_H_
#define LODEX_SHELL_ANALYSIS_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Resets the motion file to the single run counter 1 (a fresh analysis),
// hands the terminal to lodex1 in the working directory and takes it back.
// A failed start shows "Невозможно запустить рабочий файл lodex1" and waits
// for a key; otherwise the ready tone sounds (the engine's own status is
// not looked at: its report says how the run went). Fails, without starting
// the engine, only when the motion file cannot be written.
Status RunAnalysis(ShellState& state);

// Shows the report with txview when it is found in the working directory or
// along PATH (its failed start is reported like the engine's), else with
// the shell's own viewer.
Status ViewResults(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_ANALYSIS_H_
