#include "toolkit/child_run.h"

namespace lodex {

Result<ChildExit> RunWithTerminal(ShellState& state,
                                  const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  ChildOutput output) {
  state.console.Suspend();
  Result<ChildExit> exit = RunChild(program, args, state.WorkDir, output);
  state.console.Resume();
  return exit;
}

}  // namespace lodex
