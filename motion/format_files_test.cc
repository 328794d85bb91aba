/*
 * Compares the generated format files with their exact bytes, line ends included.
 */
#include "motion/format_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace lodex {
namespace {

TEST(FormatFiles, ColumnsOfAnOrderEightTable) {
  const std::string columns = ColumnFormatFile(9);
  EXPECT_EQ(columns.substr(0, 46),
            " (  1X,   G    19.10)\r\n ( 22X,   G    19.10)\r\n");
  // A line is 21 characters plus CR LF, so line i begins at byte (i - 1) * 23.
  EXPECT_EQ(columns.size(), 9u * 23);
  // The ninth column starts at 8 * 21 + 1 = 169, which fills all three digits.
  EXPECT_EQ(columns.substr(8 * 23), " (169X,   G    19.10)\r\n");
}

TEST(FormatFiles, CaptionsOfStatesAndOfAChoice) {
  EXPECT_EQ(StateCaptionFile(2),
            "        t ..........  1\r\n"
            "   X(1)   ..........  2\r\n"
            "   X(2)   ..........  3\r\n");
  const std::vector<std::string> captions = {"alpha_o", "  M_d  ", "  teta "};
  EXPECT_EQ(CurveCaptionFile(captions),
            "        t ..........  1\r\n"
            "  alpha_o ..........  2\r\n"
            "    M_d   ..........  3\r\n"
            "    teta  ..........  4\r\n");
  // Three curves and the time need four columns, the last at 3 * 21 + 1 = 64.
  EXPECT_EQ(ColumnFormatFile(4).substr(3 * 23), " ( 64X,   G    19.10)\r\n");
}

}  // namespace
}  // namespace lodex
