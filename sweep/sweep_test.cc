#include "sweep/sweep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/motion_figures.h"
#include "common/motion_file.h"
#include "common/task_file.h"
#include "common/temp_dir.h"
#include "platform/child_process.h"
#include "scheme/scheme_signals.h"
#include "scheme/scheme_task.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

std::string ShippedParameters() {
  // Opened in binary so that the bytes, line ends included, reach the test directory unchanged.
  std::ifstream in(LODEX_DATA_DIR "/lodex.par", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// 20 sets over T6 for each of `k1_values` values of k1; T6 = 0 is refused
// by the assembly.
std::string GridOverK1AndT6(int k1_values) {
  // Row 20 * i + j + 1 holds k1 = 0.5 + 0.25 * i and T6 = 0.01 * j, so i = 1 and j = 3 give row
  // 24, "0.750000,0.030000". The refused sets are the rows 1, 21, 41 and so on.
  std::string csv = "k1,T6\n";
  for (int i = 0; i < k1_values; ++i) {
    for (int j = 0; j < 20; ++j) {
      csv += std::to_string(0.5 + 0.25 * i) + "," +
             (j == 0 ? std::string("0") : std::to_string(0.01 * j)) + "\n";
    }
  }
  return csv;
}

// The fields of a CSV line; a quoted field keeps its commas.
std::vector<std::string> Fields(std::string_view line) {
  // Starts with one field, so an empty line gives one empty field. All quotes are dropped, doubled
  // ones too, so a message comes back exactly only if it contains none.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The fields of a CSV line read strictly: a quoted field ends at a lone
// quote followed by a comma or the line's end, and holds "" as one quote;
// an unquoted field holds no quote. Nothing for a line that breaks this.
std::optional<std::vector<std::string>> StrictFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) return std::nullopt;  // no closing quote
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != ',') return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ',') {
        if (line[i] == '"') return std::nullopt;
        field += line[i++];
      }
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return fields;
    ++i;  // the comma
  }
}

// A working directory with the shipped base set and the sets file.
struct SweepDir {
  TempDir dir;
  SweepDir(const std::string& csv) {
    dir.Write("lodex.par", ShippedParameters());
    dir.Write("sets.csv", csv);
  }
  // Leaves stop and progress unset, so a sweep runs to its end and reports no progress unless the
  // test adds them.
  SweepOptions Options(const std::string& out, int jobs = 3) const {
    SweepOptions options;
    options.sets = dir / "sets.csv";
    options.out = dir / out;
    options.jobs = jobs;
    return options;
  }
  int Run(const SweepOptions& options, std::string* messages = nullptr) const {
    std::ostringstream err;
    const int status = RunSweep(options, dir.path(), err);
    if (messages) *messages = err.str();
    return status;
  }
};

long double Value(const std::string& field) {
  return std::strtold(field.c_str(), nullptr);
}

void ExpectSame(const std::string& field, long double want,
                const std::string& what) {
  if (field.empty()) {
    ADD_FAILURE() << what << " is empty, want " << static_cast<double>(want);
    return;
  }
  // A row's motion keeps all its digits, a single analysis's stored one
  // has 15, and the figures' times are refined to 1e-13 of the span: they
  // agree to 1e-10.
  EXPECT_NEAR(static_cast<double>(Value(field)), static_cast<double>(want),
              1e-10 * std::max(1.0L, std::fabs(want)))
      << what;
}

void ExpectSame(const std::string& field, const std::optional<long double>& v,
                const std::string& what) {
  // A figure that does not exist has to be an empty field, not a printed 0.
  if (!v) {
    EXPECT_EQ(field, "") << what;
  } else {
    ExpectSame(field, *v, what);
  }
}

// The grid of GridOverK1AndT6 with every other row a step of the motor's
// control voltage (x6(t0) = 1, x8(t0) = 0), whose motion settles.
std::string GridWithSteps(int k1_values) {
  const std::string grid = GridOverK1AndT6(k1_values);
  const std::vector<std::string_view> lines = SplitLines(grid);
  std::string csv = std::string(lines[0]) + ",x6(t0),x8(t0)\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    csv += std::string(lines[i]) + (i % 2 ? ",1,0\n" : ",0,1\n");
  }
  return csv;
}

