/*
 * Checks the reading of graph tables, the choice of the settling curve and the time measured on
 * it. A table of cases feeds text to ReadGraphTable and compares either the error message or the
 * filled GraphTable, then runs SettlingTime on the same result. Two further tests cover the
 * placing of values by curve and point, and LoadGraphTable on a FIFO, a device, overlong files and
 * a missing file. Expected messages are built in CP866 or UTF-8 and compared as UTF-8, so that a
 * failure prints readable text.
 */
#include "viewer/graph_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

// Lines as the shell writes them: a leading blank, CR LF at the end.
std::string Table(std::initializer_list<std::string> lines) {
  // Adds just the CR LF. The leading blank has to be in the caller's strings, since the reader
  // drops the first character of a line.
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// A header and `count` points at times 1 to `count`, with values that cycle through 0 to 6. The
// largest value, 6, therefore first occurs at time 6. `after` is appended as it stands, so it must
// bring its own line ends.
std::string ManyPoints(int count, const std::string& after = "") {
  std::string out = Table({" t teta"});
  for (int i = 1; i <= count; ++i) {
    out += " " + std::to_string(i) + " " + std::to_string(i % 7) + "\r\n";
  }
  return out + after;
}

// One input and what reading it must give. With `error` set, the message is the only result
// compared; otherwise a field left out is still checked, against its zero or empty default. NamY
// is the exception: just the names listed are compared.
struct Case {
  const char* name = "";
  std::string content = "";
  std::optional<std::string> error = std::nullopt;  // when reading fails
  int Npoint = 0;
  int nGR = 0;
  std::string NamX = "";
  std::vector<std::string> NamY = {};
  long double MaxY = 0, MinY = 0, MaxYT = 0;
  int NDelt = 0;
  long double Tdelt = 0;
  long double last_time = 0;  // ArrX[Npoint]
};

// Spelled out here rather than taken from the reader, so a change to the message there must be
// repeated here.
std::string FewPoints(int n) {
  return Cp866(
             "Ошибка формирования файла lodex1.tab\nКоличество точек графиков "
             "=") +
         std::to_string(n) + "\n";
}

// `n` is the token's place in its line, counted from 1 with the time included, and `line` is the
// data line, header not counted. In the second data line " 1 1 2,5" the bad token gives n=3 and
// Npoint=2.
std::string NotANumber(int n, int line) {
  return Cp866("Ошибка чтения файла lodex1.tab n=") + std::to_string(n) +
         "\nNpoint=" + std::to_string(line) + "\n";
}

// One case to a few lines reads better than one field to a line.
// clang-format off
const std::vector<Case>& Cases() {
  // Some inputs hang on exact counts. In the 200-character case " 0 1 " takes 5 characters and the
  // 195 blanks fill the line to 200, so 99999 starts at the 201st and is not read; the last line
  // then has two values, which lowers nGR from 2 to 1. In the first-character case "12 5" reads as
  // 2 and 5, and "x3 4" as 3 and 4. Where the curve is inside the band from time 0 on, the
  // settling time is 0, the same as for a curve that never settles.
  static const std::vector<Case> cases = {
      {.name = "empty file", .content = "", .error = FewPoints(0)},
      {.name = "header only", .content = Table({" t teta"}), .error = FewPoints(0)},
      {.name = "one point",
       .content = Table({" t teta", " 0 1"}),
       .error = FewPoints(1)},
      {.name = "250 lines, only 200 read, the rest not even looked at",
       .content = ManyPoints(200, Table({" 201 bad"}) + ManyPoints(49)),
       .Npoint = 200, .nGR = 1, .NamX = "t", .NamY = {"teta"},
       .MaxY = 6, .MinY = 0, .MaxYT = 6, .NDelt = 1, .last_time = 200},
      {.name = "three names, two values: nGR from the last line",
       .content = Table({"  t  a  b  c", " 0 1 2", " 1 3 4"}),
       .Npoint = 2, .nGR = 2, .NamX = "t", .NamY = {"a", "b", "c"},
       .MaxY = 4, .MinY = 1, .MaxYT = 1, .last_time = 1},
      {.name = "all values equal",
       .content = Table({" t x", " 0 0", " 1 0", " 2 0"}),
       .Npoint = 3, .nGR = 1, .NamX = "t", .NamY = {"x"},
       .MaxY = 0, .MinY = 0, .MaxYT = 0, .last_time = 2},
      {.name = "all values negative: MaxY stays 0",
       .content = Table({" t x", " 0 -1", " 1 -3.5", " 2 -2"}),
       .Npoint = 3, .nGR = 1, .NamX = "t", .NamY = {"x"},
       .MaxY = 0, .MinY = -3.5L, .MaxYT = 0, .last_time = 2},
      {.name = "MaxYT is the first time of the largest value",
       .content = Table({" t x y", " 0 1 2", " 1 5 2", " 2 1 5"}),
       .Npoint = 3, .nGR = 2, .NamX = "t", .NamY = {"x", "y"},
       .MaxY = 5, .MinY = 1, .MaxYT = 1, .last_time = 2},
      {.name = "teta wins over an earlier alpha_o",
       .content = Table({" t alpha_o M_d teta", " 0 0 0 0.5", " 1 1 1 0.01"}),
       .Npoint = 2, .nGR = 3, .NamX = "t", .NamY = {"alpha_o", "M_d", "teta"},
       .MaxY = 1, .MinY = 0, .MaxYT = 1, .NDelt = 3, .Tdelt = 1, .last_time = 1},
      {.name = "the first teta wins over a later alpha_o",
       .content = Table({" t teta alpha_o", " 0 0.5 0", " 1 0.3 1"}),
       .Npoint = 2, .nGR = 2, .NamX = "t", .NamY = {"teta", "alpha_o"},
       .MaxY = 1, .MinY = 0, .MaxYT = 1, .NDelt = 1, .Tdelt = 0, .last_time = 1},
      {.name = "the last alpha_o, measured around 1",
       .content = Table({" t alpha_o x_alpha_o", " 0 5 0", " 1 5 0.5",
                         " 2 5 1.1", " 3 5 0.99", " 4 5 1.02"}),
       .Npoint = 5, .nGR = 2, .NamX = "t", .NamY = {"alpha_o", "x_alpha_o"},
       .MaxY = 5, .MinY = 0, .MaxYT = 0, .NDelt = 12, .Tdelt = 3, .last_time = 4},
      {.name = "the last stretch inside the band sets the time",
       .content = Table({" t teta", " 0 0.5", " 1 0.01", " 2 0.3", " 3 0.02",
                         " 4 -0.01", " 5 0"}),
       .Npoint = 6, .nGR = 1, .NamX = "t", .NamY = {"teta"},
       .MaxY = 0.5L, .MinY = -0.01L, .MaxYT = 0, .NDelt = 1, .Tdelt = 3,
       .last_time = 5},
      {.name = "the band's edge is inside, just beyond it is not",
       .content = Table({" t teta", " 0 1", " 1 0.025", " 2 -0.025"}),
       .Npoint = 3, .nGR = 1, .NamX = "t", .NamY = {"teta"},
       .MaxY = 1, .MinY = -0.025L, .NDelt = 1, .Tdelt = 1, .last_time = 2},
      {.name = "ending outside the band: not determined",
       .content = Table({" t teta", " 0 0", " 1 0.0251"}),
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"teta"},
       .MaxY = 0.0251L, .MinY = 0, .MaxYT = 1, .NDelt = 1, .Tdelt = 0,
       .last_time = 1},
      {.name = "inside from a first time of 0: not determined",
       .content = Table({" t teta", " 0 0.01", " 1 0", " 2 -0.02"}),
       .Npoint = 3, .nGR = 1, .NamX = "t", .NamY = {"teta"},
       .MaxY = 0.01L, .MinY = -0.02L, .MaxYT = 0, .NDelt = 1, .Tdelt = 0,
       .last_time = 2},
      {.name = "no settling curve",
       .content = Table({" t M_d", " 1 0", " 2 0"}),
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"M_d"},
       .MaxY = 0, .MinY = 0, .NDelt = 0, .Tdelt = 0, .last_time = 2},
      {.name = "a token that is not a number",
       .content = Table({" t a b", " 0 1 2", " 1 1 2,5"}),
       .error = NotANumber(3, 2)},
      {.name = "a time that is not a number",
       .content = Table({" t a", " 0 1", " 1 1", " x 1"}),
       .error = NotANumber(1, 3)},
      {.name = "a number beyond the 48-bit range is not a number",
       .content = Table({" t a", " 0 1e39"}),
       .error = NotANumber(2, 1)},
      {.name = "the first character of a line is never part of a token",
       .content = Table({"Xt teta", "12 5", "x3 4"}),
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"teta"},
       .MaxY = 5, .MinY = 4, .MaxYT = 2, .NDelt = 1, .last_time = 3},
      {.name = "tabs and control characters separate tokens",
       .content = Table({" t\ta", " 0\t1\x01", " 1\t2"}),
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"a"},
       .MaxY = 2, .MinY = 1, .MaxYT = 1, .last_time = 1},
      {.name = "more than 6 curves: the first 6, the rest not read",
       .content = Table({" t a b c d e f g h", " 0 1 2 3 4 5 6 x y",
                         " 1 1 2 3 4 5 6 x y"}),
       .Npoint = 2, .nGR = 6, .NamX = "t", .NamY = {"a", "b", "c", "d", "e", "f"},
       .MaxY = 6, .MinY = 1, .MaxYT = 0, .last_time = 1},
      {.name = "long names are cut to 20 characters, the time's to 21",
       .content = Table({" time_heading_1234567890 curve_name_abcdefghijkl",
                         " 0 1", " 1 2"}),
       .Npoint = 2, .nGR = 1, .NamX = "time_heading_12345678",
       .NamY = {"curve_name_abcdefghi"},
       .MaxY = 2, .MinY = 1, .MaxYT = 1, .last_time = 1},
      {.name = "lines without a token are no points",
       .content = Table({" t a", " 0 1", "", " 1 2", "   ", ""}),
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"a"},
       .MaxY = 2, .MinY = 1, .MaxYT = 1, .last_time = 1},
      {.name = "LF line ends and a Ctrl-Z end of file",
       .content = " t a\n 0 1\n 1 2\n\x1A 2 bad\n",
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"a"},
       .MaxY = 2, .MinY = 1, .MaxYT = 1, .last_time = 1},
      {.name = "a line is read to its 200th character only",
       .content = Table({" t a b", " 0 1 " + std::string(195, ' ') + "99999"}) +
                  Table({" 1 1 " + std::string(195, ' ') + "2"}),
       .Npoint = 2, .nGR = 1, .NamX = "t", .NamY = {"a", "b"},
       .MaxY = 1, .MinY = 1, .MaxYT = 0, .last_time = 1},
  };
  // The vector is static, so the reference stays valid after the return.
  return cases;
}
// clang-format on

