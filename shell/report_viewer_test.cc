#include "shell/report_viewer.h"

#include <string>
#include <vector>

#include "common/cp866.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

// Characters, not bytes, of a UTF-8 text.
int Utf8Length(const std::string& utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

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
  // Shows the report, presses the keys of `moves`, then Esc: 'd' and 'u'
  // the arrows down and up, 'n' and 'p' PgDn and PgUp, 'r' and 'l' the
  // arrows right and left, 'h' and 'e' Home and End, 'H' and 'E' Ctrl-Home
  // and Ctrl-End, 'f' F3, 'g' and 'G' themselves.
  void View(std::string_view moves) {
    for (char m : moves) {
      switch (m) {
        case 'd':
          con_.QueueExtended(kExtDown);
          break;
        case 'u':
          con_.QueueExtended(kExtUp);
          break;
        case 'n':
          con_.QueueExtended(kExtPageDown);
          break;
        case 'p':
          con_.QueueExtended(kExtPageUp);
          break;
        case 'r':
          con_.QueueExtended(kExtRight);
          break;
        case 'l':
          con_.QueueExtended(kExtLeft);
          break;
        case 'h':
          con_.QueueExtended(kExtHome);
          break;
        case 'e':
          con_.QueueExtended(kExtEnd);
          break;
        case 'H':
          con_.QueueExtended(kExtCtrlHome);
          break;
        case 'E':
          con_.QueueExtended(kExtCtrlEnd);
          break;
        case 'f':
          con_.QueueExtended(kExtF3);
          break;
        default:
          con_.QueueKey(m);
          break;
      }
    }
    con_.QueueKey(kKeyEsc);
    ShowReport(state_);
    EXPECT_EQ(con_.KeysLeft(), 0);
  }
  // The 73 text columns of a window row, trailing blanks cut.
  std::string TextRow(int window_row) const {
    std::string text = con_.RowText(kFirstRow + window_row - 1).substr(4, 73);
    return Cp866ToUtf8(text.erase(text.find_last_not_of(' ') + 1));
  }
  // The window's last column on a row: the mark of a line that goes on.
  bool Marked(int window_row) const {
    return con_.CellAt(78, kFirstRow + window_row - 1).ch == '>';
  }
  // The report line in the window's first row, 0 when it is blank.
  int Top() const {
    const std::string first = WindowRow(1);
    return first.empty() ? 0 : std::stoi(first.substr(5));
  }
};

// Lines stay whole (the window shifts sideways to show the rest); a TAB
// reaches the next multiple of 8 and every other control byte, a CR inside
// a line among them, is one blank.
TEST_F(ReportViewerTest, SplitKeepsEveryLineWholeAndShowable) {
  const std::string long_line(300, 'x');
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
      {long_line + "\r\nnext\r\n", {long_line, "next"}},
      {"\tA\r\n", {"        A"}},
      {"abc\tB", {"abc     B"}},
      {"12345678\tC\t", {"12345678        C       "}},
      {"a\rb\x1b[2J\x7f\x01"
       "c",
       {"a b [2J  c"}},
      {"\xae\xaf", {"\xae\xaf"}},  // CP866 letters stay what they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitReportLines(c.content), c.lines) << c.content;
  }
}

