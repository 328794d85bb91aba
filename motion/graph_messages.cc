#include "motion/graph_messages.h"

#include "common/cp866.h"
#include "toolkit/painters.h"

namespace lodex {

void ShowGraphMessage(ShellState& state,
                      const std::vector<std::string>& lines) {
  WriteMessageLines(state.console, state.layout, lines);
  state.console.WaitForKey();
}

Error ReadFailure(const std::filesystem::path& path) {
  return Error{Error::Kind::kIo, Cp866("Ошибка чтения файла " + path.string()),
               path.string(), 0};
}

Error WriteFailure(const std::filesystem::path& path) {
  return Error{Error::Kind::kIo, Cp866("Ошибка записи файла " + path.string()),
               path.string(), 0};
}

}  // namespace lodex
