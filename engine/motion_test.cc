/*
 * Checks how a decomposition (roots, multiplicities, S and C) becomes the real coefficients of the
 * motion, with inputs written out by hand so that no root search takes part. MakeMotionCoef must
 * run first: it fills MotionCoef, extra_terms and group_start in the state, and
 * MergeAndCheckMotion then works on that same state, folding terms together or refusing the
 * motion. MotionCoef is indexed by state, term and part, part 1 for the cosine or plain
 * exponential and part 2 for the sine. The inputs are small numbers whose products are exact,
 * which is why the results are compared with EXPECT_EQ.
 */
#include "engine/motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/motion_file.h"
#include "engine/engine_test_util.h"

namespace lodex {
namespace {

using testing::StatusUtf8;

// A decomposition given outright: lambda, k, S by rows, C.
EngineState Decomposition(const std::vector<Complex>& lambda,
                          const std::vector<int>& k,
                          const std::vector<std::vector<Complex>>& s,
                          const std::vector<Complex>& c) {
  // The arguments count from 0 and the state's arrays from 1. lambda, k and c need the same
  // length, and s that many rows and columns.
  EngineState state;
  state.SystemOrder = static_cast<int>(lambda.size());
  state.RunCounter = 1;
  for (int i = 1; i <= state.SystemOrder; ++i) {
    state.Lambda[i] = lambda[i - 1];
    state.Multiplicity[i] = k[i - 1];
    state.Constants[i] = c[i - 1];
    for (int j = 1; j <= state.SystemOrder; ++j) {
      state.EigenVectors[i][j] = s[i - 1][j - 1];
    }
  }
  return state;
}

// A = [[-1, 1], [0, -1]], X(t0) = (0, 1): lambda = -1 twice, s = 1, g = 1,
// S = [[1, 1], [0, 1]], C = (-1, 1).
EngineState JordanExample() {
  // S C = (-1 + 1, 1) = (0, 1) gives back X(t0). Both copies of the root carry the full
  // multiplicity 2.
  return Decomposition({{-1, 0}, {-1, 0}}, {2, 2},
                       {{{1, 0}, {1, 0}}, {{0, 0}, {1, 0}}}, {{-1, 0}, {1, 0}});
}

TEST(MakeMotionCoef, JordanExampleBeforeMerging) {
  EngineState state = JordanExample();
  MakeMotionCoef(state);
  EXPECT_EQ(state.extra_terms, 1);
  EXPECT_EQ(state.group_start, 1);
  const auto& m = state.MotionCoef;
  // Terms 1 and 2 are S[i][j] * C[j], so state 1 has 1 * -1 and 1 * 1. Term 3 is the extra one in
  // tau * e^-tau, the chain's first column times C[2]: 1 * 1 for state 1 and 0 * 1 for state 2.
  EXPECT_EQ(m[1][1][1].re, -1);
  EXPECT_EQ(m[1][2][1].re, 1);
  EXPECT_EQ(m[1][3][1].re, 1);
  EXPECT_EQ(m[2][1][1].re, 0);
  EXPECT_EQ(m[2][2][1].re, 1);
  EXPECT_EQ(m[2][3][1].re, 0);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(m[i][j][2].re, 0) << i << j;
  }
}

// The motion file of this example, line by line as the layout gives it:
// state 1 keeps only the extra term (tau * e^-tau), state 2 its second term.
TEST(MotionFile, JordanExampleExactly) {
  EngineState state = JordanExample();
  MakeMotionCoef(state);
  // Terms 1 and 2 both multiply plain e^-tau, so the -1 and 1 of state 1 cancel in the merge and
  // leave zeros in the file.
  ASSERT_TRUE(MergeAndCheckMotion(state)) << StatusUtf8(state);
  // The comparison is byte for byte: a blank in place of a plus sign, 15 digits, a four-digit
  // exponent and CR LF.
  const std::string z = " 0.00000000000000E+0000\r\n";
  const std::string one = " 1.00000000000000E+0000\r\n";
  const std::string minus_one = "-1.00000000000000E+0000\r\n";
  const std::string expected = "2\r\n2\r\n1\r\n" +
                               // state 1: (0, 0), (0, 0), (1, 0)
                               z + z + z + z + one + z +
                               // state 2: (0, 0), (1, 0), (0, 0)
                               z + z + one + z + z + z +
                               // lambda
                               minus_one + z + minus_one + z +
                               // S
                               one + z + one + z + z + z + one + z +
                               // k
                               "2\r\n2\r\n";
  EXPECT_EQ(FormatMotionFile(MotionFileData(state)), expected);
}

TEST(MergeAndCheckMotion, ConjugatePairFoldsIntoItsFirstMember) {
  // A = [[-1, 2], [-2, -1]], X(t0) = (1, 0): x1 = e^-t cos 2t,
  // x2 = -e^-t sin 2t.
  EngineState state = Decomposition({{-1, -2}, {-1, 2}}, {1, 1},
                                    {{{0, 1}, {0, -1}}, {{1, 0}, {1, 0}}},
                                    {{0, -0.5L}, {0, 0.5L}});
  // For state 1 both products are 0.5, j * -0.5j and -j * 0.5j, and add up to the cosine
  // coefficient 1. For state 2 they are -0.5j and 0.5j, which cancel in the cosine and leave -1
  // for the sine. That -1 belongs to sin 2t, although the first root of the pair is -1 - 2j.
  MakeMotionCoef(state);
  ASSERT_TRUE(MergeAndCheckMotion(state)) << StatusUtf8(state);
  const auto& m = state.MotionCoef;
  EXPECT_EQ(m[1][1][1].re, 1);
  EXPECT_EQ(m[1][1][2].re, 0);
  EXPECT_EQ(m[2][1][1].re, 0);
  EXPECT_EQ(m[2][1][2].re, -1);
  // The second member must end up zero, or the pair would count twice, and what the first one
  // keeps must be real.
  for (int i = 1; i <= 2; ++i) {
    for (int part = 1; part <= 2; ++part) {
      EXPECT_EQ(m[i][2][part].re, 0);
      EXPECT_EQ(m[i][2][part].im, 0);
      EXPECT_EQ(m[i][1][part].im, 0);
    }
  }
}

TEST(MergeAndCheckMotion, RealRootsHaveNoSineTerms) {
  EngineState state =
      Decomposition({{-1, 0}, {-3, 0}}, {1, 1},
                    {{{1, 0}, {1, 0}}, {{0, 0}, {-2, 0}}}, {{0.5L, 0}, {2, 0}});
  MakeMotionCoef(state);
  ASSERT_TRUE(MergeAndCheckMotion(state));
  EXPECT_EQ(state.extra_terms, 0);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(state.MotionCoef[i][j][2].re, 0);
  }
  // S[2][2] * C[2] = -2 * 2; with distinct real roots the merge has nothing to add to it.
  EXPECT_EQ(state.MotionCoef[2][2][1].re, -4);
}

