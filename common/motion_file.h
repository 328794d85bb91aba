// The motion file lodex.mot: the run counter and the stored solution and
// eigen-decomposition that tie the shell's phased runs to the engine.
#ifndef LODEX_COMMON_MOTION_FILE_H_
#define LODEX_COMMON_MOTION_FILE_H_

#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/task_file.h"
#include "common/value_reader.h"

namespace lodex {

// Terms per state: N for the eigenvalues plus at most N - 1 extra terms of a
// repeated root.
inline constexpr int kMaxTerms = 2 * kMaxOrder;

struct ReIm {
  long double re = 0;
  long double im = 0;
};

// The stored real parts of one term's two coefficients.
struct TermCoef {
  long double part1 = 0;  // cosine, or the plain exponential
  long double part2 = 0;  // sine
};

// Tables are 1-based; slot 0 is unused.
struct MotionData {
  int run_counter = 1;
  int order = 0;        // N; 0 for the one-line file that holds the counter
  int extra_terms = 0;  // s
  // terms[i][j]: state i = 1..N, term j = 1..N+s.
  std::array<std::array<TermCoef, kMaxTerms + 1>, kMaxOrder + 1> terms{};
  std::array<ReIm, kMaxOrder + 1> lambda{};
  // vectors[i][j]: component i of the eigenvector of lambda_j.
  std::array<std::array<ReIm, kMaxOrder + 1>, kMaxOrder + 1> vectors{};
  std::array<int, kMaxOrder + 1> multiplicity{};
};

// The largest valid file: order 12 with 11 extra terms.
inline constexpr size_t kMotionFileLimit =
    ValueFileLimit(3 + 2 * kMaxOrder * (2 * kMaxOrder - 1) + 2 * kMaxOrder +
                   2 * kMaxOrder * kMaxOrder + kMaxOrder);

// "Недопустимый счётчик прогонов: <file_name>", a range error.
Error RunCounterRangeError(std::string_view file_name);
// "Неверные кратности корней: <file_name>", a range error at the line given
// (0 when the multiplicities are wrong as a whole).
Error MultiplicityRangeError(std::string_view file_name, int line);

// Reads only the first line, the run counter. A counter outside the int
// range is RunCounterRangeError.
Result<int> ParseRunCounter(std::string_view content,
                            std::string_view file_name);

// Reads the whole layout. kFormat for a malformed number or an early end,
// kRange for N outside 1..12 or s outside 0..N-1, for a counter as
// ParseRunCounter, and for a multiplicity outside the int range.
Result<MotionData> ParseMotionFile(std::string_view content,
                                   std::string_view file_name);

// The file's text, CR LF after each line. With order 0 only the counter line
// is written (the file "1" that asks for a full analysis).
std::string FormatMotionFile(const MotionData& motion);

}  // namespace lodex

#endif  // LODEX_COMMON_MOTION_FILE_H_
