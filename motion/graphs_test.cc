#include "motion/graphs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/graph_table.h"
#include "common/number_format.h"
#include "common/value_reader.h"
#include "motion/motion_test_support.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

class ShowGraphsTest : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    // The viewer's stand-in keeps, for its n-th start, its arguments and
    // every table and format file there is while it runs.
    WriteProgram("curvex",
                 "n=$(ls | grep -c '^args'); echo \"$@\" > args$n; "
                 "for f in lodex1.tab lodex1.fmt lodex1.fmz lodex.fmt "
                 "lodex.fmz; do [ -e $f ] && cp $f view$n.$f; done; exit 0");
  }
  std::string Seen(int n, const std::string& file) const {
    return ReadFile("view" + std::to_string(n) + "." + file);
  }
  bool Has(const std::string& name) const { return temp_.Has(name); }
  bool NoFormatFiles() const {
    return !Has("lodex1.fmt") && !Has("lodex1.fmz") && !Has("lodex.fmt") &&
           !Has("lodex.fmz");
  }
  void Choose221And5() {
    con_.QueueExtended(kExtLeft);
    con_.QueueKey(kKeyEnter);
    con_.QueueExtended(kExtRight);
    con_.QueueKey(kKeyEnter);
    for (int i = 0; i < 4; ++i) con_.QueueExtended(kExtRight);
    con_.QueueKey(kKeyEnter);
    con_.QueueExtended(kExtF2);
  }
};

TEST_F(ShowGraphsTest, SchemeTaskTwoPassesThenEsc) {
  CopyShippedData();
  Analyse();
  CountingEngine();
  WriteFile("lodex1.fmt", "left from before\r\n");
  Choose221And5();
  con_.QueueKey(kKeyEnter);  // second pass: point 1 alone
  con_.QueueExtended(kExtF2);
  con_.QueueKey(kKeyEsc);
  ShowGraphs(state_);
  EXPECT_EQ(con_.KeysLeft(), 0);
  // What was typed while each chart was up is dropped, not chosen with.
  EXPECT_EQ(con_.Discards(), 2);
  // One phased run for both passes.
  EXPECT_EQ(EngineRuns(), 2);
  EXPECT_EQ(ReadFile("args0"), "lodex1.tab\n");
  const std::string first = Seen(0, "lodex1.tab");
  EXPECT_EQ(first.substr(0, 60), std::string(10, ' ') + "t" +
                                     std::string(10, ' ') + " alpha_o" +
                                     "   M_d  " + std::string(8, ' ') +
                                     "  teta " + std::string(6, ' ') + "\r\n");
  // One line per motion table line: 20 + 20 + 50 for the times 0, 1, 2, 4.
  EXPECT_EQ(SplitLines(first).size(), 1u + 90u);
  EXPECT_EQ(Seen(0, "lodex1.fmt"),
            " (  1X,   G    19.10)\r\n"
            " ( 22X,   G    19.10)\r\n"
            " ( 43X,   G    19.10)\r\n"
            " ( 64X,   G    19.10)\r\n");
  EXPECT_EQ(Seen(0, "lodex1.fmz"),
            "        t ..........  1\r\n"
            "  alpha_o ..........  2\r\n"
            "    M_d   ..........  3\r\n"
            "    teta  ..........  4\r\n");
  // The second pass replaces the graph table and the format files.
  EXPECT_EQ(Seen(1, "lodex1.tab").substr(0, 44),
            std::string(10, ' ') + "t" + std::string(10, ' ') +
                std::string(8, ' ') + "  M_d  " + std::string(6, ' ') + "\r\n");
  EXPECT_EQ(Seen(1, "lodex1.fmz"),
            "        t ..........  1\r\n"
            "    M_d   ..........  2\r\n");
  EXPECT_EQ(ReadFile("lodex1.tab"), Seen(1, "lodex1.tab"));
  EXPECT_TRUE(NoFormatFiles());
  EXPECT_FALSE(Has("args2"));
  EXPECT_EQ(con_.Suspends(), 4);
  EXPECT_EQ(con_.Suspends(), con_.Resumes());
}

TEST_F(ShowGraphsTest, EscAtOnceShowsNothing) {
  CopyShippedData();
  Analyse();
  con_.QueueKey(kKeyEsc);
  ShowGraphs(state_);
  EXPECT_TRUE(Has("lodex.tab"));
  EXPECT_FALSE(Has("lodex1.tab"));
  EXPECT_FALSE(Has("args0"));
  EXPECT_TRUE(NoFormatFiles());
}

