/*
 * Checks that zero roots are counted only where both the polynomial and the matrix show them. Each
 * case starts from a block matrix whose roots can be read off, hides it behind a change of basis
 * and a task file's rounding, then has its zeros counted and its coefficients settled.
 */
#include "engine/zero_roots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/task_file.h"

namespace lodex {
namespace {

using Rows = std::vector<std::vector<long double>>;

// P J P^-1 with P unit lower triangular of ones below the diagonal, every
// entry rounded to the task file's 15 digits: the zeros' coefficients are
// then rounding, not 0.
CharPolyMatrix Similar(const Rows& j) {
  const int n = static_cast<int>(j.size());
  ZeroMatrix p = ZeroMatrix::Identity(n, n);
  for (int r = 0; r < n; ++r) {
    // The signs alternate, 1 at (1,0) and -1 at (2,0); the unit diagonal gives determinant 1, so P
    // has an inverse.
    for (int c = 0; c < r; ++c) p(r, c) = (r + c) % 2 ? 1 : -1;
  }
  ZeroMatrix jm(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) jm(r, c) = j[r][c];
  }
  const ZeroMatrix a = p * jm * p.inverse();
  TaskData task;
  task.order = n;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) task.matrix[r][c] = a(r - 1, c - 1);
    task.initial_values[r] = 1;
  }
  task.times = {0, 0, 1, 2, 4};
  task.marker = std::string(kMarkerEquations);
  return ParseTaskFile(FormatTaskFile(task), "lodex.dat")->matrix;
}

TEST(ZeroRoots, CountsTheZerosThatThePolynomialAndTheMatrixBothBearOut) {
  struct Case {
    const char* what;
    Rows j;
    int zeros;
  };
  // The chain of two with a lone zero has nullity 2 where three zeros are sought, neither 3 nor 1,
  // so no basis is found; +-1e-7 leave nullity 0. A single zero is below the least count of 2.
  const Case cases[] = {
      {"a triple zero chain beside -2.3e-6",
       {{0, 1, 0, 0, 0},
        {0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0},
        {0, 0, 0, -2.3e-6L, 0},
        {0, 0, 0, 0, -1.5L}},
       3},
      {"a double zero with two eigenvectors",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, -1}},
       2},
      {"a chain of two and a lone zero: neither one chain nor all simple",
       {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, -2}},
       0},
      {"roots +-1e-7 that the polynomial cannot tell from zeros",
       {{1e-7L, 0, 0}, {0, -1e-7L, 0}, {0, 0, -1}},
       0},
      {"a single zero", {{0, 0}, {0, -1}}, 0},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.j.size());
    const CharPolyMatrix a = Similar(c.j);
    CharPolyCoefs poly = MakeCharPolyPlain(n, a);
    EXPECT_EQ(ZeroRootCount(n, a, poly), c.zeros) << c.what;
    // Kept so that the coefficients past the zeroed ones can be checked as unchanged; L^j stands
    // at poly[j + 1], hence n + 1 entries.
    const CharPolyCoefs before = poly;
    EXPECT_EQ(SettleZeroCoefficients(n, a, poly), c.zeros) << c.what;
    for (int k = 1; k <= n + 1; ++k) {
      EXPECT_EQ(poly[k], k <= c.zeros ? 0 : before[k]) << c.what << " " << k;
    }
  }
}

}  // namespace
}  // namespace lodex
