// The program-wide state of lodex: the working directory and the paths that
// start-up finds or forms, the task values in memory, the menu and editor
// state and the screen layout. One object, built by main and handed to every
// command, so that a test can build its own and look at what a command left
// behind.
//
// Naming: the values the system itself names keep its spelling (SystemOrder,
// KindMarker, RunCounter, WorkDir, MenuChoice, CurrentTable...); every other
// member is lower snake_case (console, paths, parameters, layout).
#ifndef LODEX_TOOLKIT_SHELL_STATE_H_
#define LODEX_TOOLKIT_SHELL_STATE_H_

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/parameter_set.h"
#include "common/result.h"
#include "platform/console.h"
#include "toolkit/screen_layout.h"
#include "toolkit/shell_env.h"

namespace lodex {

struct ShellState;

// Commands that other parts of the shell provide. An empty one does
// nothing, so the menus work before every command exists. A failed Status
// is a run-time I/O error that ends the program.
struct ShellCommands {
  std::function<Status(ShellState&)> EnterEquations;  // equation entry
  std::function<Status(ShellState&)> SchemeEditor;    // scheme entry
  std::function<Status(ShellState&)> ShowGraphs;      // the graphs command
};

// Full paths of the working files. The searched ones are empty until
// start-up has found them; the formed ones are the working directory and
// the fixed name, whether the file exists or not.
struct ShellPaths {
  std::filesystem::path graph_viewer;       // curvex (searched)
  std::filesystem::path engine;             // lodex1 (searched)
  std::filesystem::path task_file;          // lodex.dat (searched)
  std::filesystem::path parameter_file;     // lodex.par (searched)
  std::filesystem::path picture_file;       // lodex.pic (searched)
  std::filesystem::path report_file;        // lodex.ans (searched or formed)
  std::filesystem::path motion_file;        // lodex.mot (formed)
  std::filesystem::path motion_table_file;  // lodex.tab (formed)
  std::filesystem::path graph_table_file;   // lodex1.tab (formed)
};

struct ShellState {
  explicit ShellState(Console& console) : console(console) {}
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  Console& console;
  ShellCommands commands;

  // What the run takes from its process.
  ShellEnv env;

  // The current directory at start-up; children run there and the
  // external viewer is looked for there first.
  std::filesystem::path WorkDir;
  ShellPaths paths;

  // The task values in memory: Coefficients, InitialValues and Times live
  // in the parameter set (the equation entry types into the same tables), so
  // there is one copy of each.
  ParameterSet parameters;
  int SystemOrder = 0;
  std::string KindMarker;  // CP866, the task file's last line
  int RunCounter = 0;      // the motion file's first line

  ScreenLayout layout;
  TextMode SavedMode = TextMode::kColor80x25;
  int MenuChoice = 1;   // 1-5, set by the main menu
  int MainItem = 0;     // 0-4, the main menu's highlighted item
  int EntryChoice = 1;  // 1-3, set by the entry-mode menu
  int SaveOnLeave = 0;  // 1 when the scheme editor was left with F2

  // The scheme editor's table the keys act on (0 coefficients, 1 initial
  // values, 2 times), kept between its openings within one run of the shell
  // as each table's selected row is in the layout (CoefIndex, InitIndex,
  // TimeIndex).
  int CurrentTable = 0;

  // The report while the own viewer shows it, each line whole (the viewer
  // shifts sideways to show it) with its control bytes made blanks; empty
  // whenever the viewer is not running.
  std::vector<std::string> ReportLines;

  // What the last command wrote, in one line (CP866); the next menu shows
  // it once, below its items.
  std::string DoneNote;
};

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SHELL_STATE_H_
