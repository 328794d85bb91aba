#include "viewer/axes.h"

#include <cmath>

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

void BuildCoord(Graphics& g, const ChartScale& s, std::string_view Sx,
                std::string_view Sy, int cLine, int cName) {
  const int x_end = s.Xb + Trunc(s.Xs * s.Cx);
  const int y_top = s.Yb - Trunc(s.Ys * s.Cy);

  g.SetColor(cLine);
  g.Line(s.Xb, s.Yb, x_end, s.Yb);
  g.Line(s.Xb, s.Yb, s.Xb, y_top);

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
  g.OutTextXY(title_x, y_top - 20, Sy);

  g.SetTextJustify(HorizJustify::kLeft, VertJustify::kCenter);
  g.OutTextXY(x_end + 10, s.Yb, Sx);

  g.SetTextJustify(HorizJustify::kCenter, VertJustify::kTop);
  for (int i = 0; i <= s.Cx; ++i) {
    const int x = s.Xb + Trunc(s.Xs * i);
    g.SetColor(cLine);
    g.Line(x, s.Yb - 2, x, s.Yb + 2);
    const Real48 rea = s.MinX + s.Xv * i;
    g.SetColor(cName);
    g.OutTextXY(x, s.Yb + 6, ScaleLabel(rea));
  }

  g.SetTextJustify(HorizJustify::kRight, VertJustify::kCenter);
  g.SetLineStyle(LineStyle::kDashed, LineWidth::kNormal);
  for (int i = 0; i <= s.Cy; ++i) {
    const int y = s.Yb - Trunc(s.Ys * i);
    g.SetColor(cLine);
    g.Line(s.Xb - 2, y, s.Xb + 2, y);
    const Real48 rea = s.MinY + s.Yv * i;
    g.SetColor(cName);
    g.OutTextXY(s.Xb - 4, y, ScaleLabel(rea));
  }

  if (s.MinY < 0) {
    const int y = s.Yb - Trunc(-s.MinY * s.Ys / s.Yv);
    g.SetColor(cLine);
    g.Line(s.Xb - 2, y, x_end, y);
    g.SetColor(cName);
    g.OutTextXY(s.Xb - 4, y, "0.000");
  }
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
