/*
 * Holds the rules for a parameter set of coefficients, initial values and times: its file form,
 * its mapping to a scheme's state vector, and the checks and refusal texts for typed values.
 * Loading and saving both walk the list of slots that one helper builds, so the order of values in
 * the file is set in a single place. The label tables are built on first use, and the range texts
 * take their names from those labels. Texts in Russian pass through the CP866 conversion before
 * they are joined with numbers and names.
 */
#include "common/parameter_set.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/task_file.h"
#include "common/value_reader.h"

namespace lodex {
namespace {

// Bounds the file size on loading, gives the total in the short-file message and sizes the buffer
// on saving, so it must equal the number of slots FileSlots returns.
constexpr int kFileValues =
    kCoefficientCount + kSchemeInitialCount + kTimeCount;

// The file's order of the values: coefficients, initial values, times.
std::vector<long double*> FileSlots(ParameterSet& set) {
  // The pointers lead into the caller's set, so the list is usable only while that set lives.
  // Reordering these loops changes the meaning of files already saved.
  std::vector<long double*> slots;
  for (int i = 1; i <= kCoefficientCount; ++i)
    slots.push_back(&set.Coefficients[i]);
  for (int i = 1; i <= kSchemeInitialCount; ++i)
    slots.push_back(&set.InitialValues[i]);
  for (int i = 1; i <= kTimeCount; ++i) slots.push_back(&set.Times[i]);
  return slots;
}

// Slot 0 of both vectors holds an empty string, so that the parameter numbers index them directly.
struct TextTable {
  std::vector<std::string> labels;        // 1-based
  std::vector<std::string> descriptions;  // 1-based
};

// The table is built once, on the first call, and never changed afterwards, so references to its
// strings stay valid while the program runs.
const TextTable& CoefficientTexts() {
  static const TextTable table = [] {
    constexpr std::string_view kNames[] = {
        "k1",  "k2",  "k3",  "k4",  "k5", "k6", "k7", "k8", "k9", "k10",
        "k11", "k12", "k13", "k14", "f7", "T1", "T2", "T3", "T4", "T6"};
    constexpr std::string_view kTexts[] = {
        "Коэффициент передачи моментного усилия человека-оператора",
        "Коэффициент усиления чувствительного элемента",
        "Коэффициент усиления электронного усилителя",
        "Коэффициент последовательной корреции прямой цепи",
        "Коэффициент согласования ПК с ДПТ",
        "Коэффициент усиления ДПТ",
        "Момент инерции ротора ДПТ",
        "Коэффициент обратной связи по противо-ЕДС",
        "Передаточное число редуктора",
        "Коэффициент обратной связи по скорости",
        "Коэффициент обратной связи по ускорению",
        "Коэффициент инвариантного входа по ускорению",
        "Коэффициент инвариантного входа по скорости",
        "Коэффициент главной обратной связи",
        "Коэффициент сухого трения ДПТ",
        "Дифференцирующая постоянная времени   T1",
        "Интегрирующая постоянная времени      T2",
        "Дифференцирующая постоянная времени   T3",
        "Интегрирующая постоянная времени      T4",
        "Постоянная времени двигателя          T6"};
    TextTable t{{""}, {""}};
    for (int i = 0; i < kCoefficientCount; ++i) {
      // The "=" stands in column 13; the two-digit rows carry one more blank.
      std::string label = "       " + std::string(kNames[i]);
      // "k3" makes 9 characters with the indent, so 3 blanks follow and "=" comes thirteenth. A
      // name of more than 5 characters would make the unsigned difference wrap around.
      label.append(12 - label.size(), ' ');
      label += i + 1 >= 10 ? "=  " : "= ";
      t.labels.push_back(label);
      t.descriptions.push_back(PaddedCp866(" " + std::string(kTexts[i]), 64));
    }
    return t;
  }();
  return table;
}

const TextTable& InitialValueTexts() {
  static const TextTable table = [] {
    constexpr std::string_view kTexts[] = {
        "Начальное положение объекта",
        "Начальное значение фиктивной динамической переменной",
        "Начальное значение фиктивной динамической переменной",
        "Начальный момент, развиваемый двигателем",
        "Начальная скорость вращения вала двигателя",
        "Начальное значение угла поворота рукоятки управления",
        "Начальное значение скорости поворота рукоятки управления",
        "Начальное значение момента, прикладываемого человеком-оператором"};
    TextTable t{{""}, {""}};
    for (int i = 0; i < kSchemeInitialCount; ++i) {
      t.labels.push_back("     x" + std::to_string(i + 1) + "(t0) = ");
      t.descriptions.push_back(PaddedCp866(" " + std::string(kTexts[i]), 65));
    }
    return t;
  }();
  return table;
}

const TextTable& TimeTexts() {
  static const TextTable table = [] {
    constexpr std::string_view kNames[] = {"t_0", "t_r", "t_t", "t_k"};
    constexpr std::string_view kTexts[] = {
        "Начальное время воздействия", "Время окончания разгона",
        "Время окончания торможения", "Конечное время наблюдения"};
    TextTable t{{""}, {""}};
    for (int i = 0; i < kTimeCount; ++i) {
      t.labels.push_back("     " + std::string(kNames[i]) + " =    ");
      t.descriptions.push_back(PaddedCp866(" " + std::string(kTexts[i]), 65));
    }
    return t;
  }();
  return table;
}

}  // namespace

// `values` counts the numbers read before the end: a file that stops after ten of them reports 10
// out of kFileValues. The line goes into both the text and the error's own field.
Error ShortParameterFileError(std::string_view file_name, int line,
                              int values) {
  return Error{Error::Kind::kFormat,
               Cp866("Файл ") + std::string(file_name) +
                   Cp866(" кончается в строке ") + std::to_string(line) +
                   Cp866(": прочитано чисел ") + std::to_string(values) +
                   Cp866(" из ") + std::to_string(kFileValues),
               std::string(file_name), line};
}

// A file that cannot be read leaves `set` untouched, but a failure found while parsing has already
// overwritten every slot, with the leading good values followed by zeros. A caller that needs the
// old values after an error must load into a copy.
Status LoadParameters(const std::filesystem::path& path, ParameterSet& set) {
  auto content = ReadValueFile(path, path.filename().string(),
                               ValueFileLimit(kFileValues));
  if (!content.ok()) return content.error();
  ValueReader reader{std::move(*content), path.filename().string()};
  // A bad token does not stop the reading: it and every later value become
  // 0, the values before it stay, and the call fails once at the end.
  std::optional<Error> first_error;
  int read = 0;
  for (long double* slot : FileSlots(set)) {
    if (first_error) {
      *slot = 0;
      continue;
    }
    // Testing for the end before reading lets a short file report how many values it held, rather
    // than fail as a bad token.
    if (reader.AtEndOfFile()) {
      *slot = 0;
      first_error = ShortParameterFileError(path.filename().string(),
                                            reader.line(), read);
      continue;
    }
    ++read;
    auto v = reader.ReadReal(AtEnd::kError);
    if (v.ok()) {
      *slot = *v;
    } else {
      *slot = 0;
      first_error = v.error();
    }
  }
  if (first_error) return *first_error;
  return Status::Ok();
}

// Fills x from slot 1 and returns the order of the system, 8 or 6. An unknown marker returns 0 and
// leaves x as it was; slots above the returned order are not written either.
int SchemeInitialVector(const ParameterSet& set, std::string_view marker,
                        std::array<long double, 13>& x) {
  const auto& v = set.InitialValues;
  if (marker == kMarkerScheme8) {
    for (int i = 1; i <= 8; ++i) x[i] = v[i];
    return 8;
  }
  if (marker != kMarkerScheme6 && marker != kMarkerSchemeSin) return 0;
  // The six-state schemes leave out v[2] and v[3], so the later values move down: v[4] lands in
  // x[2] and v[8] in x[6].
  x[1] = v[1];
  x[2] = v[4];
  x[3] = v[5];
  x[4] = v[6];
  x[5] = v[7];
  x[6] = v[8];
  if (marker == kMarkerSchemeSin) {
    const long double k1 = set.Coefficients[1];
    const long double t_r = set.Times[2];
    // Replaces the value just copied from v[7]. With v[8] = 2, k1 = 2 and t_r = 3 it is -4 / 4 /
    // kSchemePi * 3, that is -3 / kSchemePi.
    x[5] = ((-v[8] * k1) / 4 / kSchemePi) * t_r;
    x[6] = 0;
  }
  return 6;
}

// Every value must be finite, as FormatE23 requires. It keeps 15 significant digits, so a reloaded
// value may differ from the saved one in its last bits.
Status SaveParameters(const std::filesystem::path& path,
                      const ParameterSet& set) {
  // FileSlots hands out mutable pointers and cannot take a const set, hence the copy.
  ParameterSet copy = set;
  std::string content;
  content.reserve(kFileValues * 25);
  for (const long double* slot : FileSlots(copy)) {
    AppendFileLine(content, FormatE23(*slot));
  }
  return WriteFileAtomically(path, content);
}

// Only the last coefficient must be strictly positive; the others may be 0. CoefficientRange words
// the same split and has to change with it.
bool CoefficientValid(const ParameterSet& set, int index) {
  const long double v = set.Coefficients[index];
  return index == kCoefficientCount ? v > 0 : v >= 0;
}

bool InitialValueValid(const ParameterSet& set, int index) {
  const long double v = set.InitialValues[index];
  // InitialValueRange repeats these case groups as text, so a bound changed here must be changed
  // there too.
  switch (index) {
    case 1:
    case 6:
      return std::fabs(v) <= kTwoPi;
    case 2:
    case 3:
      return v >= 0;
    default:
      return true;
  }
}

// Looks only at the preceding time, and equal times pass. For times 0, 5, 3 the second is valid
// and the third is not, even if the second was the one mistyped.
bool TimeValid(const ParameterSet& set, int index) {
  const long double v = set.Times[index];
  if (index == 1) return v >= 0;
  return v > 0 && v >= set.Times[index - 1];
}

namespace {

// A table label's name: "       k3    =  " gives "k3".
std::string NameOf(const std::string& label) {
  // For "     x1(t0) = " start is 5 and end is 10, which gives the 6 characters "x1(t0)". The
  // label must hold a name: on a blank one substr would throw.
  const size_t start = label.find_first_not_of(' ');
  const size_t end = label.find_last_not_of(" =");
  return label.substr(start, end - start + 1);
}

}  // namespace

std::string CoefficientRange(int index) {
  return NameOf(CoefficientLabel(index)) +
         (index == kCoefficientCount ? " > 0" : " >= 0");
}

std::string InitialValueRange(int index) {
  const std::string name = NameOf(InitialValueLabel(index));
  switch (index) {
    case 1:
    case 6:
      return "-6.28319 <= " + name + " <= 6.28319";
    case 2:
    case 3:
      return name + " >= 0";
    default:
      return Cp866("любое число");
  }
}

std::string TimeRange(int index) {
  const std::string name = NameOf(TimeLabel(index));
  // The first time has no predecessor, and the empty label in slot 0 has no name for NameOf to
  // find, so this return must come first.
  if (index == 1) return name + " >= 0";
  return name + Cp866(" > 0 и ") + name + " >= " + NameOf(TimeLabel(index - 1));
}

// The limit itself is still accepted.
bool BeyondTypedLimit(long double v) { return std::fabs(v) > kTypedValueLimit; }

std::string BeyondLimitNote(std::string_view token) {
  return Cp866(" Не принято: ") + std::string(token.substr(0, 20)) +
         Cp866(" - по модулю больше 1e300");
}

// The wording follows from the positions alone, so the caller must pass a pair that really is out
// of order. With k = 3, v = 1, other = 2 and other_value = 5 it says that t_t = 1 is less than t_r
// = 5.
std::string TimesOrderNote(int k, long double v, int other,
                           long double other_value) {
  constexpr std::string_view kNames[] = {"", "t_0", "t_r", "t_t", "t_k"};
  return " " + std::string(kNames[k]) + " = " + ShortNumber(v) +
         Cp866(other < k ? " меньше " : " больше ") +
         std::string(kNames[other]) + " = " + ShortNumber(other_value) +
         Cp866(": нужно t_0 <= t_r <= t_t <= t_k");
}

// Six significant digits are for messages only: 1.0000001 shows as "1".
std::string ShortNumber(long double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6Lg", v);
  return text;
}

// Returns an empty string when the value is accepted. The value must already be stored in `set`,
// since the checks read it there. The size limit is tested first, then the order of the times,
// then the parameter's own range.
std::string TypedValueRefusal(const ParameterSet& set, ParameterTable table,
                              int index) {
  long double v = 0;
  bool valid = false;
  std::string range;
  switch (table) {
    case ParameterTable::kCoefficient:
      v = set.Coefficients[index];
      valid = CoefficientValid(set, index);
      range = CoefficientRange(index);
      break;
    case ParameterTable::kInitialValue:
      v = set.InitialValues[index];
      valid = InitialValueValid(set, index);
      range = InitialValueRange(index);
      break;
    case ParameterTable::kTime:
      v = set.Times[index];
      valid = TimeValid(set, index);
      range = TimeRange(index);
      break;
  }
  const std::string token = ShortNumber(v);
  if (BeyondTypedLimit(v)) return BeyondLimitNote(token);
  if (table == ParameterTable::kTime) {
    const auto& t = set.Times;
    // Both neighbours count here, unlike in TimeValid: for times 0, 5, 3, 10 and index 2,
    // TimeValid passes, yet 5 > 3 picks neighbour 3 and the value is refused. When both are
    // violated the earlier one is named. The index tests keep the reads inside slots 1 to
    // kTimeCount.
    const int other = index > 1 && v < t[index - 1]            ? index - 1
                      : index < kTimeCount && v > t[index + 1] ? index + 1
                                                               : 0;
    if (other != 0) return TimesOrderNote(index, v, other, t[other]);
  }
  if (valid) return "";
  return Cp866(" Не принято: ") + token + Cp866(" - допустимо ") + range;
}

// Comparing adjacent pairs is enough to prove the whole order, and the first inversion is the one
// reported. Signs are not checked: -1, 0, 1, 2 gives an empty string.
std::string TimesOrderRefusal(const ParameterSet& set) {
  for (int k = 2; k <= kTimeCount; ++k) {
    if (set.Times[k] < set.Times[k - 1]) {
      return TimesOrderNote(k, set.Times[k], k - 1, set.Times[k - 1]);
    }
  }
  return "";
}

// The index is not checked in these accessors: 1 up to the table's count is a parameter, and 0
// gives the empty placeholder.
const std::string& CoefficientLabel(int index) {
  return CoefficientTexts().labels[index];
}
const std::string& CoefficientDescription(int index) {
  return CoefficientTexts().descriptions[index];
}
const std::string& InitialValueLabel(int index) {
  return InitialValueTexts().labels[index];
}
const std::string& InitialValueDescription(int index) {
  return InitialValueTexts().descriptions[index];
}
const std::string& TimeLabel(int index) { return TimeTexts().labels[index]; }
const std::string& TimeDescription(int index) {
  return TimeTexts().descriptions[index];
}

}  // namespace lodex
