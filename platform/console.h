// The text console every screen of lodex paints through: an 80-column cell
// screen of 25 or 43 rows with windows, colours, a cursor, line input and a
// keyboard that delivers DOS key codes. Abstract so that the screens can be
// tested on a scripted console (platform/scripted_console.h) exactly as they
// run on the terminal (platform/terminal_console.h).
#ifndef LODEX_PLATFORM_CONSOLE_H_
#define LODEX_PLATFORM_CONSOLE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lodex {

// Keys as the screens read them: one character, or 0 followed by an
// extended code for the function and cursor keys.
inline constexpr int kKeyExtended = 0;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeySpace = 32;
// Extended codes (the byte after the 0).
inline constexpr int kExtF1 = 59;  // F1..F10 are 59..68
inline constexpr int kExtF2 = 60;
inline constexpr int kExtF3 = 61;
inline constexpr int kExtF10 = 68;
inline constexpr int kExtHome = 71;
inline constexpr int kExtUp = 72;
inline constexpr int kExtPageUp = 73;
inline constexpr int kExtLeft = 75;
inline constexpr int kExtRight = 77;
inline constexpr int kExtEnd = 79;
inline constexpr int kExtDown = 80;
inline constexpr int kExtPageDown = 81;
inline constexpr int kExtInsert = 82;
inline constexpr int kExtDelete = 83;
inline constexpr int kExtCtrlEnd = 117;
inline constexpr int kExtCtrlHome = 119;
// Not a key of the keyboard: Ctrl-C pressed while a screen guards unsaved
// work (Console::SetInterruptGuard), delivered as an extended key so that
// the screen can ask before the shell ends.
inline constexpr int kExtInterrupt = 240;
// Not a key either: the terminal changed its number of rows while a screen
// that lays itself out anew asked for it (Console::SetResizeKeys).
inline constexpr int kExtResize = 241;

// The text modes the programs use. kMono80x25 is the monochrome mode 7,
// which only matters for the standard cursor shape.
enum class TextMode { kColor80x25, kColor80x43, kMono80x25 };

// Every screen has 80 columns. The scheme editor's mode has 43 rows; the
// other modes take the rows the terminal has, from 24 (the smallest terminal
// the screens are laid out for) up to kMaxScreenRows.
inline constexpr int kScreenColumns = 80;
inline constexpr int kMinScreenRows = 24;
inline constexpr int kEditorScreenRows = 43;
inline constexpr int kMaxScreenRows = 120;
// The rows of a mode's screen on a display of display_rows rows.
int ModeRows(TextMode mode, int display_rows);

// Cursor shapes as start and end scan line in one 16-bit value (high byte
// the start line). A start line with bit 5 set hides the cursor.
inline constexpr std::uint16_t kCursorColor = 0x0607;
inline constexpr std::uint16_t kCursorMono = 0x0B0C;
inline constexpr std::uint16_t kCursorHidden = 0x2000;
inline bool CursorShapeVisible(std::uint16_t shape) {
  return (shape & 0x2000) == 0;
}

// One cell of the screen: a CP866 byte, a text colour 0-15 and a
// background 0-7, numbered as the 16-colour text palette numbers them.
struct Cell {
  unsigned char ch = ' ';
  unsigned char color = 7;
  unsigned char back = 0;
  bool operator==(const Cell&) const = default;
};

// A window in 1-based screen columns and rows, both corners inclusive.
struct Window {
  int left = 1, top = 1, right = kScreenColumns, bottom = 25;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool operator==(const Window&) const = default;
};

class Console {
 public:
  virtual ~Console() = default;

  // Makes the given screen area the current window and puts the cursor in
  // its top-left corner. Coordinates outside the screen of the current mode,
  // or a corner past the other, leave the window as it was.
  virtual void SetWindow(int left, int top, int right, int bottom) = 0;
  virtual Window CurrentWindow() const = 0;

  // Fills the window with blanks in the current colours; cursor to (1, 1).
  virtual void ClearWindow() = 0;

  // Places the cursor at a 1-based column and row of the window; a place
  // outside the window is ignored.
  virtual void GotoXY(int col, int row) = 0;
  virtual int WhereX() const = 0;  // column of the cursor in the window
  virtual int WhereY() const = 0;  // row of the cursor in the window

  // The colours of what is written and cleared from now on; they stay in
  // force until set again. A text colour keeps its low four bits, a
  // background its low three.
  virtual void SetTextColor(int color) = 0;
  virtual void SetTextBackground(int color) = 0;
  virtual int TextColor() const = 0;
  virtual int TextBackground() const = 0;