// Upper bidiagonal: distinct real roots on the diagonal, mostly zeros, so
// that even order 12 is analysed at once.
std::vector<std::vector<long double>> Bidiagonal(int n) {
  std::vector<std::vector<long double>> a(n, std::vector<long double>(n, 0));
  for (int i = 0; i < n; ++i) {
    a[i][i] = -0.5L * (i + 1);
    if (i + 1 < n) a[i][i + 1] = 0.75L;
  }
  return a;
}

TEST_F(ShowGraphsTest, EquationTaskOfOrderEightInTwoCharts) {
  WriteTask(
      EquationTask(Bidiagonal(8), {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 4}));
  Analyse();
  ShowGraphs(state_);
  std::string six = std::string(10, ' ') + "t" + std::string(10, ' ');
  for (int i = 1; i <= 5; ++i) six += " X(" + std::to_string(i) + ")   ";
  six += std::string(8, ' ') + "X(6)   " + std::string(6, ' ') + "\r\n";
  EXPECT_EQ(Seen(0, "lodex1.tab").substr(0, six.size()), six);
  const std::string two = std::string(10, ' ') + "t" + std::string(10, ' ') +
                          " X(7)   " + std::string(8, ' ') + "X(8)   " +
                          std::string(6, ' ') + "\r\n";
  EXPECT_EQ(Seen(1, "lodex1.tab").substr(0, two.size()), two);
  EXPECT_EQ(SplitLines(Seen(1, "lodex1.tab")).size(), 91u);
  EXPECT_FALSE(Has("args2"));
  EXPECT_EQ(Cp866ToUtf8(state_.DoneNote),
            "Записано: таблица движения lodex.tab, графиков lodex1.tab");
  // The terminal tells which states the chart shows and what the phases do.
  EXPECT_EQ(Row(2),
            "Показ 2 из 2: X(7)-X(8); при t_r X(8) := -X(8), при t_t X(7), "
            "X(8) := 0");
  // The format files describe the motion table while each chart runs.
  for (int n : {0, 1}) {
    const std::string columns = Seen(n, "lodex.fmt");
    EXPECT_EQ(columns.size(), 9u * 23);
    EXPECT_EQ(columns.substr(8 * 23), " (169X,   G    19.10)\r\n");
    EXPECT_EQ(Seen(n, "lodex.fmz").substr(25 * 8),
              "   X(8)   ..........  9\r\n");
  }
  EXPECT_TRUE(NoFormatFiles());
}

// The terminal names only the rules that change the motion: a rule whose
// interval is not there, or whose states are 0 already, changes nothing.
TEST_F(ShowGraphsTest, TheNoteNamesTheRulesThatTakeEffect) {
  // x3 of the first task stays 0: its decay has nothing to start from.
  const std::vector<std::vector<long double>> a = {
      {-1, 0.75L, 0}, {0, -2, 0.75L}, {0, 0, -3}};
  struct Case {
    std::vector<long double> x0;
    std::array<long double, 4> times;
    std::string rules;
  };
  const Case cases[] = {
      {{1, 1, 1},
       {0, 1, 2, 4},
       "при t_r X(3) := -X(3), при t_t X(2), X(3) := 0"},
      {{1, 1, 0}, {0, 1, 2, 4}, "при t_t X(2), X(3) := 0"},
      {{1, 1, 1}, {0, 1, 1, 4}, "при t_t X(2), X(3) := 0"},
      {{1, 1, 1}, {0, 1, 4, 4}, "при t_r X(3) := -X(3)"},
      {{1, 1, 1}, {0, 4, 4, 4}, "движение то же, что в отчёте"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    WriteTask(EquationTask(a, c.x0, c.times));
    Analyse();
    ShowGraphs(state_);
    EXPECT_EQ(Row(2), "Показ 1 из 1: X(1)-X(3); " + c.rules);
  }
}

// A scheme chart's signals have their figures in lodex.fig beside the
// states', of the same phased motion: alpha_o is x1, teta starts where the
// table does, and a second command writes the same file.
TEST_F(ShowGraphsTest, SchemeSignalsHaveTheirFiguresInTheFile) {
  CopyShippedData();
  Analyse();
  const std::string first_run = ReadFile("lodex.fig");
  Choose221And5();
  con_.QueueKey(kKeyEsc);
  ShowGraphs(state_);
  const std::string fig = ReadFile("lodex.fig");
  EXPECT_EQ(fig.substr(0, first_run.size()), first_run);
  const std::optional<PhasedFigures> read = ReadPhasedFigures(fig);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->curves.size(), 8u + 3u);
  EXPECT_EQ(read->curves[8].name, "alpha_o");
  EXPECT_EQ(read->curves[9].name, "M_d");
  EXPECT_EQ(read->curves[10].name, "teta");
  const StateFigures& x1 = read->curves[0].figures;
  const StateFigures& alpha = read->curves[8].figures;
  EXPECT_EQ(alpha.highest, x1.highest);
  EXPECT_EQ(alpha.highest_time, x1.highest_time);
  EXPECT_EQ(alpha.end, x1.end);
  const std::string table_text = Seen(0, "lodex1.tab");
  const std::vector<std::string_view> table = SplitLines(table_text);
  ASSERT_GT(table.size(), 1u);
  // The first data line: the time, alpha_o, M_d, teta in fields of 21.
  const auto teta = ParseReal(
      std::string(table[1].substr(63, 20))
          .substr(std::string(table[1].substr(63, 20)).find_first_not_of(' ')));
  ASSERT_TRUE(teta.has_value());
  EXPECT_NEAR(read->curves[10].figures.start, *teta, 1e-10L);

  Choose221And5();
  con_.QueueKey(kKeyEsc);
  ShowGraphs(state_);
  EXPECT_EQ(ReadFile("lodex.fig"), fig);
}

