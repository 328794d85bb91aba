// lodex with its graphs item wired to a check of the task file: the item
// reads lodex.dat as a graphs command does and ends the shell with the
// reader's error. The end-to-end test uses it to see, in a real terminal,
// how a run-time failure's message reaches the user after the terminal has
// been given back.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/task_file.h"
#include "platform/terminal_console.h"
#include "shell/startup.h"
#include "toolkit/shell_state.h"

namespace {

lodex::Status CheckTaskFile(lodex::ShellState& state) {
  lodex::Result<std::string> text = lodex::ReadWholeFile(state.paths.task_file);
  if (!text.ok()) return text.error();
  lodex::Result<lodex::TaskData> task =
      lodex::ParseTaskFile(*text, "lodex.dat");
  if (!task.ok()) return task.error();
  return lodex::Status::Ok();
}

}  // namespace

int main() {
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
    state.commands.ShowGraphs = CheckTaskFile;
    status = lodex::RunShell(state);
  }
  (*console)->Close();
  return static_cast<int>(status);
}
