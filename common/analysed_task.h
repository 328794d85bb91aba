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

// How far A·S may stray from S·J, relative to the size of each column's
// terms. The motion file keeps S and the roots to 15 digits (5e-15 each),
// which bounds an unchanged task's residual by about 1e-13 at order 12; the
// engine's decompositions, Jordan chains of 12 included, stay within 1e-14.
// An edit of the matrix by more than this (relative to its norm) is seen.
inline constexpr long double kDecompositionTolerance = 1e-11L;

// True when `task` is the analysed one: its order is the stored solution's,
// its X(t0) is the solution's value at the origin and its matrix is the one
// the stored decomposition is of (each within what the stored digits and the
// solution's own rounding allow), and, when `report_start` (the first bytes
// of the report) holds a whole first section, its order, matrix and X(t0)
// print there exactly as the task's do. Without a report (missing, cut) the
// stored solution alone decides.
// REQUIRES: MultiplicitiesAreConsistent for the motion's multiplicities.
bool AnalysedTaskIs(const TaskData& task, const MotionData& motion,
                    std::string_view report_start);

}  // namespace lodex

#endif  // LODEX_COMMON_ANALYSED_TASK_H_
