/*
 * Records how a run's step ended, as a code in Step and a message in StatusText. SetStatus writes
 * both together from the StepText table, and the predicates compare the code, never the text. Two
 * outcomes carry a number, which their setters append to the message after SetStatus has replaced
 * it; FormatDeviation produces the figure for a failed check.
 */
#include "engine/engine_state.h"

#include <cmath>
#include <cstdio>

#include "common/cp866.h"
#include "common/number_format.h"

namespace lodex {

std::string_view StepText(StepStatus step) {
  switch (step) {
    case StepStatus::kNone:
      return "";
    case StepStatus::kCharPolyDone:
      return "Making haracters";
    case StepStatus::kRootsDone:
      return "Making roots";
    case StepStatus::kFastFailed:
      return "Error in Fast";
    case StepStatus::kWrongEigenvalues:
      return "СОБСТВЕННЫЕ ЧИСЛА НАЙДЕНЫ НЕВЕРНО";
    case StepStatus::kMultipleVectors:
      return "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1";
    case StepStatus::kSingularS:
      return "МАТРИЦА S - ВЫРОЖДЕННАЯ !!!";
    case StepStatus::kImaginaryMotion:
      return "ПРИСУТСТВУЕТ МНИМАЯ СОСТАВЛЯЮЩАЯ В ПОЛНОМ ДВИЖЕНИИ";
    case StepStatus::kSeveralGroups:
      return "БОЛЕЕ ОДНОЙ ГРУППЫ КРАТНЫХ КОРНЕЙ";
    case StepStatus::kCharPolyOverflow:
      return "ПЕРЕПОЛНЕНИЕ В КОЭФФИЦИЕНТАХ ПОЛИНОМА";
    case StepStatus::kVectorsOverflow:
      return "ПЕРЕПОЛНЕНИЕ В СОБСТВЕННЫХ ВЕКТОРАХ";
    case StepStatus::kConstantsOverflow:
      return "ПЕРЕПОЛНЕНИЕ В ВЕКТОРЕ КОНСТАНТ";
    case StepStatus::kMotionOverflow:
      return "ПЕРЕПОЛНЕНИЕ В ПОЛНОМ ДВИЖЕНИИ";
    // Ends in a space because SetCheckFailure appends the deviation directly.
    case StepStatus::kCheckFailed:
      return "ДВИЖЕНИЕ НЕ ПРОШЛО ПРОВЕРКУ: ОТКЛОНЕНИЕ ";
    case StepStatus::kFalseGroup:
      return "КРАТНЫЕ КОРНИ НЕ ПОДТВЕРЖДЕНЫ МАТРИЦЕЙ А";
    case StepStatus::kBeyondRange:
      return "ДВИЖЕНИЕ ВЫХОДИТ ЗА ПРЕДЕЛ ЧИСЕЛ С t =";
  }
  return "";
}

void SetStatus(EngineState& state, StepStatus step) {
  state.Step = step;
  // Assigns rather than appends, so a number left by an earlier failure disappears. The table is
  // in UTF-8 and is converted here.
  state.StatusText = Cp866(StepText(step));
}

bool StatusIs(const EngineState& state, StepStatus step) {
  return state.Step == step;
}

void ClearStatus(EngineState& state) { SetStatus(state, StepStatus::kNone); }

// Expects a finite, non-negative deviation, since the logarithm of anything else gives no usable
// exponent. With 3 digits and ordinary rounding, 0.01234 splits into exponent -2 and mantissa
// 1.234, is scaled to 123 and becomes "1.23E-0002".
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
  // When rounding up, the tiny reduction keeps floating-point noise just above a whole number from
  // adding a unit to the last digit.
  long double scaled = round_up ? std::ceil(mantissa * unit * (1 - 1e-15L))
                                : std::round(mantissa * unit);
  // Rounding can carry into an extra digit: 9.996 with 3 digits gives 1000, which becomes 100 with
  // the exponent raised by one.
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
  // Infinity and NaN must not reach FormatDeviation, which casts the logarithm to int.
  return std::isfinite(deviation) ? FormatDeviation(deviation, 3, false)
                                  : Cp866("БЕСКОНЕЧНО");
}

void SetCheckFailure(EngineState& state, long double deviation) {
  SetStatus(state, StepStatus::kCheckFailed);
  state.StatusText += DeviationText(deviation);
}

bool CheckFailed(const EngineState& state) {
  return state.Step == StepStatus::kCheckFailed;
}

void SetBeyondRange(EngineState& state, long double t) {
  SetStatus(state, StepStatus::kBeyondRange);
  state.StatusText += FormatE23(t);
}

bool BeyondRange(const EngineState& state) {
  return state.Step == StepStatus::kBeyondRange;
}

}  // namespace lodex
