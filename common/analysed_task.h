// Whether the task file still holds the task that the stored solution was
// computed for. The motion file keeps the order and, in its solution at the
// time origin, the initial vector X(t0) = S·C; the first section of the
// report keeps the analysed order, matrix and X(t0) as the engine printed
// them, each real in the E23 form of the task file.
#ifndef LODEX_COMMON_ANALYSED_TASK_H_
#define LODEX_COMMON_ANALYSED_TASK_H_

#include <cstddef>
#include <string_view>

#include "common/motion_file.h"
#include "common/task_file.h"

namespace lodex {

// The start of a report that holds its first section for order 12.
inline constexpr size_t kAnalysedTaskLimit = 32 * 1024;

// True when `task` is the analysed one: its order is the stored solution's,
// its X(t0) is the solution's value at the origin (within what the stored
// digits and the solution's own rounding allow), and, when `report_start`
// (the first bytes of the report) holds a whole first section, its order,
// matrix and X(t0) print there exactly as the task's do. A report without
// one (missing, cut) leaves the matrix to the engine's own check.
// REQUIRES: MultiplicitiesAreConsistent for the motion's multiplicities.
bool AnalysedTaskIs(const TaskData& task, const MotionData& motion,
                    std::string_view report_start);

}  // namespace lodex

#endif  // LODEX_COMMON_ANALYSED_TASK_H_