// Every row of a sweep against the same set analysed alone: the assembly
// forms its task, the real lodex1 runs it in a directory of its own, and
// the row holds that run's status, roots and figures of x1, though the
// row's own run is made in memory.
TEST(Sweep, RowsAgreeWithSingleAnalysesOfTheSameSets) {
  SweepDir work(GridWithSteps(15));
  std::string why;
  ASSERT_EQ(work.Run(work.Options("out.csv", 4), &why), kSweepComplete) << why;
  const std::string out = work.dir.Read("out.csv");
  const std::vector<std::string_view> lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 301u);
  const std::vector<std::string> header = Fields(lines[0]);
  auto column = [&](const std::string& name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) -
                               header.begin());
  };
  ParameterSet base;
  ASSERT_TRUE(LoadParameters(work.dir / "lodex.par", base).ok());
  int refused = 0, settled = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> row = Fields(lines[i]);
    SCOPED_TRACE(std::string(lines[i]).substr(0, 40));
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[0], std::to_string(i));
    ParameterSet set = base;
    set.Coefficients[1] = Value(row[column("k1")]);
    set.Coefficients[20] = Value(row[column("T6")]);
    set.InitialValues[6] = Value(row[column("x6(t0)")]);
    set.InitialValues[8] = Value(row[column("x8(t0)")]);
    Result<SchemeTask> formed = FormSchemeTask(set);
    if (!formed.ok()) {
      ++refused;
      EXPECT_EQ(row[column("status")], "refused");
      // The editor refuses T6 = 0 before the assembly would.
      EXPECT_EQ(
          row[column("message")],
          Cp866ToUtf8("T6:" + TypedValueRefusal(
                                  set, ParameterTable::kCoefficient, 20)));
      continue;
    }
    TempDir single;
    single.Write("lodex.dat", FormatTaskFile(formed->task));
    single.Write("lodex.mot", "1\r\n");
    auto exit = RunChild(LODEX1_PATH, {}, single.path(), ChildOutput::kTaken);
    ASSERT_TRUE(exit.ok() && exit->succeeded());
    auto motion = ParseMotionFile(single.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(motion.ok());
    EXPECT_EQ(row[column("status")], "right");
    EXPECT_EQ(row[column("order")], std::to_string(motion->order));
    for (int q = 1; q <= motion->order; ++q) {
      ExpectSame(row[column("re" + std::to_string(q))], motion->lambda[q].re,
                 "re" + std::to_string(q));
      ExpectSame(row[column("im" + std::to_string(q))], motion->lambda[q].im,
                 "im" + std::to_string(q));
    }
    const TaskData& task = formed->task;
    const StateFigures x1 =
        ComputeFigures(*motion, task.times[4] - task.times[1]).states[0];
    settled += x1.final_value.has_value();
    ExpectSame(row[column("alpha_o_final")], x1.final_value, "final");
    ExpectSame(row[column("alpha_o_peak")], x1.peak, "peak");
    ExpectSame(row[column("alpha_o_peak_time")], x1.peak_time, "peak time");
    ExpectSame(row[column("alpha_o_overshoot")], x1.overshoot, "overshoot");
    ExpectSame(row[column("alpha_o_settling_5")], x1.settling[2], "ts 5 %");
    ExpectSame(row[column("alpha_o_rise")], x1.rise, "rise");
  }
  EXPECT_EQ(refused, 15);  // the column T6 = 0
  EXPECT_GT(settled, 100);
}

// Stops a sweep at row `row` and holds that row until Release, as a row
// that does not end would be held: it is never journaled, whatever the
// scheduling.
struct StopAtRow {
  StopAtRow(SweepOptions& options, int row) {
    options.stop = &stop;
    std::shared_future<void> released = release.get_future().share();
    options.before_row = [this, row, released](int n) {
      if (n != row) return;
      stop = true;
      released.wait();
    };
  }
  void Release() { release.set_value(); }
  std::atomic<bool> stop{false};
  std::promise<void> release;
};

// A sweep stopped part-way keeps its finished rows in the journal and no
// output; the same command then analyses only the rest, and a line that a
// kill cut short is done again. The output is the one an uninterrupted
// sweep writes.
TEST(Sweep, InterruptedSweepResumesWithoutRedoingRows) {
  SweepDir work(GridOverK1AndT6(3));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);

  std::atomic<bool> stop{false};
  SweepOptions options = work.Options("out.csv", 2);
  options.stop = &stop;
  // Raises the stop flag once the journal has 16 lines, which are its key and 15 finished rows, so
  // that the interruption falls inside the sweep's 60 rows.
  std::thread watcher([&] {
    while (SplitLines(work.dir.Read("out.csv.journal")).size() < 16) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
  });
  std::string messages;
  const int status = work.Run(options, &messages);
  watcher.join();
  ASSERT_EQ(status, kSweepInterrupted) << messages;
  EXPECT_FALSE(work.dir.Has("out.csv"));
  EXPECT_NE(messages.find("the same command resumes"), std::string::npos);
  const std::string journal = work.dir.Read("out.csv.journal");
  // The journal's first line is its key, not a row.
  const int kept = static_cast<int>(SplitLines(journal).size()) - 1;
  ASSERT_GE(kept, 15);
  // If all 60 rows were done, nothing would be left for the resumed run to show.
  ASSERT_LT(kept, 60);
  // A row cut short by a kill: no line end.
  work.dir.Write("out.csv.journal", journal + "60,1.0,0.1");

  // The options still point to this flag, so the second run would stop at once if it stayed set.
  stop = false;
  ASSERT_EQ(work.Run(options, &messages), kSweepComplete) << messages;
  // The cut-off row 60 must not count as kept: the numbers are those from before it was added.
  EXPECT_NE(messages.find("(" + std::to_string(60 - kept) + " analysed, " +
                          std::to_string(kept) + " from the journal)"),
            std::string::npos)
      << messages;
  // The two files were made with different numbers of jobs, so their equality also shows that
  // scheduling leaves no trace in the output.
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));
  EXPECT_FALSE(work.dir.Has("out.csv.journal"));
}

