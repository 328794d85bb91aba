#include "motion/phased_run.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/analysed_task.h"
#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/motion_figures.h"
#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "common/number_format.h"
#include "common/parameter_set.h"
#include "common/task_file.h"
#include "common/value_reader.h"
#include "motion/graph_messages.h"
#include "motion/motion_table.h"
#include "toolkit/engine_run.h"

namespace lodex {
namespace {

// A grid of a valid task has at most 141 points an interval (140 steps when
// braking and free run vanish); far more means that the steps no longer
// move the time on.
constexpr int kMaxGridSteps = 1000;

// The figures share their scan out over at most this many threads.
constexpr int kFigureThreads = 4;

using States = std::array<long double, kMaxOrder + 1>;

// What stopped the run: the lines shown to the user (CP866), and the kind of
// the error the run returns: a file's own for a file that failed, a value out
// of range (no analysis, the times, the motion, the engine's end) otherwise.
struct Stop {
  std::vector<std::string> lines;
  Error::Kind kind = Error::Kind::kRange;
};

Stop NoAnalysis() { return {{Cp866("Сначала выполните анализ системы")}}; }
Stop Changed() {
  return {{Cp866("Задача изменена после анализа: выполните анализ")}};
}
Stop Failed(const Error& error) { return {{error.message}, error.kind}; }

// The name of the motion table in the scratch directory.
constexpr std::string_view kTableName = "lodex.tab";

// One interval of the grid: from h to e in steps of l.
struct Interval {
  long double h = 0, e = 0, l = 0;
};

// True when the states `which` of x are 0 but for the rounding of the
// formulas: a rule that negates or zeroes them then changes nothing.
bool Negligible(const States& x, int n, std::initializer_list<int> which) {
  long double scale = 1;
  for (int r = 1; r <= n; ++r) scale = std::max(scale, std::fabs(x[r]));
  for (int r : which) {
    if (std::fabs(x[r]) > EpsZero * scale) return false;
  }
  return true;
}

class PhasedRun {
 public:
  PhasedRun(ShellState& state, MotionData& first, PhasedMotion& phased,
            bool scheme_charts_write_figures)
      : state_(state),
        paths_(state.paths),
        first_(first),
        phased_(phased),
        scheme_charts_write_figures_(scheme_charts_write_figures) {}

  // Runs the three intervals on copies and puts the motion table and the
  // report in place; the lines to show when it stopped.
  std::optional<Stop> Run();

 private:
  std::optional<Stop> ReadStart();
  std::optional<Stop> Prepare();
  std::optional<Stop> CheckTimes() const;
  Stop TimesOutOfOrder() const;
  std::optional<Stop> RunEngine(const States& x0, int expected_counter);
  std::optional<Stop> Tabulate(const Interval& interval);
  std::optional<Stop> WriteMotion(int counter);
  std::optional<Stop> WriteFigures();
  std::optional<Stop> TaskValuesToMemory();
  std::optional<Stop> PutInPlace();

  Interval Acceleration() const;
  Interval Braking() const;
  Interval FreeRun() const;

