// Times whole first runs of lodex1, process start to end, on random dense
// tasks and on the shipped scheme task, side by side with a SciPy process doing
// the same job: read the task file, the eigenvalues and eigenvectors
// (scipy.linalg.eig) and the motion by the matrix exponential at 200 times from
// t_0 to t_k, written to a file. Not a test: a benchmark.
//
//   first_run_bench [--runs R] [--threads T,T...] [--lodex1 PATH]...
//                   [--kinds K,K...] [--no-scipy] [TASK ...]
//
// TASK is "scheme" or an order 2..12 (default: scheme 8 10 12); R runs of
// each (default 5), each run a new random task of that order, the same
// tasks for every thread count. --kinds names the random matrices of each
// order (default: dominant): "dominant", entries U(-1, 1) and -3 on the
// diagonal; "flat", entries +-U(0.1, 1) and no diagonal to dominate, whose
// expansion's sums stay small beside its terms; "integer", whole numbers
// -4..4 other than 0; "sparse", flat with a third of the entries 0. --threads
// runs lodex1 once per count with LODEX_THREADS set (default: the environment
// as it is). --lodex1 names the programs to time (default: the lodex1 beside
// this program); given twice, an older build beside the new one, both are timed
// on the same tasks, run by run, so that the load of a shared machine falls on
// both alike. For two cores run the whole bench under taskset -c 0,1: lodex1
// and Python inherit it. The load average is printed before and after, as the
// machine may be shared, and beside each task the share of all processors' time
// that the host took away while its runs went on (a virtual machine's steal
// time). Without SciPy (the python3-scipy package, run by /usr/bin/python3) the
// SciPy column says so and the lodex1 column is still measured. Ends with
// status 1 when a run of lodex1 did not end with status 0.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/task_file.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// The SciPy side's job, as a lodex1 first run does it: the task file in,
// the decomposition and the motion at 200 points out.
constexpr const char* kScipyJob = R"(
import sys
import numpy as np
import scipy.linalg as la
values = [float(line.split()[0]) for line in
          open('lodex.dat').read().splitlines()[:-1]]
n = int(values[0])
a = np.array(values[1:1 + n * n]).reshape(n, n)
x0 = np.array(values[1 + n * n:1 + n * n + n])
t0, tk = values[1 + n * n + n], values[1 + n * n + n + 3]
w, v = la.eig(a)
with open('scipy.out', 'w') as out:
    out.write(' '.join(repr(x) for x in w) + '\n')
    for t in np.linspace(t0, tk, 200):
        out.write(' '.join(repr(x) for x in la.expm(a * (t - t0)) @ x0) + '\n')
)";

struct Options {
  int runs = 5;
  std::vector<std::string> threads;  // empty: LODEX_THREADS as it is
  std::vector<std::string> programs;
  bool scipy = true;
  std::vector<std::string> kinds = {"dominant"};
  std::vector<std::string> tasks;
};

bool IsKind(const std::string& kind) {
  return kind == "dominant" || kind == "flat" || kind == "integer" ||
         kind == "sparse";
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      o.runs = std::atoi(argv[++i]);
      if (o.runs < 1) return std::nullopt;
    } else if (arg == "--threads" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string t; std::getline(list, t, ',');) o.threads.push_back(t);
    } else if (arg == "--lodex1" && i + 1 < argc) {
      o.programs.push_back(fs::absolute(argv[++i]).string());
    } else if (arg == "--kinds" && i + 1 < argc) {
      o.kinds.clear();
      std::stringstream list(argv[++i]);
      for (std::string k; std::getline(list, k, ',');) {
        if (!IsKind(k)) return std::nullopt;
        o.kinds.push_back(k);
      }
      if (o.kinds.empty()) return std::nullopt;
    } else if (arg == "--no-scipy") {
      o.scipy = false;
    } else if (arg == "scheme" ||
               (std::atoi(arg.c_str()) >= 2 && std::atoi(arg.c_str()) <= 12)) {
      o.tasks.push_back(arg);
    } else {
      return std::nullopt;
    }
  }
  if (o.tasks.empty()) o.tasks = {"scheme", "8", "10", "12"};
  if (o.programs.empty()) {
    o.programs.push_back(
        (fs::read_symlink("/proc/self/exe").parent_path() / "lodex1").string());
  }
  return o;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The time the host has taken from this machine's processors so far (the
// steal field of /proc/stat), in seconds of one processor; 0 where it does
// not tell. On a shared virtual machine it tells the runs disturbed by
// other guests apart from slow ones.
double StolenSeconds() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long field[8] = {};
  in >> cpu;
  for (unsigned long long& f : field) in >> f;
  if (!in || cpu != "cpu") return 0;
  return static_cast<double>(field[7]) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `argv` in `dir` with LODEX_THREADS set to `threads` (unless empty),
// its output thrown away. Returns the wall time in seconds, or nothing when
// it did not end with status 0.
std::optional<double> TimedRun(const fs::path& dir,
                               const std::vector<std::string>& argv,
                               const std::string& threads) {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!threads.empty()) setenv("LODEX_THREADS", threads.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return std::nullopt;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return seconds;
}

