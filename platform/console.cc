/*
 * Keeps the screen as an array of cells and does windows, scrolling, text output and line editing
 * on it, leaving keys and the bell to virtual calls that a derived class supplies. Output runs
 * from Write through PutChar and LineFeed to ScrollUp, and line input echoes through the same
 * PutChar, so wrapping and scrolling are alike for both. Window and cursor are held in 1-based
 * screen coordinates; GotoXY converts from window-relative ones. The cell accessors check no
 * range, so the window and cursor must stay inside the screen.
 */
#include "platform/console.h"

#include <algorithm>

#include "common/cp866.h"

namespace lodex {

// The upper clamp also keeps the rows within the cell array, which holds kMaxScreenRows rows: a
// display of 200 rows gives 120, one of 10 gives 24.
int ModeRows(TextMode mode, int display_rows) {
  if (mode == TextMode::kColor80x43) return kEditorScreenRows;
  return std::clamp(display_rows, kMinScreenRows, kMaxScreenRows);
}

namespace {

std::uint16_t StandardCursor(TextMode mode) {
  return mode == TextMode::kMono80x25 ? kCursorMono : kCursorColor;
}

}  // namespace

std::string Console::RowText(int row) const {
  std::string text(kScreenColumns, ' ');
  for (int col = 1; col <= kScreenColumns; ++col) {
    text[col - 1] = static_cast<char>(CellAt(col, row).ch);
  }
  return text;
}

std::string Console::RowUtf8(int row) const {
  return Cp866ToUtf8(RowText(row));
}

CellConsole::CellConsole(TextMode start_mode)
    : start_mode_(start_mode), mode_(start_mode) {
  window_ = Window{1, 1, kScreenColumns, Rows()};
  cursor_shape_ = StandardCursor(mode_);
}

// In the 43-row mode both row counts are equal, so only display_rows_ changes. Growing from 25 to
// 30 blanks rows 26 to 30, which may still hold old cells, but doesn't enlarge the window.
// Shrinking from 50 to 30 cuts a window of rows 40 to 50 down to row 30 alone, with the cursor on
// it.
void CellConsole::SetDisplayRows(int rows) {
  const int old_rows = Rows();
  display_rows_ = rows;
  const int new_rows = Rows();
  for (int row = old_rows + 1; row <= new_rows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) At(col, row) = Cell{};
  }
  if (window_.bottom > new_rows) {
    window_.bottom = new_rows;
    if (window_.top > new_rows) window_.top = new_rows;
    cursor_row_ = std::min(cursor_row_, new_rows);
    cursor_row_ = std::max(cursor_row_, window_.top);
  }
}

Cell& CellConsole::At(int col, int row) {
  // The stride is always 80, so a change of rows moves no cell: column 1 of row 2 is index 80.
  return cells_[(row - 1) * kScreenColumns + (col - 1)];
}

Cell CellConsole::CellAt(int col, int row) const {
  return cells_[(row - 1) * kScreenColumns + (col - 1)];
}

void CellConsole::PutCell(int col, int row, Cell cell) { At(col, row) = cell; }

void CellConsole::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > Rows() ||
      left > right || top > bottom) {
    return;
  }
  window_ = Window{left, top, right, bottom};
  cursor_col_ = left;
  cursor_row_ = top;
}

void CellConsole::ClearWindow() {
  const Cell blank{' ', static_cast<unsigned char>(color_),
                   static_cast<unsigned char>(back_)};
  for (int row = window_.top; row <= window_.bottom; ++row) {
    for (int col = window_.left; col <= window_.right; ++col) {
      At(col, row) = blank;
    }
  }
  cursor_col_ = window_.left;
  cursor_row_ = window_.top;
}

void CellConsole::GotoXY(int col, int row) {
  if (col < 1 || row < 1 || col > window_.Width() || row > window_.Height()) {
    return;
  }
  cursor_col_ = window_.left + col - 1;
  cursor_row_ = window_.top + row - 1;
}

void CellConsole::ScrollUp() {
  // Going from the top down, each row is copied before it is overwritten. A one-row window skips
  // this loop and is just blanked.
  for (int row = window_.top; row < window_.bottom; ++row) {
    for (int col = window_.left; col <= window_.right; ++col) {
      At(col, row) = At(col, row + 1);
    }
  }
  const Cell blank{' ', static_cast<unsigned char>(color_),
                   static_cast<unsigned char>(back_)};
  for (int col = window_.left; col <= window_.right; ++col) {
    At(col, window_.bottom) = blank;
  }
}

