// lodex1 run for a command of the shell (the analysis, the graphs command)
// on copies of the working files in a scratch directory beside them. The
// engine reads and writes only the copies; the command puts its products in
// place one by one, each by a rename, once the whole command has
// succeeded. So an interruption at any moment, a kill included, leaves
// every working file as it was before the command or as the finished
// command leaves it, and the next start removes what was left behind.
#ifndef LODEX_TOOLKIT_ENGINE_RUN_H_
#define LODEX_TOOLKIT_ENGINE_RUN_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/scratch_dir.h"
#include "platform/child_process.h"
#include "toolkit/shell_state.h"

namespace lodex {

// The names lodex1 reads and writes in its current directory.
inline constexpr std::string_view kTaskName = "lodex.dat";
inline constexpr std::string_view kMotionName = "lodex.mot";
inline constexpr std::string_view kReportName = "lodex.ans";
inline constexpr std::string_view kFiguresName = "lodex.fig";

class EngineRun {
 public:
  // Makes the scratch directory in the working directory.
  static Result<std::unique_ptr<EngineRun>> Start(const ShellState& state);

  // The scratch file of that name.
  std::filesystem::path File(std::string_view name) const;
  // Copies the working file `from` in under `name`; a missing one gives no
  // copy and no error.
  Status CopyIn(const std::filesystem::path& from, std::string_view name);
  // Runs lodex1 in the scratch directory with the terminal handed over;
  // its standard output is taken (ChildExit::output).
  Result<ChildExit> Run(ShellState& state);
  // Puts the scratch file `name` in place of the working file `target`
  // (MoveFileInPlace: a rename, nothing when the bytes are the same); a
  // product the run did not make leaves the working file as it is.
  Status PutInPlace(std::string_view name, const std::filesystem::path& target);

 private:
  explicit EngineRun(std::unique_ptr<ScratchDir> dir) : dir_(std::move(dir)) {}
  std::unique_ptr<ScratchDir> dir_;
};

// How a run of lodex1 that did not complete ended (CP866): "lodex1
// завершился с кодом N" or "lodex1 остановлен сигналом SIGxxx".
std::string EngineEnd(const ChildExit& exit);

// What lodex1 said about it (CP866), three lines at most: its own lines on
// standard output and then on standard error (a file it could not write,
// with the system's reason), or for one of its failure texts (status 1) the
// text that ends `report`, read from the end of the file only.
std::vector<std::string> EngineSaid(const ChildExit& exit,
                                    const std::filesystem::path& report);

}  // namespace lodex

#endif  // LODEX_TOOLKIT_ENGINE_RUN_H_
