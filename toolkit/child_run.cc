/*
 * Brackets one RunChild call between the console's Suspend and Resume and hands its result back
 * unexamined.
 */
#include "toolkit/child_run.h"

namespace lodex {

Result<ChildExit> RunWithTerminal(ShellState& state,
                                  const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  ChildOutput output,
                                  const std::filesystem::path& work_dir) {
  state.console.Suspend();
  Result<ChildExit> exit = RunChild(
      program, args, work_dir.empty() ? state.WorkDir : work_dir, output);
  // An early return on a failed exit must not slip in above this, or the console would stay
  // suspended.
  state.console.Resume();
  return exit;
}

}  // namespace lodex
