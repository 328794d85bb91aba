// The run sequence of lodex1: read the task and the motion file, do the full
// analysis for run counter 1 or reuse the stored decomposition for any other,
// then the constants, the motion, the motion file and the report sections.
#ifndef LODEX_ENGINE_DRIVER_H_
#define LODEX_ENGINE_DRIVER_H_

#include <filesystem>
#include <functional>
#include <ostream>

#include "common/result.h"
#include "engine/charpoly.h"
#include "engine/engine_state.h"

namespace lodex {

// Exit statuses of lodex1.
inline constexpr int kExitComplete = 0;
// One of the engine's own failures: its text is in the report, or on
// standard output for the file and directory failures.
inline constexpr int kExitFailure = 1;
// The task or the motion file holds a malformed number or ends early.
inline constexpr int kExitInputError = 2;
// The report or the motion file could not be written.
inline constexpr int kExitWriteError = 3;

// What the run needs from its surroundings. Abstract so that a test can
// make the current directory unavailable, capture the messages and refuse
// the key wait.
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
  CharPolyOptions char_poly;
};

// The real surroundings: the process's current directory, std::cout (UTF-8
// when it is a terminal) and std::cerr, a key wait only when standard input is
// a terminal, and the polynomial's progress line.
EngineEnv ProcessEngineEnv();

// One run. Returns the exit status.
int RunEngine(EngineState& state, const EngineEnv& env);

}  // namespace lodex

#endif  // LODEX_ENGINE_DRIVER_H_
