/*
 * Turns the CSV written by a sweep into a picture, SVG or PNG. PlotSweep reads the file and writes
 * the result; between the two, RenderSweepPlot parses the text into an Output, lets ChooseColumns
 * pick what to plot, and has the panel functions append shapes to one Scene. FormatSvg or
 * FormatPng then walks that list in order, so a shape added later covers an earlier one. With two
 * varied parameters the picture is a map and a root locus, with one it is two series and the
 * locus. The panels index rows by column number and rely on the equal lengths that ParseOutput
 * enforces.
 */
#include "sweep/plot.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/text.h"
#include "platform/canvas.h"
#include "platform/font8x8.h"
#include "sweep/sweep.h"

namespace lodex {

namespace {

// Takes UTF-8 and stores CP866, the encoding that PlotSweep converts back from when it prints an
// error.
Error PlotError(const std::string& utf8) {
  return Error{Error::Kind::kFormat, Cp866(utf8), "", 0};
}

// ---------------------------------------------------------------------------
// The output CSV.

// The fields of a line: separated by commas, blanks around them dropped; a
// field in double quotes may hold commas, and "" inside it stands for one
// quote.
std::vector<std::string> CsvFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  // One pass per field, left at the end of the line before a comma is consumed. So "a," gives two
  // fields, the second empty, and an empty line gives one empty field.
  while (true) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      // Reads up to the closing quote: "a""b" in quotes gives a"b. Without a closing quote the
      // field runs to the end of the line; text between a closing quote and the next comma is
      // dropped.
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      while (i < line.size() && line[i] != ',') ++i;
    } else {
      const size_t comma = line.find(',', i);
      const size_t end = comma == std::string_view::npos ? line.size() : comma;
      field = std::string(line.substr(i, end - i));
      // For a field of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, which
      // erases it all.
      field.erase(field.find_last_not_of(" \t") + 1);
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return fields;
}

// A value counts only if strtod consumes the whole text and the result is finite. Thus an empty
// field, "12a", "nan" and "1e999", which overflows to infinity, are all without a value, and the
// scales drawn from these numbers stay finite.
std::optional<double> NumberOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The number q of a column named `prefix` q ("re3" gives 3), or 0.
int RootColumn(const std::string& name, const char* prefix) {
  // The name must be longer than the prefix and go on in digits only: "re" and "real" give 0. So
  // does "re0", since the callers take 0 for "not a root column"; all three end up among the
  // figures.
  const size_t n = std::strlen(prefix);
  if (name.size() <= n || name.compare(0, n, prefix) != 0) return 0;
  for (size_t i = n; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
  }
  return std::atoi(name.c_str() + n);
}

// The parsed file. In each row `inputs` and `figures` are as long as the name lists here and in
// the same order, so that one column number serves both the names and the values.
struct Output {
  std::vector<std::string> inputs;   // the input columns' names
  std::vector<std::string> figures;  // the figure columns' names
  struct Row {
    std::string number;  // the `row` field as written
    std::vector<double> inputs;
    std::string status;
    std::string message;
    std::string stable;
    // Pairs of real and imaginary part; a root lacking either number is left out, so rows may
    // differ in their count.
    std::vector<std::pair<double, double>> roots;
    std::vector<std::optional<double>> figures;
    // Tells whether the row has a result to draw. Roots and figures are filled in for such rows
    // only.
    bool right() const { return status == "right"; }
  };
  std::vector<Row> rows;
};

// Works in two passes: it first collects the lines that are not blank with their numbers, then
// sorts the header's columns into inputs, roots and figures and reads each row by that layout. The
// first bad row ends the parse with an error that names its line.
Result<Output> ParseOutput(std::string_view text) {
  // A byte order mark would stick to the first header name, and the comparison with "row" would
  // fail.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::vector<int> numbers;
  int number = 0;
  for (std::string_view line : SplitLines(text)) {
    // Counted before blank lines are skipped, so that error messages give the line as an editor
    // shows it.
    ++number;
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    lines.push_back(line);
    numbers.push_back(number);
  }
  if (lines.empty()) return PlotError("the file is empty");
  const std::vector<std::string> header = CsvFields(lines[0]);
  auto column = [&](const char* name) -> int {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
  };
  const int status = column("status");
  const int message = column("message");
  const int stable = column("stable");
  // With "row" in column 0, a `status` below 1 can only be the -1 of a missing column. A status in
  // column 1 is accepted and means that there are no inputs.
  if (header[0] != "row" || status < 1 || message < 0 || stable < 0) {
    return PlotError(
        "not a sweep output: the header lacks row, status, message or "
        "stable");
  }

  Output out;
  // The inputs are what stands between `row` and `status`: the header row,a,b,status,... gives a
  // and b.
  out.inputs.assign(header.begin() + 1, header.begin() + status);
  // Keyed by the root's number, so that re3 and im3 find each other wherever they stand in the
  // header.
  std::map<int, int> re, im;  // root number -> column
  std::vector<int> figure_columns;
  for (int c = status + 1; c < static_cast<int>(header.size()); ++c) {
    const std::string& name = header[c];
    // These columns are neither roots nor figures; left in, they would be offered to --z.
    if (c == message || c == stable || name == "order") continue;
    if (const int q = RootColumn(name, "re"); q > 0) {
      re[q] = c;
    } else if (const int q = RootColumn(name, "im"); q > 0) {
      im[q] = c;
    } else {
      figure_columns.push_back(c);
      out.figures.push_back(name);
    }
  }

  for (size_t l = 1; l < lines.size(); ++l) {
    const std::string where = "line " + std::to_string(numbers[l]) + ": ";
    std::vector<std::string> fields = CsvFields(lines[l]);
    // The counts must agree exactly, since every access below uses a column number taken from the
    // header.
    if (fields.size() != header.size()) {
      return PlotError(where + std::to_string(fields.size()) +
                       " fields where the header has " +
                       std::to_string(header.size()));
    }
    Output::Row row;
    row.number = fields[0];
    // Inputs are required of every row, whatever its status: the search for varied columns and the
    // map's grid use the rows that are not right as well.
    for (int c = 1; c < status; ++c) {
      const std::optional<double> v = NumberOf(fields[c]);
      if (!v) return PlotError(where + header[c] + " is not a number");
      row.inputs.push_back(*v);
    }
    row.status = fields[status];
    row.message = fields[message];
    row.stable = fields[stable];
    // Figures and roots of other rows are not even parsed, so whatever stands in those fields
    // cannot fail the file or reach a scale.
    if (row.right()) {
      for (const auto& [q, re_column] : re) {
        const auto it = im.find(q);
        // A real part whose imaginary column is missing from the header gives no root.
        if (it == im.end()) continue;
        const std::optional<double> x = NumberOf(fields[re_column]);
        const std::optional<double> y = NumberOf(fields[it->second]);
        if (x && y) row.roots.emplace_back(*x, *y);
      }
      for (int c : figure_columns) row.figures.push_back(NumberOf(fields[c]));
    } else {
      // Keeps the list at full length, so that `figures[zi]` is valid for every row and simply has
      // no value here.
      row.figures.assign(figure_columns.size(), std::nullopt);
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

// The largest real part of a row's roots, the distance of its motion from
// the stability boundary.
std::optional<double> MaxRealPart(const Output::Row& row) {
  // Stays without a value for a row that has no roots, which leaves a gap in the series instead of
  // a point at 0.
  std::optional<double> max;
  for (const auto& root : row.roots) {
    if (!max || root.first > *max) max = root.first;
  }
  return max;
}

// Six significant digits: 0.30000000000000004 is shown as 0.3 and 1234567 as 1.23457e+06.
std::string Format(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// ---------------------------------------------------------------------------
// The picture as a list of shapes, which the SVG writer and the rasteriser
// both render, so that the two formats show the same.

enum class Anchor { kStart, kMiddle, kEnd };

// One drawing primitive for both output formats. Positions are pixels with y growing downwards,
// and which fields matter depends on `kind`.
struct Shape {
  enum class Kind { kLine, kPolyline, kRect, kDisc, kText };
  Kind kind = Kind::kLine;
  // Line and polyline: the points; rect: two corners; disc and text: one.
  std::vector<std::pair<double, double>> points;
  // The raster rounds a line's width to whole pixels, at least one; the SVG keeps one decimal.
  double size = 1;  // a line's width, a disc's radius
  Rgb color;
  bool dashed = false;
  std::string text;  // UTF-8
  Anchor anchor = Anchor::kStart;
  std::string cls;    // what the shape shows, for a reader of the SVG
  std::string title;  // a tooltip of the SVG
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kInk{40, 40, 40};
constexpr Rgb kGrid{150, 150, 150};
constexpr Rgb kNoValue{190, 190, 190};
constexpr Rgb kSeries{70, 110, 170};

// The order of `shapes` is the order of painting: backgrounds have to be added before what lies on
// them.
struct Scene {
  int width = kPlotWidth;
  int height = 0;
  std::vector<Shape> shapes;

  // The reference points into the vector and is good only until the next shape is added, as growth
  // may move the elements. Callers set the title or the points at once.
  Shape& Add(Shape::Kind kind, std::string cls, Rgb color) {
    Shape& s = shapes.emplace_back();
    s.kind = kind;
    s.cls = std::move(cls);
    s.color = color;
    return s;
  }
  Shape& Line(double x1, double y1, double x2, double y2, Rgb color,
              std::string cls, double width = 1, bool dashed = false) {
    Shape& s = Add(Shape::Kind::kLine, std::move(cls), color);
    s.points = {{x1, y1}, {x2, y2}};
    s.size = width;
    s.dashed = dashed;
    return s;
  }
  Shape& Rect(double x1, double y1, double x2, double y2, Rgb color,
              std::string cls) {
    Shape& s = Add(Shape::Kind::kRect, std::move(cls), color);
    // The corners are sorted so that the first is the upper left one. The map passes its lower
    // edge first, and the SVG writer takes width and height as plain differences, which must not
    // be negative.
    s.points = {{std::min(x1, x2), std::min(y1, y2)},
                {std::max(x1, x2), std::max(y1, y2)}};
    return s;
  }
  Shape& Disc(double x, double y, double r, Rgb color, std::string cls) {
    Shape& s = Add(Shape::Kind::kDisc, std::move(cls), color);
    s.points = {{x, y}};
    s.size = r;
    return s;
  }
  // The point's y is the middle of the text's height, not its baseline; each writer shifts from
  // there by its own font.
  Shape& Text(double x, double y, std::string text, Anchor anchor,
              std::string cls, Rgb color = kInk) {
    Shape& s = Add(Shape::Kind::kText, std::move(cls), color);
    s.points = {{x, y}};
    s.text = std::move(text);
    s.anchor = anchor;
    return s;
  }
};

// A panel's plotting area in pixels and the values at its edges.
struct Frame {
  double left = 0, top = 0, width = 0, height = 0;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  // Needs x0 and x1 to differ; they come from Padded or Edges, which spread even a single value
  // into a range.
  double X(double v) const { return left + (v - x0) / (x1 - x0) * width; }
  // Turned over, since pixels count downwards: with the bottom at 200, a height of 100 and values
  // from 0 to 10, the value 2.5 lies at 175.
  double Y(double v) const { return bottom() - (v - y0) / (y1 - y0) * height; }
};

// Every panel leaves room for tick labels on the left and below, and for a
// legend on the right.
Frame PanelFrame(double top) {
  Frame f;
  // The margins match the offsets in DrawAxes and the legends: the y name stands 14 px above the
  // frame, the x name 36 px below it, and the legends start 20 to 24 px to the right. Moving one
  // means checking the others.
  f.left = 80;
  f.top = top + 40;
  f.width = kPlotWidth - 80 - 170;
  f.height = kPlotPanelHeight - 40 - 60;
  return f;
}

// The range [lo, hi] of some values widened a little, so that no point
// sits on the frame; a single value gets a range around it.
std::pair<double, double> Padded(double lo, double hi) {
  // A single value 5 gives 4.5 to 5.5, and 0, which has no tenth to go by, gives -1 to 1. The
  // range 0 to 10 becomes -0.5 to 10.5. The result has a width, which Frame divides by.
  if (hi <= lo) {
    const double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    return {lo - d, hi + d};
  }
  const double d = (hi - lo) * 0.05;
  return {lo - d, hi + d};
}

// Ticks at a step of 1, 2 or 5 times a power of ten, five to ten of them.
std::vector<double> Ticks(double lo, double hi) {
  std::vector<double> ticks;
  // Aims at about six intervals and rounds the step to a plain number. For -0.5 to 10.5, raw is
  // 1.83, the magnitude 1 and the step 2, which gives ticks at 0, 2, 4, 6, 8 and 10.
  const double raw = (hi - lo) / 6;
  // Written as a negation so that NaN is caught along with zero and negative spans; the logarithm
  // below needs a positive number.
  if (!(raw > 0) || !std::isfinite(raw)) return ticks;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  const double n = raw / magnitude;
  const double step = (n < 1.5 ? 1 : n < 3 ? 2 : n < 7 ? 5 : 10) * magnitude;
  // The tolerance of a billionth of a step keeps a tick that rounding has pushed just outside the
  // range. Each tick is k times the step, so errors do not add up, and the limit of 50 ends the
  // loop whatever the numbers are.
  for (double k = std::ceil(lo / step - 1e-9);
       k * step <= hi + step * 1e-9 && ticks.size() < 50; ++k) {
    const double v = k * step;
    // A tick that is nearly or negatively zero becomes plain 0; otherwise its label could read
    // "-0" or something like 1e-17.
    ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
  }
  return ticks;
}

// The frame, its ticks with their numbers, the x axis' name under the
// numbers and the y axis' name over the axis.
void DrawAxes(Scene& scene, const Frame& f, const std::string& x_name,
              const std::string& y_name) {
  // The frame is four separate lines because a rect shape is filled and would hide what is drawn
  // already.
  scene.Line(f.left, f.top, f.right(), f.top, kInk, "axis");
  scene.Line(f.left, f.bottom(), f.right(), f.bottom(), kInk, "axis");
  scene.Line(f.left, f.top, f.left, f.bottom(), kInk, "axis");
  scene.Line(f.right(), f.top, f.right(), f.bottom(), kInk, "axis");
  for (double v : Ticks(f.x0, f.x1)) {
    const double x = f.X(v);
    scene.Line(x, f.bottom(), x, f.bottom() + 5, kInk, "tick");
    scene.Text(x, f.bottom() + 16, Format(v), Anchor::kMiddle, "tick-label");
  }
  for (double v : Ticks(f.y0, f.y1)) {
    const double y = f.Y(v);
    scene.Line(f.left - 5, y, f.left, y, kInk, "tick");
    scene.Text(f.left - 8, y, Format(v), Anchor::kEnd, "tick-label");
  }
  scene.Text(f.left + f.width / 2, f.bottom() + 36, x_name, Anchor::kMiddle,
             "axis-label");
  scene.Text(f.left, f.top - 14, y_name, Anchor::kStart, "axis-label");
}

// A scale from dark blue through green to yellow; t in [0, 1].
Rgb ScaleColor(double t) {
  static constexpr Rgb kStops[] = {{68, 1, 84},
                                   {59, 82, 139},
                                   {33, 145, 140},
                                   {94, 201, 98},
                                   {253, 231, 37}};
  // Five stops make four intervals. For t = 0.6 the scaled value is 2.4: interval 2, 0.4 of the
  // way from {33, 145, 140} to {94, 201, 98}, which rounds to {57, 167, 123}.
  t = std::clamp(t, 0.0, 1.0) * 4;
  // Held at 3 because t = 1 would give 4, and stop i + 1 would lie past the table; with i = 3 and
  // u = 1 the last stop comes out exactly.
  const int i = std::min(3, static_cast<int>(t));
  const double u = t - i;
  auto mix = [u](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * u));
  };
  return {mix(kStops[i].r, kStops[i + 1].r), mix(kStops[i].g, kStops[i + 1].g),
          mix(kStops[i].b, kStops[i + 1].b)};
}

// Maps a value to a colour by its place between `lo` and `hi`. If all values are equal there is no
// span to divide by, and the middle colour is used.
struct ColorScale {
  double lo = 0, hi = 0;
  Rgb operator()(double v) const {
    return ScaleColor(hi > lo ? (v - lo) / (hi - lo) : 0.5);
  }
};

// The colour scale's legend right of a frame: the column's name, the bar,
// its maximum at the top and minimum at the bottom.
void DrawScaleLegend(Scene& scene, const Frame& f, const std::string& name,
                     const ColorScale& scale) {
  const double x = f.right() + 20;
  const double top = f.top + 10;
  const double height = f.height * 0.6;
  constexpr int kSteps = 32;
  scene.Text(x, f.top - 14, name, Anchor::kStart, "legend");
  // Builds the bar from the bottom up in 32 strips, each in the colour of its middle. Neighbouring
  // strips share an edge computed by the same formula, so no gap shows between them.
  for (int i = 0; i < kSteps; ++i) {
    const double y1 = top + height - height * i / kSteps;
    const double y2 = top + height - height * (i + 1) / kSteps;
    scene.Rect(x, y1, x + 14, y2, ScaleColor((i + 0.5) / kSteps), "legend");
  }
  scene.Text(x + 20, top, "max " + Format(scale.hi), Anchor::kStart,
             "legend-max");
  scene.Text(x + 20, top + height, "min " + Format(scale.lo), Anchor::kStart,
             "legend-min");
}

// Every text except "yes" and "marginal" counts as not stable, here and in StabilityClass; the two
// must agree, or a mark's class would contradict its colour.
Rgb StabilityColor(const std::string& stable) {
  if (stable == "yes") return {0, 150, 60};
  if (stable == "marginal") return {230, 140, 0};
  return {210, 30, 30};
}

std::string StabilityClass(const std::string& stable) {
  if (stable == "yes" || stable == "marginal") return "stable-" + stable;
  return "stable-no";
}

void DrawStabilityLegend(Scene& scene, const Frame& f) {
  const double x = f.right() + 24;
  double y = f.top + 10;
  // Uses the same three words that the colours are chosen by, so the legend follows a change in
  // StabilityColor by itself.
  for (const char* stable : {"yes", "marginal", "no"}) {
    scene.Disc(x, y, 4, StabilityColor(stable), "legend");
    scene.Text(x + 10, y, std::string("stable: ") + stable, Anchor::kStart,
               "legend");
    y += 18;
  }
}

// The row's inputs and a value, for its mark's tooltip.
std::string RowTitle(const Output& out, const Output::Row& row,
                     const std::string& what, std::optional<double> value) {
  std::string title = "row " + row.number + ":";
  for (size_t c = 0; c < out.inputs.size(); ++c) {
    title += " " + out.inputs[c] + "=" + Format(row.inputs[c]);
  }
  // A row that is not right has no stability or figure to tell, so its status and message take
  // their place.
  if (!row.right()) return title + " " + row.status + " " + row.message;
  title += ", stable " + row.stable;
  // The locus passes an empty name and appends the root itself. With a name but no value, the
  // tooltip says "none".
  if (!what.empty()) {
    title += ", " + what + "=" + (value ? Format(*value) : "none");
  }
  return title;
}

// A series of one value over the varied parameter: its points joined in the
// parameter's order, each marked in the colour of its row's stability.
// With `zero_line` the range takes in 0 and a dashed line shows it.
void DrawSeriesPanel(Scene& scene, double top, const Output& out, size_t xi,
                     const std::string& name,
                     const std::vector<std::optional<double>>& values,
                     const std::string& cls, bool zero_line) {
  Frame f = PanelFrame(top);
  struct Point {
    double x, v;
    const Output::Row* row;
  };
  std::vector<Point> points;
  // The x range takes in every right row, even one without a value, so that both series panels
  // have the same x axis and can be compared one above the other.
  double x_lo = 0, x_hi = 0;
  bool any_x = false;
  for (size_t r = 0; r < out.rows.size(); ++r) {
    const Output::Row& row = out.rows[r];
    if (!row.right()) continue;
    const double x = row.inputs[xi];
    x_lo = any_x ? std::min(x_lo, x) : x;
    x_hi = any_x ? std::max(x_hi, x) : x;
    any_x = true;
    // The pointer stays good because `out` is not changed while the panel is drawn.
    if (values[r]) points.push_back({x, *values[r], &row});
  }
  // Rows may come in any order; for equal x the sort keeps that of the file, so the line runs the
  // same way each time.
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.x < b.x; });
  // The zero line's range starts at 0; a panel without points spans 0..1.
  double v_lo = 0, v_hi = zero_line ? 0 : 1;
  // With a zero line there is no first value to start from, as 0 is already in the range. Values
  // from -3 to -1 then give -3 to 0, and -3.15 to 0.15 after padding; without it they give -3.1 to
  // -0.9.
  bool first = !zero_line;
  for (const Point& p : points) {
    v_lo = first ? p.v : std::min(v_lo, p.v);
    v_hi = first ? p.v : std::max(v_hi, p.v);
    first = false;
  }
  std::tie(f.x0, f.x1) = Padded(x_lo, x_hi);
  std::tie(f.y0, f.y1) = Padded(v_lo, v_hi);
  DrawAxes(scene, f, out.inputs[xi], name);
  if (zero_line) {
    scene.Line(f.left, f.Y(0), f.right(), f.Y(0), kBlack, "zero", 1, true);
    scene.Text(f.right() - 4, f.Y(0) - 8, "stability boundary", Anchor::kEnd,
               "zero-label");
  }
  // The axes and the legend are drawn all the same, so the picture keeps its layout and says why
  // the panel is bare.
  if (points.empty()) {
    scene.Text(f.left + f.width / 2, f.top + f.height / 2,
               "no row has a value of " + name, Anchor::kMiddle, "note");
  }
  if (points.size() > 1) {
    // Nothing else may be added to the scene while `line` is being filled, since that could move
    // the shape it refers to.
    Shape& line = scene.Add(Shape::Kind::kPolyline, "series", kSeries);
    for (const Point& p : points) line.points.emplace_back(f.X(p.x), f.Y(p.v));
  }
  // Drawn after the line, so that the marks lie on it and keep their full colour.
  for (const Point& p : points) {
    scene
        .Disc(f.X(p.x), f.Y(p.v), 4, StabilityColor(p.row->stable),
              "point " + cls + " " + StabilityClass(p.row->stable))
        .title = RowTitle(out, *p.row, name, p.v);
  }
  DrawStabilityLegend(scene, f);
}

// The distinct values of a column, in order.
std::vector<double> Distinct(const Output& out, size_t c) {
  std::vector<double> values;
  // Takes rows of every status, since each of them gets a cell on the map.
  for (const Output::Row& row : out.rows) values.push_back(row.inputs[c]);
  std::sort(values.begin(), values.end());
  // unique removes neighbours only, hence the sort before it. Values are compared exactly: two
  // that differ in the last digit make two columns of cells.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The cells' edges along one axis of the map: halfway between neighbouring
// values, and as far beyond the outer values as to their neighbours.
std::vector<double> Edges(const std::vector<double>& values) {
  const size_t n = values.size();
  std::vector<double> edges(n + 1);
  // One value has no neighbour to measure by, so Padded supplies the width. The values are never
  // empty here, as RenderSweepPlot insists on at least one right row.
  if (n == 1) {
    const auto [lo, hi] = Padded(values[0], values[0]);
    return {lo, hi};
  }
  // The values 1, 2 and 4 give the edges 0.5, 1.5, 3 and 5; an uneven grid thus gets cells of
  // uneven width, without gaps.
  for (size_t i = 1; i < n; ++i) edges[i] = (values[i - 1] + values[i]) / 2;
  edges[0] = values[0] - (values[1] - values[0]) / 2;
  edges[n] = values[n - 1] + (values[n - 1] - values[n - 2]) / 2;
  return edges;
}

// `v` must be one of `values`, which holds when both come from the same column; for another number
// this would be the index of the next larger one.
size_t IndexOf(const std::vector<double>& values, double v) {
  return std::lower_bound(values.begin(), values.end(), v) - values.begin();
}

// The map over two parameters: a cell per row coloured by the figure (grey
// without a value), and a thick line on each cell edge between a stable
// neighbour and one that is not.
void DrawMapPanel(Scene& scene, double top, const Output& out, size_t xi,
                  size_t yi, size_t zi, const std::string& z_name) {
  Frame f = PanelFrame(top);
  const std::vector<double> xs = Distinct(out, xi);
  const std::vector<double> ys = Distinct(out, yi);
  const std::vector<double> x_edges = Edges(xs);
  const std::vector<double> y_edges = Edges(ys);
  // The frame ends at the outermost edges, unlike in the other panels, so that the cells fill it
  // completely.
  f.x0 = x_edges.front();
  f.x1 = x_edges.back();
  f.y0 = y_edges.front();
  f.y1 = y_edges.back();

  // The scale needs the least and greatest value before the first cell can be coloured, hence a
  // pass of its own over the rows.
  ColorScale scale;
  bool any = false;
  for (const Output::Row& row : out.rows) {
    if (const std::optional<double> v = row.figures[zi]) {
      scale.lo = any ? std::min(scale.lo, *v) : *v;
      scale.hi = any ? std::max(scale.hi, *v) : *v;
      any = true;
    }
  }
  // Whether the row at each grid point is stable; only right rows count.
  std::map<std::pair<size_t, size_t>, bool> stable;
  for (const Output::Row& row : out.rows) {
    const size_t i = IndexOf(xs, row.inputs[xi]);
    const size_t j = IndexOf(ys, row.inputs[yi]);
    const std::optional<double> v = row.figures[zi];
    // If several rows fall on one grid point, as when a third parameter varies too, the last of
    // them is painted on top.
    scene
        .Rect(f.X(x_edges[i]), f.Y(y_edges[j]), f.X(x_edges[i + 1]),
              f.Y(y_edges[j + 1]), v ? scale(*v) : kNoValue,
              v ? "cell" : "cell no-value")
        .title = RowTitle(out, row, z_name, v);
    // "marginal" is stored as not stable, so the boundary separates "yes" from everything else.
    if (row.right()) stable[{i, j}] = row.stable == "yes";
  }
  // Comes after the cells, which would otherwise cover the inner half of the frame's lines.
  DrawAxes(scene, f, out.inputs[xi], out.inputs[yi]);
  // Looks only to the right and upwards, so each inner edge is examined once. A neighbour that is
  // missing or not right has no entry, and no boundary is claimed towards it.
  for (const auto& [point, here] : stable) {
    const auto [i, j] = point;
    if (const auto right = stable.find({i + 1, j});
        right != stable.end() && right->second != here) {
      const double x = f.X(x_edges[i + 1]);
      scene.Line(x, f.Y(y_edges[j]), x, f.Y(y_edges[j + 1]), kBlack, "boundary",
                 3);
    }
    if (const auto above = stable.find({i, j + 1});
        above != stable.end() && above->second != here) {
      const double y = f.Y(y_edges[j + 1]);
      scene.Line(f.X(x_edges[i]), y, f.X(x_edges[i + 1]), y, kBlack, "boundary",
                 3);
    }
  }
  if (any) {
    DrawScaleLegend(scene, f, z_name, scale);
  } else {
    scene.Text(f.right() + 20, f.top - 14, z_name, Anchor::kStart, "legend");
    scene.Text(f.right() + 20, f.top + 10, "no values", Anchor::kStart,
               "legend");
  }
  // The scale's bar ends at 0.6 of the height plus 10 px, so these two keys start 30 px below it
  // and stay clear of its "min" label.
  const double y = f.top + f.height * 0.6 + 40;
  scene.Rect(f.right() + 20, y - 6, f.right() + 34, y + 6, kNoValue, "legend");
  scene.Text(f.right() + 40, y, "no value", Anchor::kStart, "legend");
  scene.Line(f.right() + 20, y + 20, f.right() + 34, y + 20, kBlack, "legend",
             3);
  scene.Text(f.right() + 40, y + 20, "boundary", Anchor::kStart, "legend");
}

// The roots of every right row in the complex plane, coloured by the first
// varied parameter, with the imaginary axis (the stability boundary) drawn.
void DrawLocusPanel(Scene& scene, double top, const Output& out, size_t xi) {
  Frame f = PanelFrame(top);
  // The ranges start from 0, so both axes lie inside the frame even if all roots are on one side.
  // With no roots at all each range becomes -1 to 1.
  double re_lo = 0, re_hi = 0, im_lo = 0, im_hi = 0;
  ColorScale scale;
  bool any = false;
  for (const Output::Row& row : out.rows) {
    if (!row.right()) continue;
    const double x = row.inputs[xi];
    // The colours span the parameter over all right rows, including those without roots, so the
    // legend gives the range that was swept.
    scale.lo = any ? std::min(scale.lo, x) : x;
    scale.hi = any ? std::max(scale.hi, x) : x;
    any = true;
    for (const auto& [re, im] : row.roots) {
      re_lo = std::min(re_lo, re);
      re_hi = std::max(re_hi, re);
      im_lo = std::min(im_lo, im);
      im_hi = std::max(im_hi, im);
    }
  }
  std::tie(f.x0, f.x1) = Padded(re_lo, re_hi);
  std::tie(f.y0, f.y1) = Padded(im_lo, im_hi);
  DrawAxes(scene, f, "re", "im");
  // Both axes are drawn before the roots, so that a root on the stability boundary stays visible.
  scene.Line(f.left, f.Y(0), f.right(), f.Y(0), kGrid, "real-axis", 1, true);
  scene.Line(f.X(0), f.top, f.X(0), f.bottom(), kBlack, "imag-axis", 2);
  for (const Output::Row& row : out.rows) {
    if (!row.right()) continue;
    for (const auto& [re, im] : row.roots) {
      // The sign is written apart from the number: a root with im = -2.5 and re = 1 reads "1 -
      // 2.5i".
      scene.Disc(f.X(re), f.Y(im), 3, scale(row.inputs[xi]), "root").title =
          RowTitle(out, row, "", std::nullopt) + ", root " + Format(re) +
          (im < 0 ? " - " : " + ") + Format(std::fabs(im)) + "i";
    }
  }
  DrawScaleLegend(scene, f, out.inputs[xi], scale);
}

// The lines under the panels: how many rows there are of each status, and
// the first rows that are not drawn with their messages.
std::vector<std::string> CaptionLines(const Output& out) {
  // A bound on the rows listed, which also bounds the picture's height, as each caption line adds
  // to it.
  constexpr size_t kNamed = 6;
  size_t right = 0;
  std::vector<std::string> lines, named;
  for (const Output::Row& row : out.rows) {
    if (row.right()) {
      ++right;
    } else if (named.size() < kNamed) {
      named.push_back("row " + row.number + " " + row.status +
                      (row.message.empty() ? "" : ": " + row.message));
    }
  }
  // Of 10 rows with 2 right, 8 are others: the first line counts them, six are named, and the last
  // line reads "and 2 more rows not drawn".
  const size_t others = out.rows.size() - right;
  lines.push_back(std::to_string(out.rows.size()) + " rows, " +
                  std::to_string(right) + " right" +
                  (others > 0 ? ", not drawn:" : ""));
  lines.insert(lines.end(), named.begin(), named.end());
  if (others > named.size()) {
    lines.push_back("and " + std::to_string(others - named.size()) +
                    " more rows not drawn");
  }
  return lines;
}

// ---------------------------------------------------------------------------
// SVG.

std::string Px(double v) {
  // A tenth of a pixel is fine enough for the eye and keeps the file short.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string Hex(Rgb c) {
  // Exactly "#rrggbb" and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Writes one element per shape in the scene's order, which is also the order in which SVG paints.
// The kind decides the attributes; the way the element is closed depends on whether it has text or
// a tooltip.
std::string FormatSvg(const Scene& scene) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(scene.width) + "\" height=\"" +
      std::to_string(scene.height) + "\" viewBox=\"0 0 " +
      std::to_string(scene.width) + " " + std::to_string(scene.height) +
      "\" font-family=\"monospace\" font-size=\"11\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  for (const Shape& s : scene.shapes) {
    std::string element;
    std::string attributes = " class=\"" + XmlEscaped(s.cls) + "\"";
    // Only lines and polylines use this; the other kinds are filled with the shape's colour
    // instead.
    const std::string stroke = " stroke=\"" + Hex(s.color) +
                               "\" stroke-width=\"" + Px(s.size) + "\"" +
                               (s.dashed ? " stroke-dasharray=\"5 3\"" : "");
    switch (s.kind) {
      case Shape::Kind::kLine:
        element = "line";
        attributes += " x1=\"" + Px(s.points[0].first) + "\" y1=\"" +
                      Px(s.points[0].second) + "\" x2=\"" +
                      Px(s.points[1].first) + "\" y2=\"" +
                      Px(s.points[1].second) + "\"" + stroke;
        break;
      case Shape::Kind::kPolyline: {
        element = "polyline";
        std::string points;
        for (const auto& [x, y] : s.points) {
          if (!points.empty()) points += ' ';
          points += Px(x) + "," + Px(y);
        }
        // Without fill="none" a viewer would fill the area under the series in black, the default
        // of SVG.
        attributes += " points=\"" + points + "\" fill=\"none\"" + stroke;
        break;
      }
      case Shape::Kind::kRect:
        element = "rect";
        attributes += " x=\"" + Px(s.points[0].first) + "\" y=\"" +
                      Px(s.points[0].second) + "\" width=\"" +
                      Px(s.points[1].first - s.points[0].first) +
                      "\" height=\"" +
                      Px(s.points[1].second - s.points[0].second) +
                      "\" fill=\"" + Hex(s.color) + "\"";
        break;
      case Shape::Kind::kDisc:
        element = "circle";
        attributes += " cx=\"" + Px(s.points[0].first) + "\" cy=\"" +
                      Px(s.points[0].second) + "\" r=\"" + Px(s.size) +
                      "\" fill=\"" + Hex(s.color) + "\"";
        break;
      case Shape::Kind::kText: {
        element = "text";
        const char* anchor = s.anchor == Anchor::kStart    ? "start"
                             : s.anchor == Anchor::kMiddle ? "middle"
                                                           : "end";
        // The point is the text's middle height; the baseline lies 4 px
        // below it at this size.
        attributes += " x=\"" + Px(s.points[0].first) + "\" y=\"" +
                      Px(s.points[0].second + 4) + "\" text-anchor=\"" +
                      anchor + "\" fill=\"" + Hex(s.color) + "\"";
        break;
      }
    }
    svg += "<" + element + attributes;
    // Texts and titles carry column names and messages from the CSV, so they are escaped; a raw <
    // or & would break the document. A text's own title is not written.
    if (s.kind == Shape::Kind::kText) {
      svg += ">" + XmlEscaped(s.text) + "</text>\n";
    } else if (!s.title.empty()) {
      svg += "><title>" + XmlEscaped(s.title) + "</title></" + element + ">\n";
    } else {
      svg += "/>\n";
    }
  }
  return svg + "</svg>\n";
}

// ---------------------------------------------------------------------------
// PNG: the same shapes on an RGB raster, texts in the screen's 8 x 8 font.

class Raster {
 public:
  // Starts all white, like the background rect of the SVG. The pixels lie row by row from the top,
  // the order in which FormatPng hands them on.
  Raster(int width, int height)
      : width_(width),
        height_(height),
        pixels_(width * height, {255, 255, 255}) {}

  const std::vector<Rgb>& pixels() const { return pixels_; }

  // Points outside the picture are dropped, so the drawing code may run over the border, as a long
  // label or a wide brush does.
  void Put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[y * width_ + x] = c;
  }

  void Draw(const Shape& s) {
    switch (s.kind) {
      case Shape::Kind::kLine:
      case Shape::Kind::kPolyline:
        // A line is a polyline of two points; one point alone draws nothing.
        for (size_t i = 1; i < s.points.size(); ++i) {
          Segment(s.points[i - 1], s.points[i], s);
        }
        break;
      case Shape::Kind::kRect: {
        const int x1 = static_cast<int>(std::lround(s.points[0].first));
        const int y1 = static_cast<int>(std::lround(s.points[0].second));
        const int x2 = static_cast<int>(std::lround(s.points[1].first));
        const int y2 = static_cast<int>(std::lround(s.points[1].second));
        // The right and lower edges are left out, so cells that share an edge do not overlap. At
        // least one pixel is drawn each way: 10.2 to 10.4 rounds to 10 and 10 and still fills
        // column 10.
        for (int y = y1; y < std::max(y2, y1 + 1); ++y) {
          for (int x = x1; x < std::max(x2, x1 + 1); ++x) Put(x, y, s.color);
        }
        break;
      }
      case Shape::Kind::kDisc: {
        const double cx = s.points[0].first, cy = s.points[0].second;
        const int r = static_cast<int>(std::ceil(s.size));
        for (int dy = -r; dy <= r; ++dy) {
          for (int dx = -r; dx <= r; ++dx) {
            // With a radius of 4 the offset (4, 0) is inside, 16 against 16, while (3, 3) gives 18
            // and stays out.
            if (dx * dx + dy * dy <= s.size * s.size) {
              Put(static_cast<int>(std::lround(cx)) + dx,
                  static_cast<int>(std::lround(cy)) + dy, s.color);
            }
          }
        }
        break;
      }
      case Shape::Kind::kText:
        Text(s);
        break;
    }
  }

 private:
  void Segment(std::pair<double, double> a, std::pair<double, double> b,
               const Shape& s) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    // As many steps as the longer side has pixels, so that no step moves by more than one pixel
    // and the line has no gaps.
    const int steps =
        static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    // The brush is a square around the point: width 1 covers offset 0, width 2 covers 0 and 1,
    // width 3 covers -1 to 1.
    const int brush = std::max(1, static_cast<int>(std::lround(s.size)));
    for (int i = 0; i <= steps; ++i) {
      // Five steps drawn and three left out, to match the SVG's "5 3" dashes.
      if (s.dashed && i % 8 >= 5) continue;
      // A segment between equal points has no steps; t is set to 0 to avoid the division, and one
      // dot is drawn.
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      const int x = static_cast<int>(std::lround(a.first + dx * t));
      const int y = static_cast<int>(std::lround(a.second + dy * t));
      for (int u = -(brush - 1) / 2; u <= brush / 2; ++u) {
        for (int v = -(brush - 1) / 2; v <= brush / 2; ++v) {
          Put(x + u, y + v, s.color);
        }
      }
    }
  }

