// The task file lodex.dat: N, A row by row, X(t0), the four times and the
// kind marker, one value per line, CR LF. The one reader and the one writer
// that every program uses.
#ifndef LODEX_COMMON_TASK_FILE_H_
#define LODEX_COMMON_TASK_FILE_H_

#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/value_reader.h"

namespace lodex {

inline constexpr int kMaxOrder = 12;

// The kind markers, compared as whole lines.
inline constexpr std::string_view kMarkerEquations = "Making Wellcome";
inline constexpr std::string_view kMarkerScheme8 = "Making Hello8";
inline constexpr std::string_view kMarkerScheme6 = "Making Hello6";
inline constexpr std::string_view kMarkerSchemeSin = "Making HelloS";

// The largest valid file: order 12, 162 lines.
inline constexpr size_t kTaskFileLimit =
    ValueFileLimit(1 + kMaxOrder * kMaxOrder + kMaxOrder + 4 + 1);

// Tables are 1-based as the task's formulas are; slot 0 is unused.
struct TaskData {
  int order = 0;  // N
  std::array<std::array<long double, kMaxOrder + 1>, kMaxOrder + 1> matrix{};
  std::array<long double, kMaxOrder + 1> initial_values{};
  std::array<long double, 5> times{};  // t_0, t_r, t_t, t_k
  std::string marker;                  // CP866, without the line end
};

// Parses the content of a task file. Errors: kFormat for a malformed number
// or an early end (naming `file_name` and the line), kRange for N outside
// 2..12 (nothing after N is read then).
Result<TaskData> ParseTaskFile(std::string_view content,
                               std::string_view file_name);

// The file's text in the fixed form: N as a plain integer, every real in
// E23 form, the marker as its own line, CR LF after each of the
// N*N + N + 6 lines. REQUIRES: 1 <= task.order <= 12.
std::string FormatTaskFile(const TaskData& task);

}  // namespace lodex

#endif  // LODEX_COMMON_TASK_FILE_H_