  ShellState& state_;
  const ShellPaths& paths_;
  MotionData& first_;
  PhasedMotion& phased_;
  bool scheme_charts_write_figures_;
  std::string motion_text_;  // the motion file as the analysis left it
  TaskData task_;            // the task as the command found it
  MotionData motion_;        // the solution of the current interval
  RepeatedGroup group_;
  States x_{};  // the state at the last grid point
  int n_ = 0;
  int table_lines_ = 0;
  const std::filesystem::path figures_file_ =
      JoinPath(state_.WorkDir, kFiguresName);
  bool figures_ = false;               // lodex.fig is to be put in place
  std::unique_ptr<EngineRun> engine_;  // the scratch directory of the runs
};

std::optional<Stop> PhasedRun::ReadStart() {
  std::error_code absent;
  if (!std::filesystem::exists(paths_.motion_file, absent) && !absent) {
    return NoAnalysis();
  }
  Result<std::string> motion_text =
      ReadValueFile(paths_.motion_file, "lodex.mot", kMotionFileLimit);
  if (!motion_text.ok()) {
    return Failed(ReadFailure(paths_.motion_file, motion_text.error()));
  }
  Result<int> counter = ParseRunCounter(*motion_text, "lodex.mot");
  if (!counter.ok()) {
    return Failed(ReadFailure(paths_.motion_file, counter.error()));
  }
  // Only a completed analysis leaves the counter at 2.
  if (*counter != 2) return NoAnalysis();
  Result<MotionData> motion = ParseMotionFile(*motion_text, "lodex.mot");
  if (!motion.ok()) {
    return Failed(ReadFailure(paths_.motion_file, motion.error()));
  }
  if (!MultiplicitiesAreConsistent(motion->order, motion->multiplicity)) {
    return Failed(ReadFailure(paths_.motion_file,
                              MultiplicityRangeError("lodex.mot", 0)));
  }
  Result<std::string> task_text =
      ReadValueFile(paths_.task_file, "lodex.dat", kTaskFileLimit);
  if (!task_text.ok()) {
    return Failed(ReadFailure(paths_.task_file, task_text.error()));
  }
  Result<TaskData> task = ParseTaskFile(*task_text, "lodex.dat");
  if (!task.ok()) return Failed(ReadFailure(paths_.task_file, task.error()));
  // The solution is of the task the analysis had; one entered or edited
  // since would be tabulated from another task's motion.
  Result<FilePrefix> report =
      ReadFilePrefix(paths_.report_file, kAnalysedTaskLimit);
  if (!AnalysedTaskIs(*task, *motion, report.ok() ? report->bytes : "")) {
    return Changed();
  }
  task_ = *task;
  motion_ = *motion;
  motion_text_ = std::move(*motion_text);
  n_ = task_.order;
  state_.SystemOrder = n_;
  state_.KindMarker = task_.marker;
  return std::nullopt;
}

// The scratch directory with the report's copy, the motion table's header
// there. The names the command replaces must hold regular files (or none),
// or nothing is begun.
std::optional<Stop> PhasedRun::Prepare() {
  for (const auto* target :
       {&paths_.motion_table_file, &paths_.report_file, &figures_file_}) {
    if (Status s = CheckReplaceable(*target); !s.ok()) return Failed(s.error());
  }
  Result<std::unique_ptr<EngineRun>> engine = EngineRun::Start(state_);
  if (!engine.ok()) return Failed(engine.error());
  engine_ = std::move(*engine);
  if (Status s = engine_->CopyIn(paths_.report_file, kReportName); !s.ok()) {
    return Failed(s.error());
  }
  std::string header;
  AppendFileLine(header, MotionTableHeader(n_));
  if (Status s = WriteFileAtomically(engine_->File(kTableName), header);
      !s.ok()) {
    return Failed(s.error());
  }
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
  return Stop{{Cp866("Времена заданы не по порядку t0 <= tr <= tt <= tk:"),
               "t0 =" + FormatE23(t[1]) + "   tr =" + FormatE23(t[2]),
               "tt =" + FormatE23(t[3]) + "   tk =" + FormatE23(t[4])}};
}

std::optional<Stop> PhasedRun::RunEngine(const States& x0,
                                         int expected_counter) {
  TaskData task = task_;
  for (int i = 1; i <= n_; ++i) task.initial_values[i] = x0[i];
  if (Status s =
          WriteFileAtomically(engine_->File(kTaskName), FormatTaskFile(task));
      !s.ok()) {
    return Failed(s.error());
  }
  Result<ChildExit> exit = engine_->Run(state_);
  if (!exit.ok()) {
    return Stop{{Cp866("Невозможно запустить рабочий файл lodex1")}};
  }
  Stop engine_failed = {
      {Cp866("Программа lodex1 не рассчитала движение интервала")}};
  if (!exit->succeeded()) {
    engine_failed.lines.push_back(EngineEnd(*exit));
    for (std::string& said : EngineSaid(*exit, engine_->File(kReportName))) {
      engine_failed.lines.push_back(std::move(said));
    }
    return engine_failed;
  }
  const std::filesystem::path motion_file = engine_->File(kMotionName);
  Result<std::string> text =
      ReadValueFile(motion_file, "lodex.mot", kMotionFileLimit);
  if (!text.ok()) return Failed(ReadFailure(motion_file, text.error()));
  Result<MotionData> motion = ParseMotionFile(*text, "lodex.mot");
  // The engine moves the counter on only when it has stored a solution.
  if (!motion.ok() || motion->run_counter != expected_counter ||
      motion->order != n_ ||
      !MultiplicitiesAreConsistent(motion->order, motion->multiplicity)) {
    engine_failed.lines.push_back(
        Cp866("lodex1 завершился с кодом 0, не сохранив движения"));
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
        return Stop{
            {Cp866("Движение выходит за пределы чисел при t ="), FormatE23(t)}};
      }
    }
    if (std::fabs(t - e) > l / 2) {
      values[0] = t;
      for (int r = 1; r <= n_; ++r) values[r] = x_[r];
      AppendFileLine(lines, MotionTableLine(values));
      ++table_lines_;
    }
  }
  if (Status s = AppendToFile(engine_->File(kTableName), lines); !s.ok()) {
    return Failed(s.error());
  }
  return std::nullopt;
}