// A row holds only values the scheme editor takes as typed: each outside
// the editor's limits, beyond 1e300 or out of order with the times beside
// it is refused with the editor's reason and its column, before the
// assembly or the engine sees it. A byte-order mark and CR LF are read.
TEST(Sweep, RowsTheEditorWouldRefuseAreRefusedWithItsReason) {
  struct Case {
    std::string row;  // k1,k2,k14,T6,x1(t0),t_0,t_k
    std::string status;
    std::string message;
  };
  const Case cases[] = {
      {"1,-5,1,0.1,0,0,4", "refused", "k2: Не принято: -5 - допустимо k2 >= 0"},
      {"-1,1,1,0.1,0,0,4", "refused", "k1: Не принято: -1 - допустимо k1 >= 0"},
      {"1,1,1,0,0,0,4", "refused", "T6: Не принято: 0 - допустимо T6 > 0"},
      {"1,1,1,0.1,7,0,4", "refused",
       "x1(t0): Не принято: 7 - допустимо -6.28319 <= x1(t0) <= 6.28319"},
      {"1e4932,1,1,0.1,0,0,4", "refused",
       "k1: Не принято: 1e+4932 - по модулю больше 1e300"},
      {"1,1,1,0.1,0,9,4", "refused", "t_0: t_0 = 9 больше t_r"},
      {"1,1,1,0.1,0,0,0.5", "refused", "t_k: t_k = 0.5 меньше t_t"},
      {"1,1,0,0.1,0,0,4", "right", ""},  // k14 >= 0 in the editor
  };
  std::string csv = "\xEF\xBB\xBFk1,k2,k14,T6,x1(t0),t_0,t_k\r\n";
  for (const Case& c : cases) csv += c.row + "\r\n";
  SweepDir work(csv);
  std::string messages;
  ASSERT_EQ(work.Run(work.Options("out.csv"), &messages), kSweepComplete)
      << messages;
  const std::vector<std::string_view> lines =
      SplitLines(work.dir.Read("out.csv"));
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<std::string> row = Fields(lines[i + 1]);
    EXPECT_EQ(row[8], cases[i].status) << cases[i].row;
    EXPECT_EQ(row[9].substr(0, cases[i].message.size()), cases[i].message)
        << cases[i].row;
  }
}

// The journal holds rows of one sweep: a journal of other sets under the
// same output is not resumed, a row altered or cut in it is done again, and
// a finished sweep leaves a journal that another sweep put in its place.
TEST(Sweep, JournalRowsAreTakenOnlyFromTheSameSweep) {
  SweepDir work(GridOverK1AndT6(2));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  SweepOptions options = work.Options("out.csv", 1);
  StopAtRow held(options, 31);
  ASSERT_EQ(work.Run(options), kSweepInterrupted);
  held.Release();
  const std::string journal = work.dir.Read("out.csv.journal");
  std::vector<std::string> rows;
  for (std::string_view line : SplitLines(journal)) rows.emplace_back(line);
  ASSERT_EQ(rows.size(), 31u);  // the key and rows 1..30

  // Row 2 altered (a root's digit), row 3 cut, row 4 given other inputs.
  std::string altered = rows[0] + "\n";
  for (size_t i = 1; i < rows.size(); ++i) {
    std::string line = rows[i];
    if (i == 2) line[line.size() - 3] ^= 1;
    if (i == 3) line.resize(line.size() / 2);
    if (i == 4) line.replace(line.find(',', 17) + 1, 4, "9.75");
    altered += line + "\n";
  }
  work.dir.Write("out.csv.journal", altered);
  options.before_row = nullptr;
  held.stop = false;
  std::string messages;
  ASSERT_EQ(work.Run(options, &messages), kSweepComplete) << messages;
  EXPECT_NE(messages.find("(13 analysed, 27 from the journal)"),
            std::string::npos)
      << messages;
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));

  // Other sets under the same output: their journal is not this sweep's.
  work.dir.Write("out.csv.journal", journal);
  work.dir.Write("sets.csv", GridOverK1AndT6(3));
  ASSERT_EQ(work.Run(work.Options("whole3.csv")), kSweepComplete);
  work.dir.Write("out.csv.journal", journal);
  ASSERT_EQ(work.Run(options, &messages), kSweepComplete) << messages;
  EXPECT_NE(messages.find("is of another sweep; starting anew"),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("(60 analysed, 0 from the journal)"),
            std::string::npos);
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole3.csv"));

  // Another sweep of the same output starts while this one runs.
  options.before_row = [&](int n) {
    if (n == 2) work.dir.Write("out.csv.journal", journal);
  };
  ASSERT_EQ(work.Run(options), kSweepComplete);
  EXPECT_EQ(work.dir.Read("out.csv.journal").substr(0, journal.size()),
            journal);
}

