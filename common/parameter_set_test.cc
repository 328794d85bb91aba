/*
 * Checks the parameter set from disk to solver: saving and loading lodex.par in a temporary
 * directory, the limits on single values, the CP866 screen texts, and the initial vector picked
 * for each scheme variant. File tests go through a fixture that owns the directory, while the
 * others work on sets built in memory. Failed loads are judged by what is left in the set as well
 * as by the returned status.
 */
#include "common/parameter_set.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

class ParameterFileTest : public ::testing::Test {
 protected:
  // An ASSERT here returns from this helper only, so after a failed write the test is marked
  // failed but still runs on.
  void Write(const std::string& text) {
    ASSERT_TRUE(WriteFileAtomically(path_, text).ok());
  }
  // The order of these members matters: dir_ refers into temp_ and path_ is built from dir_, so
  // temp_ must be constructed first.
  TempDir temp_;
  const std::filesystem::path& dir_ = temp_.path();
  const std::filesystem::path path_ = dir_ / "lodex.par";
};

ParameterSet Sample() {
  ParameterSet s;
  for (int i = 1; i <= 20; ++i) s.Coefficients[i] = i / 3.0L;
  for (int i = 1; i <= 8; ++i) s.InitialValues[i] = -i / 7.0L;
  s.Times = {0, 0, 0.5L, 1.25L, 4};
  return s;
}

TEST_F(ParameterFileTest, SaveThenLoadKeepsFifteenDigits) {
  ASSERT_TRUE(SaveParameters(path_, Sample()).ok());
  const std::string text = *ReadWholeFile(path_);
  // Each line is 23 characters plus CR LF, so the 32 values take 800 bytes.
  EXPECT_EQ(text.size(), 32u * 25);
  EXPECT_EQ(text.substr(0, 25), " 3.33333333333333E-0001\r\n");
  ParameterSet back;
  ASSERT_TRUE(LoadParameters(path_, back).ok());
  for (int i = 1; i <= 20; ++i) {
    // The file keeps 15 significant digits, so thirds come back rounded; the ratio bounds the
    // relative error for large and small values alike.
    EXPECT_NEAR(
        static_cast<double>(back.Coefficients[i] / Sample().Coefficients[i]), 1,
        1e-14);
  }
  // Exact equality holds because 0.5, 1.25 and 4 have short decimal forms that are also exact in
  // binary.
  EXPECT_EQ(back.Times, Sample().Times);
}

TEST_F(ParameterFileTest, PartialReads) {
  std::string lines;
  for (int i = 1; i <= 31; ++i) lines += std::to_string(i) + " comment\r\n";
  Write(lines);
  ParameterSet s;
  // The 99 stands in the slot of the 32nd value, so the zero expected below can only come from the
  // loader.
  s.Times[4] = 99;
  // A short file is refused with the line it ends at; what it held stays.
  Status short_file = LoadParameters(path_, s);
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error().kind, Error::Kind::kFormat);
  EXPECT_EQ(Cp866ToUtf8(short_file.error().message),
            "Файл " + path_.filename().string() +
                " кончается в строке 32: прочитано чисел 31 из 32");
  EXPECT_EQ(s.Coefficients[20], 20);
  EXPECT_EQ(s.Times[3], 31);
  EXPECT_EQ(s.Times[4], 0);
  // The third literal is split because "\x1a1" would read as one longer hex escape. Its 1 follows
  // the 0x1A character and must not be counted as a value.
  for (const char* empty : {"", "\r\n\r\n",
                            "\x1a"
                            "1\r\n"}) {
    Write(empty);
    ParameterSet e = Sample();
    Status nothing = LoadParameters(path_, e);
    ASSERT_FALSE(nothing.ok());
    EXPECT_NE(Cp866ToUtf8(nothing.error().message).find("прочитано чисел 0"),
              std::string::npos);
    EXPECT_EQ(e.Coefficients[1], 0);
    EXPECT_EQ(e.Times[4], 0);
  }

  Write("1\r\n2\r\nabc\r\n4\r\n5\r\n");
  ParameterSet t = Sample();
  EXPECT_FALSE(LoadParameters(path_, t).ok());
  EXPECT_EQ(t.Coefficients[1], 1);
  EXPECT_EQ(t.Coefficients[2], 2);
  EXPECT_EQ(t.Coefficients[3], 0);
  EXPECT_EQ(t.Coefficients[4], 0);  // later values are 0 even though readable
  EXPECT_EQ(t.Times[4], 0);

  ParameterSet u;
  EXPECT_FALSE(LoadParameters(dir_ / "missing.par", u).ok());
}