TEST_F(ShowGraphsTest, EquationTaskOfOrderTwelve) {
  WriteTask(EquationTask(Bidiagonal(12), std::vector<long double>(12, 1),
                         {0, 1, 2, 4}));
  Analyse();
  ShowGraphs(state_);
  // Two charts of six; the motion table has all twelve states.
  EXPECT_EQ(Seen(1, "lodex1.tab").substr(21, 8), " X(7)   ");
  EXPECT_FALSE(Has("args2"));
  // The longest such line, at order 12, still fits its row.
  EXPECT_EQ(Row(2),
            "Показ 2 из 2: X(7)-X(12); при t_r X(12) := -X(12), при t_t "
            "X(11), X(12) := 0");
  EXPECT_EQ(Table(12).size(), 90u);
  EXPECT_EQ(Seen(0, "lodex.fmt").substr(12 * 23), " (253X,   G    19.10)\r\n");
}

TEST_F(ShowGraphsTest, AFormatFileThatCannotBeWrittenIsTold) {
  CopyShippedData();
  Analyse();
  std::filesystem::create_directory(Path("lodex1.fmz"));
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtF2);
  con_.QueueKey(kKeyEnter);  // ends the message's wait, left for the menu
  ShowGraphs(state_);
  const std::string message =
      "    Ошибка записи файла " + Path("lodex1.fmz").string();
  EXPECT_EQ(Row(5).substr(0, message.size()), message);
  EXPECT_EQ(con_.KeysLeft(), 1);
  EXPECT_FALSE(Has("args0"));
  EXPECT_FALSE(Has("lodex1.fmt"));
  EXPECT_TRUE(std::filesystem::is_directory(Path("lodex1.fmz")));
}

TEST_F(ShowGraphsTest, AViewerThatCannotStartIsTold) {
  CopyShippedData();
  Analyse();
  std::filesystem::remove(Path("curvex"));
  con_.QueueExtended(kExtLeft);
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtF2);
  // The key that ends the message's wait is the next selection's.
  con_.QueueKey(kKeyEsc);
  ShowGraphs(state_);
  EXPECT_TRUE(NoFormatFiles());
  EXPECT_EQ(con_.KeysLeft(), 0);
  EXPECT_EQ(con_.Suspends(), 2);  // the two engine runs only
}

TEST_F(ShowGraphsTest, StartViewerClearsTheScreenAndTellsAFailedStart) {
  WriteAt(con_, 1, 1, 15, 5, "menu");
  StartViewer(state_, "1");
  EXPECT_EQ(ReadFile("args0"), "lodex1.tab\n");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(con_.RowBacks(1), std::string(80, '0'));
  std::filesystem::remove(Path("curvex"));
  con_.QueueKey(kKeyEnter);
  StartViewer(state_, "");
  EXPECT_EQ(Row(5), "    Невозможно запустить рабочий файл curvex");
  EXPECT_EQ(con_.RowColors(5).substr(4, 4), "FFFF");
  EXPECT_EQ(con_.RowBacks(5).substr(4, 4), "5555");
  EXPECT_EQ(con_.KeysLeft(), 1);
}

