/*
 * Shows the messages that stop the graphs command and brings its file errors into one form.
 */
#include "motion/graph_messages.h"

#include "common/file_io.h"
#include "toolkit/painters.h"

namespace lodex {

void ShowGraphMessage(ShellState& state,
                      const std::vector<std::string>& lines) {
  WriteMessageLines(state.console, state.layout, lines);
  state.console.WaitForKey();
}

Error ReadFailure(const std::filesystem::path& path, const Error& cause) {
  // The errors of the file module already name the operation and the file.
  if (cause.kind == Error::Kind::kIo && cause.file == path.string()) {
    return cause;
  }
  // A parse error, or an error about another file, gets the operation and this path put in front,
  // with its own message as the reason.
  return FileError(FileAction::kRead, path, cause.message);
}

Error WriteFailure(const std::filesystem::path& path, const Error& cause) {
  if (cause.kind == Error::Kind::kIo && cause.file == path.string()) {
    return cause;
  }
  return FileError(FileAction::kWrite, path, cause.message);
}

}  // namespace lodex
