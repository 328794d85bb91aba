#include "shell/analysis.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "platform/file_search.h"
#include "shell/report_viewer.h"
#include "toolkit/child_run.h"
#include "toolkit/engine_run.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

// What the menu screen says about a run that did not complete (CP866): the
// outcome, then what the engine itself said about it.
std::vector<std::string> OutcomeLines(const Result<ChildExit>& exit,
                                      const std::filesystem::path& report) {
  if (!exit.ok()) return {Cp866("Невозможно запустить рабочий файл lodex1")};
  std::vector<std::string> lines = {
      Cp866(exit->signalled ? "Анализ прерван: " : "Анализ не выполнен: ") +
      EngineEnd(*exit)};
  for (std::string& said : EngineSaid(*exit, report)) {
    lines.push_back(std::move(said));
  }
  return lines;
}

// The lines at the message place, then one key taken whole, so that it
// does not go on to the menu (an Enter there would start the analysis
// again).
void ShowOutcome(ShellState& state, const std::vector<std::string>& lines) {
  WriteMessageLines(state.console, state.layout, lines);
  if (state.console.ReadKey() == kKeyExtended) state.console.ReadKey();
}

}  // namespace

Status RunAnalysis(ShellState& state) {
  const ShellPaths& paths = state.paths;
  const std::filesystem::path figures = JoinPath(state.WorkDir, kFiguresName);
  // A name the analysis would replace that holds no regular file is
  // refused before anything is done.
  for (const auto* target :
       {&paths.motion_file, &paths.report_file, &figures}) {
    if (Status s = CheckReplaceable(*target); !s.ok()) return s;
  }
  Result<std::unique_ptr<EngineRun>> run = EngineRun::Start(state);
  if (!run.ok()) return run.error();
  EngineRun& engine = **run;
  if (Status s = engine.CopyIn(paths.task_file, kTaskName); !s.ok()) return s;
  MotionData fresh;
  fresh.run_counter = 1;
  fresh.order = 0;
  if (Status s = WriteFileAtomically(engine.File(kMotionName),
                                     FormatMotionFile(fresh));
      !s.ok()) {
    return s;
  }
  const Result<ChildExit> exit = engine.Run(state);
  if (!exit.ok() || !exit->succeeded()) {
    // Nothing of the run is kept: the motion file and the report stay as
    // they were before the command, and the scratch directory goes before
    // the message waits for its key.
    const std::vector<std::string> lines =
        OutcomeLines(exit, engine.File(kReportName));
    run->reset();
    ShowOutcome(state, lines);
    return Status::Ok();
  }
  // The motion file first: a report without its motion file would tell of
  // a solution that the graphs command cannot find, while an old report
  // beside a new motion file only makes the graphs command ask for the
  // analysis again. The figures go with the report they are of.
  if (Status s = engine.PutInPlace(kMotionName, paths.motion_file); !s.ok()) {
    return s;
  }
  if (Status s = engine.PutInPlace(kReportName, paths.report_file); !s.ok()) {
    return s;
  }
  if (Status s = engine.PutInPlace(kFiguresName, figures); !s.ok()) return s;
  state.RunCounter = 1;
  ReadyBeep(state.console);
  state.DoneNote =
      Cp866("Анализ выполнен: отчет в lodex.ans, решение в lodex.mot");
  return Status::Ok();
}

void ViewResults(ShellState& state) {
  std::optional<std::filesystem::path> viewer =
      FindOnSearchPath("txview", state.WorkDir, state.env.search_path);
  if (!viewer) {
    ShowReport(state);
    return;
  }
  // The report is named without a path: the viewer runs in the working
  // directory.
  if (!RunWithTerminal(state, *viewer, {"lodex.ans"}).ok()) {
    ShowStartFailure(state.console, state.layout,
                     Cp866("Невозможно запустить рабочий файл txview"));
  }
}

}  // namespace lodex
