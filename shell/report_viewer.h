// The shell's own scrolling viewer of the engine's report.
#ifndef LODEX_SHELL_REPORT_VIEWER_H_
#define LODEX_SHELL_REPORT_VIEWER_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Characters of a report line that the viewer shows; the window is one
// column wider, so a full line never wraps or scrolls it.
inline constexpr int kReportLineWidth = 73;
inline constexpr int kReportPageRows = 17;

// The lines of a report file's text, each cut to its first 73 characters
// (the rest of a longer line is dropped, not shown as a line of its own).
// CR LF and LF both end a line; a last line without an end counts.
std::vector<std::string> SplitReportLines(std::string_view content);

// Reads the whole report into ReportLines and shows 17 lines at a time;
// arrow down and up scroll by one line within the report, Esc returns. An
// unreadable report shows "Ошибка чтения файла " and its path and waits
// for a key. ReportLines is empty again afterwards.
Status ShowReport(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_REPORT_VIEWER_H_
