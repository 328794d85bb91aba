/*
 * Checks the plot by rendering hand-made sweep outputs and reading the drawing back out of the
 * SVG's text. Rows become CSV text in OutputCsv, Svg renders that text, and regex helpers pull out
 * tags, attributes and texts to compare with what the rows imply. The command is checked through
 * ParsePlotCommand and PlotSweep, with files in a temporary directory. The helpers rest on the
 * form of the markup: the class comes first in a tag, values stand in double quotes and numbers
 * have no exponent. A change of that form can therefore fail tests although the picture still
 * looks the same.
 */
#include "sweep/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "common/temp_dir.h"
#include "platform/png_codec.h"
#include "sweep/sweep.h"

namespace lodex {
namespace {

// One row of a hand-made sweep output.
struct TestRow {
  // One text per name given to OutputCsv, in the same order. They are written unquoted, so a comma
  // or a quote in one would break the row.
  std::vector<std::string> inputs;
  std::string status = "right";
  std::string message;
  std::string stable = "yes";
  // Real and imaginary part of each root. Their number becomes the order column, while only the
  // first eight get columns of their own.
  std::vector<std::pair<double, double>> roots;
  std::string overshoot;  // empty: no value
};

// Streams the number instead of using std::to_string, so -1.0 comes out as "-1" and not
// "-1.000000".
std::string Num(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The output a sweep writes for these rows: every root and figure column,
// roots and figures only on right rows.
std::string OutputCsv(const std::vector<std::string>& names,
                      const std::vector<TestRow>& rows) {
  // The header has 1 + names + 4 + 16 + 8 columns, so 31 with two names. The rows below must keep
  // to that width, since a differing field count is refused.
  std::string csv = "row";
  for (const std::string& name : names) csv += "," + name;
  csv += ",status,message,order,stable";
  for (int q = 1; q <= 8; ++q) {
    csv += ",re" + std::to_string(q) + ",im" + std::to_string(q);
  }
  csv +=
      ",alpha_o_final,alpha_o_peak,alpha_o_peak_time,alpha_o_overshoot,"
      "alpha_o_settling_2,alpha_o_settling_2.5,alpha_o_settling_5,alpha_o_"
      "rise\n";
  int number = 0;
  for (const TestRow& row : rows) {
    csv += std::to_string(++number);
    for (const std::string& field : row.inputs) csv += "," + field;
    std::string message;
    // The message is always quoted and its own quotes are doubled, so it may hold commas and
    // quotes: a "b" is written as "a ""b""".
    for (char c : row.message) message += c == '"' ? "\"\"" : std::string(1, c);
    const bool right = row.status == "right";
    csv += "," + row.status + ",\"" + message + "\",";
    // Order and stable are two fields on either branch. The comma before the first was already
    // written after the message, so a row that is not right adds just one.
    csv += right ? std::to_string(row.roots.size()) + "," + row.stable : ",";
    // Runs over all eight root pairs and not just the row's roots, because missing ones must still
    // leave two empty fields.
    for (size_t q = 0; q < 8; ++q) {
      csv += q < row.roots.size() && right ? "," + Num(row.roots[q].first) +
                                                 "," + Num(row.roots[q].second)
                                           : ",,";
    }
    // A right row gets final 1, its overshoot and rise 2, with the other five figures empty. Other
    // rows get eight empty fields.
    csv += right ? ",1,,," + row.overshoot + ",,,,2\n" : ",,,,,,,,\n";
  }
  return csv;
}

// A failed render is recorded as a test failure and gives an empty text, so the caller's searches
// find nothing instead of reading a result that is not there.
std::string Svg(const std::string& csv, const PlotChoice& choice = {}) {
  Result<std::string> svg = RenderSweepPlot(csv, choice, PlotFormat::kSvg);
  EXPECT_TRUE(svg.ok()) << svg.error().message;
  return svg.ok() ? *svg : "";
}

// The start tags of the elements `tag` whose class begins with `cls`.
std::vector<std::string> Elements(const std::string& svg,
                                  const std::string& tag,
                                  const std::string& cls) {
  // The class only has to begin with `cls`: "cell" also finds "cell no-value", and "root" finds a
  // root with further classes. `cls` goes into the pattern unescaped, so it must hold no regex
  // characters.
  const std::regex element("<" + tag + " class=\"" + cls + "[^\"]*\"[^>]*>");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// The space before the name keeps "x" from matching inside "cx", and the equals sign keeps it from
// matching "x1". A missing attribute fails the test and counts as 0.
double Attr(const std::string& element, const std::string& name) {
  std::smatch m;
  const std::regex attr(" " + name + "=\"([-0-9.]+)\"");
  EXPECT_TRUE(std::regex_search(element, m, attr)) << name << " in " << element;
  return m.empty() ? 0 : std::stod(m[1]);
}

// Finds lower-case hex colours only; an element without one gives an empty text.
std::string Fill(const std::string& element) {
  std::smatch m;
  return std::regex_search(element, m, std::regex("fill=\"(#[0-9a-f]+)\""))
             ? m[1].str()
             : "";
}

// The texts of the class `cls`, in the order drawn.
std::vector<std::string> Texts(const std::string& svg, const std::string& cls) {
  // Unlike Elements, the class must match whole, so "legend" does not find "legend-min". The texts
  // come back still escaped, as they stand in the SVG.
  const std::regex text("<text class=\"" + cls + "\"[^>]*>([^<]*)</text>");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

// The points of the polylines of the series, one list per panel.
std::vector<std::vector<double>> SeriesXs(const std::string& svg) {
  std::vector<std::vector<double>> series;
  for (const std::string& e : Elements(svg, "polyline", "series")) {
    std::smatch m;
    std::regex_search(e, m, std::regex("points=\"([^\"]*)\""));
    std::vector<double> xs;
    // The points are split at white space, and std::stod stops at the comma, so "12.5,80" yields
    // the x value 12.5 alone.
    std::istringstream points(m[1]);
    std::string point;
    while (points >> point) xs.push_back(std::stod(point));
    series.push_back(xs);
  }
  return series;
}

// k1 varies; the rows come out of its order, one has no overshoot and one
// was refused.
std::vector<TestRow> OneParameterRows() {
  // T6 is 1 throughout, which leaves k1 as the one varied column. The largest real parts are 0.5,
  // -1 and 0 in row order, one for each kind of stability, and the three right rows have nine
  // roots together.
  return {
      {{"2", "1"}, "right", "", "no", {{0.5, 2}, {0.5, -2}, {-3, 0}}, "12"},
      {{"0.5", "1"}, "right", "", "yes", {{-1, 0}, {-2, 0}, {-3, 0}}, "5"},
      {{"1", "1"}, "right", "", "marginal", {{0, 1}, {0, -1}, {-3, 0}}, ""},
      {{"3", "1"}, "refused", "k1: out of range", "", {}, ""},
  };
}

TEST(SweepPlot, OneParameterDrawsFigureMaxRealPartAndLocus) {
  const std::string svg = Svg(OutputCsv({"k1", "T6"}, OneParameterRows()));

  // The figure where it has a value; the largest real part of every right
  // row; every root of every right row.
  EXPECT_EQ(Elements(svg, "circle", "point figure ").size(), 2u);
  const auto max_re = Elements(svg, "circle", "point max-re ");
  ASSERT_EQ(max_re.size(), 3u);
  EXPECT_EQ(Elements(svg, "circle", "root").size(), 9u);

  // The points are joined in k1's order, not the rows'.
  const auto series = SeriesXs(svg);
  // The figure's panel comes first. Its line has two points, k1 = 0.5 and 2, since the row at k1 =
  // 1 has no overshoot; the line of the largest real part has all three.
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].size(), 2u);
  EXPECT_EQ(series[1].size(), 3u);
  for (const auto& xs : series) {
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  }

  // The zero line runs through the marginal row (its largest real part is
  // zero), the unstable one lies above it and the stable one below.
  const auto zero = Elements(svg, "line", "zero");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(Attr(zero[0], "y1"), Attr(zero[0], "y2"));
  const double zero_y = Attr(zero[0], "y1");
  std::map<std::string, double> cy;
  for (const std::string& e : max_re) {
    for (const char* s : {"stable-yes", "stable-marginal", "stable-no"}) {
      if (e.find(s) != std::string::npos) cy[s] = Attr(e, "cy");
    }
  }
  // Without this check a missing mark would go unnoticed at first, as cy[] would insert a 0 for
  // it.
  ASSERT_EQ(cy.size(), 3u);
  EXPECT_EQ(cy["stable-marginal"], zero_y);
  // The y of an SVG grows downwards, so the mark above the line has the smaller cy.
  EXPECT_LT(cy["stable-no"], zero_y);
  EXPECT_GT(cy["stable-yes"], zero_y);
  std::set<std::string> colours;
  for (const std::string& e : max_re) colours.insert(Fill(e));
  EXPECT_EQ(colours.size(), 3u);

  // The imaginary axis passes through the roots on it.
  const auto imag = Elements(svg, "line", "imag-axis");
  ASSERT_EQ(imag.size(), 1u);
  // The pair 0 ± i of the marginal row lies on the axis. Exact comparison works as long as the
  // roots and the axis get their x from the same scale and rounding.
  int on_axis = 0;
  for (const std::string& e : Elements(svg, "circle", "root")) {
    on_axis += Attr(e, "cx") == Attr(imag[0], "x1");
  }
  EXPECT_EQ(on_axis, 2);

  const std::vector<std::string> labels = Texts(svg, "axis-label");
  // k1 labels the two panels drawn over it, while the locus has re and im as its axes.
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "k1"), 2);
  for (const char* name : {"alpha_o_overshoot", "max re", "re", "im"}) {
    EXPECT_EQ(std::count(labels.begin(), labels.end(), name), 1) << name;
  }
  EXPECT_TRUE(Elements(svg, "line", "boundary").empty());
  const std::vector<std::string> caption = Texts(svg, "caption");
  EXPECT_NE(std::find(caption.begin(), caption.end(),
                      "row 4 refused: k1: out of range"),
            caption.end());
}

TEST(SweepPlot, TwoParametersDrawAMapWithTheStabilityBoundary) {
  // A 4 x 4 grid, stable below the line k1 + T6 / 10 = 4; the point (4, 40)
  // was refused and (2, 30) has no overshoot.
  std::vector<TestRow> rows;
  // Holds the right points only. The refused (4, 40) is left out, so no boundary is expected
  // between it and its neighbours.
  std::map<std::pair<int, int>, bool> stable;
  for (int x = 1; x <= 4; ++x) {
    for (int y = 10; y <= 40; y += 10) {
      TestRow row;
      row.inputs = {std::to_string(x), std::to_string(y)};
      if (x == 4 && y == 40) {
        row.status = "refused";
        row.message = "T6: too large";
      } else {
        // Points on the line itself count as stable: (1, 30) gives 1 + 3 = 4. That makes six
        // stable points and nine unstable ones.
        stable[{x, y}] = x + y / 10 <= 4;
        row.stable = stable[{x, y}] ? "yes" : "no";
        // The root's sign agrees with the stability given, so the row is consistent in itself.
        row.roots = {{stable[{x, y}] ? -1.0 : 1.0, 0}};
        if (x != 2 || y != 30) row.overshoot = std::to_string(x * y);
      }
      rows.push_back(row);
    }
  }
  const std::string svg = Svg(OutputCsv({"k1", "T6"}, rows));

  const auto cells = Elements(svg, "rect", "cell");
  EXPECT_EQ(cells.size(), 16u);
  // The refused point and (2, 30), which is right but has no overshoot.
  EXPECT_EQ(Elements(svg, "rect", "cell no-value").size(), 2u);

  // A boundary piece between every two neighbours of differing stability,
  // each on the edge the two cells share.
  int expected = 0;
  for (const auto& [point, here] : stable) {
    // Looks only at the next point in x and in y, so each pair of neighbours is counted once.
    // Three pairs differ along x, such as (3, 10) and (4, 10), and three along y, such as (1, 30)
    // and (1, 40).
    for (const auto& next : {std::pair{point.first + 1, point.second},
                             std::pair{point.first, point.second + 10}}) {
      const auto it = stable.find(next);
      expected += it != stable.end() && it->second != here;
    }
  }
  ASSERT_EQ(expected, 6);
  const auto boundary = Elements(svg, "line", "boundary");
  EXPECT_EQ(static_cast<int>(boundary.size()), expected);
  // Just either side of each piece lie a stable cell and an unstable one.
  struct Cell {
    double x, y, w, h;
    std::string title;
  };
  std::vector<Cell> placed;
  // Takes the title along with the tag, because the stability is read from the title's text. Attr
  // still finds the rectangle's values, as they come before it.
  const std::regex titled("<rect class=\"cell[^\"]*\"[^>]*><title>([^<]*)<");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), titled);
       it != std::sregex_iterator(); ++it) {
    const std::string e = it->str();
    placed.push_back({Attr(e, "x"), Attr(e, "y"), Attr(e, "width"),
                      Attr(e, "height"), (*it)[1]});
  }
  ASSERT_EQ(placed.size(), 16u);
  auto stability_at = [&](double x, double y) -> std::string {
    for (const Cell& c : placed) {
      // The comparisons are strict, so a point on an edge lies in no cell and gives "none".
      if (x > c.x && x < c.x + c.w && y > c.y && y < c.y + c.h) {
        // The cell of (2, 30) has no figure but still borders two stable cells, so its title must
        // state its stability as well.
        for (const char* s : {"stable yes", "stable no"}) {
          if (c.title.find(s) != std::string::npos) return s;
        }
        return "other";
      }
    }
    return "none";
  };
  for (const std::string& e : boundary) {
    const double x1 = Attr(e, "x1"), y1 = Attr(e, "y1");
    const double x2 = Attr(e, "x2"), y2 = Attr(e, "y2");
    ASSERT_TRUE(x1 == x2 || y1 == y2) << e;
    // Steps 2 units across the piece: sideways from a vertical one, up and down from a horizontal
    // one. Starting at the middle keeps the probes away from the corners, where four cells meet.
    const double dx = x1 == x2 ? 2 : 0, dy = x1 == x2 ? 0 : 2;
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    // Comparing sets leaves open which side is the stable one.
    EXPECT_EQ((std::set<std::string>{stability_at(mx - dx, my - dy),
                                     stability_at(mx + dx, my + dy)}),
              (std::set<std::string>{"stable yes", "stable no"}))
        << e;
  }

  // The colour scale runs from the smallest overshoot to the largest.
  // The map's scale runs over the overshoot, the locus' over k1.
  EXPECT_EQ(Texts(svg, "legend-min"),
            (std::vector<std::string>{"min 10", "min 1"}));
  // The largest overshoot is 120, at (3, 40) and (4, 30); the refused (4, 40) has none to stretch
  // the scale. The locus runs to 4 because the other rows with k1 = 4 are right.
  EXPECT_EQ(Texts(svg, "legend-max"),
            (std::vector<std::string>{"max 120", "max 4"}));
  // The class must be exactly "cell", which leaves out the cells without a value.
  const std::regex cell(
      "<rect class=\"cell\"[^>]*fill=\"(#[0-9a-f]+)\"><title>[^<]*"
      "alpha_o_overshoot=([0-9]+)</title>");
  // Maps each overshoot to the set of its colours. Two cells share 120, so a set of one colour
  // also shows that equal values are coloured alike.
  std::map<std::string, std::set<std::string>> fills;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell);
       it != std::sregex_iterator(); ++it) {
    fills[(*it)[2]].insert((*it)[1]);
  }
  EXPECT_EQ(fills["10"], std::set<std::string>{"#440154"});
  EXPECT_EQ(fills["120"], std::set<std::string>{"#fde725"});

  const std::vector<std::string> labels = Texts(svg, "axis-label");
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "k1");
  EXPECT_EQ(labels[1], "T6");
  // One root for each of the 15 right rows.
  EXPECT_EQ(Elements(svg, "circle", "root").size(), 15u);
  EXPECT_EQ(Elements(svg, "line", "imag-axis").size(), 1u);
}

