#include "shell/menus.h"

#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/task_file.h"
#include "toolkit/screen_texts.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

constexpr int kItemMarkBack = 5;  // a highlighted item is white on magenta

class MenusTest : public ShellTest {
 protected:
  // The index of the one highlighted item of a menu of `count` items, or -1
  // unless exactly one is highlighted.
  int Highlighted(int count) const {
    int found = -1;
    for (int i = 0; i < count; ++i) {
      const Cell cell =
          con_.CellAt(state_.layout.ItemCol, state_.layout.FirstItemRow + i);
      if (cell.back == kItemMarkBack) {
        if (found != -1) return -1;
        found = i;
      }
    }
    return found;
  }
  void Arrows(std::string_view moves) {
    for (char m : moves) con_.QueueExtended(m == 'd' ? kExtDown : kExtUp);
  }
};

TEST_F(MenusTest, MainMenuPaintsTitleItemsAndTheHelpOfTheHighlightedItem) {
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(Row(5), "                           РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ");
  EXPECT_EQ(Row(6), "                            ЛИНЕЙНОЙ ДИНАМИЧЕСКОЙ");
  EXPECT_EQ(Row(7), "                             СИСТЕМЫ УПРАВЛЕНИЯ");
  EXPECT_EQ(Row(13), "                           ВВОД ДАННЫХ");
  EXPECT_EQ(Row(17), "                           ВЫХОД");
  EXPECT_EQ(Row(25), " Ввод или обновление исходных данных в файле lodex.dat");
  EXPECT_EQ(con_.RowBacks(1), std::string(80, '3'));
  EXPECT_EQ(con_.RowColors(13).substr(19, 39), std::string(39, 'F'));
  EXPECT_EQ(Highlighted(kMainItemCount), 0);
}

// What the last command wrote stands on row 22 of the next menu, once.
TEST_F(MenusTest, TheNextMenuTellsWhatTheLastCommandWrote) {
  state_.DoneNote = Cp866("Записано: задача уравнениями в lodex.dat");
  con_.QueueKey(kKeyEnter);
  EntryModeMenu(state_);
  EXPECT_EQ(Row(22), " Записано: задача уравнениями в lodex.dat");
  EXPECT_EQ(con_.RowColors(22).substr(1, 4), "FFFF");
  EXPECT_TRUE(state_.DoneNote.empty());
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(Row(22), "");
}

// The highlight wraps at both ends; the choice is the item + 1.
TEST_F(MenusTest, MainMenuArrowsWrapBothWays) {
  struct Case {
    const char* moves;  // d down, u up
    int item;
  };
  const Case cases[] = {
      {"", 0},   {"d", 1},     {"dddd", 4}, {"ddddd", 0},  {"u", 4},
      {"uu", 3}, {"uuuuu", 0}, {"ud", 0},   {"dddddd", 1}, {"uuuuuu", 4},
  };
  for (const Case& c : cases) {
    ScriptedConsole con;
    ShellState state(con);
    for (char m : std::string_view(c.moves)) {
      con.QueueExtended(m == 'd' ? kExtDown : kExtUp);
    }
    con.QueueKey(kKeyEnter);
    MainMenu(state);
    EXPECT_EQ(state.MainItem, c.item) << c.moves;
    EXPECT_EQ(state.MenuChoice, c.item + 1) << c.moves;
    EXPECT_EQ(con.RowUtf8(25).substr(0, 20),
              Cp866ToUtf8(MainHelpText(c.item)).substr(0, 20))
        << c.moves;
  }
}

TEST_F(MenusTest, MainMenuReopensOnTheItemChosenLast) {
  Arrows("dd");
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  ASSERT_EQ(state_.MenuChoice, 3);
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(Highlighted(kMainItemCount), 2);
  EXPECT_EQ(state_.MenuChoice, 3);
  EXPECT_EQ(Row(25), " Просмотр отчета работы программы анализа системы");
}

