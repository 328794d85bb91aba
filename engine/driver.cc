#include "engine/driver.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "common/task_file.h"
#include "common/work_lock.h"
#include "engine/constants.h"
#include "engine/eigenvectors.h"
#include "engine/matrix_route.h"
#include "engine/motion.h"
#include "engine/motion_check.h"
#include "engine/ordering.h"
#include "engine/report.h"
#include "engine/root_class.h"
#include "engine/roots.h"
#include "engine/task_scale.h"
#include "engine/zero_roots.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTaskFileName = "lodex.dat";
constexpr std::string_view kMotionFileName = "lodex.mot";
constexpr std::string_view kReportFileName = "lodex.ans";
constexpr std::string_view kFiguresFileName = "lodex.fig";

void Say(const EngineEnv& env, const std::string& cp866_line) {
  *env.out << (env.out_is_terminal ? Cp866ToUtf8(cp866_line) : cp866_line)
           << '\n'
           << std::flush;
}

// The current directory, or the message that it could not be determined.
Result<fs::path> Directory(const EngineEnv& env) {
  Result<fs::path> dir = env.current_directory();
  if (!dir.ok()) Say(env, Cp866("Ошибка определения каталога"));
  return dir;
}

// A permission problem on the way to the file counts as "there", so that the
// read names the real reason instead of calling the file missing.
bool IsPresent(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) || ec;
}

Error Missing(const fs::path& path) {
  return Error{Error::Kind::kIo, "missing", path.string(), 0};
}

Status ReadTaskFile(EngineState& state, const EngineEnv& env) {
  const auto dir = Directory(env);
  if (!dir.ok()) return dir.error();
  const fs::path path = JoinPath(*dir, kTaskFileName);
  if (!IsPresent(path)) {
    Say(env, Cp866("Файл данных lodex.dat не найден"));
    return Missing(path);
  }
  auto content = ReadValueFile(path, kTaskFileName, kTaskFileLimit);
  if (!content.ok()) {
    Say(env, content.error().message);
    if (content.error().kind == Error::Kind::kIo) env.wait_for_key();
    return content.error();
  }
  auto task = ParseTaskFile(*content, kTaskFileName);
  if (!task.ok()) {
    Say(env, task.error().message);
    return task.error();
  }
  state.task = std::move(*task);
  state.SystemOrder = state.task.order;
  return Status::Ok();
}

Result<std::string> ReadMotionFileText(const EngineEnv& env,
                                       const fs::path& path) {
  if (!IsPresent(path)) {
    Say(env, Cp866("Файл движения lodex.mot не найден"));
    return Missing(path);
  }
  auto content = ReadValueFile(path, kMotionFileName, kMotionFileLimit);
  if (!content.ok()) {
    Say(env, content.error().message);
  }
  return content;
}

// A later run: the decomposition of the first run, as the motion file keeps
// it. Its order replaces the task's.
Status LoadDecomposition(EngineState& state, const EngineEnv& env,
                         const std::string& content) {
  auto motion = ParseMotionFile(content, kMotionFileName);
  if (!motion.ok()) {
    Say(env, motion.error().message);
    return motion.error();
  }
  const int n = motion->order;
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= n; ++i) k[i] = motion->multiplicity[i];
  if (!MultiplicitiesAreConsistent(n, k)) {
    const Error error = MultiplicityRangeError(kMotionFileName, 0);
    Say(env, error.message);
    return error;
  }
  state.RunCounter = motion->run_counter;
  state.SystemOrder = n;
  for (int i = 1; i <= n; ++i) {
    state.Lambda[i] = Complex{motion->lambda[i].re, motion->lambda[i].im};
    state.Multiplicity[i] = k[i];
    for (int j = 1; j <= n; ++j) {
      state.EigenVectors[i][j] =
          Complex{motion->vectors[i][j].re, motion->vectors[i][j].im};
    }
  }
  return Status::Ok();
}

