// How long the graphs command keeps the user waiting on the shipped order-8
// scheme task: from the menu's Enter to the viewer's start, with the two
// engine runs, the motion table, the choice of points 22, 1 and 5 (keys
// queued, so only the painting counts), the graph table and the format
// files. The viewer is /bin/true, so its start is all of it that counts.
//
//   build/bin/graphs_bench
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/file_io.h"
#include "common/temp_dir.h"
#include "motion/graphs.h"
#include "motion/phased_run.h"
#include "platform/child_process.h"
#include "platform/scripted_console.h"
#include "toolkit/shell_state.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

// A working directory with the shipped task analysed by the real engine.
struct Work {
  Work() {
    for (const char* name : {"lodex.dat", "lodex.par", "lodex.pic"}) {
      fs::copy_file(fs::path(LODEX_DATA_DIR) / name, temp.path() / name);
    }
    fs::create_symlink("/bin/true", temp.path() / "curvex");
    temp.Write("lodex.mot", "1\r\n");
    Result<ChildExit> exit = RunChild(LODEX1_PATH, {}, temp.path());
    if (!exit.ok() || !exit->succeeded()) std::abort();
    state.WorkDir = temp.path();
    ShellPaths& p = state.paths;
    p.graph_viewer = temp.path() / "curvex";
    p.engine = LODEX1_PATH;
    p.task_file = temp.path() / "lodex.dat";
    p.parameter_file = temp.path() / "lodex.par";
    p.picture_file = temp.path() / "lodex.pic";
    p.report_file = temp.path() / "lodex.ans";
    p.motion_file = temp.path() / "lodex.mot";
    p.motion_table_file = temp.path() / "lodex.tab";
    p.graph_table_file = temp.path() / "lodex1.tab";
  }
  TempDir temp;
  ScriptedConsole console;
  ShellState state{console};
};

void BM_GraphsToTheViewer(benchmark::State& bench) {
  Work work;
  for (auto _ : bench) {
    ScriptedConsole& con = work.console;
    con.QueueExtended(kExtLeft);
    con.QueueKey(kKeyEnter);
    con.QueueKey(kKeyEnter);
    for (int i = 0; i < 3; ++i) con.QueueExtended(kExtRight);
    con.QueueKey(kKeyEnter);
    con.QueueExtended(kExtF2);
    con.QueueKey(kKeyEsc);
    ShowGraphs(work.state);
  }
}
BENCHMARK(BM_GraphsToTheViewer)->Unit(benchmark::kMillisecond);

// The phased run alone: two engine runs and the motion table.
void BM_RunPhases(benchmark::State& bench) {
  Work work;
  for (auto _ : bench) {
    MotionData first;
    if (!RunPhases(work.state, first)) bench.SkipWithError("run stopped");
  }
}
BENCHMARK(BM_RunPhases)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lodex
