// The run sequence of lodex1: read the task and the motion file, do the full
// analysis for run counter 1 or reuse the stored decomposition for any other,
// then the constants, the motion, the motion file and the report sections.
#ifndef LODEX_ENGINE_DRIVER_H_
#define LODEX_ENGINE_DRIVER_H_

#include <chrono>

#include "common/motion_file.h"
#include "common/task_file.h"
#include "engine/engine_env.h"
#include "engine/engine_state.h"

namespace lodex {

// How a run of lodex1 ends; main hands the number to the process's exit.
enum class EngineExit {
  kComplete = 0,
  // One of the engine's own failures: its text is in the report, or on
  // standard output for the file and directory failures.
  kFailure = 1,
  // The task or the motion file holds a malformed number or ends early.
  kInputError = 2,
  // The report or the motion file could not be written.
  kWriteError = 3,
  // A command line lodex1 does not know.
  kUsage = 4,
};

// One run. Returns how it ended.
EngineExit RunEngine(EngineState& state, const EngineEnv& env);

// A first run of `task` without a file: the task as its file would hold it
// (each value to the file's digits), analysed as RunEngine analyses it for
// run counter 1, up to the motion it would store. No report, motion file or
// figures are made; the sweep's rows run so.
struct FirstRunOutcome {
  bool complete = false;
  // CP866: the engine's verdict on a task it refuses (the report's last
  // failure text).
  std::string status_text;
  // The motion a complete run stores, in the task's own units, with all
  // its digits.
  MotionData motion;
};
FirstRunOutcome FirstRunInMemory(const TaskData& task, int threads = 1);

// One run while holding the working directory's lock for work (WorkLock):
// a command of the shell in progress there is waited for up to `wait`,
// then the run is refused with a message naming the process that holds
// the lock and EngineExit::kFailure, touching nothing.
EngineExit RunEngineLocked(EngineState& state, const EngineEnv& env,
                           std::chrono::milliseconds wait);

}  // namespace lodex

#endif  // LODEX_ENGINE_DRIVER_H_
