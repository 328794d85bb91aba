#include "entry/scheme_assembly.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/task_file.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

constexpr long double kPiDecimal = 3.141592653589793L;

// k1..k14, f7, T1, T2, T3, T4, T6 with dyadic values, so that every entry
// below is exact and can be checked against fractions worked out by hand.
ParameterSet Dyadic() {
  ParameterSet p;
  const long double c[] = {2,    3,    0.5, 2,     4,     0.75, 2,
                           0.25, 0.5,  1.5, 0.25,  0.125, 5,    1.25,
                           0.5,  0.25, 1,   0.125, 0.5,   0.5};
  for (int i = 1; i <= 20; ++i) p.Coefficients[i] = c[i - 1];
  for (int i = 1; i <= 8; ++i) p.InitialValues[i] = i;
  p.Times = {0, 0, 1, 3, 4};
  return p;
}

// The same without the correction: k4 = 1, T1 = T2 = T3 = T4 = 0.
ParameterSet DyadicUncorrected() {
  ParameterSet p = Dyadic();
  p.Coefficients[4] = 1;
  for (int i = 16; i <= 19; ++i) p.Coefficients[i] = 0;
  return p;
}

struct Entry {
  int i, j;
  long double value;
};

// Every entry not listed must be an exact zero.
void ExpectMatrix(const TaskData& task, const std::vector<Entry>& entries,
                  const std::string& name) {
  std::array<std::array<bool, 13>, 13> listed{};
  for (const Entry& e : entries) {
    EXPECT_EQ(task.matrix[e.i][e.j], e.value)
        << name << ": A[" << e.i << "][" << e.j << "]";
    listed[e.i][e.j] = true;
  }
  for (int i = 1; i <= task.order; ++i) {
    for (int j = 1; j <= task.order; ++j) {
      if (!listed[i][j]) {
        EXPECT_EQ(task.matrix[i][j], 0)
            << name << ": A[" << i << "][" << j << "] should be zero";
      }
    }
  }
}

TEST(FormSchemeTaskTest, FullVariantEntriesMatchTheFormulasWorkedByHand) {
  // P = 1/8, Q = 9/16, R = 15/8, G1 = 21/8, G2 = -3/2.
  Result<SchemeTask> t = FormSchemeTask(Dyadic());
  ASSERT_TRUE(t.ok()) << t.error().message;
  EXPECT_EQ(t->variant, SchemeVariant::kFull);
  EXPECT_EQ(t->task.order, 8);
  EXPECT_EQ(t->task.marker, "Making Hello8");
  ExpectMatrix(t->task,
               {{1, 5, 0.5L},
                {2, 1, -315 / 64.0L},
                {2, 2, -1},
                {2, 4, -21 / 64.0L},
                {2, 5, -105 / 128.0L},
                {2, 6, 63 / 16.0L},
                {2, 7, 105 / 16.0L},
                {2, 8, 21 / 128.0L},
                {3, 1, 45 / 16.0L},
                {3, 3, -2},
                {3, 4, 3 / 16.0L},
                {3, 5, 15 / 32.0L},
                {3, 6, -9 / 4.0L},
                {3, 7, -15 / 4.0L},
                {3, 8, -3 / 32.0L},
                {4, 1, -45 / 32.0L},
                {4, 2, 6},
                {4, 3, 6},
                {4, 4, -67 / 32.0L},
                {4, 5, -39 / 64.0L},
                {4, 6, 9 / 8.0L},
                {4, 7, 15 / 8.0L},
                {4, 8, 3 / 64.0L},
                {5, 4, 2},
                {5, 5, -1},
                {6, 7, 1},
                {7, 8, 2}},
               "full");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(t->task.initial_values[i], i);
  EXPECT_EQ(t->task.times, (std::array<long double, 5>{0, 0, 1, 3, 4}));
}

