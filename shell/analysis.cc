#include "shell/analysis.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "platform/file_search.h"
#include "toolkit/child_run.h"
#include "toolkit/painters.h"
#include "shell/report_viewer.h"

namespace lodex {
namespace {

void ShowStartFailure(ShellState& state, std::string_view utf8) {
  const ScreenLayout& layout = state.layout;
  WriteAt(state.console, layout.MsgCol, layout.MsgRow, layout.BrightColor,
          layout.PanelBack, Cp866(utf8));
  state.console.WaitForKey();
}

}  // namespace

Status RunAnalysis(ShellState& state) {
  MotionData fresh;
  fresh.run_counter = 1;
  fresh.order = 0;
  if (Status s =
          WriteFileAtomically(state.paths.motion_file, FormatMotionFile(fresh));
      !s.ok()) {
    return s;
  }
  state.RunCounter = 1;
  // The engine's own status is not looked at here: its report tells how
  // the run went.
  if (!RunWithTerminal(state, state.paths.engine, {}).ok()) {
    ShowStartFailure(state, "Невозможно запустить рабочий файл lodex1");
  } else {
    ReadyBeep(state.console);
  }
  return Status::Ok();
}

Status ViewResults(ShellState& state) {
  std::optional<std::filesystem::path> viewer =
      FindOnSearchPath("txview", state.WorkDir, state.SearchPath);
  if (!viewer) return ShowReport(state);
  // The report is named without a path: the viewer runs in the working
  // directory.
  if (!RunWithTerminal(state, *viewer, {"lodex.ans"}).ok()) {
    ShowStartFailure(state, "Невозможно запустить рабочий файл txview");
  }
  return Status::Ok();
}

}  // namespace lodex
