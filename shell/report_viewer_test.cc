#include "shell/report_viewer.h"

#include <string>
#include <vector>

#include "common/cp866.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

// The window shows report lines on screen rows 4 to 20, columns 5 to 78.
constexpr int kFirstRow = 4;
constexpr int kLastRow = 20;

class ReportViewerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
  }
  void WriteReport(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i)
      text += "line " + std::to_string(i) + "\r\n";
    WriteFile("lodex.ans", text);
  }
  // The text of a window row: columns 5 to 78, trailing blanks cut.
  std::string WindowRow(int window_row) const {
    std::string text = con_.RowText(kFirstRow + window_row - 1).substr(4, 74);
    return Cp866ToUtf8(text.erase(text.find_last_not_of(' ') + 1));
  }
  // Shows the report, presses the arrows ('d' down, 'u' up), then Esc.
  void View(std::string_view moves) {
    for (char m : moves) con_.QueueExtended(m == 'd' ? kExtDown : kExtUp);
    con_.QueueKey(kKeyEsc);
    ASSERT_TRUE(ShowReport(state_).ok());
    EXPECT_EQ(con_.KeysLeft(), 0);
  }
  // The report line in the window's first row, 0 when it is blank.
  int Top() const {
    const std::string first = WindowRow(1);
    return first.empty() ? 0 : std::stoi(first.substr(5));
  }
};

TEST_F(ReportViewerTest, SplitKeepsEveryLineAndCutsAt73) {
  const std::string long_line(100, 'x');
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\r\nb\n", {"a", "", "b"}},
      {long_line + "\r\nnext\r\n", {std::string(73, 'x'), "next"}},
      {std::string(73, 'y') + "\r\n", {std::string(73, 'y')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitReportLines(c.content), c.lines) << c.content;
  }
}

TEST_F(ReportViewerTest, PaintsTitleHintsAndHelpRow) {
  WriteReport(3);
  View("");
  EXPECT_EQ(Row(2), "    ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS");
  EXPECT_EQ(Row(22), "    <Esc> - Выход");
  EXPECT_EQ(Row(25),
            " Используйте <ArrowUp> и <ArrowDn> для работы с таблицами");
  // White on magenta for the title and "<Esc> ", black for "- Выход"; the
  // key names white, the rest red, the whole help row cyan.
  EXPECT_EQ(con_.RowBacks(2), std::string(80, '5'));
  EXPECT_EQ(con_.RowColors(2).substr(4, 39), std::string(39, 'F'));
  EXPECT_EQ(con_.RowColors(22).substr(4, 13), "FFFFFF0000000");
  EXPECT_EQ(con_.RowBacks(25), std::string(80, '3'));
  EXPECT_EQ(con_.RowColors(25).substr(0, 34), std::string(12, '4') +
                                                  std::string(10, 'F') + "44" +
                                                  std::string(10, 'F'));
  // The window: red on cyan, 74 columns from column 5, rows 4 to 20.
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    EXPECT_EQ(con_.RowBacks(row),
              std::string(4, '5') + std::string(74, '3') + "55")
        << row;
  }
  EXPECT_EQ(con_.RowBacks(3), std::string(80, '5'));
  EXPECT_EQ(con_.RowBacks(21), std::string(80, '5'));
  EXPECT_EQ(con_.CellAt(5, kFirstRow).color, 4);
  EXPECT_TRUE(state_.ReportLines.empty());
}

// With 17 lines or fewer the whole report stands still; with n of 18 or
// more, down stops with line n in the last row and up with line 1 first.
TEST_F(ReportViewerTest, ScrollsWithinTheReportOnly) {
  struct Case {
    int lines;
    std::string moves;
    int top;
  };
  const std::vector<Case> cases = {
      {5, "d", 1},
      {17, "dddd", 1},
      {17, "u", 1},
      {18, "d", 2},
      {18, "ddddd", 2},
      {18, "ddu", 1},
      {18, "uuu", 1},
      {40, std::string(30, 'd'), 24},
      {40, std::string(30, 'd') + "u", 23},
      {40, std::string(30, 'd') + std::string(30, 'u'), 1},
  };
  for (const Case& c : cases) {
    WriteReport(c.lines);
    View(c.moves);
    EXPECT_EQ(Top(), c.top) << c.lines << " " << c.moves;
    const int last_shown = std::min(c.lines, c.top + 16);
    const int last_row = last_shown - c.top + 1;
    EXPECT_EQ(WindowRow(last_row), "line " + std::to_string(last_shown))
        << c.lines << " " << c.moves;
    for (int r = last_row + 1; r <= 17; ++r) {
      EXPECT_EQ(WindowRow(r), "") << c.lines << " row " << r;
    }
  }
}

TEST_F(ReportViewerTest, LongLinesShowTheirFirst73Characters) {
  std::string digits;
  for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
  WriteFile("lodex.ans", digits + "\r\nsecond\r\n" + std::string(80, 'z'));
  View("");
  EXPECT_EQ(WindowRow(1), digits.substr(0, 73));
  EXPECT_EQ(WindowRow(2), "second");
  EXPECT_EQ(WindowRow(3), std::string(73, 'z'));
  EXPECT_EQ(WindowRow(4), "");
}

TEST_F(ReportViewerTest, EmptyReportLeavesTheWindowBlank) {
  WriteFile("lodex.ans", "");
  View("dud");
  for (int r = 1; r <= 17; ++r) EXPECT_EQ(WindowRow(r), "") << r;
}

// The second viewing reads the file again: nothing of the longer first
// report is left over.
TEST_F(ReportViewerTest, AReportThatShrankShowsNoLeftovers) {
  WriteReport(30);
  View("ddd");
  ASSERT_EQ(Top(), 4);
  WriteFile("lodex.ans", "short 1\r\nshort 2\r\n");
  View("dd");
  EXPECT_EQ(WindowRow(1), "short 1");
  EXPECT_EQ(WindowRow(2), "short 2");
  for (int r = 3; r <= 17; ++r) EXPECT_EQ(WindowRow(r), "") << r;
}

TEST_F(ReportViewerTest, HoldsAReportOfAnyLength) {
  WriteReport(1000);
  View(std::string(990, 'd'));
  EXPECT_EQ(Top(), 984);
  EXPECT_EQ(WindowRow(17), "line 1000");
}

TEST_F(ReportViewerTest, UnreadableReportShowsItsPathAndWaits) {
  state_.paths.report_file = Path("missing.ans");
  con_.QueueKey(kKeyEnter);
  ASSERT_TRUE(ShowReport(state_).ok());
  EXPECT_EQ(Row(1), "Ошибка чтения файла " + Path("missing.ans").string());
  EXPECT_EQ(con_.RowBacks(1), std::string(80, '5'));
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(con_.KeysLeft(), 1);  // the key stays for the menu
}

}  // namespace
}  // namespace lodex
