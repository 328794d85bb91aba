#include "viewer/chart_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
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

// The elements of one kind in an SVG text: each one's attributes and the
// text it holds (empty for one closed at once).
struct Element {
  std::map<std::string, std::string> attributes;
  std::string content;
};
std::vector<Element> Elements(const std::string& svg, const std::string& tag) {
  std::vector<Element> out;
  const std::regex attribute("([A-Za-z0-9:-]+)=\"([^\"]*)\"");
  const std::string open = "<" + tag + " ";
  for (size_t at = svg.find(open); at != std::string::npos;
       at = svg.find(open, at + 1)) {
    const size_t end = svg.find('>', at);
    Element e;
    const std::string head = svg.substr(at, end - at);
    for (std::sregex_iterator m(head.begin(), head.end(), attribute), none;
         m != none; ++m) {
      e.attributes[(*m)[1]] = (*m)[2];
    }
    if (svg[end - 1] != '/') {
      const size_t close = svg.find("</" + tag + ">", end);
      e.content = svg.substr(end + 1, close - end - 1);
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Character data as XML reads it, or "<bad>" where it holds a markup
// character itself or an '&' that starts no entity.
std::string XmlText(const std::string& data) {
  static const std::pair<const char*, char> kEntities[] = {{"&amp;", '&'},
                                                           {"&lt;", '<'},
                                                           {"&gt;", '>'},
                                                           {"&quot;", '"'},
                                                           {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < data.size();) {
    if (data[i] == '<' || data[i] == '>') return "<bad>";
    if (data[i] != '&') {
      out += data[i++];
      continue;
    }
    bool known = false;
    for (const auto& [entity, c] : kEntities) {
      if (data.compare(i, std::strlen(entity), entity) == 0) {
        out += c;
        i += std::strlen(entity);
        known = true;
        break;
      }
    }
    if (!known) return "<bad>";
  }
  return out;
}

int Int(const Element& e, const std::string& name) {
  const auto at = e.attributes.find(name);
  EXPECT_NE(at, e.attributes.end()) << name;
  return at == e.attributes.end() ? -1 : std::atoi(at->second.c_str());
}

// Captions with the XML's markup characters in them read back as written,
// and every text stands where the canvas drew its cells: its x at their
// left, its baseline one pixel above their bottom, its length their width.
// The pixels a text painted lie in that box.
TEST(ChartExport, SvgTextsReadBackAndStandOnTheirCells) {
  struct Case {
    std::string text;  // CP866
    HorizJustify horiz;
    VertJustify vert;
    int x, y;
  };
  const Case cases[] = {
      {"R&D <1> \"q\"", HorizJustify::kLeft, VertJustify::kTop, 100, 50},
      {"a&&b", HorizJustify::kCenter, VertJustify::kCenter, 320, 240},
      {Cp866("Время & путь>"), HorizJustify::kRight, VertJustify::kBottom, 600,
       470},
      {"&amp;", HorizJustify::kLeft, VertJustify::kBottom, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cp866ToUtf8(c.text));
    DrawingCanvas drawing;
    drawing.SetColor(14);
    drawing.SetTextJustify(c.horiz, c.vert);
    drawing.OutTextXY(c.x, c.y, c.text);
    const std::vector<Element> texts =
        Elements(FormatChartSvg(drawing), "text");
    ASSERT_EQ(texts.size(), 1u);
    const Element& t = texts[0];
    EXPECT_EQ(XmlText(t.content), Cp866ToUtf8(c.text));
    const int x = Int(t, "x"), baseline = Int(t, "y");
    const int length = Int(t, "textLength");
    EXPECT_EQ(length, 8 * static_cast<int>(c.text.size()));
    const auto corner = drawing.TextTopLeft(c.x, c.y, c.text);
    EXPECT_EQ(x, corner.x);
    EXPECT_EQ(baseline, corner.y + 7);
    int painted = 0;
    for (int py = 0; py < drawing.height(); ++py) {
      for (int px = 0; px < drawing.width(); ++px) {
        if (drawing.Pixel(px, py) == 0) continue;
        ++painted;
        EXPECT_TRUE(px >= x && px < x + length && py >= baseline - 7 &&
                    py <= baseline)
            << px << "," << py;
      }
    }
    EXPECT_GT(painted, 0);
  }

  // The chart's own texts, a curve's name with an '&' among them.
  GraphTable table = Golden();
  table.NamY[1] = "a&b<c> ";
  const DrawingCanvas drawing = RenderChartOn<DrawingCanvas>(table);
  const std::vector<Element> texts = Elements(FormatChartSvg(drawing), "text");
  ASSERT_EQ(texts.size(), drawing.texts().size());
  bool named = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    const DrawingCanvas::DrawnText& drawn = drawing.texts()[i];
    EXPECT_EQ(XmlText(texts[i].content), Cp866ToUtf8(drawn.text)) << i;
    EXPECT_EQ(Int(texts[i], "x"), drawn.left) << i;
    EXPECT_EQ(Int(texts[i], "y"), drawn.top + 7) << i;
    named =
        named || XmlText(texts[i].content).find("a&b<c>") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

// Each line of the SVG is as wide as the canvas painted it (the curves
// thick, the frame and the grid thin), at its pixels' centres, dashed as
// the grid is.
TEST(ChartExport, SvgLinesAreAsWideAsTheirPixels) {
  std::map<LineWidth, int> painted;
  for (const LineWidth width : {LineWidth::kNormal, LineWidth::kThick}) {
    Canvas canvas;
    canvas.SetColor(15);
    canvas.SetLineStyle(LineStyle::kSolid, width);
    canvas.Line(100, 200, 300, 200);
    for (int y = 0; y < canvas.height(); ++y) {
      painted[width] += canvas.Pixel(200, y) != 0;
    }
  }
  ASSERT_GT(painted[LineWidth::kThick], painted[LineWidth::kNormal]);

  const GraphTable table = Golden();
  const DrawingCanvas drawing = RenderChartOn<DrawingCanvas>(table);
  const std::vector<Element> lines = Elements(FormatChartSvg(drawing), "line");
  ASSERT_EQ(lines.size(), drawing.lines().size());
  std::map<LineWidth, size_t> seen;
  for (size_t i = 0; i < lines.size(); ++i) {
    const DrawingCanvas::DrawnLine& drawn = drawing.lines()[i];
    const Element& line = lines[i];
    ++seen[drawn.width];
    EXPECT_EQ(line.attributes.at("stroke-width"),
              std::to_string(painted[drawn.width]))
        << i;
    EXPECT_EQ(line.attributes.at("x1"), std::to_string(drawn.x1) + ".5") << i;
    EXPECT_EQ(line.attributes.at("y1"), std::to_string(drawn.y1) + ".5") << i;
    EXPECT_EQ(line.attributes.at("x2"), std::to_string(drawn.x2) + ".5") << i;
    EXPECT_EQ(line.attributes.at("y2"), std::to_string(drawn.y2) + ".5") << i;
    EXPECT_EQ(line.attributes.count("stroke-dasharray") == 1,
              drawn.style == LineStyle::kDashed)
        << i;
  }
  // The curves, a chain of at least Npoint - 1 thick lines each.
  EXPECT_GE(seen[LineWidth::kThick],
            static_cast<size_t>(table.nGR * (table.Npoint - 1)));
  EXPECT_GT(seen[LineWidth::kNormal], 0u);
}

}  // namespace
}  // namespace lodex
