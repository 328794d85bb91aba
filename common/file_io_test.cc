#include "common/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/cp866.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

class FileIoTest : public ::testing::Test {
 protected:
  TempDir temp_;
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(FileIoTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  const auto path = dir_ / "lodex.par";
  ASSERT_TRUE(WriteFileAtomically(path, "old\r\n").ok());
  ASSERT_TRUE(WriteFileAtomically(path, "new\r\n").ok());
  EXPECT_EQ(*ReadWholeFile(path), "new\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FileIoTest, FailedWriteKeepsTheOldFile) {
  const auto path = dir_ / "lodex.mot";
  ASSERT_TRUE(WriteFileAtomically(path, "2\r\n").ok());
  {
    ScopedWriteFailureForTesting failing;
    EXPECT_FALSE(WriteFileAtomically(path, "3\r\n").ok());
    EXPECT_FALSE(AppendToFile(path, "x").ok());
  }
  EXPECT_EQ(*ReadWholeFile(path), "2\r\n");
  // A directory that does not exist fails with the system's reason.
  auto bad = WriteFileAtomically(dir_ / "no" / "f", "x");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("No such file"), std::string::npos);
}

// A message is CP866 like every text of the programs, the path within it
// too; the file itself stays named as the file system spells it.
TEST_F(FileIoTest, AFailureNamesAPathInCyrillicInTheMessagesCharacters) {
  const auto path = dir_ / "расчёт" / "отчёт.ans";
  // An operation that wrongly succeeds leaves an empty Error, which fails
  // the checks below.
  const Error failures[] = {ReadWholeFile(path).error(),
                            WriteFileAtomically(path, "x").error(),
                            AppendToFile(path, "x").error()};
  for (const Error& e : failures) {
    EXPECT_EQ(e.file, path.string());
    const std::string shown = Cp866ToUtf8(e.message);
    EXPECT_NE(shown.find(" " + path.string() + ": "), std::string::npos)
        << shown;
  }
}

TEST_F(FileIoTest, AppendAndRead) {
  const auto path = dir_ / "lodex.ans";
  ASSERT_TRUE(AppendToFile(path, "a").ok());
  ASSERT_TRUE(AppendToFile(path, "b").ok());
  EXPECT_EQ(*ReadWholeFile(path), "ab");
  EXPECT_FALSE(ReadWholeFile(dir_ / "missing").ok());
}

TEST(JoinPath, NoDoubledSeparator) {
  EXPECT_EQ(JoinPath("/", "lodex.mot"), "/lodex.mot");
  EXPECT_EQ(JoinPath("/home/u", "lodex.mot"), "/home/u/lodex.mot");
  EXPECT_EQ(JoinPath("/home/u/", "lodex.mot"), "/home/u/lodex.mot");
}

}  // namespace
}  // namespace lodex
