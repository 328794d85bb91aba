#include "toolkit/painters.h"

#include <string>

#include "common/parameter_set.h"
#include "toolkit/scheme_points.h"
#include "toolkit/screen_texts.h"

namespace lodex {
namespace {

constexpr int kHelpRow = 23;
constexpr std::size_t kMaxLabelShown = 33;

using TextOf = const std::string& (*)(int);

void PaintItem(Console& con, ScreenLayout& layout, int i, int mode, TextOf item,
               TextOf help) {
  layout.CurrentRow = static_cast<std::int16_t>(layout.FirstItemRow + i);
  if (mode == kHighlighted) {
    WriteAt(con, 1, layout.MenuHelpRow, layout.BrightColor, layout.HelpBack,
            help(i));
    WriteAt(con, layout.ItemCol, layout.CurrentRow, layout.BrightColor,
            layout.ItemMarkBack, item(i));
  } else {
    WriteAt(con, layout.ItemCol, layout.CurrentRow, layout.BrightColor,
            layout.ScreenBack, item(i));
  }
}

// Row i of a table whose rows are counted from top, at column col; the
// screen row follows the table's current index, as every caller passes it.
void PaintTableRow(Console& con, ScreenLayout& layout, int i, int mode, int top,
                   int current_index, int col, TextOf label,
                   TextOf description) {
  // For the coefficients, Top 3 and index 0 give CurrentRow 4 and screen row 2; index 19 gives 23
  // and 21. Bounds compared with CurrentRow must carry the same shift of two.
  layout.CurrentRow = static_cast<std::int16_t>(top + 1 + current_index);
  const int screen_row = layout.CurrentRow - 2;
  if (mode == kHighlighted) {
    // Comes before the label: it leaves the window at rows 1-23, where window and screen
    // coordinates agree, and WriteAt then sets the label's own colours. Texts are numbered from 1,
    // hence i + 1.
    ShowHelpLine(con, layout, description(i + 1));
    WriteAt(con, col, screen_row, layout.BrightColor, layout.MarkBack,
            std::string_view(label(i + 1)).substr(0, kMaxLabelShown));
  } else {
    WriteAt(con, col, screen_row, layout.HelpColor, layout.ScreenBack,
            label(i + 1));
  }
}

}  // namespace

void SetCursorShape(Console& con, std::uint16_t shape) {
  con.SetCursorShape(shape);
}

void ShowCursor(Console& con) {
  SetCursorShape(con, con.CurrentMode() == TextMode::kMono80x25 ? kCursorMono
                                                                : kCursorColor);
}

void HideCursor(Console& con) { SetCursorShape(con, kCursorHidden); }

// Two tones of 10 ms with nothing between them sound as one beep, which is
// what the terminal bell gives.
void ReadyBeep(Console& con) { con.Bell(); }

void WriteAt(Console& con, int col, int row, int text_color, int back_color,
             std::string_view text) {
  con.GotoXY(col, row);
  con.SetTextBackground(back_color);
  con.SetTextColor(text_color);
  con.Write(text);
}

std::vector<std::string> WrappedLines(std::string_view line,
                                      std::size_t width) {
  std::vector<std::string> rows;
  while (line.size() > width) {
    // At the last blank that leaves something on the row; a path or a word
    // longer than the row is broken where the row ends.
    std::size_t cut = line.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    rows.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  rows.emplace_back(line);
  return rows;
}

void WriteMessageLines(Console& con, const ScreenLayout& layout,
                       const std::vector<std::string>& lines) {
  const std::size_t width =
      static_cast<std::size_t>(kScreenColumns - layout.MsgCol + 1);
  int row = layout.MsgRow;
  for (const std::string& line : lines) {
    for (std::string piece : WrappedLines(line, width)) {
      // The help row stays the help row.
      if (row >= con.Rows()) return;
      piece.resize(width, ' ');
      WriteAt(con, layout.MsgCol, row++, layout.BrightColor, layout.PanelBack,
              piece);
    }
  }
}

void ShowStartFailure(Console& con, const ScreenLayout& layout,
                      std::string_view text) {
  WriteAt(con, layout.MsgCol, layout.MsgRow, layout.BrightColor,
          layout.PanelBack, text);
  con.WaitForKey();
}

void ShowHelpLine(Console& con, const ScreenLayout& layout,
                  std::string_view text) {
  // A one-row window confines the clearing to the help row. The background is set before
  // ClearWindow because the clearing paints with it.
  con.SetWindow(1, kHelpRow, kScreenColumns, kHelpRow);
  con.SetTextBackground(layout.HelpBack);
  con.SetTextColor(layout.HelpColor);
  con.ClearWindow();
  con.Write(text);
  con.SetWindow(1, 1, kScreenColumns, kHelpRow);
}

void PaintMainItem(Console& con, ScreenLayout& layout, int i, int mode) {
  PaintItem(con, layout, i, mode, MainItemText, MainHelpText);
}

void PaintEntryItem(Console& con, ScreenLayout& layout, int i, int mode) {
  PaintItem(con, layout, i, mode, EntryItemText, EntryHelpText);
}

void MarkSchemePoint(Console& con, const ScreenLayout& layout, int k,
                     int mode) {
  if (mode == kHighlighted) {
    // Written without clearing, which works because each description is padded to the same 64
    // characters and so covers the one before it. The window stays as the caller set it.
    WriteAt(con, 1, kHelpRow, layout.PointTextColor, layout.HelpBack,
            SchemePointDescription(k));
    WriteAt(con, SchemePointCol(k), SchemePointRow(k), layout.HelpColor,
            layout.PointMarkBack, " ");
  } else {
    WriteAt(con, SchemePointCol(k), SchemePointRow(k), layout.HelpColor,
            layout.PointBack, " ");
  }
}

void PaintCoefRow(Console& con, ScreenLayout& layout, int i, int mode) {
  // The place comes from CoefIndex, so a caller moving the highlight paints the old row plain
  // before changing the index and the new row highlighted after.
  PaintTableRow(con, layout, i, mode, layout.CoefTop, layout.CoefIndex,
                layout.CoefCol, CoefficientLabel, CoefficientDescription);
}

void PaintInitRow(Console& con, ScreenLayout& layout, int i, int mode) {
  PaintTableRow(con, layout, i, mode, layout.InitTop, layout.InitIndex,
                layout.InitCol, InitialValueLabel, InitialValueDescription);
}

void PaintTimeRow(Console& con, ScreenLayout& layout, int i, int mode) {
  PaintTableRow(con, layout, i, mode, layout.TimeTop, layout.TimeIndex,
                layout.TimeCol, TimeLabel, TimeDescription);
}

}  // namespace lodex
