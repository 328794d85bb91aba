#include "engine/driver.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "common/task_file.h"
#include "engine/constants.h"
#include "engine/eigenvectors.h"
#include "engine/motion.h"
#include "engine/ordering.h"
#include "engine/report.h"
#include "engine/roots.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTaskFileName = "lodex.dat";
constexpr std::string_view kMotionFileName = "lodex.mot";
constexpr std::string_view kReportFileName = "lodex.ans";

// An exit status when the run stops at this point, nothing when it goes on.
using Stop = std::optional<int>;

void Say(const EngineEnv& env, const std::string& cp866_line) {
  *env.out << (env.out_is_terminal ? Cp866ToUtf8(cp866_line) : cp866_line)
           << '\n'
           << std::flush;
}

// The current directory, or the message that it could not be determined.
std::optional<fs::path> Directory(const EngineEnv& env) {
  auto dir = env.current_directory();
  if (!dir.ok()) {
    Say(env, Cp866("Ошибка определения каталога"));
    return std::nullopt;
  }
  return *dir;
}

int StatusForParseError(const Error& error) {
  return error.kind == Error::Kind::kFormat ? kExitInputError : kExitFailure;
}

// A permission problem on the way to the file counts as "there", so that the
// read names the real reason instead of calling the file missing.
bool IsPresent(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) || ec;
}

Stop ReadTaskFile(EngineState& state, const EngineEnv& env) {
  const auto dir = Directory(env);
  if (!dir) return kExitFailure;
  const fs::path path = JoinPath(*dir, kTaskFileName);
  if (!IsPresent(path)) {
    Say(env, Cp866("Файл данных lodex.dat не найден"));
    return kExitFailure;
  }
  auto content = ReadValueFile(path, kTaskFileName, kTaskFileLimit);
  if (!content.ok() && content.error().kind != Error::Kind::kIo) {
    Say(env, content.error().message);
    return StatusForParseError(content.error());
  }
  if (!content.ok()) {
    Say(env, Cp866("Ошибка чтения файла " + path.string()));
    env.wait_for_key();
    return kExitFailure;
  }
  auto task = ParseTaskFile(*content, kTaskFileName);
  if (!task.ok()) {
    Say(env, task.error().message);
    return StatusForParseError(task.error());
  }
  state.task = std::move(*task);
  state.SystemOrder = state.task.order;
  return std::nullopt;
}

Result<std::string> ReadMotionFileText(const EngineEnv& env,
                                       const fs::path& path) {
  if (!IsPresent(path)) {
    Say(env, Cp866("Файл движения lodex.mot не найден"));
    return Error{Error::Kind::kIo, "missing", path.string(), 0};
  }
  auto content = ReadValueFile(path, kMotionFileName, kMotionFileLimit);
  if (!content.ok()) {
    Say(env, content.error().kind == Error::Kind::kIo
                 ? Cp866("Ошибка чтения файла " + path.string())
                 : content.error().message);
  }
  return content;
}

