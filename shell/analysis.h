// The two commands that work with the engine's run: starting a fresh
// analysis and viewing the report it wrote.
#ifndef LODEX_SHELL_ANALYSIS_H_
#define LODEX_SHELL_ANALYSIS_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Resets the motion file to the single run counter 1 (a fresh analysis),
// hands the terminal to lodex1 in the working directory and takes it back.
// A complete run (status 0) sounds the ready tone. Any other end puts the
// motion file and RunCounter back as they were before the command (no file
// when there was none; one that could not be read stays as it is), tells the
// outcome on the menu screen at MsgCol, MsgRow in BrightColor on PanelBack and
// takes one key: "Невозможно запустить рабочий файл lodex1" for a failed start;
// for a status or a signal, a line naming it and below it what the engine said,
// its own message on standard output or else the failure text that ends its
// report. Fails (a run-time I/O error) when the motion file cannot be written
// or put back; when it cannot be written the engine is not started.
Status RunAnalysis(ShellState& state);

// Shows the report with txview when it is found in the working directory or
// along PATH (its failed start is reported like the engine's), else with
// the shell's own viewer.
void ViewResults(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_ANALYSIS_H_
