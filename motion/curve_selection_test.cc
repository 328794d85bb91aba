#include "motion/curve_selection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp866.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

class SelectCurvesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    // Two short lines are enough to show that line i of the picture lands on row i.
    WriteFile("lodex.pic", Cp866("первая строка схемы\r\nвторая\r\n"));
  }
  // The background of point k's cell: 2 plain, 1 current, 0 chosen.
  int Back(int k) const {
    return con_.CellAt(SchemePointCol(k), SchemePointRow(k)).back;
  }
  // Slot 0 is skipped because choices start at slot 1. CurveCount is set by F2, so the result
  // means something only after a selection that ended that way.
  std::vector<int> Chosen() const {
    return {choice_.SelectedPoints.begin() + 1,
            choice_.SelectedPoints.begin() + 1 + choice_.CurveCount};
  }
  void Keys(std::initializer_list<int> keys) {
    for (int key : keys) {
      // Extended keys are offset by 256 so that one list can mix both kinds: kLeft is 256 +
      // kExtLeft and is queued as kExtLeft.
      if (key >= 256) {
        con_.QueueExtended(key - 256);
      } else {
        con_.QueueKey(key);
      }
    }
  }
  static constexpr int kLeft = 256 + kExtLeft, kRight = 256 + kExtRight,
                       kF2 = 256 + kExtF2;
  CurveChoice choice_;
};

TEST_F(SelectCurvesTest, ScreenWithPictureHintsAndPoints) {
  Keys({kKeyEsc});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  EXPECT_EQ(choice_.QuitGraphs, 1);
  EXPECT_EQ(Row(1), "первая строка схемы");
  EXPECT_EQ(Row(2), "вторая");
  EXPECT_EQ(Row(20), " <F2>  - Показать графики");
  EXPECT_EQ(Row(21), " <Esc> - Выход без записи");
  // The slice starts after the leading blank: six F cells cover "<Esc>" and the blank behind it,
  // and eighteen 4 cells cover the explanation.
  EXPECT_EQ(con_.RowColors(21).substr(1, 24), "FFFFFF444444444444444444");
  EXPECT_EQ(Row(25),
            " Используйте <ArrowLeft> , <ArrowRight> и <Enter> для работы со "
            "схемой");
  // Twelve cells for the blank and the first word, twelve for the next blank and "<ArrowLeft>",
  // then the " ," in the text colour again.
  EXPECT_EQ(con_.RowColors(25).substr(0, 26), "444444444444FFFFFFFFFFFF44");
  EXPECT_EQ(con_.RowBacks(25), std::string(80, '3'));
  // Point 1 is current, with its number and description in blue on row
  // 23; every other point is a green cell.
  EXPECT_EQ(Row(23), " 1: M_d - момент, прикладываемый человеком-оператором");
  EXPECT_EQ(con_.RowColors(23).substr(0, 10), std::string(10, '1'));
  EXPECT_EQ(Back(1), 1);
  for (int k = 2; k <= 22; ++k) EXPECT_EQ(Back(k), 2) << k;
}

TEST_F(SelectCurvesTest, ArrowsVisitEveryPointAndEnterStaysOnIt) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int current;
    std::vector<int> black;  // chosen, in the order of choice
  };
  const Case cases[] = {
      {"Enter takes 1 and 1 stays current", {kKeyEnter}, 1, {}},
      {"right passes over a chosen point",
       {kKeyEnter, kRight, kKeyEnter, kLeft, kLeft},
       22,
       {1, 2}},
      {"left wraps from 1 to 22", {kLeft}, 22, {}},
      {"right wraps from 22 to 1", {kLeft, kKeyEnter, kRight}, 1, {22}},
      {"Enter again gives the point up", {kKeyEnter, kKeyEnter, kRight}, 2, {}},
      {"other keys do nothing", {'a', 256 + kExtUp, kKeySpace}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int key : c.keys) Keys({key});
    Keys({kKeyEsc});
    ASSERT_TRUE(SelectCurves(state_, choice_).ok());
    EXPECT_EQ(Back(c.current), 1);
    const std::string number =
        (c.current < 10 ? " " : "") + std::to_string(c.current) + ":";
    EXPECT_EQ(Row(23), number + Cp866ToUtf8(SchemePointDescription(c.current))
                                    .erase(Row(23).size() - number.size()));
    // A chosen cell shows its place in the choice.
    for (size_t i = 0; i < c.black.size(); ++i) {
      const int k = c.black[i];
      const Cell cell = con_.CellAt(SchemePointCol(k), SchemePointRow(k));
      EXPECT_EQ(cell.ch, '1' + i) << k;
      if (k != c.current) {
        EXPECT_EQ(cell.back, 0) << k;
      }
    }
    for (int k = 1; k <= 22; ++k) {
      if (k != c.current &&
          std::count(c.black.begin(), c.black.end(), k) == 0) {
        EXPECT_EQ(Back(k), 2) << k;
        EXPECT_EQ(con_.CellAt(SchemePointCol(k), SchemePointRow(k)).ch, ' ');
      }
    }
  }
}

TEST_F(SelectCurvesTest, F2EndsTheChoiceInItsOrder) {
  // 22, 1, 5: left to 22, Enter, right to 1, Enter, right to 5, Enter.
  Keys({kLeft, kKeyEnter, kRight, kKeyEnter, kRight, kRight, kRight, kRight,
        kKeyEnter, kF2});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  EXPECT_EQ(choice_.QuitGraphs, 0);
  EXPECT_EQ(Chosen(), (std::vector<int>{22, 1, 5}));
  EXPECT_EQ(choice_.SelectedPoints[4], kEmptySlot);
  EXPECT_EQ(con_.Bells(), 0);
}