// A chart file the viewer could not write (an unwritable CURVEX_PNG) is
// told on the screen, the viewer's own report included; a run the user
// ended with Ctrl-C is not.
TEST_F(ShowGraphsTest, AViewerFailureIsToldOnTheScreen) {
  WriteProgram("curvex",
               "echo 'curvex: writing the PNG: Ошибка записи файла "
               "/x/chart.png: нет прав доступа' >&2; exit 2");
  con_.QueueKey(kKeyEnter);
  StartViewer(state_, "1");
  EXPECT_EQ(Row(5),
            "    График не записан или не показан: curvex завершился с кодом "
            "2");
  EXPECT_EQ(Row(6), "    Ошибка записи файла /x/chart.png: нет прав доступа");
  EXPECT_EQ(con_.KeysLeft(), 1);
  con_.ReadKey();
  WriteProgram("curvex", "echo 'curvex: interrupted' >&2; kill -INT $$");
  StartViewer(state_, "1");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(con_.KeysLeft(), 0);
}

TEST_F(ShowGraphsTest, WithoutAnAnalysisNothingIsShown) {
  CopyShippedData();
  // The menu's title stands where the message goes; none of it may show
  // through beside the message.
  WriteAt(con_, 28, 5, 15, 0, Cp866("РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ"));
  con_.QueueKey(kKeyEnter);
  ShowGraphs(state_);
  EXPECT_EQ(Row(5), "    Сначала выполните анализ системы");
  EXPECT_EQ(con_.KeysLeft(), 1);
  EXPECT_FALSE(Has("lodex.tab"));
}

// What is not a regular file at the name of a table is refused with a
// message that names it, and left as it was; nothing else changes either.
TEST_F(ShowGraphsTest, SpecialFilesAtTheTablesAreLeftAlone) {
  namespace fs = std::filesystem;
  WriteTask(EquationTask({{-1, 0}, {0, -2}}, {1, 1}, {0, 1, 2, 3}));
  Analyse();
  fs::create_directory(Path("elsewhere"));
  struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Kind kinds[] = {
      {"a FIFO",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"an empty directory",
       [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to /dev/null",
       [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"a link to a directory",
       [&](const fs::path& p) {
         fs::create_directory_symlink(Path("elsewhere"), p);
       }},
  };
  for (const char* table : {"lodex.tab", "lodex1.tab"}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " at " + table);
      fs::remove(Path("lodex.tab"));
      fs::remove(Path("lodex1.tab"));
      WriteFile("lodex.tab", "old motion table\r\n");
      fs::remove(Path(table));
      kind.make(Path(table));
      const fs::file_type type = fs::symlink_status(Path(table)).type();
      const std::string task = ReadFile("lodex.dat");
      const std::string motion = ReadFile("lodex.mot");
      const std::string report = ReadFile("lodex.ans");
      con_.QueueKey(kKeyEnter);
      ShowGraphs(state_);
      EXPECT_EQ(
          Row(5).rfind("    Ошибка записи файла " + Path(table).string(), 0),
          0u)
          << Row(5);
      while (con_.KeyPressed()) con_.ReadKey();
      EXPECT_EQ(fs::symlink_status(Path(table)).type(), type);
      EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
      EXPECT_EQ(ReadFile("lodex.dat"), task);
      EXPECT_EQ(ReadFile("lodex.mot"), motion);
      if (std::string(table) == "lodex.tab") {
        // Nothing of the command is put in place.
        EXPECT_EQ(ReadFile("lodex.ans"), report);
      }
      EXPECT_TRUE(NoFormatFiles());
      fs::remove(Path(table));
    }
  }
}

