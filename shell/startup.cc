#include "shell/startup.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/scratch_dir.h"
#include "common/work_lock.h"
#include "platform/file_search.h"
#include "shell/analysis.h"
#include "shell/menus.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

// A fatal start-up failure: the message on the screen, then the end.
Status FatalCp866(ShellState& state, const std::string& text) {
  state.console.WriteLine(text);
  return Error{Error::Kind::kIo, text, "", 0};
}
Status Fatal(ShellState& state, std::string_view utf8) {
  return FatalCp866(state, Cp866(utf8));
}

// A failure start-up lives with: the message, then a key that only
// dismisses it (an Enter here must not choose the menu's first item).
void Notice(ShellState& state, const std::string& cp866) {
  state.console.WriteLine(cp866);
  if (state.console.ReadKey() == kKeyExtended) state.console.ReadKey();
}

struct SearchStep {
  std::string_view name;
  std::string_view message;  // shown when the file is missing
  std::filesystem::path ShellPaths::*remember;  // nullptr: presence only
};

// The order of the table is the order of the checks: with several files
// missing, only the first is reported.
constexpr SearchStep kSearchSteps[] = {
    {"lodex", "Головной файл lodex не найден", nullptr},
    {"curvex", "Файл графиков curvex не найден", &ShellPaths::graph_viewer},
    {"lodex1", "Рабочий файл lodex1 не найден", &ShellPaths::engine},
    {"lodex.dat", "Файл данных lodex.dat не найден", &ShellPaths::task_file},
    {"lodex.par", "Файл данных lodex.par не найден",
     &ShellPaths::parameter_file},
    {"lodex.pic", "Файл данных lodex.pic не найден", &ShellPaths::picture_file},
};

constexpr const char* kFormatFileNames[] = {"lodex.fmt", "lodex.fmz",
                                            "lodex1.fmt", "lodex1.fmz"};

// The maker's notice of the exit screen.
constexpr std::string_view kNotice[] = {
    "LODEX - расчет полного движения линейной динамической системы x' = Ax,",
    "заданной уравнениями или структурной схемой привода. Работа окончена.",
};

// Takes the working directory for a command: a lodex1 started there by hand
// is waited for a few seconds, then the command is refused with a message
// and a key taken whole (an Enter left for the menu would choose again).
bool TakeForCommand(ShellState& state, WorkLock& lock) {
  const Result<pid_t> holder =
      lock.Take(WorkLock::Part::kWork, std::chrono::seconds(3));
  if (holder.ok() && *holder == 0) return true;
  const std::string text =
      holder.ok()
          ? Cp866("Каталог занят программой lodex1 (процесс " +
                  std::to_string(*holder) + "): повторите команду позже")
          : holder.error().message;
  WriteMessageLines(state.console, state.layout, {text});
  if (state.console.ReadKey() == kKeyExtended) state.console.ReadKey();
  return false;
}

}  // namespace

Status FindWorkingFiles(ShellState& state) {
  Console& con = state.console;
  con.ClearWindow();

  Result<std::filesystem::path> cwd = state.env.current_directory();
  if (!cwd.ok()) return Fatal(state, "Ошибка определения каталога");
  state.WorkDir = *cwd;

  for (const SearchStep& step : kSearchSteps) {
    std::optional<std::filesystem::path> found =
        FindFileIn(state.WorkDir, step.name);
    if (!found && step.remember == nullptr) {
      // lodex itself is missing only where it was started from elsewhere:
      // first where that is and where it works, then the missing file.
      return Fatal(state, "Каталог " + state.WorkDir.string() +
                              " - не рабочий каталог LODEX.\r\n"
                              "Запустите lodex в рабочем каталоге: "
                              "cd run && ./lodex\r\n" +
                              std::string(step.message));
    }
    if (!found) {
      // A directory or a FIFO under the name is there, not missing: say
      // what it is, or a user looks for a file that stands in plain sight.
      const std::string kind =
          EntryKindName(EntryKindAt(state.WorkDir, step.name));
      if (kind.empty()) return Fatal(state, step.message);
      const std::string_view what =
          step.message.substr(0, step.message.rfind(" не найден"));
      return FatalCp866(
          state, Cp866(std::string(what) + " - не обычный файл: " +
                       JoinPath(state.WorkDir, step.name).string() + " - ") +
                     kind);
    }
    if (step.remember != nullptr) state.paths.*step.remember = *found;
  }
  state.paths.graph_table_file = JoinPath(state.WorkDir, "lodex1.tab");

  const Status parameters =
      LoadParameters(state.paths.parameter_file, state.parameters);
  const bool parameters_read = parameters.ok();
  if (!parameters_read) {
    Notice(state,
           ReadFailure(state.paths.parameter_file, parameters.error()).message);
  }
  state.paths.motion_file = JoinPath(state.WorkDir, "lodex.mot");
  // The report is looked for only while start-up has shown no message yet,
  // so a user sees one notice at most; its path is formed either way, so
  // that a later analysis can be viewed.
  state.paths.report_file = JoinPath(state.WorkDir, "lodex.ans");
  if (parameters_read && !FindFileIn(state.WorkDir, "lodex.ans")) {
    Notice(state, Cp866("Файл отчета lodex.ans не найден"));
  }
  state.paths.motion_table_file = JoinPath(state.WorkDir, "lodex.tab");
  return Status::Ok();
}

