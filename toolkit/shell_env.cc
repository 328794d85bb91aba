/*
 * Reads the process's current directory and PATH, turning a failed directory lookup into an Error.
 */
#include "toolkit/shell_env.h"

#include <cstdlib>
#include <system_error>

namespace lodex {

Result<std::filesystem::path> ProcessCurrentDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec || cwd.empty()) {
    return Error{Error::Kind::kIo, "current directory: " + ec.message(), "", 0};
  }
  return cwd;
}

ShellEnv ProcessShellEnv() {
  ShellEnv env;
  const char* path = std::getenv("PATH");
  // A std::string cannot be built from the null that getenv returns for an unset name.
  env.search_path = path != nullptr ? path : "";
  return env;
}

}  // namespace lodex
