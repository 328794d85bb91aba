#include "engine/constants.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_test_util.h"

namespace lodex {
namespace {

using testing::StatusUtf8;

// S is real here; rows of S, then X(t0).
EngineState WithVectors(const std::vector<std::vector<long double>>& s,
                        const std::vector<long double>& x0) {
  EngineState state;
  state.SystemOrder = static_cast<int>(s.size());
  for (int i = 1; i <= state.SystemOrder; ++i) {
    for (int j = 1; j <= state.SystemOrder; ++j) {
      state.EigenVectors[i][j] = Complex{s[i - 1][j - 1], 0};
    }
    state.task.initial_values[i] = x0[i - 1];
    state.Constants[i] = Complex{99, 99};  // shows what was not written
  }
  return state;
}

struct ConstantsCase {
  const char* name;
  std::vector<std::vector<long double>> s;
  std::vector<long double> x0;
  std::vector<long double> expected;  // real parts; imaginary parts are 0
};

TEST(SolveConstants, WorkedCases) {
  const ConstantsCase cases[] = {
      {"S = E",
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {1.5L, -2, 7},
       {1.5L, -2, 7}},
      {"zero first pivot: columns swapped", {{0, 1}, {1, 0}}, {3, 4}, {4, 3}},
      {"zero initial vector", {{1, 1}, {0, 1}}, {0, 0}, {0, 0}},
      {"Jordan chain S", {{1, 1}, {0, 1}}, {0, 1}, {-1, 1}},
  };
  for (const ConstantsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState state = WithVectors(c.s, c.x0);
    SolveConstants(state);
    EXPECT_EQ(state.StatusText, "");
    for (int i = 1; i <= state.SystemOrder; ++i) {
      EXPECT_EQ(state.Constants[i].re, c.expected[i - 1]) << i;
      EXPECT_EQ(state.Constants[i].im, 0) << i;
    }
  }
}

TEST(SolveConstants, SingularSLeavesTheConstantsUnwritten) {
  const std::vector<std::vector<long double>> singular[] = {
      {{0, 0}, {1, 1}},  // a pivot row without a usable entry
      // Only the last pivot vanishes: it is divided by without a row test,
      // so it needs a test of its own.
      {{1, 1}, {1, 1}},
      {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}},
  };
  for (const auto& s : singular) {
    EngineState state = WithVectors(s, std::vector<long double>(s.size(), 1));
    SolveConstants(state);
    EXPECT_EQ(StatusUtf8(state), "МАТРИЦА S - ВЫРОЖДЕННАЯ !!!");
    for (int i = 1; i <= state.SystemOrder; ++i) {
      EXPECT_EQ(state.Constants[i].re, 99);
    }
  }
}

TEST(SolveConstants, ComplexConjugateVectors) {
  // The vectors of -1 -/+ 2j for [[-1, 2], [-2, -1]]: (j, 1) and (-j, 1);
  // X(t0) = (1, 0) gives C = (-0.5j, 0.5j).
  EngineState state;
  state.SystemOrder = 2;
  state.EigenVectors[1][1] = Complex{0, 1};
  state.EigenVectors[2][1] = Complex{1, 0};
  state.EigenVectors[1][2] = Complex{0, -1};
  state.EigenVectors[2][2] = Complex{1, 0};
  state.task.initial_values[1] = 1;
  SolveConstants(state);
  EXPECT_EQ(state.Constants[1].re, 0);
  EXPECT_EQ(state.Constants[1].im, -0.5L);
  EXPECT_EQ(state.Constants[2].re, 0);
  EXPECT_EQ(state.Constants[2].im, 0.5L);
}

}  // namespace
}  // namespace lodex
