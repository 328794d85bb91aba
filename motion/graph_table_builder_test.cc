/*
 * Writes small motion tables, builds the graph table from them and compares the file byte for
 * byte. The fixture sets the order, one coefficient and a choice as F2 would leave it, so no
 * selection has to run. The failure tests also check what becomes of a graph table that was there
 * before.
 */
#include "motion/graph_table_builder.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "common/file_io.h"
#include "motion/motion_table.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

class GraphTableTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    state_.SystemOrder = 8;
    // With this coefficient the expected teta values follow x6 - 2 * x1: 0.25 + 2.5 = 2.75 on the
    // second line of the first test.
    state_.parameters.Coefficients[14] = 2;  // k14
    // alpha_o, M_d, teta
    choice_.SelectedPoints = {0, 22, 1, 5};
    choice_.CurveCount = 3;
  }
  // A motion table of order 8 with x1, x6 and x8 given on each line.
  void WriteMotionTable(const std::vector<std::array<long double, 4>>& rows,
                        const std::string& tail = "") {
    std::string text;
    AppendFileLine(text, MotionTableHeader(8));
    for (const auto& [t, x1, x6, x8] : rows) {
      // The states no chosen signal needs are 9, so a signal that took the wrong one would show it
      // in its value.
      AppendFileLine(text, MotionTableLine(std::vector<long double>{
                               t, x1, 9, 9, 9, 9, x6, 9, x8}));
    }
    // The tail goes in as given, which lets a test add a line that MotionTableLine would not
    // produce.
    WriteFile("lodex.tab", text + tail);
  }
  CurveChoice choice_;
};

const std::string kHeader = std::string(10, ' ') + "t" + std::string(10, ' ') +
                            " alpha_o" + "   M_d  " + std::string(8, ' ') +
                            "  teta " + std::string(6, ' ');

TEST_F(GraphTableTest, PointsTwentyTwoOneAndFive) {
  WriteMotionTable({{0, 0.5L, 1, 3},
                    {0.05L, -1.25L, 0.25L, -2},
                    {0.1L, 12345678901.5L, 1, 0}});
  ASSERT_TRUE(BuildGraphTable(state_, choice_).ok());
  // 21 characters for the time, 8 for each of the first two captions, 8 blanks, 7 for the last
  // caption and 6 blanks make 58. Checking this first separates a wrong expectation from a wrong
  // table.
  ASSERT_EQ(kHeader.size(), 58u);
  EXPECT_EQ(ReadFile("lodex1.tab"),
            kHeader + "\r\n" +
                "        0.0000000000         0.5000000000 "
                "        3.0000000000         0.0000000000 \r\n"
                "        0.0500000000        -1.2500000000 "
                "       -2.0000000000         2.7500000000 \r\n"
                // A wide value of the motion table is read whole.
                "        0.1000000000 12345678901.5000000000 "
                "        0.0000000000 -24691357802.0000000000 \r\n");
  EXPECT_EQ(choice_.CurveCaptions[1], "alpha_o");
  EXPECT_EQ(choice_.CurveCaptions[3], "  teta ");
}

TEST_F(GraphTableTest, ABadLineEndsTheTableWithAMessage) {
  // The letters after the digits keep the second data line from parsing as numbers.
  WriteMotionTable({{0, 0.5L, 1, 3}}, "        0.05000000xx\r\n");
  con_.QueueKey(kKeyEnter);
  // The call succeeds although the table is cut short; only the message tells the user.
  ASSERT_TRUE(BuildGraphTable(state_, choice_).ok());
  EXPECT_EQ(Row(1), "Ошибка чтения файла lodex.tab");
  // The wait sees the key but does not take it, so it is still queued for the next screen.
  EXPECT_EQ(con_.KeysLeft(), 1);
  EXPECT_EQ(ReadFile("lodex1.tab"),
            kHeader + "\r\n" +
                "        0.0000000000         0.5000000000 "
                "        3.0000000000         0.0000000000 \r\n");
}

TEST_F(GraphTableTest, NoDataLinesGiveAnEmptyTable) {
  WriteMotionTable({});
  // The old content shows that an empty table is really written over it and the write is not
  // skipped.
  WriteFile("lodex1.tab", "old\r\n");
  ASSERT_TRUE(BuildGraphTable(state_, choice_).ok());
  EXPECT_EQ(ReadFile("lodex1.tab"), "");
}

TEST_F(GraphTableTest, StatesOfAnEquationTask) {
  std::string text;
  AppendFileLine(text, MotionTableHeader(8));
  // Each state equals its own index, so a range shifted by one would show at once. The group ends
  // at the last state, which also tests the upper bound.
  AppendFileLine(text, MotionTableLine(std::vector<long double>{
                           0.5L, 1, 2, 3, 4, 5, 6, 7, 8}));
  WriteFile("lodex.tab", text);
  ASSERT_TRUE(BuildStateTable(state_, 7, 8).ok());
  EXPECT_EQ(ReadFile("lodex1.tab"),
            std::string(10, ' ') + "t" + std::string(10, ' ') + " X(7)   " +
                std::string(8, ' ') + "X(8)   " + std::string(6, ' ') +
                "\r\n        0.5000000000         7.0000000000 "
                "        8.0000000000 \r\n");
}

TEST_F(GraphTableTest, TablesThatCannotBeReadOrWritten) {
  // The fixture writes no motion table, so the read is what fails here.
  Status missing = BuildGraphTable(state_, choice_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message,
            Cp866("Ошибка чтения файла " + Path("lodex.tab").string() +
                  ": нет такого файла или каталога"));
  WriteMotionTable({{0, 0.5L, 1, 3}});
  WriteFile("lodex1.tab", "old\r\n");
  // Writes fail while this object lives, so it is declared after the input files are in place.
  ScopedWriteFailureForTesting failing;
  Status unwritable = BuildGraphTable(state_, choice_);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().message,
            Cp866("Ошибка записи файла " + Path("lodex1.tab").string() +
                  ": ошибка ввода-вывода"));
  // The old table must survive a failed write whole.
  EXPECT_EQ(ReadFile("lodex1.tab"), "old\r\n");
}

}  // namespace
}  // namespace lodex
