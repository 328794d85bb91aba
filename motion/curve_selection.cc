#include "motion/curve_selection.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "motion/motion_table.h"
#include "motion/scheme_signals.h"
#include "toolkit/key_help.h"
#include "toolkit/painters.h"
#include "toolkit/scheme_points.h"

namespace lodex {
namespace {

constexpr int kFirstPoint = 1;
constexpr int kLastPoint = kSchemePointCount;  // 22

// Moves o past the chosen points, forward or backward with wrap-around.
// Only slots 1..21 are looked at, so that with every point chosen the skip
// would still end, on the point chosen last.
void Skip(const CurveChoice& choice, int& o, int step) {
  int start;
  do {
    start = o;
    for (int i = 1; i <= kLastPoint - 1; ++i) {
      if (choice.SelectedPoints[i] != o) continue;
      o += step;
      if (o > kLastPoint) o = kFirstPoint;
      if (o < kFirstPoint) o = kLastPoint;
    }
  } while (o != start);
}

void PaintSelectionScreen(ShellState& state, std::string_view picture) {
  Console& con = state.console;
  const ScreenLayout& layout = state.layout;
  con.SetWindow(1, 1, kScreenColumns, 25);
  con.SetTextBackground(layout.HelpBack);
  con.SetTextColor(layout.HelpColor);
  con.ClearWindow();
  for (std::string_view line : SplitLines(picture)) {
    con.WriteLine(line.substr(0, kScreenColumns));
  }
  WriteAt(con, 2, 21, layout.BrightColor, layout.HelpBack, "<Esc> ");
  WriteAt(con, 8, 21, layout.HelpColor, layout.HelpBack,
          Cp866("- Выход без записи"));
  WriteAt(con, 2, 20, layout.BrightColor, layout.HelpBack, "<F2>  ");
  WriteAt(con, 8, 20, layout.HelpColor, layout.HelpBack,
          Cp866("- Показать графики"));

  con.SetWindow(1, 25, kScreenColumns, 25);
  con.SetTextBackground(layout.HelpBack);
  con.ClearWindow();
  const std::pair<bool, std::string_view> hint[] = {
      {false, " Используйте"},
      {true, " <ArrowLeft>"},
      {false, " ,"},
      {true, " <ArrowRight>"},
      {false, " и"},
      {true, " <Enter>"},
      {false, " для работы со схемой"}};
  for (const auto& [bright, text] : hint) {
    con.SetTextColor(bright ? layout.BrightColor : layout.HelpColor);
    con.Write(Cp866(text));
  }
  con.SetWindow(1, 1, kScreenColumns, 25);
}

// The selection's keys, then the 22 points by number with their captions,
// two to a row, since the picture's one-cell points have no room for them.
std::span<const KeyHint> SelectionKeys() {
  static const std::vector<std::string> points = [] {
    std::vector<std::string> texts;
    constexpr int kHalf = kSchemePointCount / 2;
    for (int k = 1; k <= kHalf; ++k) {
      for (int p : {k, k + kHalf}) {
        texts.push_back((p < 10 ? " " : "") + std::to_string(p) + " " +
                        Cp866ToUtf8(SignalCaption(p)));
      }
    }
    return texts;
  }();
  static const std::vector<KeyHint> hints = [] {
    std::vector<KeyHint> h = {
        {"Влево, Вправо", "выбор точки; ее номер и смысл - в строке 23"},
        {"Enter", "взять точку в графики (не более шести)"},
        {"F2", "показать графики выбранных точек"},
        {"Esc", "назад в главное меню"},
        {"F1", "эта справка"},
        {"Точки схемы:", ""},
    };
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
      h.push_back({points[i], points[i + 1]});
    }
    return h;
  }();
  return hints;
}

constexpr int kNoteRow = 22;
constexpr int kDescriptionRow = 23;

// The current point: its cell, and on row 23 its number before its
// description, so that a point can be found again by its number.
void MarkCurrent(ShellState& state, int k) {
  const ScreenLayout& layout = state.layout;
  MarkSchemePoint(state.console, layout, k, kHighlighted);
  WriteAt(state.console, 1, kDescriptionRow, layout.PointTextColor,
          layout.HelpBack,
          (k < 10 ? " " : "") + std::to_string(k) + ":" +
              SchemePointDescription(k));
}

// Why a key did nothing, on the row above the description; an empty text
// blanks the row.
void Note(ShellState& state, std::string_view utf8) {
  const ScreenLayout& layout = state.layout;
  std::string text = Cp866(utf8);
  text.resize(kScreenColumns - 1, ' ');
  WriteAt(state.console, 1, kNoteRow, layout.BrightColor, layout.HelpBack,
          text);
}

}  // namespace

Status SelectCurves(ShellState& state, CurveChoice& choice) {
  Result<std::string> picture = ReadWholeFile(state.paths.picture_file);
  if (!picture.ok()) return picture.error();
  Console& con = state.console;
  const ScreenLayout& layout = state.layout;
  PaintSelectionScreen(state, *picture);

  for (int k = kFirstPoint; k <= kLastPoint; ++k) {
    MarkSchemePoint(con, layout, k, 0);
  }
  int j = 1;  // the next free slot
  int o = kFirstPoint;
  MarkCurrent(state, o);
  choice.SelectedPoints.fill(kEmptySlot);

  for (;;) {
    int key = con.ReadKey();
    const bool extended = key == kKeyExtended;
    if (extended) key = con.ReadKey();
    Note(state, "");
    if (extended && key == kExtF2) {
      if (j == 1) {
        ReadyBeep(con);
        Note(state,
             " Ничего не выбрано: выберите точку клавишей Enter, "
             "затем F2");
        continue;
      }
      choice.CurveCount = j - 1;
      return Status::Ok();
    }
    if (!extended && key == kKeyEsc) {
      choice.QuitGraphs = 1;
      return Status::Ok();
    }
    if (!extended && key == kKeyEnter) {
      if (j - 1 == kMaxChosenCurves) {
        ReadyBeep(con);
        Note(state,
             " Выбрано шесть точек, больше нельзя: F2 - показать "
             "графики");
        continue;
      }
      // A chosen point keeps a black cell while the current one moves on.
      WriteAt(con, SchemePointCol(o), SchemePointRow(o), layout.HelpColor, 0,
              " ");
      choice.SelectedPoints[j] = o;
      ++j;
      o = o == kLastPoint ? kFirstPoint : o + 1;
      Skip(choice, o, +1);
      MarkCurrent(state, o);
      continue;
    }
    if (extended && key == kExtF1) {
      ShowKeyHelp(con, layout, "Выбор графиков", SelectionKeys());
      continue;
    }
    if (extended && (key == kExtRight || key == kExtLeft)) {
      MarkSchemePoint(con, layout, o, 0);
      if (key == kExtRight) {
        o = o < kLastPoint ? o + 1 : kFirstPoint;
        Skip(choice, o, +1);
      } else {
        o = o > kFirstPoint ? o - 1 : kLastPoint;
        Skip(choice, o, -1);
      }
      MarkCurrent(state, o);
      continue;
    }
    Note(state,
         " Эта клавиша здесь не действует: <- -> - точка, Enter - "
         "выбрать, F2, Esc");
  }
}

}  // namespace lodex
