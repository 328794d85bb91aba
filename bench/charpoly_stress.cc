// Runs many short multi-threaded expansions, each in a process of its own,
// several at a time on more threads than there are cores and beside busy
// processes, each under a watchdog: a hand-over between the threads that
// loses a wake-up leaves an expansion waiting for ever, and the watchdog
// kills it and counts a hang. Every result is also compared with the
// one-thread expansion of the same matrix, bit for bit.
//
//   charpoly_stress [--long] [runs [at-a-time [threads [busy]]]]
//
// By default 1,500 runs of orders 9 to 11, two at a time per core at 2
// threads each (every other one at twice as many), beside one busy process per
// core: some 20 s on 2 cores, for the suite. --long makes 20,000 runs of orders
// 9 to 12, four at a time per core. The matrices are those whose expansion the
// zero skip makes short (nilpotent, near-nilpotent, companion, two groups of
// repeated roots), so nearly all of their time goes into the hand-overs between
// the threads; beside them a dense matrix without a dominant diagonal, at
// order 9 (10 with --long), whose sums on the grid are added in pieces and
// one by one. Exits 1 on a hang, a differing result or a run that failed
// otherwise.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/charpoly.h"
#include "engine/charpoly_fast.h"
#include "engine/charpoly_matrices.h"
#include "engine/engine_env.h"

namespace lodex {
namespace {

struct Task {
  std::string name;
  int n = 0;
  CharPolyMatrix a{};
  CharPolyCoefs expected{};
};

long double Entry(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  return static_cast<long double>(u(rng)) +
         static_cast<long double>(u(rng)) * 0x1p-40L;
}

// Dense strictly above the diagonal: only the identity's products are
// non-zero, and every chunk but one ends at its first factor.
CharPolyMatrix Nilpotent(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) a[i][j] = Entry(rng);
  }
  return a;
}

// The nilpotent matrix with two entries below the diagonal.
CharPolyMatrix NearNilpotent(int n, std::mt19937_64& rng) {
  CharPolyMatrix a = Nilpotent(n, rng);
  a[n][1] = 1e-9L;
  a[n / 2 + 1][n / 2] = Entry(rng);
  return a;
}

CharPolyMatrix Companion(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  for (int i = 2; i <= n; ++i) a[i][i - 1] = 1;
  for (int i = 1; i <= n; ++i) a[i][n] = Entry(rng);
  return a;
}

// Two upper-triangular blocks, each with one root on its diagonal.
CharPolyMatrix TwoGroups(int n, std::mt19937_64& rng) {
  CharPolyMatrix a{};
  const int split = n / 2;
  for (int i = 1; i <= n; ++i) {
    const int end = i <= split ? split : n;
    a[i][i] = i <= split ? -1.5L : -0.25L;
    for (int j = i + 1; j <= end; ++j) a[i][j] = Entry(rng);
  }
  return a;
}

std::vector<Task> MakeTasks(int max_order) {
  using Maker = CharPolyMatrix (*)(int, std::mt19937_64&);
  const std::pair<const char*, Maker> kinds[] = {
      {"nilpotent", Nilpotent},
      {"near-nilpotent", NearNilpotent},
      {"companion", Companion},
      {"two groups", TwoGroups}};
  std::vector<Task> tasks;
  std::mt19937_64 rng(24);
  for (int n = 9; n <= max_order; ++n) {
    for (const auto& [name, make] : kinds) {
      Task task{name, n, make(n, rng), {}};
      task.expected = MakeCharPolyFast(n, task.a, 1, nullptr);
      tasks.push_back(task);
    }
    if (n <= (max_order >= 12 ? 10 : 9)) {
      Task task{"flat", n, FlatMatrix(n, rng), {}};
      task.expected = MakeCharPolyFast(n, task.a, 1, nullptr);
      tasks.push_back(task);
    }
  }
  return tasks;
}

bool SameBits(int n, const CharPolyCoefs& x, const CharPolyCoefs& y) {
  for (int k = 1; k <= n + 1; ++k) {
    if (std::memcmp(&x[k], &y[k], 10) != 0) return false;
  }
  return true;
}

// Busy loops in processes of their own, ended when the run is over (or, by
// the kernel, when this process dies).
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() { Stop(); }
  void Stop() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    pids_.clear();
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

double Now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Where a run's expansion tells its progress: a page shared with the
// process that watches it. The adder that tells it takes every chunk in
// turn, so an expansion whose hand-over lost a wake-up stops telling.
struct Slot {
  std::atomic<double> last_news{0};
};

class SharedProgress : public CharPolyProgress {
 public:
  explicit SharedProgress(Slot& slot) : slot_(slot) {}
  void Update(double, double) override {
    slot_.last_news.store(Now(), std::memory_order_relaxed);
  }
  void Finish() override {}

 private:
  Slot& slot_;
};

