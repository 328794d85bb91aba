#include "motion/graph_messages.h"

#include "common/cp866.h"
#include "toolkit/painters.h"

namespace lodex {

void ShowGraphMessage(ShellState& state,
                      const std::vector<std::string>& lines) {
  const ScreenLayout& layout = state.layout;
  int row = layout.MsgRow;
  for (const std::string& line : lines) {
    WriteAt(state.console, layout.MsgCol, row++, layout.BrightColor,
            layout.PanelBack, line);
  }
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
