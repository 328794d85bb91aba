/*
 * Formats the header and data lines of a fixed-point table and reads data lines back, ending each
 * field by its count of decimals rather than at a blank, so writer and reader must agree on
 * kMotionDecimals.
 */
#include "motion/motion_table.h"

#include <cctype>

#include "common/number_format.h"
#include "common/value_reader.h"

namespace lodex {

std::string MotionTableHeader(int n) {
  std::string header = std::string(9, ' ') + "t" + std::string(7, ' ');
  for (int r = 1; r <= n; ++r) {
    header += std::string(r < n ? 10 : 9, ' ') + "X" + std::to_string(r) +
              std::string(8, ' ');
  }
  return header;
}

std::string MotionTableLine(std::span<const long double> values) {
  std::string line;
  for (long double v : values) {
    std::string field = FormatFixed(v, kMotionFieldWidth, kMotionDecimals);
    // At exactly 20 characters no blank is added, so the field may touch the one before it.
    if (field.size() > kMotionFieldWidth) line += ' ';
    line += field;
  }
  return line;
}

std::optional<std::vector<long double>> ParseMotionTableLine(
    std::string_view line, int n) {
  std::vector<long double> values;
  size_t pos = 0;
  const auto digit = [&](size_t at) {
    return at < line.size() &&
           std::isdigit(static_cast<unsigned char>(line[at]));
  };
  // One pass more than n, since the time comes before the states.
  for (int field = 0; field <= n; ++field) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t start = pos;
    if (pos < line.size() && line[pos] == '-') ++pos;
    if (!digit(pos)) return std::nullopt;
    while (digit(pos)) ++pos;
    if (pos >= line.size() || line[pos] != '.') return std::nullopt;
    ++pos;
    // Stopping by count, not at a blank, splits 0.1000000000-12.0000000000 before the minus.
    for (int d = 0; d < kMotionDecimals; ++d, ++pos) {
      if (!digit(pos)) return std::nullopt;
    }
    std::optional<long double> v = ParseReal(line.substr(start, pos - start));
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

}  // namespace lodex