// Rows are analysed in memory, so a TMPDIR where nothing can be written
// (full) changes no row; a journal that cannot be written stops the sweep
// with status 1 naming it, journals no row as failed, and the same command
// then finishes the sweep.
TEST(Sweep, OnlyTheJournalsOwnFailuresStopTheSweep) {
  SweepDir work(GridOverK1AndT6(2));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  const std::string tmp = TemporaryDirectory().string();
  const std::string own = work.dir.path().string();
  SetFileFaultForTesting([&](std::string_view, const fs::path& path) {
    const std::string p = path.string();
    return p.rfind(tmp, 0) == 0 && p.rfind(own, 0) != 0 ? ENOSPC : 0;
  });
  std::string messages;
  int status = work.Run(work.Options("quiet.csv"), &messages);
  SetFileFaultForTesting(nullptr);
  ASSERT_EQ(status, kSweepComplete) << messages;
  EXPECT_EQ(work.dir.Read("quiet.csv"), work.dir.Read("whole.csv"));

  std::atomic<int> appends{0};
  SetFileFaultForTesting([&](std::string_view call, const fs::path& path) {
    return call == "write" && path.extension() == ".journal" && ++appends > 10
               ? ENOSPC
               : 0;
  });
  status = work.Run(work.Options("out.csv"), &messages);
  SetFileFaultForTesting(nullptr);
  ASSERT_EQ(status, kSweepFailed) << messages;
  EXPECT_NE(messages.find("out.csv.journal"), std::string::npos) << messages;
  EXPECT_NE(messages.find("нет места на диске"), std::string::npos) << messages;
  EXPECT_FALSE(work.dir.Has("out.csv"));
  for (std::string_view line : SplitLines(work.dir.Read("out.csv.journal"))) {
    EXPECT_EQ(line.find("failed"), std::string_view::npos) << line;
  }
  ASSERT_EQ(work.Run(work.Options("out.csv"), &messages), kSweepComplete)
      << messages;
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));
}

