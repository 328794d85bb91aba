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
#include "common/text.h"
#include "motion/curve_selection.h"
#include "motion/format_files.h"
#include "motion/graph_messages.h"
#include "motion/graph_table_builder.h"
#include "motion/phased_run.h"
#include "platform/file_search.h"
#include "scheme/scheme_signals.h"
#include "toolkit/child_run.h"
#include "toolkit/engine_run.h"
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
  // They are erased again once the viewer has read them.
  if (Status s =
          WriteFileAtomically(files.columns, columns, FileLife::kPassing);
      !s.ok()) {
    return s;
  }
  return WriteFileAtomically(files.captions, captions, FileLife::kPassing);
}

// The menu's line once a chart's table is made.
std::string BothTablesWritten() {
  return Cp866("Записано: таблица движения lodex.tab, графиков lodex1.tab");
}

// Beside a chart whose table holds values the viewer could not read.
std::string ClampedNote() {
  return Cp866(
      "Значения больше 1.7E+38 по модулю показаны равными 1.7E+38 с их знаком");
}

// What the screen says of a viewer run that failed on its own (CP866): the
// status, then its reports. curvex heads each report on standard error
// with its name and the step in English ("curvex: writing the PNG: "), for
// a log; the screen shows the report itself. A run that a signal or the
// user's Ctrl-C ended is no failure to tell.
std::vector<std::string> ViewerFailure(const ChildExit& exit) {
  if (exit.signalled || exit.status == 0 || exit.status >= 128) return {};
  std::vector<std::string> lines = {
      Cp866("График не записан или не показан: curvex завершился с кодом ") +
      std::to_string(exit.status)};
  for (std::string_view line : SplitLines(exit.errors)) {
    if (line.starts_with("curvex: ")) {
      const size_t step_end = line.find(": ", 8);
      line.remove_prefix(step_end == std::string_view::npos ? 8 : step_end + 2);
    }
    if (!line.empty() && lines.size() < 4) lines.push_back(Cp866(line));
  }
  return lines;
}

void Tell(ShellState& state, const Status& status) {
  ShowGraphMessage(state, {status.error().message});
}

// What the terminal tells while a chart of an equation task is up: which
// states this chart shows, of how many charts, and what of the phase rules
// made the motion drawn differ from the report's free motion.
std::string PhasesNote(const PhasedMotionHeader& phases, int first, int last,
                       int chart, int charts) {
  const int n = phases.order;
  const auto x = [](int i) { return "X(" + std::to_string(i) + ")"; };
  std::string rules;
  if (phases.reverses) rules = Cp866("при t_r ") + x(n) + " := -" + x(n);
  if (phases.releases) {
    if (!rules.empty()) rules += ", ";
    rules += Cp866("при t_t ") + x(n - 1) + ", " + x(n) + " := 0";
  }
  if (rules.empty()) rules = Cp866("движение то же, что в отчёте");
  return Cp866("Показ ") + std::to_string(chart) + Cp866(" из ") +
         std::to_string(charts) + ": " + x(first) + "-" + x(last) + "; " +
         rules;
}

// The figures of the chosen scheme signals over the phased motion, each
// named as the viewer reads its caption. A signal is a sum of the states
// with constant weights, found as the signal of each state alone.
std::vector<NamedFigures> SignalFigures(const ShellState& state,
                                        const CurveChoice& choice,
                                        const PhasedMotion& phased) {
  const int n = state.SystemOrder;
  std::vector<StateWeights> weights;
  std::vector<std::string> names;
  for (int k = 1; k <= choice.CurveCount; ++k) {
    const int p = choice.SelectedPoints[k];
    weights.push_back(SignalWeights(p, n, state.parameters.Coefficients));
    names.push_back(std::string(Trimmed(SignalCaption(p))));
  }
  const std::vector<StateFigures> figures =
      ComputePhasedFigures(phased.phases, weights, 4);
  std::vector<NamedFigures> out;
  for (size_t k = 0; k < figures.size(); ++k) {
    out.push_back({names[k], figures[k]});
  }
  return out;
}

// The state variables of an equation task, at most six to a chart: the
// viewer holds six curves.
void ShowStateGraphs(ShellState& state, const PhasedMotion& phased) {
  const int n = state.SystemOrder;
  const FormatFiles files = FormatFilesOf(state, "lodex");
  Status status = Write(files, ColumnFormatFile(n + 1), StateCaptionFile(n));
  for (int first = 1; status.ok() && first <= n; first += kMaxChosenCurves) {
    const int last = std::min(n, first + kMaxChosenCurves - 1);
    bool clamped = false;
    status = BuildStateTable(state, first, last, &clamped);
    if (status.ok()) state.DoneNote = BothTablesWritten();
    const int charts = (n + kMaxChosenCurves - 1) / kMaxChosenCurves;
    // The viewer reads the graph table whatever it is told.
    if (status.ok()) {
      StartViewer(state, "1",
                  PhasesNote(phased.header, first, last,
                             first / kMaxChosenCurves + 1, charts),
                  clamped ? ClampedNote() : "");
    }
  }
  Status erased = Erase(files);
  if (status.ok()) status = erased;
  if (!status.ok()) Tell(state, status);
}

