#include "toolkit/engine_run.h"

#include <string.h>

#include <system_error>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/text.h"
#include "toolkit/child_run.h"

namespace lodex {
namespace {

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

// The last paragraph of a report fits here: the alarm block is its longest.
constexpr size_t kReportEnd = 4096;

}  // namespace

Result<std::unique_ptr<EngineRun>> EngineRun::Start(const ShellState& state) {
  Result<std::unique_ptr<ScratchDir>> dir = ScratchDir::Make(state.WorkDir);
  if (!dir.ok()) return dir.error();
  return std::unique_ptr<EngineRun>(new EngineRun(std::move(*dir)));
}

std::filesystem::path EngineRun::File(std::string_view name) const {
  return dir_->File(name);
}

Status EngineRun::CopyIn(const std::filesystem::path& from,
                         std::string_view name) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec))) {
    return Status::Ok();
  }
  return CopyFileAtomically(from, File(name));
}

Result<ChildExit> EngineRun::Run(ShellState& state) {
  NoteFileOperationForTesting("run", state.paths.engine);
  return RunWithTerminal(state, state.paths.engine, {}, ChildOutput::kTaken,
                         dir_->path());
}

Status EngineRun::PutInPlace(std::string_view name,
                             const std::filesystem::path& target) {
  std::error_code ec;
  if (!std::filesystem::exists(File(name), ec)) return Status::Ok();
  return MoveFileInPlace(File(name), target);
}

std::string EngineEnd(const ChildExit& exit) {
  if (exit.signalled) {
    return Cp866("lodex1 остановлен сигналом ") + SignalName(exit.status);
  }
  return Cp866("lodex1 завершился с кодом ") + std::to_string(exit.status);
}

std::vector<std::string> EngineSaid(const ChildExit& exit,
                                    const std::filesystem::path& report) {
  std::vector<std::string> said;
  for (std::string_view line : SplitLines(exit.output)) {
    if (!Trimmed(line, " ").empty()) said.emplace_back(line);
  }
  // Its reports of a file it could not write or read go to standard error,
  // in UTF-8 whatever standard output is.
  for (std::string_view line : SplitLines(exit.errors)) {
    if (!Trimmed(line, " ").empty()) said.push_back(Cp866(line));
  }
  // Only a run that ended with one of its failure texts leaves one in the
  // report; a signal may have come at any point.
  if (said.empty() && !exit.signalled && exit.status == 1) {
    const Result<std::string> end = ReadFileTail(report, kReportEnd);
    const std::string text = end.ok() ? ReportFailureText(*end) : "";
    if (!text.empty()) said.push_back(text);
  }
  constexpr size_t kMostSaid = 3;
  if (said.size() > kMostSaid) said.erase(said.begin(), said.end() - kMostSaid);
  return said;
}

}  // namespace lodex