// The report as this run leaves it. Its sections are gathered here and the
// file is replaced as a whole when the run ends, after a complete run and
// after one of the engine's failure texts alike, so that a run cut short
// (Ctrl-C, a kill) leaves the previous report whole instead of a stub. A
// later run's sections go after the earlier report, which is copied by the
// kernel then and never held here: a report grows with every graphs
// command.
struct PendingReport {
  fs::path path;
  std::string text;
  bool started = false;        // a section has come: the file is to be replaced
  bool after_earlier = false;  // `text` goes after the report as it stands
  // A first run replaces the figures beside the report, with the text that
  // says there are none until its motion is stored.
  std::optional<std::string> figures;
  // The line that follows the failure text of a refused run: what the
  // matrix's own roots gave.
  std::string refusal_note;
  // The run stopped because a product could not be written (or the report
  // it goes after could not be read), which its exit status tells apart.
  bool write_failed = false;
  // The motion file, the report and the figures go into place together
  // once the run has made them all: a signal cannot leave a new motion file
  // beside an old report.
  StagedFiles products;
};

void ReportWriteError(const EngineEnv& env, const Error& error) {
  *env.err << Cp866ToUtf8(error.message) << '\n' << std::flush;
}

// Adds one report section: the first section of a first run starts the
// report anew, a later run's first section comes after the report as the
// earlier runs left it (nothing when there is none). Stops the run after a
// failure text, with a range error (the task is beyond what the analysis
// solves), or after an unreadable report.
Status Emit(const EngineEnv& env, PendingReport& report, const fs::path& path,
            const ReportSection& section, bool create) {
  if (!report.started && !create && IsPresent(path)) {
    // Found unreadable now rather than after the motion file is stored.
    Result<FilePrefix> earlier = ReadFilePrefix(path, 0);
    if (!earlier.ok()) {
      ReportWriteError(env, earlier.error());
      report.write_failed = true;
      return earlier.error();
    }
    report.after_earlier = true;
  }
  if (create) {
    report.text.clear();
    report.after_earlier = false;
  }
  report.path = path;
  report.started = true;
  report.text += section.text;
  if (section.ends_run) {
    if (!report.refusal_note.empty()) {
      report.text += "  " + report.refusal_note + "\r\n";
    }
    return Error{Error::Kind::kRange, "the run ends with its failure text",
                 path.string(), 0};
  }
  return Status::Ok();
}

// The units the run analyses its task in (task_scale.h), and the task as
// read: every section, the motion file and the figures are made from a view
// of the state in the task's own units.
struct Units {
  AnalysisScale scale;
  TaskData task;
  EngineState Shown(const EngineState& state) const {
    return state.units.ordinary() ? state : RestoredView(state, &task);
  }
  std::string Note(MatrixRouteOutcome outcome) const {
    outcome.check_status = ScaleStatusText(outcome.check_status, -scale.time);
    return MatrixRouteLine(outcome);
  }
};

void RunCharPoly(EngineState& state, const EngineEnv& env) {
  const int n = state.SystemOrder;
  CharPolyOptions options{.threads = env.threads};
  std::optional<ProgressLine> line;
  if (env.progress_terminal) {
    line.emplace(env.progress_terminal);
    options.progress = &*line;
  }
  state.CharPoly = MakeCharPoly(n, state.task.matrix, options);
  for (int k = 1; k <= n + 1; ++k) {
    if (!std::isfinite(state.CharPoly[k])) {
      SetStatus(state, status::kCharPolyOverflow);
      return;
    }
  }
  SetStatus(state, status::kCharPolyDone);
}

// The report sections of a first run, in order; the last one may end the
// run.
using Sections = std::vector<ReportSection>;

bool Ended(const Sections& sections) {
  return !sections.empty() && sections.back().ends_run;
}

