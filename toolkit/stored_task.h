// What the task file holds now, as far as the menus and the entries need to
// know it: which kind of task a user would lose by entering another.
#ifndef LODEX_TOOLKIT_STORED_TASK_H_
#define LODEX_TOOLKIT_STORED_TASK_H_

#include "toolkit/shell_state.h"

namespace lodex {

enum class StoredTaskKind {
  kNone,       // no task file, or one that does not parse
  kEquations,  // typed in as equations ("Making Wellcome")
  kScheme,     // assembled from the scheme (any "Making Hello" marker)
};

// The kind of the task in state's task file. An unreadable file is kNone:
// there is nothing there to keep.
StoredTaskKind ReadStoredTaskKind(const ShellState& state);

}  // namespace lodex

#endif  // LODEX_TOOLKIT_STORED_TASK_H_
