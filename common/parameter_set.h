// The parameter set of the structural scheme (20 coefficients, 8 initial
// values, 4 times) and its file lodex.par: 32 lines, one E23 number each.
#ifndef LODEX_COMMON_PARAMETER_SET_H_
#define LODEX_COMMON_PARAMETER_SET_H_

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lodex {

inline constexpr int kCoefficientCount = 20;
inline constexpr int kSchemeInitialCount = 8;
inline constexpr int kTimeCount = 4;

// The shell's task values in memory, under the names the system gives them.
// 1-based tables; slot 0 is unused. InitialValues has room for 12 because
// the equation entry types its initial vector into the same array.
struct ParameterSet {
  std::array<long double, kCoefficientCount + 1> Coefficients{};  // k1..T6
  std::array<long double, 13> InitialValues{};                    // x1..x12
  std::array<long double, kTimeCount + 1> Times{};  // t_0, t_r, t_t, t_k
};

// Reads the 32 values. A token that is not a number makes that value and
// every later one 0, keeps the values before it, and fails the call with the
// format error of its line; a file that ends before its 32nd value does the
// same with ShortParameterFileError (a set of zeros is no parameter set the
// user made); so does a failure to open or read the file.
Status LoadParameters(const std::filesystem::path& path, ParameterSet& set);

// "Файл <file_name> кончается в строке <line>: прочитано чисел <values> из
// 32",
// a format error at `line`, the line after the last value.
Error ShortParameterFileError(std::string_view file_name, int line, int values);

// Creates the file anew with the 32 values in E23 form, CR LF.
Status SaveParameters(const std::filesystem::path& path,
                      const ParameterSet& set);

// The limits of a typed value. REQUIRES: 1-based index within its table.
bool CoefficientValid(const ParameterSet& set, int index);
bool InitialValueValid(const ParameterSet& set, int index);
bool TimeValid(const ParameterSet& set, int index);

// What each of those limits lets through, in the words a refused value is
// told with (CP866): "k3 >= 0", "-6.28319 <= x1(t0) <= 6.28319",
// "t_r > 0 и t_r >= t_0", or "любое число".
std::string CoefficientRange(int index);
std::string InitialValueRange(int index);
std::string TimeRange(int index);

// A typed value beyond this in magnitude is refused: the engine's sums of
// products of such values would leave the range of numbers.
inline constexpr long double kTypedValueLimit = 1e300L;
bool BeyondTypedLimit(long double v);
// The note for a value refused so (CP866 in and out).
std::string BeyondLimitNote(std::string_view token);

// The rule of the times, told when time k (1-4: t_0, t_r, t_t, t_k) with
// the value v does not keep its order with time `other` (k - 1 or k + 1)
// holding other_value: " t_r = 1 меньше t_0 = 5: нужно t_0 <= t_r <= t_t
// <= t_k" (CP866).
std::string TimesOrderNote(int k, long double v, int other,
                           long double other_value);

// A value as the notes show it: up to 6 significant digits.
std::string ShortNumber(long double v);

// The tables of the set, in the editor's order.
enum class ParameterTable { kCoefficient, kInitialValue, kTime };

// Why the scheme editor refuses the value of `set` at `index` of `table` as
// one typed there (CP866, a note's words without its key hints), or empty
// when it takes it. The tests are the editor's, in its order: beyond
// kTypedValueLimit, then for a time its order with the times beside it,
// then the table's limit (CoefficientValid and the others), told as
// " Не принято: -5 - допустимо k2 >= 0".
std::string TypedValueRefusal(const ParameterSet& set, ParameterTable table,
                              int index);

// The first time of `set` out of order with the one before it, told by
// TimesOrderNote, or empty when t_0 <= t_r <= t_t <= t_k: the editor's
// test on F2.
std::string TimesOrderRefusal(const ParameterSet& set);

// The initial vector that the scheme's variant, named by its kind marker,
// starts from, formed from set.InitialValues: x1..x8 for "Making Hello8";
// x1, x4, x5, x6, x7, x8 for "Making Hello6"; for "Making HelloS" the same
// six with the fifth replaced by ((-x8 * k1) / 4 / pi) * t_r and the sixth
// by 0 (x8 is the amplitude of the operator's sine torque there). Fills
// x[1..N] and returns N (8 or 6); returns 0, leaving x alone, for a marker
// that names no scheme variant.
int SchemeInitialVector(const ParameterSet& set, std::string_view marker,
                        std::array<long double, 13>& x);

// The bound of the two angles: 2 pi as the decimal 6.283185307179586 read
// into an extended real.
inline constexpr long double kTwoPi = 6.283185307179586L;
// Pi and -4 pi of the sinusoidal variant, as the decimals the system has
// always used, read into extended reals (not pi to 64 bits): the task file,
// the phased runs and a computation by hand agree to the last bit so.
inline constexpr long double kSchemePi = 3.141592653589793L;
inline constexpr long double kSchemeMinusFourPi = -12.566370614359172L;

// Screen texts of the parameter tables in CP866: the label left of a value
// (with its trailing blanks) and the description on the help line (padded).
const std::string& CoefficientLabel(int index);         // 14 or 15 chars
const std::string& CoefficientDescription(int index);   // 64 chars
const std::string& InitialValueLabel(int index);        // 14 chars
const std::string& InitialValueDescription(int index);  // 65 chars
const std::string& TimeLabel(int index);                // 14 chars
const std::string& TimeDescription(int index);          // 65 chars

}  // namespace lodex

#endif  // LODEX_COMMON_PARAMETER_SET_H_
