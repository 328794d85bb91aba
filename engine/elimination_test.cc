#include "engine/elimination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lodex {
namespace {

// Real rows of an augmented matrix, the right-hand side last.
Augmented Rows(const std::vector<std::vector<long double>>& rows) {
  Augmented w{};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c)
      w[r + 1][c + 1] = {rows[r][c], 0};
  }
  return w;
}

TEST(Eliminate, PivotRules) {
  struct Case {
    const char* name;
    std::vector<std::vector<long double>> rows;
    PivotRule rule;
    bool solvable;
    std::vector<int> order;  // when solvable
  };
  const Case cases[] = {
      {"usable pivots stay",
       {{2, 1, 3}, {1, 1, 2}},
       PivotRule::kColumns,
       true,
       {1, 2}},
      {"a negligible pivot takes the next usable column",
       {{1e-11L, 0, 4, 1}, {0, 1, 0, 2}, {1, 0, 0, 3}},
       PivotRule::kColumns,
       true,
       {3, 2, 1}},
      {"columns only: a row without a usable entry fails",
       {{0, 0, 1}, {1, 2, 3}},
       PivotRule::kColumns,
       false,
       {}},
      {"the last row swapped in for a row without a usable entry",
       {{0, 0, 0}, {1, 2, 0}},
       PivotRule::kColumnsThenLastRow,
       true,
       {1, 2}},
      {"a last row of parts each negligible is swapped once, then it fails",
       {{0, 0, 0}, {0.6e-10L, 0.6e-10L, 0}},
       PivotRule::kColumnsThenLastRow,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.rows.size());
    Augmented w = Rows(c.rows);
    ColumnOrder order{};
    ASSERT_EQ(Eliminate(n, c.rule, w, order), c.solvable);
    if (!c.solvable) continue;
    for (int i = 1; i <= n; ++i) EXPECT_EQ(order[i], c.order[i - 1]) << i;
    // The triangle solves the original rows: the last unknown from the last
    // pivot, or fixed to 1 where that pivot vanishes (a homogeneous system).
    std::array<Complex, kMaxOrder + 1> x{};
    x[n] = IsNegligible(w[n][n]) ? Complex{1, 0} : CDiv(w[n][n + 1], w[n][n]);
    BackSubstitute(n, w, x);
    std::vector<long double> unknown(n + 1);
    for (int col = 1; col <= n; ++col) unknown[order[col]] = x[col].re;
    for (int r = 0; r < n; ++r) {
      long double lhs = 0;
      for (int col = 0; col < n; ++col)
        lhs += c.rows[r][col] * unknown[col + 1];
      EXPECT_NEAR(lhs, c.rows[r][n], 1e-15L) << "row " << r + 1;
    }
  }
}

// 2x + y + z = 7, 3y - z = 1, z = 2 (given): y = 1, x = 2, in exact
// arithmetic, complex parts staying zero.
TEST(BackSubstitute, SolvesTheUpperTriangleAboveTheGivenLastUnknown) {
  const Augmented w = Rows({{2, 1, 1, 7}, {0, 3, -1, 1}, {0, 0, 1, 2}});
  std::array<Complex, kMaxOrder + 1> x{};
  x[3] = {2, 0};
  BackSubstitute(3, w, x);
  EXPECT_EQ(x[1].re, 2);
  EXPECT_EQ(x[2].re, 1);
  EXPECT_EQ(x[1].im, 0);
  EXPECT_EQ(x[3].re, 2);
}

}  // namespace
}  // namespace lodex