TEST(MergeAndCheckMotion, TripleRootHasTwoExtraTerms) {
  // S is the unit matrix, so each state's own term is simply its entry of C.
  EngineState state = Decomposition({{-2, 0}, {-2, 0}, {-2, 0}}, {3, 3, 3},
                                    {{{1, 0}, {0, 0}, {0, 0}},
                                     {{0, 0}, {1, 0}, {0, 0}},
                                     {{0, 0}, {0, 0}, {1, 0}}},
                                    {{1, 0}, {2, 0}, {4, 0}});
  MakeMotionCoef(state);
  ASSERT_TRUE(MergeAndCheckMotion(state));
  // A chain of three needs tau and tau^2 besides the plain exponential, so there are 3 - 1 = 2
  // extra terms. They take places 4 and 5, after the three ordinary ones.
  EXPECT_EQ(state.extra_terms, 2);
  // x1 = 1 + 2 tau + 4 tau^2 / 2! times e^(-2 tau).
  EXPECT_EQ(state.MotionCoef[1][4][1].re, 2);
  EXPECT_EQ(state.MotionCoef[1][5][1].re, 2);
  EXPECT_EQ(MotionFileData(state).extra_terms, 2);
}

// The state holds the bare decomposition, before either step has run; the status is the expected
// message in UTF-8.
struct RefusalCase {
  const char* name;
  EngineState state;
  const char* status;
};

TEST(MergeAndCheckMotion, Refusals) {
  const std::vector<std::vector<Complex>> e2 = {{{1, 0}, {0, 0}},
                                                {{0, 0}, {1, 0}}};
  const std::vector<std::vector<Complex>> e4 = {
      {{1, 0}, {0, 0}, {0, 0}, {0, 0}},
      {{0, 0}, {1, 0}, {0, 0}, {0, 0}},
      {{0, 0}, {0, 0}, {1, 0}, {0, 0}},
      {{0, 0}, {0, 0}, {0, 0}, {1, 0}}};
  // Not const, since both steps write into the state. The messages say, in order: an imaginary
  // component is present in the full motion, more than one group of repeated roots, overflow in
  // the full motion. In the first case nothing cancels the imaginary part of (1 + j) e^((-1 + 2j)
  // tau). In the last, 1e4000 * 1e4000 = 1e8000 is beyond the extended range, though each factor
  // fits.
  RefusalCase cases[] = {
      // A complex root without its conjugate cannot give a real motion.
      {"unpaired complex root",
       Decomposition({{-1, 2}, {-3, 0}}, {1, 1}, e2, {{1, 1}, {1, 0}}),
       "ПРИСУТСТВУЕТ МНИМАЯ СОСТАВЛЯЮЩАЯ В ПОЛНОМ ДВИЖЕНИИ"},
      {"two groups of repeated roots",
       Decomposition({{-1, 0}, {-1, 0}, {-2, 0}, {-2, 0}}, {2, 2, 2, 2}, e4,
                     {{1, 0}, {1, 0}, {1, 0}, {1, 0}}),
       "БОЛЕЕ ОДНОЙ ГРУППЫ КРАТНЫХ КОРНЕЙ"},
      // NaN or infinity would slip through the imaginary test.
      {"overflow",
       Decomposition({{-1, 0}, {-3, 0}}, {1, 1},
                     {{{1e4000L, 0}, {0, 0}}, {{0, 0}, {1, 0}}},
                     {{1e4000L, 0}, {1, 0}}),
       "ПЕРЕПОЛНЕНИЕ В ПОЛНОМ ДВИЖЕНИИ"},
  };
  for (RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Its outcome is not tested here: the refusal has to come from the merge, which also sets the
    // status text.
    MakeMotionCoef(c.state);
    EXPECT_FALSE(MergeAndCheckMotion(c.state));
    EXPECT_EQ(StatusUtf8(c.state), c.status);
  }
}

}  // namespace
}  // namespace lodex
