// The chart in two more forms beside the PNG: an SVG drawing of the same
// frame, lines and texts in the same colours, for a paper; and the curves'
// points as CSV, for a spreadsheet.
#ifndef LODEX_VIEWER_CHART_EXPORT_H_
#define LODEX_VIEWER_CHART_EXPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "viewer/graph_table.h"

namespace lodex {

// A canvas that also notes every line and text drawn, with the colour,
// style and place the pixels got, so that the SVG says what the PNG shows.
class DrawingCanvas : public Canvas {
 public:
  using Canvas::Canvas;

  struct DrawnLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int color = 0;
    LineStyle style = LineStyle::kSolid;
    LineWidth width = LineWidth::kNormal;
  };
  struct DrawnText {
    int left = 0, top = 0;  // the top-left corner of its 8 x 8 cells
    std::string text;       // CP866
    int color = 0;
  };

  void Line(int x1, int y1, int x2, int y2) override;
  void OutTextXY(int x, int y, std::string_view text) override;

  const std::vector<DrawnLine>& lines() const { return lines_; }
  const std::vector<DrawnText>& texts() const { return texts_; }

 private:
  std::vector<DrawnLine> lines_;
  std::vector<DrawnText> texts_;
};

// The SVG document (UTF-8) of the drawing: the canvas' size on black, each
// line at the centres of its pixels (3 pixels wide when thick, dashes of 5
// with gaps of 3 when dashed), each text in a monospaced font fitted to its
// cells, colours from the EGA palette.
std::string FormatChartSvg(const DrawingCanvas& drawing);

// The table's curves (UTF-8, LF): a header of the time column's and the
// curves' names, then a line per point.
std::string FormatChartCsv(const GraphTable& table);

}  // namespace lodex

#endif  // LODEX_VIEWER_CHART_EXPORT_H_