TEST(GraphTableTest, ReadingAndSettling) {
  for (const Case& c : Cases()) {
    // Names the case in a failure message, since the checks below are shared by the whole table.
    SCOPED_TRACE(c.name);
    Result<GraphTable> read = ReadGraphTable(c.content);
    if (c.error) {
      // A failed ASSERT leaves the test function, so the cases after it do not run; a failed
      // EXPECT lets them go on.
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(Cp866ToUtf8(read.error().message), Cp866ToUtf8(*c.error));
      // There is no table to look at after an error.
      continue;
    }
    ASSERT_TRUE(read.ok()) << Cp866ToUtf8(read.error().message);
    const GraphTable& t = *read;
    EXPECT_EQ(t.Npoint, c.Npoint);
    EXPECT_EQ(t.nGR, c.nGR);
    EXPECT_EQ(t.NamX, c.NamX);
    // The case lists names from 0 and the table from 1. A case may list more names than its nGR: a
    // short last line lowers nGR but leaves NamY filled.
    for (size_t i = 0; i < c.NamY.size(); ++i)
      EXPECT_EQ(t.NamY[i + 1], c.NamY[i]);
    // The expected number is rounded through Real48 as well. Without that, a value such as 0.0251,
    // which 40 bits cannot hold exactly, would differ from the stored one.
    EXPECT_EQ(static_cast<long double>(t.MaxY), Real48(c.MaxY));
    EXPECT_EQ(static_cast<long double>(t.MinY), Real48(c.MinY));
    EXPECT_EQ(static_cast<long double>(t.MaxYT), Real48(c.MaxYT));
    EXPECT_EQ(t.NDelt, c.NDelt);
    EXPECT_EQ(static_cast<long double>(SettlingTime(t)), Real48(c.Tdelt));
    // Npoint serves as the index, so this also shows that the last point landed in the slot the
    // count names.
    EXPECT_EQ(static_cast<long double>(t.ArrX[t.Npoint]), Real48(c.last_time));
  }
}

