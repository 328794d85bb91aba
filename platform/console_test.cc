/*
 * Checks a scripted text console against exact screen rows, colours, cursor positions and key
 * results. Tests with many variants keep them in tables of closures and run each on a new
 * ScriptedConsole, so no screen or key state passes from one entry to the next. Keys are queued
 * before the call that reads them, because a read on an empty queue throws ScriptExhausted instead
 * of waiting. Coordinates count from 1: GotoXY counts from the window's corner, while RowText and
 * CellAt count from the screen's. Text is held as CP866, one byte a cell.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "platform/scripted_console.h"

namespace lodex {
namespace {

// Each case drives a fresh 80 x 25 console and states rows it must show,
// as text from a column on, so a wrong wrap, scroll or clear shows as text.
struct RowExpect {
  int row;
  int col;
  std::string utf8;
};

struct SemanticsCase {
  const char* name;
  std::function<void(ScriptedConsole&)> run;
  std::vector<RowExpect> rows;
};

// Leaves the full-screen window set, so a case must set its own window after calling this.
void Fill(ScriptedConsole& con, char c) {
  con.SetWindow(1, 1, 80, 25);
  for (int row = 1; row <= 25; ++row) {
    con.GotoXY(1, row);
    // The bottom row gets 79 characters because writing its 80th cell would scroll the screen at
    // once and lose the first row; cell (80, 25) therefore stays blank.
    con.Write(std::string(row == 25 ? 79 : 80, c));
  }
}

const std::vector<SemanticsCase>& Cases() {
  static const std::vector<SemanticsCase> cases = {
      {"clearing a window clears only inside it",
       [](ScriptedConsole& con) {
         Fill(con, '.');
         con.SetWindow(3, 2, 6, 3);
         // Clearing also homes the cursor to the window's corner, so "ab" lands in columns 3 and 4
         // of row 2, over the blanks.
         con.ClearWindow();
         con.Write("ab");
       },
       {{1, 1, "....."}, {2, 1, "..ab  ."}, {3, 1, "..    ."}, {4, 1, "...."}}},
      {"an invalid window leaves the current one",
       [](ScriptedConsole& con) {
         con.SetWindow(3, 2, 6, 3);
         // Each of the three calls breaks one bound: column 81 of 80, left 5 past right 4, row 26
         // of 25. The "x" at column 3, row 2 shows that the first window is still in force.
         con.SetWindow(1, 1, 81, 25);
         con.SetWindow(5, 5, 4, 6);
         con.SetWindow(1, 20, 80, 26);
         con.Write("x");
       },
       {{2, 1, "  x"}}},
      {"goto outside the window is ignored",
       [](ScriptedConsole& con) {
         con.SetWindow(3, 2, 6, 3);
         // The window is 4 wide and 2 high, so (2, 2) is screen column 4, row 3. The next two
         // calls miss it by one column and by one row, and the cursor must stay put.
         con.GotoXY(2, 2);
         con.GotoXY(5, 1);
         con.GotoXY(1, 3);
         con.Write("y");
       },
       {{3, 1, "   y"}}},
      {"text wraps at the window's right edge",
       [](ScriptedConsole& con) {
         con.SetWindow(3, 2, 6, 4);
         // Ten letters in a window four wide split 4 + 4 + 2; the blanks expected around them show
         // that nothing spills past either edge.
         con.Write("abcdefghij");
       },
       {{2, 1, "  abcd "}, {3, 1, "  efgh "}, {4, 1, "  ij  "}}},
      {"a line break at the bottom scrolls the window only",
       [](ScriptedConsole& con) {
         Fill(con, '.');
         con.SetWindow(3, 2, 6, 3);
         con.ClearWindow();
         con.WriteLine("one");
         // The window has two rows, so this line's break pushes "one" out at the top and leaves
         // the bottom row free for "3".
         con.WriteLine("two");
         con.Write("3");
       },
       {{1, 1, "......"},
        {2, 1, "..two ."},
        {3, 1, "..3   ."},
        {4, 1, "...."}}},
      {"the last cell of the window scrolls at once",
       [](ScriptedConsole& con) {
         con.SetWindow(1, 1, 4, 2);
         // Eight letters fill the 4 x 2 window exactly. The "h" scrolls without waiting for a
         // ninth letter, so "efgh" is already on row 1.
         con.Write("abcdefgh");
       },
       {{1, 1, "efgh"}, {2, 1, "    "}}},
      {"a line as wide as the window takes two rows with its break",
       [](ScriptedConsole& con) {
         con.SetWindow(1, 1, 4, 3);
         // The "d" in the last column has already moved the cursor to row 2; the line's own break
         // then moves it to row 3, leaving row 2 empty.
         con.WriteLine("abcd");
         con.Write("e");
       },
       {{1, 1, "abcd"}, {2, 1, "    "}, {3, 1, "e   "}}},
      {"CR, BS and LF move the cursor",
       [](ScriptedConsole& con) { con.Write("abc\rX\bY\nZ"); },
       {{1, 1, "Ybc "}, {2, 1, " Z "}}},
      {"Cyrillic and box drawing are one cell a character",
       [](ScriptedConsole& con) {
         con.GotoXY(5, 2);
         // Eight characters fill columns 5 to 12; the trailing space in the expected text checks
         // that column 13 is untouched.
         con.Write(Cp866("╔═Ввод═╗"));
       },
       {{2, 5, "╔═Ввод═╗ "}}},
  };
  return cases;
}

TEST(ConsoleSemanticsTest, WindowsClearingWrapAndScroll) {
  for (const SemanticsCase& c : Cases()) {
    ScriptedConsole con;
    c.run(con);
    for (const RowExpect& e : c.rows) {
      // Compare by characters: UTF-8 widths differ, the cells do not.
      const std::string expect = Cp866(e.utf8);
      // The CP866 length is the number of cells to compare, and e.col - 1 turns a column counted
      // from 1 into a string offset.
      EXPECT_EQ(
          Cp866ToUtf8(con.RowText(e.row).substr(e.col - 1, expect.size())),
          e.utf8)
          << c.name << ", row " << e.row << ":\n"
          << con.Dump();
    }
  }
}

TEST(ConsoleSemanticsTest, ColoursStayInForceAndClearingUsesThem) {
  ScriptedConsole con;
  con.SetTextColor(14);
  con.SetTextBackground(1);
  con.Write("ab");
  EXPECT_EQ(con.TextColor(), 14);
  EXPECT_EQ(con.TextBackground(), 1);
  con.Write("c");
  EXPECT_EQ(con.CellAt(3, 1), (Cell{'c', 14, 1}));
  con.SetTextColor(0x1F);     // only the low four bits count
  con.SetTextBackground(13);  // and three for the background
  con.SetWindow(10, 10, 12, 10);
  con.ClearWindow();
  // 0x1F is 31, whose low four bits give 15; 13 is binary 1101, whose low three bits give 5.
  EXPECT_EQ(con.CellAt(10, 10), (Cell{' ', 15, 5}));
  // Column 13 is just right of the window and keeps the default cell.
  EXPECT_EQ(con.CellAt(13, 10), Cell{});
  // A scrolled-in row takes the colours of the moment too.
  con.SetTextBackground(2);
  // Three letters fill the one-row window, so the "z" scrolls them all away and the row that comes
  // in is blank on background 2.
  con.Write("xyz");
  EXPECT_EQ(con.CellAt(11, 10), (Cell{' ', 15, 2}));
}

TEST(ConsoleSemanticsTest, PictureOfTwentyFiveLinesKeepsItsLastNineteen) {
  // The scheme editor's picture area: rows 24-43 of the 43-row mode.
  ScriptedConsole con;
  con.SetTextMode(TextMode::kColor80x43);
  con.SetWindow(1, 24, 80, 43);
  for (int line = 1; line <= 25; ++line) {
    con.WriteLine("line " + std::to_string(line));
  }
  EXPECT_EQ(con.RowText(24).substr(0, 7), "line 7 ");
  EXPECT_EQ(con.RowText(42).substr(0, 7), "line 25");
  EXPECT_EQ(con.RowText(43), std::string(80, ' '));
  // The row just above the window must stay blank, since scrolling may not push lines out of the
  // area.
  EXPECT_EQ(con.RowText(23), std::string(80, ' '));
}

TEST(ConsoleKeysTest, ExtendedKeysComeAsZeroThenTheCode) {
  ScriptedConsole con;
  con.QueueExtended(kExtUp);
  con.QueueKey(kKeyEnter);
  EXPECT_TRUE(con.KeyPressed());
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_TRUE(con.KeyPressed()) << "the code after the 0 is still waiting";
  EXPECT_EQ(con.ReadKey(), 72);
  EXPECT_EQ(con.ReadKey(), 13);
  EXPECT_FALSE(con.KeyPressed());
}

TEST(ConsoleKeysTest, WaitForKeyLeavesTheKeyQueued) {
  ScriptedConsole con;
  con.QueueKey(kKeyEsc);
  // Waiting twice shows that neither call takes the key; otherwise the second would throw on an
  // empty queue.
  con.WaitForKey();
  con.WaitForKey();
  EXPECT_EQ(con.KeysLeft(), 1);
  EXPECT_EQ(con.ReadKey(), 27);
}

TEST(ConsoleKeysTest, AwaitingAKeyThatIsNotQueuedFailsAtOnce) {
  ScriptedConsole con;
  con.Write("prompt");
  // With nothing queued, all three calls must throw, and the exception's text must contain what is
  // on the screen, here "prompt".
  for (auto read : std::vector<std::function<void()>>{
           [&] { con.ReadKey(); }, [&] { con.WaitForKey(); },
           [&] { con.ReadLine(); }}) {
    try {
      read();
      ADD_FAILURE() << "no exception";
    } catch (const ScriptExhausted& e) {
      EXPECT_NE(std::string(e.what()).find("prompt"), std::string::npos)
          << "the message shows the screen";
    }
  }
}

TEST(ConsoleLineInputTest, EditingKeys) {
  struct Case {
    const char* name;
    std::function<void(ScriptedConsole&)> keys;
    std::string line;  // UTF-8
    // The trailing spaces matter: they catch erased characters that are still showing.
    std::string echo;  // row 1 as it stands afterwards, from column 1
  };
  const Case kCases[] = {
      {"plain", [](auto& c) { c.QueueKeys("12.5\r"); }, "12.5", "12.5  "},
      {"backspace deletes the last", [](auto& c) { c.QueueKeys("12\b3\r"); },
       "13", "13   "},
      {"backspace on an empty line does nothing",
       [](auto& c) { c.QueueKeys("\b\b7\r"); }, "7", "7  "},
      {"Esc erases the typed line",
       [](auto& c) {
         // The literal is split because a hex escape takes in every hex digit after it: "\x1b4"
         // would be one escape, not Esc and "4".
         c.QueueKeys(
             "abc\x1b"
             "4\r");
       },
       "4", "4   "},
      {"function and cursor keys are ignored",
       [](auto& c) {
         c.QueueKey('1');
         c.QueueExtended(kExtLeft);
         c.QueueExtended(kExtF2);
         c.QueueKeys("2\r");
       },
       "12", "12 "},
      {"control keys are ignored",
       [](auto& c) {
         // Split for the same reason, as "b" is a hex digit too.
         c.QueueKeys(
             "a\t\x01"
             "b\r");
       },
       "ab", "ab "},
      {"typed Cyrillic arrives as CP866",
       [](auto& c) {
         c.QueueTyped("абв");
         c.QueueKey(kKeyEnter);
       },
       "абв", "абв "},
      {"empty line", [](auto& c) { c.QueueKey(kKeyEnter); }, "", "  "},
  };
  for (const Case& c : kCases) {
    ScriptedConsole con;
    con.SetTextColor(12);
    con.SetTextBackground(1);
    c.keys(con);
    EXPECT_EQ(Cp866ToUtf8(con.ReadLine()), c.line) << c.name;
    const std::string expect = Cp866(c.echo);
    EXPECT_EQ(Cp866ToUtf8(con.RowText(1).substr(0, expect.size())), c.echo)
        << c.name;
    EXPECT_EQ(con.WhereX(), 1) << c.name << ": Enter moves to the next row";
    EXPECT_EQ(con.WhereY(), 2) << c.name;
    // An empty line echoes nothing, so there is no typed cell whose colour could be checked.
    if (!c.line.empty()) {
      EXPECT_EQ(con.CellAt(1, 1).back, 1) << c.name << ": echo in colour";
    }
    EXPECT_EQ(con.KeysLeft(), 0) << c.name;
  }
}

TEST(ConsoleLineInputTest, EchoesAtTheCursorAndErasesOverAWrap) {
  ScriptedConsole con;
  con.SetWindow(10, 5, 13, 6);
  con.Write("ab");
  // The window covers columns 10 to 13. After "ab", "cd" ends row 5 and "ef" wraps to row 6, so
  // Esc has to erase back across the wrap yet spare "ab", which was not typed.
  con.QueueKeys("cdef");
  con.QueueKey(kKeyEsc);
  con.QueueKeys("x\r");
  EXPECT_EQ(con.ReadLine(), "x");
  EXPECT_EQ(con.RowText(5).substr(9, 4), "abx ");
  EXPECT_EQ(con.RowText(6).substr(9, 4), "    ");
}

TEST(ConsoleLineInputTest, EscOnAnEmptyLineLeavesOnlyWhenAskedTo) {
  ScriptedConsole con;
  // Typed text is erased first; the second Esc finds the line empty.
  con.QueueKeys("12\x1b\x1b");
  EXPECT_EQ(con.ReadLineOrEscape(), std::nullopt);
  EXPECT_EQ(con.RowText(1).substr(0, 3), "   ");
  EXPECT_EQ(con.WhereY(), 1) << "leaving does not end the row";
  con.QueueKeys(
      "\x1b"
      "5\r");
  // The Esc comes on an empty line, where ReadLineOrEscape would return nullopt; ReadLine goes on
  // and takes the "5".
  EXPECT_EQ(con.ReadLine(), "5") << "plain line input only erases";
  con.QueueKeys("7\r");
  EXPECT_EQ(con.ReadLineOrEscape(), std::optional<std::string>("7"));
}

// F1 while a line is typed calls the help that is set, and the typing goes
// on; without a help, and for other function keys, it is ignored.
TEST(ConsoleLineInputTest, F1CallsTheLineInputHelp) {
  ScriptedConsole con;
  int helped = 0;
  con.SetLineInputHelp([&] { ++helped; });
  con.QueueKeys("1");
  con.QueueExtended(kExtF1);
  con.QueueExtended(kExtF2);
  con.QueueKeys("2\r");
  EXPECT_EQ(con.ReadLineOrEscape(), std::optional<std::string>("12"));
  EXPECT_EQ(helped, 1);
  // An empty function removes the help; the next F1 is still taken from the queue but has no
  // effect.
  con.SetLineInputHelp({});
  con.QueueExtended(kExtF1);
  con.QueueKeys("3\r");
  EXPECT_EQ(con.ReadLine(), "3");
  EXPECT_EQ(helped, 1);
}

// The entries' line input starts from a text to edit and hands back the
// keys it is told to end on, with the line as it stands.
TEST(ConsoleLineInputTest, EditLineStartsFromATextAndEndsOnChosenKeys) {
  const auto up_only = [](int code) { return code == kExtUp; };
  struct Case {
    const char* name;
    const char* typed;  // the text the line starts with
    std::function<void(ScriptedConsole&)> keys;
    std::optional<std::string> text;
    // Zero when Enter or Esc ended the input.
    int end_key;
    int row_after;  // Enter ends the row, an ending key does not
  };
  const Case kCases[] = {
      {"Enter takes the text as given", "1,5",
       [](auto& c) { c.QueueKey(kKeyEnter); }, "1,5", 0, 2},
      {"the text is edited", "1,5", [](auto& c) { c.QueueKeys("\b\b25\r"); },
       "125", 0, 2},
      {"Up ends the line as it stands", "7",
       [](auto& c) {
         c.QueueKeys("8");
         c.QueueExtended(kExtDown);  // not an ending key: ignored
         c.QueueExtended(kExtUp);
       },
       "78", kExtUp, 1},
      {"Esc erases the given text, a second Esc leaves", "42",
       [](auto& c) { c.QueueKeys("\x1b\x1b"); }, std::nullopt, 0, 1},
  };
  for (const Case& c : kCases) {
    ScriptedConsole con;
    c.keys(con);
    // Two backspaces on "1,5" leave "1", and typing "25" makes "125": editing starts at the end of
    // the given text.
    const Console::EditedLine line = con.EditLine(c.typed, up_only);
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(line.end_key, c.end_key) << c.name;
    EXPECT_EQ(con.WhereY(), c.row_after) << c.name;
    // After leaving with Esc there is no text, so the check becomes that column 1 is blank.
    const std::string shown = c.text.value_or("");
    EXPECT_EQ(con.RowText(1).substr(0, shown.size() + 1), shown + " ")
        << c.name << ": the line shows what it gives";
    EXPECT_EQ(con.KeysLeft(), 0) << c.name;
  }
}

TEST(ConsoleLineInputTest, TakesAtMostTheLongestLine) {
  ScriptedConsole con;
  // The five nines past the limit are dropped without ending the line, and Enter is still accepted
  // after them.
  con.QueueKeys(std::string(Console::kMaxLineLength + 5, '9'));
  con.QueueKey(kKeyEnter);
  EXPECT_EQ(con.ReadLine(), std::string(Console::kMaxLineLength, '9'));
}

TEST(ConsoleModeTest, ModeSwitchClearsResetsAndShowsTheCursor) {
  struct Case {
    TextMode mode;
    int rows;
    std::uint16_t cursor;
  };
  for (const Case& c : {Case{TextMode::kColor80x43, 43, kCursorColor},
                        Case{TextMode::kColor80x25, 25, kCursorColor},
                        Case{TextMode::kMono80x25, 25, kCursorMono}}) {
    ScriptedConsole con;
    // Colour, window and cursor are all moved off their defaults first, so the checks below can
    // only pass if the switch resets them. The 80 x 25 colour entry shows that this holds even for
    // the mode already in force.
    con.SetTextBackground(3);
    con.ClearWindow();
    con.SetWindow(2, 2, 10, 10);
    con.SetCursorShape(kCursorHidden);
    con.SetTextMode(c.mode);
    EXPECT_EQ(con.Rows(), c.rows);
    EXPECT_EQ(con.CurrentWindow(), (Window{1, 1, 80, c.rows}));
    EXPECT_EQ(con.CursorShape(), c.cursor);
    EXPECT_TRUE(CursorShapeVisible(con.CursorShape()));
    EXPECT_EQ(con.CellAt(1, 1), Cell{});
    EXPECT_EQ(con.TextColor(), 7);
    EXPECT_EQ(con.TextBackground(), 0);
    // Switching modes does not change the remembered starting mode.
    EXPECT_EQ(con.ModeAtStart(), TextMode::kColor80x25);
  }
}

TEST(ConsoleModeTest, FortyThreeRowWindowOnlyInItsMode) {
  ScriptedConsole con;
  con.SetWindow(1, 1, 80, 43);
  // Row 43 does not exist in the 25-row mode, so the request is ignored and the full window stays.
  EXPECT_EQ(con.CurrentWindow(), (Window{1, 1, 80, 25}));
  con.SetTextMode(TextMode::kColor80x43);
  con.SetWindow(1, 24, 80, 43);
  EXPECT_EQ(con.CurrentWindow(), (Window{1, 24, 80, 43}));
}

}  // namespace
}  // namespace lodex
