/*
 * Pins the starting geometry of a ScreenLayout and checks how MoveHighlight turns an arrow key
 * into the next item index. The case table passes plain numbers, while the last test takes the row
 * from the layout that PaintMainItem has just painted with, so painting and moving are checked as
 * a pair.
 */
#include "toolkit/screen_layout.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/scripted_console.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

TEST(ScreenLayoutTest, StartValuesPlaceTheMenusAndTables) {
  const ScreenLayout l;
  EXPECT_EQ(l.TitleCol, 24);
  EXPECT_EQ(l.ItemCol, 20);
  EXPECT_EQ(l.FirstItemRow, 13);
  EXPECT_EQ(l.LastItemRow, 17);
  EXPECT_EQ(l.CoefBottom - l.CoefTop, 20);
  EXPECT_EQ(l.InitBottom - l.InitTop, 8);
  EXPECT_EQ(l.TimeBottom - l.TimeTop, 4);
  EXPECT_EQ(l.CoefIndex + l.InitIndex + l.TimeIndex, 0);
}

TEST(MoveHighlightTest, WrapsOnTheRowPaintedLast) {
  struct Case {
    const char* what;
    int index, current_row, first, last, key, expected;
  };
  // In each case index equals current_row - first, and a wrap upwards lands on last - first: 17 -
  // 13 gives 4, 23 - 4 gives 19.
  const Case kCases[] = {
      {"main menu down inside", 0, 13, 13, 17, kExtDown, 1},
      {"main menu down from last", 4, 17, 13, 17, kExtDown, 0},
      {"main menu up inside", 4, 17, 13, 17, kExtUp, 3},
      {"main menu up from first", 0, 13, 13, 17, kExtUp, 4},
      {"entry menu down from last", 2, 15, 13, 15, kExtDown, 0},
      {"entry menu up from first", 0, 13, 13, 15, kExtUp, 2},
      {"coefficients down from T6", 19, 23, 4, 23, kExtDown, 0},
      {"coefficients up from k1", 0, 4, 4, 23, kExtUp, 19},
      {"times down from t_k", 3, 17, 14, 17, kExtDown, 0},
      {"times up from t_r", 1, 15, 14, 17, kExtUp, 0},
      {"other key", 2, 15, 13, 17, kExtLeft, 2},
      {"Enter", 2, 15, 13, 17, kKeyEnter, 2},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MoveHighlight(c.index, c.current_row, c.first, c.last, c.key),
              c.expected)
        << c.what;
  }
}

TEST(MoveHighlightTest, FiveStepsRoundTheMainMenuComeBack) {
  ScriptedConsole con;
  ScreenLayout l;
  for (int key : {kExtDown, kExtUp}) {
    int item = 0;
    for (int step = 0; step < 5; ++step) {
      // The paint must come before the move: MoveHighlight reads l.CurrentRow, which this loop
      // never sets itself.
      PaintMainItem(con, l, item, 0);
      item =
          MoveHighlight(item, l.CurrentRow, l.FirstItemRow, l.LastItemRow, key);
      // Stops the test before a bad index would be painted on the next step.
      ASSERT_GE(item, 0);
      ASSERT_LE(item, 4);
    }
    EXPECT_EQ(item, 0) << key;
  }
}

}  // namespace
}  // namespace lodex
