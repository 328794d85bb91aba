#include "engine/eigenvectors.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_test_util.h"

namespace lodex {
namespace {

using testing::MakeState;
using testing::Rows;
using testing::StatusUtf8;

EngineState WithEigenvalues(const Rows& a, const std::vector<Complex>& lambda,
                            const std::vector<int>& k) {
  EngineState state = MakeState(a);
  for (int i = 1; i <= state.SystemOrder; ++i) {
    state.Lambda[i] = lambda[i - 1];
    state.Multiplicity[i] = k[i - 1];
  }
  return state;
}

// (A - lambda*E) v, to check a vector against its defining equation.
std::vector<Complex> Residual(const EngineState& s, int p,
                              const std::vector<Complex>& rhs) {
  std::vector<Complex> out;
  for (int r = 1; r <= s.SystemOrder; ++r) {
    Complex acc{0, 0};
    for (int c = 1; c <= s.SystemOrder; ++c) {
      Complex w{s.task.matrix[r][c], 0};
      if (r == c) w = CSub(w, s.Lambda[p]);
      acc = CAdd(acc, CMul(w, s.EigenVectors[c][p]));
    }
    out.push_back(CSub(acc, rhs[r - 1]));
  }
  return out;
}

struct VectorCase {
  const char* name;
  Rows a;
  std::vector<Complex> lambda;
  std::vector<int> k;
  // columns of S: expected[p][i] is component i of the vector of lambda_p
  std::vector<std::vector<Complex>> expected;
};

TEST(MakeEigenVectors, WorkedCases) {
  const VectorCase cases[] = {
      // For lambda = 1 the zero first row is swapped with the last row, then
      // the columns are swapped.
      {"diag(1, 2)",
       {{1, 0}, {0, 2}},
       {{2, 0}, {1, 0}},
       {1, 1},
       {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}}},
      {"Jordan block [[2, 1], [0, 2]]",
       {{2, 1}, {0, 2}},
       {{2, 0}, {2, 0}},
       {2, 2},
       {{{1, 0}, {0, 0}}, {{1, 0}, {1, 0}}}},
      {"rotation -1 +/- 2j",
       {{-1, 2}, {-2, -1}},
       {{-1, -2}, {-1, 2}},
       {1, 1},
       {{{0, 1}, {1, 0}}, {{0, -1}, {1, 0}}}},
      // Off by 0.1 but real: step 4 passes; the vector solves the perturbed
      // system with x[N] = 1.
      {"a real eigenvalue off by 0.1",
       {{1, 0}, {0, 2}},
       {{2.1L, 0}, {1, 0}},
       {1, 1},
       {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}}},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState state = WithEigenvalues(c.a, c.lambda, c.k);
    MakeEigenVectors(state);
    EXPECT_EQ(state.StatusText, "");
    for (int p = 1; p <= state.SystemOrder; ++p) {
      for (int i = 1; i <= state.SystemOrder; ++i) {
        EXPECT_EQ(state.EigenVectors[i][p].re, c.expected[p - 1][i - 1].re)
            << "S[" << i << "," << p << "]";
        EXPECT_EQ(state.EigenVectors[i][p].im, c.expected[p - 1][i - 1].im)
            << "S[" << i << "," << p << "]";
      }
    }
  }
}

TEST(MakeEigenVectors, ChainVectorSolvesTheSystemWithThePreviousVector) {
  EngineState state = WithEigenvalues({{-2, 1, 0}, {0, -2, 1}, {0, 0, -2}},
                                      {{-2, 0}, {-2, 0}, {-2, 0}}, {3, 3, 3});
  MakeEigenVectors(state);
  ASSERT_EQ(state.StatusText, "");
  const std::vector<Complex> zero(3);
  for (const Complex& r : Residual(state, 1, zero)) {
    EXPECT_EQ(r.re, 0);
    EXPECT_EQ(r.im, 0);
  }
  for (int p = 2; p <= 3; ++p) {
    std::vector<Complex> previous;
    for (int i = 1; i <= 3; ++i)
      previous.push_back(state.EigenVectors[i][p - 1]);
    for (const Complex& r : Residual(state, p, previous)) {
      EXPECT_EQ(r.re, 0) << p;
      EXPECT_EQ(r.im, 0) << p;
    }
  }
}

TEST(MakeEigenVectors, ChainEndsWithItsGroup) {
  // The group 1, 1 is followed by the simple root -3, whose vector must come
  // from a zero right-hand side again.
  EngineState state = WithEigenvalues({{1, 1, 0}, {0, 1, 0}, {0, 0, -3}},
                                      {{1, 0}, {1, 0}, {-3, 0}}, {2, 2, 1});
  MakeEigenVectors(state);
  ASSERT_EQ(state.StatusText, "");
  EXPECT_EQ(state.EigenVectors[1][3].re, 0);
  EXPECT_EQ(state.EigenVectors[2][3].re, 0);
  EXPECT_EQ(state.EigenVectors[3][3].re, 1);
}

struct FailureCase {
  const char* name;
  Rows a;
  std::vector<Complex> lambda;
  std::vector<int> k;
  const char* status;
};

TEST(MakeEigenVectors, Failures) {
  const FailureCase cases[] = {
      {"2E: two zero rows at once",
       {{2, 0}, {0, 2}},
       {{2, 0}, {2, 0}},
       {2, 2},
       "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1"},
      {"not an eigenvalue",
       {{-1, 2}, {-2, -1}},
       {{-0.5L, 2}, {-0.5L, -2}},
       {1, 1},
       "СОБСТВЕННЫЕ ЧИСЛА НАЙДЕНЫ НЕВЕРНО"},
      // Both rows lack a usable entry while the last row's sum exceeds
      // EpsZero: swapping them back and forth would never end.
      {"rows that only trade places",
       {{6e-11L, 6e-11L}, {6e-11L, 6e-11L}},
       {{0, 0}, {0, 0}},
       {1, 1},
       "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState state = WithEigenvalues(c.a, c.lambda, c.k);
    MakeEigenVectors(state);
    EXPECT_EQ(StatusUtf8(state), c.status);
  }
}

TEST(MakeEigenVectors, VectorsBeforeTheFailingOneStay) {
  // lambda_1 = 3 is right; lambda_2 leaves a last pivot of 0.5 - 0.5j.
  EngineState state =
      WithEigenvalues({{3, 0}, {0, -1}}, {{3, 0}, {-1.5L, 0.5L}}, {1, 1});
  MakeEigenVectors(state);
  EXPECT_EQ(StatusUtf8(state), "СОБСТВЕННЫЕ ЧИСЛА НАЙДЕНЫ НЕВЕРНО");
  EXPECT_EQ(state.EigenVectors[1][1].re, 1);
  EXPECT_EQ(state.EigenVectors[2][1].re, 0);
}

}  // namespace
}  // namespace lodex
