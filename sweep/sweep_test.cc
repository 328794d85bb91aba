#include "sweep/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "common/task_file.h"
#include "common/temp_dir.h"
#include "entry/scheme_assembly.h"
#include "platform/child_process.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

std::string ShippedParameters() {
  std::ifstream in(LODEX_DATA_DIR "/lodex.par", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// 20 sets over T6 for each of `k1_values` values of k1; T6 = 0 is refused
// by the assembly.
std::string GridOverK1AndT6(int k1_values) {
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

// A working directory with the shipped base set and the sets file.
struct SweepDir {
  TempDir dir;
  SweepDir(const std::string& csv) {
    dir.Write("lodex.par", ShippedParameters());
    dir.Write("sets.csv", csv);
  }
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
  EXPECT_NEAR(static_cast<double>(Value(field)), static_cast<double>(want),
              1e-13 * std::max(1.0L, std::fabs(want)))
      << what;
}

void ExpectSame(const std::string& field, const std::optional<long double>& v,
                const std::string& what) {
  if (!v) {
    EXPECT_EQ(field, "") << what;
  } else {
    ExpectSame(field, *v, what);
  }
}

// Every row of a sweep against the same set analysed alone: the assembly
// forms its task, the real lodex1 runs it in a directory of its own, and
// the row holds that run's status, roots and figures of x1.
TEST(Sweep, RowsAgreeWithSingleAnalysesOfTheSameSets) {
  SweepDir work(GridOverK1AndT6(10));
  ASSERT_EQ(work.Run(work.Options("out.csv", 4)), kSweepComplete);
  const std::string out = work.dir.Read("out.csv");
  const std::vector<std::string_view> lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 201u);
  const std::vector<std::string> header = Fields(lines[0]);
  auto column = [&](const std::string& name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) -
                               header.begin());
  };
  ParameterSet base;
  ASSERT_TRUE(LoadParameters(work.dir / "lodex.par", base).ok());
  int refused = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> row = Fields(lines[i]);
    SCOPED_TRACE(std::string(lines[i]).substr(0, 40));
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[0], std::to_string(i));
    ParameterSet set = base;
    set.Coefficients[1] = Value(row[column("k1")]);
    set.Coefficients[20] = Value(row[column("T6")]);
    Result<SchemeTask> formed = FormSchemeTask(set);
    if (!formed.ok()) {
      ++refused;
      EXPECT_EQ(row[column("status")], "refused");
      EXPECT_EQ(row[column("message")], Cp866ToUtf8(formed.error().message));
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
    ExpectSame(row[column("alpha_o_final")], x1.final_value, "final");
    ExpectSame(row[column("alpha_o_peak")], x1.peak, "peak");
    ExpectSame(row[column("alpha_o_peak_time")], x1.peak_time, "peak time");
    ExpectSame(row[column("alpha_o_overshoot")], x1.overshoot, "overshoot");
    ExpectSame(row[column("alpha_o_settling_5")], x1.settling[2], "ts 5 %");
    ExpectSame(row[column("alpha_o_rise")], x1.rise, "rise");
  }
  EXPECT_EQ(refused, 10);  // the column T6 = 0
}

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
  const int kept = static_cast<int>(SplitLines(journal).size()) - 1;
  ASSERT_GE(kept, 15);
  ASSERT_LT(kept, 60);
  // A row cut short by a kill: no line end.
  work.dir.Write("out.csv.journal", journal + "60,1.0,0.1");

  stop = false;
  ASSERT_EQ(work.Run(options, &messages), kSweepComplete) << messages;
  EXPECT_NE(messages.find("(" + std::to_string(60 - kept) + " analysed, " +
                          std::to_string(kept) + " from the journal)"),
            std::string::npos)
      << messages;
  EXPECT_EQ(work.dir.Read("out.csv"), work.dir.Read("whole.csv"));
  EXPECT_FALSE(work.dir.Has("out.csv.journal"));
}

// The parts cover the rows once; merged, they are the whole sweep byte for
// byte. A missing or doubled part is refused.
TEST(Sweep, PartsMergeIntoTheWholeSweep) {
  SweepDir work(GridOverK1AndT6(3));
  ASSERT_EQ(work.Run(work.Options("whole.csv")), kSweepComplete);
  std::vector<fs::path> parts;
  for (int k = 1; k <= 3; ++k) {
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
    EXPECT_FALSE(work.dir.Has("bad.csv"));
  }
}

TEST(Sweep, PartsSplitTheRowsEvenly) {
  for (int count : {0, 1, 7, 200}) {
    for (int parts : {1, 3, 8}) {
      int next = 1;
      for (int k = 1; k <= parts; ++k) {
        const RowRange r = PartRows(count, k, parts);
        EXPECT_EQ(r.first, next) << count << " " << k << "/" << parts;
        const int size = r.last - r.first + 1;
        EXPECT_TRUE(size == count / parts || size == count / parts + 1);
        next = r.last + 1;
      }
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
  for (size_t i = 0; i < values.size(); ++i) values[i] = i + 1;
  const ParameterSet set = ApplyRow(ParameterSet{}, all->names, values);
  EXPECT_EQ(set.Coefficients[20], 20);
  EXPECT_EQ(set.InitialValues[8], 28);
  EXPECT_EQ(set.Times[1], 29);
  EXPECT_EQ(set.Times[4], 32);
}

}  // namespace
}  // namespace lodex
