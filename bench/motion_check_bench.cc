// The cost of the motion check (the stored motion and its printed formulas)
// against the run it guards, at the scheme's
// order 8 and the largest order 12, on an ordinary and on a stiff task, and
// the cost of the route from the matrix's own roots that follows a failed
// check.
//   cmake --build build --target motion_check_bench &&
//   build/bin/motion_check_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/engine_state.h"
#include "engine/matrix_route.h"
#include "engine/motion_check.h"

namespace lodex {
namespace {

// A fixed dense matrix of order n: entries in [-1, 1), the diagonal shifted
// down so that every root is stable, times `stiffness` on the first row and
// column so that the roots spread over that many decades.
std::unique_ptr<EngineState> Task(int n, long double stiffness) {
  auto state = std::make_unique<EngineState>();
  state->SystemOrder = n;
  state->task.order = n;
  state->RunCounter = 1;
  unsigned x = 12345u + static_cast<unsigned>(n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      x = x * 1103515245u + 12345u;
      long double v = static_cast<long double>((x >> 8) % 20000) / 10000 - 1;
      if (i == j) v -= n;
      if (i == 1 || j == 1) v *= std::sqrt(stiffness);
      state->task.matrix[i][j] = v;
    }
    state->task.initial_values[i] = (i % 3) - 1.0L;
  }
  state->task.times = {0, 0, 2, 5, 10};
  FoundRoots found{};
  if (!SolveFromMatrix(*state, found)) std::abort();
  return state;
}

void BM_MotionCheck(benchmark::State& bench) {
  const auto state =
      Task(static_cast<int>(bench.range(0)), bench.range(1) ? 1e5L : 1);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(CheckMotionAndReport(*state));
  }
}
BENCHMARK(BM_MotionCheck)
    ->ArgNames({"order", "stiff"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_RootsFromTheMatrix(benchmark::State& bench) {
  const auto task =
      Task(static_cast<int>(bench.range(0)), bench.range(1) ? 1e5L : 1);
  for (auto _ : bench) {
    EngineState state = *task;
    FoundRoots found{};
    benchmark::DoNotOptimize(SolveFromMatrix(state, found));
  }
}
BENCHMARK(BM_RootsFromTheMatrix)
    ->ArgNames({"order", "stiff"})
    ->Args({8, 0})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lodex
