/*
 * Renders one golden table and holds the chart's three forms against one another. The drawing test
 * replays the noted lines and texts and compares pixels with the PNG's canvas; the SVG test then
 * counts elements and colours against those same notes, so it leans on the first for their
 * completeness. The CSV test bypasses drawing and compares the parsed numbers with the table
 * itself.
 */
#include "viewer/chart_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "common/cp866.h"
#include "common/file_io.h"
#include "viewer/demo_chart.h"

namespace lodex {
namespace {

GraphTable Golden() {
  auto table = LoadGraphTable(LODEX_VIEWER_TESTDATA "/golden.tab");
  EXPECT_TRUE(table.ok());
  return table.ok() ? *table : GraphTable{};
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The noted lines and texts drawn again on a fresh canvas give the PNG's
// frame pixel for pixel: the SVG, made of them, leaves nothing out.
TEST(ChartExport, NotedDrawingIsTheWholeFrame) {
  const DrawingCanvas drawing = RenderChartOn<DrawingCanvas>(Golden());
  const Canvas png = RenderChart(Golden());
  ASSERT_EQ(drawing.width(), png.width());
  EXPECT_EQ(drawing.pixels(), png.pixels());

  // The canvas must be as wide as the rendered frame, which grows past the screen when texts need
  // it. Lines and texts are noted in separate lists, so their mutual order is lost; replaying all
  // lines first matches only while no later line crosses a text's pixels.
  Canvas again(drawing.width());
  for (const DrawingCanvas::DrawnLine& l : drawing.lines()) {
    again.SetColor(l.color);
    again.SetLineStyle(l.style, l.width);
    again.Line(l.x1, l.y1, l.x2, l.y2);
  }
  // The notes hold each text's top-left corner with the justification already applied, so any
  // other setting here would shift it a second time.
  again.SetTextJustify(HorizJustify::kLeft, VertJustify::kTop);
  for (const DrawingCanvas::DrawnText& t : drawing.texts()) {
    again.SetColor(t.color);
    again.OutTextXY(t.left, t.top, t.text);
  }
  EXPECT_EQ(again.pixels(), png.pixels());
}

// One element per line and text, in the palette's colours; the curves'
// names and the settling text as the chart writes them.
TEST(ChartExport, SvgHoldsEveryLineAndTextInItsColour) {
  const GraphTable table = Golden();
  const DrawingCanvas drawing = RenderChartOn<DrawingCanvas>(table);
  const std::string svg = FormatChartSvg(drawing);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_NE(svg.find("width=\"" + std::to_string(drawing.width()) +
                     "\" height=\"480\""),
            std::string::npos);
  EXPECT_EQ(Count(svg, "<line "), drawing.lines().size());
  EXPECT_EQ(Count(svg, "<text "), drawing.texts().size());
  std::map<int, size_t> per_colour;
  for (const auto& l : drawing.lines()) ++per_colour[l.color];
  for (const auto& [color, n] : per_colour) {
    char stroke[32];
    const Rgb& c = kEgaPalette[color];
    std::snprintf(stroke, sizeof stroke, "stroke=\"#%02x%02x%02x\"", c.r, c.g,
                  c.b);
    // An exact count: the stroke attribute has to occur once per line and on no other element.
    EXPECT_EQ(Count(svg, stroke), n) << color;
  }
  // Each curve is a chain of at least Npoint - 1 lines of its colour.
  const ViewerState state = PrepareChart(table, Canvas{});
  for (int c = 1; c <= table.nGR; ++c) {
    // More than Npoint - 1 is normal, since the legend's sample line shares the curve's colour. A
    // colour never drawn reads as 0 and fails here.
    EXPECT_GE(per_colour[state.colors.ColorChart[c]],
              static_cast<size_t>(table.Npoint - 1))
        << c;
    std::string name = Cp866ToUtf8(table.NamY[c]);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_NE(svg.find(name), std::string::npos) << name;
  }
  EXPECT_NE(svg.find(Cp866ToUtf8(SettlingText(state.Tdelt))),
            std::string::npos);
  // XML 1.0 does not allow this control character, even escaped.
  EXPECT_EQ(svg.find('\x1b'), std::string::npos);
}

TEST(ChartExport, CsvHoldsTheTablesPoints) {
  const GraphTable table = Golden();
  const std::string csv = FormatChartCsv(table);
  const std::vector<std::string_view> lines = SplitLines(csv);
  ASSERT_EQ(lines.size(), static_cast<size_t>(table.Npoint + 1));
  // nGR commas separate nGR + 1 columns, the time and the curves.
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), table.nGR);
  for (int i = 1; i <= table.Npoint; ++i) {
    std::stringstream fields{std::string(lines[i])};
    std::string field;
    std::getline(fields, field, ',');
    // Decimal text parsed as long double can differ slightly from the stored value, so it is
    // rounded to Real48 before the exact comparison; the CSV needs enough digits to survive that.
    EXPECT_EQ(static_cast<long double>(table.ArrX[i]),
              Real48(std::strtold(field.c_str(), nullptr)));
    for (int c = 1; c <= table.nGR; ++c) {
      std::getline(fields, field, ',');
      EXPECT_EQ(static_cast<long double>(table.ArrY[c][i]),
                Real48(std::strtold(field.c_str(), nullptr)))
          << i << " " << c;
    }
  }
}

}  // namespace
}  // namespace lodex