// --figures gives each named point and state its own columns, in the order
// named: a scheme point's figures are those of its signal over the single
// analysis's motion, a state beyond the row's order has empty fields, and
// the default's alpha_o columns stay x1's.
TEST(Sweep, FiguresOfTheNamedPointsAndStates) {
  SweepDir work(GridWithSteps(1));
  SweepOptions options = work.Options("out.csv", 2);
  auto figures = ParseFigureSources("omg_o,x2,x12,alpha_o");
  ASSERT_TRUE(figures.ok());
  options.figures = *figures;
  ASSERT_EQ(work.Run(options), kSweepComplete);
  ASSERT_EQ(work.Run(work.Options("plain.csv", 2)), kSweepComplete);
  const std::string out = work.dir.Read("out.csv");
  const std::string plain_out = work.dir.Read("plain.csv");
  const std::vector<std::string_view> lines = SplitLines(out);
  const std::vector<std::string_view> plain = SplitLines(plain_out);
  const std::vector<std::string> header = Fields(lines[0]);
  auto column = [&](const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return static_cast<size_t>(at - header.begin());
  };
  const std::vector<std::string> plain_header = Fields(plain[0]);
  auto plain_column = [&](const std::string& name) {
    return static_cast<size_t>(
        std::find(plain_header.begin(), plain_header.end(), name) -
        plain_header.begin());
  };
  EXPECT_LT(column("omg_o_final"), column("x2_final"));
  EXPECT_LT(column("x12_rise"), column("alpha_o_final"));
  ParameterSet base;
  ASSERT_TRUE(LoadParameters(work.dir / "lodex.par", base).ok());
  int checked = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> row = Fields(lines[i]);
    const std::vector<std::string> x1 = Fields(plain[i]);
    SCOPED_TRACE(std::string(lines[i]).substr(0, 40));
    if (row[column("status")] != "right") continue;
    ParameterSet set = base;
    set.Coefficients[1] = Value(row[column("k1")]);
    set.Coefficients[20] = Value(row[column("T6")]);
    set.InitialValues[6] = Value(row[column("x6(t0)")]);
    set.InitialValues[8] = Value(row[column("x8(t0)")]);
    Result<SchemeTask> formed = FormSchemeTask(set);
    ASSERT_TRUE(formed.ok());
    TempDir single;
    single.Write("lodex.dat", FormatTaskFile(formed->task));
    single.Write("lodex.mot", "1\r\n");
    auto exit = RunChild(LODEX1_PATH, {}, single.path(), ChildOutput::kTaken);
    ASSERT_TRUE(exit.ok() && exit->succeeded());
    auto motion = ParseMotionFile(single.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(motion.ok());
    const TaskData& task = formed->task;
    const long double span = task.times[4] - task.times[1];
    // omg_o, the object's speed: the signal of point 21 over the states.
    StateWeights w{};
    for (int r = 1; r <= motion->order; ++r) {
      std::array<long double, kMaxOrder + 1> x{};
      x[r] = 1;
      w[r] = SignalValue(21, x, motion->order, set.Coefficients);
    }
    const MotionPhase phase{*motion, 0, span};
    const StateFigures omg =
        ComputePhasedFigures(std::span<const MotionPhase>(&phase, 1),
                             std::span<const StateWeights>(&w, 1))[0];
    ExpectSame(row[column("omg_o_final")], omg.final_value, "omg_o final");
    ExpectSame(row[column("omg_o_peak")], omg.peak, "omg_o peak");
    ExpectSame(row[column("omg_o_settling_5")], omg.settling[2], "omg_o 5 %");
    const StateFigures x2 = ComputeFigures(*motion, span, 2).states[1];
    ExpectSame(row[column("x2_peak")], x2.peak, "x2 peak");
    ExpectSame(row[column("x2_overshoot")], x2.overshoot, "x2 overshoot");
    EXPECT_EQ(row[column("x12_peak")], "");
    // The point alpha_o is x1 itself.
    for (const char* f : {"_final", "_peak", "_peak_time", "_rise"}) {
      const std::string name = std::string("alpha_o") + f;
      EXPECT_EQ(row[column(name)], x1[plain_column(name)]) << f;
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
  auto unknown = ParseFigureSources("omg_o,nope");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(Cp866ToUtf8(unknown.error().message).find("nope"),
            std::string::npos);
  EXPECT_FALSE(ParseFigureSources("x2,x2").ok());
}

// While a sweep runs, a second sweep of the same output is refused with
// status 1 naming the lock, and changes neither the journal nor the
// output; the first then finishes as if alone, and its lock goes with it.
TEST(Sweep, ASecondSweepOfTheSameOutputIsRefusedWhileTheFirstRuns) {
  SweepDir work(GridOverK1AndT6(1));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  SweepOptions first = work.Options("out.csv", 1);
  std::promise<void> reached, go;
  std::shared_future<void> released = go.get_future().share();
  first.before_row = [&, released](int n) {
    if (n != 3) return;
    reached.set_value();
    released.wait();
  };
  std::future<int> running =
      std::async(std::launch::async, [&] { return work.Run(first); });
  reached.get_future().wait();
  const std::string journal = work.dir.Read("out.csv.journal");
  std::string messages;
  EXPECT_EQ(work.Run(work.Options("out.csv"), &messages), kSweepFailed);
  EXPECT_NE(messages.find("out.csv.lock"), std::string::npos) << messages;
  EXPECT_EQ(work.dir.Read("out.csv.journal"), journal);
  go.set_value();
  ASSERT_EQ(running.get(), kSweepComplete);
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));
  EXPECT_FALSE(work.dir.Has("out.csv.lock"));
  ASSERT_EQ(work.Run(work.Options("out.csv")), kSweepComplete);
}

// A stop does not wait for a row under way: the sweep ends at once with the
// row unjournaled, and the worker left in it journals nothing when it ends.
TEST(Sweep, StopLeavesTheRowsUnderWay) {
  SweepDir work(GridOverK1AndT6(1));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  SweepOptions options = work.Options("out.csv", 1);
  StopAtRow held(options, 5);  // a row that would never end
  ASSERT_EQ(work.Run(options), kSweepInterrupted);
  const std::string journal = work.dir.Read("out.csv.journal");
  EXPECT_EQ(SplitLines(journal).size(), 5u);  // the key and rows 1..4
  held.Release();

  options.before_row = nullptr;
  held.stop = false;
  std::string messages;
  ASSERT_EQ(work.Run(options, &messages), kSweepComplete) << messages;
  EXPECT_NE(messages.find("(16 analysed, 4 from the journal)"),
            std::string::npos)
      << messages;
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));
}

// The scratch directories that killed sweeps of this user left in TMPDIR
// go at the start; one of a running process stays.
TEST(Sweep, StartRemovesScratchDirectoriesOfDeadSweeps) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const fs::path tmp = TemporaryDirectory();
  const fs::path stale =
      tmp / ("lodex-tmp." + std::to_string(dead) + ".q7Zx2k.run");
  const fs::path live =
      tmp / ("lodex-tmp." + std::to_string(getpid()) + ".q7Zx2k.run");
  for (const fs::path& dir : {stale, live}) {
    fs::create_directory(dir);
    std::ofstream(dir / "lodex.dat") << "1";
  }
  SweepDir work("k1\n1\n");
  EXPECT_EQ(work.Run(work.Options("out.csv")), kSweepComplete);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  fs::remove_all(live);
  fs::remove_all(stale);
}