// Giving up a point moves the later ones up: the curves keep their order.
TEST_F(SelectCurvesTest, AGivenUpPointLeavesNoGap) {
  Keys({kKeyEnter, kRight, kKeyEnter, kRight, kKeyEnter, kLeft, kKeyEnter});
  EXPECT_THROW(SelectCurves(state_, choice_), ScriptExhausted);
  EXPECT_EQ(Row(22), " Точка 2 убрана из графиков");
  EXPECT_EQ(con_.CellAt(SchemePointCol(3), SchemePointRow(3)).ch, '2');
  EXPECT_EQ(Back(2), 1);
  Keys({kRight, kKeyEnter, kRight, kKeyEnter, kF2});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  EXPECT_EQ(Chosen(), (std::vector<int>{2, 3}));
}

TEST_F(SelectCurvesTest, AtMostSixPointsAndNotNone) {
  // F2 before any choice, then a seventh Enter: a tone each, nothing else.
  Keys({kF2});
  for (int i = 0; i < 6; ++i) Keys({kKeyEnter, kRight});
  Keys({kKeyEnter, kF2});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  EXPECT_EQ(con_.Bells(), 2);
  EXPECT_EQ(Chosen(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Back(7), 1);  // current, not chosen
  // A new selection starts afresh.
  Keys({kKeyEnter, kF2});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  EXPECT_EQ(Chosen(), (std::vector<int>{1}));
}

// At 24 rows the key hints stand on the last row; taller screens keep the
// picture at the top and the hints at the bottom, also when the terminal
// changes while the choice waits, the choice kept.
TEST_F(SelectCurvesTest, TheHintsStandOnTheLastRow) {
  for (int rows : {24, 50}) {
    SCOPED_TRACE(rows);
    con_.SetDisplayRows(rows);
    Keys({kKeyEsc});
    ASSERT_TRUE(SelectCurves(state_, choice_).ok());
    EXPECT_EQ(Row(rows).rfind(" Используйте <ArrowLeft>", 0), 0u);
    EXPECT_EQ(Row(1), "первая строка схемы");
  }
  Keys({kKeyEnter, kRight});
  con_.QueueResize(30);
  Keys({kKeyEsc});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  EXPECT_EQ(Row(30).rfind(" Используйте <ArrowLeft>", 0), 0u);
  EXPECT_EQ(con_.CellAt(SchemePointCol(1), SchemePointRow(1)).ch, '1');
  EXPECT_EQ(Back(2), 1);
}

// A key that does nothing says why on row 22, until the next key.
TEST_F(SelectCurvesTest, IgnoredKeysSayWhy) {
  struct Case {
    std::vector<int> keys;
    const char* note;
  } cases[] = {
      {{kF2}, " Ничего не выбрано: выберите точку клавишей Enter, затем F2"},
      {{kKeyEnter, kRight, kKeyEnter, kRight, kKeyEnter, kRight, kKeyEnter,
        kRight, kKeyEnter, kRight, kKeyEnter, kRight, kKeyEnter},
       " Шесть точек уже взято: F2 - показать графики, Enter на взятой - "
       "убрать "
       "ее"},
      {{'a'},
       " Эта клавиша здесь не действует: <- -> - точка, Enter - взять/убрать, "
       "F2, Esc"},
      {{kF2, kRight}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    for (int key : c.keys) Keys({key});
    EXPECT_THROW(SelectCurves(state_, choice_), ScriptExhausted);
    EXPECT_EQ(Row(22), c.note);
  }
}

// F1 names the keys and every point by its number and caption; any key
// gives the selection back.
TEST_F(SelectCurvesTest, F1ListsTheKeysAndThePointsByNumber) {
  Keys({256 + kExtF1});
  // The script ends while the help page waits for a key, which leaves the page there to be read.
  EXPECT_THROW(SelectCurves(state_, choice_), ScriptExhausted);
  EXPECT_EQ(Row(2), "  Выбор графиков: клавиши");
  // The points stand in two columns of eleven: row 10 pairs 1 with 12, and row 20 pairs 11 with
  // 22.
  EXPECT_EQ(Row(10), "   1   M_d           12 te_os_i");
  EXPECT_EQ(Row(20), "  11  d_S_os         22 alpha_o");
  Keys({256 + kExtF1, 'x', kKeyEsc});
  ASSERT_TRUE(SelectCurves(state_, choice_).ok());
  // Row 20 held the last help line, so finding the hint there shows that the selection was painted
  // again after 'x'.
  EXPECT_EQ(Row(20), " <F2>  - Показать графики");
}

TEST_F(SelectCurvesTest, AnUnreadablePictureFailsBeforePainting) {
  std::filesystem::remove(Path("lodex.pic"));
  Status s = SelectCurves(state_, choice_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, Error::Kind::kIo);
  EXPECT_EQ(Row(25), "");
  // A picture far beyond a screen of text is refused, its bound told, and
  // never read into memory whole.
  WriteFile("lodex.pic", std::string((1 << 20) + 1, 'x'));
  s = SelectCurves(state_, choice_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(Cp866ToUtf8(s.error().message),
            "Ошибка чтения файла " + Path("lodex.pic").string() +
                ": файл слишком велик: больше 1 Мбайт");
  EXPECT_EQ(Row(25), "");
}

}  // namespace
}  // namespace lodex
