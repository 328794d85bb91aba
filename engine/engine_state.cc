#include "engine/engine_state.h"

#include "common/cp866.h"

namespace lodex {

void SetStatus(EngineState& state, std::string_view utf8_text) {
  state.StatusText = Cp866(utf8_text);
}

bool StatusIs(const EngineState& state, std::string_view utf8_text) {
  return state.StatusText == Cp866(utf8_text);
}

}  // namespace lodex
