/*
 * Draws notes, key hints and questions on single rows while a prompt is being typed elsewhere, and
 * splits typed lines into tokens. One-row output goes through ShowEntryRow, which borrows the
 * console's window, cursor and colours and hands them back; a question also saves the row's cells
 * before it draws. The two-row message differs: it leaves the whole screen as the window and its
 * own colours set.
 */
#include "entry/entry_screen.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/cp866.h"

namespace lodex {

void ShowEntryRow(Console& con, int row, int color, int back,
                  std::string_view text) {
  const Window window = con.CurrentWindow();
  // The cursor counts from the window's corner, so it is read before the window changes and set
  // again only once the old window is back.
  const int x = con.WhereX(), y = con.WhereY();
  const int old_color = con.TextColor(), old_back = con.TextBackground();
  con.SetWindow(1, row, kScreenColumns, row);
  con.SetTextBackground(back);
  con.SetTextColor(color);
  con.ClearWindow();
  // The text stops a column short of the edge: a character in the last
  // column would move the cursor on.
  con.Write(text.substr(0, kScreenColumns - 1));
  con.SetWindow(window.left, window.top, window.right, window.bottom);
  con.GotoXY(x, y);
  con.SetTextColor(old_color);
  con.SetTextBackground(old_back);
}

void ShowEntryMessage(Console& con, const ScreenLayout& layout, int top_row,
                      std::string_view text) {
  con.SetWindow(1, top_row, kScreenColumns, top_row + 1);
  con.SetTextBackground(layout.PanelBack);
  con.SetTextColor(layout.BrightColor);
  con.ClearWindow();
  con.Write(text);
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
}

void ShowEntryNote(Console& con, const ScreenLayout& layout, int row,
                   std::string_view text) {
  ShowEntryRow(con, row, layout.BrightColor, layout.PanelBack, text);
}

void ClearEntryNote(Console& con, int row, int back) {
  ShowEntryRow(con, row, back, back, "");
}

void ShowEntryKeys(Console& con, const ScreenLayout& layout, int row,
                   std::string_view text) {
  ShowEntryRow(con, row, layout.HelpColor, layout.HelpBack, text);
}

namespace {

// One row of cells, put back whole once a question is answered. Not on the
// way out of an exception: the program, or the test, ends there.
class SavedRow {
 public:
  SavedRow(Console& con, int row) : con_(con), row_(row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      cells_.push_back(con.CellAt(col, row));
    }
  }
  void PutBack() const {
    for (int col = 1; col <= kScreenColumns; ++col) {
      con_.PutCell(col, row_, cells_[col - 1]);
    }
  }

 private:
  Console& con_;
  const int row_;
  std::vector<Cell> cells_;
};

}  // namespace

bool AskOnRow(Console& con, const ScreenLayout& layout, int row,
              std::string_view question, int yes_key, int yes_extended) {
  const SavedRow saved(con, row);
  for (;;) {
    ShowEntryNote(con, layout, row, question);
    const int key = con.ReadKey();
    // An extended key takes two reads; the second is made whatever the answer, or the code would
    // reach the next prompt as a key of its own.
    const int code = key == kKeyExtended ? con.ReadKey() : -1;
    if (code == kExtInterrupt) {
      // The nested question saves this row with the first question on it, while `saved` still
      // holds what stood there before both.
      AskBeforeInterrupt(con, layout, row);
      continue;
    }
    saved.PutBack();
    return key == kKeyExtended ? code == yes_extended : key == yes_key;
  }
}

void AskBeforeInterrupt(Console& con, const ScreenLayout& layout, int row) {
  const SavedRow saved(con, row);
  ShowEntryNote(con, layout, row,
                Cp866(" Ctrl-C еще раз - выход из программы без записи, "
                      "другая клавиша - дальше"));
  const int key = con.ReadKey();
  // The second read is made only after an extended prefix: an ordinary key has no second half, and
  // the read would wait for another key.
  if (key == kKeyExtended && con.ReadKey() == kExtInterrupt) {
    con.EndByInterrupt();
  }
  saved.PutBack();
}

std::string NotANumberNote(std::string_view token) {
  // CP866 has one byte per character, so the cut holds the note to 11 + 20 + 42 = 73 characters
  // however long the token.
  return Cp866(" Не число: ") + std::string(token.substr(0, 20)) +
         Cp866(" - введите число, например 1,5 или -2.5E-3");
}

std::vector<std::string> Tokens(std::string_view line) {
  // Without the cast, CP866 letters (bytes from 128 up) would be negative where char is signed and
  // pass for blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::vector<std::string> tokens;
  size_t pos = 0;
  for (;;) {
    while (pos < line.size() && blank(line[pos])) ++pos;
    if (pos == line.size()) return tokens;
    const size_t start = pos;
    while (pos < line.size() && !blank(line[pos])) ++pos;
    tokens.emplace_back(line.substr(start, pos - start));
  }
}

}  // namespace lodex
