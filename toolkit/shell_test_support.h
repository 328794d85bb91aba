// What the shell's tests share: a temporary working directory that is the
// current directory while a test runs, with the working files written into
// it, and a scripted console inside a ShellState.
#ifndef LODEX_TOOLKIT_SHELL_TEST_SUPPORT_H_
#define LODEX_TOOLKIT_SHELL_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_dir.h"
#include "gtest/gtest.h"
#include "platform/scripted_console.h"
#include "toolkit/shell_state.h"

namespace lodex {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  std::filesystem::path Path(std::string_view name) const {
    return dir_ / std::string(name);
  }
  void WriteFile(std::string_view name, std::string_view content) {
    temp_.Write(std::string(name), std::string(content));
  }
  // A program of the working directory: a shell script run as a child.
  void WriteProgram(std::string_view name, std::string_view script) {
    WriteFile(name, "#!/bin/sh\n" + std::string(script) + "\n");
    std::filesystem::permissions(Path(name), std::filesystem::perms::owner_all);
  }
  std::string ReadFile(std::string_view name) const {
    return temp_.Read(std::string(name));
  }
  // Every file start-up looks for, with 32 parameter values 1..32.
  void WriteAllWorkingFiles() {
    WriteProgram("lodex", "exit 0");
    WriteProgram("curvex", "exit 0");
    WriteProgram("lodex1", "exit 0");
    WriteFile("lodex.dat", "2\r\n");
    std::string par;
    for (int i = 1; i <= 32; ++i) par += std::to_string(i) + "\r\n";
    WriteFile("lodex.par", par);
    WriteFile("lodex.pic", "picture\r\n");
    WriteFile("lodex.ans", "report\r\n");
  }
  // The state as start-up leaves it with every file in place.
  void FillPaths(ShellState& state) const {
    state.WorkDir = dir_;
    state.paths.graph_viewer = Path("curvex");
    state.paths.engine = Path("lodex1");
    state.paths.task_file = Path("lodex.dat");
    state.paths.parameter_file = Path("lodex.par");
    state.paths.picture_file = Path("lodex.pic");
    state.paths.report_file = Path("lodex.ans");
    state.paths.motion_file = Path("lodex.mot");
    state.paths.motion_table_file = Path("lodex.tab");
    state.paths.graph_table_file = Path("lodex1.tab");
  }

  // A screen row in UTF-8 with its trailing blanks cut.
  std::string Row(int row) const {
    std::string text = con_.RowUtf8(row);
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  std::filesystem::path old_cwd_;
  TempDir temp_;
  const std::filesystem::path& dir_ = temp_.path();
  ScriptedConsole con_;
  ShellState state_{con_};
};

// A console that notes at each key read whether Ctrl-C is guarded.
class GuardWatchingConsole : public ScriptedConsole {
 public:
  int ReadKey() override {
    guarded_at_read.push_back(InterruptGuarded());
    return ScriptedConsole::ReadKey();
  }
  std::vector<bool> guarded_at_read;
};

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SHELL_TEST_SUPPORT_H_