// A sets file beyond its bound is refused with the bound, not read.
TEST(Sweep, SetsFileBeyondItsBoundIsRefused) {
  SweepDir work("");
  fs::resize_file(work.dir / "sets.csv", (size_t{256} << 20) + 1);
  std::string messages;
  EXPECT_EQ(work.Run(work.Options("out.csv"), &messages), kSweepFailed);
  EXPECT_NE(messages.find("256 Мбайт"), std::string::npos) << messages;
}

// The parts cover the rows once; merged, they are the whole sweep byte for
// byte. A missing or doubled part is refused.
TEST(Sweep, PartsMergeIntoTheWholeSweep) {
  SweepDir work(GridOverK1AndT6(3));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  std::vector<fs::path> parts;
  for (int k = 1; k <= 3; ++k) {
    // Each part has its own output, and with it a journal of its own. The 60 rows split into
    // 1..20, 21..40 and 41..60.
    SweepOptions options = work.Options("part" + std::to_string(k) + ".csv");
    options.part = k;
    options.parts = 3;
    ASSERT_EQ(work.Run(options), kSweepComplete);
    parts.push_back(options.out);
  }
  std::ostringstream err;
  ASSERT_EQ(MergeSweepParts(work.dir / "merged.csv", parts, err),
            kSweepComplete);
  EXPECT_EQ(work.dir.Read("merged.csv"), work.dir.Read("whole.csv"));

  struct Case {
    std::vector<fs::path> parts;
    std::string says;
  };
  // In turn, rows 21 to 40 are missing, row 21 comes twice, and the merge finds row 21 where it
  // expects row 1.
  const Case bad[] = {
      {{parts[0], parts[2]}, "are in no part"},
      {{parts[0], parts[1], parts[1]}, "in another part too"},
      {{parts[1], parts[2]}, "rows 1 to"},
  };
  for (const Case& c : bad) {
    std::ostringstream messages;
    EXPECT_EQ(MergeSweepParts(work.dir / "bad.csv", c.parts, messages),
              kSweepFailed);
    EXPECT_NE(messages.str().find(c.says), std::string::npos) << messages.str();
    // The checks come before the write, so a refused merge leaves no output behind.
    EXPECT_FALSE(work.dir.Has("bad.csv"));
  }
}

TEST(Sweep, PartsSplitTheRowsEvenly) {
  // The counts 0, 1 and 7 with eight parts cover empty ranges, which must still join up with their
  // neighbours.
  for (int count : {0, 1, 7, 200}) {
    for (int parts : {1, 3, 8}) {
      int next = 1;
      for (int k = 1; k <= parts; ++k) {
        const RowRange r = PartRows(count, k, parts);
        EXPECT_EQ(r.first, next) << count << " " << k << "/" << parts;
        const int size = r.last - r.first + 1;
        // Sizes may differ by one row at most: 7 rows in 3 parts give 2, 2 and 3.
        EXPECT_TRUE(size == count / parts || size == count / parts + 1);
        next = r.last + 1;
      }
      // Together with the check on each first row, this shows that the parts cover 1..count
      // without gap or overlap.
      EXPECT_EQ(next, count + 1);
    }
  }
}

TEST(Sweep, SetsFileErrorsNameTheirLine) {
  struct Case {
    std::string csv;
    int line;
    std::string says;
  };
  const Case cases[] = {
      {"k1,k15\n1,2\n", 1, "неизвестный столбец k15"},
      {"k1,k1\n", 1, "столбец дважды: k1"},
      {"# comment\n\nk1,T6\n1\n", 4, "не то число полей: 1 вместо 2"},
      {"k1,T6\n1,2,3\n", 2, "не то число полей"},
      {"x1(t0),t_k\n1,abc\n", 2, "не число: abc"},
      {"T6\ninf\n", 2, "не число: inf"},
      {"", 0, "нет строки заголовка"},
  };
  for (const Case& c : cases) {
    Result<SweepSets> sets = ParseSweepSets(c.csv);
    ASSERT_FALSE(sets.ok()) << c.csv;
    EXPECT_EQ(sets.error().line, c.line) << c.csv;
    EXPECT_NE(Cp866ToUtf8(sets.error().message).find(c.says), std::string::npos)
        << Cp866ToUtf8(sets.error().message);
  }
  // Every name of the editor's tables is a column.
  Result<SweepSets> all = ParseSweepSets(
      "k1,k2,k3,k4,k5,k6,k7,k8,k9,k10,k11,k12,k13,k14,f7,T1,T2,T3,T4,T6,"
      "x1(t0),x2(t0),x3(t0),x4(t0),x5(t0),x6(t0),x7(t0),x8(t0),"
      "t_0,t_r,t_t,t_k\n");
  ASSERT_TRUE(all.ok());
  std::vector<long double> values(all->names.size());
  // Each column gets its position in the header as its value, so a wrong table or index shows as a
  // wrong number. The 20 coefficients come first, then eight initial values up to 28 and four
  // times up to 32.
  for (size_t i = 0; i < values.size(); ++i) values[i] = i + 1;
  const ParameterSet set = ApplyRow(ParameterSet{}, all->names, values);
  EXPECT_EQ(set.Coefficients[20], 20);
  EXPECT_EQ(set.InitialValues[8], 28);
  EXPECT_EQ(set.Times[1], 29);
  EXPECT_EQ(set.Times[4], 32);
}

