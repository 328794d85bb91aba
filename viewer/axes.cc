#include "viewer/axes.h"

#include <cmath>
#include <cstdlib>

#include "common/number_format.h"

namespace lodex {

int Trunc(long double v) {
  if (std::isnan(v)) return 0;
  if (v <= -32768.0L) return -32768;
  if (v >= 32767.0L) return 32767;
  return static_cast<int>(v);
}

int ColumnOf(const ChartScale& s, long double v) {
  return s.Xb + Trunc((v - s.MinX) / s.Xv * s.Xs);
}

int RowOf(const ChartScale& s, long double w) {
  return s.Yb - Trunc((w - s.MinY) / s.Yv * s.Ys);
}

std::string ScaleLabel(long double v) {
  return FormatFixed(v, 6, 3).substr(0, 6);
}

bool ReadsZero(std::string_view label) {
  const size_t digits = label.find_first_not_of(" -");
  return digits != std::string_view::npos && label.substr(digits) == "0.000";
}

namespace {

// The ends of the axes on the screen.
struct AxisEnds {
  int x_end = 0;  // column of the x axis' right end
  int y_top = 0;  // row of the y axis' top
};

AxisEnds EndsOf(const ChartScale& s) {
  return {s.Xb + Trunc(s.Xs * s.Cx), s.Yb - Trunc(s.Ys * s.Cy)};
}

void DrawAxes(Graphics& g, const ChartScale& s, const AxisEnds& ends,
              int cLine) {
  g.SetColor(cLine);
  g.Line(s.Xb, s.Yb, ends.x_end, s.Yb);
  g.Line(s.Xb, s.Yb, s.Xb, ends.y_top);
}

// The y title over the y axis, the x title right of the x axis.
void DrawTitles(Graphics& g, const ChartScale& s, const AxisEnds& ends,
                std::string_view Sx, std::string_view Sy, int cName) {
  // A title wider than twice the room left of the axis could not be centred
  // over it without running off the screen, so it starts at column 1.
  int title_x = s.Xb;
  if (g.TextWidth(Sy) / 2 >= s.Xb) {
    g.SetTextJustify(HorizJustify::kLeft, VertJustify::kCenter);
    title_x = 1;
  } else {
    g.SetTextJustify(HorizJustify::kCenter, VertJustify::kCenter);
  }
  g.SetColor(cName);
  g.OutTextXY(title_x, ends.y_top - 20, Sy);

  g.SetTextJustify(HorizJustify::kLeft, VertJustify::kCenter);
  g.OutTextXY(ends.x_end + 10, s.Yb, Sx);
}

// The ticks of the x axis with their labels below them.
void DrawXScale(Graphics& g, const ChartScale& s, int cLine, int cName) {
  g.SetTextJustify(HorizJustify::kCenter, VertJustify::kTop);
  for (int i = 0; i <= s.Cx; ++i) {
    const int x = s.Xb + Trunc(s.Xs * i);
    g.SetColor(cLine);
    g.Line(x, s.Yb - 2, x, s.Yb + 2);
    const Real48 rea = s.MinX + s.Xv * i;
    g.SetColor(cName);
    g.OutTextXY(x, s.Yb + 6, ScaleLabel(rea));
  }
}

// The row of the zero line, when the values go below zero.
struct ZeroLine {
  bool shown = false;
  int y = 0;
};

ZeroLine ZeroLineOf(const ChartScale& s) {
  if (s.MinY >= 0) return {};
  return {true, s.Yb - Trunc(-s.MinY * s.Ys / s.Yv)};
}

// The ticks of the y axis with their labels left of them. Returns whether a
// tick's label stands for the zero line's own.
//
// The zero line's label stands wherever the zero falls, so a tick label
// less than a text line away from it would be written over: that tick
// keeps its mark but not its label, unless the label itself reads zero,
// in which case it is the zero line's label that is left out.
bool DrawYScale(Graphics& g, const ChartScale& s, const ZeroLine& zero,
                int cLine, int cName) {
  const int th = g.TextHeight("H");
  bool zero_labelled = false;
  g.SetTextJustify(HorizJustify::kRight, VertJustify::kCenter);
  g.SetLineStyle(LineStyle::kDashed, LineWidth::kNormal);
  for (int i = 0; i <= s.Cy; ++i) {
    const int y = s.Yb - Trunc(s.Ys * i);
    g.SetColor(cLine);
    g.Line(s.Xb - 2, y, s.Xb + 2, y);
    const Real48 rea = s.MinY + s.Yv * i;
    const std::string label = ScaleLabel(rea);
    if (zero.shown && std::abs(y - zero.y) < th) {
      if (!ReadsZero(label)) continue;
      zero_labelled = true;
    }
    g.SetColor(cName);
    g.OutTextXY(s.Xb - 4, y, label);
  }
  return zero_labelled;
}

void DrawZeroLine(Graphics& g, const ChartScale& s, const AxisEnds& ends,
                  const ZeroLine& zero, bool zero_labelled, int cLine,
                  int cName) {
  if (!zero.shown) return;
  g.SetColor(cLine);
  g.Line(s.Xb - 2, zero.y, ends.x_end, zero.y);
  g.SetColor(cName);
  if (!zero_labelled) g.OutTextXY(s.Xb - 4, zero.y, "0.000");
}

}  // namespace

void BuildCoord(Graphics& g, const ChartScale& s, std::string_view Sx,
                std::string_view Sy, int cLine, int cName) {
  const AxisEnds ends = EndsOf(s);
  DrawAxes(g, s, ends, cLine);
  DrawTitles(g, s, ends, Sx, Sy, cName);
  DrawXScale(g, s, cLine, cName);
  const ZeroLine zero = ZeroLineOf(s);
  const bool zero_labelled = DrawYScale(g, s, zero, cLine, cName);
  DrawZeroLine(g, s, ends, zero, zero_labelled, cLine, cName);
}

void BuildChart(Graphics& g, const ChartScale& s, int Npoint,
                const ArrInt& ArrX, const ArrInt& y, int cChart) {
  g.SetColor(cChart);
  if (Npoint < 1) return;
  int x1 = ColumnOf(s, ArrX[1]);
  int y1 = RowOf(s, y[1]);
  for (int i = 2; i <= Npoint; ++i) {
    const int x2 = ColumnOf(s, ArrX[i]);
    const int y2 = RowOf(s, y[i]);
    g.Line(x1, y1, x2, y2);
    x1 = x2;
    y1 = y2;
  }
}

}  // namespace lodex