struct Options {
  int runs = 1500;
  int workers = 0;  // 0: two per core
  int threads = 2;
  int busy = -1;  // -1: one per core
  int max_order = 11;
  // An expansion of these matrices takes milliseconds, and each of its
  // chunks far less; one that has told nothing for this long waits for a
  // wake-up that will not come.
  double limit_seconds = 10;
};

// The body of one run's process: the expansion on `threads`, checked
// against the one-thread result.
[[noreturn]] void RunOne(const Task& task, int threads,
                         Accumulation accumulation, Slot& slot) {
  SharedProgress progress(slot);
  slot.last_news.store(Now());
  const CharPolyCoefs got = MakeCharPolyFast(
      task.n, task.a, threads, &progress, InnerProducts::kShared, accumulation);
  _exit(SameBits(task.n, got, task.expected) ? 0 : 1);
}

struct Running {
  pid_t pid = 0;  // 0: the place is free
  int run = 0;
};

int Run(const Options& options) {
  const int cores = ResolveCharPolyThreads(0);
  const int workers = options.workers > 0 ? options.workers : 2 * cores;
  const int busy = options.busy >= 0 ? options.busy : cores;
  const std::vector<Task> tasks = MakeTasks(options.max_order);
  std::printf(
      "charpoly_stress: %d runs, %d at a time at %d threads, %d busy "
      "processes, %d cores\n",
      options.runs, workers, options.threads, busy, cores);
  std::fflush(stdout);
  BusyProcesses busy_processes(busy);
  // One slot per place; a run's process writes into its own.
  void* page = mmap(nullptr, sizeof(Slot) * workers, PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    std::perror("charpoly_stress: mmap");
    return 2;
  }
  Slot* slots = new (page) Slot[workers];
  std::vector<Running> places(workers);

  int started = 0, ended = 0, hangs = 0, differing = 0, failed = 0;
  const double begin = Now();
  while (ended < options.runs) {
    for (int w = 0; w < workers && started < options.runs; ++w) {
      if (places[w].pid != 0) continue;
      const Task& task = tasks[static_cast<size_t>(started) % tasks.size()];
      slots[w].last_news.store(Now());
      // Every other round of the tasks on twice the threads: two threads
      // and four hand the chunks over in different ways. Every other pair
      // of rounds on the grid, where producers also wait for the adding.
      const int round = started / static_cast<int>(tasks.size());
      const int threads = options.threads * (round % 2 == 0 ? 1 : 2);
      const Accumulation accumulation =
          round % 4 < 2 ? Accumulation::kChosen : Accumulation::kOnTheGrid;
      const pid_t pid = fork();
      if (pid == 0) RunOne(task, threads, accumulation, slots[w]);
      if (pid < 0) {
        std::perror("charpoly_stress: fork");
        return 2;
      }
      places[w] = {pid, started++};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int w = 0; w < workers; ++w) {
      Running& place = places[w];
      if (place.pid == 0) continue;
      const Task& task = tasks[static_cast<size_t>(place.run) % tasks.size()];
      int status = 0;
      if (waitpid(place.pid, &status, WNOHANG) == place.pid) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
          ++differing;
          std::printf("DIFFER: run %d, %s n = %d\n", place.run,
                      task.name.c_str(), task.n);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          ++failed;
          std::printf("FAILED: run %d, %s n = %d, wait status %d\n", place.run,
                      task.name.c_str(), task.n, status);
        }
        place.pid = 0;
        ++ended;
      } else if (Now() - slots[w].last_news.load() > options.limit_seconds) {
        ++hangs;
        std::printf("HANG: run %d, %s n = %d, no progress for %.0f s\n",
                    place.run, task.name.c_str(), task.n,
                    options.limit_seconds);
        std::fflush(stdout);
        kill(place.pid, SIGKILL);
        waitpid(place.pid, nullptr, 0);
        place.pid = 0;
        ++ended;
      }
    }
  }
  busy_processes.Stop();
  std::printf(
      "charpoly_stress: %d hangs, %d differing results, %d failed runs of %d "
      "in %.1f s\n",
      hangs, differing, failed, options.runs, Now() - begin);
  return hangs == 0 && differing == 0 && failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  lodex::Options options;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--long") == 0) {
    options.runs = 20000;
    options.workers = 4 * lodex::ResolveCharPolyThreads(0);
    options.max_order = 12;
    first = 2;
  }
  int* const fields[] = {&options.runs, &options.workers, &options.threads,
                         &options.busy};
  for (int i = first; i < argc && i - first < 4; ++i) {
    const int value = std::atoi(argv[i]);
    if (value < (i - first == 3 ? 0 : 1)) {
      std::fprintf(stderr, "charpoly_stress: bad argument %s\n", argv[i]);
      return 2;
    }
    *fields[i - first] = value;
  }
  return lodex::Run(options);
}
