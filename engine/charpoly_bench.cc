// Times the plain and the fast expansion of the characteristic polynomial on
// dense matrices without zero entries and checks that they agree bit for bit.
//
//   charpoly_bench [N ...]      (default: 8 10 11 12)
//
// The fast expansion runs on one thread and on LODEX_THREADS threads (else
// the machine's core count). The plain expansion of order 12 would take
// minutes, so order 12 compares the fast one at one thread with itself at
// many threads instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/charpoly.h"
#include "engine/charpoly_fast.h"
#include "engine/engine_env.h"

namespace lodex {
namespace {

CharPolyMatrix DenseMatrix(int n) {
  std::mt19937_64 rng(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> u(0.1, 1.0);
  std::bernoulli_distribution negative(0.5);
  CharPolyMatrix a{};
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const long double v = static_cast<long double>(u(rng)) +
                            static_cast<long double>(u(rng)) * 0x1p-40L;
      a[i][j] = negative(rng) ? -v : v;
    }
  }
  return a;
}

template <class F>
double Seconds(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                       start)
      .count();
}

bool SameBits(int n, const CharPolyCoefs& x, const CharPolyCoefs& y) {
  for (int k = 1; k <= n + 1; ++k) {
    if (std::memcmp(&x[k], &y[k], 10) != 0) return false;
  }
  return true;
}

int Run(const std::vector<int>& orders) {
  const int threads = ResolveCharPolyThreads(0);
  std::printf("%2s %10s %10s %10s %7s %9s %9s  %s\n", "N", "plain s",
              "fast@1 s", "fast@T s", "T", "plain/@1", "plain/@T", "bits");
  bool all_same = true;
  for (const int n : orders) {
    const CharPolyMatrix a = DenseMatrix(n);
    CharPolyCoefs one{}, many{}, plain{};
    const double t_one =
        Seconds([&] { one = MakeCharPolyFast(n, a, 1, nullptr); });
    const double t_many =
        Seconds([&] { many = MakeCharPolyFast(n, a, threads, nullptr); });
    bool same = SameBits(n, one, many);
    if (n <= 11) {
      const double t_plain = Seconds([&] { plain = MakeCharPolyPlain(n, a); });
      same = same && SameBits(n, plain, one);
      std::printf("%2d %10.4f %10.4f %10.4f %7d %9.1f %9.1f  %s\n", n,
                  t_plain, t_one, t_many, threads, t_plain / t_one,
                  t_plain / t_many, same ? "plain = fast" : "DIFFER");
    } else {
      std::printf("%2d %10s %10.4f %10.4f %7d %9s %9s  %s\n", n, "-", t_one,
                  t_many, threads, "-", "-",
                  same ? "fast@1 = fast@T" : "DIFFER");
    }
    std::fflush(stdout);
    all_same = all_same && same;
  }
  return all_same ? 0 : 1;
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) {
  std::vector<int> orders;
  for (int i = 1; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 2 || n > 12) {
      std::fprintf(stderr, "charpoly_bench: order %s is outside 2..12\n",
                   argv[i]);
      return 2;
    }
    orders.push_back(n);
  }
  if (orders.empty()) orders = {8, 10, 11, 12};
  return lodex::Run(orders);
}
