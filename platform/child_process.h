// Child programs (the engine, the graph viewer, the external text viewer):
// started directly, never through a command interpreter, so that no file
// name can change what runs, and awaited to their end.
#ifndef LODEX_PLATFORM_CHILD_PROCESS_H_
#define LODEX_PLATFORM_CHILD_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace lodex {

// How a child that did start came to its end.
struct ChildExit {
  int status = 0;  // the exit status, or the signal number if signalled
  bool signalled = false;
  // What the child wrote on its standard output and on its standard error,
  // when they were taken (ChildOutput::kTaken, kErrorsTaken); at most
  // kMaxTakenOutput bytes each, the rest dropped.
  std::string output;
  std::string errors;

  bool succeeded() const { return !signalled && status == 0; }
};

// Where a child's standard output and standard error go: the terminal it
// shares with the caller, or a pipe each that the caller reads to its end
// while the child runs, so that it can show what the child said itself (a
// report of a failed write goes to standard error, and would be wiped off
// the terminal with the screen the caller paints next). Where the caller's
// standard error is a terminal, the child's is one too (a terminal of its
// own, of the same size), whose bytes are also shown on the caller's as
// they come: a child that draws a progress line there still does.
// kErrorsTaken takes standard error only, for a child that draws on the
// terminal itself.
enum class ChildOutput { kTerminal, kTaken, kErrorsTaken };
inline constexpr size_t kMaxTakenOutput = 64 * 1024;

// Starts `program` (a full path, passed as argv[0] too) with `args` as its
// further argv words, in `work_dir`, with the shell's environment, and waits
// until it ends. The Result fails (kIo, with the system's reason) only when
// the child could not be started at all: the program is missing or not
// executable, or `work_dir` cannot be entered. A child that started and then
// failed is a ChildExit with a non-zero status. While the child runs, the
// keyboard's SIGINT and SIGQUIT are the child's alone: the caller ignores
// them until the child has ended, then its own handlers apply again.
Result<ChildExit> RunChild(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& work_dir,
                           ChildOutput output = ChildOutput::kTerminal);

}  // namespace lodex

#endif  // LODEX_PLATFORM_CHILD_PROCESS_H_
