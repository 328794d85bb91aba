/*
 * Runs the painters on a scripted console and reads back characters, colours, window and cursor
 * shape. The fixture supplies a cleared screen and a fresh layout for each test, and the menu and
 * table tests loop over arrays of function pointers, so that one body covers every menu and every
 * table. Many checks look just past the painted area as well, to catch a painter that writes too
 * much or clears what it should leave.
 */
#include "toolkit/painters.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "common/parameter_set.h"
#include "platform/scripted_console.h"
#include "toolkit/scheme_points.h"
#include "toolkit/screen_texts.h"

namespace lodex {
namespace {

// A screen as the menus leave it: whole screen the window, cyan, cleared.
class PaintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con.SetWindow(1, 1, 80, 25);
    con.SetTextBackground(layout.ScreenBack);
    con.ClearWindow();
  }
  // Takes a 1-based screen column, while substr counts from 0. Rows and columns here are those of
  // the screen, whatever window is set.
  std::string Text(int col, int row, int length) const {
    return con.RowText(row).substr(col - 1, length);
  }
  ScriptedConsole con;
  ScreenLayout layout;
};

TEST(CursorShapeTest, ShowCursorDependsOnModeAndHideSetsBit5) {
  struct Case {
    TextMode mode;
    std::uint16_t shown;
  };
  for (const Case& c :
       {Case{TextMode::kMono80x25, 0x0B0C}, Case{TextMode::kColor80x25, 0x0607},
        Case{TextMode::kColor80x43, 0x0607}}) {
    ScriptedConsole con(c.mode);
    HideCursor(con);
    EXPECT_EQ(con.CursorShape(), 0x2000);
    EXPECT_FALSE(CursorShapeVisible(con.CursorShape()));
    ShowCursor(con);
    EXPECT_EQ(con.CursorShape(), c.shown) << static_cast<int>(c.mode);
    EXPECT_TRUE(CursorShapeVisible(con.CursorShape()));
  }
}

TEST(CursorShapeTest, ModeSwitchShowsAHiddenCursorAgain) {
  ScriptedConsole con;
  HideCursor(con);
  con.SetTextMode(TextMode::kColor80x43);
  EXPECT_TRUE(CursorShapeVisible(con.CursorShape()));
}

TEST_F(PaintersTest, ReadyBeepRingsOnce) {
  ReadyBeep(con);
  EXPECT_EQ(con.Bells(), 1);
}

TEST_F(PaintersTest, WriteAtIsWindowRelativeAndLeavesItsColours) {
  con.SetWindow(11, 6, 40, 10);
  WriteAt(con, 3, 2, 14, 1, "ab");
  // Column 3, row 2 of a window that starts at (11, 6) is screen column 11 + 2 = 13 and row 6 + 1
  // = 7.
  EXPECT_EQ(Text(13, 7, 2), "ab");
  EXPECT_EQ(con.CellAt(13, 7), (Cell{'a', 14, 1}));
  EXPECT_EQ(con.TextColor(), 14);
  EXPECT_EQ(con.TextBackground(), 1);
  // The background keeps only its low three bits, as the palette does.
  WriteAt(con, 1, 1, 15, 13, "c");
  EXPECT_EQ(con.CellAt(11, 6), (Cell{'c', 15, 5}));
}

TEST_F(PaintersTest, ShowHelpLineLeavesRowsOneToTwentyThreeAsTheWindow) {
  // The text goes below row 23 beforehand, so that it can show that neither the help line nor the
  // later clearing reaches row 24.
  con.SetWindow(1, 24, 80, 25);
  con.Write("keep me");
  ShowHelpLine(con, layout, Cp866("Помощь"));
  EXPECT_EQ(con.CurrentWindow(), (Window{1, 1, 80, 23}));
  // Six letters and 74 blanks make the full 80 columns.
  EXPECT_EQ(con.RowUtf8(23), "Помощь" + std::string(74, ' '));
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(con.CellAt(col, 23).color, layout.HelpColor) << col;
    ASSERT_EQ(con.CellAt(col, 23).back, layout.HelpBack) << col;
  }
  // Any clearing now stops at row 23.
  con.SetTextBackground(0);
  con.ClearWindow();
  EXPECT_EQ(Text(1, 24, 7), "keep me");
  EXPECT_EQ(con.RowText(23), std::string(80, ' '));
  EXPECT_EQ(con.CellAt(1, 23).back, 0);
  EXPECT_EQ(con.CellAt(1, 24).back, layout.ScreenBack);
}

