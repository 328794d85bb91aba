#include "motion/curve_selection.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "motion/motion_table.h"
#include "scheme/scheme_signals.h"
#include "toolkit/key_help.h"
#include "toolkit/painters.h"
#include "toolkit/scheme_points.h"

namespace lodex {
namespace {

constexpr int kFirstPoint = 1;
constexpr int kLastPoint = kSchemePointCount;  // 22

void PaintSelectionScreen(ShellState& state, std::string_view picture) {
  Console& con = state.console;
  const ScreenLayout& layout = state.layout;
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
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

  const int help_row = con.Rows();
  con.SetWindow(1, help_row, kScreenColumns, help_row);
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
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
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
        {"Enter", "взять точку (не более шести) или убрать взятую"},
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

// The slot that holds point k, or 0 when k is not chosen.
int SlotOf(const CurveChoice& choice, int k, int taken) {
  for (int slot = 1; slot <= taken; ++slot) {
    if (choice.SelectedPoints[slot] == k) return slot;
  }
  return 0;
}

// Point k's cell: the current one blue, a chosen one black with its place
// in the choice (the order of the curves), every other green.
void PaintPoint(ShellState& state, const CurveChoice& choice, int taken, int k,
                bool current) {
  const ScreenLayout& layout = state.layout;
  const int slot = SlotOf(choice, k, taken);
  if (slot == 0) {
    MarkSchemePoint(state.console, layout, k, current ? kHighlighted : 0);
    return;
  }
  if (current) MarkSchemePoint(state.console, layout, k, kHighlighted);
  WriteAt(state.console, SchemePointCol(k), SchemePointRow(k),
          layout.BrightColor, current ? layout.PointMarkBack : 0,
          std::to_string(slot));
}

// The current point: its cell, and on row 23 its number before its
// description, so that a point can be found again by its number.
void MarkCurrent(ShellState& state, const CurveChoice& choice, int taken,
                 int k) {
  const ScreenLayout& layout = state.layout;
  PaintPoint(state, choice, taken, k, true);
  WriteAt(state.console, 1, kDescriptionRow, layout.PointTextColor,
          layout.HelpBack,
          (k < 10 ? " " : "") + std::to_string(k) + ":" +
              SchemePointDescription(k));
}

// Why a key did nothing, or what it did, on the row above the description;
// an empty text blanks the row.
void Note(ShellState& state, std::string_view utf8) {
  const ScreenLayout& layout = state.layout;
  std::string text = Cp866(utf8);
  text.resize(kScreenColumns - 1, ' ');
  WriteAt(state.console, 1, kNoteRow, layout.BrightColor, layout.HelpBack,
          text);
}

// Enter on the current point o: takes it into the next slot, or, when it is
// taken, gives its slot up and moves the later ones up by one. The current
// point stays, so the user sees what the key did.
void ToggleCurrent(ShellState& state, CurveChoice& choice, int& taken, int o) {
  const int slot = SlotOf(choice, o, taken);
  if (slot != 0) {
    for (int i = slot; i < taken; ++i) {
      choice.SelectedPoints[i] = choice.SelectedPoints[i + 1];
    }
    choice.SelectedPoints[taken] = kEmptySlot;
    --taken;
    for (int i = slot; i <= taken; ++i) {
      PaintPoint(state, choice, taken, choice.SelectedPoints[i], false);
    }
    MarkCurrent(state, choice, taken, o);
    Note(state, " Точка " + std::to_string(o) + " убрана из графиков");
    return;
  }
  if (taken == kMaxChosenCurves) {
    ReadyBeep(state.console);
    Note(state,
         " Шесть точек уже взято: F2 - показать графики, Enter на взятой - "
         "убрать ее");
    return;
  }
  choice.SelectedPoints[++taken] = o;
  MarkCurrent(state, choice, taken, o);
  Note(state, " Точка " + std::to_string(o) + " взята в графики (" +
                  std::to_string(taken) + " из 6); Enter еще раз - убрать");
}

}  // namespace

Status SelectCurves(ShellState& state, CurveChoice& choice) {
  Result<std::string> picture = ReadPictureFile(state.paths.picture_file);
  if (!picture.ok()) return picture.error();
  Console& con = state.console;
  const ScreenLayout& layout = state.layout;
  int taken = 0;  // slots 1..taken hold the choice
  int o = kFirstPoint;
  choice.SelectedPoints.fill(kEmptySlot);
  const auto paint_all = [&] {
    PaintSelectionScreen(state, *picture);
    for (int k = kFirstPoint; k <= kLastPoint; ++k) {
      PaintPoint(state, choice, taken, k, false);
    }
    MarkCurrent(state, choice, taken, o);
  };
  const ResizeKeysOn resize_keys(con);
  paint_all();

  for (;;) {
    int key = con.ReadKey();
    const bool extended = key == kKeyExtended;
    if (extended) key = con.ReadKey();
    if (extended && key == kExtResize) {
      paint_all();
      continue;
    }
    Note(state, "");
    if (extended && key == kExtF2) {
      if (taken == 0) {
        ReadyBeep(con);
        Note(state,
             " Ничего не выбрано: выберите точку клавишей Enter, "
             "затем F2");
        continue;
      }
      choice.CurveCount = taken;
      return Status::Ok();
    }
    if (!extended && key == kKeyEsc) {
      choice.QuitGraphs = 1;
      return Status::Ok();
    }
    if (!extended && key == kKeyEnter) {
      ToggleCurrent(state, choice, taken, o);
      continue;
    }
    if (extended && key == kExtF1) {
      ShowKeyHelp(con, layout, "Выбор графиков", SelectionKeys());
      continue;
    }
    if (extended && (key == kExtRight || key == kExtLeft)) {
      PaintPoint(state, choice, taken, o, false);
      if (key == kExtRight) {
        o = o < kLastPoint ? o + 1 : kFirstPoint;
      } else {
        o = o > kFirstPoint ? o - 1 : kLastPoint;
      }
      MarkCurrent(state, choice, taken, o);
      continue;
    }
    Note(state,
         " Эта клавиша здесь не действует: <- -> - точка, Enter - "
         "взять/убрать, F2, Esc");
  }
}

}  // namespace lodex