std::string TaskText(const std::string& name, const std::string& kind,
                     int run) {
  if (name == "scheme") {
    std::ifstream in(fs::path(LODEX_DATA_DIR) / "lodex.dat", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  const int n = std::atoi(name.c_str());
  // The dominant kind keeps the tasks it always had.
  std::mt19937_64 rng(1000 * n + run + (kind == "dominant" ? 0 : 100));
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_real_distribution<double> size(0.1, 1);
  std::uniform_int_distribution<int> whole(-4, 3);
  TaskData task;
  task.order = n;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      long double& a = task.matrix[i][j];
      if (kind == "dominant") {
        a = i == j ? -3 : u(rng);
      } else if (kind == "integer") {
        const int v = whole(rng);
        a = v >= 0 ? v + 1 : v;
      } else {
        a = (rng() % 2 == 0 ? 1 : -1) * size(rng);
        if (kind == "sparse" && rng() % 3 == 0) a = 0;
      }
    }
    task.initial_values[i] = 1;
  }
  task.times = {0, 0, 1, 2, 5};
  task.marker = std::string(kMarkerEquations);
  return FormatTaskFile(task);
}

// A run's time, freshly set up: the task file and the motion file that asks
// for a first run.
std::optional<double> RunOnTask(const std::string& text,
                                const std::vector<std::string>& argv,
                                const std::string& threads) {
  TempDir dir;
  dir.Write("lodex.dat", text);
  dir.Write("lodex.mot", "1\r\n");
  return TimedRun(dir.path(), argv, threads);
}

// "median (min-max)" of the times, or the reason there are none.
struct Times {
  std::vector<double> s;
  int failed = 0;
  double Median() const {
    std::vector<double> sorted = s;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  std::string Text() const {
    if (s.empty()) return "failed";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f (%.4f-%.4f)%s", Median(),
                  *std::min_element(s.begin(), s.end()),
                  *std::max_element(s.begin(), s.end()),
                  failed ? " +fail" : "");
    return buf;
  }
};

int Main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: first_run_bench [--runs R] [--threads T,T...] "
                 "[--lodex1 PATH]... [--kinds K,K...] [--no-scipy] "
                 "[scheme | 2..12 ...]\n");
    return 2;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  const char* env_threads = std::getenv("LODEX_THREADS");
  for (size_t p = 0; p < options->programs.size(); ++p) {
    std::printf("lodex1 #%zu: %s\n", p + 1, options->programs[p].c_str());
  }
  std::printf("cores allowed: %d, LODEX_THREADS: %s, runs: %d\n",
              CPU_COUNT(&cpus), env_threads ? env_threads : "unset",
              options->runs);
  bool scipy = options->scipy;
  if (scipy) {
    TempDir probe;
    scipy = TimedRun(probe.path(),
                     {kPython, "-c", "import numpy, scipy.linalg"}, "")
                .has_value();
    if (!scipy) {
      std::printf("SciPy: not found (%s with python3-scipy): left out\n",
                  kPython);
    }
  }
  std::printf("load average before: %s\n\n", LoadAverage().c_str());
  std::printf("%-11s %-3s %-7s %-28s %-28s %-12s %s\n", "task", "#", "threads",
              "lodex1 s", "SciPy s", "lodex1/SciPy", "stolen");
  std::vector<std::string> thread_counts = options->threads;
  if (thread_counts.empty()) thread_counts.push_back("");
  // Every program at every thread count.
  struct Setting {
    size_t program;
    std::string threads;
  };
  std::vector<Setting> settings;
  for (size_t p = 0; p < options->programs.size(); ++p) {
    for (const std::string& t : thread_counts) settings.push_back({p, t});
  }
  // Each order for each kind; the scheme task once.
  struct Task {
    std::string name;
    std::string kind;
  };
  std::vector<Task> tasks;
  for (const std::string& name : options->tasks) {
    for (const std::string& kind : options->kinds) {
      tasks.push_back({name, kind});
      if (name == "scheme") break;
    }
  }
  bool lodex1_failed = false;
  for (const auto& [task, kind] : tasks) {
    std::vector<Times> lodex(settings.size());
    Times python;
    const double stolen_before = StolenSeconds();
    const auto task_start = std::chrono::steady_clock::now();
    for (int run = 0; run < options->runs; ++run) {
      const std::string text = TaskText(task, kind, run);
      for (size_t t = 0; t < settings.size(); ++t) {
        const auto s = RunOnTask(text, {options->programs[settings[t].program]},
                                 settings[t].threads);
        s ? lodex[t].s.push_back(*s) : void(++lodex[t].failed);
      }
      if (scipy) {
        const auto s = RunOnTask(text, {kPython, "-c", kScipyJob}, "");
        s ? python.s.push_back(*s) : void(++python.failed);
      }
    }
    // The share of all processors' time that the host took while this
    // task's runs went on.
    const double wall = std::chrono::duration<double>(
                            std::chrono::steady_clock::now() - task_start)
                            .count();
    char stolen[32];
    std::snprintf(
        stolen, sizeof stolen, "%.0f %%",
        100 * (StolenSeconds() - stolen_before) /
            (wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN))));
    for (size_t t = 0; t < settings.size(); ++t) {
      lodex1_failed = lodex1_failed || lodex[t].failed > 0;
      char ratio[32] = "-";
      if (scipy && !python.s.empty() && !lodex[t].s.empty()) {
        std::snprintf(ratio, sizeof ratio, "%.3f",
                      lodex[t].Median() / python.Median());
      }
      const std::string& threads = settings[t].threads;
      const std::string label = task == "scheme" ? task : task + " " + kind;
      std::printf("%-11s %-3zu %-7s %-28s %-28s %-12s %s\n", label.c_str(),
                  settings[t].program + 1,
                  threads.empty() ? "env" : threads.c_str(),
                  lodex[t].Text().c_str(), scipy ? python.Text().c_str() : "-",
                  ratio, stolen);
      std::fflush(stdout);
    }
  }
  std::printf("\nload average after: %s\n", LoadAverage().c_str());
  return lodex1_failed ? 1 : 0;
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) { return lodex::Main(argc, argv); }
