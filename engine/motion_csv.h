// lodex1 --csv: the free motion of the stored solution written on a grid of
// one's choice, for a spreadsheet or a plotting program. Only the output
// file is written: the task, motion, report and figures files stay as
// they are.
#ifndef LODEX_ENGINE_MOTION_CSV_H_
#define LODEX_ENGINE_MOTION_CSV_H_

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/motion_file.h"
#include "engine/driver.h"

namespace lodex {

// The most points a grid may have.
inline constexpr long long kMaxCsvPoints = 10'000'000;

// The CSV text (UTF-8, LF): the header "t,x1,...,xN", then a line per
// point t = t_0 + i * step for i = 0, 1, ... while t <= t_k, each state by
// EvalMotion at tau = t - t_0; a last point within a millionth of a step
// of t_k is t_k itself. With the task's X(t0), the first line holds it
// where the formulas give it but for their rounding (within 1e-9 of it),
// not the sum of the rounded terms.
// REQUIRES: step > 0 and the motion's multiplicities consistent.
std::string FormatMotionCsv(
    const MotionData& motion, long double t0, long double tk, long double step,
    const std::array<long double, kMaxOrder + 1>* initial_values = nullptr);

// lodex1's command line after the program name: "--csv FILE [--step DT]".
// Writes FILE (relative to `dir`) from the motion and task files of `dir`; the
// default step is a two-hundredth of t_k - t_0, the chart's grid. Messages go
// to `err` (UTF-8). Returns how lodex1 ends.
EngineExit RunMotionCsv(const std::vector<std::string>& args,
                        const std::filesystem::path& dir, std::ostream& err);

}  // namespace lodex

#endif  // LODEX_ENGINE_MOTION_CSV_H_
