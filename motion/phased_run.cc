#include "motion/phased_run.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/number_format.h"
#include "common/parameter_set.h"
#include "common/task_file.h"
#include "common/value_reader.h"
#include "motion/graph_messages.h"
#include "motion/motion_table.h"
#include "toolkit/child_run.h"

namespace lodex {
namespace {

// A grid of a valid task has at most 141 points an interval (140 steps when
// braking and free run vanish); far more means that the steps no longer
// move the time on.
constexpr int kMaxGridSteps = 1000;

using States = std::array<long double, kMaxOrder + 1>;

// A working file as it was before the command, to be put back when the run
// stops half-way.
struct SavedFile {
  std::filesystem::path path;
  std::optional<std::string> content;  // nullopt: there was no such file
};

SavedFile Save(const std::filesystem::path& path) {
  Result<std::string> content = ReadWholeFile(path);
  return {path, content.ok() ? std::optional(*content) : std::nullopt};
}

Status Restore(const SavedFile& saved) {
  if (saved.content) return WriteFileAtomically(saved.path, *saved.content);
  std::error_code ec;
  std::filesystem::remove(saved.path, ec);
  if (ec) return WriteFailure(saved.path);
  return Status::Ok();
}

// What stopped the run: the lines shown to the user (CP866).
using Stop = std::vector<std::string>;

Stop NoAnalysis() { return {Cp866("Сначала выполните анализ системы")}; }
Stop Failed(const Error& error) { return {error.message}; }

// One interval of the grid: from h to e in steps of l.
struct Interval {
  long double h = 0, e = 0, l = 0;
};

class PhasedRun {
 public:
  PhasedRun(ShellState& state, MotionData& first)
      : state_(state), paths_(state.paths), first_(first) {}

  // Runs the three intervals; the lines to show when it stopped.
  std::optional<Stop> Run();
  // Puts the files back as they were before Run.
  std::vector<std::string> RestoreAll() const;

 private:
  std::optional<Stop> ReadStart();
  std::optional<Stop> CheckTimes() const;
  Stop TimesOutOfOrder() const;
  std::optional<Stop> RunEngine(const States& x0, int expected_counter);
  std::optional<Stop> Tabulate(const Interval& interval);
  std::optional<Stop> WriteMotion(int counter, const MotionData& terms_from);
  std::optional<Stop> RestoreTask();

  Interval Acceleration() const;
  Interval Braking() const;
  Interval FreeRun() const;

