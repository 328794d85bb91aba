/*
 * Runs the full-screen editor for the parameter set of the structural scheme: three tables above a
 * picture read from a file. SchemeEditor loads the parameter file, draws the screen once and then
 * calls RunTableMode until that reports leaving; Enter there hands control to RunRowMode, which
 * edits rows through EditValue. Typed values go straight into state.parameters, and files are
 * written when F2 sets SaveOnLeave and AssembleScheme runs. The selected table is kept in
 * state.CurrentTable and the selected row of each table in the layout, so both outlast a change of
 * mode.
 */
#include "entry/scheme_editor.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/parameter_set.h"
#include "common/value_reader.h"
#include "entry/entry_screen.h"
#include "entry/scheme_assembly.h"
#include "toolkit/key_help.h"
#include "toolkit/painters.h"
#include "toolkit/screen_texts.h"

namespace lodex {
namespace {

constexpr int kEditorRows = 43;
// The picture gets rows 24 to 43, 20 in all, directly below the help row.
constexpr int kPictureTop = 24;
// Also the second of the two message rows, so a message and its removal overwrite the help line;
// RunTableMode draws it again each time it starts.
constexpr int kHelpRow = 23;
constexpr int kMessageRow = 22;  // rows 22-23: below the coefficient table
constexpr int kHintCol = 45;
constexpr int kEscHintRow = 17;
constexpr int kSecondHintRow = 18;
constexpr int kPictureWidth = 80;

using Bound = std::int16_t ScreenLayout::*;

// One of the three parameter tables: where the layout puts it, where its
// value fields stand, how its values look and are tested, and which table
// Space goes on to. The selected row lives only in the layout (`index`),
// where the painters read it.
struct ParamTable {
  Bound col, top, bottom;  // the layout's bounds: rows top - 1 .. bottom - 2
  Bound index;
  // First and last screen column of the value field, both included. The coefficients' 19 to 39 is
  // 21 columns for values formatted to a width of 20, so one column stays free.
  int field_left, field_right;
  int width, decimals;
  const std::string& (*label)(int);
  // Gets the whole set rather than a number, so a new value has to be stored in the set before it
  // can be tested.
  bool (*valid)(const ParameterSet&, int);
  std::string (*range)(int);
  void (*paint)(Console&, ScreenLayout&, int, int);
  // Element 0 is not edited: table row 1 is element 1, the numbering that label, valid and range
  // take too.
  std::span<long double> (*values)(ParameterSet&);  // 1-based
  int next;
};

// The position here is the table number used by state.CurrentTable, TableHeading and EditValue, so
// reordering the tables means changing every next as well. Space follows 0, 1, 2 and back to 0.
constexpr ParamTable kTables[3] = {
    {.col = &ScreenLayout::CoefCol,
     .top = &ScreenLayout::CoefTop,
     .bottom = &ScreenLayout::CoefBottom,
     .index = &ScreenLayout::CoefIndex,
     .field_left = 19,
     .field_right = 39,
     .width = 20,
     .decimals = 10,
     .label = CoefficientLabel,
     .valid = CoefficientValid,
     .range = CoefficientRange,
     .paint = PaintCoefRow,
     .values =
         [](ParameterSet& p) { return std::span<long double>(p.Coefficients); },
     .next = 1},
    {.col = &ScreenLayout::InitCol,
     .top = &ScreenLayout::InitTop,
     .bottom = &ScreenLayout::InitBottom,
     .index = &ScreenLayout::InitIndex,
     .field_left = 59,
     .field_right = 74,
     .width = 10,
     .decimals = 5,
     .label = InitialValueLabel,
     .valid = InitialValueValid,
     .range = InitialValueRange,
     .paint = PaintInitRow,
     .values =
         [](ParameterSet& p) {
           return std::span<long double>(p.InitialValues);
         },
     .next = 2},
    {.col = &ScreenLayout::TimeCol,
     .top = &ScreenLayout::TimeTop,
     .bottom = &ScreenLayout::TimeBottom,
     .index = &ScreenLayout::TimeIndex,
     .field_left = 59,
     .field_right = 74,
     .width = 10,
     .decimals = 5,
     .label = TimeLabel,
     .valid = TimeValid,
     .range = TimeRange,
     .paint = PaintTimeRow,
     .values = [](ParameterSet& p) { return std::span<long double>(p.Times); },
     .next = 0},
};

// The layout's bounds do not name screen rows directly. With top = 3 and bottom = 23, for
// instance, the heading is on row 1, the values on rows 2 to 21, and RowCount gives 20.
int HeadingRow(const ScreenLayout& l, const ParamTable& t) {
  return l.*t.top - 2;
}
int FirstRow(const ScreenLayout& l, const ParamTable& t) {
  return l.*t.top - 1;
}
int RowCount(const ScreenLayout& l, const ParamTable& t) {
  return l.*t.bottom - l.*t.top;
}

int SelectedRow(const ShellState& state, const ParamTable& t) {
  return state.layout.*t.index;
}

void WriteHeading(ShellState& state, int t, int color) {
  const ScreenLayout& l = state.layout;
  WriteAt(state.console, l.*kTables[t].col, HeadingRow(l, kTables[t]), color,
          l.PanelBack, TableHeading(t));
}

void BlankHelpRow(ShellState& state) {
  WriteAt(state.console, 1, kHelpRow, state.layout.HelpColor,
          state.layout.HelpBack, BlankRow78());
}

// The 24 blanks cover columns 45 to 68, just enough for the longest hint, "- Выход без записи",
// whose 18 characters start at column 51. Without this the shorter row-mode hints would leave the
// ends of the table-mode ones standing.
void BlankHints(ShellState& state) {
  const std::string blanks(24, ' ');
  for (int row : {kEscHintRow, kSecondHintRow}) {
    WriteAt(state.console, kHintCol, row, state.layout.EditorBack,
            state.layout.EditorBack, blanks);
  }
}

// Key names bright, their meanings dark, on the panel colour.
void WriteHints(ShellState& state, std::string_view esc,
                std::string_view second, int meaning_col,
                std::string_view esc_meaning, std::string_view second_meaning) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  WriteAt(con, kHintCol, kEscHintRow, l.BrightColor, l.PanelBack, esc);
  WriteAt(con, kHintCol, kSecondHintRow, l.BrightColor, l.PanelBack, second);
  WriteAt(con, meaning_col, kEscHintRow, l.HintColor, l.PanelBack,
          Cp866(esc_meaning));
  WriteAt(con, meaning_col, kSecondHintRow, l.HintColor, l.PanelBack,
          Cp866(second_meaning));
}

void ShowTableModeHelp(ShellState& state) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  ShowHelpLine(con, l, "");
  struct Piece {
    std::string_view text;
    bool key;
  };
  constexpr Piece kPieces[] = {{" Используйте", false},
                               {" <Space>", true},
                               {" и", false},
                               {" <Enter>", true},
                               {" для работы с таблицами ", false}};
  int col = 1;
  for (const Piece& piece : kPieces) {
    // Converted before it is measured: in CP866 a Cyrillic letter is one byte, so size() is also
    // the number of columns. In UTF-8 it would count two for each such letter and push the next
    // piece too far right.
    const std::string text = Cp866(piece.text);
    WriteAt(con, col, kHelpRow, piece.key ? l.BrightColor : l.HelpColor,
            l.HelpBack, text);
    col += static_cast<int>(text.size());
  }
  // The pieces take 12 + 8 + 2 + 8 + 24 = 54 columns, so col is 55 here and the 24 blanks end at
  // column 78, the same width that BlankHelpRow clears.
  WriteAt(con, col, kHelpRow, l.HelpColor, l.HelpBack, std::string(24, ' '));
}