void CellConsole::LineFeed() {
  if (cursor_row_ < window_.bottom) {
    ++cursor_row_;
  } else {
    ScrollUp();
  }
}

void CellConsole::PutChar(unsigned char ch) {
  At(cursor_col_, cursor_row_) = Cell{ch, static_cast<unsigned char>(color_),
                                      static_cast<unsigned char>(back_)};
  // The cursor never rests beyond the last column: a full row moves it on at
  // once, so a line of exactly the window's width takes a row more when it
  // is followed by a line break.
  if (++cursor_col_ > window_.right) {
    cursor_col_ = window_.left;
    LineFeed();
  }
}

void CellConsole::Write(std::string_view text) {
  for (char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    switch (ch) {
      case '\r':
        cursor_col_ = window_.left;
        break;
      case '\n':
        LineFeed();
        break;
      case '\b':
        // Moves without erasing, and stops at the window's left edge.
        if (cursor_col_ > window_.left) --cursor_col_;
        break;
      case '\a':
        Bell();
        break;
      default:
        PutChar(ch);
    }
  }
}

void CellConsole::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

// Without escape_leaves the text is never nullopt, so the dereference holds.
std::string CellConsole::ReadLine() { return *ReadEditedLine(false).text; }

std::optional<std::string> CellConsole::ReadLineOrEscape() {
  return ReadEditedLine(true).text;
}

Console::EditedLine CellConsole::EditLine(
    std::string_view typed, const std::function<bool(int)>& ends_line) {
  return ReadEditedLine(true, typed, &ends_line);
}

Console::EditedLine CellConsole::ReadEditedLine(
    bool escape_leaves, std::string_view typed,
    const std::function<bool(int)>* ends_line) {
  std::string line;
  // Erasing steps back over the row boundary too, since a long line wraps.
  auto erase_last = [&] {
    // Callers make sure the line isn't empty, as pop_back requires.
    line.pop_back();
    if (cursor_col_ > window_.left) {
      --cursor_col_;
    } else if (cursor_row_ > window_.top) {
      --cursor_row_;
      cursor_col_ = window_.right;
    }
    At(cursor_col_, cursor_row_) = Cell{' ', static_cast<unsigned char>(color_),
                                        static_cast<unsigned char>(back_)};
  };
  auto type = [&](char c) {
    // Tested before both the append and the echo, so a 128th character changes neither the line
    // nor the screen.
    if (static_cast<int>(line.size()) >= kMaxLineLength) return;
    line.push_back(c);
    PutChar(static_cast<unsigned char>(c));
  };
  for (char c : typed) type(c);
  for (;;) {
    const int key = ReadKey();
    if (key == kKeyExtended) {
      // Function and cursor keys have no part in a typed line.
      const int code = ReadKey();
      if (code == kExtF1 && line_help_) line_help_();
      // ReadLine and ReadLineOrEscape pass no predicate; an empty function is tested too, since
      // calling one throws.
      if (ends_line != nullptr && *ends_line && (*ends_line)(code)) {
        return EditedLine{line, code};
      }
      continue;
    }
    if (key == kKeyEnter) {
      Write("\r\n");
      return EditedLine{line, 0};
    }
    if (key == kKeyBackspace) {
      if (!line.empty()) erase_last();
    } else if (key == kKeyEsc) {
      // After typing, the first Esc empties the line and a second one leaves.
      if (escape_leaves && line.empty()) return EditedLine{std::nullopt, 0};
      while (!line.empty()) erase_last();
    } else if (key >= 32 && key != 127) {
      type(static_cast<char>(key));
    }
  }
}

void CellConsole::SetTextMode(TextMode mode) {
  // Set before the window, because Rows() depends on it.
  mode_ = mode;
  std::fill(cells_.begin(), cells_.end(), Cell{});
  window_ = Window{1, 1, kScreenColumns, Rows()};
  cursor_col_ = 1;
  cursor_row_ = 1;
  color_ = 7;
  back_ = 0;
  cursor_shape_ = StandardCursor(mode_);
  OnModeChanged();
}

void CellConsole::SetCursorShape(std::uint16_t shape) { cursor_shape_ = shape; }

}  // namespace lodex
