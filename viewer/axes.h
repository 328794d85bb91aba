// The chart's coordinate frame and its curves. A value v lies at column
// Xb + Trunc((v - MinX) / Xv * Xs) and a value w at row
// Yb - Trunc((w - MinY) / Yv * Ys); rows grow downwards.
#ifndef LODEX_VIEWER_AXES_H_
#define LODEX_VIEWER_AXES_H_

#include <string>
#include <string_view>

#include "platform/graphics.h"
#include "viewer/graph_table.h"
#include "viewer/real48.h"

namespace lodex {

struct ChartScale {
  int Xb = 0, Yb = 0;  // the origin's pixel column and row
  int Cx = 0, Cy = 0;  // divisions along x and y
  Real48 MinX, MinY;   // the values at the origin
  Real48 Xs, Ys;       // pixels per division
  Real48 Xv, Yv;       // value per division
};

// Cuts towards zero into the 16-bit range of screen positions (a value far
// off the screen stays far off it instead of wrapping around).
int Trunc(long double v);

// The column of time v and the row of value w.
int ColumnOf(const ChartScale& s, long double v);
int RowOf(const ChartScale& s, long double w);

// A scale label: `v` with 3 decimals right-aligned in 6 characters, cut
// to its first 6 characters when longer (123.456 gives "123.45").
std::string ScaleLabel(long double v);

// True when a scale label shows zero ("0.000", " 0.000" or "-0.000").
bool ReadsZero(std::string_view label);

// Draws the axes, their ticks and scale labels, the titles `Sx` (x, right
// of the x axis) and `Sy` (y, over the y axis), and the zero line when the
// values go below zero. A tick label that the zero line's label would cover
// is left out, or the zero line's label when that tick label reads zero.
// Lines in `cLine`, texts in `cName`. The axes take
// the line style in force. Leaves colour cName, justification right and
// centre, and dashed normal lines.
void BuildCoord(Graphics& g, const ChartScale& s, std::string_view Sx,
                std::string_view Sy, int cLine, int cName);

// Draws one curve as a polyline of Npoint - 1 segments in `cChart`, in the
// line style set by the caller; no clipping of its own.
void BuildChart(Graphics& g, const ChartScale& s, int Npoint,
                const ArrInt& ArrX, const ArrInt& y, int cChart);

}  // namespace lodex

#endif  // LODEX_VIEWER_AXES_H_
