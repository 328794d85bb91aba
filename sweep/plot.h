// lodex-sweep plot: a picture of a finished sweep's output, as SVG or PNG.
//
// The input columns whose values differ between rows are the varied
// parameters. With one, the picture holds three panels over it: the chosen
// figure, the largest real part of the roots with the stability boundary at
// 0, and the root locus. With two or more, a map of the first two (or those
// chosen): a cell per row coloured by the figure, the boundary between
// stable and not stable cells, and the root locus below it. Points and
// roots of rows that are not `right` are not drawn; the caption under the
// panels names them.
#ifndef LODEX_SWEEP_PLOT_H_
#define LODEX_SWEEP_PLOT_H_

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace lodex {

enum class PlotFormat { kSvg, kPng };

// What to draw: empty names take the defaults (the first varied input
// columns in header order; the overshoot of alpha_o).
struct PlotChoice {
  std::string x;
  std::string y;
  std::string z;  // a figure column, or a figure of alpha_o without prefix
};

struct PlotOptions {
  std::filesystem::path in;
  std::filesystem::path out;
  PlotFormat format = PlotFormat::kSvg;
  PlotChoice choice;
};

// The picture of every drawing panel: so wide, each panel so high.
inline constexpr int kPlotWidth = 760;
inline constexpr int kPlotPanelHeight = 380;

// Reads the arguments after "plot": OUT.csv -o FILE.svg|FILE.png [--x NAME]
// [--y NAME] [--z FIGURE]. The format follows the output's suffix. Returns
// what is wrong with the command line (UTF-8), or an empty text.
std::string ParsePlotCommand(const std::vector<std::string>& args,
                             PlotOptions& options);

// The picture's bytes for the output CSV text (UTF-8). kFormat (message in
// CP866) for a text that is no sweep output, no `right` row, a chosen
// column that is no input or figure column or does not vary, or no varied
// input column.
Result<std::string> RenderSweepPlot(std::string_view csv,
                                    const PlotChoice& choice,
                                    PlotFormat format);

// Reads options.in, draws it and writes options.out whole. Messages go to
// `err` (UTF-8) as one line each. Returns kSweepComplete or kSweepFailed.
int PlotSweep(const PlotOptions& options, std::ostream& err);

}  // namespace lodex

#endif  // LODEX_SWEEP_PLOT_H_