TEST_F(ReportViewerTest, PaintsTitleHintsAndHelpRow) {
  WriteReport(3);
  View("");
  EXPECT_EQ(Row(2), "    ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS");
  EXPECT_EQ(Row(22),
            "    <Esc> - Выход       <F3> - Показатели качества / результаты");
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

// The window takes every row the terminal has beyond the frame: 16 lines
// at 24 rows, 42 at 50, and Ctrl-End puts the report's last line in its
// last row; the hints and the help row move down with it.
TEST_F(ReportViewerTest, TheWindowGrowsWithTheScreen) {
  struct Case {
    int rows, page;
  };
  for (const Case c : {Case{24, 16}, Case{50, 42}, Case{120, 112}}) {
    SCOPED_TRACE(c.rows);
    con_.SetDisplayRows(c.rows);
    WriteReport(657);
    View("E");
    EXPECT_EQ(WindowRow(c.page), "line 657");
    EXPECT_EQ(WindowRow(1), "line " + std::to_string(657 - c.page + 1));
    const std::string position =
        "строка " + std::to_string(657 - c.page + 1) + " из 657";
    EXPECT_NE(Row(kFirstRow + c.page).find(position), std::string::npos);
    EXPECT_EQ(Row(c.rows - 3).rfind("    <Esc> - Выход", 0), 0u);
    EXPECT_EQ(Row(c.rows).rfind(" Используйте <ArrowUp>", 0), 0u);
    View("n");
    EXPECT_EQ(WindowRow(1), "line " + std::to_string(1 + c.page));
  }
}

// The terminal grows while the report is shown: the window takes the new
// rows at once, and the last page still ends on the last line.
TEST_F(ReportViewerTest, AResizeRepaintsForTheNewRows) {
  WriteReport(100);
  con_.QueueExtended(kExtCtrlEnd);
  con_.QueueResize(40);
  con_.QueueKey(kKeyEsc);
  ShowReport(state_);
  EXPECT_EQ(WindowRow(32), "line 100");
  EXPECT_EQ(WindowRow(1), "line 69");
  EXPECT_EQ(Row(40).rfind(" Используйте <ArrowUp>", 0), 0u);
}

TEST_F(ReportViewerTest, LongLinesShowTheirFirst73CharactersAndAMark) {
  std::string digits;
  for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
  WriteFile("lodex.ans", digits + "\r\nsecond\r\n" + std::string(73, 'z') +
                             "\r\n" + std::string(74, 'w'));
  View("");
  EXPECT_EQ(TextRow(1), digits.substr(0, 73));
  EXPECT_EQ(TextRow(2), "second");
  EXPECT_EQ(TextRow(3), std::string(73, 'z'));
  EXPECT_EQ(TextRow(4), std::string(73, 'w'));
  EXPECT_EQ(TextRow(5), "");
  // Only the lines that go on past the window are marked, in white on the
  // window's cyan.
  EXPECT_TRUE(Marked(1));
  EXPECT_FALSE(Marked(2));
  EXPECT_FALSE(Marked(3));
  EXPECT_TRUE(Marked(4));
  EXPECT_EQ(con_.CellAt(78, kFirstRow).color, 15);
  EXPECT_EQ(con_.CellAt(78, kFirstRow).back, 3);
  EXPECT_EQ(Row(21), std::string(65, ' ') + "строка 1 из 4");
}

// Right and Left move by 8 columns; End stops where the longest line ends in
// the window's last text column, Home goes back to the start. Every row
// shows the same columns, so a short line goes blank when shifted past.
TEST_F(ReportViewerTest, ShiftsSidewaysWithinTheLongestLine) {
  std::string digits;  // column c (1-based) holds the digit (c - 1) % 10
  for (int i = 0; i < 250; ++i) digits += static_cast<char>('0' + i % 10);
  WriteFile("lodex.ans", digits + "\r\nshort\r\n" + digits.substr(0, 100));
  struct Case {
    std::string moves;
    int left;  // the shift: text column 1 shows line column left + 1
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"r", 8},
      {"rrr", 24},
      {"rrl", 8},
      {"l", 0},
      {"rrlll", 0},
      {"e", 177},
      {"er", 177},
      {"el", 169},
      {"eh", 0},
      {std::string(30, 'r'), 177},
  };
  for (const Case& c : cases) {
    View(c.moves);
    EXPECT_EQ(TextRow(1), digits.substr(c.left, 73)) << c.moves;
    EXPECT_EQ(TextRow(2), c.left == 0 ? "short" : "") << c.moves;
    EXPECT_EQ(Marked(1), c.left + 73 < 250) << c.moves;
    EXPECT_EQ(Marked(3), c.left + 73 < 100) << c.moves;
    const std::string position =
        c.left == 0 ? "строка 1 из 3"
                    : "строка 1 из 3, столбец " + std::to_string(c.left + 1);
    EXPECT_EQ(Row(21), std::string(78 - Utf8Length(position), ' ') + position)
        << c.moves;
  }
}

