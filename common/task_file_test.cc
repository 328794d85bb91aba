/*
 * Checks the writer against literal text, then feeds its output back to the parser at every
 * allowed order. Hand-written inputs cover looser spellings and the errors, each with its kind and
 * line.
 */
#include "common/task_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lodex {
namespace {

// Matrix entries are multiples of 1/8, so they survive 15 digits unchanged; the first is -1 +
// 0.125 - 1 = -1.875.
TaskData SampleTask(int n) {
  TaskData t;
  t.order = n;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j)
      t.matrix[i][j] = (i == j ? -1.0L : 0.0L) + j * 0.125L - i;
    t.initial_values[i] = i * 0.5L;
  }
  t.times = {0, 0, 1.5L, 3, 10};
  t.marker = "Making Hello8";
  return t;
}

TEST(TaskFile, WritesTheFixedForm) {
  const std::string text = FormatTaskFile(SampleTask(2));
  // Three bytes for the order line, then one 25-byte line for the first matrix entry.
  EXPECT_EQ(text.substr(0, 3 + 25), "2\r\n-1.87500000000000E+0000\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * 2 + 2 + 6);
  EXPECT_TRUE(
      text.ends_with("\r\n 1.00000000000000E+0001\r\nMaking Hello8\r\n"));
  const std::string big = FormatTaskFile(SampleTask(12));
  EXPECT_EQ(std::count(big.begin(), big.end(), '\n'), 162);
}

TEST(TaskFile, RoundTripsAtEveryOrder) {
  for (int n = 2; n <= 12; ++n) {
    const TaskData t = SampleTask(n);
    auto back = ParseTaskFile(FormatTaskFile(t), "lodex.dat");
    ASSERT_TRUE(back.ok()) << n;
    EXPECT_EQ(back->order, n);
    EXPECT_EQ(back->matrix, t.matrix);  // these values are exact in 15 digits
    EXPECT_EQ(back->initial_values, t.initial_values);
    EXPECT_EQ(back->times, t.times);
    EXPECT_EQ(back->marker, t.marker);
  }
}

TEST(TaskFile, PlainNumbersAndCommentsReadAlike) {
  // The blank line before 3 is skipped and the word after -1.5 is dropped, so both still count as
  // single values.
  auto a = ParseTaskFile(
      "2\n1\n-1.5 comment\n0\n2\n\n3\n4\n0\n1\n2\n3\nMaking Hello8 \n", "x");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->matrix[1][2], -1.5L);
  EXPECT_EQ(a->initial_values[2], 4);
  EXPECT_EQ(a->times[4], 3);
  EXPECT_EQ(a->marker, "Making Hello8 ");  // kept whole: matches no marker
}

TEST(TaskFile, Errors) {
  struct Case {
    const char* content;
    Error::Kind kind;
    int line;
  } cases[] = {
      {"2\n1\n2\nx\n", Error::Kind::kFormat, 4},
      {"2\n1\n2\n3\n4\n5\n6\n0\n1\n2\n", Error::Kind::kFormat,
       11},  // early end
      {"13\n", Error::Kind::kRange, 1},
      {"1\n", Error::Kind::kRange, 1},
      {"two\n", Error::Kind::kFormat, 1},
      {"", Error::Kind::kFormat, 1},
  };
  for (const Case& c : cases) {
    auto r = ParseTaskFile(c.content, "lodex.dat");
    ASSERT_FALSE(r.ok()) << c.content;
    EXPECT_EQ(r.error().kind, c.kind) << c.content;
    EXPECT_EQ(r.error().line, c.line) << c.content;
  }
}

}  // namespace
}  // namespace lodex
