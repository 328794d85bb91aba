// The graph table lodex1.tab: the chosen scheme signals over time. A header
// line of names (the time's first, then one caption per curve) and one line
// per time: the time and the value of each curve. The shell's table builder
// writes it line by line; the viewer reads it by tokens, within the
// capacities it has room for.
#ifndef LODEX_COMMON_GRAPH_TABLE_H_
#define LODEX_COMMON_GRAPH_TABLE_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace lodex {

inline constexpr std::string_view kGraphTableFileName = "lodex1.tab";
// Every curve caption is exactly this long, blanks included.
inline constexpr size_t kCurveCaptionLength = 7;

// The header line without its line end: the 21-character time heading, then
// a blank and each caption but the last, then 8 blanks, the last caption and
// 6 blanks. With no caption it is the time heading alone.
// REQUIRES: every caption is kCurveCaptionLength characters (CP866).
std::string GraphTableHeader(std::span<const std::string> captions);

// The largest magnitude the viewer's 48-bit reals hold (a 40-bit
// significand under an 8-bit exponent, about 1.7e38); a value of the table
// beyond it would make the viewer refuse the whole table.
inline constexpr long double kGraphValueLimit = 0x1.fffffffffep126L;

// `value` within ±kGraphValueLimit: itself, or the limit of its sign.
// `clamped` is set when the value was beyond the limit.
long double GraphTableValue(long double value, bool& clamped);

// One data line without its line end: the time, then the values in the order
// of the captions, each in fixed point with 10 decimals right-aligned in 20
// characters (wider when it needs more) and followed by a blank.
// REQUIRES: time and values are finite.
std::string GraphTableLine(long double time,
                           std::span<const long double> values);

// What a reader has room for.
struct GraphTableCapacity {
  // A line is looked at up to this many characters; the rest is skipped.
  size_t line_length = 200;
  // Data lines read; the file after the last of them is not looked at.
  int points = 200;
  // Tokens of a data line read, the time's included; later ones are not.
  int values = 7;
  // A number the reader cannot hold counts as not a number. Null: every
  // number of the extended range is held.
  std::function<bool(long double)> holds = nullptr;
};

// The table as read: the names of the header and, for each data line, its
// values, the time first (at most `values` of them; fewer when the line has
// fewer tokens).
struct GraphTableText {
  std::vector<std::string> names;
  std::vector<std::vector<long double>> points;
};

// Reads the table: its lines up to the end or a Ctrl-Z, CR LF or LF ended;
// the tokens of a line are the runs of characters above the blank from its
// second character on (the first never belongs to one: the shell begins each
// line with a blank). A line without any token is no data line. A token that
// is not a number (or not one the reader holds) fails with kFormat and the
// message "Ошибка чтения файла lodex1.tab n=<token>\nNpoint=<line>\n"
// (CP866), counting tokens and data lines from 1.
Result<GraphTableText> ParseGraphTable(std::string_view content,
                                       const GraphTableCapacity& capacity);

}  // namespace lodex

#endif  // LODEX_COMMON_GRAPH_TABLE_H_