  void Text(const Shape& s) {
    // Converted before measuring, because the width is counted in bytes and a letter beyond ASCII
    // takes more than one in UTF-8 but one in CP866.
    const std::string bytes = Cp866(s.text);
    const int width = static_cast<int>(bytes.size()) * kGlyphWidth;
    int left = static_cast<int>(std::lround(s.points[0].first));
    if (s.anchor == Anchor::kMiddle) left -= width / 2;
    if (s.anchor == Anchor::kEnd) left -= width;
    const int top =
        static_cast<int>(std::lround(s.points[0].second)) - kGlyphHeight / 2;
    for (size_t k = 0; k < bytes.size(); ++k) {
      // The cast matters where char is signed: a byte from 0x80 up would otherwise index before
      // the table.
      const auto& glyph = kFont8x8[static_cast<unsigned char>(bytes[k])];
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int col = 0; col < kGlyphWidth; ++col) {
          // The highest bit of a glyph's row is its leftmost pixel.
          if (glyph[row] & (0x80 >> col)) {
            Put(left + static_cast<int>(k) * kGlyphWidth + col, top + row,
                s.color);
          }
        }
      }
    }
  }

  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Paints the scene and encodes it with libpng's simplified interface: one call to learn the size,
// a second to fill the buffer. Titles and classes have no counterpart in a PNG and are lost.
Result<std::string> FormatPng(const Scene& scene) {
  Raster raster(scene.width, scene.height);
  for (const Shape& s : scene.shapes) raster.Draw(s);
  // The pixels are passed to libpng as plain bytes, three to a pixel; padding in Rgb would skew
  // the whole picture.
  static_assert(sizeof(Rgb) == 3);
  png_image image;
  // libpng expects a cleared structure with the version set before any call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(scene.width);
  image.height = static_cast<png_uint_32>(scene.height);
  image.format = PNG_FORMAT_RGB;
  const void* pixels = raster.pixels().data();
  png_alloc_size_t size = 0;
  // This is a macro that takes the address of `image` and `size` itself, unlike the function
  // below. The row stride 0 means rows without gaps, and the null colour map fits an RGB format.
  if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr)) {
    return Error{Error::Kind::kFormat, Cp866(image.message), "", 0};
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0,
                                 nullptr)) {
    return Error{Error::Kind::kFormat, Cp866(image.message), "", 0};
  }
  // The call sets `size` to the number of bytes it wrote.
  bytes.resize(size);
  return bytes;
}