// The picture file's lines: up to the end or a Ctrl-Z, each without its
// line end.
std::vector<std::string_view> PictureLines(std::string_view content) {
  return SplitLines(BeforeCtrlZ(content));
}

// Each line's first 80 characters, one line a row: a longer picture
// scrolls its area, so its last rows remain.
void DrawPicture(Console& con, const ScreenLayout& l,
                 std::string_view content) {
  con.SetWindow(1, kPictureTop, kScreenColumns, kEditorRows);
  con.SetTextColor(l.PictureColor);
  con.SetTextBackground(l.EditorBack);
  con.ClearWindow();
  for (std::string_view line : PictureLines(content)) {
    con.WriteLine(line.substr(0, kPictureWidth));
  }
}

void DrawTables(ShellState& state) {
  const ScreenLayout& l = state.layout;
  for (int t = 0; t < 3; ++t) {
    const ParamTable& table = kTables[t];
    WriteHeading(state, t, l.HeadingColor);
    // Table row r stands on screen row FirstRow + r - 1; EditValue gets the screen row and
    // reverses this to find r.
    for (int r = 1; r <= RowCount(l, table); ++r) {
      const int row = FirstRow(l, table) + r - 1;
      WriteAt(state.console, l.*table.col, row, l.HelpColor, l.ScreenBack,
              table.label(r));
      EditValue(state, t, row, ValueMode::kShow);
    }
  }
}

