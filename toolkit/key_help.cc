/*
 * Lays a screen of key hints over the current one and then undoes it from a copy, taken before the
 * first change, of the cells and of the console's state. LineInputHelp hangs the same routine on
 * the console's line input as a callback and takes it off again when destroyed.
 */
#include "toolkit/key_help.h"

#include <vector>

#include "common/cp866.h"
#include "toolkit/painters.h"

namespace lodex {

void ShowKeyHelp(Console& con, const ScreenLayout& layout,
                 std::string_view title, std::span<const KeyHint> hints) {
  const int rows = con.Rows();
  std::vector<Cell> below;
  below.reserve(kScreenColumns * rows);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      below.push_back(con.CellAt(col, row));
    }
  }
  const Window window = con.CurrentWindow();
  const int x = con.WhereX(), y = con.WhereY();
  const int color = con.TextColor(), back = con.TextBackground();
  const std::uint16_t cursor = con.CursorShape();

  HideCursor(con);
  con.SetWindow(1, 1, kScreenColumns, rows);
  con.SetTextBackground(layout.PanelBack);
  con.ClearWindow();
  WriteAt(con, 3, 2, layout.BrightColor, layout.PanelBack,
          Cp866(std::string(title) + ": клавиши"));
  int row = 4;
  for (const KeyHint& hint : hints) {
    // Row rows - 1 belongs to the closing line, so hints stop above it: with 25 rows they fill
    // rows 4 to 23, which is 20 hints, and further ones are left out.
    if (row >= rows - 1) break;
    WriteAt(con, 3, row, layout.BrightColor, layout.PanelBack, Cp866(hint.key));
    WriteAt(con, 22, row, layout.HintColor, layout.PanelBack,
            Cp866(hint.meaning));
    ++row;
  }
  WriteAt(con, 3, rows - 1, layout.BrightColor, layout.PanelBack,
          Cp866("Любая клавиша, Esc - назад"));
  // An extended key arrives as two reads; a second half left queued would reach the screen below
  // as a key of its own.
  if (con.ReadKey() == kKeyExtended) con.ReadKey();

  for (int r = 1; r <= rows; ++r) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      con.PutCell(col, r, below[(r - 1) * kScreenColumns + (col - 1)]);
    }
  }
  // The window goes first, because x and y were read relative to it.
  con.SetWindow(window.left, window.top, window.right, window.bottom);
  con.GotoXY(x, y);
  con.SetTextColor(color);
  con.SetTextBackground(back);
  con.SetCursorShape(cursor);
}

LineInputHelp::LineInputHelp(Console& con, const ScreenLayout& layout,
                             std::string_view title,
                             std::span<const KeyHint> hints)
    : con_(con) {
  // The callback keeps a reference to layout and views of title and hints, so what they refer to
  // must outlive this object.
  con.SetLineInputHelp([&con, &layout, title, hints] {
    ShowKeyHelp(con, layout, title, hints);
  });
}

LineInputHelp::~LineInputHelp() { con_.SetLineInputHelp({}); }

}  // namespace lodex