// ---------------------------------------------------------------------------

struct Columns {
  // `x` and `y` index Output::inputs, while `z` indexes Output::figures. A missing `y` means that
  // one parameter varies and selects the series panels instead of the map.
  size_t x = 0;
  std::optional<size_t> y;
  size_t z = 0;
};

Result<Columns> ChooseColumns(const Output& out, const PlotChoice& choice) {
  std::vector<size_t> varied;
  for (size_t c = 0; c < out.inputs.size(); ++c) {
    for (const Output::Row& row : out.rows) {
      // Comparing with the first row is enough: if no row differs from it, the column is constant.
      if (row.inputs[c] != out.rows.front().inputs[c]) {
        varied.push_back(c);
        break;
      }
    }
  }
  // A named column must both exist and vary; a constant one would squeeze the whole panel onto a
  // single position.
  auto input = [&](const std::string& option,
                   const std::string& name) -> Result<size_t> {
    const auto it = std::find(out.inputs.begin(), out.inputs.end(), name);
    if (it == out.inputs.end()) {
      return PlotError(option + " " + name + ": no such input column");
    }
    const size_t c = it - out.inputs.begin();
    if (std::find(varied.begin(), varied.end(), c) == varied.end()) {
      return PlotError(option + " " + name + ": the column does not vary");
    }
    return c;
  };
  auto first_other = [&](std::optional<size_t> taken) {
    std::optional<size_t> c;
    for (size_t v : varied) {
      // An empty `taken` equals no index, so the first varied column is returned.
      if (v != taken) return std::optional<size_t>(v);
    }
    return c;
  };

  Columns columns;
  std::optional<size_t> x, y;
  if (!choice.x.empty()) {
    Result<size_t> c = input("--x", choice.x);
    if (!c.ok()) return c.error();
    x = *c;
  }
  if (!choice.y.empty()) {
    Result<size_t> c = input("--y", choice.y);
    if (!c.ok()) return c.error();
    y = *c;
  }
  // Checked after the named options, whose messages say more precisely what is wrong.
  if (varied.empty()) return PlotError("no input column varies between rows");
  if (x && y && *x == *y) {
    return PlotError("--x and --y name the same column " + choice.x);
  }
  // The free axes are filled from the left. With a, b and c varying, no options give x = a and y =
  // b, and --y a gives x = b. A third varying column stays unused on the axes.
  if (!x) x = first_other(y);
  // Reached only when --y took the one column that varies.
  if (!x) return PlotError("--y " + choice.y + ": no other column varies");
  if (!y) y = first_other(x);
  columns.x = *x;
  columns.y = y;

  const std::string z = choice.z.empty() ? "alpha_o_overshoot" : choice.z;
  auto figure = std::find(out.figures.begin(), out.figures.end(), z);
  // The exact name goes first; failing that, the short form is tried, so that "--z overshoot"
  // finds alpha_o_overshoot.
  if (figure == out.figures.end()) {
    figure = std::find(out.figures.begin(), out.figures.end(), "alpha_o_" + z);
  }
  if (figure == out.figures.end()) {
    return PlotError("--z " + z + ": no such figure column");
  }
  columns.z = figure - out.figures.begin();
  return columns;
}

}  // namespace

