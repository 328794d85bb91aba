// Everything a run of lodex takes from its process: the current directory,
// which becomes the working directory, and the PATH the external viewer is
// searched along. Start-up and the commands reach neither themselves, so a
// test can give a run surroundings of its own.
#ifndef LODEX_TOOLKIT_SHELL_ENV_H_
#define LODEX_TOOLKIT_SHELL_ENV_H_

#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"

namespace lodex {

// The process's current directory; fails when the system cannot tell it
// (the directory was removed, say).
Result<std::filesystem::path> ProcessCurrentDirectory();

struct ShellEnv {
  std::function<Result<std::filesystem::path>()> current_directory =
      ProcessCurrentDirectory;
  std::string search_path;  // PATH's value, empty when it is not set
};

// The real surroundings: the process's current directory and its PATH.
ShellEnv ProcessShellEnv();

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SHELL_ENV_H_