void InitScreenTexts(ShellState& state) {
  Console& con = state.console;
  HideCursor(con);
  state.ReportLines.clear();
  state.SavedMode = con.CurrentMode();
  con.SetTextMode(TextMode::kColor80x25);
  state.layout = ScreenLayout{};
  state.MainItem = 0;
  state.CurrentTable = 0;
}

void ShowExitScreen(ShellState& state) {
  Console& con = state.console;
  state.ReportLines = {};
  con.SetTextMode(state.SavedMode);
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
  con.SetTextBackground(state.layout.PlainBack);
  con.SetTextColor(state.layout.PlainColor);
  con.ClearWindow();
  for (std::string_view line : kNotice) {
    con.WriteLine(Cp866(line));
    con.ShowAfterClose(Cp866(line));
  }
}

ShellExit ExitFor(const Error& error) {
  switch (error.kind) {
    case Error::Kind::kIo:
      return ShellExit::kFileError;
    case Error::Kind::kFormat:
      return ShellExit::kFormatError;
    case Error::Kind::kRange:
      return ShellExit::kRangeError;
  }
  return ShellExit::kFileError;
}

ShellExit RunShell(ShellState& state) {
  if (Status found = FindWorkingFiles(state); !found.ok()) {
    state.console.ShowAfterClose(found.error().message);
    return ShellExit::kStartupFailed;
  }
  // One shell to a working directory: two would mix their runs.
  WorkLock lock(state.WorkDir);
  const Result<pid_t> holder = lock.Take(WorkLock::Part::kShell, {});
  if (!holder.ok() || *holder != 0) {
    const std::string text =
        holder.ok() ? Cp866("В каталоге " + state.WorkDir.string() +
                            " уже работает lodex (процесс " +
                            std::to_string(*holder) + ")")
                    : holder.error().message;
    state.console.WriteLine(text);
    state.console.ShowAfterClose(text);
    return ShellExit::kStartupFailed;
  }
  // Temporaries and scratch directories that an earlier shell, killed
  // between a write and its rename or in the middle of a command, left
  // behind.
  std::vector<std::filesystem::path> written = {
      state.paths.task_file,
      state.paths.parameter_file,
      state.paths.motion_file,
      state.paths.motion_table_file,
      state.paths.graph_table_file,
      state.paths.report_file,
      JoinPath(state.WorkDir, "lodex.fig")};
  for (const char* format : kFormatFileNames) {
    written.push_back(JoinPath(state.WorkDir, format));
  }
  RemoveStaleTemporaries(written);
  RemoveStaleScratchDirs(state.WorkDir);
  // The format files are there only while the viewer runs; a shell killed
  // meanwhile left them.
  for (const char* format : kFormatFileNames) {
    [[maybe_unused]] const Status removed =
        RemoveFile(JoinPath(state.WorkDir, format));
  }
  InitScreenTexts(state);
  do {
    MainMenu(state);
    Status done;
    if (state.MenuChoice != 5 && !TakeForCommand(state, lock)) continue;
    WorkHeld held(state.MenuChoice != 5 ? &lock : nullptr);
    switch (state.MenuChoice) {
      case 1:
        done = DataEntry(state);
        break;
      case 2:
        done = RunAnalysis(state);
        break;
      case 3:
        ViewResults(state);
        break;
      case 4:
        if (state.commands.ShowGraphs) done = state.commands.ShowGraphs(state);
        break;
      default:
        break;
    }
    if (!done.ok()) {
      // The run-time error report: the message names the operation, the
      // file and the system's reason.
      state.console.ShowAfterClose(Cp866("lodex: ") + done.error().message);
      return ExitFor(done.error());
    }
  } while (state.MenuChoice != 5);
  ShowExitScreen(state);
  return ShellExit::kNormal;
}

}  // namespace lodex
