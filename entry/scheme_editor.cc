/*
 * Runs the full-screen editor of the scheme's parameters: three tables above, the scheme's picture
 * below. SchemeEditor loads the set and the picture, waits for enough rows, draws, then calls
 * RunTableMode until it says to leave. RunTableMode chooses the table and hands over to
 * RunRowMode, which moves the highlight and calls EditValue to type or show one value in place.
 * They share ShellState: CurrentTable, the selected rows in the layout, and SaveOnLeave, which
 * carries the choice between Esc and F2 back to SchemeEditor. On F2 the times are checked before
 * AssembleScheme writes the files.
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
#include "toolkit/scheme_points.h"
#include "toolkit/screen_texts.h"
#include "toolkit/stored_task.h"

namespace lodex {
namespace {

constexpr int kEditorRows = 43;
// The picture gets rows 24 to 43, 20 in all.
constexpr int kPictureTop = 24;
constexpr int kHelpRow = 23;
constexpr int kMessageRow = 22;  // rows 22-23: below the coefficient table
constexpr int kHintCol = 45;
constexpr int kEscHintRow = 17;
constexpr int kSecondHintRow = 18;
constexpr int kPictureWidth = 80;

using Bound = std::int16_t ScreenLayout::*;

// What a typed time may be: within its neighbours, which the editor holds
// to as the equation entry does, so that a task with its times out of
// order is never formed.
std::string EditorTimeRange(int index) {
  // The empty first entry keeps the index equal to the 1-based number of the time.
  constexpr std::string_view kRanges[] = {
      "", "0 <= t_0 <= t_r", "t_0 <= t_r <= t_t, t_r > 0",
      "t_r <= t_t <= t_k, t_t > 0", "t_k >= t_t, t_k > 0"};
  return std::string(kRanges[index]);
}

// One of the three parameter tables: where the layout puts it, where its
// value fields stand, how its values look and are tested, and which table
// Space goes on to. The selected row lives only in the layout (`index`),
// where the painters read it.
struct ParamTable {
  Bound col, top, bottom;  // the layout's bounds: rows top - 1 .. bottom - 2
  Bound index;
  // Both columns belong to the field: 19 to 39 gives 21 columns for a coefficient 20 wide.
  int field_left, field_right;
  int width, decimals;
  const std::string& (*label)(int);
  bool (*valid)(const ParameterSet&, int);
  std::string (*range)(int);
  void (*paint)(Console&, ScreenLayout&, int, int);
  // The span views the live set, so a write through it changes state.parameters at once.
  std::span<long double> (*values)(ParameterSet&);  // 1-based
  // Space goes round in the order 0, 1, 2, 0.
  int next;
};

// The positions matter: CurrentTable and TableHeading use them as numbers, and RefusalNote knows
// the times by their place at index 2.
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
     .range = EditorTimeRange,
     .paint = PaintTimeRow,
     .values = [](ParameterSet& p) { return std::span<long double>(p.Times); },
     .next = 0},
};

// The heading stands directly above the first value row. A table with top 3 and bottom 23 would
// have its heading on row 1 and 20 values on rows 2 to 21.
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

void BlankHints(ShellState& state) {
  // The 24 blanks reach from column 45 to 68, which is just where the longest hint ends: 18
  // characters from column 51.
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
    // The length is taken after the conversion: CP866 has one byte to a character, so size()
    // counts columns, while a Cyrillic letter in UTF-8 takes two bytes.
    const std::string text = Cp866(piece.text);
    WriteAt(con, col, kHelpRow, piece.key ? l.BrightColor : l.HelpColor,
            l.HelpBack, text);
    col += static_cast<int>(text.size());
  }
  // The pieces above take 54 columns, so 24 blanks fill the row up to column 78.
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
    for (int r = 1; r <= RowCount(l, table); ++r) {
      const int row = FirstRow(l, table) + r - 1;
      WriteAt(state.console, l.*table.col, row, l.HelpColor, l.ScreenBack,
              table.label(r));
      // EditValue works the row number r out again from the screen row, so both must count from
      // FirstRow.
      EditValue(state, t, row, ValueMode::kShow);
    }
  }
}

// The file's name and why it could not be read at the cursor, then the wait
// whose key stays for the entry-mode menu.
void ShowReadFailure(Console& con, const std::filesystem::path& path,
                     const Error& cause) {
  con.WriteLine(ReadFailure(path, cause).message);
  con.WaitForKey();
}

// Whatever follows the first token is dropped. A line without tokens gives an empty string, on
// which TypeValue asks again.
std::string FirstToken(std::string_view line) {
  const std::vector<std::string> tokens = Tokens(line);
  return tokens.empty() ? std::string() : tokens.front();
}

constexpr std::string_view kEditorTitle = "Редактор структурной схемы";
constexpr KeyHint kTableModeKeys[] = {
    {"Space", "следующая из трех таблиц"},
    {"Enter", "строки текущей таблицы"},
    {"F2", "выход с записью: задача и параметры"},
    {"", "(задачу уравнениями в lodex.dat - с вопросом)"},
    {"Esc", "выход без записи (с вопросом, если значения"},
    {"", "изменены)"},
    {"Ctrl-C", "выход из программы (с вопросом, если"},
    {"", "значения изменены)"},
    {"F1", "эта справка"},
};
constexpr KeyHint kRowModeKeys[] = {
    {"Вверх, Вниз", "выбор строки"},
    {"Enter", "ввести новое значение строки:"},
    {"", "Enter записывает его, Esc на пустом поле"},
    {"", "оставляет прежнее; десятичная запятая"},
    {"", "читается как точка; значения по модулю"},
    {"", "не больше 1e300, t_0 <= t_r <= t_t <= t_k"},
    {"Esc", "назад к таблицам"},
    {"F1", "эта справка"},
};

// Relies on EditValue having set the window to the value's field: the clearing then removes a
// longer old value and touches nothing beside it.
void ShowValue(Console& con, const ScreenLayout& l, const ParamTable& table,
               long double value) {
  con.SetTextBackground(l.ScreenBack);
  con.ClearWindow();
  con.SetTextColor(l.ValueColor);
  con.Write(FormatFixed(value, table.width, table.decimals));
}

// Why a typed value is refused, or empty when it is taken: beyond 1e300,
// out of order with the times beside it, or outside its table's limit.
std::string RefusalNote(const ParameterSet& p, const ParamTable& table, int r,
                        std::string_view token, long double v) {
  if (BeyondTypedLimit(v)) {
    return BeyondLimitNote(token) + Cp866("; Esc - оставить прежнее");
  }
  // The times are recognised by address, so the table must be passed as a reference into kTables;
  // a copy would skip the order check.
  if (&table == &kTables[2]) {
    const auto& t = p.Times;
    // The earlier neighbour is tested first, and equal times pass. With times 0, 1, 3, 4, typing
    // 0.5 for the third gives 2, as 0.5 < 1, and typing 5 gives 4, as 5 > 4. Zero stands for no
    // conflict, which works because times are numbered from 1; the tests on r keep the first and
    // last time from looking past the ends.
    const int other = r > 1 && v < t[r - 1]            ? r - 1
                      : r < kTimeCount && v > t[r + 1] ? r + 1
                                                       : 0;
    if (other != 0) {
      return TimesOrderNote(r, v, other, t[other]) + Cp866("; Esc - прежнее");
    }
  }
  // Looks at the value inside p, not at v, so the caller must have stored v there already.
  if (table.valid(p, r)) return "";
  // The echo of the input is cut to 20 characters, which leaves room in the note for the permitted
  // range.
  return Cp866(" Не принято: ") + std::string(token.substr(0, 20)) +
         Cp866(" - допустимо ") + table.range(r) +
         Cp866("; Esc - оставить прежнее");
}

// A new value for row r typed into its field until the table takes it. Esc
// on an empty field puts the old value back, also after refused tries; the
// row below the tables says so, and why a typed value was refused. A
// guarded Ctrl-C asks there, and the typing goes on as it stood.
void TypeValue(ShellState& state, const ParamTable& table, int r,
               int screen_row, long double& value) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  // Refused tries are written into the live set as well, so the old value has to be kept here for
  // Esc.
  const long double old = value;
  std::string note = Cp866(" Enter - записать   Esc - оставить ") +
                     ShortNumber(old) + Cp866("   допустимо: ") +
                     table.range(r);
  // Text that the next EditLine starts with: empty, except after a Ctrl-C, when it holds what was
  // typed so far.
  std::string typed;
  for (;;) {
    ShowEntryNote(con, l, kMessageRow, note);
    con.SetWindow(table.field_left, screen_row, table.field_right, screen_row);
    con.SetTextBackground(l.TypingBack);
    con.SetTextColor(l.TypingColor);
    con.ClearWindow();
    ShowCursor(con);
    const LineInputHelp help(con, l, kEditorTitle, kRowModeKeys);
    const Console::EditedLine line =
        con.EditLine(typed, [](int code) { return code == kExtInterrupt; });
    HideCursor(con);
    if (line.end_key == kExtInterrupt) {
      typed = *line.text;
      AskBeforeInterrupt(con, l, kMessageRow);
      // Back to the same field with note and text unchanged; the value has not been touched by
      // this try.
      continue;
    }
    typed.clear();
    if (!line.text) {
      // Undoes a refused try that may still be in the set. If 5 was refused for a time that was 3,
      // this puts the 3 back.
      value = old;
      break;
    }
    const std::string token = FirstToken(*line.text);
    if (token.empty()) continue;
    const std::optional<long double> v = ParseTypedReal(token);
    // Input that is not a number leaves the stored value alone and only changes the note.
    if (!v) {
      note = NotANumberNote(token) + Cp866("; Esc - оставить прежнее");
      continue;
    }
    // Stored before it is judged, because the table's test reads the set. A refused value stays
    // there until another is typed or Esc restores the old one, so the loop must not be left in
    // any other way.
    value = *v;
    note = RefusalNote(state.parameters, table, r, token, *v);
    if (note.empty()) break;
  }
  ClearEntryNote(con, kMessageRow, l.EditorBack);
}

}  // namespace

// Shows or edits the value that stands on a given screen row. The row must belong to the table, as
// the number derived from it indexes the values without a check: with the first row at 4, screen
// row 6 means value 3.
void EditValue(ShellState& state, int table_number, int screen_row,
               ValueMode mode) {
  Console& con = state.console;
  const ParamTable& table = kTables[table_number];
  const int r = screen_row - FirstRow(state.layout, table) + 1;
  long double& value = table.values(state.parameters)[r];
  con.SetWindow(table.field_left, screen_row, table.field_right, screen_row);
  if (mode == ValueMode::kShow) {
    ShowValue(con, state.layout, table, value);
  } else {
    TypeValue(state, table, r, screen_row, value);
  }
  // The field window must not outlast the call: a window that starts at 1, 1 makes positions count
  // from the screen's corner again.
  con.SetWindow(1, 1, kScreenColumns, 25);
}

// Compares values, not keystrokes: a number changed and then typed back as it was counts as
// unchanged. The loops start at 1 because entry 0 of these tables is no parameter.
bool EditorSession::Unsaved() const {
  const ParameterSet& now = state.parameters;
  for (int i = 1; i <= kCoefficientCount; ++i) {
    if (now.Coefficients[i] != opened.Coefficients[i]) return true;
  }
  for (int i = 1; i <= kSchemeInitialCount; ++i) {
    if (now.InitialValues[i] != opened.InitialValues[i]) return true;
  }
  return now.Times != opened.Times;
}

// Works on the table that is current on entry and returns on Esc. The highlight is painted on the
// way in and taken off on the way out, so the table is left as DrawTables drew it, apart from new
// values.
void RunRowMode(EditorSession& session) {
  ShellState& state = session.state;
  Console& con = state.console;
  ScreenLayout& layout = state.layout;
  const int t = state.CurrentTable;
  const ParamTable& table = kTables[t];
  table.paint(con, layout, SelectedRow(state, table), kHighlighted);
  for (;;) {
    const int key = con.ReadKey();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter) {
      // CurrentRow is counted in the same terms as the limits given to MoveHighlight below, top +
      // 1 to bottom, which lie two below the screen rows top - 1 to bottom - 2.
      const int row = layout.CurrentRow - 2;
      EditValue(state, t, row, ValueMode::kEdit);
      // Replaces the typed text and its colours with the stored value in the table's own format,
      // also when Esc brought the old one back.
      EditValue(state, t, row, ValueMode::kShow);
      // An edit may have changed the set or returned it to its opening values, so the guard on
      // Ctrl-C is brought up to date here.
      con.SetInterruptGuard(session.Unsaved());
      continue;
    }
    if (key != kKeyExtended) continue;
    // An extended key arrives as two reads. The second must be taken even for keys not used here,
    // or its code would pass for an ordinary key.
    const int code = con.ReadKey();
    if (code == kExtF1) ShowKeyHelp(con, layout, kEditorTitle, kRowModeKeys);
    if (code == kExtInterrupt) AskBeforeInterrupt(con, layout, kMessageRow);
    if (code != kExtDown && code != kExtUp) continue;
    // The old row loses its highlight before the index moves; afterwards its number would be gone.
    table.paint(con, layout, SelectedRow(state, table), 0);
    layout.*table.index = static_cast<std::int16_t>(
        MoveHighlight(SelectedRow(state, table), layout.CurrentRow,
                      layout.*table.top + 1, layout.*table.bottom, code));
    table.paint(con, layout, SelectedRow(state, table), kHighlighted);
  }
  table.paint(con, layout, SelectedRow(state, table), 0);
}

// Handles the choice of a table until something has to be redrawn. It returns kLeaveEditor after
// Esc or F2, with SaveOnLeave telling which, and 0 after Space or a finished row mode; the caller
// then calls again, which draws the help, the bright heading and the hints anew.
int RunTableMode(EditorSession& session) {
  ShellState& state = session.state;
  Console& con = state.console;
  ShowTableModeHelp(state);
  WriteHeading(state, state.CurrentTable, state.layout.BrightColor);
  WriteHints(state, "<Esc> ", "<F2>  ", 51, "- Выход без записи",
             "- Выход с записью");
  for (;;) {
    const int key = con.ReadKey();
    if (key == kKeyEsc) {
      // Without changes Esc leaves at once; the question comes only when there is something to
      // lose.
      if (session.Unsaved() &&
          !AskOnRow(con, state.layout, kMessageRow,
                    Cp866(" Изменения не записаны. Esc - выйти без записи, "
                          "другая клавиша - остаться"),
                    kKeyEsc)) {
        continue;
      }
      state.SaveOnLeave = 0;
      return kLeaveEditor;
    }
    if (key == kKeySpace) {
      BlankHelpRow(state);
      WriteHeading(state, state.CurrentTable, state.layout.HeadingColor);
      // Only the old heading is dimmed here. The next call brightens the new one from
      // CurrentTable.
      state.CurrentTable = kTables[state.CurrentTable].next;
      return 0;
    }
    if (key == kKeyExtended) {
      const int code = con.ReadKey();
      if (code == kExtF1) {
        ShowKeyHelp(con, state.layout, kEditorTitle, kTableModeKeys);
      }
      if (code == kExtInterrupt) {
        AskBeforeInterrupt(con, state.layout, kMessageRow);
      }
      // F1 and Ctrl-C have been dealt with and end up here too, along with unused keys. F2 leaves
      // even when nothing was changed, so an unchanged set can still be made into a task.
      if (code != kExtF2) continue;
      state.SaveOnLeave = 1;
      return kLeaveEditor;
    }
    if (key == kKeyEnter) break;
  }
  // The row-mode hints are shorter than the ones they replace, whose ends would otherwise remain
  // on the screen.
  BlankHints(state);
  // The meanings move to column 53 because "<Enter> " fills columns 45 to 52; the six characters
  // of "<F2>  " let them start at 51.
  WriteHints(state, "<Esc> ", "<Enter> ", 53, "- Выход", "- Изменить");
  RunRowMode(session);
  BlankHints(state);
  BlankHelpRow(state);
  WriteHeading(state, state.CurrentTable, state.layout.HeadingColor);
  return 0;
}

namespace {

constexpr std::string_view kSizeTitle = "Редактор структурной схемы: размер";
constexpr KeyHint kSizeKeys[] = {
    {"", "Редактор открывается сам, как только окно"},
    {"", "увеличено до 80 x 43"},
    {"Esc", "назад к выбору способа ввода"},
    {"F1", "эта справка"},
};

// The editor's screen needs 43 rows. On a smaller terminal this says so on
// the normal screen until the terminal has them (true), or Esc goes back
// (false); the equation entry fits any terminal.
bool WaitForEditorRows(ShellState& state) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  // The loop tests the height again only after ReadKey returns, so a resize has to count as a key
  // throughout the wait.
  const ResizeKeysOn resize_keys(con);
  while (con.DisplayRows() < kEditorRows) {
    con.SetWindow(1, 1, kScreenColumns, con.Rows());
    con.SetTextBackground(l.ScreenBack);
    con.ClearWindow();
    // Built on each pass, since the text names the present number of rows.
    const std::string lines[] = {
        Cp866("Редактору структурной схемы нужно окно не меньше 80 x 43"),
        Cp866("(таблицы параметров и рисунок схемы), а в этом окне 80 x ") +
            std::to_string(con.DisplayRows()) + ".",
        "",
        Cp866("Увеличьте окно: редактор откроется сам."),
        "",
        Cp866("Esc - назад к выбору способа ввода: ввод системой уравнений"),
        Cp866("(СИСТЕМА УРАВНЕНИЙ) работает и в окне 80 x 24."),
    };
    int row = l.TitleRow + 2;
    for (const std::string& line : lines) {
      WriteAt(con, l.MsgCol, row++, l.BrightColor, l.ScreenBack, line);
    }
    ShowEntryKeys(con, l, con.Rows(), Cp866("Esc - назад  F1 - клавиши"));
    HideCursor(con);
    const int key = con.ReadKey();
    if (key == kKeyEsc) return false;
    // The second read happens only after an extended key, and it uses up the code whether or not
    // it is F1.
    if (key == kKeyExtended && con.ReadKey() == kExtF1) {
      ShowKeyHelp(con, l, kSizeTitle, kSizeKeys);
    }
  }
  return true;
}

// The times of a task in order, or the message that says which are not.
std::optional<std::string> TimesOutOfOrder(const ParameterSet& p) {
  // Covers times that came out of order from the parameter file, as RefusalNote judges only what
  // is typed. The first bad pair is reported: 0, 3, 2, 4 stops at k = 3, since 2 < 3. Equal times
  // pass.
  for (int k = 2; k <= kTimeCount; ++k) {
    if (p.Times[k] >= p.Times[k - 1]) continue;
    std::string first = Cp866(" Не записано:") +
                        TimesOrderNote(k, p.Times[k], k - 1, p.Times[k - 1]);
    // Padding the first sentence to a full screen row, or cutting it there, makes the advice begin
    // on the row below.
    first.resize(kScreenColumns, ' ');
    return first + Cp866(
                       " Исправьте таблицу ВРЕМЕННЫЕ ИНТЕРВАЛЫ; любая "
                       "клавиша - назад в редактор");
  }
  return std::nullopt;
}

}  // namespace

void SchemeEditor(ShellState& state) {
  Console& con = state.console;
  ParameterSet& p = state.parameters;
  if (Status loaded = LoadParameters(state.paths.parameter_file, p);
      !loaded.ok()) {
    ShowReadFailure(con, state.paths.parameter_file, loaded.error());
    return;
  }
  // The sine's torque starts from rest: its speed is formed from x8(t0).
  if (SinusoidalCondition(p)) p.InitialValues[5] = 0;
  const Result<std::string> picture = ReadPictureFile(state.paths.picture_file);
  if (!picture.ok()) {
    ShowReadFailure(con, state.paths.picture_file, picture.error());
    return;
  }
  // The wait and both reads come before the change of text mode, so a return up to this point
  // leaves the mode alone.
  if (!WaitForEditorRows(state)) return;

  con.SetTextMode(TextMode::kColor80x43);
  con.SetWindow(1, 1, kScreenColumns, kEditorRows);
  con.SetTextBackground(state.layout.EditorBack);
  con.ClearWindow();
  DrawTables(state);
  DrawPicture(con, state.layout, *picture);

  // Made after the load and the change to InitialValues[5], so that this change does not count as
  // the user's edit.
  EditorSession session(state);
  const InterruptGuard guard(con);
  for (;;) {
    // The body is empty because the work is in the call: a 0 means that a table was switched or
    // row mode ended, and table mode starts again.
    while (RunTableMode(session) != kLeaveEditor) {
    }
    // After Esc the edits are still in state.parameters, but no file has been written, and the
    // next call loads the parameter file over them.
    if (state.SaveOnLeave != 1) return;
    const std::optional<std::string> disorder = TimesOutOfOrder(p);
    // Times out of order skip the question, as no task would be written anyway. The -1 leaves no
    // ordinary key that agrees; F2 comes as an extended code.
    if (!disorder && ReadStoredTaskKind(state) == StoredTaskKind::kEquations &&
        !AskOnRow(con, state.layout, kMessageRow,
                  Cp866(" В lodex.dat задача уравнениями. F2 - заменить ее "
                        "задачей схемы, Esc - нет"),
                  -1, kExtF2)) {
      state.SaveOnLeave = 0;
      continue;
    }
    // Disorder takes the path of a task that cannot be formed, with one difference: AssembleScheme
    // is not called, so the parameter file is not written either.
    const Status assembly =
        disorder ? Status(Error{Error::Kind::kRange, *disorder, "", 0})
                 : AssembleScheme(state);
    if (assembly.ok()) {
      state.DoneNote =
          Cp866("Записано: задача схемы в lodex.dat, ее параметры в lodex.par");
      return;
    }
    ShowEntryMessage(con, state.layout, kMessageRow, assembly.error().message);
    // A failed write ends the editor, while a kRange error keeps it open so that the values can be
    // corrected.
    if (assembly.error().kind == Error::Kind::kIo) {
      con.WaitForKey();
      return;
    }
    // The editor stays open, so the key only closes the message.
    if (con.ReadKey() == kKeyExtended) con.ReadKey();
    // Clears the two message rows, 22 and 23, and then gives up the small window again.
    con.SetWindow(1, kMessageRow, kScreenColumns, kHelpRow);
    con.SetTextBackground(state.layout.EditorBack);
    con.ClearWindow();
    con.SetWindow(1, 1, kScreenColumns, 25);
    state.SaveOnLeave = 0;
  }
}

}  // namespace lodex
