/*
 * Evaluates a stored motion on an even time grid and writes the rows as comma-separated text.
 * RunMotionCsv parses its arguments before it reads any file, then loads the motion and the task,
 * checks the multiplicities, the time span and the size of the grid, and only then lets
 * FormatMotionCsv build the whole text in memory. Each refusal on the way returns before the
 * write. FormatMotionCsv does not check the step or the multiplicities itself and relies on those
 * earlier steps.
 */
#include "engine/motion_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_formulas.h"
#include "common/number_format.h"
#include "common/task_file.h"
#include "common/value_reader.h"
#include "engine/driver.h"

namespace lodex {
namespace {

// 18 significant digits keep the extended value.
std::string Number(long double v) { return FormatSignificant(v, 18); }

}  // namespace

std::string FormatMotionCsv(
    const MotionData& motion, long double t0, long double tk, long double step,
    const std::array<long double, kMaxOrder + 1>* initial_values) {
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= motion.order; ++i) k[i] = motion.multiplicity[i];
  const RepeatedGroup group = LastRepeatedGroup(motion.order, k);
  std::string out = "t";
  for (int r = 1; r <= motion.order; ++r) out += ",x" + std::to_string(r);
  out += '\n';
  auto line = [&](long double t, bool first) {
    out += Number(t);
    for (int r = 1; r <= motion.order; ++r) {
      // The row shows the task's own time t, while the formulas run from their origin, so t0 is
      // taken off here.
      long double x = EvalMotion(motion, group, r, t - t0);
      if (first && initial_values != nullptr) {
        const long double x0 = (*initial_values)[r];
        // The tolerance is absolute up to |x0| = 1 and relative above it: x0 = 1000 allows 1e-6. A
        // larger difference stays visible in the first row.
        if (std::fabs(x - x0) <= 1e-9L * std::max(1.0L, std::fabs(x0))) {
          x = x0;
        }
      }
      out += ',' + Number(x);
    }
    out += '\n';
  };
  // A last point within a millionth of a step of t_k is t_k itself.
  const long double steps = (tk - t0) / step;
  // n is the index of the last row; -1 leaves the header alone. The added 1e-6 keeps an end point
  // whose quotient falls just short: 0 to 1 by 0.3333334 gives 2.9999994 steps, and still n = 3.
  const long long n =
      steps < 0 ? -1 : static_cast<long long>(std::floor(steps + 1e-6L));
  for (long long i = 0; i <= n; ++i) {
    // Multiplying by i, instead of adding the step repeatedly, keeps rounding errors from piling
    // up along the grid.
    const long double t = t0 + i * step;
    // With the step 0.3333334 the last product is 1.0000002, past t_k = 1 by less than a millionth
    // of a step, so 1 is used.
    line(i == n && std::fabs(t - tk) <= 1e-6L * step ? tk : t, i == 0);
  }
  return out;
}

EngineExit RunMotionCsv(const std::vector<std::string>& args,
                        const std::filesystem::path& dir, std::ostream& err) {
  auto usage = [&](const std::string& what) {
    err << "lodex1: " << what << "\nusage: lodex1 [--csv FILE [--step DT]]\n";
    return EngineExit::kUsage;
  };
  std::string file;
  std::optional<long double> step;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool last = i + 1 == args.size();
    // Checked before the value is taken, so that ++i below stays inside args. An option given
    // twice fails this test and the two below, and ends as an unknown argument.
    if ((args[i] == "--csv" && file.empty()) ||
        (args[i] == "--step" && !step)) {
      if (last) {
        return usage(args[i] + (args[i] == "--csv" ? " FILE" : " DT") +
                     " is missing");
      }
    }
    if (args[i] == "--csv" && file.empty()) {
      file = args[++i];
    } else if (args[i] == "--step" && !step) {
      step = ParseReal(args[++i]);
      if (!step || !std::isfinite(*step) || *step <= 0) {
        return usage("the step is not a positive number: " + args[i]);
      }
    } else {
      return usage("unknown argument " + args[i]);
    }
  }
  if (file.empty()) return usage("--csv FILE is missing");

  auto read = [&](std::string_view name, size_t limit) -> Result<std::string> {
    return ReadValueFile(JoinPath(dir, name), name, limit);
  };
  Result<std::string> motion_text = read("lodex.mot", kMotionFileLimit);
  Result<std::string> task_text = read("lodex.dat", kTaskFileLimit);
  // When both reads fail, only the motion file's message appears, as it comes first.
  for (const Result<std::string>* text : {&motion_text, &task_text}) {
    if (!text->ok()) {
      err << "lodex1: " << Cp866ToUtf8(text->error().message) << '\n';
      return text->error().kind == Error::Kind::kFormat
                 ? EngineExit::kInputError
                 : EngineExit::kFailure;
    }
  }
  // The file "1" that asks for a full analysis holds the counter alone.
  if (SplitLines(*motion_text).size() <= 1) {
    err << "lodex1: lodex.mot holds no solution: analyse the task first\n";
    return EngineExit::kFailure;
  }
  Result<MotionData> motion = ParseMotionFile(*motion_text, "lodex.mot");
  Result<TaskData> task = ParseTaskFile(*task_text, "lodex.dat");
  for (const Error* error : {motion.ok() ? nullptr : &motion.error(),
                             task.ok() ? nullptr : &task.error()}) {
    if (error) {
      err << "lodex1: " << Cp866ToUtf8(error->message) << '\n';
      return error->kind == Error::Kind::kFormat ? EngineExit::kInputError
                                                 : EngineExit::kFailure;
    }
  }
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= motion->order; ++i) k[i] = motion->multiplicity[i];
  // FormatMotionCsv requires consistent multiplicities, so they are tested before it is called.
  if (motion->order < 1 || !MultiplicitiesAreConsistent(motion->order, k)) {
    err << "lodex1: lodex.mot holds no solution: analyse the task first\n";
    return EngineExit::kFailure;
  }
  const long double t0 = task->times[1];
  const long double tk = task->times[4];
  // Written as a negation so that a NaN time is refused too; past this point the default step is
  // positive.
  if (!(tk > t0)) {
    err << "lodex1: the task's t_k is not after its t_0\n";
    return EngineExit::kFailure;
  }
  const long double dt = step ? *step : (tk - t0) / 200;
  // Tested before formatting, which holds all rows in memory: a span of 5 with step 1e-9 would ask
  // for 5e9 steps.
  if ((tk - t0) / dt > kMaxCsvPoints) {
    return usage("the step makes more than " + std::to_string(kMaxCsvPoints) +
                 " points");
  }
  const std::filesystem::path out = std::filesystem::path(file).is_absolute()
                                        ? std::filesystem::path(file)
                                        : dir / file;
  const Status written = WriteFileAtomically(
      out, FormatMotionCsv(*motion, t0, tk, dt, &task->initial_values));
  if (!written.ok()) {
    err << Cp866ToUtf8(written.error().message) << '\n';
    return EngineExit::kWriteError;
  }
  return EngineExit::kComplete;
}

}  // namespace lodex