struct MenuCase {
  const char* name;
  void (*paint)(Console&, ScreenLayout&, int, int);
  const std::string& (*item)(int);
  const std::string& (*help)(int);
  int count;
};

const MenuCase kMenus[] = {
    {"main", PaintMainItem, MainItemText, MainHelpText, kMainItemCount},
    {"entry", PaintEntryItem, EntryItemText, EntryHelpText, kEntryItemCount},
};

TEST_F(PaintersTest, HighlightedItemIsWhiteOnMagentaWithItsHelpOnRow25) {
  layout.PanelBack = 1;  // the highlight must not follow the panel role
  for (const MenuCase& m : kMenus) {
    for (int i = 0; i < m.count; ++i) {
      SCOPED_TRACE(std::string(m.name) + " item " + std::to_string(i));
      m.paint(con, layout, i, kHighlighted);
      // FirstItemRow is 13 for both menus.
      const int row = 13 + i;
      EXPECT_EQ(layout.CurrentRow, row);
      EXPECT_EQ(Text(20, row, 39), m.item(i));
      // The character is taken from the cell itself, so this compares the colours alone; the text
      // was checked above.
      EXPECT_EQ(con.CellAt(20, row), (Cell{con.CellAt(20, row).ch, 15, 5}));
      // An item of 39 characters from column 20 ends in column 58, so 59 must still have the
      // screen's background.
      EXPECT_EQ(con.CellAt(58, row).back, 5);
      EXPECT_EQ(con.CellAt(59, row).back, layout.ScreenBack);
      EXPECT_EQ(Text(1, 25, 66), m.help(i));
      EXPECT_EQ(con.CellAt(1, 25).color, layout.BrightColor);
      EXPECT_EQ(con.CellAt(1, 25).back, layout.HelpBack);

      // Painted plain straight after the highlight, as a menu does when the selection moves on;
      // the help on row 25 has to survive until the next item replaces it.
      m.paint(con, layout, i, 0);
      EXPECT_EQ(Text(20, row, 39), m.item(i));
      EXPECT_EQ(con.CellAt(20, row).color, layout.BrightColor);
      EXPECT_EQ(con.CellAt(20, row).back, layout.ScreenBack);
      EXPECT_EQ(Text(1, 25, 66), m.help(i)) << "plain leaves the help";
    }
  }
}

TEST_F(PaintersTest, HelpLineLandsOnRow25EvenInAnotherWindow) {
  ShowHelpLine(con, layout, "x");  // window now rows 1-23
  // Row 25 lies outside the window ShowHelpLine leaves, so the whole screen is set again before
  // the menu item is painted.
  con.SetWindow(1, 1, 80, 25);
  PaintMainItem(con, layout, 2, kHighlighted);
  EXPECT_EQ(Text(1, 25, 66), MainHelpText(2));
}

struct TableCase {
  const char* name;
  void (*paint)(Console&, ScreenLayout&, int, int);
  // A pointer to the member lets the loop set whichever table's index the painter will read.
  std::int16_t ScreenLayout::*index;
  int count;
  int col;
  // This is the table's Top - 1: 2 for a Top of 3, 12 for the times with a Top of 13.
  int first_screen_row;  // where row 0 stands
  const std::string& (*label)(int);
  const std::string& (*description)(int);
};

const TableCase kTables[] = {
    {"coefficients", PaintCoefRow, &ScreenLayout::CoefIndex, 20, 5, 2,
     CoefficientLabel, CoefficientDescription},
    {"initial values", PaintInitRow, &ScreenLayout::InitIndex, 8, 45, 2,
     InitialValueLabel, InitialValueDescription},
    {"times", PaintTimeRow, &ScreenLayout::TimeIndex, 4, 45, 12, TimeLabel,
     TimeDescription},
};

