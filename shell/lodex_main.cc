// lodex, the shell: takes over the terminal, builds the program-wide state
// and runs it; the work is in the shell library.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/cp866.h"
#include "common/file_io.h"
#include "entry/equation_entry.h"
#include "entry/scheme_editor.h"
#include "motion/graphs.h"
#include "platform/terminal_console.h"
#include "shell/startup.h"
#include "toolkit/shell_state.h"

namespace {

// The entries and the graphs command tell their own failures on the screen
// and go back to the menu; only the seam they are wired into may fail.
template <void (*Command)(lodex::ShellState&)>
lodex::Status Wired(lodex::ShellState& state) {
  Command(state);
  return lodex::Status::Ok();
}

}  // namespace

int main() {
  lodex::IgnoreFileSizeSignal();
  lodex::Result<std::unique_ptr<lodex::TerminalConsole>> console =
      lodex::TerminalConsole::Open();
  if (!console.ok()) {
    std::fprintf(stderr, "lodex: %s\n",
                 lodex::Cp866ToUtf8(console.error().message).c_str());
    return static_cast<int>(lodex::ShellExit::kStartupFailed);
  }
  lodex::ShellExit status = lodex::ShellExit::kNormal;
  {
    lodex::ShellState state(**console);
    state.env = lodex::ProcessShellEnv();
    state.commands.EnterEquations = Wired<lodex::EnterEquations>;
    state.commands.SchemeEditor = Wired<lodex::SchemeEditor>;
    state.commands.ShowGraphs = Wired<lodex::ShowGraphs>;
    status = lodex::RunShell(state);
  }
  (*console)->Close();
  return static_cast<int>(status);
}
