// Not a test: lodex-sweep beside the stepped SciPy sweep (sweep_scipy.py)
// on the same random scheme sets, rows per second at each number of jobs.
// The sets vary all 20 coefficients of the shipped base by a factor of
// 0.7 to 1.3, one in ten reduced to order 6 (k4 = 1, k16 .. k19 = 0), each a
// step of the motor's voltage (x6(t0) = 1, x8(t0) = 0). SciPy is handed the
// matrices the assembly made (its own assembly is not timed) and times only
// its work after its imports; lodex-sweep is timed whole, from its start.
//   cmake --build build --target sweep_scipy_bench lodex-sweep &&
//   build/bin/sweep_scipy_bench [--rows N,N..] [--jobs J,J..] [--seed S]
//                               [--sweep PATH]
// (defaults 2000,10000; 1, 2, 4, 8 and every core; 20270103; the
// lodex-sweep of this build).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/parameter_set.h"
#include "common/temp_dir.h"
#include "platform/child_process.h"
#include "scheme/scheme_task.h"
#include "sweep/sweep.h"

namespace lodex {
namespace {

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    out.push_back(std::atoi(item.c_str()));
  }
  return out;
}

std::string Name(const std::string& label) {
  std::string name = label.substr(0, label.find('='));
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The sets file for lodex-sweep and the task file for SciPy, of the rows
// that the assembly takes.
int MakeSets(int rows, unsigned seed, const ParameterSet& base,
             const TempDir& dir) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> factor(0.7, 1.3);
  std::vector<std::string> names;
  for (int i = 1; i <= kCoefficientCount; ++i) {
    names.push_back(Name(CoefficientLabel(i)));
  }
  names.push_back("x6(t0)");
  names.push_back("x8(t0)");
  std::ostringstream sets, tasks;
  for (size_t i = 0; i < names.size(); ++i) sets << (i ? "," : "") << names[i];
  sets << '\n';
  int taken = 0;
  char number[80];
  for (int r = 0; r < rows; ++r) {
    std::vector<long double> values;
    for (int i = 1; i <= kCoefficientCount; ++i) {
      values.push_back(base.Coefficients[i] * factor(rng));
    }
    if (r % 10 == 9) {
      values[3] = 1;
      for (int i = 16; i <= 19; ++i) values[i - 1] = 0;
    }
    values.push_back(1);
    values.push_back(0);
    for (size_t i = 0; i < values.size(); ++i) {
      std::snprintf(number, sizeof number, "%.9Lg", values[i]);
      sets << (i ? "," : "") << number;
      values[i] = std::strtold(number, nullptr);
    }
    sets << '\n';
    Result<SchemeTask> formed = FormSchemeTask(ApplyRow(base, names, values));
    if (!formed.ok()) continue;
    const TaskData& t = formed->task;
    tasks << t.order;
    for (int i = 1; i <= t.order; ++i) {
      for (int j = 1; j <= t.order; ++j) {
        std::snprintf(number, sizeof number, " %.17Lg", t.matrix[i][j]);
        tasks << number;
      }
    }
    for (int i = 1; i <= t.order; ++i) {
      std::snprintf(number, sizeof number, " %.17Lg", t.initial_values[i]);
      tasks << number;
    }
    std::snprintf(number, sizeof number, " %.17Lg %.17Lg\n", t.times[1],
                  t.times[4]);
    tasks << number;
    ++taken;
  }
  dir.Write("sets.csv", sets.str());
  dir.Write("tasks.txt", tasks.str());
  return taken;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : 0;
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  using namespace lodex;
  std::vector<int> rows = {2000, 10000};
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::vector<int> jobs = {1, 2, 4, 8, cores};
  unsigned seed = 20270103;
  std::string sweep_path = LODEX_SWEEP_PATH;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rows") rows = Numbers(argv[i + 1]);
    if (a == "--jobs") jobs = Numbers(argv[i + 1]);
    if (a == "--seed") seed = std::atoi(argv[i + 1]);
    if (a == "--sweep") sweep_path = argv[i + 1];
  }
  TempDir dir;
  dir.Write("lodex.par", [] {
    std::ifstream in(LODEX_DATA_DIR "/lodex.par", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }());
  ParameterSet base;
  if (!LoadParameters(dir / "lodex.par", base).ok()) return 1;
  std::printf("%6s %4s | %12s %12s | %8s | %5s\n", "rows", "jobs",
              "lodex rows/s", "SciPy rows/s", "lodex/Sc", "load");
  for (int n : rows) {
    const int taken = MakeSets(n, seed, base, dir);
    for (int j : jobs) {
      std::filesystem::remove(dir / "out.csv");
      const auto start = std::chrono::steady_clock::now();
      auto sweep = RunChild(
          sweep_path, {"sets.csv", "-o", "out.csv", "-j", std::to_string(j)},
          dir.path(), ChildOutput::kTaken);
      const double lodex = std::chrono::duration<double>(
                               std::chrono::steady_clock::now() - start)
                               .count();
      if (!sweep.ok() || !sweep->succeeded()) return 1;
      auto scipy = RunChild("/usr/bin/python3",
                            {LODEX_SCIPY_SWEEP, "tasks.txt", std::to_string(j)},
                            dir.path(), ChildOutput::kTaken);
      double scipy_seconds = 0;
      if (scipy.ok() && scipy->succeeded()) {
        int done = 0;
        std::sscanf(scipy->output.c_str(), "%d %lf", &done, &scipy_seconds);
      }
      std::printf(
          "%6d %4d | %12.0f %12.0f | %8.2f | %5.1f\n", n, j, n / lodex,
          scipy_seconds > 0 ? taken / scipy_seconds : 0.0,
          scipy_seconds > 0 ? (n / lodex) / (taken / scipy_seconds) : 0.0,
          LoadAverage());
      std::fflush(stdout);
    }
  }
  return 0;
}