TEST(FormSchemeTaskTest, ReducedVariantRenumbersTheStates) {
  // t_t - t_r = 2 is far from equal: the torque is constant.
  Result<SchemeTask> t = FormSchemeTask(DyadicUncorrected());
  ASSERT_TRUE(t.ok()) << t.error().message;
  EXPECT_EQ(t->variant, SchemeVariant::kReduced);
  EXPECT_EQ(t->task.order, 6);
  EXPECT_EQ(t->task.marker, "Making Hello6");
  // Against the full variant: -k2 (not -k2 k14) for the position, no
  // back-EMF term, k1 k12 for the operator's torque.
  ExpectMatrix(t->task,
               {{1, 3, 0.5L},
                {2, 1, -9},
                {2, 2, -11 / 4.0L},
                {2, 3, -15 / 8.0L},
                {2, 4, 9},
                {2, 5, 15},
                {2, 6, 0.75L},
                {3, 2, 2},
                {3, 3, -1},
                {4, 5, 1},
                {5, 6, 2}},
               "reduced");
  const long double x[] = {1, 4, 5, 6, 7, 8};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(t->task.initial_values[i], x[i - 1]);
}

TEST(FormSchemeTaskTest, SinusoidalVariantAndItsTimeConditions) {
  struct Case {
    const char* name;
    long double t_r, t_t, t_k;
    SchemeVariant variant;
  };
  const Case kCases[] = {
      {"t_r = t_t = t_k = 2", 2, 2, 2, SchemeVariant::kSinusoidal},
      {"t_t = 3", 2, 3, 3, SchemeVariant::kReduced},
      {"t_t - t_r = 2e-5", 1, 1 + 2e-5L, 1 + 2e-5L, SchemeVariant::kReduced},
      {"both differences 5e-6", 1, 1 + 5e-6L, 1 + 10e-6L,
       SchemeVariant::kSinusoidal},
      {"t_k - t_t = 2e-5", 1, 1, 1 + 2e-5L, SchemeVariant::kReduced},
      // Differences of exactly the extended 1e-5 (2e-5 is twice it, bit for
      // bit) are not below it; the double 1e-5 is a little larger and would
      // take them in.
      {"t_t - t_r exactly 1e-5", 1e-5L, 2e-5L, 2e-5L, SchemeVariant::kReduced},
      {"t_k - t_t exactly 1e-5", 1e-5L, 1e-5L, 2e-5L, SchemeVariant::kReduced},
  };
  for (const Case& c : kCases) {
    ParameterSet p = DyadicUncorrected();
    p.Times = {0, 0, c.t_r, c.t_t, c.t_k};
    Result<SchemeTask> t = FormSchemeTask(p);
    ASSERT_TRUE(t.ok()) << c.name;
    EXPECT_EQ(t->variant, c.variant) << c.name;
    EXPECT_EQ(SinusoidalCondition(p), c.variant == SchemeVariant::kSinusoidal)
        << c.name;
    const bool sine = c.variant == SchemeVariant::kSinusoidal;
    EXPECT_EQ(t->task.marker, sine ? "Making HelloS" : "Making Hello6")
        << c.name;
    if (!sine) {
      for (int j = 1; j <= 6; ++j) EXPECT_EQ(t->task.matrix[6][j], 0) << c.name;
      EXPECT_EQ(t->task.initial_values[5], 7) << c.name;
      EXPECT_EQ(t->task.initial_values[6], 8) << c.name;
    }
  }
  // t_r = 2, k1 = 2, x8(t0) = 8: A[6][5] = -16 pi^2 / (4 k1) = -2 pi^2, with
  // pi the decimal constant and the one rounding of pi * pi; the torque's
  // speed starts at -x8 k1 / (2 pi) = -8 / pi, the torque at 0; x7(t0) is
  // not used.
  ParameterSet p = DyadicUncorrected();
  p.Times = {0, 0, 2, 2, 2};
  Result<SchemeTask> t = FormSchemeTask(p);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->task.matrix[6][5], -2 * (kPiDecimal * kPiDecimal));
  EXPECT_NE(t->task.matrix[6][5], -2 * (std::acos(-1.0L) * std::acos(-1.0L)))
      << "pi is the decimal constant, not pi to 64 bits";
  for (int j = 1; j <= 6; ++j) {
    if (j != 5) {
      EXPECT_EQ(t->task.matrix[6][j], 0);
    }
  }
  EXPECT_EQ(t->task.matrix[2][6], 0.75L);  // the rest as the reduced variant
  EXPECT_EQ(t->task.initial_values[5], -4 / kPiDecimal * 2);
  EXPECT_EQ(t->task.initial_values[6], 0);
  EXPECT_EQ(t->task.initial_values[4], 6);
}