  // Writes CP866 text at the cursor. A character in the window's last column
  // moves the cursor to the next row, and a row past the window's bottom
  // scrolls the window up by one. CR returns to column 1, LF goes down a
  // row, BS goes back a column, BEL rings the bell.
  virtual void Write(std::string_view text) = 0;
  // Write followed by a line break (CR LF).
  virtual void WriteLine(std::string_view text) = 0;

  // Takes the next key: a character, or 0 and on the next call the
  // extended code. Blocks until a key comes.
  virtual int ReadKey() = 0;
  // True iff a key (or the second half of an extended key) is waiting.
  virtual bool KeyPressed() = 0;
  // Blocks until a key is waiting and leaves it for the next ReadKey.
  virtual void WaitForKey() = 0;
  // Drops the keys typed so far and not yet read: those typed while another
  // program showed its own screen, which were meant for that program.
  virtual void DiscardTypeAhead() = 0;

  // Reads one line with echo at the cursor: printable keys echo, Backspace
  // deletes the last character, Esc erases the typed line, Enter ends it and
  // moves to the next row. Other keys are ignored. Returns the CP866 text
  // without the line end; at most kMaxLineLength characters are taken.
  static constexpr int kMaxLineLength = 127;
  virtual std::string ReadLine() = 0;
  // The same line input, except that Esc while nothing is typed gives
  // nullopt (the user leaves the entry); Esc after typing still erases.
  virtual std::optional<std::string> ReadLineOrEscape() = 0;
  // The line input of the data entries: as ReadLineOrEscape, but it starts
  // with `typed` already on the line (echoed at the cursor, to be edited or
  // taken with Enter), and an extended key for which `ends_line` is true
  // ends it at once, without a line break, giving that key's code and the
  // text as it stands. So an entry can go back a value (Up) or ask before a
  // guarded Ctrl-C (kExtInterrupt) ends the program, and lose nothing typed.
  struct EditedLine {
    std::optional<std::string> text;  // nullopt: Esc while nothing is typed
    int end_key = 0;  // the extended code that ended the line; 0 for Enter
  };
  virtual EditedLine EditLine(std::string_view typed,
                              const std::function<bool(int)>& ends_line) = 0;
  // While a help is set, F1 during line input calls it and the input goes
  // on where it stood; the help must leave the screen, the window and the
  // cursor as it found them. An empty function sets none.
  virtual void SetLineInputHelp(std::function<void()> help) = 0;

  // While guarded, Ctrl-C does not end the program at once: the next key
  // read is kKeyExtended, kExtInterrupt, and the screen asks. Unguarded,
  // Ctrl-C ends the program with status 130 as always.
  virtual void SetInterruptGuard(bool guarded) = 0;
  // Ends the program as an unguarded Ctrl-C does: the terminal restored,
  // the messages shown, status 130.
  [[noreturn]] virtual void EndByInterrupt() = 0;

  // While on, a change of the screen's rows is read as kKeyExtended,
  // kExtResize, so that the screen waiting for a key can paint itself for
  // the new size. Off by default: a wait for any key must not end by it.
  virtual void SetResizeKeys(bool on) = 0;
  virtual bool ResizeKeys() const = 0;

  // Switches the text mode: the screen is cleared, the window becomes the
  // whole screen, the colours light grey on black, and the cursor gets the
  // mode's standard shape (visible), as a mode switch of the video BIOS does.
  virtual void SetTextMode(TextMode mode) = 0;
  virtual TextMode CurrentMode() const = 0;
  // The mode found when the console was opened, restored on exit.
  virtual TextMode ModeAtStart() const = 0;
  // The rows of the current screen: 43 in the editor's mode, otherwise the
  // display's rows within kMinScreenRows..kMaxScreenRows. Screens lay out by
  // it when they paint.
  virtual int Rows() const = 0;
  // The rows the display itself shows now (the terminal's lines), which may
  // be fewer than a mode needs: a screen that needs more says so instead of
  // switching to it.
  virtual int DisplayRows() const = 0;

  // Cursor start and end scan lines (see kCursor*); the terminal shows the
  // cursor or hides it.
  virtual void SetCursorShape(std::uint16_t shape) = 0;
  virtual std::uint16_t CursorShape() const = 0;

  // The tone: one short beep.
  virtual void Bell() = 0;

  // Shows everything painted so far. Reading or waiting for a key does this
  // by itself; a caller needs it only before a pause without a key.
  virtual void Flush() = 0;

