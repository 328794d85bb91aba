#include "viewer/demo_chart.h"

#include <cmath>
#include <utility>

#include "common/cp866.h"
#include "common/number_format.h"

namespace lodex {

ChartColors ChooseColors(int max_color) {
  ChartColors c;
  c.ColorLine = max_color;
  if (max_color < 15) {
    c.ColorName = max_color;
    c.ColorChart[1] = max_color;
    for (int i = 1; i < kMaxCurves; ++i)
      c.ColorChart[i + 1] = c.ColorChart[i] + 2;
    return c;
  }
  c.ColorName = 14;  // yellow
  // Every second colour from blue on, but dark blue hardly shows on black
  // (1.6:1), so the first curve takes light blue; the fifth, whose colour
  // that was, goes on to light magenta, the next of the row. Each of the
  // six stands out from the black at 3:1 or more.
  c.ColorChart = {0, 9, 3, 5, 7, 13, 11};
  return c;
}

namespace {

// The texts' figures from the table's points and its fixed band around a
// unit command.
void FiguresOfPoints(ViewerState& st) {
  const GraphTable& t = st.table;
  st.Tdelt = SettlingTime(t);
  st.TdeltKnown = st.Tdelt != 0;
  st.SettlingCurve = t.NDelt > 10 ? t.NDelt - 10 : t.NDelt;
  st.Band = std::array<Real48, 2>{1 - kDelta, 1 + kDelta};
  st.PeakY = t.MaxY;
  st.PeakYT = t.MaxYT;
  st.LowY = t.MinY;
  st.PeakCurve = t.MaxYCurve;
  st.LowCurve = t.MinYCurve;
}

// The texts' figures from the curves' own: the extremes over all curves,
// and the settling of one curve into the band of kDelta of its change
// around its final value.
void FiguresOfMotion(ViewerState& st, const ChartFigures& f) {
  const GraphTable& t = st.table;
  st.exact = true;
  st.PeakY = 0;
  st.PeakYT = 0;
  st.LowY = 1e9L;
  for (int i = 1; i <= t.nGR; ++i) {
    const StateFigures& c = f.curves[i];
    if (Real48(c.highest) > st.PeakY) {
      st.PeakY = c.highest;
      st.PeakYT = c.highest_time;
      st.PeakCurve = i;
    }
    if (Real48(c.lowest) < st.LowY) {
      st.LowY = c.lowest;
      st.LowCurve = i;
    }
  }
  const auto settles = [&](int i) {
    return i >= 1 && f.curves[i].moves && f.curves[i].settling[1].has_value();
  };
  const int named = t.NDelt > 10 ? t.NDelt - 10 : t.NDelt;
  int curve = settles(named) ? named : 0;
  for (int i = 1; curve == 0 && i <= t.nGR; ++i) {
    if (settles(i)) curve = i;
  }
  if (curve == 0) curve = named;
  st.SettlingCurve = curve;
  if (curve == 0) return;
  const StateFigures& c = f.curves[curve];
  st.TdeltKnown = settles(curve);
  if (st.TdeltKnown) st.Tdelt = *c.settling[1];
  if (c.moves && c.final_value) {
    const long double band = kDelta * std::fabs(*c.final_value - c.start);
    st.Band =
        std::array<Real48, 2>{*c.final_value - band, *c.final_value + band};
  }
}

}  // namespace

ViewerState PrepareChart(GraphTable table, const Graphics& g,
                         const std::optional<ChartFigures>& figures) {
  ViewerState st;
  st.table = std::move(table);
  if (figures) {
    // The motion goes on to t_k; the table's last line is the last grid
    // point before it.
    ExtendToEnd(st.table, *figures);
    FiguresOfMotion(st, *figures);
  } else {
    FiguresOfPoints(st);
  }
  st.colors = ChooseColors(g.MaxColor());

  const GraphTable& t = st.table;
  const int w = g.MaxX();
  const int h = g.MaxY();
  const int th = g.TextHeight("H");
  ChartScale& s = st.scale;
  s.Xb = w / 10;
  s.Yb = h - 6 * th;
  s.MinX = t.ArrX[1];
  st.MaxX = t.ArrX[t.Npoint];
  s.Cx = 4;
  s.Cy = 6;
  st.RezY = 10 * th;
  st.RezX = s.Xb / 2;
  if (st.MaxX == s.MinX) {
    st.MaxX = st.MaxX + 0.5L;
    s.MinX = s.MinX - 0.5L;
  }
  s.Xv = (st.MaxX - s.MinX) / s.Cx;
  st.MaxY = t.MaxY;
  s.MinY = t.MinY;
  if (st.MaxY == s.MinY) {
    st.MaxY = st.MaxY + 0.5L;
    s.MinY = s.MinY - 0.5L;
    st.PrMax = 1;
  }
  s.Yv = (st.MaxY - s.MinY) / s.Cy;
  s.Xs =
      static_cast<long double>(w - s.Xb - g.TextWidth(t.NamX) - 10 - st.RezX) /
      s.Cx;
  s.Ys = static_cast<long double>(s.Yb - th - 10 - st.RezY) / s.Cy;
  return st;
}

std::string YTitle(const GraphTable& table) {
  std::string title;
  for (int i = 1; i <= table.nGR; ++i) {
    if (i > 1) title += ' ';
    title += table.NamY[i];
  }
  return title;
}

std::string SettlingText(const Real48& tdelt) {
  const Real48 del = kDelta * 100;
  std::string text = "Tp.p.=";
  text += tdelt == 0 ? Cp866("не определено") : FormatFixed(tdelt, 4, 2);
  text += FormatFixed(del, 4, 1);
  text += "%";
  return text;
}

std::string ExitHint() { return Cp866("Enter, Esc ─ выход"); }

namespace {

// Names curve `i` after a text that ends at column `x` on row `y`: a blank
// and the curve's name, in the curve's colour, as in the legend. Leaves the
// colour as it found it.
void NameCurve(const ViewerState& st, int i, int x, int y, Graphics& g) {
  if (i < 1 || i > st.table.nGR) return;
  const int colour = g.GetColor();
  g.SetColor(st.colors.ColorChart[i]);
  g.OutTextXY(x, y, " " + st.table.NamY[i]);
  g.SetColor(colour);
}

// Writes `text` at (x, y) and names curve `i` after it.
void OutTextOfCurve(const ViewerState& st, int i, int x, int y,
                    const std::string& text, Graphics& g) {
  g.OutTextXY(x, y, text);
  NameCurve(st, i, x + g.TextWidth(text), y, g);
}

}  // namespace

void DrawChart(const ViewerState& st, Graphics& g) {
  const GraphTable& t = st.table;
  const ChartScale& s = st.scale;
  const ChartColors& c = st.colors;
  const int th = g.TextHeight("H");
  const int x_end = s.Xb + Trunc(s.Xs * s.Cx);

  BuildCoord(g, s, t.NamX, YTitle(t), c.ColorName, c.ColorLine);

  // The settling band (of the table's points: around a unit command,
  // whatever the settling curve); the line style is still the dashed one
  // the frame left.
  g.SetTextJustify(HorizJustify::kLeft, VertJustify::kCenter);
  g.SetColor(c.ColorName);
  if (st.Band) {
    for (const Real48& v : *st.Band) {
      const int y = RowOf(s, v);
      g.Line(s.Xb - 2, y, x_end, y);
    }
  }

  int x = st.TdeltKnown ? ColumnOf(s, st.Tdelt) : x_end + 10;
  int y = s.Yb - Trunc(s.Cy * s.Ys);
  if (st.TdeltKnown && (st.exact || st.Tdelt > 0)) {
    g.SetColor(c.ColorName);
    g.Line(x, s.Yb - 2, x, y);
  }
  g.SetColor(c.ColorLine);
  OutTextOfCurve(st, st.SettlingCurve, x_end + 16, y,
                 SettlingText(st.TdeltKnown ? st.Tdelt : Real48(0)), g);

  x = x_end + 10;
  y = s.Yb - Trunc(s.Ys * (s.Cy - 1));
  // Peaks are worth showing only as an overshoot above a unit command.
  if (st.PrMax == 0 && st.PeakY > 1.0L) {
    g.SetColor(c.ColorLine);
    OutTextOfCurve(st, st.PeakCurve, x, y,
                   "Max=" + FormatFixed(st.PeakY, 5, 2) +
                       " T=" + FormatFixed(st.PeakYT, 4, 2),
                   g);
    y += 2 * th;
    g.OutTextXY(x, y, "Min=");
    OutTextOfCurve(st, st.LowCurve, x + 4 * g.TextWidth("M"), y,
                   FormatFixed(st.LowY, 5, 2), g);
  }

  for (int i = 1; i <= t.nGR; ++i) {
    g.SetLineStyle(LineStyle::kSolid, LineWidth::kThick);
    BuildChart(g, s, t.Npoint, t.ArrX, t.ArrY[i], c.ColorChart[i]);
    y += 2 * th;
    g.SetLineStyle(LineStyle::kSolid, LineWidth::kNormal);
    g.Line(x, y, x + 30, y);
    g.OutTextXY(x + 44, y, t.NamY[i]);
  }

  // The bottom rows below the time labels are free on every chart.
  g.SetColor(c.ColorLine);
  g.SetTextJustify(HorizJustify::kLeft, VertJustify::kCenter);
  g.OutTextXY(s.Xb, g.MaxY() - th, ExitHint());
}

}  // namespace lodex
