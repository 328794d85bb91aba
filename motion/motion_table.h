// The motion table lodex.tab: the state variables over time, as the phased
// runs tabulate them. A header line, then one line per grid time: the time
// and x_1 .. x_N, each in fixed point with 10 decimals right-aligned in a
// field of 20 characters, no separator between fields. The graph table is
// built from it and the equation tasks' graphs show it.
#ifndef LODEX_MOTION_MOTION_TABLE_H_
#define LODEX_MOTION_MOTION_TABLE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lodex {

inline constexpr int kMotionFieldWidth = 20;
inline constexpr int kMotionDecimals = 10;

// The header line without its line end: "t" in 17 characters, then "X1" ..
// "X(N-1)" each after 10 blanks and before 8, then "XN" after 9 blanks and
// before 8. REQUIRES: n >= 1.
std::string MotionTableHeader(int n);

// One data line without its line end: each value (the time first) in its
// 20-character field. A value that needs more than 20 characters (an
// unstable motion grows past 1e9 quickly) is written after one blank, so
// that it never runs into the field before it. REQUIRES: finite values.
std::string MotionTableLine(std::span<const long double> values);

// Reads the time and x_1 .. x_n from a data line, whatever their fields'
// widths: a field runs from where the last one ended to the tenth decimal
// after its point. The rest of the line is skipped. Returns nullopt when a
// field is missing or is not a number of that form.
std::optional<std::vector<long double>> ParseMotionTableLine(
    std::string_view line, int n);

}  // namespace lodex

#endif  // LODEX_MOTION_MOTION_TABLE_H_
