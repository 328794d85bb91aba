// The files shipped in data/ agree with the programs: the task file is what
// the editor's F2 writes for the shipped parameter file, and the picture
// carries a drawn line under every marked signal point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/parameter_set.h"
#include "common/task_file.h"
#include "scheme/scheme_task.h"
#include "toolkit/scheme_points.h"

namespace lodex {
namespace {

const std::filesystem::path kData = LODEX_DATA_DIR;

TEST(ShippedDataTest, TaskFileIsWhatF2WritesForTheParameterFile) {
  ParameterSet set;
  ASSERT_TRUE(LoadParameters(kData / "lodex.par", set).ok());
  ASSERT_FALSE(SinusoidalCondition(set)) << "the editor would change x5(t0)";
  Result<SchemeTask> task = FormSchemeTask(set);
  ASSERT_TRUE(task.ok()) << Cp866ToUtf8(task.error().message);
  Result<std::string> shipped = ReadWholeFile(kData / "lodex.dat");
  ASSERT_TRUE(shipped.ok());
  EXPECT_EQ(*shipped, FormatTaskFile(task->task));
  // F2 saves the parameter file as well: the shipped one is already so.
  EXPECT_EQ(task->parameters.Coefficients, set.Coefficients);
}

TEST(ShippedDataTest, EverySchemePointLiesOnADrawnLine) {
  Result<std::string> picture = ReadWholeFile(kData / "lodex.pic");
  ASSERT_TRUE(picture.ok());
  std::vector<std::string> lines;
  for (size_t start = 0; start < picture->size();) {
    size_t end = picture->find("\r\n", start);
    if (end == std::string::npos) end = picture->size();
    lines.push_back(picture->substr(start, end - start));
    start = end + 2;
  }
  // Drawn whole from the top of the screen by the curve selection, and
  // whole in the editor's 20-row area: at most 19 lines of 79 characters.
  EXPECT_LE(lines.size(), 19u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  for (int k = 1; k <= kSchemePointCount; ++k) {
    const size_t row = SchemePointRow(k) - 1, col = SchemePointCol(k) - 1;
    ASSERT_LT(row, lines.size()) << "point " << k;
    const char cell = col < lines[row].size() ? lines[row][col] : ' ';
    EXPECT_NE(cell, ' ') << "point " << k << " at column " << col + 1
                         << ", row " << row + 1 << " is blank: "
                         << Cp866ToUtf8(SchemePointDescription(k));
  }
}

}  // namespace
}  // namespace lodex
