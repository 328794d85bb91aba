#include "entry/scheme_editor.h"

#include <array>
#include <string>
#include <string_view>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/parameter_set.h"
#include "common/value_reader.h"
#include "entry/entry_screen.h"
#include "entry/scheme_assembly.h"
#include "toolkit/painters.h"
#include "toolkit/screen_texts.h"

namespace lodex {
namespace {

constexpr int kEditorRows = 43;
constexpr int kEditorBack = 5;  // the whole screen is magenta
constexpr int kBlack = 0;
constexpr int kValueColor = 1;    // blue on the table's cyan
constexpr int kTypingColor = 12;  // light red ...
constexpr int kTypingBack = 1;    // ... on blue while typed
constexpr int kPictureColor = 15;
constexpr int kPictureTop = 24;
constexpr int kHelpRow = 23;
constexpr int kMessageRow = 22;  // rows 22-23: below the coefficient table
constexpr int kHintCol = 45;
constexpr int kEscHintRow = 17;
constexpr int kSecondHintRow = 18;
constexpr int kPictureWidth = 80;
constexpr char kCtrlZ = 26;

using RowPainter = void (*)(Console&, ScreenLayout&, int, int);
using TextOf = const std::string& (*)(int);
using ValidTest = bool (*)(const ParameterSet&, int);

// One of the three parameter tables: where it stands, how its values look
// and are tested.
struct ParamTable {
  int label_col;
  int top, bottom;  // the layout's bounds: rows top - 1 .. bottom - 2
  int field_left, field_right;
  int width, decimals;
  TextOf label;
  ValidTest valid;
  RowPainter paint;
  std::int16_t ScreenLayout::*index;  // the painters' copy of TableRow
  long double* values;                // 1-based
  int next;

  int HeadingRow() const { return top - 2; }
  int FirstRow() const { return top - 1; }
  int Count() const { return bottom - top; }
};

ParamTable Table(ShellState& state, int t) {
  const ScreenLayout& l = state.layout;
  ParameterSet& p = state.parameters;
  switch (t) {
    case 0:
      return {l.CoefCol,
              l.CoefTop,
              l.CoefBottom,
              19,
              39,
              20,
              10,
              CoefficientLabel,
              CoefficientValid,
              PaintCoefRow,
              &ScreenLayout::CoefIndex,
              p.Coefficients.data(),
              1};
    case 1:
      return {l.InitCol,
              l.InitTop,
              l.InitBottom,
              59,
              74,
              10,
              5,
              InitialValueLabel,
              InitialValueValid,
              PaintInitRow,
              &ScreenLayout::InitIndex,
              p.InitialValues.data(),
              2};
    default:
      return {l.TimeCol,
              l.TimeTop,
              l.TimeBottom,
              59,
              74,
              10,
              5,
              TimeLabel,
              TimeValid,
              PaintTimeRow,
              &ScreenLayout::TimeIndex,
              p.Times.data(),
              0};
  }
}

// The selected row of table t, in the state and in the painters' layout.
void SelectRow(ShellState& state, int t, int row) {
  state.TableRow[t] = row;
  state.layout.*Table(state, t).index = static_cast<std::int16_t>(row);
}

void WriteHeading(ShellState& state, int t, int color) {
  const ParamTable table = Table(state, t);
  WriteAt(state.console, table.label_col, table.HeadingRow(), color,
          state.layout.PanelBack, TableHeading(t));
}

void BlankHelpRow(ShellState& state) {
  WriteAt(state.console, 1, kHelpRow, state.layout.HelpColor,
          state.layout.HelpBack, BlankRow78());
}

void BlankHints(ShellState& state) {
  const std::string blanks(24, ' ');
  for (int row : {kEscHintRow, kSecondHintRow}) {
    WriteAt(state.console, kHintCol, row, kEditorBack, kEditorBack, blanks);
  }
}

// Key names white, their meanings black, on the panel colour.
void WriteHints(ShellState& state, std::string_view esc,
                std::string_view second, int meaning_col,
                std::string_view esc_meaning, std::string_view second_meaning) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  WriteAt(con, kHintCol, kEscHintRow, l.BrightColor, l.PanelBack, esc);
  WriteAt(con, kHintCol, kSecondHintRow, l.BrightColor, l.PanelBack, second);
  WriteAt(con, meaning_col, kEscHintRow, kBlack, l.PanelBack,
          Cp866(esc_meaning));
  WriteAt(con, meaning_col, kSecondHintRow, kBlack, l.PanelBack,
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
    const std::string text = Cp866(piece.text);
    WriteAt(con, col, kHelpRow, piece.key ? l.BrightColor : l.HelpColor,
            l.HelpBack, text);
    col += static_cast<int>(text.size());
  }
  WriteAt(con, col, kHelpRow, l.HelpColor, l.HelpBack, std::string(24, ' '));
}

// The picture file's lines: up to the end or a Ctrl-Z, each without its
// line end.
std::vector<std::string_view> PictureLines(std::string_view content) {
  if (const size_t z = content.find(kCtrlZ); z != std::string_view::npos) {
    content = content.substr(0, z);
  }
  return SplitLines(content);
}

// Each line's first 80 characters, one line a row: a longer picture
// scrolls its area, so its last rows remain.
void DrawPicture(Console& con, std::string_view content) {
  con.SetWindow(1, kPictureTop, kScreenColumns, kEditorRows);
  con.SetTextColor(kPictureColor);
  con.SetTextBackground(kEditorBack);
  con.ClearWindow();
  for (std::string_view line : PictureLines(content)) {
    con.WriteLine(line.substr(0, kPictureWidth));
  }
}

void DrawTables(ShellState& state) {
  for (int t = 0; t < 3; ++t) {
    const ParamTable table = Table(state, t);
    WriteHeading(state, t, kBlack);
    for (int r = 1; r <= table.Count(); ++r) {
      const int row = table.FirstRow() + r - 1;
      WriteAt(state.console, table.label_col, row, state.layout.HelpColor,
              state.layout.ScreenBack, table.label(r));
      EditValue(state, t, row, ValueMode::kShow);
    }
  }
}

// The file's name at the cursor, then the wait whose key stays for the
// entry-mode menu.
void ReadFailure(Console& con, const std::filesystem::path& path) {
  con.WriteLine(Cp866("Ошибка чтения файла ") + Cp866(path.string()));
  con.WaitForKey();
}

std::string FirstToken(std::string_view line) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !blank(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

}  // namespace

void EditValue(ShellState& state, int table_number, int screen_row,
               ValueMode mode) {
  Console& con = state.console;
  const ParamTable table = Table(state, table_number);
  const int r = screen_row - table.FirstRow() + 1;
  con.SetWindow(table.field_left, screen_row, table.field_right, screen_row);
  if (mode == ValueMode::kShow) {
    con.SetTextBackground(state.layout.ScreenBack);
    con.ClearWindow();
    con.SetTextColor(kValueColor);
    con.Write(FormatFixed(table.values[r], table.width, table.decimals));
  } else {
    for (;;) {
      con.SetTextBackground(kTypingBack);
      con.SetTextColor(kTypingColor);
      con.ClearWindow();
      ShowCursor(con);
      std::string token;
      while (token.empty()) token = FirstToken(con.ReadLine());
      HideCursor(con);
      const std::optional<long double> v = ParseReal(token);
      if (!v) continue;
      table.values[r] = *v;
      if (table.valid(state.parameters, r)) break;
    }
  }
  con.SetWindow(1, 1, kScreenColumns, 25);
}

void RunRowMode(ShellState& state) {
  Console& con = state.console;
  ScreenLayout& layout = state.layout;
  const int t = state.CurrentTable;
  const ParamTable table = Table(state, t);
  SelectRow(state, t, state.TableRow[t]);
  table.paint(con, layout, state.TableRow[t], kHighlighted);
  for (;;) {
    const int key = con.ReadKey();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter) {
      const int row = layout.CurrentRow - 2;
      EditValue(state, t, row, ValueMode::kEdit);
      EditValue(state, t, row, ValueMode::kShow);
      continue;
    }
    if (key != kKeyExtended) continue;
    const int code = con.ReadKey();
    if (code != kExtDown && code != kExtUp) continue;
    table.paint(con, layout, state.TableRow[t], 0);
    SelectRow(state, t,
              MoveHighlight(state.TableRow[t], layout.CurrentRow, table.top + 1,
                            table.bottom, code));
    table.paint(con, layout, state.TableRow[t], kHighlighted);
  }
  table.paint(con, layout, state.TableRow[t], 0);
}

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
      WriteHeading(state, state.CurrentTable, kBlack);
      state.CurrentTable = Table(state, state.CurrentTable).next;
      return 0;
    }
    if (key == kKeyExtended) {
      if (con.ReadKey() != kExtF2) continue;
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
  WriteHeading(state, state.CurrentTable, kBlack);
  return 0;
}