TEST_F(PaintersTest, TableRowHighlightedThenPlainLeavesRow23AsItWas) {
  for (const TableCase& t : kTables) {
    for (int i = 0; i < t.count; ++i) {
      SCOPED_TRACE(std::string(t.name) + " row " + std::to_string(i));
      // Set before painting, since the row's place is computed from the index and not from the
      // argument i.
      layout.*t.index = static_cast<std::int16_t>(i);
      const int row = t.first_screen_row + i;
      const int length = static_cast<int>(t.label(i + 1).size());

      t.paint(con, layout, i, kHighlighted);
      // CurrentRow runs two ahead of the screen row the label stands on.
      EXPECT_EQ(layout.CurrentRow, row + 2);
      EXPECT_EQ(Text(t.col, row, length), t.label(i + 1));
      // The blank is the label's own first character, so these cells check the colours under it.
      EXPECT_EQ(con.CellAt(t.col, row), (Cell{' ', 15, 2}));
      EXPECT_EQ(con.CellAt(t.col + length - 1, row).back, 2);
      EXPECT_EQ(con.CellAt(t.col + length, row).back, layout.ScreenBack);
      // Kept from the highlighted pass and compared again after the plain one, which must not
      // touch row 23.
      const std::string help = con.RowText(23);
      EXPECT_EQ(help.substr(0, t.description(i + 1).size()),
                t.description(i + 1));

      t.paint(con, layout, i, 0);
      EXPECT_EQ(Text(t.col, row, length), t.label(i + 1));
      EXPECT_EQ(con.CellAt(t.col, row), (Cell{' ', 4, 3}));
      EXPECT_EQ(con.RowText(23), help);
      EXPECT_EQ(con.CellAt(1, 23).color, layout.HelpColor);
    }
  }
}

TEST_F(PaintersTest, TableRowFollowsTheCurrentIndexForItsPlace) {
  // The place comes from the table's current index and the texts from i;
  // callers keep them equal, so a painter given another i shows that
  // row's label on the current index's row.
  layout.TimeIndex = 2;
  PaintTimeRow(con, layout, 0, 0);
  // TimeTop 13 plus 1 plus index 2 is 16, so the label stands on screen row 14, while its text is
  // that of row 0, label 1.
  EXPECT_EQ(layout.CurrentRow, 13 + 1 + 2);
  EXPECT_EQ(Text(45, 14, 10), TimeLabel(1).substr(0, 10));
}

TEST_F(PaintersTest, EachSchemePointCellStandsAtItsColumnAndRow) {
  struct Place {
    int col, row;
  };
  // Places are written out here and not taken from the table under test; slot 0 is filler so that
  // k can index directly.
  const Place kPlaces[kSchemePointCount + 1] = {
      {0, 0},  {2, 8},  {7, 8},   {11, 8},  {14, 8},  {17, 8},
      {21, 2}, {21, 4}, {21, 8},  {22, 18}, {23, 6},  {23, 10},
      {24, 8}, {28, 8}, {29, 16}, {38, 14}, {54, 12}, {60, 8},
      {62, 5}, {63, 8}, {68, 8},  {73, 8},  {77, 8}};
  con.SetWindow(1, 23, 80, 23);
  con.SetTextBackground(layout.HelpBack);
  con.ClearWindow();
  // Marks columns 65 to 79, just beyond the 64 characters of a description.
  con.GotoXY(65, 1);
  // Not up to column 80: a character there would scroll the one-row window.
  con.Write(std::string(15, 'X'));
  con.SetWindow(1, 1, 80, 25);
  for (int k = 1; k <= kSchemePointCount; ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const auto [col, row] = kPlaces[k];
    EXPECT_EQ(SchemePointCol(k), col);
    EXPECT_EQ(SchemePointRow(k), row);
    MarkSchemePoint(con, layout, k, 0);
    // Plain comes first, so the blue cell checked next can only come from the highlighted call.
    EXPECT_EQ(con.CellAt(col, row), (Cell{' ', 4, 2}));
    MarkSchemePoint(con, layout, k, kHighlighted);
    EXPECT_EQ(con.CellAt(col, row), (Cell{' ', 4, 1}));
    EXPECT_EQ(con.RowText(23).substr(0, 64), SchemePointDescription(k));
    EXPECT_EQ(con.CellAt(1, 23).color, 1);
    EXPECT_EQ(con.CellAt(1, 23).back, layout.HelpBack);
    // The description overwrites the row; it does not clear it.
    EXPECT_EQ(con.RowText(23).substr(64, 15), std::string(15, 'X'));
  }
}

}  // namespace
}  // namespace lodex
