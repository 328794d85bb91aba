/*
 * Checks the graph table's text format from both sides: exact layouts of the written lines, a
 * round trip from writer to reader, and the reader's limits and error messages. The tables are
 * built as strings and passed straight to the parser, so no test here needs a file on disk. Error
 * messages are converted from CP866 before they are compared or shown, because the expected texts
 * here are UTF-8.
 */
#include "common/graph_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp866.h"

namespace lodex {
namespace {

// Points 22, 1 and 5 chosen in this order: alpha_o, M_d, teta.
const std::vector<std::string> kCaptions = {"alpha_o", "  M_d  ", "  teta "};

TEST(GraphTableWriter, HeaderLayout) {
  const std::string header = GraphTableHeader(kCaptions);
  EXPECT_EQ(header, std::string(10, ' ') + "t" + std::string(10, ' ') +
                        " alpha_o" + "   M_d  " + std::string(8, ' ') +
                        "  teta " + std::string(6, ' '));
  // The heading takes 21, the first two captions 8 each with their blanks, and the last 8 + 7 + 6:
  // 21 + 16 + 21 = 58.
  EXPECT_EQ(header.size(), 58u);
  // One curve: its caption comes after the 8 blanks, with no single blank.
  EXPECT_EQ(GraphTableHeader(std::vector<std::string>{" a_d\"\" "}),
            std::string(21, ' ').replace(10, 1, "t") + std::string(8, ' ') +
                " a_d\"\" " + std::string(6, ' '));
  EXPECT_EQ(GraphTableHeader({}), std::string(21, ' ').replace(10, 1, "t"));
}

TEST(GraphTableWriter, DataLineFields) {
  // The last value fills its field exactly: 9 digits, the point and 10 decimals make 20, so just
  // the trailing blank parts it from what follows.
  const std::vector<long double> values = {1, -0.25L, 123456789.0123456789L};
  EXPECT_EQ(GraphTableLine(0.05L, values),
            "        0.0500000000 "
            "        1.0000000000 "
            "       -0.2500000000 "
            "123456789.0123456789 ");
  // A value that needs more than 20 characters widens its field.
  EXPECT_EQ(GraphTableLine(1e10L, {}), "10000000000.0000000000 ");
}

// What the builder writes, the reader gives back: the captions as tokens,
// the values to the 10 decimals written.
TEST(GraphTableReader, ReadsWhatTheWriterWrites) {
  std::string file = GraphTableHeader(kCaptions) + "\r\n";
  const std::vector<long double> row1 = {0.5L, -1.25L, 3};
  const std::vector<long double> row2 = {0.0000000001L, 2, -7.5L};
  file += GraphTableLine(0, row1) + "\r\n";
  file += GraphTableLine(0.05L, row2) + "\r\n";
  auto read = ParseGraphTable(file, {});
  ASSERT_TRUE(read.ok()) << Cp866ToUtf8(read.error().message);
  EXPECT_EQ(read->names,
            (std::vector<std::string>{"t", "alpha_o", "M_d", "teta"}));
  ASSERT_EQ(read->points.size(), 2u);
  EXPECT_EQ(read->points[0], (std::vector<long double>{0, 0.5L, -1.25L, 3}));
  // Exact comparison holds because the ten decimals written spell the same number as the literal;
  // the next value, 0.0000000001, is the smallest step they can show.
  EXPECT_EQ(read->points[1][0], 0.05L);
  EXPECT_EQ(read->points[1][1], 0.0000000001L);
}

TEST(GraphTableReader, CapacityAndRefusals) {
  const std::string file = " t a b c\r\n 0 1 2 3\r\n\r\n 1 4 5\r\n 2 x 6 7\r\n";
  struct Case {
    const char* name;
    GraphTableCapacity capacity;
    std::vector<std::vector<long double>> points;  // when it reads
    std::string error;                             // UTF-8, when it fails
  };
  // All cases read the same text, whose only bad token is the x, second on the third data line
  // since the blank line is not counted. Refusing values from 4 up fails earlier, at the 4 in " 1
  // 4 5", hence n=2 and Npoint=2. Cutting lines to 3 characters turns " 2 x 6 7" into " 2 ", so
  // the x is never seen.
  const Case cases[] = {
      {"the bad line is past the points read",
       {.points = 2},
       {{0, 1, 2, 3}, {1, 4, 5}},
       ""},
      {"tokens past the values read are not looked at",
       {.values = 1},
       {{0}, {1}, {2}},
       ""},
      {"a token that is not a number", {}, {}, "n=2\nNpoint=3\n"},
      {"a number the reader cannot hold",
       {.holds = [](long double v) { return v < 4; }},
       {},
       "n=2\nNpoint=2\n"},
      {"a line cut before its bad token",
       {.line_length = 3},
       {{0}, {1}, {2}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = ParseGraphTable(file, c.capacity);
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().kind, Error::Kind::kFormat);
      EXPECT_EQ(Cp866ToUtf8(read.error().message),
                "Ошибка чтения файла lodex1.tab " + c.error);
      continue;
    }
    ASSERT_TRUE(read.ok()) << Cp866ToUtf8(read.error().message);
    EXPECT_EQ(read->points, c.points);
  }
}

}  // namespace
}  // namespace lodex