TEST(SweepPlot, ChoosesTheColumnsToDraw) {
  // k2 stays the same in every row, so k1 and T6 are the varied ones.
  std::vector<TestRow> rows;
  for (const char* k1 : {"1", "2"}) {
    for (const char* t6 : {"0.5", "1"}) {
      rows.push_back({{k1, t6, "7"}, "right", "", "yes", {{-1, 0}}, "3"});
    }
  }
  const std::string csv = OutputCsv({"k1", "T6", "k2"}, rows);
  struct Case {
    PlotChoice choice;
    std::string x, y, z;
  };
  // With one axis chosen, the other takes the first varied column not yet used: y = k1 moves x on
  // to T6 instead of drawing k1 against itself. A figure may be named in full or without alpha_o_.
  const Case cases[] = {
      {{}, "k1", "T6", "alpha_o_overshoot"},
      {{"T6", "", ""}, "T6", "k1", "alpha_o_overshoot"},
      {{"", "k1", ""}, "T6", "k1", "alpha_o_overshoot"},
      {{"k1", "T6", "final"}, "k1", "T6", "alpha_o_final"},
      {{"", "", "alpha_o_rise"}, "k1", "T6", "alpha_o_rise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.x + "/" + c.choice.y + "/" + c.choice.z);
    const std::string svg = Svg(csv, c.choice);
    const std::vector<std::string> labels = Texts(svg, "axis-label");
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], c.x);
    EXPECT_EQ(labels[1], c.y);
    const std::vector<std::string> legend = Texts(svg, "legend");
    ASSERT_FALSE(legend.empty());
    EXPECT_EQ(legend[0], c.z);
  }
}