// Returns the message for a wrong command line, else an empty string. Options read before the
// mistake stay in `options`, so a caller should use them only after an empty result.
std::string ParsePlotCommand(const std::vector<std::string>& args,
                             PlotOptions& options) {
  bool out_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--x" || a == "--y" || a == "--z") {
      // Whatever follows is taken as the value, even if it begins with a dash.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return a + " needs a value";
      }
      const std::string& value = args[++i];
      if (a == "-o") {
        options.out = value;
        out_given = true;
      } else {
        (a == "--x"   ? options.choice.x
         : a == "--y" ? options.choice.y
                      : options.choice.z) = value;
      }
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (options.in.empty()) {
      options.in = a;
    } else {
      return "plot takes one OUT.csv";
    }
  }
  if (options.in.empty()) return "plot needs the sweep's OUT.csv";
  if (!out_given) return "plot needs -o FILE.svg or -o FILE.png";
  // The name's ending alone chooses the format, in capitals too: FIG.SVG is accepted and written
  // under that spelling.
  std::string suffix = options.out.extension().string();
  for (char& c : suffix) c = static_cast<char>(std::tolower(c));
  if (suffix == ".svg") {
    options.format = PlotFormat::kSvg;
  } else if (suffix == ".png") {
    options.format = PlotFormat::kPng;
  } else {
    return "-o " + options.out.string() + ": the name must end in .svg or .png";
  }
  return "";
}

