/*
 * Checks ShowKeyHelp from both sides. With no key queued the wait throws, which leaves the help
 * screen standing to be read; with a key queued the call returns, and the screen is compared with
 * a twin painted by the same PaintScreen.
 */
#include "toolkit/key_help.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "platform/scripted_console.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

constexpr KeyHint kHints[] = {{"Enter", "выбрать"}, {"Esc", "назад"}};

// A screen in the 43-row mode with colours, a window and a cursor of its
// own, as a screen stands when F1 comes.
void PaintScreen(ScriptedConsole& con) {
  con.SetTextMode(TextMode::kColor80x43);
  con.SetTextBackground(2);
  con.ClearWindow();
  // A mark on row 43 shows whether rows beyond the 25th are saved and put back too.
  WriteAt(con, 79, 43, 14, 1, "x");
  WriteAt(con, 1, 1, 4, 3, Cp866("верх"));
  con.SetWindow(10, 5, 40, 9);
  con.SetTextColor(12);
  con.SetTextBackground(1);
  // Two characters move the cursor from column 1 to column 3 of the window, the WhereX expected
  // after the help closes.
  con.Write("ab");
  con.SetCursorShape(kCursorColor);
}

TEST(ShowKeyHelp, ShowsTheKeysThenPutsTheScreenBackAsItWas) {
  ScriptedConsole con;
  PaintScreen(con);
  const ScreenLayout layout;
  EXPECT_THROW(ShowKeyHelp(con, layout, "Меню", kHints), ScriptExhausted);
  EXPECT_EQ(con.RowUtf8(2).rfind("  Меню: клавиши ", 0), 0u);
  // Two blanks, as keys start in column 3, then the five letters.
  EXPECT_EQ(con.RowUtf8(4).substr(0, 2 + 5), "  Enter");
  EXPECT_NE(con.RowUtf8(5).find("назад"), std::string::npos);
  EXPECT_NE(con.RowUtf8(42).find("Любая клавиша, Esc - назад"),
            std::string::npos);

  // -1 stands for an extended key, queued as F2; KeysLeft then proves that both halves were read.
  for (int key : {kKeyEsc, int{'q'}, -1}) {
    ScriptedConsole before, after;
    PaintScreen(before);
    PaintScreen(after);
    if (key < 0) {
      after.QueueExtended(kExtF2);
    } else {
      after.QueueKey(key);
    }
    ShowKeyHelp(after, layout, "Меню", kHints);
    EXPECT_EQ(after.KeysLeft(), 0) << key;
    for (int row = 1; row <= 43; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(after.CellAt(col, row), before.CellAt(col, row))
            << col << "," << row << " after " << key;
      }
    }
    EXPECT_EQ(after.CurrentWindow(), before.CurrentWindow());
    EXPECT_EQ(after.WhereX(), 3);
    EXPECT_EQ(after.WhereY(), 1);
    EXPECT_EQ(after.TextColor(), 12);
    EXPECT_EQ(after.TextBackground(), 1);
    EXPECT_EQ(after.CursorShape(), kCursorColor);
  }
}

}  // namespace
}  // namespace lodex