TEST(GraphTableTest, ValuesArePlacedByCurveAndPoint) {
  Result<GraphTable> read =
      ReadGraphTable(Table({" t a b", " 0.5 1.25 -2", " 1.5 3 4e-1"}));
  ASSERT_TRUE(read.ok());
  const GraphTable& t = *read;
  // 0.5, 1.5, 1.25, -2 and 3 are exact in 40 bits, so plain literals will do. 0.4 is not, so its
  // check rounds the expected value first.
  EXPECT_EQ(t.ArrX[1], 0.5L);
  EXPECT_EQ(t.ArrX[2], 1.5L);
  EXPECT_EQ(t.ArrY[1][1], 1.25L);
  // Curve first, then point: swapped indexes would give 3 here and -2 in the next check.
  EXPECT_EQ(t.ArrY[2][1], -2.0L);
  EXPECT_EQ(t.ArrY[1][2], 3.0L);
  EXPECT_EQ(static_cast<long double>(t.ArrY[2][2]), Real48(0.4L));
}

// The file as the viewer finds it: a FIFO or an endless device ends the
// viewer at once with the message of an empty table; a file longer than any
// table is read as far as the viewer's lines go, and must hold them whole.
TEST(GraphTableTest, LoadingStopsAtTheLinesTheViewerReads) {
  TempDir dir;
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // The device never ends and holds no line end, so the read stops at the limit and no whole line
  // is left: 0 points.
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  // The message up to the count, which the checks below append.
  const std::string empty =
      "Ошибка формирования файла lodex1.tab\nКоличество точек графиков =";
  for (const char* name : {"fifo", "zero"}) {
    Result<GraphTable> t = LoadGraphTable(dir / name);
    ASSERT_FALSE(t.ok()) << name;
    EXPECT_EQ(Cp866ToUtf8(t.error().message), empty + "0\n") << name;
  }
  // 300 points of 900 bytes a line: past the limit, but the 200 read fit.
  const std::string pad(890, ' ');
  // A line takes 898 to 900 bytes, depending on the digits of its time. The header and 200 points
  // come to 179901 bytes, inside the limit of 201 * 1024 = 205824, while 300 points run past it.
  std::string long_lines = Table({" t teta"});
  for (int i = 1; i <= 300; ++i) {
    long_lines += " " + std::to_string(i) + " 0.5" + pad + "\r\n";
  }
  // Guards the premise: a file within the limit would not be cut, and the test would miss the path
  // it is for.
  ASSERT_GT(long_lines.size(), kGraphTableLimit);
  dir.Write("long", long_lines);
  Result<GraphTable> t = LoadGraphTable(dir / "long");
  ASSERT_TRUE(t.ok()) << t.error().message;
  EXPECT_EQ(t->Npoint, kMaxPoints);
  EXPECT_EQ(t->ArrX[kMaxPoints], 200.0L);
  // Lines of about 1100 bytes: the limit cuts the table before its 200th
  // point, and the points of the whole lines before the cut are counted.
  std::string too_long = Table({" t teta"});
  // At 1098 to 1100 bytes a line, the limit falls inside the 188th point, which leaves 187 whole
  // ones.
  for (int i = 1; i <= 300; ++i) {
    too_long +=
        " " + std::to_string(i) + " 0.5" + std::string(1090, ' ') + "\r\n";
  }
  dir.Write("too_long", too_long);
  t = LoadGraphTable(dir / "too_long");
  ASSERT_FALSE(t.ok());
  // Repeats the cut on the text itself, so the expected count follows kGraphTableLimit if that
  // changes. One line end is taken off for the header.
  const std::string inside = too_long.substr(0, kGraphTableLimit);
  const int whole =
      static_cast<int>(std::count(inside.begin(), inside.end(), '\n')) - 1;
  // With 200 whole points or more the table would load, and the message below would never come.
  ASSERT_LT(whole, kMaxPoints);
  EXPECT_EQ(Cp866ToUtf8(t.error().message),
            empty + std::to_string(whole) + "\n");
  // A file that cannot be opened keeps its own error kind and is not reported as a table of 0
  // points, unlike the FIFO above.
  EXPECT_EQ(LoadGraphTable(dir / "missing").error().kind, Error::Kind::kIo);
}

}  // namespace
}  // namespace lodex
