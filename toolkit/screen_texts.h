// The fixed texts of the shell's menus and of the parameter-table headings,
// in CP866, made once and padded to the widths the painters rely on. The
// labels and descriptions of the table rows belong to the parameter set
// (common/parameter_set.h).
#ifndef LODEX_TOOLKIT_SCREEN_TEXTS_H_
#define LODEX_TOOLKIT_SCREEN_TEXTS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace lodex {

inline constexpr int kMainItemCount = 5;
inline constexpr int kEntryItemCount = 3;
inline constexpr int kTitleLineCount = 4;

// Main menu: item i (0-4) padded to 39 characters, its help padded to 66.
const std::string& MainItemText(int i);
const std::string& MainHelpText(int i);
// Entry-mode menu: item i (0-2), the same widths.
const std::string& EntryItemText(int i);
const std::string& EntryHelpText(int i);
// Title blocks: line r (0-3), 31 characters each.
const std::string& MainTitleLine(int r);
const std::string& EntryTitleLine(int r);

// Headings of the three parameter tables: 0 coefficients, 1 initial
// values, 2 times.
const std::string& TableHeading(int table);

// 78 blanks: what the scheme editor writes to clear a row.
const std::string& BlankRow78();

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SCREEN_TEXTS_H_