// A console that notes, at each wait for a key, the message rows.
class MessageWatchingConsole : public ScriptedConsole {
 public:
  void WaitForKey() override {
    std::vector<std::string> rows;
    for (int row = 5; row <= 8; ++row) {
      std::string text = RowUtf8(row);
      rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    shown.push_back(std::move(rows));
    ScriptedConsole::WaitForKey();
  }
  std::vector<std::vector<std::string>> shown;  // rows 5..8 at each wait
};

// A failed graphs command tells its failure once: one wait for a key, with
// the message's lines at the message place and nothing below them.
TEST_F(ShowGraphsTest, AFailureIsToldOnce) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<int> keys;  // < 0: an extended key
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {"no analysis",
       [&] { CopyShippedData(); },
       {kKeyEnter},
       {"    Сначала выполните анализ системы"}},
      {"a format file that cannot be written",
       [&] {
         CopyShippedData();
         Analyse();
         std::filesystem::create_directory(Path("lodex1.fmz"));
       },
       {kKeyEnter, -kExtF2, kKeyEnter},
       {"    Ошибка записи файла " + Path("lodex1.fmz").string()}},
      {"an equation task's graph table that cannot be written",
       [&] {
         WriteTask(EquationTask({{-1, 0}, {0, -2}}, {1, 1}, {0, 1, 2, 4}));
         Analyse();
         std::filesystem::create_directory(Path("lodex1.tab"));
       },
       {kKeyEnter},
       {"    Ошибка записи файла " + Path("lodex1.tab").string()}},
      {"a viewer that fails on its own",
       [&] {
         CopyShippedData();
         Analyse();
         WriteProgram("curvex",
                      "echo 'curvex: showing: no display' >&2; exit 2");
       },
       {kKeyEnter, -kExtF2, kKeyEsc},
       {"    График не записан или не показан: curvex завершился с кодом 2",
        "    no display"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"lodex1.fmz", "lodex1.tab"}) {
      std::filesystem::remove_all(Path(name));
    }
    WriteProgram("curvex", "exit 0");
    c.prepare();
    MessageWatchingConsole con;
    ShellState state(con);
    FillPaths(state);
    state.paths.engine = kEngine;
    for (int key : c.keys) {
      if (key < 0) {
        con.QueueExtended(-key);
      } else {
        con.QueueKey(key);
      }
    }
    ShowGraphs(state);
    ASSERT_EQ(con.shown.size(), 1u);
    const std::vector<std::string>& rows = con.shown[0];
    for (size_t i = 0; i < c.message.size(); ++i) {
      EXPECT_EQ(rows[i].substr(0, c.message[i].size()), c.message[i]) << i;
    }
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const std::string& row) {
                              return row.starts_with(c.message[0]);
                            }),
              1);
  }
}

// An equation task is shown six states to a chart, every state once: the
// viewer starts once per chart, each chart's table holds its states, and
// the last chart's note counts the charts.
TEST_F(ShowGraphsTest, EveryStateIsChartedOnce) {
  for (const int n : {2, 6, 7, 12}) {
    SCOPED_TRACE(n);
    for (int k = 0; std::filesystem::remove(Path("args" + std::to_string(k)));
         ++k) {
    }
    WriteTask(EquationTask(Bidiagonal(n), std::vector<long double>(n, 1),
                           {0, 1, 2, 4}));
    Analyse();
    ShowGraphs(state_);
    const int charts = (n + 5) / 6;
    EXPECT_FALSE(Has("args" + std::to_string(charts)));
    for (int k = 0; k < charts; ++k) {
      ASSERT_TRUE(Has("args" + std::to_string(k))) << k;
      const std::string table = Seen(k, "lodex1.tab");
      const std::string header(SplitLines(table)[0]);
      std::string states;
      for (int i = 6 * k + 1; i <= std::min(n, 6 * k + 6); ++i) {
        states += "X(" + std::to_string(i) + ")";
      }
      std::string named;
      for (size_t at = header.find("X("); at != std::string::npos;
           at = header.find("X(", at + 1)) {
        named += header.substr(at, header.find(')', at) - at + 1);
      }
      EXPECT_EQ(named, states) << k;
    }
    EXPECT_EQ(
        Row(2).substr(0, 32).find("Показ " + std::to_string(charts) + " из " +
                                  std::to_string(charts) + ": X(" +
                                  std::to_string(6 * charts - 5) + ")-X(" +
                                  std::to_string(n) + ")"),
        0u)
        << Row(2);
  }
}

constexpr long double kPi = 3.141592653589793238L;

// The real viewer on the graphs command's table and figures: it writes its
// frame as SVG and its points as CSV, one pair per start, and ends at once
// without a display or a terminal to wait on.
class ChartOfThePhasedMotionTest : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    WriteProgram(
        "curvex",
        "n=$(ls | grep -c '^chart.*svg'); unset DISPLAY "
        "WAYLAND_DISPLAY; CURVEX_SVG=chart$n.svg CURVEX_CSV=chart$n.csv"
        " exec '" CURVEX_PATH "' \"$@\" </dev/null >/dev/null 2>&1");
  }
  // The texts of the SVG, in UTF-8.
  std::string Svg(int n) const {
    return ReadFile("chart" + std::to_string(n) + ".svg");
  }
};

