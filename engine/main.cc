// lodex1, the analysis engine: a batch run in the current directory.
#include <memory>

#include "common/file_io.h"
#include "engine/driver.h"
#include "engine/engine_state.h"

int main() {
  lodex::IgnoreFileSizeSignal();
  auto state = std::make_unique<lodex::EngineState>();
  return lodex::RunEngine(*state, lodex::ProcessEngineEnv());
}
