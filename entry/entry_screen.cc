/*
 * Puts notes, key hints and two-row messages on the text screen of an entry. The one-row functions
 * go through WriteRow, which borrows the window, the cursor and the colours and puts them back.
 * ShowEntryMessage leaves its own colours and the full-screen window in force, so the next prompt
 * must open its area again.
 */
#include "entry/entry_screen.h"

#include <cstdio>

#include "common/cp866.h"

namespace lodex {
namespace {

// Writes one full row without moving what the prompt has in force. The
// text stops a column short of the edge: a character in the last column
// would move the cursor on.
void WriteRow(Console& con, int row, int color, int back,
              std::string_view text) {
  const Window window = con.CurrentWindow();
  const int x = con.WhereX(), y = con.WhereY();
  const int old_color = con.TextColor(), old_back = con.TextBackground();
  con.SetWindow(1, row, kScreenColumns, row);
  con.SetTextBackground(back);
  con.SetTextColor(color);
  con.ClearWindow();
  con.Write(text.substr(0, kScreenColumns - 1));
  con.SetWindow(window.left, window.top, window.right, window.bottom);
  // The cursor goes back after the window because its position counts from the corner of the
  // window in force; the other way round it would land relative to the note's row.
  con.GotoXY(x, y);
  con.SetTextColor(old_color);
  con.SetTextBackground(old_back);
}

}  // namespace

void ShowEntryMessage(Console& con, const ScreenLayout& layout, int top_row,
                      std::string_view text) {
  con.SetWindow(1, top_row, kScreenColumns, top_row + 1);
  con.SetTextBackground(layout.PanelBack);
  con.SetTextColor(layout.BrightColor);
  con.ClearWindow();
  con.Write(text);
  con.SetWindow(1, 1, kScreenColumns, 25);
}

void ShowEntryNote(Console& con, const ScreenLayout& layout, int row,
                   std::string_view text) {
  WriteRow(con, row, layout.BrightColor, layout.PanelBack, text);
}

void ClearEntryNote(Console& con, int row, int back) {
  WriteRow(con, row, back, back, "");
}

void ShowEntryKeys(Console& con, const ScreenLayout& layout, int row,
                   std::string_view text) {
  WriteRow(con, row, layout.HelpColor, layout.HelpBack, text);
}

std::string NotANumberNote(std::string_view token) {
  // With the token cut to 20 characters the longest note is 11 + 20 + 42 = 73 characters, within
  // the 79 that WriteRow shows.
  return Cp866(" Не число: ") + std::string(token.substr(0, 20)) +
         Cp866(" - введите число, например 1,5 или -2.5E-3");
}

std::string ShortNumber(long double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6Lg", v);
  return text;
}

}  // namespace lodex