// The polynomial route of a first run: the polynomial, its roots, their
// order and the eigenvectors, each section kept until the run knows which
// route stands. Stops after the first section that ends the run.
Sections PolynomialRoute(EngineState& state, const EngineEnv& env,
                         const Units& units) {
  Sections sections;
  sections.push_back(FormatReportHeader(units.Shown(state)));
  RunCharPoly(state, env);
  sections.push_back(FormatCharPolyReport(units.Shown(state)));
  if (Ended(sections)) return sections;
  // The roots of the polynomial as printed, but for its coefficients that
  // only rounding keeps from 0 (zero_roots.h).
  SettleZeroCoefficients(state.SystemOrder, state.task.matrix, state.CharPoly);
  FAST(state);
  sections.push_back(FormatRootsReport(units.Shown(state)));
  if (Ended(sections)) return sections;
  OrderEigenvalues(state);
  sections.push_back(FormatOrderReport(units.Shown(state)));
  MakeEigenVectors(state);
  sections.push_back(FormatEigenVectorReport(units.Shown(state)));
  return sections;
}

// The constants and the merged motion of the decomposition in `state`, then
// the check. Returns the constants section; the motion passed when
// MotionPassed says so afterwards.
ReportSection ConstantsAndMotion(EngineState& state, const Units& units) {
  SolveConstants(state);
  ReportSection constants = FormatConstantsReport(units.Shown(state));
  if (constants.ends_run) return constants;
  SettleRoots(state);
  MakeMotionCoef(state);
  if (!MergeAndCheckMotion(state)) return constants;
  AcceptIfRight(state, CheckMotionAndReport(state));
  // A group the polynomial's roots made must be one root of A too.
  if (state.motion_deviation >= 0 && !GroupsHold(state)) {
    state.motion_deviation = -1;
    SetStatus(state, status::kFalseGroup);
  }
  return constants;
}

bool MotionPassed(const EngineState& state) {
  return state.motion_deviation >= 0;
}

// A later run whose motion failed on the stored decomposition takes the
// second route as a first run does: the constants from S with the
// conjugate pairs forced, then the task matrix's own decomposition. Each
// starts from the run as `loaded` holds it, before the failed attempt left
// its failure text. Leaves the constants section of the route that stands,
// or the note of what the matrix's roots gave.
void LaterRunSecondRoute(EngineState& state, const EngineState& loaded,
                         const Units& units, PendingReport& report,
                         ReportSection& constants) {
  auto pairs = std::make_unique<EngineState>(loaded);
  if (SolveConstantsWithPairs(*pairs)) {
    SettleRoots(*pairs);
    MakeMotionCoef(*pairs);
    if (MergeAndCheckMotion(*pairs)) {
      AcceptIfRight(*pairs, CheckMotionAndReport(*pairs));
    }
  }
  if (MotionPassed(*pairs)) {
    state = *pairs;
    constants = FormatConstantsReport(units.Shown(state));
    return;
  }
  // The matrix in the task file is of another order than the stored
  // decomposition: there is no decomposition of its own to fall back on.
  if (state.task.order != state.SystemOrder) return;
  auto own = std::make_unique<EngineState>(loaded);
  FoundRoots found{};
  MatrixRouteOutcome outcome;
  if (SolveFromMatrix(*own, found, &outcome)) {
    state = *own;
    constants = FormatConstantsReport(units.Shown(state));
    return;
  }
  report.refusal_note = units.Note(outcome);
}