Status SchemeEditor(ShellState& state) {
  Console& con = state.console;
  ParameterSet& p = state.parameters;
  if (!LoadParameters(state.paths.parameter_file, p).ok()) {
    ReadFailure(con, state.paths.parameter_file);
    return Status::Ok();
  }
  // The sine's torque starts from rest: its speed is formed from x8(t0).
  if (SinusoidalCondition(p)) p.InitialValues[5] = 0;
  const Result<std::string> picture = ReadWholeFile(state.paths.picture_file);
  if (!picture.ok()) {
    ReadFailure(con, state.paths.picture_file);
    return Status::Ok();
  }

  con.SetTextMode(TextMode::kColor80x43);
  con.SetWindow(1, 1, kScreenColumns, kEditorRows);
  con.SetTextBackground(kEditorBack);
  con.ClearWindow();
  for (int t = 0; t < 3; ++t) SelectRow(state, t, state.TableRow[t]);
  DrawTables(state);
  DrawPicture(con, *picture);

  for (;;) {
    while (RunTableMode(state) != kLeaveEditor) {
    }
    if (state.SaveOnLeave != 1) return Status::Ok();
    const Assembly assembly = AssembleScheme(state);
    if (assembly.outcome == AssemblyOutcome::kWritten) return Status::Ok();
    ShowEntryMessage(con, state.layout, kMessageRow, assembly.message);
    if (assembly.outcome == AssemblyOutcome::kWriteFailed) {
      con.WaitForKey();
      return Status::Ok();
    }
    // The editor stays open, so the key only closes the message.
    if (con.ReadKey() == kKeyExtended) con.ReadKey();
    con.SetWindow(1, kMessageRow, kScreenColumns, kHelpRow);
    con.SetTextBackground(kEditorBack);
    con.ClearWindow();
    con.SetWindow(1, 1, kScreenColumns, 25);
    state.SaveOnLeave = 0;
  }
}

}  // namespace lodex
