#include "viewer/chart_figures.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/graph_table.h"
#include "viewer/chart_export.h"
#include "viewer/demo_chart.h"

namespace lodex {
namespace {

// A graph table of X(1) and X(2) at 0, 0.5, ..., 9.5: 20 lines, the last
// grid point before t_k = 10.
GraphTable Table(int lines = 20, long double t0 = 0) {
  std::vector<std::string> captions = {"X(1)   ", "X(2)   "};
  std::string text;
  AppendFileLine(text, GraphTableHeader(captions));
  for (int i = 0; i < lines; ++i) {
    const long double t = t0 + i * 0.5L;
    const std::vector<long double> v = {1 - 0.8L / (1 + t), -0.1L * (i % 3)};
    AppendFileLine(text, GraphTableLine(t, v));
  }
  Result<GraphTable> table = ReadGraphTable(text);
  EXPECT_TRUE(table.ok());
  return table.ok() ? *table : GraphTable{};
}

// x1 goes from 0.2 to 1 with a peak of 1.3723 at 1.6466 and settles at
// 5.5; x2 comes back to 0 with its lowest at 2.4.
std::string Figures(int table_lines = 20) {
  StateFigures x1;
  x1.start = 0.2L;
  x1.final_value = 1;
  x1.moves = true;
  x1.peak = x1.highest = 1.3723L;
  x1.peak_time = x1.highest_time = 1.6466L;
  x1.overshoot = 37;
  x1.settling = {6, 5.5L, 5};
  x1.rise = 0.7L;
  x1.lowest = 0.2L;
  x1.end = 0.9975L;
  StateFigures x2;
  x2.final_value = 0;
  x2.peak = x2.lowest = -0.4L;
  x2.peak_time = x2.lowest_time = 2.4L;
  x2.end = -0.001L;
  PhasedMotionHeader header;
  header.times = {0, 0, 10, 10, 10};
  header.order = 2;
  header.table_lines = table_lines;
  const std::vector<NamedFigures> states = {{"x1", x1}, {"x2", x2}};
  return FormatNoFiguresFile() + FormatPhasedFigures(header, states, {});
}

TEST(ChartFigures, OnlyTheTablesOwnFiguresAreTaken) {
  const std::optional<ChartFigures> f = MatchChartFigures(Table(), Figures());
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->tk, 10);
  EXPECT_EQ(f->curves[1].highest, 1.3723L);
  EXPECT_EQ(f->curves[2].lowest_time, 2.4L);
  // Another table than the section's: other lines, another start, a curve
  // the section does not name; and a file without the section.
  EXPECT_FALSE(MatchChartFigures(Table(19), Figures()));
  EXPECT_FALSE(MatchChartFigures(Table(), Figures(21)));
  EXPECT_FALSE(MatchChartFigures(Table(20, 0.5L), Figures()));
  GraphTable renamed = Table();
  renamed.NamY[2] = "X(3)";
  EXPECT_FALSE(MatchChartFigures(renamed, Figures()));
  EXPECT_FALSE(MatchChartFigures(Table(), FormatNoFiguresFile()));
}

// With the figures the chart's texts are theirs, the settling is that of
// the first curve that settles, around its own final value, and the time
// axis and the curves run to t_k.
TEST(ChartFigures, TheChartShowsTheFigures) {
  const std::optional<ChartFigures> f = MatchChartFigures(Table(), Figures());
  ASSERT_TRUE(f.has_value());
  DrawingCanvas canvas;
  const ViewerState st = PrepareChart(Table(), canvas, f);
  DrawChart(st, canvas);
  EXPECT_EQ(st.table.Npoint, 21);
  EXPECT_EQ(st.table.ArrX[21], Real48(10));
  EXPECT_EQ(st.table.ArrY[1][21], Real48(0.9975L));
  std::vector<std::string> right;
  for (const auto& t : canvas.texts()) {
    if (t.left > 590) right.push_back(Cp866ToUtf8(t.text));
  }
  EXPECT_EQ(right, (std::vector<std::string>{
                       "t", "Tp.p.=5.50 2.5%", " X(1)", "Max= 1.37 T=1.65",
                       " X(1)", "Min=", "-0.40", " X(2)", "X(1)", "X(2)"}));
  bool last_label = false;
  for (const auto& t : canvas.texts()) last_label |= t.text == "10.000";
  EXPECT_TRUE(last_label);
  // The band of 2.5 % of x1's change of 0.8 around 1, and the settling
  // column at 5.5.
  const ChartScale& s = st.scale;
  const int x_end = s.Xb + Trunc(s.Xs * s.Cx);
  int band = 0, column = 0;
  for (const auto& l : canvas.lines()) {
    for (long double v : {0.98L, 1.02L}) {
      band += l.y1 == RowOf(s, v) && l.y2 == l.y1 && l.x1 == s.Xb - 2 &&
              l.x2 == x_end;
    }
    column += l.x1 == ColumnOf(s, 5.5L) && l.x2 == l.x1 && l.y1 == s.Yb - 2;
  }
  EXPECT_EQ(band, 2);
  EXPECT_EQ(column, 1);
}

}  // namespace
}  // namespace lodex