  // Hands the terminal to a child program (leaving full-screen mode with the
  // terminal's normal settings) and takes it back afterwards, repainting the
  // whole screen from the cells. Calls pair up; Resume without Suspend does
  // nothing.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // Restores the terminal for good; idempotent, also run by the destructor
  // and on a fatal signal. Each text given to ShowAfterClose (CP866, one
  // message) is written to standard error once the terminal is restored, so
  // that a message shown as the program ends can still be read.
  virtual void Close() = 0;
  virtual void ShowAfterClose(std::string_view text) = 0;

  // The screen as it stands, for tests and for repainting: 1-based screen
  // column and row of the current mode. REQUIRES: inside the screen.
  virtual Cell CellAt(int col, int row) const = 0;
  // Puts a cell as CellAt read it, without moving the cursor or scrolling:
  // how a screen shown over another gives the one below back whole.
  // REQUIRES: inside the screen.
  virtual void PutCell(int col, int row, Cell cell) = 0;
  // One screen row as CP866 text of 80 characters.
  std::string RowText(int row) const;
  // The same row in UTF-8, for readable test expectations and messages.
  std::string RowUtf8(int row) const;
};

// Resize keys on for as long as it lives, and back as they were after.
class ResizeKeysOn {
 public:
  explicit ResizeKeysOn(Console& con) : con_(con), was_(con.ResizeKeys()) {
    con_.SetResizeKeys(true);
  }
  ~ResizeKeysOn() { con_.SetResizeKeys(was_); }
  ResizeKeysOn(const ResizeKeysOn&) = delete;
  ResizeKeysOn& operator=(const ResizeKeysOn&) = delete;

 private:
  Console& con_;
  bool was_;
};

// The console semantics over a cell buffer, shared by both back ends: the
// back ends add only the keyboard and the presentation.
class CellConsole : public Console {
 public:
  explicit CellConsole(TextMode start_mode);

  void SetWindow(int left, int top, int right, int bottom) override;
  Window CurrentWindow() const override { return window_; }
  void ClearWindow() override;
  void GotoXY(int col, int row) override;
  int WhereX() const override { return cursor_col_ - window_.left + 1; }
  int WhereY() const override { return cursor_row_ - window_.top + 1; }
  void SetTextColor(int color) override { color_ = color & 15; }
  void SetTextBackground(int color) override { back_ = color & 7; }
  int TextColor() const override { return color_; }
  int TextBackground() const override { return back_; }
  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;
  std::string ReadLine() override;
  std::optional<std::string> ReadLineOrEscape() override;
  EditedLine EditLine(std::string_view typed,
                      const std::function<bool(int)>& ends_line) override;
  void SetLineInputHelp(std::function<void()> help) override {
    line_help_ = std::move(help);
  }
  void SetTextMode(TextMode mode) override;
  TextMode CurrentMode() const override { return mode_; }
  TextMode ModeAtStart() const override { return start_mode_; }
  int Rows() const override { return ModeRows(mode_, display_rows_); }
  int DisplayRows() const override { return display_rows_; }
  // The display's size changed (or, in a test, is set): the screen's rows
  // follow it at once, rows that come into view are blank, and the window
  // keeps within the screen.
  void SetDisplayRows(int rows);
  void SetResizeKeys(bool on) override { resize_keys_ = on; }
  bool ResizeKeys() const override { return resize_keys_; }
  void SetCursorShape(std::uint16_t shape) override;
  std::uint16_t CursorShape() const override { return cursor_shape_; }
  Cell CellAt(int col, int row) const override;
  void PutCell(int col, int row, Cell cell) override;

 protected:
  // 1-based screen column and row of the cursor.
  int CursorScreenCol() const { return cursor_col_; }
  int CursorScreenRow() const { return cursor_row_; }
  // Called after the mode changed (the cells are already cleared).
  virtual void OnModeChanged() {}

 private:
  EditedLine ReadEditedLine(
      bool escape_leaves, std::string_view typed = {},
      const std::function<bool(int)>* ends_line = nullptr);
  void PutChar(unsigned char ch);
  void LineFeed();
  void ScrollUp();
  Cell& At(int col, int row);

  TextMode start_mode_;
  TextMode mode_;
  std::array<Cell, kScreenColumns * kMaxScreenRows> cells_{};
  Window window_;
  int cursor_col_ = 1, cursor_row_ = 1;  // screen coordinates
  int color_ = 7, back_ = 0;
  std::uint16_t cursor_shape_ = kCursorColor;
  int display_rows_ = 25;
  bool resize_keys_ = false;
  std::function<void()> line_help_;
};

}  // namespace lodex

#endif  // LODEX_PLATFORM_CONSOLE_H_