// A first run up to its decomposition. It decides between the polynomial
// route and the matrix's own roots before any section is gathered, so that
// the report holds the sections of the route that stands, and leaves the
// constants section of that route in `constants`.
Status FullAnalysis(EngineState& state, const EngineEnv& env,
                    const Units& units, PendingReport& report,
                    ReportSection& constants) {
  Sections sections = PolynomialRoute(state, env, units);
  if (!Ended(sections)) {
    constants = ConstantsAndMotion(state, units);
    // The roots as the motion settled them (root_class.h).
    sections[3] = FormatOrderReport(units.Shown(state));
    sections[4] = FormatEigenVectorReport(units.Shown(state));
  }
  // The matrix's own roots are tried where the polynomial's motion failed
  // and where its formulas need 15 digits to be right as printed.
  if (!MotionPassed(state) || state.wide_formulas) {
    auto other = std::make_unique<EngineState>(state);
    FoundRoots found{};
    MatrixRouteOutcome outcome;
    const bool solved = SolveFromMatrix(*other, found, &outcome, env.threads);
    if (!solved && !MotionPassed(state)) {
      report.refusal_note = units.Note(outcome);
    }
    if (solved && (!MotionPassed(state) || Preferred(*other, state))) {
      // The polynomial is printed as it came out; one that left the range
      // no longer ends the run.
      sections.resize(2);
      sections[1].ends_run = false;
      for (Complex& root : found) {
        root = Complex{std::ldexp(root.re, units.scale.time),
                       std::ldexp(root.im, units.scale.time)};
      }
      sections.push_back(FormatMatrixRootsReport(units.Shown(*other), found));
      sections.push_back(FormatOrderReport(units.Shown(*other)));
      sections.push_back(FormatEigenVectorReport(units.Shown(*other)));
      state = *other;
      constants = FormatConstantsReport(units.Shown(state));
    }
  }
  const auto dir = Directory(env);
  if (!dir.ok()) return dir.error();
  const fs::path path = JoinPath(*dir, kReportFileName);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (Status s = Emit(env, report, path, sections[i], i == 0); !s.ok()) {
      return s;
    }
  }
  return Status::Ok();
}

// The run sequence after the task is read, in the units of `units`; the
// report it gathers is written by the caller.
Status AnalyseAndStore(EngineState& state, const EngineEnv& env,
                       const Units& units, PendingReport& report) {
  ScaleState(state, units.scale);
  auto dir = Directory(env);
  if (!dir.ok()) return dir.error();
  const fs::path motion_path = JoinPath(*dir, kMotionFileName);
  // Temporaries of an earlier run that was killed before its rename.
  RemoveStaleTemporaries({JoinPath(*dir, kReportFileName), motion_path,
                          JoinPath(*dir, kFiguresFileName)});
  auto motion_text = ReadMotionFileText(env, motion_path);
  if (!motion_text.ok()) return motion_text.error();
  auto counter = ParseRunCounter(*motion_text, kMotionFileName);
  if (!counter.ok()) {
    Say(env, counter.error().message);
    return counter.error();
  }
  // The counter is raised before it is stored again.
  if (*counter == std::numeric_limits<int>::max()) {
    const Error error = RunCounterRangeError(kMotionFileName);
    Say(env, error.message);
    return error;
  }
  state.RunCounter = *counter;

  ReportSection constants;
  const bool first_run = state.RunCounter == 1;
  if (first_run) {
    report.figures = FormatNoFiguresFile();
    if (Status s = FullAnalysis(state, env, units, report, constants);
        !s.ok()) {
      return s;
    }
  } else {
    if (Status s = LoadDecomposition(state, env, *motion_text); !s.ok()) {
      return s;
    }
    // The stored decomposition is in the task's own units.
    state.task = units.task;
    state.units = AnalysisScale{};
    ScaleState(state, units.scale);
    const auto loaded = std::make_unique<EngineState>(state);
    constants = ConstantsAndMotion(state, units);
    if (!MotionPassed(state)) {
      LaterRunSecondRoute(state, *loaded, units, report, constants);
    }
  }

  dir = Directory(env);
  if (!dir.ok()) return dir.error();
  const fs::path report_path = JoinPath(*dir, kReportFileName);
  if (Status s = Emit(env, report, report_path, constants, false); !s.ok()) {
    return s;
  }

  if (MotionPassed(state)) {
    dir = Directory(env);
    if (!dir.ok()) return dir.error();
    const std::string stored =
        FormatMotionFile(MotionFileData(units.Shown(state)));
    const Status written =
        report.products.Stage(JoinPath(*dir, kMotionFileName), stored);
    if (!written.ok()) {
      // A motion that is not stored has no figures in the file either.
      ReportWriteError(env, written.error());
      report.write_failed = true;
      return written.error();
    }
    if (first_run) {
      report.figures = FiguresFileText(stored, units.task, env.threads);
    }
    state.RunCounter = state.RunCounter + 1;
  }
  return Emit(env, report, report_path, FormatMotionReport(units.Shown(state)),
              false);
}

