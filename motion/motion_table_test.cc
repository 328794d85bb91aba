/*
 * Checks the header's widths, then formats rows and parses them back to the same values, and last
 * feeds the parser touching fields, trailing junk and malformed lines.
 */
#include "motion/motion_table.h"

#include <gtest/gtest.h>

namespace lodex {
namespace {

TEST(MotionTable, HeaderCountsTheStatesInAsFewDigitsAsTheyNeed) {
  EXPECT_EQ(MotionTableHeader(2),
            "         t                 X1        "
            "         X2        ");
  const std::string twelve = MotionTableHeader(12);
  // The time takes 17, X1 to X9 20 each, X10 and X11 21 each, and X12 20, its second digit offset
  // by one blank less in front.
  EXPECT_EQ(twelve.size(), 17u + 9 * 20 + 2 * 21 + 20);
  EXPECT_EQ(twelve.substr(twelve.size() - 41),
            "          X11                 X12        ");
}

TEST(MotionTable, FieldsOfTwentyAndWiderOnesAfterABlank) {
  struct Case {
    std::vector<long double> values;
    std::string line;
  };
  // No value here has more than ten decimals, so the text drops no digits and the parsed row can
  // be compared exactly.
  const Case cases[] = {
      {{0.05L, -1.5L}, "        0.0500000000       -1.5000000000"},
      // Exactly 20 characters: no room for a blank, none needed.
      {{999999999.5L, 1}, "999999999.5000000000        1.0000000000"},
      {{-999999999.5L, 0}, " -999999999.5000000000        0.0000000000"},
      {{1, 12345678901.25L, 2},
       "        1.0000000000 12345678901.2500000000        2.0000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionTableLine(c.values), c.line);
    const auto back =
        ParseMotionTableLine(c.line, static_cast<int>(c.values.size()) - 1);
    ASSERT_TRUE(back.has_value()) << c.line;
    EXPECT_EQ(*back, c.values) << c.line;
  }
}

TEST(MotionTable, ReadsEveryFieldRightOrNotAtAll) {
  // Fields that touch, each to its tenth decimal; the rest of the line is
  // not looked at.
  const auto row = ParseMotionTableLine(
      "        0.1000000000-123456789.0000000000 1e300 junk", 1);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, (std::vector<long double>{0.1L, -123456789}));
  // With n = 1 two fields are needed: the second is absent, the first has eight decimals, letters
  // replace digits, no digit precedes the point, or the line is empty.
  for (std::string_view bad :
       {"        0.1000000000", "        0.10000000", "        abc.0000000000",
        "         .1000000000        1.0000000000", ""}) {
    EXPECT_FALSE(ParseMotionTableLine(bad, 1).has_value()) << bad;
  }
}

}  // namespace
}  // namespace lodex
