/*
 * Checks the motion file's text form: the counter-only file, a full round trip and the refusal of
 * sizes that do not fit.
 */
#include "common/motion_file.h"

#include <gtest/gtest.h>

namespace lodex {
namespace {

TEST(MotionFile, CounterOnlyFile) {
  MotionData m;
  m.run_counter = 1;
  EXPECT_EQ(FormatMotionFile(m), "1\r\n");
  EXPECT_EQ(*ParseRunCounter("1\r\n", "lodex.mot"), 1);
  EXPECT_FALSE(ParseRunCounter("", "lodex.mot").ok());
  EXPECT_FALSE(ParseMotionFile("1\r\n", "lodex.mot").ok());
}

TEST(MotionFile, RoundTripWithExtraTerms) {
  MotionData m;
  m.run_counter = 4;
  m.order = 3;
  m.extra_terms = 2;
  for (int i = 1; i <= 3; ++i) {
    // Multiples of 0.25 are exact in binary and short in decimal, so the round trip can be
    // compared with EXPECT_EQ. The first term is 1 + 0.5 = 1.5, the fourth line of the text.
    for (int j = 1; j <= 5; ++j) m.terms[i][j] = {i + j * 0.5L, -j * 0.25L};
    m.lambda[i] = {-1.0L * i, i == 2 ? 3.0L : 0.0L};
    for (int j = 1; j <= 3; ++j) m.vectors[i][j] = {i * 1.0L, -1.0L * j};
    m.multiplicity[i] = 3;
  }
  const std::string text = FormatMotionFile(m);
  EXPECT_TRUE(text.starts_with("4\r\n3\r\n2\r\n 1.50000000000000E+0000\r\n"));
  auto back = ParseMotionFile(text, "lodex.mot");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->run_counter, 4);
  EXPECT_EQ(back->extra_terms, 2);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(back->terms[i][j].part1, m.terms[i][j].part1);
      EXPECT_EQ(back->terms[i][j].part2, m.terms[i][j].part2);
    }
    EXPECT_EQ(back->lambda[i].im, m.lambda[i].im);
    EXPECT_EQ(back->vectors[i][3].im, -3.0L);
    EXPECT_EQ(back->multiplicity[i], 3);
  }
  // Lines: 3 integers, 2*N*(N+s) terms, 2N eigenvalues, 2N^2 vectors, N ints.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 30 + 6 + 18 + 3);
  // Cuts the final "3" with its CR LF, so the last multiplicity is missing and the parse must
  // fail.
  EXPECT_FALSE(
      ParseMotionFile(text.substr(0, text.size() - 3), "lodex.mot").ok());
}

TEST(MotionFile, RefusesImpossibleSizes) {
  // Order 13 is one above the limit; below, order 2 allows at most one extra term, not two.
  EXPECT_EQ(ParseMotionFile("2\n13\n0\n", "m").error().kind,
            Error::Kind::kRange);
  EXPECT_EQ(ParseMotionFile("2\n2\n2\n", "m").error().kind,
            Error::Kind::kRange);
}

}  // namespace
}  // namespace lodex