TEST_F(MenusTest, KeysOtherThanArrowsEnterAndEscDoNothing) {
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  const std::string before = con_.Dump();

  con_.QueueKeys("a5 ");
  con_.QueueKey(kKeyBackspace);
  for (int code : {kExtF2, kExtLeft, kExtRight, kExtHome, kExtPageDown,
                   kKeyEnter /* an extended 13 is not Enter */}) {
    con_.QueueExtended(code);
  }
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(con_.KeysLeft(), 0);
  EXPECT_EQ(state_.MenuChoice, 1);
  EXPECT_EQ(con_.Dump(), before);

  state_.SaveOnLeave = 1;
  con_.QueueExtended(kExtF2);
  con_.QueueKey(kKeyEnter);
  EntryModeMenu(state_);
  EXPECT_EQ(state_.EntryChoice, 2);
  EXPECT_EQ(state_.SaveOnLeave, 0);
}

// Esc goes back: the entry choice at once to the main menu; the main menu
// first to its exit item, and a second Esc there leaves.
TEST_F(MenusTest, EscGoesBackInBothMenus) {
  con_.QueueKey(kKeyEsc);
  EntryModeMenu(state_);
  EXPECT_EQ(state_.EntryChoice, 3);

  state_.MainItem = 1;
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(state_.MenuChoice, 5);
  EXPECT_EQ(Row(25), " Выход в операционную систему");

  state_.MainItem = 2;
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  MainMenu(state_);
  EXPECT_EQ(state_.MenuChoice, 5);
  EXPECT_EQ(con_.KeysLeft(), 0);
}

// At 24 rows the menus keep their 25-row places but for the help, which
// stands on the last row; a taller screen centres title and items.
TEST_F(MenusTest, TheMenusFitTheScreensRows) {
  struct Case {
    int rows;
    int title_row;  // the title's first words
    int help_row;
  };
  for (const Case c : {Case{24, 5, 24}, Case{25, 5, 25}, Case{50, 17, 50}}) {
    SCOPED_TRACE(c.rows);
    con_.SetDisplayRows(c.rows);
    state_.MainItem = 0;
    con_.QueueKey(kKeyEnter);
    MainMenu(state_);
    EXPECT_EQ(Row(c.title_row),
              "                           РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ");
    EXPECT_EQ(Row(c.title_row + 8), "                           ВВОД ДАННЫХ");
    EXPECT_EQ(Row(c.title_row + 12), "                           ВЫХОД");
    EXPECT_EQ(Row(c.help_row),
              " Ввод или обновление исходных данных в файле lodex.dat");
    EXPECT_EQ(Highlighted(kMainItemCount), 0);
    con_.QueueKey(kKeyEsc);
    EntryModeMenu(state_);
    EXPECT_EQ(Row(c.title_row + 10), "                              НАЗАД");
    EXPECT_EQ(Row(c.help_row).rfind(" Анализ структурной схемы", 0), 0u);
  }
}

// A wait after a message leaves its key queued; the menu takes it as its
// first key, so an Enter there chooses at once.
TEST_F(MenusTest, AKeyLeftByAWaitChoosesAtOnce) {
  state_.MainItem = 3;
  con_.QueueKey(kKeyEnter);
  con_.WaitForKey();
  MainMenu(state_);
  EXPECT_EQ(state_.MenuChoice, 4);
  EXPECT_EQ(con_.KeysLeft(), 0);
}

