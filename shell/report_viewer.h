// The shell's own scrolling viewer of the engine's report.
#ifndef LODEX_SHELL_REPORT_VIEWER_H_
#define LODEX_SHELL_REPORT_VIEWER_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "toolkit/shell_state.h"

namespace lodex {

// Characters of a report line that the window shows side by side; the
// window is one column wider, and that last column marks a line that goes
// on to the right.
inline constexpr int kReportLineWidth = 73;
// Rows of report the window shows on a screen of `screen_rows` rows: 17 on
// 25 rows, and every row more that the terminal has.
int ReportPageRows(int screen_rows);
// How far Left and Right move the view.
inline constexpr int kReportShiftStep = 8;
// The mark of a line that goes on past the window's right edge.
inline constexpr char kReportMoreMark = '>';

// The lines of a report file's text, each whole, for the window to show a
// part of. CR LF and LF both end a line; a last line without an end counts.
// A TAB becomes blanks up to the next multiple of 8 and every other control
// byte one blank, so that no byte of a line moves the cursor when shown.
std::vector<std::string> SplitReportLines(std::string_view content);

// The position the viewer shows under its window: "строка <top> из <n>",
// and ", столбец <left + 1>" while the view is shifted (CP866).
std::string ReportPosition(int top, int n, int left);

// Reads the whole report into ReportLines and shows 17 lines at a time,
// 73 characters of each from the view's shift. Arrow down and up scroll by
// one line, PgDn and PgUp by a page, Ctrl-Home and Ctrl-End (or g and G) go
// to the first and the last page, all within the report; Right and Left
// shift the view by 8 columns, Home back to the lines' start and End to the
// longest line's end. F3 turns to the quality figures of lodex.fig and
// back. Esc returns. An unreadable report shows "Ошибка чтения файла ", its
// path and the system's reason, and waits for a key. ReportLines is empty
// again afterwards.
void ShowReport(ShellState& state);

}  // namespace lodex

#endif  // LODEX_SHELL_REPORT_VIEWER_H_
