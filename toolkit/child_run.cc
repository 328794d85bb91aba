#include "toolkit/child_run.h"

namespace lodex {

Result<ChildExit> RunWithTerminal(ShellState& state,
                                  const std::filesystem::path& program,
                                  const std::vector<std::string>& args) {
  state.console.Suspend();
  Result<ChildExit> exit = RunChild(program, args, state.WorkDir);
  state.console.Resume();
  return exit;
}

}  // namespace lodex