TEST(SweepPlot, EscapesTextsOfTheSvg) {
  std::vector<TestRow> rows = OneParameterRows();
  // The last row is the refused one, so its message is drawn in the caption. The column name
  // covers the axis label.
  rows.back().message = "a & b \"q\" <c>";
  const std::string svg = Svg(OutputCsv({"k&1<x>", "T6"}, rows));
  EXPECT_NE(svg.find(">k&amp;1&lt;x&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find("a &amp; b &quot;q&quot; &lt;c&gt;"), std::string::npos);
  // Matches any ampersand that does not begin one of XML's five named entities, wherever in the
  // picture it stands.
  EXPECT_FALSE(
      std::regex_search(svg, std::regex("&(?!amp;|lt;|gt;|quot;|apos;)")));
  EXPECT_EQ(svg.find("<x>"), std::string::npos);
  EXPECT_EQ(svg.find("<c>"), std::string::npos);
}

struct Outcome {
  int status = 0;
  std::string err;
};

// The plot command as lodex-sweep runs it, in `dir`.
Outcome RunPlot(const TempDir& dir, std::vector<std::string> args) {
  // Puts file names into the test's directory and leaves options and column names alone. Names
  // ending in .png are not rewritten, so a test that writes one must pass the full path.
  for (std::string& a : args) {
    if (a.find(".csv") != std::string::npos ||
        a.find(".svg") != std::string::npos ||
        a.find(".txt") != std::string::npos) {
      a = (dir / a).string();
    }
  }
  PlotOptions options;
  const std::string wrong = ParsePlotCommand(args, options);
  // ParsePlotCommand returns the bare text, so the prefix and line end are added here; PlotSweep
  // writes its messages complete.
  if (!wrong.empty()) return {kSweepUsage, "lodex-sweep: " + wrong + "\n"};
  std::ostringstream err;
  const int status = PlotSweep(options, err);
  return {status, err.str()};
}

TEST(SweepPlot, RefusesWhatItCannotDraw) {
  TempDir dir;
  dir.Write("one.csv", OutputCsv({"k1", "T6"}, OneParameterRows()));
  dir.Write("refused.csv",
            OutputCsv({"k1"}, {{{"1"}, "refused", "no", "", {}, ""},
                               {{"2"}, "failed", "no", "", {}, ""}}));
  // "1" and "1.0" differ as text but are the same number, so k1 does not count as varied.
  dir.Write("same.csv",
            OutputCsv({"k1"}, {{{"1"}, "right", "", "yes", {{-1, 0}}, "1"},
                               {{"1.0"}, "right", "", "yes", {{-1, 0}}, "1"}}));
  dir.Write("other.csv", "row,k1\n1,2\n");
  dir.Write("short.csv", OutputCsv({"k1", "T6"}, OneParameterRows()) + "5,1\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Errors in the command line itself give kSweepUsage and come from ParsePlotCommand. Whatever
  // needs the file's contents, such as whether a column exists or varies, gives kSweepFailed from
  // PlotSweep.
  const Case cases[] = {
      {{"missing.csv", "-o", "out.svg"}, kSweepFailed, "missing.csv"},
      {{"refused.csv", "-o", "out.svg"},
       kSweepFailed,
       "no row has the status right"},
      {{"same.csv", "-o", "out.svg"},
       kSweepFailed,
       "no input column varies between rows"},
      {{"other.csv", "-o", "out.svg"}, kSweepFailed, "not a sweep output"},
      {{"short.csv", "-o", "out.svg"},
       kSweepFailed,
       "line 6: 2 fields where the header has 31"},
      {{"one.csv", "-o", "out.svg", "--x", "k9"},
       kSweepFailed,
       "--x k9: no such input column"},
      {{"one.csv", "-o", "out.svg", "--y", "status"},
       kSweepFailed,
       "--y status: no such input column"},
      {{"one.csv", "-o", "out.svg", "--y", "T6"},
       kSweepFailed,
       "--y T6: the column does not vary"},
      {{"one.csv", "-o", "out.svg", "--x", "k1", "--y", "k1"},
       kSweepFailed,
       "--x and --y name the same column k1"},
      {{"one.csv", "-o", "out.svg", "--z", "re1"},
       kSweepFailed,
       "--z re1: no such figure column"},
      {{"one.csv", "-o", "out.txt"},
       kSweepUsage,
       "the name must end in .svg or .png"},
      {{"one.csv"}, kSweepUsage, "plot needs -o FILE.svg or -o FILE.png"},
      {{"-o", "out.svg"}, kSweepUsage, "plot needs the sweep's OUT.csv"},
      {{"one.csv", "-o", "out.svg", "--x"}, kSweepUsage, "--x needs a value"},
      {{"one.csv", "-o", "out.svg", "--w", "k1"},
       kSweepUsage,
       "unknown option --w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = RunPlot(dir, c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err.rfind("lodex-sweep: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
    // The cases share one directory, so a picture left by any of them would show here. The run
    // that succeeds must therefore come after the loop.
    EXPECT_FALSE(dir.Has("out.svg"));
  }
  EXPECT_EQ(RunPlot(dir, {"one.csv", "-o", "out.svg"}).status, kSweepComplete);
  EXPECT_TRUE(dir.Has("out.svg"));
}

TEST(SweepPlot, WritesThePngOfTheSvgsSize) {
  TempDir dir;
  dir.Write("one.csv", OutputCsv({"k1", "T6"}, OneParameterRows()));
  PlotOptions options;
  ASSERT_EQ(ParsePlotCommand(
                {(dir / "one.csv").string(), "-o", (dir / "one.png").string()},
                options),
            "");
  EXPECT_EQ(options.format, PlotFormat::kPng);
  std::ostringstream err;
  ASSERT_EQ(PlotSweep(options, err), kSweepComplete) << err.str();
  const std::string png = dir.Read("one.png");
  // The fixed offsets below reach up to byte 24: the signature takes 8 bytes, the chunk's length
  // and type 4 each, then width and height 4 each.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto big_endian = [&](size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t matters where char is signed: 760 is stored as 00 00 02 F8, and a
    // negative F8 would set all the upper bits of v.
    for (size_t i = at; i < at + 4; ++i) v = v << 8 | uint8_t(png[i]);
    return static_cast<int>(v);
  };
  const std::string svg = Svg(dir.Read("one.csv"));
  std::smatch size;
  ASSERT_TRUE(std::regex_search(
      svg, size,
      std::regex("<svg [^>]*width=\"([0-9]+)\" height=\"([0-9]+)\"")));
  EXPECT_EQ(big_endian(16), kPlotWidth);
  EXPECT_EQ(big_endian(16), std::stoi(size[1]));
  EXPECT_EQ(big_endian(20), std::stoi(size[2]));
  // Three panels alone take 1140 pixels; the picture must be higher to hold the caption too.
  EXPECT_GT(big_endian(20), 3 * kPlotPanelHeight);

  // The marks are drawn in their colours: the unstable row's red is there.
  Result<RgbImage> image = DecodePng(png);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->width, kPlotWidth);
  // One pixel of exactly this colour is enough, so blended pixels at a mark's edge do not matter.
  EXPECT_NE(
      std::find(image->pixels.begin(), image->pixels.end(), Rgb{210, 30, 30}),
      image->pixels.end());
}

}  // namespace
}  // namespace lodex
