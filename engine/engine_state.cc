#include "engine/engine_state.h"

#include <cmath>
#include <cstdio>

#include "common/cp866.h"
#include "common/number_format.h"

namespace lodex {

void SetStatus(EngineState& state, std::string_view utf8_text) {
  state.StatusText = Cp866(utf8_text);
}

bool StatusIs(const EngineState& state, std::string_view utf8_text) {
  return state.StatusText == Cp866(utf8_text);
}

std::string FormatDeviation(long double deviation, int digits, bool round_up) {
  if (deviation == 0) {
    return "0." + std::string(digits > 1 ? digits - 1 : 1, '0') + "E+0000";
  }
  int exponent = static_cast<int>(std::floor(std::log10(deviation)));
  long double mantissa = deviation / std::pow(10.0L, exponent);
  // log10 may miss by one at a power of ten.
  if (mantissa >= 10) {
    mantissa /= 10;
    ++exponent;
  } else if (mantissa < 1) {
    mantissa *= 10;
    --exponent;
  }
  const long double unit = std::pow(10.0L, digits - 1);
  long double scaled = round_up ? std::ceil(mantissa * unit * (1 - 1e-15L))
                                : std::round(mantissa * unit);
  if (scaled >= 10 * unit) {
    scaled /= 10;
    ++exponent;
  }
  const long long whole = static_cast<long long>(scaled);
  std::string text = std::to_string(whole);
  if (digits > 1) {
    text.insert(1, ".");
  } else {
    text += ".0";
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  return text + tail;
}

std::string DeviationText(long double deviation) {
  return std::isfinite(deviation) ? FormatDeviation(deviation, 3, false)
                                  : Cp866("БЕСКОНЕЧНО");
}

void SetCheckFailure(EngineState& state, long double deviation) {
  state.StatusText = Cp866(status::kCheckFailed) + DeviationText(deviation);
}

bool CheckFailed(const EngineState& state) {
  return state.StatusText.rfind(Cp866(status::kCheckFailed), 0) == 0;
}

void SetBeyondRange(EngineState& state, long double t) {
  state.StatusText = Cp866(status::kBeyondRange) + FormatE23(t);
}

bool BeyondRange(const EngineState& state) {
  return state.StatusText.rfind(Cp866(status::kBeyondRange), 0) == 0;
}

}  // namespace lodex
