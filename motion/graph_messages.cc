#include "motion/graph_messages.h"

#include "common/file_io.h"
#include "toolkit/painters.h"

namespace lodex {

void ShowGraphMessage(ShellState& state,
                      const std::vector<std::string>& lines) {
  WriteMessageLines(state.console, state.layout, lines);
  state.console.WaitForKey();
}

Error ReadFailure(const std::filesystem::path& path) {
  return Error{Error::Kind::kIo, FileErrorText(FileAction::kRead, path),
               path.string(), 0};
}

Error WriteFailure(const std::filesystem::path& path) {
  return Error{Error::Kind::kIo, FileErrorText(FileAction::kWrite, path),
               path.string(), 0};
}

}  // namespace lodex
