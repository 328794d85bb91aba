/*
 * Saves one parameter set as two files, the task before the parameters, and updates the shell
 * state between the two writes.
 */
#include "entry/scheme_assembly.h"

#include "common/file_io.h"
#include "entry/entry_screen.h"

namespace lodex {
namespace {

Error WriteFailure(const std::filesystem::path& path) {
  return Error{Error::Kind::kIo, FileErrorText(FileAction::kWrite, path),
               path.string(), 0};
}

}  // namespace

Status AssembleScheme(ShellState& state) {
  Result<SchemeTask> formed = FormSchemeTask(state.parameters);
  if (!formed.ok()) {
    // If this save fails too, its write error replaces the message about the task.
    if (!SaveParameters(state.paths.parameter_file, state.parameters).ok()) {
      return WriteFailure(state.paths.parameter_file);
    }
    return formed.error();
  }
  if (!WriteFileAtomically(state.paths.task_file, FormatTaskFile(formed->task))
           .ok()) {
    return WriteFailure(state.paths.task_file);
  }
  // Forming may turn a zero T2 or T4 into 1e-6, so the copy precedes the save: file and memory
  // then agree.
  state.parameters.Coefficients = formed->parameters.Coefficients;
  state.SystemOrder = formed->task.order;
  state.KindMarker = formed->task.marker;
  if (!SaveParameters(state.paths.parameter_file, state.parameters).ok()) {
    return WriteFailure(state.paths.parameter_file);
  }
  return Status::Ok();
}

}  // namespace lodex