// A terminal made taller while the menu waits: the menu is painted anew
// for it, with the highlight where it was.
TEST_F(MenusTest, AResizedTerminalGetsTheMenuAnew) {
  state_.MainItem = 2;
  con_.QueueResize(24);
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(Row(24), " Просмотр отчета работы программы анализа системы");
  EXPECT_FALSE(con_.ResizeKeys());  // only while a menu waits
  con_.QueueResize(40);
  con_.QueueKey(kKeyEnter);
  MainMenu(state_);
  EXPECT_EQ(Row(40), " Просмотр отчета работы программы анализа системы");
  EXPECT_EQ(Row(12), "                           РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ");
  EXPECT_EQ(Highlighted(kMainItemCount), 2);
  EXPECT_EQ(state_.MenuChoice, 3);
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(MenusTest, EntryModeMenuOpensOnTheKindOfTheStoredTask) {
  FillPaths(state_);
  con_.QueueKey(kKeyEnter);
  EntryModeMenu(state_);
  EXPECT_EQ(Row(5), "                         ВЫБОР СПОСОБА ВВОДА ДАННЫХ");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(13), "                              СИСТЕМА УРАВНЕНИЙ");
  EXPECT_EQ(Row(14), "                              СТРУКТУРНАЯ СХЕМА");
  EXPECT_EQ(Row(15), "                              НАЗАД");
  EXPECT_EQ(Row(16), "");
  EXPECT_EQ(Highlighted(kEntryItemCount), 1);
  EXPECT_EQ(state_.EntryChoice, 2);

  // Opened on the scheme (no task file yet): the arrows wrap.
  struct Case {
    const char* moves;
    int choice;
  };
  const Case cases[] = {
      {"u", 1}, {"uu", 3}, {"uuu", 2}, {"d", 3}, {"dd", 1}, {"ddd", 2},
  };
  for (const Case& c : cases) {
    state_.EntryChoice = 1;  // the equations chosen last: no matter
    Arrows(c.moves);
    con_.QueueKey(kKeyEnter);
    EntryModeMenu(state_);
    EXPECT_EQ(state_.EntryChoice, c.choice) << c.moves;
  }

  // A task file of either kind: Enter goes on with that task.
  TaskData task;
  task.order = 2;
  for (const auto& [marker, choice] :
       {std::pair{kMarkerEquations, 1}, std::pair{kMarkerScheme8, 2},
        std::pair{kMarkerScheme6, 2}}) {
    task.marker = std::string(marker);
    WriteFile("lodex.dat", FormatTaskFile(task));
    con_.QueueKey(kKeyEnter);
    EntryModeMenu(state_);
    EXPECT_EQ(state_.EntryChoice, choice) << marker;
  }
}

// Each entry starts with its kind marker set; the entry-mode menu returns
// after it, opening on the scheme again, until its exit item.
TEST_F(MenusTest, DataEntryRunsTheChosenEntryUntilExit) {
  std::vector<std::string> ran;
  state_.commands.EnterEquations = [&](ShellState& s) {
    ran.push_back("equations " + s.KindMarker);
    return Status::Ok();
  };
  state_.commands.SchemeEditor = [&](ShellState& s) {
    ran.push_back("scheme " + s.KindMarker);
    s.console.SetTextMode(TextMode::kColor80x43);
    s.console.SetTextBackground(5);
    s.console.ClearWindow();
    return Status::Ok();
  };
  Arrows("u");
  con_.QueueKey(kKeyEnter);  // equations
  con_.QueueKey(kKeyEnter);  // the scheme, highlighted again
  Arrows("d");
  con_.QueueKey(kKeyEnter);  // exit
  ASSERT_TRUE(DataEntry(state_).ok());
  EXPECT_EQ(ran, (std::vector<std::string>{"equations Making Wellcome",
                                           "scheme Making Hello8"}));
  EXPECT_EQ(state_.EntryChoice, 3);
  EXPECT_EQ(con_.CurrentMode(), TextMode::kColor80x25);
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(MenusTest, DataEntryWithoutEntriesReturnsToTheEntryModeMenu) {
  con_.QueueKey(kKeyEnter);  // the scheme: nothing to run yet
  Arrows("u");
  con_.QueueKey(kKeyEnter);  // equations: nothing to run yet
  Arrows("uu");
  con_.QueueKey(kKeyEnter);  // up twice from the scheme: exit
  ASSERT_TRUE(DataEntry(state_).ok());
  EXPECT_EQ(state_.KindMarker, kMarkerEquations);
  EXPECT_EQ(state_.EntryChoice, 3);
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(MenusTest, DataEntryStopsAtAnEntrysIoError) {
  state_.commands.EnterEquations = [](ShellState&) -> Status {
    return Error{Error::Kind::kIo, "write lodex.dat: No space left", "", 0};
  };
  Arrows("u");
  con_.QueueKey(kKeyEnter);
  Status s = DataEntry(state_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "write lodex.dat: No space left");
}

}  // namespace
}  // namespace lodex
