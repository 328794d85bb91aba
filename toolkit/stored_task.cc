/*
 * Classifies the task file by its marker, reading it again on each call, so the answer follows
 * changes made on disk.
 */
#include "toolkit/stored_task.h"

#include "common/file_io.h"
#include "common/task_file.h"

namespace lodex {

StoredTaskKind ReadStoredTaskKind(const ShellState& state) {
  if (state.paths.task_file.empty()) return StoredTaskKind::kNone;
  Result<FilePrefix> content =
      ReadFilePrefix(state.paths.task_file, kTaskFileLimit);
  if (!content.ok()) return StoredTaskKind::kNone;
  Result<TaskData> task = ParseTaskFile(content->bytes, "lodex.dat");
  if (!task.ok()) return StoredTaskKind::kNone;
  if (task->marker == kMarkerEquations) return StoredTaskKind::kEquations;
  // The three scheme markers count as one kind; a file that parses but has an unknown marker ends
  // as kNone.
  for (std::string_view scheme :
       {kMarkerScheme8, kMarkerScheme6, kMarkerSchemeSin}) {
    if (task->marker == scheme) return StoredTaskKind::kScheme;
  }
  return StoredTaskKind::kNone;
}

}  // namespace lodex
