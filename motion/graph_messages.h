// How the graphs command tells the user that it stopped: one message at the
// message place, then a wait until a key is available. The key stays queued
// for the screen that follows.
#ifndef LODEX_MOTION_GRAPH_MESSAGES_H_
#define LODEX_MOTION_GRAPH_MESSAGES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Writes the CP866 lines at the message place, each blanked to the screen's
// edge so that the menu's title does not run into it, and waits for a key.
void ShowGraphMessage(ShellState& state, const std::vector<std::string>& lines);

// The failures of the graphs command's file work, with the message the user
// is shown (CP866): "Ошибка записи файла <path>: <reason>", and as
// ReadFailure of the file module "Ошибка чтения файла <path>: <reason>". The
// cause is the error of the write (its message is the reason).
Error WriteFailure(const std::filesystem::path& path, const Error& cause);

}  // namespace lodex

#endif  // LODEX_MOTION_GRAPH_MESSAGES_H_
