// The painting routines every screen of the shell draws with: text at a
// place, the help line, menu items, parameter-table rows, scheme point
// cells, the cursor shape and the ready tone. They paint through the
// console's current window and colours and leave those as described.
#ifndef LODEX_TOOLKIT_PAINTERS_H_
#define LODEX_TOOLKIT_PAINTERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "toolkit/screen_layout.h"

namespace lodex {

// Mode value of the painters that asks for the highlighted (selected) form;
// every other value paints plain.
inline constexpr int kHighlighted = 1;

// Sets the cursor's start and end scan lines (high byte the start line).
void SetCursorShape(Console& con, std::uint16_t shape);
// The standard underline cursor: lines 11-12 in the monochrome mode,
// 6-7 in every other.
void ShowCursor(Console& con);
// Start line with bit 5 set: no cursor. A mode switch shows it again.
void HideCursor(Console& con);
// The short tone that tells the user a run has ended.
void ReadyBeep(Console& con);

// Cursor to (col, row) of the current window, background, then text
// colour, then the text without a line break; the colours stay in force.
void WriteAt(Console& con, int col, int row, int text_color, int back_color,
             std::string_view text);

// `line` in rows of `width` characters at most, broken at the last blank
// that fits (the blank dropped), or within a word longer than a row.
std::vector<std::string> WrappedLines(std::string_view line, std::size_t width);

// The lines from MsgCol, MsgRow down in BrightColor on PanelBack, each
// wrapped at the screen's edge (WrappedLines) and its rows filled with
// blanks up to it, so that no text of the screen below, the menu's title,
// shows through beside a message; nothing goes on the help row.
void WriteMessageLines(Console& con, const ScreenLayout& layout,
                       const std::vector<std::string>& lines);

// A child that could not be started: the CP866 text at MsgCol, MsgRow in
// BrightColor on PanelBack, then a wait until a key is available (the key
// stays queued for the screen that follows).
void ShowStartFailure(Console& con, const ScreenLayout& layout,
                      std::string_view text);

// Clears screen row 23 in HelpBack and writes the text there in HelpColor;
// afterwards rows 1-23 are the window.
void ShowHelpLine(Console& con, const ScreenLayout& layout,
                  std::string_view text);

// Menu item i of the main menu (0-4) or of the entry-mode menu (0-2), on row
// FirstItemRow + i, which becomes CurrentRow. Highlighted: its help on row
// MenuHelpRow (the last), column 1, and the item white on magenta whatever
// PanelBack holds.
void PaintMainItem(Console& con, ScreenLayout& layout, int i, int mode);
void PaintEntryItem(Console& con, ScreenLayout& layout, int i, int mode);

// The cell of scheme point k (1-22): selected, a blue cell and the point's
// description on row 23 (overwritten, not cleared); plain, a green cell.
void MarkSchemePoint(Console& con, const ScreenLayout& layout, int k, int mode);

// Row i (0-based) of a parameter table. CurrentRow becomes Top + 1 + the
// table's current index, and the row is drawn at the table's column on
// screen row CurrentRow - 2. Highlighted: the description on the help line
// and the label white on green; plain: the label red on cyan, the help line
// left as it is. Callers pass the table's current index as i.
void PaintCoefRow(Console& con, ScreenLayout& layout, int i, int mode);
void PaintInitRow(Console& con, ScreenLayout& layout, int i, int mode);
void PaintTimeRow(Console& con, ScreenLayout& layout, int i, int mode);

}  // namespace lodex

#endif  // LODEX_TOOLKIT_PAINTERS_H_
