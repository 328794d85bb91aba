#include "shell/menus.h"

#include <span>
#include <string>
#include <string_view>

#include "common/cp866.h"
#include "common/task_file.h"
#include "toolkit/key_help.h"
#include "toolkit/painters.h"
#include "toolkit/screen_texts.h"
#include "toolkit/stored_task.h"

namespace lodex {
namespace {

// Nine rows below the first item: free on both menus.
constexpr int kDoneNoteBelowItems = 9;

// What Esc does in a menu: the entry choice goes back at once; the main
// menu's Esc first moves to its exit item and only a second one leaves, so
// that one stray key does not end the session.
enum class EscapeKey { kChoosesLast, kMovesToLastFirst };

using PaintItemFn = void (*)(Console&, ScreenLayout&, int, int);
using TitleLineFn = const std::string& (*)(int);

// The title block and the items with one highlighted, laid out for the
// screen's rows; the note of the last command once.
void PaintMenu(ShellState& state, TitleLineFn title_line, PaintItemFn paint,
               int item_count, int highlighted) {
  Console& con = state.console;
  ScreenLayout& layout = state.layout;
  FitMenusToScreen(layout, con.Rows());
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
  con.SetTextBackground(layout.ScreenBack);
  con.ClearWindow();
  for (int r = 0; r < kTitleLineCount; ++r) {
    WriteAt(con, layout.TitleCol, layout.TitleRow + r, layout.BrightColor,
            layout.TitleBack, title_line(r));
  }
  for (int i = 0; i < item_count; ++i) paint(con, layout, i, 0);
  paint(con, layout, highlighted, kHighlighted);
  if (!state.DoneNote.empty()) {
    WriteAt(con, 2, layout.FirstItemRow + kDoneNoteBelowItems,
            layout.BrightColor, layout.ScreenBack,
            state.DoneNote.substr(0, kScreenColumns - 2));
    state.DoneNote.clear();
  }
}

// One menu of the shell's make: arrows moving the highlight with
// wrap-around, Enter choosing, Esc going back; a terminal made taller or
// shorter gets the menu painted anew. Returns the index chosen.
int RunMenu(ShellState& state, TitleLineFn title_line, PaintItemFn paint,
            int item_count, int highlighted, EscapeKey escape,
            std::string_view help_title, std::span<const KeyHint> help) {
  Console& con = state.console;
  ScreenLayout& layout = state.layout;
  const ResizeKeysOn resize_keys(con);
  PaintMenu(state, title_line, paint, item_count, highlighted);
  const int last = item_count - 1;
  while (true) {
    const int key = con.ReadKey();
    if (key == kKeyEnter) return highlighted;
    if (key == kKeyEsc) {
      if (escape == EscapeKey::kChoosesLast || highlighted == last) return last;
      paint(con, layout, highlighted, 0);
      highlighted = last;
      paint(con, layout, highlighted, kHighlighted);
      continue;
    }
    if (key != kKeyExtended) continue;
    const int code = con.ReadKey();
    if (code == kExtResize) {
      PaintMenu(state, title_line, paint, item_count, highlighted);
      continue;
    }
    if (code == kExtF1) ShowKeyHelp(con, layout, help_title, help);
    if (code != kExtDown && code != kExtUp) continue;
    paint(con, layout, highlighted, 0);
    highlighted =
        MoveHighlight(highlighted, layout.CurrentRow, layout.FirstItemRow,
                      layout.FirstItemRow + last, code);
    paint(con, layout, highlighted, kHighlighted);
  }
}

constexpr KeyHint kMainMenuKeys[] = {
    {"Вверх, Вниз", "выбор пункта меню"},
    {"Enter", "выполнить выбранный пункт"},
    {"", "ВВОД ДАННЫХ - задача уравнениями или схемой"},
    {"", "АНАЛИЗ СИСТЕМЫ - расчет движения (lodex1)"},
    {"", "ПРОСМОТР РЕЗУЛЬТАТОВ - отчет lodex.ans"},
    {"", "ГРАФИКИ - выбор и показ графиков (curvex)"},
    {"", "ВЫХОД - конец работы"},
    {"Esc", "к пункту ВЫХОД, второй раз - выход"},
    {"F1", "эта справка"},
};

constexpr KeyHint kEntryMenuKeys[] = {
    {"Вверх, Вниз", "выбор способа ввода"},
    {"Enter", "ввод уравнениями или структурной схемой,"},
    {"", "или возврат в главное меню"},
    {"Esc", "назад в главное меню"},
    {"F1", "эта справка"},
};

}  // namespace

void MainMenu(ShellState& state) {
  state.MainItem = RunMenu(state, MainTitleLine, PaintMainItem, kMainItemCount,
                           state.MainItem, EscapeKey::kMovesToLastFirst,
                           "Главное меню", kMainMenuKeys);
  state.MenuChoice = state.MainItem + 1;
  state.SaveOnLeave = 0;
}

void EntryModeMenu(ShellState& state) {
  // Opens on the kind of the task in the task file, so that Enter edits the
  // task there and does not start over in the other kind; without one, on
  // the structural scheme, the usual task.
  const int opening =
      ReadStoredTaskKind(state) == StoredTaskKind::kEquations ? 0 : 1;
  const int chosen = RunMenu(state, EntryTitleLine, PaintEntryItem,
                             kEntryItemCount, opening, EscapeKey::kChoosesLast,
                             "Выбор способа ввода данных", kEntryMenuKeys);
  state.EntryChoice = chosen + 1;
  state.SaveOnLeave = 0;
}

Status DataEntry(ShellState& state) {
  while (true) {
    EntryModeMenu(state);
    if (state.EntryChoice == 2) {
      // Set before the command is looked up, so the marker changes even when no editor is wired
      // in.
      state.KindMarker = std::string(kMarkerScheme8);
      if (state.commands.SchemeEditor) {
        if (Status s = state.commands.SchemeEditor(state); !s.ok()) return s;
        // The editor leaves the 43-row mode; both screens are cleared so
        // that nothing of the picture shows through the menu.
        Console& con = state.console;
        // Rows() rather than 25, because the editor may still be in its taller mode and the rows
        // below 25 need clearing too.
        con.SetWindow(1, 1, kScreenColumns, con.Rows());
        con.ClearWindow();
        con.SetTextMode(TextMode::kColor80x25);
        con.ClearWindow();
      }
    } else if (state.EntryChoice == 1) {
      state.KindMarker = std::string(kMarkerEquations);
      if (state.commands.EnterEquations) {
        // An error ends data entry at once, without showing the menu again.
        if (Status s = state.commands.EnterEquations(state); !s.ok()) return s;
      }
    } else {
      return Status::Ok();
    }
  }
}

}  // namespace lodex