// The checksum of a journal row as the journal writes it: FNV-1a of the
// journal's key, then of the row's output line, in 16 hex digits.
std::string JournalChecksum(const std::string& key, std::string_view line) {
  uint64_t hash = 14695981039346656037u;
  for (std::string_view text : {std::string_view(key), line}) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211u;
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(hash));
  return hex;
}

// The journal's last row as a kill in the middle of its write leaves it, no
// line end after it: only a whole row with its own checksum is taken, and
// the rest is done again. A row cut inside its last field keeps its field
// count, so only the checksum tells; one cut at a field's end that has a
// checksum fitting what is left still lacks fields.
TEST(Sweep, AJournalRowCutByAKillIsDoneAgain) {
  SweepDir work(GridWithSteps(1));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  SweepOptions options = work.Options("out.csv", 1);
  StopAtRow held(options, 12);
  ASSERT_EQ(work.Run(options), kSweepInterrupted);
  held.Release();
  options.before_row = nullptr;
  held.stop = false;
  const std::string journal = work.dir.Read("out.csv.journal");
  std::vector<std::string> rows;
  for (std::string_view line : SplitLines(journal)) rows.emplace_back(line);
  ASSERT_EQ(rows.size(), 12u);  // the key and rows 1..11
  const std::string& key = rows[0];
  // The last journal row of the 11 whose last field (the rise of a step)
  // is not empty; the journal is written up to it.
  int m = 11;
  while (m > 1 && rows[m].back() == ',') --m;
  ASSERT_GE(m, 10);
  const std::string& last = rows[m];
  ASSERT_EQ(last.substr(0, 16), JournalChecksum(key, last.substr(17)));
  const std::string line = last.substr(17);
  const std::string short_line = line.substr(0, line.rfind(','));

  struct Case {
    const char* name;
    std::string row;
    bool kept;
  };
  const Case cases[] = {
      {"whole, only its line end missing", last, true},
      {"cut in its last field", last.substr(0, last.size() - 1), false},
      {"cut at a field's end, with a checksum of what is left",
       JournalChecksum(key, short_line) + " " + short_line, false},
      {"cut after its checksum", last.substr(0, 17), false},
      {"cut inside its checksum", last.substr(0, 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < m; ++i) text += rows[i] + "\n";
    work.dir.Write("out.csv.journal", text + c.row);
    const int from_journal = m - 1 + (c.kept ? 1 : 0);
    std::string messages;
    ASSERT_EQ(work.Run(options, &messages), kSweepComplete) << messages;
    EXPECT_NE(
        messages.find("(" + std::to_string(20 - from_journal) + " analysed, " +
                      std::to_string(from_journal) + " from the journal)"),
        std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("are cut, altered") == std::string::npos, c.kept)
        << messages;
    EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));
  }
}

MotionData Roots(std::vector<ReIm> roots, std::vector<int> multiplicity = {}) {
  MotionData m;
  m.order = static_cast<int>(roots.size());
  for (int q = 1; q <= m.order; ++q) {
    m.lambda[q] = roots[q - 1];
    m.multiplicity[q] = multiplicity.empty() ? 1 : multiplicity[q - 1];
  }
  return m;
}

// The `stable` column of a row, as the sweep words its roots: a root on the
// imaginary axis is marginal whichever side of it the rounding of its real
// part falls, one off it by more than rounding decides by its sign, a
// growing root outweighs a marginal one and a chain on the axis grows.
TEST(Sweep, TheStableColumnFollowsTheRootsSigns) {
  struct Case {
    const char* name;
    MotionData motion;
    std::string_view stable;
  };
  const Case cases[] = {
      {"all decaying", Roots({{-1, 0}, {-2, 3}, {-2, -3}}), "yes"},
      {"a pair on the axis", Roots({{-1, 0}, {0, 2}, {0, -2}}), "marginal"},
      {"a pair a rounding right of the axis",
       Roots({{-1, 0}, {1e-20L, 2}, {1e-20L, -2}}), "marginal"},
      {"a pair a rounding left of the axis",
       Roots({{-1, 0}, {-1e-20L, 2}, {-1e-20L, -2}}), "marginal"},
      {"a single zero", Roots({{0, 0}, {-1, 0}}), "marginal"},
      {"a zero a rounding left of 0", Roots({{-1e-20L, 0}, {-1, 0}}),
       "marginal"},
      {"a double zero", Roots({{0, 0}, {0, 0}, {-1, 0}}, {2, 2, 1}), "no"},
      {"a pair just right of the axis",
       Roots({{-1, 0}, {1e-6L, 2}, {1e-6L, -2}}), "no"},
      {"a pair just left of the axis",
       Roots({{-1, 0}, {-1e-6L, 2}, {-1e-6L, -2}}), "yes"},
      {"a growing root beside a pair on the axis",
       Roots({{0, 2}, {0, -2}, {0.5L, 0}}), "no"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StabilityWord(StabilityOf(c.motion)), c.stable) << c.name;
  }
}

