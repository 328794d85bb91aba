// lodex1, the analysis engine: a batch run in the current directory.
#include <memory>

#include "engine/driver.h"
#include "engine/engine_state.h"

int main() {
  auto state = std::make_unique<lodex::EngineState>();
  return lodex::RunEngine(*state, lodex::ProcessEngineEnv());
}