// The motion file the engine's next run reads: the solution of the interval
// just tabulated under the counter that says which interval comes next.
std::optional<Stop> PhasedRun::WriteMotion(int counter) {
  MotionData motion = motion_;
  motion.run_counter = counter;
  if (Status s = WriteFileAtomically(engine_->File(kMotionName),
                                     FormatMotionFile(motion));
      !s.ok()) {
    return Failed(s.error());
  }
  return std::nullopt;
}

// The figures of the phased motion's states beside the first run's, as
// the analysis wrote them (or as it would have, for a file that is not
// there or not lodex1's), into the scratch directory.
std::optional<Stop> PhasedRun::WriteFigures() {
  if (phased_.phases.empty()) return std::nullopt;
  std::vector<StateWeights> curves;
  for (int r = 1; r <= n_; ++r) curves.push_back(StateCurve(r));
  const std::vector<StateFigures> figures =
      ComputePhasedFigures(phased_.phases, curves, kFigureThreads);
  phased_.states.clear();
  for (int r = 1; r <= n_; ++r) {
    phased_.states.push_back({"x" + std::to_string(r), figures[r - 1]});
  }
  phased_.header.times = task_.times;
  phased_.header.order = n_;
  phased_.header.table_lines = table_lines_;
  Result<std::string> old = ReadWholeFile(figures_file_);
  std::optional<std::string_view> first =
      old.ok() ? FirstRunPart(*old) : std::nullopt;
  phased_.first_run_figures =
      first ? std::string(*first) : FiguresFileText(motion_text_, task_);
  if (scheme_charts_write_figures_ && IsSchemeTask(task_.marker, n_)) {
    return std::nullopt;
  }
  if (Status s = WriteFileAtomically(engine_->File(kFiguresName),
                                     PhasedFiguresFileText(phased_));
      !s.ok()) {
    return Failed(s.error());
  }
  figures_ = true;
  return std::nullopt;
}

