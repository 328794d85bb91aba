#include "shell/analysis.h"

#include <string.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "platform/file_search.h"
#include "shell/report_viewer.h"
#include "toolkit/child_run.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

// What a file held before a command that may have to put it back: its
// bytes, nothing when it was not there, an error when it could not be read
// (and so cannot be put back either).
Result<std::optional<std::string>> Keep(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) {
    return std::optional<std::string>();
  }
  Result<std::string> content = ReadWholeFile(path);
  if (!content.ok()) return content.error();
  return std::optional<std::string>(std::move(*content));
}

// Gives the file back what it held: its bytes again, or no file when there
// was none.
Status PutBack(const std::filesystem::path& path,
               const Result<std::optional<std::string>>& kept) {
  if (!kept.ok()) return Status::Ok();
  if (*kept) return WriteFileAtomically(path, **kept);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) {
    return Error{Error::Kind::kIo,
                 Cp866("cannot remove " + path.string() + ": " + ec.message()),
                 path.string(), 0};
  }
  return Status::Ok();
}

std::string_view Trimmed(std::string_view text, std::string_view chars) {
  const size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// The failure text that ends a report: the engine writes it after an empty
// line as the report's last words, a line of its own or the alarm block of
// the root search, whose second line names the failure between its
// exclamation marks. So: the first line with words of the last paragraph.
std::string ReportFailureText(std::string_view report) {
  const std::vector<std::string_view> lines = SplitLines(report);
  size_t end = lines.size();
  while (end > 0 && Trimmed(lines[end - 1], " ").empty()) --end;
  size_t begin = end;
  while (begin > 0 && !Trimmed(lines[begin - 1], " ").empty()) --begin;
  for (size_t i = begin; i < end; ++i) {
    const std::string_view words = Trimmed(lines[i], " !");
    if (!words.empty()) return std::string(words);
  }
  return {};
}

std::string SignalName(int signal) {
  const char* abbrev = sigabbrev_np(signal);
  return abbrev != nullptr ? std::string("SIG") + abbrev
                           : std::to_string(signal);
}

// What the menu screen says about a run that did not complete (CP866): the
// outcome, then what the engine itself said about it.
std::vector<std::string> OutcomeLines(const Result<ChildExit>& exit,
                                      std::string_view report) {
  if (!exit.ok()) return {Cp866("Невозможно запустить рабочий файл lodex1")};
  std::vector<std::string> lines;
  if (exit->signalled) {
    lines.push_back(Cp866("Анализ прерван: lodex1 остановлен сигналом ") +
                    SignalName(exit->status));
  } else {
    lines.push_back(Cp866("Анализ не выполнен: lodex1 завершился с кодом ") +
                    std::to_string(exit->status));
  }
  std::vector<std::string> said;
  for (std::string_view line : SplitLines(exit->output)) {
    if (!Trimmed(line, " ").empty()) said.emplace_back(line);
  }
  // Only a run that ended with one of its failure texts leaves one in the
  // report; a signal may have come at any point.
  if (said.empty() && !exit->signalled && exit->status == 1) {
    const std::string text = ReportFailureText(report);
    if (!text.empty()) said.push_back(text);
  }
  constexpr size_t kMostSaid = 3;
  if (said.size() > kMostSaid) said.erase(said.begin(), said.end() - kMostSaid);
  lines.insert(lines.end(), said.begin(), said.end());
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
  const std::filesystem::path& motion_file = state.paths.motion_file;
  const Result<std::optional<std::string>> before = Keep(motion_file);
  const int counter_before = state.RunCounter;
  MotionData fresh;
  fresh.run_counter = 1;
  fresh.order = 0;
  if (Status s = WriteFileAtomically(motion_file, FormatMotionFile(fresh));
      !s.ok()) {
    return s;
  }
  state.RunCounter = 1;
  const Result<ChildExit> exit =
      RunWithTerminal(state, state.paths.engine, {}, ChildOutput::kTaken);
  if (exit.ok() && exit->succeeded()) {
    ReadyBeep(state.console);
    state.DoneNote =
        Cp866("Анализ выполнен: отчет в lodex.ans, решение в lodex.mot");
    return Status::Ok();
  }
  // What the motion file holds now is the shell's counter 1, which the next
  // graphs command would take for a stored solution, or, for a run cut
  // short between its motion file and its report, a solution no report
  // tells of.
  if (Status s = PutBack(motion_file, before); !s.ok()) return s;
  state.RunCounter = counter_before;
  const Result<std::string> report = ReadWholeFile(state.paths.report_file);
  ShowOutcome(state, OutcomeLines(exit, report.ok() ? *report : ""));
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