// x' = 100x grows to e^100 = 2.7e43, beyond the viewer's reals: the table
// holds the largest value the viewer reads in its place, the viewer draws
// the chart (and does not refuse the table), and the screen says so.
TEST_F(ChartOfThePhasedMotionTest, ValuesBeyondTheViewersRangeAreClamped) {
  WriteTask(EquationTask({{100, 0}, {0, -1}}, {1, 1}, {0, 1, 1, 1}));
  Analyse();
  ShowGraphs(state_);
  const std::string csv_text = ReadFile("chart0.csv");
  const std::vector<std::string_view> csv = SplitLines(csv_text);
  ASSERT_EQ(csv.size(), 1u + 140u + 1u);
  const std::string table = ReadFile("lodex1.tab");
  const std::string limit = FormatFixed(kGraphValueLimit, 20, 10);
  EXPECT_NE(table.find(limit), std::string::npos);
  EXPECT_EQ(table.find(FormatFixed(std::exp(100.0L), 20, 10)),
            std::string::npos);
  EXPECT_EQ(
      Row(3),
      "Значения больше 1.7E+38 по модулю показаны равными 1.7E+38 с их знаком");
}

// x1'' + 2 zeta wn x1' + wn^2 x1 = wn^2 u, u = x3 held at 1: the step of a
// damped pair with wn = 2, zeta = 0.3. Its peak is 1 + exp(-zeta pi /
// sqrt(1 - zeta^2)) = 1.3723 at pi / (wn sqrt(1 - zeta^2)) = 1.6467, which
// a table of 140 steps to t_k = 10 meets at 1.6429 only.
TEST_F(ChartOfThePhasedMotionTest, StepOfADampedPairShowsItsAnalyticPeak) {
  WriteTask(EquationTask({{0, 1, 0}, {-4, -1.2L, 4}, {0, 0, 0}}, {0, 0, 1},
                         {0, 10, 10, 10}));
  Analyse();
  const std::string first_run = ReadFile("lodex.fig");
  ShowGraphs(state_);
  const std::string svg = Svg(0);
  EXPECT_NE(svg.find(">Max= 1.37 T=1.65<"), std::string::npos) << svg;
  // The settling of x1 around its own final value, 1; x2 comes back to 0
  // and x3 stays, so neither settles.
  EXPECT_NE(svg.find(">Tp.p.="), std::string::npos);
  EXPECT_EQ(svg.find("не определено"), std::string::npos);
  // The time axis ends at t_k, and so do the curves.
  EXPECT_NE(svg.find(">10.000<"), std::string::npos);
  const std::string csv_text = ReadFile("chart0.csv");
  const std::vector<std::string_view> csv = SplitLines(csv_text);
  ASSERT_EQ(csv.size(), 1u + 140u + 1u);
  EXPECT_EQ(csv.back().substr(0, 3), "10,");
  // Nothing of the phases acts: the terminal says the motion is the
  // report's.
  EXPECT_EQ(Row(2), "Показ 1 из 1: X(1)-X(3); движение то же, что в отчёте");

  // lodex.fig keeps the first run's section as the analysis wrote it and
  // adds the phased motion's, whose x1 is the chart's peak.
  const std::string fig = ReadFile("lodex.fig");
  ASSERT_EQ(fig.substr(0, first_run.size()), first_run);
  const std::string phased = Cp866ToUtf8(fig.substr(first_run.size()));
  EXPECT_NE(phased.find("ПОКАЗАТЕЛИ КАЧЕСТВА ДВИЖЕНИЯ НА ГРАФИКАХ"),
            std::string::npos);
  EXPECT_NE(phased.find("При t_r = 1.00000000000000E+0001: без изменений"),
            std::string::npos)
      << phased;
  const std::optional<PhasedFigures> read = ReadPhasedFigures(fig);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->curves.size(), 3u);
  const StateFigures& x1 = read->curves[0].figures;
  const long double damped = std::sqrt(1 - 0.3L * 0.3L);
  EXPECT_NEAR(x1.highest, 1 + std::exp(-0.3L * kPi / damped), 1e-12L);
  EXPECT_NEAR(x1.highest_time, kPi / (2 * damped), 1e-12L);
  EXPECT_EQ(read->table_lines, 140);
}

}  // namespace
}  // namespace lodex
