// Times the plain and the fast expansion of the characteristic polynomial on
// dense matrices without zero entries and checks that they agree bit for bit.
//
//   charpoly_bench [N ...]            (default: 8 10 11 12)
//   charpoly_bench --threads [N ...]  (default: 11 12)
//   charpoly_bench --check [N ...]    (default: 11 12)
//
// The fast expansion runs on one thread and on LODEX_THREADS threads (else
// the machine's core count). The plain expansion of order 12 would take
// minutes, so order 12 compares the fast one at one thread with itself at
// many threads instead. Each order has a second row for the same matrix
// with two entries of 1e3000, whose products overflow: the expansion then
// forms the products through zeros too, and its time is shown against the
// dense one's (@T/dense).
//
// --threads times the fast expansion alone on the dense matrix, at 1, 2 and
// LODEX_THREADS (else all) threads, the best of three runs each, in wall
// time and in the processor time of all its threads (which a loaded machine
// disturbs less). --check
// compares all 80 bits of every coefficient of the fast expansion at 1, 2, 3
// and all threads with the plain expansion, order 12 included (its plain
// expansion takes some ten minutes), on the dense and the huge matrix.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "engine/charpoly.h"
#include "engine/charpoly_fast.h"
#include "engine/charpoly_matrices.h"
#include "engine/engine_env.h"

namespace lodex {
namespace {

// The flat kind, seeded by its order, so that every run times the same.
CharPolyMatrix DenseMatrix(int n) {
  std::mt19937_64 rng(static_cast<unsigned>(n));
  return FlatMatrix(n, rng);
}

template <class F>
double Seconds(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

bool SameBits(int n, const CharPolyCoefs& x, const CharPolyCoefs& y) {
  for (int k = 1; k <= n + 1; ++k) {
    if (std::memcmp(&x[k], &y[k], 10) != 0) return false;
  }
  return true;
}

// The dense matrix with two entries of 1e3000 in other rows and columns:
// every product through both overflows, so the expansion runs without its
// zero skip, and its result is infinite or NaN.
CharPolyMatrix HugeMatrix(int n) {
  CharPolyMatrix a = DenseMatrix(n);
  a[1][2] = 1e3000L;
  a[3][4] = -1e3000L;
  return a;
}

struct Row {
  double plain = 0;  // 0: not run
  double one = 0;
  double many = 0;
  bool same = false;
};

Row Time(int n, const CharPolyMatrix& a, int threads) {
  Row row;
  CharPolyCoefs one{}, many{}, plain{};
  row.one = Seconds([&] { one = MakeCharPolyFast(n, a, 1, nullptr); });
  row.many = Seconds([&] { many = MakeCharPolyFast(n, a, threads, nullptr); });
  row.same = SameBits(n, one, many);
  if (n <= 11) {
    row.plain = Seconds([&] { plain = MakeCharPolyPlain(n, a); });
    row.same = row.same && SameBits(n, plain, one);
  }
  return row;
}

void Print(int n, const char* matrix, const Row& row, int threads,
           double dense_many) {
  char plain[16] = "-", over_one[16] = "-", over_many[16] = "-";
  if (row.plain > 0) {
    std::snprintf(plain, sizeof plain, "%.4f", row.plain);
    std::snprintf(over_one, sizeof over_one, "%.1f", row.plain / row.one);
    std::snprintf(over_many, sizeof over_many, "%.1f", row.plain / row.many);
  }
  const char* bits = !row.same       ? "DIFFER"
                     : row.plain > 0 ? "plain = fast"
                                     : "fast@1 = fast@T";
  std::printf("%2d %-6s %10s %10.4f %10.4f %7d %9s %9s %8.2f  %s\n", n, matrix,
              plain, row.one, row.many, threads, over_one, over_many,
              row.many / dense_many, bits);
  std::fflush(stdout);
}

int Run(const std::vector<int>& orders) {
  const int threads = ResolveCharPolyThreads(0);
  std::printf("%2s %-6s %10s %10s %10s %7s %9s %9s %8s  %s\n", "N", "matrix",
              "plain s", "fast@1 s", "fast@T s", "T", "plain/@1", "plain/@T",
              "@T/dense", "bits");
  bool all_same = true;
  for (const int n : orders) {
    const Row dense = Time(n, DenseMatrix(n), threads);
    Print(n, "dense", dense, threads, dense.many);
    const Row huge = Time(n, HugeMatrix(n), threads);
    Print(n, "huge", huge, threads, dense.many);
    all_same = all_same && dense.same && huge.same;
  }
  return all_same ? 0 : 1;
}

// The processor time of the whole process, every thread's.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) +
         1e-9 * static_cast<double>(now.tv_nsec);
}

int RunThreads(const std::vector<int>& orders) {
  const int all = ResolveCharPolyThreads(0);
  std::printf("%2s %7s %10s %10s\n", "N", "threads", "fast s", "cpu s");
  for (const int n : orders) {
    const CharPolyMatrix a = DenseMatrix(n);
    for (const int threads : {1, 2, all}) {
      double best = 0, best_cpu = 0;
      for (int run = 0; run < 3; ++run) {
        const double cpu_start = CpuSeconds();
        const double s =
            Seconds([&] { MakeCharPolyFast(n, a, threads, nullptr); });
        const double cpu = CpuSeconds() - cpu_start;
        best = run == 0 ? s : std::min(best, s);
        best_cpu = run == 0 ? cpu : std::min(best_cpu, cpu);
      }
      std::printf("%2d %7d %10.4f %10.4f\n", n, threads, best, best_cpu);
      std::fflush(stdout);
    }
  }
  return 0;
}

int RunCheck(const std::vector<int>& orders) {
  const int all = ResolveCharPolyThreads(0);
  bool all_same = true;
  for (const int n : orders) {
    for (const bool huge : {false, true}) {
      const CharPolyMatrix a = huge ? HugeMatrix(n) : DenseMatrix(n);
      const CharPolyCoefs plain = MakeCharPolyPlain(n, a);
      for (const int threads : {1, 2, 3, all}) {
        const bool same =
            SameBits(n, plain, MakeCharPolyFast(n, a, threads, nullptr));
        std::printf("%2d %-6s %3d threads: %s\n", n, huge ? "huge" : "dense",
                    threads, same ? "plain = fast" : "DIFFER");
        std::fflush(stdout);
        all_same = all_same && same;
      }
    }
  }
  return all_same ? 0 : 1;
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  std::vector<int> orders;
  int first = 1;
  int (*run)(const std::vector<int>&) = lodex::Run;
  if (argc > 1 && std::strcmp(argv[1], "--threads") == 0)
    run = lodex::RunThreads;
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) run = lodex::RunCheck;
  if (run != lodex::Run) first = 2;
  for (int i = first; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 2 || n > 12) {
      std::fprintf(stderr, "charpoly_bench: order %s is outside 2..12\n",
                   argv[i]);
      return 2;
    }
    orders.push_back(n);
  }
  if (orders.empty()) {
    orders = run == lodex::Run ? std::vector<int>{8, 10, 11, 12}
                               : std::vector<int>{11, 12};
  }
  return run(orders);
}
