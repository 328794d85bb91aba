/*
 * Turns a drawn chart into SVG text and a graph table into CSV text. DrawingCanvas records lines
 * and texts while its base class still draws them, and FormatChartSvg later replays the two lists
 * as vector elements. FormatChartCsv works from the table's values alone and needs no drawing.
 */
#include "viewer/chart_export.h"

#include <cstdio>

#include "common/cp866.h"
#include "common/number_format.h"
#include "common/text.h"

namespace lodex {
namespace {

// The mask keeps the index within 0-15, so colour 17 gives entry 1. The buffer holds exactly
// "#rrggbb" and its terminator.
std::string Colour(int color) {
  const Rgb& c = kEgaPalette[color & 15];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string TrimmedUtf8(const std::string& cp866) {
  return std::string(Trimmed(Cp866ToUtf8(cp866)));
}

std::string Number(long double v) { return FormatSignificant(v, 12); }

}  // namespace

// Colour, style and width are copied at the call, so later changes to the canvas leave recorded
// lines as they were.
void DrawingCanvas::Line(int x1, int y1, int x2, int y2) {
  lines_.push_back(
      {x1, y1, x2, y2, GetColor(), GetLineStyle(), GetLineWidth()});
  Canvas::Line(x1, y1, x2, y2);
}

void DrawingCanvas::OutTextXY(int x, int y, std::string_view text) {
  // The corner is worked out now, under the justification in force, so the export needs to know
  // only left and top.
  const Point corner = TextTopLeft(x, y, text);
  if (!text.empty()) {
    texts_.push_back({corner.x, corner.y, std::string(text), GetColor()});
  }
  Canvas::OutTextXY(x, y, text);
}

std::string FormatChartSvg(const DrawingCanvas& drawing) {
  const std::string w = std::to_string(drawing.width());
  const std::string h = std::to_string(drawing.height());
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
         "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#000000\"/>\n";
  out += "<g stroke-linecap=\"square\" fill=\"none\">\n";
  for (const DrawingCanvas::DrawnLine& l : drawing.lines()) {
    char text[256];
    // The half puts coordinates on pixel centres, and the square cap adds half a width at both
    // ends: a thin line from column 10 to 20 covers all 11 pixels. Dashes take butt caps, as
    // square ones would lengthen each by 1 and narrow the gaps from 3 to 2.
    std::snprintf(text, sizeof text,
                  "<line x1=\"%d.5\" y1=\"%d.5\" x2=\"%d.5\" y2=\"%d.5\" "
                  "stroke=\"%s\" stroke-width=\"%d\"%s/>\n",
                  l.x1, l.y1, l.x2, l.y2, Colour(l.color).c_str(),
                  l.width == LineWidth::kThick ? 3 : 1,
                  l.style == LineStyle::kDashed
                      ? " stroke-dasharray=\"5 3\" stroke-linecap=\"butt\""
                      : "");
    out += text;
  }
  out += "</g>\n";
  // Texts follow all lines, so they lie on top in the SVG whatever the order of drawing.
  out += "<g font-family=\"monospace\" font-size=\"8\">\n";
  // The length is counted on the CP866 bytes, one per 8-pixel cell: five Cyrillic letters give 40,
  // where their UTF-8 form would give 80.
  for (const DrawingCanvas::DrawnText& t : drawing.texts()) {
    // The baseline one pixel above the cells' bottom, as the 8 x 8 font
    // draws it; the text stretched to its cells.
    out += "<text x=\"" + std::to_string(t.left) + "\" y=\"" +
           std::to_string(t.top + 7) + "\" fill=\"" + Colour(t.color) +
           "\" textLength=\"" + std::to_string(8 * t.text.size()) +
           "\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\">" +
           XmlEscaped(Cp866ToUtf8(t.text)) + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

// Names and points are counted from 1, and ArrY takes the curve first, then the point. With nGR =
// 2 a row has three fields; with no points only the heading row is written.
std::string FormatChartCsv(const GraphTable& table) {
  std::string out = TrimmedUtf8(table.NamX);
  for (int c = 1; c <= table.nGR; ++c) out += "," + TrimmedUtf8(table.NamY[c]);
  out += '\n';
  for (int i = 1; i <= table.Npoint; ++i) {
    out += Number(table.ArrX[i]);
    for (int c = 1; c <= table.nGR; ++c) out += "," + Number(table.ArrY[c][i]);
    out += '\n';
  }
  return out;
}

}  // namespace lodex
