// DemoChart, the viewer's main module: from a read graph table to the
// finished frame - colours, layout and scale, the frame of axes, the
// settling band and time, the peak texts, the curves and their legend.
#ifndef LODEX_VIEWER_DEMO_CHART_H_
#define LODEX_VIEWER_DEMO_CHART_H_

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/canvas.h"
#include "platform/graphics.h"
#include "viewer/axes.h"
#include "viewer/chart_figures.h"
#include "viewer/graph_table.h"
#include "viewer/real48.h"

namespace lodex {

struct ChartColors {
  int ColorLine = 0;  // texts of the frame and the settling and peak texts
  int ColorName = 0;  // axes, ticks, band lines, the settling column
  std::array<int, kMaxCurves + 1> ColorChart{};  // per curve, 1-based
};

// Everything the viewer knows once the table is read: one pass from table
// to frame, so one struct holds it.
struct ViewerState {
  GraphTable table;
  Real48 Tdelt;            // the settling time, 0 when not determined
  Real48 MaxX;             // the last time (widened when all times are equal)
  Real48 MaxY;             // the ranges as drawn, widened when flat
  int PrMax = 0;           // 1 when the values were all equal
  int RezX = 0, RezY = 0;  // room kept right of and above the chart
  ChartScale scale;
  ChartColors colors;
  // What the texts right of the chart say: the motion's own figures when
  // the figures file holds them for this table, else the table's points.
  bool exact = false;
  Real48 PeakY;       // Max=, at least 0
  Real48 PeakYT;      // its T=, 0 when no value exceeds 0
  Real48 LowY;        // Min=
  int PeakCurve = 0;  // the curves they belong to (0: none)
  int LowCurve = 0;
  int SettlingCurve = 0;    // the curve the settling text names
  bool TdeltKnown = false;  // Tdelt is a settling time
  // The settling band's lines, where the settling curve has a band.
  std::optional<std::array<Real48, 2>> Band;
};

// The colours of a mode whose highest colour number is `max_color`.
ChartColors ChooseColors(int max_color);

// Takes over the table, finds the settling time, and lays the chart out on
// a screen of the graphics' size and font. With the figures of its curves
// the table gains its point at t_k, where the time axis then ends, the
// settling is that of the curves' own final values (the named curve when
// it settles, else the first that does), and the peak texts are the
// figures'.
ViewerState PrepareChart(GraphTable table, const Graphics& g,
                         const std::optional<ChartFigures>& figures = {});

// The y-axis title: the curve names joined by one blank.
std::string YTitle(const GraphTable& table);

// The settling text: "Tp.p.=" with the time (or "не определено"), then
// the band's half width in percent. CP866.
std::string SettlingText(const Real48& tdelt);

// The line at the frame's bottom that tells how to leave the chart. CP866,
// whose horizontal line stands for the dash.
std::string ExitHint();

// Draws the whole chart onto `g`. The settling and peak texts each name
// their curve after them, in the curve's colour.
void DrawChart(const ViewerState& state, Graphics& g);

// The finished frame of a table: the chart laid out for the 640 x 480
// screen, on a canvas that reaches as far right as the texts right of the
// chart need (settling time, peaks, legend), with a character's room to
// spare, so that they show whole while every pixel of the screen's part
// stays where that screen puts it.
// C is a Canvas or a canvas derived from it that also notes what is drawn.
template <class C>
C RenderChartOn(GraphTable table,
                const std::optional<ChartFigures>& figures = {}) {
  C screen;
  const ViewerState state = PrepareChart(std::move(table), screen, figures);
  DrawChart(state, screen);
  const int needed = screen.TextRight() + screen.TextWidth("M");
  if (needed <= screen.width()) return screen;
  C wide(needed);
  DrawChart(state, wide);
  return wide;
}

inline Canvas RenderChart(GraphTable table,
                          const std::optional<ChartFigures>& figures = {}) {
  return RenderChartOn<Canvas>(std::move(table), figures);
}

}  // namespace lodex

#endif  // LODEX_VIEWER_DEMO_CHART_H_