// The file's name at the cursor, then the wait whose key stays for the
// entry-mode menu.
void ReadFailure(Console& con, const std::filesystem::path& path) {
  con.WriteLine(FileErrorText(FileAction::kRead, path));
  con.WaitForKey();
}

// The first run of characters above code 32, or an empty string if there is none. What follows the
// token is dropped: " 1,5 abc" gives "1,5".
std::string FirstToken(std::string_view line) {
  // The cast matters where char is signed: CP866 Cyrillic letters have codes from 128 up, would
  // compare as negative and be taken for blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !blank(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

constexpr std::string_view kEditorTitle = "Редактор структурной схемы";
constexpr KeyHint kTableModeKeys[] = {
    {"Space", "следующая из трех таблиц"},
    {"Enter", "строки текущей таблицы"},
    {"F2", "выход с записью: задача и параметры"},
    {"Esc", "выход без записи"},
    {"F1", "эта справка"},
};
constexpr KeyHint kRowModeKeys[] = {
    {"Вверх, Вниз", "выбор строки"},
    {"Enter", "ввести новое значение строки:"},
    {"", "Enter записывает его, Esc на пустом поле"},
    {"", "оставляет прежнее; десятичная запятая"},
    {"", "читается как точка"},
    {"Esc", "назад к таблицам"},
    {"F1", "эта справка"},
};

void ShowValue(Console& con, const ScreenLayout& l, const ParamTable& table,
               long double value) {
  con.SetTextBackground(l.ScreenBack);
  con.ClearWindow();
  con.SetTextColor(l.ValueColor);
  con.Write(FormatFixed(value, table.width, table.decimals));
}

// A new value for row r typed into its field until the table takes it. Esc
// on an empty field puts the old value back, also after refused tries; the
// row below the tables says so, and why a typed value was refused.
void TypeValue(ShellState& state, const ParamTable& table, int r,
               int screen_row, long double& value) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  // Taken before the loop, because a refused value overwrites the element that value refers to.
  const long double old = value;
  std::string note = Cp866(" Enter - записать   Esc - оставить ") +
                     ShortNumber(old) + Cp866("   допустимо: ") +
                     table.range(r);
  for (;;) {
    ShowEntryNote(con, l, kMessageRow, note);
    con.SetWindow(table.field_left, screen_row, table.field_right, screen_row);
    con.SetTextBackground(l.TypingBack);
    con.SetTextColor(l.TypingColor);
    con.ClearWindow();
    ShowCursor(con);
    const LineInputHelp help(con, l, kEditorTitle, kRowModeKeys);
    const std::optional<std::string> line = con.ReadLineOrEscape();
    HideCursor(con);
    // No line means Esc on the empty field. A value refused earlier may still be in the set at
    // this point, so the old one is put back explicitly.
    if (!line) {
      value = old;
      break;
    }
    const std::string token = FirstToken(*line);
    // Enter on an empty or blank field changes nothing: the same note is shown and the field is
    // cleared for another try.
    if (token.empty()) continue;
    const std::optional<long double> v = ParseTypedReal(token);
    if (!v) {
      note = NotANumberNote(token) + Cp866("; Esc - оставить прежнее");
      continue;
    }
    // Stored first, since the test reads the set. If it fails, the refused value stays in
    // state.parameters while the loop goes on, until an accepted value or Esc replaces it; the
    // loop has no other way out.
    value = *v;
    if (table.valid(state.parameters, r)) break;
    // Quotes at most 20 characters of the typed text, which leaves space on the row for the
    // permitted range and the Esc hint.
    note = Cp866(" Не принято: ") + token.substr(0, 20) +
           Cp866(" - допустимо ") + table.range(r) +
           Cp866("; Esc - оставить прежнее");
  }
  ClearEntryNote(con, kMessageRow, l.EditorBack);
}

}  // namespace