// The run sequence: the task, then its analysis in the units ScaleOf gives
// it. The state is left in the task's own units.
Status RunSequence(EngineState& state, const EngineEnv& env,
                   PendingReport& report) {
  if (Status s = ReadTaskFile(state, env); !s.ok()) return s;
  const Units units{ScaleOf(state.task), state.task};
  const Status run = AnalyseAndStore(state, env, units, report);
  if (!units.scale.ordinary()) state = units.Shown(state);
  return run;
}

// The report as it is to stand: the run's sections alone, or after the
// report as the earlier runs left it.
Status StageReport(PendingReport& report) {
  if (!report.after_earlier) {
    return report.products.Stage(report.path, report.text);
  }
  Result<std::string> earlier = ReadWholeFile(report.path);
  if (!earlier.ok()) return earlier.error();
  return report.products.Stage(report.path, *earlier + report.text);
}

// The exit status of a run that stopped on `error`.
EngineExit ExitFor(const Error& error, const PendingReport& report) {
  if (report.write_failed) return EngineExit::kWriteError;
  return error.kind == Error::Kind::kFormat ? EngineExit::kInputError
                                            : EngineExit::kFailure;
}

}  // namespace

EngineExit RunEngineLocked(EngineState& state, const EngineEnv& env,
                           std::chrono::milliseconds wait) {
  const auto dir = Directory(env);
  if (!dir.ok()) return EngineExit::kFailure;
  WorkLock lock(*dir);
  const Result<pid_t> holder = lock.Take(WorkLock::Part::kWork, wait);
  if (!holder.ok()) {
    Say(env, holder.error().message);
    return EngineExit::kFailure;
  }
  if (*holder != 0) {
    Say(env, Cp866("Каталог занят командой другой программы (процесс " +
                   std::to_string(*holder) +
                   "): lodex1 не запущен, повторите позже"));
    return EngineExit::kFailure;
  }
  return RunEngine(state, env);
}

FirstRunOutcome FirstRunInMemory(const TaskData& task, int threads) {
  FirstRunOutcome out;
  Result<TaskData> as_filed =
      ParseTaskFile(FormatTaskFile(task), kTaskFileName);
  if (!as_filed.ok()) {
    out.status_text = as_filed.error().message;
    return out;
  }
  auto state = std::make_unique<EngineState>();
  state->task = *as_filed;
  state->SystemOrder = state->task.order;
  state->RunCounter = 1;
  // The run's sections are gathered as a report's; a directory that does
  // not exist makes sure that nothing is read from it.
  std::ostringstream messages;
  EngineEnv env;
  env.current_directory = []() -> Result<fs::path> {
    return fs::path("/nonexistent/lodex-in-memory");
  };
  env.out = &messages;
  env.err = &messages;
  env.wait_for_key = [] {};
  env.threads = threads;
  const Units units{ScaleOf(state->task), state->task};
  ScaleState(*state, units.scale);
  PendingReport report;
  ReportSection constants;
  const Status run = FullAnalysis(*state, env, units, report, constants);
  if (run.ok() && !constants.ends_run && MotionPassed(*state)) {
    out.complete = true;
    out.motion = MotionFileData(units.Shown(*state));
    return out;
  }
  out.status_text = units.Shown(*state).StatusText;
  return out;
}

EngineExit RunEngine(EngineState& state, const EngineEnv& env) {
  PendingReport report;
  const Status run = RunSequence(state, env, report);
  const EngineExit status =
      run.ok() ? EngineExit::kComplete : ExitFor(run.error(), report);
  if (!report.started) return status;
  Status written = StageReport(report);
  if (written.ok() && report.figures) {
    written = report.products.Stage(
        JoinPath(report.path.parent_path(), kFiguresFileName), *report.figures);
  }
  if (written.ok()) {
    written = report.products.Commit();
  } else {
    report.products.Discard();
  }
  if (!written.ok()) {
    ReportWriteError(env, written.error());
    // The first failure of the run is the one its status tells.
    return status == EngineExit::kComplete ? EngineExit::kWriteError : status;
  }
  return status;
}

}  // namespace lodex