TEST(ParameterLimits, Table) {
  ParameterSet s;
  s.Coefficients[1] = 0;
  EXPECT_TRUE(CoefficientValid(s, 1));
  s.Coefficients[1] = -1e-30L;
  EXPECT_FALSE(CoefficientValid(s, 1));
  s.Coefficients[20] = 0;
  EXPECT_FALSE(CoefficientValid(s, 20));  // T6 must be positive
  s.InitialValues[1] = kTwoPi;
  EXPECT_TRUE(InitialValueValid(s, 1));
  // Just past the bound: 6.2831853071796 exceeds kTwoPi by about 1.4e-14.
  s.InitialValues[6] = -6.2831853071796L;
  EXPECT_FALSE(InitialValueValid(s, 6));
  s.InitialValues[2] = -1;
  EXPECT_FALSE(InitialValueValid(s, 2));
  s.InitialValues[8] = -1e30L;
  EXPECT_TRUE(InitialValueValid(s, 8));
  s.Times = {0, 0, 2, 1, 3};
  EXPECT_TRUE(TimeValid(s, 1));
  EXPECT_TRUE(TimeValid(s, 2));
  EXPECT_FALSE(TimeValid(s, 3));  // t_t before t_r
  EXPECT_TRUE(TimeValid(s, 4));   // compared with t_t only
  s.Times = {0, 0, 0, 0, 0};
  EXPECT_FALSE(TimeValid(s, 2));  // t_r must be positive
}

TEST(ParameterTexts, LabelsAndDescriptions) {
  EXPECT_EQ(CoefficientLabel(1), "       k1   = ");
  EXPECT_EQ(CoefficientLabel(10), "       k10  =  ");
  EXPECT_EQ(CoefficientLabel(20), "       T6   =  ");
  EXPECT_EQ(InitialValueLabel(8), "     x8(t0) = ");
  EXPECT_EQ(TimeLabel(4), "     t_k =    ");
  for (int i = 1; i <= 20; ++i)
    EXPECT_EQ(CoefficientDescription(i).size(), 64u) << i;
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(InitialValueDescription(i).size(), 65u) << i;
  // CP866 takes one byte per character, so 24 characters of text and 41 blanks make 65.
  EXPECT_EQ(TimeDescription(2),
            Cp866(" Время окончания разгона") + std::string(41, ' '));
  EXPECT_EQ(CoefficientDescription(3),
            InitialValueDescription(3).substr(0, 0) +
                Cp866(" Коэффициент усиления электронного усилителя") +
                std::string(64 - 44, ' '));
}

TEST(SchemeInitialVector, EachVariantPicksItsStates) {
  ParameterSet set;
  // Ten times the index, so a value in x tells which state it came from: 40 is x4.
  for (int i = 1; i <= 8; ++i) set.InitialValues[i] = 10 * i;
  set.Coefficients[1] = 3;  // k1
  set.Times = {0, 0, 0.5L, 1, 2};
  std::array<long double, 13> x{};
  ASSERT_EQ(SchemeInitialVector(set, "Making Hello8", x), 8);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(x[i], 10 * i);
  ASSERT_EQ(SchemeInitialVector(set, "Making Hello6", x), 6);
  EXPECT_EQ((std::array<long double, 6>{x[1], x[2], x[3], x[4], x[5], x[6]}),
            (std::array<long double, 6>{10, 40, 50, 60, 70, 80}));
  ASSERT_EQ(SchemeInitialVector(set, "Making HelloS", x), 6);
  EXPECT_EQ(x[4], 60);
  // With x8 = 80, k1 = 3 and t_r = 0.5 this is -60 / pi * 0.5, about -9.55. The comparison is
  // exact, so the order of operations and the digits of pi must match the implementation.
  EXPECT_EQ(x[5], ((-80.0L * 3) / 4 / 3.141592653589793L) * 0.5L);
  EXPECT_EQ(x[6], 0);
  // Equation tasks and foreign markers name no variant.
  x.fill(7);
  EXPECT_EQ(SchemeInitialVector(set, "Making Wellcome", x), 0);
  // The trailing blank shows that a marker must match in full.
  EXPECT_EQ(SchemeInitialVector(set, "Making Hello8 ", x), 0);
  EXPECT_EQ(x[1], 7);
}

}  // namespace
}  // namespace lodex