// Shows or edits one value. The caller must pass a screen row inside the table, as the element
// number is computed from it without a bounds check: with top = 3, screen row 2 gives element 1.
void EditValue(ShellState& state, int table_number, int screen_row,
               ValueMode mode) {
  Console& con = state.console;
  const ParamTable& table = kTables[table_number];
  const int r = screen_row - FirstRow(state.layout, table) + 1;
  // The span is a temporary, but the reference is to an element of state.parameters and stays
  // valid; writing through it changes the set itself.
  long double& value = table.values(state.parameters)[r];
  con.SetWindow(table.field_left, screen_row, table.field_right, screen_row);
  if (mode == ValueMode::kShow) {
    ShowValue(con, state.layout, table, value);
  } else {
    TypeValue(state, table, r, screen_row, value);
  }
  // Ends the one-row window of the field, so later output is not confined to it. Rows 1 to 25
  // include the hint, message and help rows.
  con.SetWindow(1, 1, kScreenColumns, 25);
}

// Lets the user move through the rows of the current table and edit them until Esc. The highlight
// is removed on leaving but the index stays, so the next Enter on this table starts from the same
// row.
void RunRowMode(ShellState& state) {
  Console& con = state.console;
  ScreenLayout& layout = state.layout;
  const int t = state.CurrentTable;
  const ParamTable& table = kTables[t];
  table.paint(con, layout, SelectedRow(state, table), kHighlighted);
  for (;;) {
    const int key = con.ReadKey();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter) {
      // CurrentRow runs two ahead of the screen row: its limits in the MoveHighlight call below,
      // top + 1 and bottom, are screen rows top - 1 and bottom - 2, the first and last value rows.
      const int row = layout.CurrentRow - 2;
      EditValue(state, t, row, ValueMode::kEdit);
      // Replaces the typed text and its typing colours with the stored value in the table's
      // format, whether the value was changed or kept.
      EditValue(state, t, row, ValueMode::kShow);
      continue;
    }
    if (key != kKeyExtended) continue;
    // An extended key arrives as two reads. The second code has to be taken even for keys that are
    // ignored, or it would be read as a key of its own.
    const int code = con.ReadKey();
    if (code == kExtF1) ShowKeyHelp(con, layout, kEditorTitle, kRowModeKeys);
    if (code != kExtDown && code != kExtUp) continue;
    // The old row loses its highlight before the index changes, because afterwards SelectedRow no
    // longer gives it.
    table.paint(con, layout, SelectedRow(state, table), 0);
    layout.*table.index = static_cast<std::int16_t>(
        MoveHighlight(SelectedRow(state, table), layout.CurrentRow,
                      layout.*table.top + 1, layout.*table.bottom, code));
    table.paint(con, layout, SelectedRow(state, table), kHighlighted);
  }
  table.paint(con, layout, SelectedRow(state, table), 0);
}