TEST(FormSchemeTaskTest, CorrectionWithUnitGainAndNoFeedThrough) {
  // k4 = 1 but T1, T2, T4 are set: the full variant, and with T3 = 0 the
  // feed-through P is 0, so row 4 keeps only x2, x3, the motor's own term
  // and the back-EMF. G1 = 2/3, G2 = 4/3 (partial fractions of
  // (0.5 s + 1) / ((s + 1) (0.25 s + 1))).
  ParameterSet p = DyadicUncorrected();
  p.Coefficients[16] = 0.5L;
  p.Coefficients[17] = 1;
  p.Coefficients[19] = 0.25L;
  Result<SchemeTask> t = FormSchemeTask(p);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->variant, SchemeVariant::kFull);
  const auto& a = t->task.matrix;
  for (int j : {1, 6, 7, 8}) EXPECT_EQ(a[4][j], 0) << "A[4][" << j << "]";
  EXPECT_EQ(a[4][4], -2);       // -1 / T6
  EXPECT_EQ(a[4][5], -0.375L);  // -k6 / T6 * k8
  EXPECT_EQ(a[4][2], 6);
  EXPECT_NEAR(a[2][6], 2 / 3.0L * 3 * 0.5L, 1e-18L);  // G1 k2 k3
  EXPECT_NEAR(a[3][6], 4 / 3.0L * 0.5L * 3, 1e-18L);  // G2 k3 k2
  EXPECT_EQ(a[3][3], -4);                             // -1 / T4
}

TEST(FormSchemeTaskTest, ProductsAreEvaluatedFromTheLeft) {
  // Values whose last bits depend on the grouping: each entry must be the
  // product in the order written, k6 k5 / T6 being (k6 k5) / T6.
  ParameterSet p = Dyadic();
  const long double k3 = 0.3L, k5 = 0.1L, k6 = 0.1L, T6 = 0.3L, k9 = 0.1L,
                    k11 = 0.1L, k7 = 0.9L;
  p.Coefficients[3] = k3;
  p.Coefficients[5] = k5;
  p.Coefficients[6] = k6;
  p.Coefficients[7] = k7;
  p.Coefficients[9] = k9;
  p.Coefficients[11] = k11;
  p.Coefficients[20] = T6;
  Result<SchemeTask> t = FormSchemeTask(p);
  ASSERT_TRUE(t.ok());
  const long double P = 1 / 8.0L, G1 = 21 / 8.0L;
  const auto& a = t->task.matrix;
  EXPECT_EQ(a[4][2], k6 * k5 / T6);
  ASSERT_NE(k6 * k5 / T6, k6 * (k5 / T6))
      << "the case must tell the orders apart";
  EXPECT_EQ(a[4][4], -k6 * k5 / T6 * P * k3 * k11 * k9 * k7 - 1 / T6);
  EXPECT_EQ(a[2][4], -G1 * k3 * k11 * k9 * k7);
  ASSERT_NE(-G1 * k3 * k11 * k9 * k7, -G1 * (k3 * k11 * k9 * k7));

  ParameterSet r = DyadicUncorrected();
  r.Coefficients[3] = k3;
  r.Coefficients[5] = k5;
  r.Coefficients[6] = k6;
  r.Coefficients[20] = T6;
  Result<SchemeTask> u = FormSchemeTask(r);
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->task.matrix[2][1], -3 * k3 * k5 * k6 / T6);
  EXPECT_EQ(u->task.matrix[2][5], 5 * k3 * k5 * k6 / T6);
}

