#include "viewer/curvex.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "platform/canvas.h"
#include "platform/key_wait.h"
#include "platform/png_codec.h"
#include "platform/presenter.h"
#include "platform/presenter_terminal.h"
#include "viewer/chart_export.h"
#include "viewer/chart_figures.h"
#include "viewer/demo_chart.h"
#include "viewer/graph_table.h"

namespace lodex {
namespace {

constexpr const char* kSavedPng = "curvex.png";
constexpr const char* kSavedSvg = "curvex.svg";
constexpr const char* kSavedCsv = "curvex.csv";

// A table the viewer cannot use: the message in text mode, before any
// window, then the wait for Enter.
int ShowMessageAndWait(const std::string& message) {
  // The message matters only to a person at the terminal; if it cannot be
  // written there is no one to wait for either.
  if (WriteTerminalText(message).ok()) WaitForEnter();
  return kCurvexOk;
}

// Standard error is read by a person, so the message leaves in UTF-8.
void ReportFailure(const char* operation, const Error& error) {
  std::fprintf(stderr, "curvex: %s: %s\n", operation,
               Cp866ToUtf8(error.message).c_str());
}

}  // namespace

int RunCurvex(const CurvexOptions& options) {
  std::vector<std::filesystem::path> written = {options.note_png, kSavedPng,
                                                kSavedSvg, kSavedCsv};
  for (const auto* file : {&options.png, &options.svg, &options.csv}) {
    if (*file) written.push_back(**file);
  }
  RemoveStaleTemporaries(written);
  Result<GraphTable> table = LoadGraphTable(options.table);
  if (!table.ok()) {
    const Error& e = table.error();
    // A file error's message names the operation, the table and the
    // system's reason already.
    return ShowMessageAndWait(e.kind == Error::Kind::kIo ? e.message + "\n"
                                                         : e.message);
  }

  const std::optional<ChartFigures> figures =
      LoadChartFigures(*table, options.figures);
  if (figures) ExtendToEnd(*table, *figures);
  const std::string csv = FormatChartCsv(*table);
  const DrawingCanvas drawing =
      RenderChartOn<DrawingCanvas>(std::move(*table), figures);
  const Canvas& canvas = drawing;

  if (options.png) {
    Status written = WritePng(*options.png, canvas);
    if (!written.ok()) {
      ReportFailure("writing the PNG", written.error());
      return kCurvexExportFailed;
    }
  }
  for (const auto& [file, text, what] :
       {std::tuple{&options.svg, FormatChartSvg(drawing), "writing the SVG"},
        std::tuple{&options.csv, csv, "writing the CSV"}}) {
    if (!*file) continue;
    Status written = WriteFileAtomically(**file, text);
    if (!written.ok()) {
      ReportFailure(what, written.error());
      return kCurvexExportFailed;
    }
  }

  PresenterOptions presenter_options;
  // The key S in the window: the chart under fixed names in the working
  // directory, each file replaced whole.
  presenter_options.save = [&]() -> std::string {
    Status saved = WritePng(kSavedPng, canvas);
    if (saved.ok())
      saved = WriteFileAtomically(kSavedSvg, FormatChartSvg(drawing));
    if (saved.ok()) saved = WriteFileAtomically(kSavedCsv, csv);
    if (!saved.ok()) return saved.error().message;
    return Cp866("Сохранено в рабочий каталог: ") + kSavedPng + ", " +
           kSavedSvg + ", " + kSavedCsv;
  };

  presenter_options.title = "curvex";
  presenter_options.frame_width = canvas.width();
  presenter_options.frame_height = canvas.height();
  presenter_options.note_png = options.png.value_or(options.note_png);
  presenter_options.note_png_written = options.png.has_value();
  presenter_options.note_before = Cp866("График записан в файл ");
  presenter_options.note_after = Cp866(". Enter - выход.");
  Status shown = ChoosePresenter(presenter_options)->ShowAndWait(canvas);
  if (!shown.ok()) {
    ReportFailure("showing the chart", shown.error());
    // Only the PNG that the terminal names is a file; the window and the
    // terminal name none.
    return shown.error().file.empty() ? kCurvexShowFailed : kCurvexExportFailed;
  }
  return kCurvexOk;
}

}  // namespace lodex
