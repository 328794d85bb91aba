// Everything a run of lodex1 takes from its process: the current directory,
// the message streams and whether they are terminals, the key wait, the
// cores for the polynomial and the terminal for its progress line. The
// computing steps reach none of these themselves, so that a test can give a
// run other surroundings and capture what it shows.
#ifndef LODEX_ENGINE_ENGINE_ENV_H_
#define LODEX_ENGINE_ENGINE_ENV_H_

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/result.h"
#include "engine/charpoly.h"

namespace lodex {

struct EngineEnv {
  // The current directory, asked again wherever a file name is formed.
  std::function<Result<std::filesystem::path>()> current_directory;
  // The failure messages of the run, one line each (CP866).
  std::ostream* out = nullptr;
  // `out` is a terminal: the messages are shown there in UTF-8, as every
  // screen of the system is, or they could not be read.
  bool out_is_terminal = false;
  // The run-time error report of a failed write: operation, file, reason.
  std::ostream* err = nullptr;
  // Called after "Ошибка чтения файла " of the task file, so that the
  // message can be read before the shell takes the screen back.
  std::function<void()> wait_for_key;
  // The cores the polynomial's expansion may keep busy (at least 1).
  int threads = 1;
  // Receives the bytes of the polynomial's progress line for a terminal;
  // empty when there is no terminal to show it on.
  std::function<void(const std::string&)> progress_terminal;
};

// The real surroundings: the process's current directory, std::cout (UTF-8
// when it is a terminal) and std::cerr, a key wait only when standard input
// and standard output are terminals, the threads of ResolveCharPolyThreads(0),
// and the progress line on standard error when that is a terminal.
EngineEnv ProcessEngineEnv();

// The thread count for `requested`: itself when positive, else a positive
// integer in LODEX_THREADS, else the number of cores this process may run
// on. Never below 1.
int ResolveCharPolyThreads(int requested);

// The polynomial's progress as a line on a terminal. The line appears only
// once the whole run is expected to take longer than about a second, then
// changes a few times a second, and Finish erases it. `write` receives the
// raw bytes for the terminal.
class ProgressLine : public CharPolyProgress {
 public:
  explicit ProgressLine(std::function<void(const std::string&)> write);

  void Update(double done, double seconds) override;
  void Finish() override;

  bool shown() const { return shown_; }

 private:
  std::function<void(const std::string&)> write_;
  bool shown_ = false;
  double last_seconds_ = 0;
};

}  // namespace lodex

#endif  // LODEX_ENGINE_ENGINE_ENV_H_
