/*
 * Shows the graphs command's messages until a key comes, and words its write failures.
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

Error WriteFailure(const std::filesystem::path& path, const Error& cause) {
  // An I/O error that already names this file passes unchanged, or it would be wrapped twice.
  if (cause.kind == Error::Kind::kIo && cause.file == path.string()) {
    return cause;
  }
  return FileError(FileAction::kWrite, path, cause.message);
}

}  // namespace lodex