// One round of choosing a table. Returns kLeaveEditor after Esc or F2, with SaveOnLeave telling
// which, and 0 after Space or a finished row mode; the caller then calls again, which redraws the
// help line, the hints and the bright heading for the current table.
int RunTableMode(ShellState& state) {
  Console& con = state.console;
  ShowTableModeHelp(state);
  WriteHeading(state, state.CurrentTable, state.layout.BrightColor);
  WriteHints(state, "<Esc> ", "<F2>  ", 51, "- Выход без записи",
             "- Выход с записью");
  for (;;) {
    const int key = con.ReadKey();
    if (key == kKeyEsc) {
      state.SaveOnLeave = 0;
      return kLeaveEditor;
    }
    if (key == kKeySpace) {
      BlankHelpRow(state);
      // The heading is dimmed while CurrentTable still names the old table; the next call
      // brightens the new one.
      WriteHeading(state, state.CurrentTable, state.layout.HeadingColor);
      state.CurrentTable = kTables[state.CurrentTable].next;
      return 0;
    }
    if (key == kKeyExtended) {
      const int code = con.ReadKey();
      if (code == kExtF1) {
        ShowKeyHelp(con, state.layout, kEditorTitle, kTableModeKeys);
      }
      if (code != kExtF2) continue;
      state.SaveOnLeave = 1;
      return kLeaveEditor;
    }
    if (key == kKeyEnter) break;
  }
  BlankHints(state);
  WriteHints(state, "<Esc> ", "<Enter> ", 53, "- Выход", "- Изменить");
  RunRowMode(state);
  BlankHints(state);
  BlankHelpRow(state);
  WriteHeading(state, state.CurrentTable, state.layout.HeadingColor);
  return 0;
}

void SchemeEditor(ShellState& state) {
  Console& con = state.console;
  ParameterSet& p = state.parameters;
  // Loads into the shared state, so values typed earlier and left with Esc are replaced by those
  // of the file.
  if (!LoadParameters(state.paths.parameter_file, p).ok()) {
    ReadFailure(con, state.paths.parameter_file);
    return;
  }
  // The sine's torque starts from rest: its speed is formed from x8(t0).
  if (SinusoidalCondition(p)) p.InitialValues[5] = 0;
  // Read before the text mode changes, so if either file fails the message appears on the screen
  // the editor was called from and nothing has to be restored.
  const Result<std::string> picture = ReadWholeFile(state.paths.picture_file);
  if (!picture.ok()) {
    ReadFailure(con, state.paths.picture_file);
    return;
  }

  con.SetTextMode(TextMode::kColor80x43);
  con.SetWindow(1, 1, kScreenColumns, kEditorRows);
  con.SetTextBackground(state.layout.EditorBack);
  con.ClearWindow();
  DrawTables(state);
  DrawPicture(con, state.layout, *picture);

  for (;;) {
    while (RunTableMode(state) != kLeaveEditor) {
    }
    if (state.SaveOnLeave != 1) return;
    // Esc never gets here. When the task is refused with kRange, AssembleScheme has already saved
    // the typed values, and a later Esc does not undo that.
    const Status assembly = AssembleScheme(state);
    if (assembly.ok()) {
      state.DoneNote =
          Cp866("Записано: задача схемы в lodex.dat, ее параметры в lodex.par");
      return;
    }
    ShowEntryMessage(con, state.layout, kMessageRow, assembly.error().message);
    // A failed write ends the editor after a key, while a refused task keeps it open so that the
    // coefficients named in the message can be corrected.
    if (assembly.error().kind == Error::Kind::kIo) {
      con.WaitForKey();
      return;
    }
    // The editor stays open, so the key only closes the message.
    if (con.ReadKey() == kKeyExtended) con.ReadKey();
    // Clears both message rows, 22 and 23, and returns to the 25-row window before table mode
    // starts again with the same table selected.
    con.SetWindow(1, kMessageRow, kScreenColumns, kHelpRow);
    con.SetTextBackground(state.layout.EditorBack);
    con.ClearWindow();
    con.SetWindow(1, 1, kScreenColumns, 25);
    state.SaveOnLeave = 0;
  }
}

}  // namespace lodex