// Names that hold quotes (a_d"", da_o"os) reach the output in quoted
// fields with their quotes doubled: every line of the output reads back as
// CSV to as many fields as the header, the names whole.
TEST(Sweep, QuotesInTheOutputsFieldsAreDoubled) {
  SweepDir work(GridOverK1AndT6(1));
  SweepOptions options = work.Options("out.csv", 2);
  auto figures = ParseFigureSources("a_d\"\",da_o\"os");
  ASSERT_TRUE(figures.ok());
  options.figures = *figures;
  ASSERT_EQ(work.Run(options), kSweepComplete);
  const std::string out = work.dir.Read("out.csv");
  const std::vector<std::string_view> lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 21u);
  const auto header = StrictFields(lines[0]);
  ASSERT_TRUE(header.has_value()) << lines[0];
  const auto named = [&](const std::string& name) {
    return std::find(header->begin(), header->end(), name) != header->end();
  };
  EXPECT_TRUE(named("a_d\"\"_final"));
  EXPECT_TRUE(named("a_d\"\"_rise"));
  EXPECT_TRUE(named("da_o\"os_peak"));
  const size_t message = static_cast<size_t>(
      std::find(header->begin(), header->end(), "message") - header->begin());
  ASSERT_LT(message, header->size());
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto row = StrictFields(lines[i]);
    ASSERT_TRUE(row.has_value()) << lines[i];
    ASSERT_EQ(row->size(), header->size()) << lines[i];
    // T6 = 0, the first of each 20, is refused with the editor's reason.
    EXPECT_EQ((*row)[message].empty(), i % 20 != 1) << lines[i];
  }
}

// The program itself on SIGTERM, as a system's shutdown or a batch queue
// sends it: it ends at once with status 130 and no output, its journal
// holding the rows done, each whole, and says how many.
TEST(Sweep, SigtermEndsTheProgramWithTheRowsDoneJournaled) {
  constexpr int kRows = 100000;  // far more than a stop leaves time for
  const std::string csv = GridOverK1AndT6(kRows / 20);
  SweepDir work(csv);
  const std::string program = LODEX_SWEEP_PATH;
  const std::string dir = work.dir.path().string();
  const std::string errors = (work.dir / "errors.txt").string();
  std::vector<std::string> words = {program,   "sets.csv", "-o",
                                    "out.csv", "-j",       "2"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (chdir(dir.c_str()) != 0 || fd < 0 || dup2(fd, STDERR_FILENO) < 0) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Generous bounds: they only end a test whose program does not.
  const auto deadline = [] {
    return std::chrono::steady_clock::now() + std::chrono::seconds(120);
  };
  int status = 0;
  bool ended = false;
  size_t seen = 0;
  for (const auto until = deadline();
       seen < 21 && std::chrono::steady_clock::now() < until;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (work.dir.Has("out.csv.journal")) {
      seen = SplitLines(work.dir.Read("out.csv.journal")).size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(ended) << "ended before the signal: " << status;
  ASSERT_GE(seen, 21u) << "no progress in the journal";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  for (const auto until = deadline();
       !ended && std::chrono::steady_clock::now() < until;) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "lodex-sweep went on after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kSweepInterrupted);
  EXPECT_FALSE(work.dir.Has("out.csv"));

  Result<SweepSets> sets = ParseSweepSets(csv);
  ASSERT_TRUE(sets.ok());
  ParameterSet base;
  ASSERT_TRUE(LoadParameters(work.dir / "lodex.par", base).ok());
  const std::string journal = work.dir.Read("out.csv.journal");
  const std::vector<std::string_view> lines = SplitLines(journal);
  ASSERT_GE(lines.size(), seen);
  ASSERT_LT(lines.size(), static_cast<size_t>(kRows) + 1);
  EXPECT_EQ(journal.back(), '\n');
  const std::string key(lines[0]);
  std::set<int> numbers;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string row(lines[i]);
    ASSERT_GT(row.size(), 17u) << row;
    const std::string line = row.substr(17);
    const int n = std::atoi(line.c_str());
    ASSERT_TRUE(n >= 1 && n <= kRows) << row;
    EXPECT_TRUE(numbers.insert(n).second) << row;
    EXPECT_EQ(row.substr(0, 16), JournalChecksum(key, line)) << row;
    EXPECT_EQ(line, AnalyseRow(n, sets->rows[n - 1], sets->names, base)) << row;
  }
  EXPECT_NE(work.dir.Read("errors.txt")
                .find("interrupted, " + std::to_string(numbers.size()) +
                      " of " + std::to_string(kRows) + " rows done"),
            std::string::npos)
      << work.dir.Read("errors.txt");
}

}  // namespace
}  // namespace lodex
