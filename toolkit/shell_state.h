// The program-wide state of lodex: the working directory and the paths that
// start-up finds or forms, the parameter set in memory, the menu state and
// the screen layout. One object, built by main and handed to every command,
// so that a test can build its own and look at what a command left behind.
#ifndef LODEX_TOOLKIT_SHELL_STATE_H_
#define LODEX_TOOLKIT_SHELL_STATE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/parameter_set.h"
#include "platform/console.h"
#include "toolkit/screen_layout.h"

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
  std::filesystem::path GraphViewer;      // curvex (searched)
  std::filesystem::path Engine;           // lodex1 (searched)
  std::filesystem::path TaskFile;         // lodex.dat (searched)
  std::filesystem::path ParameterFile;    // lodex.par (searched)
  std::filesystem::path PictureFile;      // lodex.pic (searched)
  std::filesystem::path ReportFile;       // lodex.ans (searched or formed)
  std::filesystem::path MotionFile;       // lodex.mot (formed)
  std::filesystem::path MotionTableFile;  // lodex.tab (formed)
  std::filesystem::path GraphTableFile;   // lodex1.tab (formed)
};

struct ShellState {
  explicit ShellState(Console& console) : con(console) {}
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  Console& con;
  ShellCommands commands;

  // The current directory at start-up; children run there and the
  // external viewer is looked for there first.
  std::filesystem::path WorkDir;
  ShellPaths paths;
  // The PATH value the external viewer is searched along.
  std::string SearchPath;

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

  // The report while the own viewer shows it, each line cut to 73
  // characters; empty whenever the viewer is not running.
  std::vector<std::string> ReportLines;
};

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SHELL_STATE_H_