// A later run: the decomposition of the first run, as the motion file keeps
// it. Its order replaces the task's.
Stop LoadDecomposition(EngineState& state, const EngineEnv& env,
                       const std::string& content) {
  auto motion = ParseMotionFile(content, kMotionFileName);
  if (!motion.ok()) {
    Say(env, motion.error().message);
    return StatusForParseError(motion.error());
  }
  const int n = motion->order;
  std::array<int, kMaxOrder + 2> k{};
  for (int i = 1; i <= n; ++i) k[i] = motion->multiplicity[i];
  if (!MultiplicitiesAreConsistent(n, k)) {
    Say(env,
        Cp866("Неверные кратности корней: ") + std::string(kMotionFileName));
    return kExitFailure;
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
  return std::nullopt;
}

// The report as this run leaves it. Its sections are gathered here and the
// file is replaced as a whole when the run ends, after a complete run and
// after one of the engine's failure texts alike, so that a run cut short
// (Ctrl-C, a kill) leaves the previous report whole instead of a stub.
struct PendingReport {
  fs::path path;
  std::string text;
  bool started = false;  // a section has come: the file is to be replaced
};

void ReportWriteError(const EngineEnv& env, const Error& error) {
  *env.err << Cp866ToUtf8(error.message) << '\n' << std::flush;
}

// Adds one report section: the first section of a first run starts the
// report anew, a later run's first section starts from the report as the
// earlier runs left it (nothing when there is none). Stops the run after a
// failure text or an unreadable report.
Stop Emit(const EngineEnv& env, PendingReport& report, const fs::path& path,
          const ReportSection& section, bool create) {
  if (!report.started && !create && IsPresent(path)) {
    Result<std::string> earlier = ReadWholeFile(path);
    if (!earlier.ok()) {
      ReportWriteError(env, earlier.error());
      return kExitWriteError;
    }
    report.text = std::move(*earlier);
  }
  if (create) report.text.clear();
  report.path = path;
  report.started = true;
  report.text += section.text;
  if (section.ends_run) return kExitFailure;
  return std::nullopt;
}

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

Stop FullAnalysis(EngineState& state, const EngineEnv& env,
                  PendingReport& report) {
  const auto dir = Directory(env);
  if (!dir) return kExitFailure;
  const fs::path path = JoinPath(*dir, kReportFileName);
  if (Stop s = Emit(env, report, path, FormatReportHeader(state), true)) {
    return s;
  }
  RunCharPoly(state, env);
  if (Stop s = Emit(env, report, path, FormatCharPolyReport(state), false)) {
    return s;
  }
  FAST(state);
  if (Stop s = Emit(env, report, path, FormatRootsReport(state), false)) {
    return s;
  }
  OrderEigenvalues(state);
  if (Stop s = Emit(env, report, path, FormatOrderReport(state), false)) {
    return s;
  }
  MakeEigenVectors(state);
  return Emit(env, report, path, FormatEigenVectorReport(state), false);
}

// The run sequence up to its end; the report it gathers is written by the
// caller.
int RunSequence(EngineState& state, const EngineEnv& env,
                PendingReport& report) {
  if (Stop s = ReadTaskFile(state, env)) return *s;

  auto dir = Directory(env);
  if (!dir) return kExitFailure;
  const fs::path motion_path = JoinPath(*dir, kMotionFileName);
  // Temporaries of an earlier run that was killed before its rename.
  RemoveStaleTemporaries({JoinPath(*dir, kReportFileName), motion_path});
  auto motion_text = ReadMotionFileText(env, motion_path);
  if (!motion_text.ok()) {
    return motion_text.error().kind == Error::Kind::kIo
               ? kExitFailure
               : StatusForParseError(motion_text.error());
  }
  auto counter = ParseRunCounter(*motion_text, kMotionFileName);
  if (!counter.ok()) {
    Say(env, counter.error().message);
    return StatusForParseError(counter.error());
  }
  // The counter is raised before it is stored again.
  if (*counter == std::numeric_limits<int>::max()) {
    Say(env, RunCounterRangeError(kMotionFileName).message);
    return kExitFailure;
  }
  state.RunCounter = *counter;

  if (state.RunCounter == 1) {
    if (Stop s = FullAnalysis(state, env, report)) return *s;
  } else {
    if (Stop s = LoadDecomposition(state, env, *motion_text)) return *s;
  }

  SolveConstants(state);
  dir = Directory(env);
  if (!dir) return kExitFailure;
  const fs::path report_path = JoinPath(*dir, kReportFileName);
  if (Stop s =
          Emit(env, report, report_path, FormatConstantsReport(state), false)) {
    return *s;
  }

  MakeMotionCoef(state);
  if (MergeAndCheckMotion(state)) {
    dir = Directory(env);
    if (!dir) return kExitFailure;
    const Status written =
        WriteFileAtomically(JoinPath(*dir, kMotionFileName),
                            FormatMotionFile(MotionFileData(state)));
    if (!written.ok()) {
      ReportWriteError(env, written.error());
      return kExitWriteError;
    }
    state.RunCounter = state.RunCounter + 1;
  }
  if (Stop s =
          Emit(env, report, report_path, FormatMotionReport(state), false)) {
    return *s;
  }
  return kExitComplete;
}

}  // namespace

int RunEngine(EngineState& state, const EngineEnv& env) {
  PendingReport report;
  const int status = RunSequence(state, env, report);
  if (!report.started) return status;
  const Status written = WriteFileAtomically(report.path, report.text);
  if (!written.ok()) {
    ReportWriteError(env, written.error());
    // The first failure of the run is the one its status tells.
    return status == kExitComplete ? kExitWriteError : status;
  }
  return status;
}

}  // namespace lodex