// Goes from text to finished picture without touching a file. Errors in the CSV, in the choice of
// columns or in the PNG encoding come back as the result.
Result<std::string> RenderSweepPlot(std::string_view csv,
                                    const PlotChoice& choice,
                                    PlotFormat format) {
  Result<Output> parsed = ParseOutput(csv);
  if (!parsed.ok()) return parsed.error();
  const Output& out = *parsed;
  // From here on there is at least one row with a result, on which the ranges, the grid and
  // ChooseColumns' view of the first row depend.
  if (std::none_of(out.rows.begin(), out.rows.end(),
                   [](const Output::Row& row) { return row.right(); })) {
    return PlotError("no row has the status right, nothing to draw");
  }
  Result<Columns> columns = ChooseColumns(out, choice);
  if (!columns.ok()) return columns.error();
  const std::string& z_name = out.figures[columns->z];

  // Made before the scene because the number of lines decides the picture's height.
  const std::vector<std::string> caption = CaptionLines(out);
  const int panels = columns->y ? 2 : 3;
  Scene scene;
  scene.height =
      panels * kPlotPanelHeight + 16 * static_cast<int>(caption.size()) + 10;
  if (columns->y) {
    DrawMapPanel(scene, 0, out, columns->x, *columns->y, columns->z, z_name);
  } else {
    // Both lists get one entry for every row, right or not, since DrawSeriesPanel finds a row's
    // value by the row's position.
    std::vector<std::optional<double>> figure, max_re;
    for (const Output::Row& row : out.rows) {
      figure.push_back(row.figures[columns->z]);
      max_re.push_back(row.right() ? MaxRealPart(row) : std::nullopt);
    }
    DrawSeriesPanel(scene, 0, out, columns->x, z_name, figure, "figure", false);
    DrawSeriesPanel(scene, kPlotPanelHeight, out, columns->x, "max re", max_re,
                    "max-re", true);
  }
  // The locus is the last panel in either layout, second under the map or third under the two
  // series.
  DrawLocusPanel(scene, (panels - 1) * kPlotPanelHeight, out, columns->x);
  for (size_t i = 0; i < caption.size(); ++i) {
    scene.Text(20, panels * kPlotPanelHeight + 8 + 16 * static_cast<double>(i),
               caption[i], Anchor::kStart, "caption");
  }
  if (format == PlotFormat::kPng) return FormatPng(scene);
  return FormatSvg(scene);
}

// Returns the program's exit status; each failure is reported once on `err`, converted to UTF-8.
int PlotSweep(const PlotOptions& options, std::ostream& err) {
  Result<std::string> text = ReadWholeFile(options.in);
  if (!text.ok()) {
    err << "lodex-sweep: "
        << Cp866ToUtf8(ReadFailure(options.in, text.error()).message) << '\n';
    return kSweepFailed;
  }
  Result<std::string> picture =
      RenderSweepPlot(*text, options.choice, options.format);
  if (!picture.ok()) {
    err << "lodex-sweep: " << options.in.string() << ": "
        << Cp866ToUtf8(picture.error().message) << '\n';
    return kSweepFailed;
  }
  // Reached only with a complete picture, so a CSV that cannot be drawn leaves an earlier output
  // file as it was.
  if (Status written = WriteFileAtomically(options.out, *picture);
      !written.ok()) {
    err << "lodex-sweep: " << Cp866ToUtf8(written.error().message) << '\n';
    return kSweepFailed;
  }
  return kSweepComplete;
}

}  // namespace lodex