TEST(FormSchemeTaskTest, CompletesAZeroTimeConstantOfTheCorrection) {
  struct Case {
    long double T2, T4, want_T2, want_T4;
  };
  const Case kCases[] = {{0, 0.2L, 1e-6L, 0.2L}, {0.2L, 0, 0.2L, 1e-6L}};
  for (const Case& c : kCases) {
    ParameterSet p = DyadicUncorrected();
    p.Coefficients[17] = c.T2;
    p.Coefficients[19] = c.T4;
    Result<SchemeTask> t = FormSchemeTask(p);
    ASSERT_TRUE(t.ok()) << t.error().message;
    EXPECT_EQ(t->variant, SchemeVariant::kFull);
    EXPECT_EQ(t->parameters.Coefficients[17], c.want_T2);
    EXPECT_EQ(t->parameters.Coefficients[19], c.want_T4);
    EXPECT_EQ(t->task.matrix[2][2], -1 / c.want_T2);
    EXPECT_EQ(t->task.matrix[3][3], -1 / c.want_T4);
  }
}

class AssembleSchemeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    WriteFile("lodex.dat", "old task\r\n");
    WriteFile("lodex.par", "old parameters\r\n");
    state_.KindMarker = "Making Hello8";
    state_.SystemOrder = 3;
  }
  int Lines(const std::string& text) const {
    int n = 0;
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
      ++n;
    return n;
  }
  // What SaveParameters writes for a set.
  std::string ParameterText(const ParameterSet& p) {
    EXPECT_TRUE(SaveParameters(Path("expected.par"), p).ok());
    return ReadFile("expected.par");
  }
};

TEST_F(AssembleSchemeTest, WritesTheTaskAndTheParametersItWasFormedFrom) {
  struct Case {
    const char* name;
    ParameterSet p;
    int lines, order;
    const char* marker;
  };
  ParameterSet sine = DyadicUncorrected();
  sine.Times = {0, 0, 2, 2, 2};
  ParameterSet completed = DyadicUncorrected();
  completed.Coefficients[19] = 0.2L;  // T2 = 0 becomes 1e-6
  const Case kCases[] = {
      {"full", Dyadic(), 78, 8, "Making Hello8"},
      {"reduced", DyadicUncorrected(), 48, 6, "Making Hello6"},
      {"sinusoidal", sine, 48, 6, "Making HelloS"},
      {"T2 completed", completed, 78, 8, "Making Hello8"},
  };
  for (const Case& c : kCases) {
    state_.parameters = c.p;
    state_.KindMarker = "Making Hello8";
    const Status a = AssembleScheme(state_);
    ASSERT_TRUE(a.ok()) << c.name;
    const std::string task = ReadFile("lodex.dat");
    EXPECT_EQ(Lines(task), c.lines) << c.name;
    EXPECT_EQ(task, FormatTaskFile(FormSchemeTask(c.p)->task)) << c.name;
    EXPECT_EQ(task.substr(task.size() - 15), std::string(c.marker) + "\r\n");
    EXPECT_EQ(state_.SystemOrder, c.order) << c.name;
    EXPECT_EQ(state_.KindMarker, c.marker) << c.name;
    EXPECT_EQ(ReadFile("lodex.par"), ParameterText(state_.parameters))
        << c.name;
  }
  // The completed T2 stays in memory and in the file.
  EXPECT_EQ(state_.parameters.Coefficients[17], 1e-6L);
  EXPECT_EQ(ReadFile("lodex.par").substr(16 * 25, 25),
            " 1.00000000000000E-0006\r\n");
}