  ShellState& state_;
  const ShellPaths& paths_;
  MotionData& first_;
  TaskData task_;      // the task as the command found it
  MotionData motion_;  // the solution of the current interval
  RepeatedGroup group_;
  States x_{};  // the state at the last grid point
  int n_ = 0;
  std::vector<SavedFile> saved_;
};

std::optional<Stop> PhasedRun::ReadStart() {
  if (!std::filesystem::exists(paths_.motion_file)) return NoAnalysis();
  Result<std::string> motion_text =
      ReadValueFile(paths_.motion_file, "lodex.mot", kMotionFileLimit);
  if (!motion_text.ok()) return Failed(ReadFailure(paths_.motion_file));
  Result<int> counter = ParseRunCounter(*motion_text, "lodex.mot");
  if (!counter.ok()) return Failed(ReadFailure(paths_.motion_file));
  // Only a completed analysis leaves the counter at 2.
  if (*counter != 2) return NoAnalysis();
  Result<MotionData> motion = ParseMotionFile(*motion_text, "lodex.mot");
  if (!motion.ok() ||
      !MultiplicitiesAreConsistent(motion->order, motion->multiplicity)) {
    return Failed(ReadFailure(paths_.motion_file));
  }
  Result<std::string> task_text =
      ReadValueFile(paths_.task_file, "lodex.dat", kTaskFileLimit);
  if (!task_text.ok()) return Failed(ReadFailure(paths_.task_file));
  Result<TaskData> task = ParseTaskFile(*task_text, "lodex.dat");
  if (!task.ok()) return Failed(ReadFailure(paths_.task_file));
  // A task entered after the analysis is not the one the solution is of.
  if (task->order != motion->order) return NoAnalysis();
  task_ = *task;
  motion_ = *motion;
  n_ = task_.order;
  state_.SystemOrder = n_;
  state_.KindMarker = task_.marker;
  return std::nullopt;
}

Interval PhasedRun::Acceleration() const {
  const auto& t = task_.times;
  // With neither braking nor free run the acceleration alone fills the
  // table, in finer steps.
  const bool alone =
      std::fabs(t[2] - t[3]) < 1e-10L && std::fabs(t[4] - t[3]) < 0.001L;
  return {t[1], t[2], (t[2] - t[1]) / (alone ? 140 : 20)};
}

Interval PhasedRun::Braking() const {
  const auto& t = task_.times;
  return {t[2], t[3], (t[3] - t[2]) / 20};
}

Interval PhasedRun::FreeRun() const {
  const auto& t = task_.times;
  // A hundredth of the whole time, not of the interval.
  return {t[3], t[4], (t[4] - t[1]) / 100};
}

std::optional<Stop> PhasedRun::CheckTimes() const {
  const auto& t = task_.times;
  bool ok = t[1] <= t[2] && t[2] <= t[3] && t[3] <= t[4];
  for (const Interval& i : {Acceleration(), Braking(), FreeRun()}) {
    // An interval of length zero is empty; any other needs a step that
    // moves the time on.
    if (ok && i.h < i.e) ok = std::isfinite(i.l) && i.h + i.l > i.h;
  }
  if (ok) return std::nullopt;
  return TimesOutOfOrder();
}

Stop PhasedRun::TimesOutOfOrder() const {
  const auto& t = task_.times;
  return Stop{Cp866("Времена заданы не по порядку t0 <= tr <= tt <= tk:"),
              "t0 =" + FormatE23(t[1]) + "   tr =" + FormatE23(t[2]),
              "tt =" + FormatE23(t[3]) + "   tk =" + FormatE23(t[4])};
}

std::optional<Stop> PhasedRun::RunEngine(const States& x0,
                                         int expected_counter) {
  TaskData task = task_;
  for (int i = 1; i <= n_; ++i) task.initial_values[i] = x0[i];
  if (!WriteFileAtomically(paths_.task_file, FormatTaskFile(task)).ok()) {
    return Failed(WriteFailure(paths_.task_file));
  }
  Result<ChildExit> exit = RunWithTerminal(state_, paths_.engine, {});
  if (!exit.ok()) {
    return Stop{Cp866("Невозможно запустить рабочий файл lodex1")};
  }
  const Stop engine_failed = {
      Cp866("Программа lodex1 не рассчитала движение интервала"),
      Cp866("(ее сообщение - в отчете lodex.ans)")};
  if (!exit->succeeded()) return engine_failed;
  Result<std::string> text =
      ReadValueFile(paths_.motion_file, "lodex.mot", kMotionFileLimit);
  if (!text.ok()) return Failed(ReadFailure(paths_.motion_file));
  Result<MotionData> motion = ParseMotionFile(*text, "lodex.mot");
  // The engine moves the counter on only when it has stored a solution.
  if (!motion.ok() || motion->run_counter != expected_counter ||
      motion->order != n_ ||
      !MultiplicitiesAreConsistent(motion->order, motion->multiplicity)) {
    return engine_failed;
  }
  motion_ = *motion;
  return std::nullopt;
}

std::optional<Stop> PhasedRun::Tabulate(const Interval& interval) {
  group_ = LastRepeatedGroup(n_, motion_.multiplicity);
  motion_.extra_terms = group_.extra_terms;
  const auto [h, e, l] = interval;
  std::string lines;
  std::vector<long double> values(n_ + 1);
  int steps = 0;
  // The grid by repeated addition; the point within half a step of the end
  // is computed, so that x_ holds the end state, but it is the next
  // interval's first line and is not written here.
  for (long double t = h; t < e + l / 2; t = t + l) {
    if (++steps > kMaxGridSteps) return TimesOutOfOrder();
    for (int r = 1; r <= n_; ++r) {
      x_[r] = EvalMotion(motion_, group_, r, t - h);
      if (!std::isfinite(x_[r])) {
        return Stop{Cp866("Движение выходит за пределы чисел при t ="),
                    FormatE23(t)};
      }
    }
    if (std::fabs(t - e) > l / 2) {
      values[0] = t;
      for (int r = 1; r <= n_; ++r) values[r] = x_[r];
      AppendFileLine(lines, MotionTableLine(values));
    }
  }
  if (!AppendToFile(paths_.motion_table_file, lines).ok()) {
    return Failed(WriteFailure(paths_.motion_table_file));
  }
  return std::nullopt;
}

std::optional<Stop> PhasedRun::WriteMotion(int counter,
                                           const MotionData& terms_from) {
  MotionData motion = motion_;
  motion.run_counter = counter;
  motion.terms = terms_from.terms;
  if (!WriteFileAtomically(paths_.motion_file, FormatMotionFile(motion)).ok()) {
    return Failed(WriteFailure(paths_.motion_file));
  }
  return std::nullopt;
}

std::optional<Stop> PhasedRun::RestoreTask() {
  if (!IsSchemeTask(task_.marker, n_)) {
    // An equation task has no other record of itself than its task file:
    // put back exactly what was there.
    for (int i = 1; i <= n_; ++i) {
      state_.parameters.InitialValues[i] = task_.initial_values[i];
    }
    state_.parameters.Times = task_.times;
    if (!Restore(saved_[0]).ok()) return Failed(WriteFailure(paths_.task_file));
    return std::nullopt;
  }
  ParameterSet loaded;
  if (!LoadParameters(paths_.parameter_file, loaded).ok()) {
    return Failed(ReadFailure(paths_.parameter_file));
  }
  ParameterSet& memory = state_.parameters;
  memory.Coefficients = loaded.Coefficients;
  for (int i = 1; i <= kSchemeInitialCount; ++i) {
    memory.InitialValues[i] = loaded.InitialValues[i];
  }
  memory.Times = loaded.Times;
  TaskData task = task_;
  std::array<long double, 13> x0{};
  SchemeInitialVector(memory, task_.marker, x0);
  for (int i = 1; i <= n_; ++i) task.initial_values[i] = x0[i];
  task.times = memory.Times;
  if (!WriteFileAtomically(paths_.task_file, FormatTaskFile(task)).ok()) {
    return Failed(WriteFailure(paths_.task_file));
  }
  return std::nullopt;
}

std::optional<Stop> PhasedRun::Run() {
  if (auto stop = ReadStart()) return stop;
  if (auto stop = CheckTimes()) return stop;
  saved_ = {Save(paths_.task_file), Save(paths_.motion_file),
            Save(paths_.motion_table_file)};

  std::string header;
  AppendFileLine(header, MotionTableHeader(n_));
  if (!WriteFileAtomically(paths_.motion_table_file, header).ok()) {
    return Failed(WriteFailure(paths_.motion_table_file));
  }
  // The counter in the motion file says which interval comes next: 2 the
  // acceleration from the stored solution, 3 the braking and 4 the free run
  // after the engine's run for them; 5 when all three are tabulated.
  int counter = 2;
  while (counter != 5) {
    Interval interval;
    if (counter == 4) {
      States x0 = x_;
      x0[n_ - 1] = 0;
      x0[n_] = 0;
      if (auto stop = RunEngine(x0, 5)) return stop;
      counter = 5;
      interval = FreeRun();
    } else if (counter == 3) {
      States x0 = x_;
      x0[n_] = -x_[n_];
      if (auto stop = RunEngine(x0, 4)) return stop;
      counter = 4;
      interval = Braking();
    } else {
      // An empty acceleration hands X(t0) on to the braking.
      x_ = task_.initial_values;
      counter = 3;
      interval = Acceleration();
    }
    if (auto stop = Tabulate(interval)) return stop;
    if (counter == 3) first_ = motion_;
    if (auto stop = WriteMotion(counter, motion_)) return stop;
  }
  // Back to the after-analysis solution.
  if (auto stop = WriteMotion(2, first_)) return stop;
  return RestoreTask();
}

std::vector<std::string> PhasedRun::RestoreAll() const {
  std::vector<std::string> failures;
  for (const SavedFile& saved : saved_) {
    if (!Restore(saved).ok())
      failures.push_back(WriteFailure(saved.path).message);
  }
  return failures;
}

}  // namespace

bool IsSchemeTask(std::string_view marker, int n) {
  ParameterSet none;
  std::array<long double, 13> x{};
  const int order = SchemeInitialVector(none, marker, x);
  return order != 0 && order == n;
}

bool RunPhases(ShellState& state, MotionData& FirstSolution) {
  PhasedRun run(state, FirstSolution);
  std::optional<Stop> stop = run.Run();
  if (!stop) return true;
  for (std::string& failure : run.RestoreAll()) stop->push_back(failure);
  ShowGraphMessage(state, *stop);
  return false;
}

}  // namespace lodex
