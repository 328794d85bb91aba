// A child program run with the terminal handed over: the engine for an
// analysis and for each phased run, the graph viewer, the external text
// viewer. Every screen that starts a program goes through this one function,
// so that none of them can forget to give the terminal back.
#ifndef LODEX_TOOLKIT_CHILD_RUN_H_
#define LODEX_TOOLKIT_CHILD_RUN_H_

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/child_process.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Hands the terminal to `program` (a full path) with `args` as its further
// argv words, no command interpreter in between, runs it in the working
// directory and waits for its end; then takes the terminal back and repaints
// the screen as it stood. The terminal is taken back whether or not the
// child could start. The Result fails (kIo, the system's reason) only when
// the child could not be started; a child that started says how it ended in
// the ChildExit (its exit status, or the signal that ended it), for the
// callers that act on it. With ChildOutput::kTaken the child's standard
// output is not shown but handed back in the ChildExit, for a caller that
// shows what the child said itself. A `work_dir` other than empty is where
// the child runs instead of the working directory.
Result<ChildExit> RunWithTerminal(ShellState& state,
                                  const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  ChildOutput output = ChildOutput::kTerminal,
                                  const std::filesystem::path& work_dir = {});

}  // namespace lodex

#endif  // LODEX_TOOLKIT_CHILD_RUN_H_
