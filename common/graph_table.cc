/*
 * Writes and reads a text table of numbers. The writing side builds one line per call, a heading
 * from the captions or a row of fixed-point numbers; GraphTableLine does not bound its values, so
 * a caller applies GraphTableValue first. For reading, LineSource cuts the content into lines,
 * SplitTokens cuts each line into words, and the first word refused as a number ends the parse
 * with the error from NotANumber.
 */
#include "common/graph_table.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/value_reader.h"

namespace lodex {
namespace {

constexpr std::string_view kTimeHeading = "          t          ";

std::vector<std::string_view> SplitTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  // Starting at 1 drops the first character whatever it is: "12 3" gives "2" and "3".
  size_t i = 1;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
    const size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Hands out the file's lines, each cut to `length`, until the end of the
// file or a Ctrl-Z.
class LineSource {
 public:
  LineSource(std::string_view content, size_t length)
      : content_(BeforeCtrlZ(content)), length_(length) {}
  bool AtEnd() const { return pos_ >= content_.size(); }
  std::string_view Next() {
    // A last line without a line feed leaves pos_ one past the size, where substr would throw, so
    // AtEnd must be checked before each call but the first; position 0 is valid even in empty
    // content.
    const size_t end = std::min(content_.find('\n', pos_), content_.size());
    std::string_view line = content_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line.substr(0, length_);
  }

 private:
  std::string_view content_;
  size_t length_;
  size_t pos_ = 0;
};

Error NotANumber(int token, int line) {
  return Error{Error::Kind::kFormat,
               FileErrorText(FileAction::kRead, kGraphTableFileName) +
                   " n=" + std::to_string(token) +
                   "\nNpoint=" + std::to_string(line) + "\n",
               std::string(kGraphTableFileName), 0};
}

}  // namespace

std::string GraphTableHeader(std::span<const std::string> captions) {
  std::string line(kTimeHeading);
  if (captions.empty()) return line;
  for (size_t k = 0; k + 1 < captions.size(); ++k) line += " " + captions[k];
  return line + "        " + captions.back() + "      ";
}

long double GraphTableValue(long double value, bool& clamped) {
  if (std::fabs(value) <= kGraphValueLimit) return value;
  // The flag is set but never cleared, so one flag started at false can cover a whole run of
  // calls.
  clamped = true;
  return std::copysign(kGraphValueLimit, value);
}

std::string GraphTableLine(long double time,
                           std::span<const long double> values) {
  std::string line = FormatFixed(time, 20, 10) + " ";
  for (long double v : values) line += FormatFixed(v, 20, 10) + " ";
  return line;
}

Result<GraphTableText> ParseGraphTable(std::string_view content,
                                       const GraphTableCapacity& capacity) {
  GraphTableText table;
  LineSource lines(content, capacity.line_length);
  for (std::string_view name : SplitTokens(lines.Next())) {
    table.names.emplace_back(name);
  }
  while (!lines.AtEnd() &&
         static_cast<int>(table.points.size()) < capacity.points) {
    const std::vector<std::string_view> tokens = SplitTokens(lines.Next());
    if (tokens.empty()) continue;
    // Counted before the new row is added and after blank lines are skipped: a bad third token in
    // the second data line reports n=3 and Npoint=2.
    const int line = static_cast<int>(table.points.size()) + 1;
    const size_t used =
        std::min(tokens.size(), static_cast<size_t>(capacity.values));
    std::vector<long double>& values = table.points.emplace_back();
    for (size_t n = 0; n < used; ++n) {
      const std::optional<long double> v = ParseReal(tokens[n]);
      if (!v || (capacity.holds && !capacity.holds(*v))) {
        return NotANumber(static_cast<int>(n) + 1, line);
      }
      values.push_back(*v);
    }
  }
  return table;
}

}  // namespace lodex
