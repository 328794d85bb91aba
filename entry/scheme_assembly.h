// The matrix assembly of scheme mode: the editor's parameter set becomes
// the task file for lodex1 (scheme/scheme_task.h forms it), and the
// parameter set is saved.
#ifndef LODEX_ENTRY_SCHEME_ASSEMBLY_H_
#define LODEX_ENTRY_SCHEME_ASSEMBLY_H_

#include "common/result.h"
#include "scheme/scheme_task.h"
#include "toolkit/shell_state.h"

namespace lodex {

// AssembleScheme, what an F2 exit from the editor comes to: forms the task
// from state.parameters, writes the task file, then the parameter file with
// the completed T2 / T4, and sets SystemOrder and KindMarker. A task that
// cannot be formed fails with kRange and FormSchemeTask's message: nothing
// changes in memory and only the parameter file is written, so that nothing
// typed is lost. A failed write fails with kIo and "Ошибка записи файла
// <path>" (CP866), leaves the file it concerns as it was and stops there.
Status AssembleScheme(ShellState& state);

}  // namespace lodex

#endif  // LODEX_ENTRY_SCHEME_ASSEMBLY_H_
