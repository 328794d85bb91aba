// One run of the viewer, from the table file to the user's Enter.
#ifndef LODEX_VIEWER_CURVEX_H_
#define LODEX_VIEWER_CURVEX_H_

#include <filesystem>
#include <optional>

namespace lodex {

// Exit statuses of curvex. A table it cannot use is shown as a message and
// still ends normally, as the shell expects of every viewer run.
enum CurvexExit {
  kCurvexOk = 0,
  kCurvexExportFailed = 2,  // the PNG, SVG or CSV could not be written
  kCurvexShowFailed = 3,    // neither window nor terminal could show it
};

struct CurvexOptions {
  std::filesystem::path table = "lodex1.tab";
  // The figures the graphs command wrote with the table, which the chart's
  // texts show when they are the table's.
  std::filesystem::path figures = "lodex.fig";
  // CURVEX_PNG: where the finished frame is also written, before the wait.
  std::optional<std::filesystem::path> png;
  // CURVEX_SVG and CURVEX_CSV: the same frame as SVG, and the curves'
  // points as CSV, written beside the PNG.
  std::optional<std::filesystem::path> svg;
  std::optional<std::filesystem::path> csv;
  // The PNG the terminal names when it cannot draw the picture itself.
  std::filesystem::path note_png = "curvex.png";
};

// Reads the table, draws the chart, shows it and waits for Enter. Returns
// the exit status.
int RunCurvex(const CurvexOptions& options);

}  // namespace lodex

#endif  // LODEX_VIEWER_CURVEX_H_