// PgDn and PgUp move by the window's 17 rows, Ctrl-End, End's neighbour G
// and Ctrl-Home, g to the last and the first page; none leaves the report.
TEST_F(ReportViewerTest, PagesAndJumpsStayWithinTheReport) {
  struct Case {
    int lines;
    std::string moves;
    int top;
  };
  const std::vector<Case> cases = {
      {100, "n", 18},   {100, "nn", 35}, {100, "nnnnnn", 84}, {100, "np", 1},
      {100, "nnp", 18}, {100, "p", 1},   {100, "E", 84},      {100, "G", 84},
      {100, "EH", 1},   {100, "Gg", 1},  {100, "Gd", 84},     {100, "Gu", 83},
      {10, "n", 1},     {10, "E", 1},    {10, "G", 1},        {0, "nEG", 0},
  };
  for (const Case& c : cases) {
    WriteReport(c.lines);
    View(c.moves);
    EXPECT_EQ(Top(), c.top) << c.lines << " " << c.moves;
    const std::string position =
        "строка " + std::to_string(c.top) + " из " + std::to_string(c.lines);
    EXPECT_EQ(Row(21), std::string(78 - Utf8Length(position), ' ') + position)
        << c.lines << " " << c.moves;
  }
}

// A report written with TABs and stray control bytes keeps every row in
// its place: nothing moves the cursor or leaves the window.
TEST_F(ReportViewerTest, ControlCharactersShowAsBlanks) {
  WriteFile("lodex.ans", "a\tb\rc\r\n\x1b[H\x07x\x08y\r\nthird\r\n");
  View("");
  EXPECT_EQ(TextRow(1), "a       b c");
  EXPECT_EQ(TextRow(2), " [H x y");
  EXPECT_EQ(TextRow(3), "third");
  EXPECT_EQ(con_.Bells(), 0);
  EXPECT_EQ(Row(2), "    ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS");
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

// F3 turns to the quality figures beside the report, from their first
// line, and back to the report; without the file the window names it.
TEST_F(ReportViewerTest, F3TurnsBetweenTheReportAndTheFigures) {
  const std::string report_title =
      "    ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS";
  const std::string figures_title =
      "    ПОКАЗАТЕЛИ КАЧЕСТВА ИЗ ФАЙЛА LODEX.FIG";
  WriteReport(30);
  WriteFile("lodex.fig", Cp866("ПОКАЗАТЕЛИ\r\nx1\r\n"));
  View("ddf");
  EXPECT_EQ(Row(2), figures_title);
  EXPECT_EQ(WindowRow(1), "ПОКАЗАТЕЛИ");
  EXPECT_EQ(WindowRow(2), "x1");
  EXPECT_EQ(WindowRow(3), "");
  EXPECT_EQ(Row(21), std::string(65, ' ') + "строка 1 из 2");
  View("fdf");
  EXPECT_EQ(Row(2), report_title);
  EXPECT_EQ(Top(), 1);
  std::filesystem::remove(Path("lodex.fig"));
  View("f");
  EXPECT_EQ(WindowRow(1),
            "Ошибка чтения файла " + Path("lodex.fig").string().substr(0, 53));
}

// Before the first analysis there is no report: the viewer says so and what
// to do, and its key (F2 here, both halves) only closes the note.
TEST_F(ReportViewerTest, NoReportYetSaysToRunTheAnalysis) {
  state_.paths.report_file = Path("missing.ans");
  con_.QueueExtended(kExtF2);
  ShowReport(state_);
  EXPECT_EQ(Row(1), "Анализа еще не было: отчета lodex.ans нет.");
  EXPECT_EQ(Row(2),
            "Выполните АНАЛИЗ СИСТЕМЫ в главном меню, затем ПРОСМОТР "
            "РЕЗУЛЬТАТОВ.");
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(ReportViewerTest, UnreadableReportShowsItsPathAndWaits) {
  std::filesystem::create_directory(Path("unreadable.ans"));
  state_.paths.report_file = Path("unreadable.ans");
  con_.QueueKey(kKeyEnter);
  ShowReport(state_);
  EXPECT_EQ(Row(1), "Ошибка чтения файла " + Path("unreadable.ans").string() +
                        ": это каталог");
  EXPECT_EQ(con_.RowBacks(1), std::string(80, '5'));
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(con_.KeysLeft(), 1);  // the key stays for the menu
}

}  // namespace
}  // namespace lodex
