#include "engine/ordering.h"

#include <gtest/gtest.h>

#include <vector>

namespace lodex {
namespace {

struct OrderCase {
  const char* name;
  std::vector<Complex> found;     // as FAST left them
  std::vector<Complex> expected;  // after ordering and averaging
  std::vector<int> k;
};

TEST(OrderEigenvalues, WorkedCases) {
  const OrderCase cases[] = {
      {"simple real roots",
       {{3, 0}, {-1, 0}, {2, 0}},
       {{3, 0}, {2, 0}, {-1, 0}},
       {1, 1, 1}},
      {"complex pair keeps its order",
       {{-1, 2}, {-1, -2}},
       {{-1, 2}, {-1, -2}},
       {1, 1}},
      {"close real roots averaged",
       {{-2.00002L, 0}, {-1.99998L, 0}},
       {{(-1.99998L + -2.00002L) / 2, 0}, {(-1.99998L + -2.00002L) / 2, 0}},
       {2, 2}},
      {"imaginary parts above Eps_k_j: no group",
       {{-2, 0.00003L}, {-2, -0.00003L}},
       {{-2, 0.00003L}, {-2, -0.00003L}},
       {1, 1}},
      // Each within 1e-4 of the next, the outer two 1.6e-4 apart.
      {"a chain of neighbours",
       {{-1.00016L, 0}, {-1, 0}, {-1.00008L, 0}},
       {{(-1 + -1.00008L + -1.00016L) / 3, 0},
        {(-1 + -1.00008L + -1.00016L) / 3, 0},
        {(-1 + -1.00008L + -1.00016L) / 3, 0}},
       {3, 3, 3}},
      // The pair at the same real part stops the group from closing at its
      // last member: the k values are set but the values stay.
      {"double root followed by a pair of the same real part",
       {{-0.99996L, 0}, {-0.99998L, 0}, {-0.99999L, 1}, {-0.99999L, -1}},
       {{-0.99996L, 0}, {-0.99998L, 0}, {-0.99999L, 1}, {-0.99999L, -1}},
       {2, 2, 1, 1}},
      {"one root", {{5, 0}}, {{5, 0}}, {1}},
      {"groups apart",
       {{-3, 0}, {-1, 0}, {-3, 0}, {-1, 0}},
       {{-1, 0}, {-1, 0}, {-3, 0}, {-3, 0}},
       {2, 2, 2, 2}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState state;
    state.SystemOrder = static_cast<int>(c.found.size());
    for (int i = 1; i <= state.SystemOrder; ++i) {
      state.Lambda[i] = c.found[i - 1];
    }
    OrderEigenvalues(state);
    for (int i = 1; i <= state.SystemOrder; ++i) {
      EXPECT_EQ(state.Lambda[i].re, c.expected[i - 1].re) << i;
      EXPECT_EQ(state.Lambda[i].im, c.expected[i - 1].im) << i;
      EXPECT_EQ(state.Multiplicity[i], c.k[i - 1]) << i;
    }
  }
}

TEST(OrderEigenvalues, SentinelClosesTheLastGroup) {
  EngineState state;
  state.SystemOrder = 2;
  state.Lambda[1] = Complex{-4, 0};
  state.Lambda[2] = Complex{-4.00001L, 0};
  OrderEigenvalues(state);
  EXPECT_EQ(state.Lambda[3].re, -4 + 1e10L);
  EXPECT_EQ(state.Multiplicity[3], 1);
  EXPECT_EQ(state.Multiplicity[2], 2);
}

}  // namespace
}  // namespace lodex
