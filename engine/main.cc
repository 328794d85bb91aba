// lodex1, the analysis engine: a batch run in the current directory; with
// --csv, the stored motion written on a grid instead.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "engine/driver.h"
#include "engine/engine_state.h"
#include "engine/motion_csv.h"

int main(int argc, char** argv) {
  lodex::IgnoreFileSizeSignal();
  if (argc > 1) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) return static_cast<int>(lodex::EngineExit::kFailure);
    return static_cast<int>(lodex::RunMotionCsv(
        std::vector<std::string>(argv + 1, argv + argc), dir, std::cerr));
  }
  auto state = std::make_unique<lodex::EngineState>();
  // A command of the shell in progress is waited for a few seconds.
  return static_cast<int>(lodex::RunEngineLocked(
      *state, lodex::ProcessEngineEnv(), std::chrono::seconds(5)));
}
