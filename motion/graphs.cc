#include "motion/graphs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "motion/curve_selection.h"
#include "motion/format_files.h"
#include "motion/graph_messages.h"
#include "motion/graph_table_builder.h"
#include "motion/phased_run.h"
#include "platform/file_search.h"
#include "toolkit/child_run.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

// The format files of one table, present only while the viewer runs.
struct FormatFiles {
  std::filesystem::path columns, captions;
};

FormatFiles FormatFilesOf(const ShellState& state, std::string_view stem) {
  const std::string name(stem);
  return {JoinPath(state.WorkDir, name + ".fmt"),
          JoinPath(state.WorkDir, name + ".fmz")};
}

// Erases both files that are there; the first that cannot be erased is told.
// A device, FIFO, socket or directory of the name is no format file of ours
// and stays.
Status Erase(const FormatFiles& files) {
  Status result;
  for (const auto& path : {files.columns, files.captions}) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
      continue;
    }
    Status removed = RemoveFile(path);
    if (!removed.ok() && result.ok()) result = removed;
  }
  return result;
}

Status Write(const FormatFiles& files, const std::string& columns,
             const std::string& captions) {
  if (Status s = WriteFileAtomically(files.columns, columns); !s.ok()) {
    return s;
  }
  return WriteFileAtomically(files.captions, captions);
}

// The menu's line once a chart's table is made.
std::string BothTablesWritten() {
  return Cp866("Записано: таблица движения lodex.tab, графиков lodex1.tab");
}

void Tell(ShellState& state, const Status& status) {
  ShowGraphMessage(state, {status.error().message});
}

// What the terminal tells while a chart of an equation task is up: which
// states this chart shows, of how many charts, and that the motion drawn is
// the phased one, unlike the report's free motion.
std::string PhasesNote(int n, int first, int last, int chart, int charts) {
  const auto x = [](int i) { return "X(" + std::to_string(i) + ")"; };
  return Cp866("Показ ") + std::to_string(chart) + Cp866(" из ") +
         std::to_string(charts) + ": " + x(first) + "-" + x(last) +
         Cp866("; при t_r ") + x(n) + " := -" + x(n) + Cp866(", при t_t ") +
         x(n - 1) + ", " + x(n) + " := 0";
}

// The state variables of an equation task, at most six to a chart: the
// viewer holds six curves.
void ShowStateGraphs(ShellState& state) {
  const int n = state.SystemOrder;
  const FormatFiles files = FormatFilesOf(state, "lodex");
  Status status = Write(files, ColumnFormatFile(n + 1), StateCaptionFile(n));
  for (int first = 1; status.ok() && first <= n; first += kMaxChosenCurves) {
    const int last = std::min(n, first + kMaxChosenCurves - 1);
    status = BuildStateTable(state, first, last);
    if (status.ok()) state.DoneNote = BothTablesWritten();
    const int charts = (n + kMaxChosenCurves - 1) / kMaxChosenCurves;
    // The viewer reads the graph table whatever it is told.
    if (status.ok()) {
      StartViewer(
          state, "1",
          PhasesNote(n, first, last, first / kMaxChosenCurves + 1, charts));
    }
  }
  Status erased = Erase(files);
  if (status.ok()) status = erased;
  if (!status.ok()) Tell(state, status);
}

// The choice of scheme signals and their charts until Esc.
void ShowSchemeGraphs(ShellState& state) {
  CurveChoice choice;
  const FormatFiles files = FormatFilesOf(state, "lodex1");
  choice.QuitGraphs = 0;
  do {
    Status status = SelectCurves(state, choice);
    if (status.ok() && choice.QuitGraphs == 1) break;
    if (status.ok()) status = BuildGraphTable(state, choice);
    if (status.ok()) state.DoneNote = BothTablesWritten();
    if (status.ok()) {
      std::vector<std::string> captions(
          choice.CurveCaptions.begin() + 1,
          choice.CurveCaptions.begin() + 1 + choice.CurveCount);
      status = Write(files, ColumnFormatFile(choice.CurveCount + 1),
                     CurveCaptionFile(captions));
      if (status.ok()) StartViewer(state, "1");
      Status erased = Erase(files);
      if (status.ok()) status = erased;
    }
    if (!status.ok()) {
      Tell(state, status);
      break;
    }
  } while (choice.QuitGraphs == 0);
}

}  // namespace

void StartViewer(ShellState& state, std::string_view suffix,
                 std::string_view note) {
  Console& con = state.console;
  con.SetWindow(1, 1, kScreenColumns, 25);
  con.SetTextBackground(state.layout.PlainBack);
  con.SetTextColor(state.layout.PlainColor);
  con.ClearWindow();
  // On row 2: a viewer without a window writes its own line at the bottom
  // of the terminal, which scrolls the screen up by one.
  if (!note.empty())
    WriteAt(con, 1, 2, state.layout.PlainColor, state.layout.PlainBack, note);
  std::optional<std::filesystem::path> viewer =
      FindFileIn(state.WorkDir, "curvex");
  const std::string table = "lodex" + std::string(suffix) + ".tab";
  if (!viewer || !RunWithTerminal(state, *viewer, {table}).ok()) {
    ShowStartFailure(con, state.layout,
                     Cp866("Невозможно запустить рабочий файл curvex"));
  }
}

void ShowGraphs(ShellState& state) {
  MotionData FirstSolution;
  if (!RunPhases(state, FirstSolution)) return;
  state.DoneNote = Cp866("Записано: таблица движения lodex.tab");
  if (IsSchemeTask(state.KindMarker, state.SystemOrder)) {
    ShowSchemeGraphs(state);
  } else {
    ShowStateGraphs(state);
  }
}

}  // namespace lodex
