/*
 * Checks the token parsers against tables of accepted and refused spellings, and ValueReader
 * against short texts held in strings, so no file is touched. The reader tests depend on the order
 * of their calls, as each read goes on where the last one stopped. Errors are checked by kind, by
 * line and, in one case, by the whole CP866 message.
 */
#include "common/value_reader.h"

#include <gtest/gtest.h>

#include "common/cp866.h"

namespace lodex {
namespace {

// The expected fractions carry the L suffix because the comparison is exact: 0.0025 rounded to
// double differs from the extended value that strtold returns.
TEST(ParseReal, Tokens) {
  struct Case {
    const char* token;
    bool ok;
    long double value;
  } cases[] = {
      {"2", true, 2},
      {"-1.5", true, -1.5L},
      {"+3", true, 3},
      {"0", true, 0},
      {"1.", true, 1},
      {".5", true, 0.5L},
      {"1e3", true, 1000},
      {"2.5E-0003", true, 0.0025L},
      {"-2.50000000000000E-0003", true, -0.0025L},
      {"1e-5000", true, 0},  // underflow reads as zero
      {"abc", false, 0},
      {"nan", false, 0},
      {"inf", false, 0},
      {"-Infinity", false, 0},
      {"0x10", false, 0},
      {"1e", false, 0},
      {"1.2.3", false, 0},
      {"e5", false, 0},
      {"-", false, 0},
      {"1,5", false, 0},
      {"1e99999", false, 0},
  };
  for (const Case& c : cases) {
    auto v = ParseReal(c.token);
    ASSERT_EQ(v.has_value(), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(*v, c.value) << c.token;
    }
  }
}

// Typed at a prompt, a decimal comma is the point; a file's "1,5" stays no
// number (above).
TEST(ParseTypedReal, DecimalCommaIsThePoint) {
  // "1,5,3" becomes "1.5.3" and fails at its second point; "," becomes a point without digits.
  struct Case {
    const char* token;
    bool ok;
    long double value;
  } cases[] = {
      {"1,5", true, 1.5L},  {"-2,5e-3", true, -0.0025L},
      {",25", true, 0.25L}, {"3", true, 3},
      {"1.5", true, 1.5L},  {"1,5,3", false, 0},
      {"1,5.3", false, 0},  {",", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    auto v = ParseTypedReal(c.token);
    ASSERT_EQ(v.has_value(), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(*v, c.value) << c.token;
    }
  }
}

TEST(ValueReader, SkipsBlanksCommentsAndBlankLines) {
  // The space after \x1a also ends the escape, which would otherwise take in the 8 as a hex digit.
  ValueReader r("  2 comment here\r\n\r\n\t\n-1.5E+0000\r\n 7\x1a 8\r\n",
                "f.dat");
  EXPECT_EQ(*r.ReadReal(AtEnd::kError), 2);
  EXPECT_EQ(*r.ReadReal(AtEnd::kError), -1.5L);
  EXPECT_EQ(*r.ReadInt(AtEnd::kError), 7);
  // Ctrl-Z ends the file although text follows.
  EXPECT_TRUE(r.AtEndOfFile());
  EXPECT_EQ(*r.ReadReal(AtEnd::kZero), 0);
  auto err = r.ReadReal(AtEnd::kError);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.error().kind, Error::Kind::kFormat);
}

TEST(ValueReader, ErrorsNameFileAndLine) {
  ValueReader r("1\r\n\r\n2\r\nabc\r\n", "lodex.dat");
  ASSERT_TRUE(r.ReadReal(AtEnd::kError).ok());
  ASSERT_TRUE(r.ReadReal(AtEnd::kError).ok());
  auto err = r.ReadReal(AtEnd::kError);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.error().line, 4);
  EXPECT_EQ(err.error().message,
            Cp866("Ошибка формата числа: lodex.dat, строка 4"));

  // Two full lines leave the counter at 3, and with no token to blame the error names that line.
  ValueReader end("1\r\n2\r\n", "lodex.dat");
  ASSERT_TRUE(end.ReadReal(AtEnd::kError).ok());
  ASSERT_TRUE(end.ReadReal(AtEnd::kError).ok());
  auto at_end = end.ReadReal(AtEnd::kError);
  ASSERT_FALSE(at_end.ok());
  EXPECT_EQ(at_end.error().line, 3);
}

TEST(ValueReader, IntegersRefuseFractions) {
  ValueReader r("8\n8.0\n", "x");
  EXPECT_EQ(*r.ReadInt(AtEnd::kError), 8);
  EXPECT_FALSE(r.ReadInt(AtEnd::kError).ok());
}

TEST(ValueReader, ReadLineKeepsBlanksAndDropsCr) {
  // ReadInt uses up the whole first line, so ReadLine starts at "Making".
  ValueReader r("5\r\nMaking Hello8 \r\nnext", "x");
  ASSERT_TRUE(r.ReadInt(AtEnd::kError).ok());
  EXPECT_EQ(r.ReadLine(), "Making Hello8 ");
  EXPECT_EQ(r.ReadLine(), "next");
  EXPECT_EQ(r.ReadLine(), "");
}

}  // namespace
}  // namespace lodex
