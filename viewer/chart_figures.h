// The exact figures of a chart's curves: those the graphs command wrote
// into lodex.fig with the table, found on the motion's formulas, so that
// the chart's Max, Min, T and settling texts are the figures file's. A
// table the file does not speak of (a table made otherwise, or one older
// or newer than the file's section) has none, and the chart falls back on
// its points.
#ifndef LODEX_VIEWER_CHART_FIGURES_H_
#define LODEX_VIEWER_CHART_FIGURES_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/motion_figures.h"
#include "viewer/graph_table.h"

namespace lodex {

inline constexpr std::string_view kFiguresFileName = "lodex.fig";

struct ChartFigures {
  std::array<StateFigures, kMaxCurves + 1> curves;  // 1-based, per curve
  long double tk = 0;  // the end of the motion, where the time axis ends
};

// The figures of each curve of `table` from the text of a figures file: a
// curve "X(i)" is the state xi of its phased section, any other its signal
// of that name. Nullopt unless the section was written with this table (as
// many points, from its first time, ending at t_k or before) and names
// every curve.
std::optional<ChartFigures> MatchChartFigures(const GraphTable& table,
                                              std::string_view figures_file);

// The table with its point at t_k, each curve's end value there, when its
// last point is before t_k and there is room; as it was otherwise (so also
// when it has that point already).
void ExtendToEnd(GraphTable& table, const ChartFigures& figures);

// As MatchChartFigures, of the file at `path`; nullopt when it cannot be
// read.
std::optional<ChartFigures> LoadChartFigures(const GraphTable& table,
                                             const std::filesystem::path& path);

}  // namespace lodex

#endif  // LODEX_VIEWER_CHART_FIGURES_H_