// The task values in memory after the run: a scheme task's from its
// parameter file, an equation task's from its task file, which has no other
// record of itself. The task file is never written.
std::optional<Stop> PhasedRun::TaskValuesToMemory() {
  ParameterSet& memory = state_.parameters;
  if (!IsSchemeTask(task_.marker, n_)) {
    for (int i = 1; i <= n_; ++i) {
      memory.InitialValues[i] = task_.initial_values[i];
    }
    memory.Times = task_.times;
    return std::nullopt;
  }
  ParameterSet loaded;
  if (Status s = LoadParameters(paths_.parameter_file, loaded); !s.ok()) {
    return Failed(ReadFailure(paths_.parameter_file, s.error()));
  }
  memory.Coefficients = loaded.Coefficients;
  for (int i = 1; i <= kSchemeInitialCount; ++i) {
    memory.InitialValues[i] = loaded.InitialValues[i];
  }
  memory.Times = loaded.Times;
  return std::nullopt;
}

// The products in place, each whole: the motion table, then the report with
// the runs' sections. The motion file in the working directory was never
// touched: it still holds the analysis' solution.
std::optional<Stop> PhasedRun::PutInPlace() {
  if (Status s = engine_->PutInPlace(kTableName, paths_.motion_table_file);
      !s.ok()) {
    return Failed(s.error());
  }
  if (Status s = engine_->PutInPlace(kReportName, paths_.report_file);
      !s.ok()) {
    return Failed(s.error());
  }
  if (figures_) {
    if (Status s = engine_->PutInPlace(kFiguresName, figures_file_); !s.ok()) {
      return Failed(s.error());
    }
  }
  return std::nullopt;
}

std::optional<Stop> PhasedRun::Run() {
  if (auto stop = ReadStart()) return stop;
  if (auto stop = CheckTimes()) return stop;
  if (auto stop = Prepare()) return stop;
  // The counter in the motion file says which interval comes next: 2 the
  // acceleration from the stored solution, 3 the braking and 4 the free run
  // after the engine's run for them; 5 when all three are tabulated.
  int counter = 2;
  while (counter != 5) {
    Interval interval;
    const auto& t = task_.times;
    if (counter == 4) {
      // Releasing the handle matters only with a free run to see and
      // something to release.
      phased_.header.releases =
          t[3] < t[4] && !Negligible(x_, n_, {n_ - 1, n_});
      States x0 = x_;
      x0[n_ - 1] = 0;
      x0[n_] = 0;
      if (auto stop = RunEngine(x0, 5)) return stop;
      counter = 5;
      interval = FreeRun();
    } else if (counter == 3) {
      // A braking of no length hands the negated x_N to the free run, which
      // sets it to 0 at once.
      phased_.header.reverses = t[2] < t[3] && !Negligible(x_, n_, {n_});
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
    if (interval.h < interval.e) {
      phased_.phases.push_back({motion_, interval.h, interval.e});
    }
    if (counter == 3) first_ = motion_;
    if (counter != 5) {
      if (auto stop = WriteMotion(counter)) return stop;
    }
  }
  if (auto stop = WriteFigures()) return stop;
  if (auto stop = TaskValuesToMemory()) return stop;
  return PutInPlace();
}

}  // namespace

bool IsSchemeTask(std::string_view marker, int n) {
  ParameterSet none;
  std::array<long double, 13> x{};
  const int order = SchemeInitialVector(none, marker, x);
  return order != 0 && order == n;
}

std::string PhasedFiguresFileText(const PhasedMotion& phased,
                                  std::span<const NamedFigures> signals) {
  return phased.first_run_figures +
         FormatPhasedFigures(phased.header, phased.states, signals);
}

Status RunPhases(ShellState& state, MotionData& FirstSolution,
                 PhasedMotion* phased, bool scheme_charts_write_figures) {
  std::optional<Stop> stop;
  PhasedMotion own;
  PhasedMotion& motion = phased != nullptr ? *phased : own;
  motion = PhasedMotion{};
  {
    // The scratch directory goes with the run, before the message waits.
    PhasedRun run(state, FirstSolution, motion, scheme_charts_write_figures);
    stop = run.Run();
  }
  if (!stop) return Status::Ok();
  ShowGraphMessage(state, stop->lines);
  return Error{stop->kind, stop->lines.front(), "", 0};
}

}  // namespace lodex
