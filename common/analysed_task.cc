#include "common/analysed_task.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_formulas.h"
#include "common/number_format.h"

namespace lodex {
namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The task as the first section of a report prints it: N, then the
// matrix's and X(t0)'s reals as printed.
struct PrintedTask {
  int order = 0;
  std::vector<std::string_view> matrix;  // row by row
  std::vector<std::string_view> initial;
};

// "<head><i>] = <value>" or "<head><i>,<j>] = <value>": the value when the
// indices are the ones expected.
std::optional<std::string_view> Entry(std::string_view line,
                                      const std::string& head) {
  line = Trimmed(line);
  if (!line.starts_with(head)) return std::nullopt;
  const size_t equals = line.find("] = ");
  if (equals == std::string_view::npos) return std::nullopt;
  return Trimmed(line.substr(equals + 4));
}

std::optional<PrintedTask> ReadPrintedTask(std::string_view report) {
  const std::string order_label = Cp866("СИСТЕМА ПОРЯДКА N = ");
  PrintedTask printed;
  for (std::string_view line : SplitLines(report)) {
    if (printed.order == 0) {
      const size_t at = line.find(order_label);
      if (at == std::string_view::npos) continue;
      const std::string_view digits =
          Trimmed(line.substr(at + order_label.size()));
      if (digits.empty() || digits.size() > 2 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
      }
      printed.order = std::stoi(std::string(digits));
      if (printed.order < 1 || printed.order > kMaxOrder) return std::nullopt;
      continue;
    }
    const int n = printed.order;
    const size_t a = printed.matrix.size();
    if (a < static_cast<size_t>(n * n)) {
      const std::string head = "A [" + std::to_string(a / n + 1) + "," +
                               std::to_string(a % n + 1) + "]";
      if (auto value = Entry(line, head)) printed.matrix.push_back(*value);
      continue;
    }
    const std::string head =
        "X [" + std::to_string(printed.initial.size() + 1) + "]";
    if (auto value = Entry(line, head)) printed.initial.push_back(*value);
    if (printed.initial.size() == static_cast<size_t>(n)) return printed;
  }
  return std::nullopt;
}

}  // namespace

bool AnalysedTaskIs(const TaskData& task, const MotionData& motion,
                    std::string_view report_start) {
  const int n = task.order;
  if (n != motion.order) return false;
  // The solution at the origin: every term's cosine part, the polynomial
  // factors of the extra terms being 0 there. Its rounding is that of the
  // largest coefficient of all, whatever the state.
  long double size = 0;
  for (int r = 1; r <= n; ++r) {
    size = std::fmax(size, std::fabs(task.initial_values[r]));
    for (int p = 1; p <= n; ++p) {
      size = std::fmax(size, std::fabs(motion.terms[r][p].part1));
    }
  }
  for (int r = 1; r <= n; ++r) {
    long double at_origin = 0;
    for (int p = 1; p <= n; ++p) at_origin += motion.terms[r][p].part1;
    if (!(std::fabs(at_origin - task.initial_values[r]) <= 1e-7L * size)) {
      return false;
    }
  }
  const std::optional<PrintedTask> printed = ReadPrintedTask(report_start);
  if (!printed) return true;
  if (printed->order != n) return false;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (printed->matrix[(i - 1) * n + (j - 1)] !=
          Trimmed(FormatE23(task.matrix[i][j]))) {
        return false;
      }
    }
    if (printed->initial[i - 1] != Trimmed(FormatE23(task.initial_values[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace lodex