TEST_F(AssembleSchemeTest, RefusesWhatItCannotFormAndKeepsWhatWasTyped) {
  struct Case {
    const char* name;
    void (*change)(ParameterSet&);
    const char* named;  // the coefficients the message must name
  };
  const Case kCases[] = {
      {"T6 = 0", [](ParameterSet& p) { p.Coefficients[20] = 0; }, "T6 = 0"},
      {"T2 = T4",
       [](ParameterSet& p) { p.Coefficients[17] = p.Coefficients[19] = 0.5L; },
       "T2 = T4"},
      {"k4 = 2 without time constants",
       [](ParameterSet& p) {
         for (int i = 16; i <= 19; ++i) p.Coefficients[i] = 0;
       },
       "T2 = T4 = 0"},
      {"sine with k1 = 0",
       [](ParameterSet& p) {
         p = DyadicUncorrected();
         p.Times = {0, 0, 2, 2, 2};
         p.Coefficients[1] = 0;
       },
       "k1 = 0"},
      {"sine with t_r = 0",
       [](ParameterSet& p) {
         p = DyadicUncorrected();
         p.Times = {0, 0, 0, 0, 0};
       },
       "t_r = 0"},
      {"T6 = 0 and T2 = T4 at once",
       [](ParameterSet& p) {
         p.Coefficients[20] = 0;
         p.Coefficients[17] = p.Coefficients[19] = 0.5L;
       },
       "T6 = 0, T2 = T4"},
      {"an entry past the number range",
       [](ParameterSet& p) { p.Coefficients[6] = p.Coefficients[5] = 1e3000L; },
       "A[4,1] (k6, k5, T6"},
  };
  for (const Case& c : kCases) {
    ParameterSet p = Dyadic();
    c.change(p);
    // Only T2 of a zero pair is completed; a refusal must not keep it.
    state_.parameters = p;
    const Status a = AssembleScheme(state_);
    EXPECT_EQ(a.error().kind, Error::Kind::kRange) << c.name;
    EXPECT_NE(Cp866ToUtf8(a.error().message).find(c.named), std::string::npos)
        << c.name << ": " << Cp866ToUtf8(a.error().message);
    EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n") << c.name;
    EXPECT_EQ(ReadFile("lodex.par"), ParameterText(p))
        << c.name << ": the typed values are saved";
    EXPECT_EQ(state_.parameters.Coefficients, p.Coefficients) << c.name;
    EXPECT_EQ(state_.SystemOrder, 3) << c.name;
    EXPECT_EQ(state_.KindMarker, "Making Hello8") << c.name;
  }
}

TEST_F(AssembleSchemeTest, RefusalKeepsTheTypedZeroOfACompletedPair) {
  ParameterSet p = Dyadic();
  p.Coefficients[17] = 0;  // T2 = 0 would become 1e-6 ...
  p.Coefficients[20] = 0;  // ... but T6 = 0 refuses the task
  state_.parameters = p;
  EXPECT_EQ(AssembleScheme(state_).error().kind, Error::Kind::kRange);
  EXPECT_EQ(state_.parameters.Coefficients[17], 0);
  EXPECT_EQ(ReadFile("lodex.par"), ParameterText(p));
}

TEST_F(AssembleSchemeTest, AFailedWriteIsToldAndLeavesTheFilesWhole) {
  state_.parameters = Dyadic();
  Status a;
  {
    ScopedWriteFailureForTesting failing;
    a = AssembleScheme(state_);
  }
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().kind, Error::Kind::kIo);
  EXPECT_EQ(Cp866ToUtf8(a.error().message),
            "Ошибка записи файла " + Path("lodex.dat").string());
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
  EXPECT_EQ(ReadFile("lodex.par"), "old parameters\r\n");
  EXPECT_EQ(state_.SystemOrder, 3);
  // A parameter file that cannot be replaced is named in its turn.
  std::filesystem::create_directory(Path("ro"));
  state_.paths.parameter_file = Path("ro") / "lodex.par";
  std::filesystem::permissions(
      Path("ro"),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  a = AssembleScheme(state_);
  std::filesystem::permissions(Path("ro"), std::filesystem::perms::owner_all);
  if (getuid() != 0) {
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().kind, Error::Kind::kIo);
    EXPECT_EQ(Cp866ToUtf8(a.error().message),
              "Ошибка записи файла " + (Path("ro") / "lodex.par").string());
  }
}

}  // namespace
}  // namespace lodex
