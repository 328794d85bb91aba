// The two commands that work with the engine's run: starting a fresh
// analysis and viewing the report it wrote.
#ifndef LODEX_SHELL_ANALYSIS_H_
#define LODEX_SHELL_ANALYSIS_H_

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// A fresh analysis: lodex1 runs on a copy of the task file with a motion
// file of the single run counter 1, in a scratch directory beside the
// working files (EngineRun), the terminal handed over. A complete run
// (status 0) puts its motion file, its report and its figures in place, sets
// RunCounter to 1 and sounds the ready tone. Any other end leaves every working
// file and RunCounter as they were, tells the outcome on the menu screen at
// MsgCol, MsgRow in BrightColor on PanelBack and takes one key:
// "Невозможно запустить рабочий файл lodex1" for a failed start; for a
// status or a signal, a line naming it and below it what the engine said,
// its own message on standard output or else the failure text that ends
// its report. Fails (a run-time I/O error) when the motion file or the
// report is no regular file (before anything is done), when the copies
// cannot be made (the engine is not started then) or the products cannot
// be put in place.
Status RunAnalysis(ShellState& state);

// Shows the report with txview when it is found in the working directory or
// along PATH (its failed start is reported like the engine's), else with
// the shell's own viewer.
void ViewResults(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_ANALYSIS_H_