// The choice of scheme signals and their charts until Esc.
void ShowSchemeGraphs(ShellState& state, const PhasedMotion& phased) {
  CurveChoice choice;
  const FormatFiles files = FormatFilesOf(state, "lodex1");
  const std::filesystem::path figures = JoinPath(state.WorkDir, kFiguresName);
  // lodex.fig is written once a chart is made, with its signals, so that
  // the command leaves one version of it; without a chart, at the end.
  bool figures_written = false;
  choice.QuitGraphs = 0;
  do {
    Status status = SelectCurves(state, choice);
    if (status.ok() && choice.QuitGraphs == 1) break;
    bool clamped = false;
    if (status.ok()) status = BuildGraphTable(state, choice, &clamped);
    // The figures the chart shows are those of the file, its signals' too.
    if (status.ok() && !phased.phases.empty()) {
      status = WriteFileAtomically(
          figures,
          PhasedFiguresFileText(phased, SignalFigures(state, choice, phased)));
      figures_written = status.ok();
    }
    if (status.ok()) state.DoneNote = BothTablesWritten();
    if (status.ok()) {
      std::vector<std::string> captions(
          choice.CurveCaptions.begin() + 1,
          choice.CurveCaptions.begin() + 1 + choice.CurveCount);
      status = Write(files, ColumnFormatFile(choice.CurveCount + 1),
                     CurveCaptionFile(captions));
      if (status.ok()) {
        StartViewer(state, "1", {}, clamped ? ClampedNote() : "");
      }
      Status erased = Erase(files);
      if (status.ok()) status = erased;
    }
    if (!status.ok()) {
      Tell(state, status);
      break;
    }
  } while (choice.QuitGraphs == 0);
  if (!figures_written && !phased.phases.empty()) {
    Status status = WriteFileAtomically(figures, PhasedFiguresFileText(phased));
    if (!status.ok()) Tell(state, status);
  }
}

}  // namespace

void StartViewer(ShellState& state, std::string_view suffix,
                 std::string_view note, std::string_view second_note) {
  Console& con = state.console;
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
  con.SetTextBackground(state.layout.PlainBack);
  con.SetTextColor(state.layout.PlainColor);
  con.ClearWindow();
  // On row 2: a viewer without a window writes its own line at the bottom
  // of the terminal, which scrolls the screen up by one.
  if (!note.empty())
    WriteAt(con, 1, 2, state.layout.PlainColor, state.layout.PlainBack, note);
  if (!second_note.empty()) {
    WriteAt(con, 1, 3, state.layout.PlainColor, state.layout.PlainBack,
            second_note);
  }
  std::optional<std::filesystem::path> viewer =
      FindFileIn(state.WorkDir, "curvex");
  const std::string table = "lodex" + std::string(suffix) + ".tab";
  // Its standard output may carry the picture itself; standard error only
  // its reports, which the terminal's repaint would wipe.
  const Result<ChildExit> exit =
      viewer
          ? RunWithTerminal(state, *viewer, {table}, ChildOutput::kErrorsTaken)
          : Result<ChildExit>(Error{});
  if (!viewer || !exit.ok()) {
    ShowStartFailure(con, state.layout,
                     Cp866("Невозможно запустить рабочий файл curvex"));
    return;
  }
  // Keys typed at the terminal while the chart was up were meant for the
  // chart; left queued, they would choose points in the next selection.
  con.DiscardTypeAhead();
  const std::vector<std::string> told = ViewerFailure(*exit);
  if (!told.empty()) ShowGraphMessage(state, told);
}

void ShowGraphs(ShellState& state) {
  MotionData FirstSolution;
  PhasedMotion phased;
  // A scheme chart adds its signals' figures to lodex.fig itself.
  if (!RunPhases(state, FirstSolution, &phased, true)) return;
  state.DoneNote = Cp866("Записано: таблица движения lodex.tab");
  if (IsSchemeTask(state.KindMarker, state.SystemOrder)) {
    ShowSchemeGraphs(state, phased);
  } else {
    ShowStateGraphs(state, phased);
  }
}

}  // namespace lodex
