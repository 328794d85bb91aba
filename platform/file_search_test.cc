/*
 * Exercises the file search against real files, directories and symbolic links in a temporary
 * tree. The fixture builds the directories, each test adds the files it needs, and the results are
 * compared with paths under the same root.
 */
#include "platform/file_search.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"
#include "gtest/gtest.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"cur", "p1", "p2", "cur/rel"}) {
      fs::create_directories(root_ / d);
    }
  }

  void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

  // Must stay declared before root_, which is initialised from it: members are initialised in
  // declaration order.
  TempDir temp_;
  const fs::path& root_ = temp_.path();
};

TEST_F(FileSearchTest, FindFileInLooksOnlyForAFileOfExactlyThatName) {
  Touch(root_ / "cur" / "lodex.dat");
  // A directory, a link to a file that is never created and a link to a real file separate "the
  // name exists" from "it leads to a regular file"; only the last of them counts as found.
  fs::create_directories(root_ / "cur" / "lodex.par");  // a directory
  fs::create_symlink(root_ / "p1" / "gone", root_ / "cur" / "dangling");
  Touch(root_ / "p1" / "real");
  fs::create_symlink(root_ / "p1" / "real", root_ / "cur" / "linked");
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"lodex.dat", true},  {"LODEX.DAT", false},     {"lodex.da", false},
      {"lodex.par", false}, {"dangling", false},      {"linked", true},
      {"", false},          {"rel/lodex.dat", false},
  };
  for (const Case& c : cases) {
    std::optional<fs::path> found = FindFileIn(root_ / "cur", c.name);
    EXPECT_EQ(found.has_value(), c.found) << c.name;
    if (found) {
      EXPECT_EQ(*found, root_ / "cur" / c.name);
    }
  }
}

TEST_F(FileSearchTest, FullPathHasNoDoubledSeparator) {
  Touch(root_ / "cur" / "lodex.ans");
  std::optional<fs::path> found =
      FindFileIn((root_ / "cur").string() + "/", "lodex.ans");
  ASSERT_TRUE(found);
  // Compared as strings on purpose: path comparison goes element by element and would treat a
  // doubled separator as equal to a single one.
  EXPECT_EQ(found->string(), (root_ / "cur" / "lodex.ans").string());
}

TEST_F(FileSearchTest, SplitSearchPathKeepsOrderAndResolvesRelativeEntries) {
  fs::path cur = root_ / "cur";
  // The five entries cover each kind: "/a" and "/b/c" stay as they are, "rel" is joined to the
  // current directory, and the empty entries between the double colon and after the last one both
  // become the current directory.
  std::vector<fs::path> dirs = SplitSearchPath("/a:rel::/b/c:", cur);
  std::vector<fs::path> expected = {"/a", cur / "rel", cur, "/b/c", cur};
  EXPECT_EQ(dirs, expected);
  EXPECT_TRUE(SplitSearchPath("", cur).empty());
}

TEST_F(FileSearchTest, CurrentDirectoryComesBeforeThePathInOrder) {
  fs::path cur = root_ / "cur";
  std::string path = (root_ / "p1").string() + ":" + (root_ / "p2").string();
  // Nothing has been created yet, so the search fails. Each file added below sits earlier in the
  // search order than the one before, p2, then p1, then the current directory, and so must take
  // over the result.
  EXPECT_FALSE(FindOnSearchPath("txview", cur, path));

  Touch(root_ / "p2" / "txview");
  EXPECT_EQ(FindOnSearchPath("txview", cur, path), root_ / "p2" / "txview");
  Touch(root_ / "p1" / "txview");
  EXPECT_EQ(FindOnSearchPath("txview", cur, path), root_ / "p1" / "txview");
  // Present in the current directory but not on the PATH: still found, and
  // found first.
  Touch(cur / "txview");
  EXPECT_EQ(FindOnSearchPath("txview", cur, path), cur / "txview");
  EXPECT_EQ(FindOnSearchPath("txview", cur, ""), cur / "txview");
}

TEST_F(FileSearchTest, RelativePathEntryIsTakenAgainstTheCurrentDirectory) {
  fs::path cur = root_ / "cur";
  Touch(cur / "rel" / "txview");
  // The first entry does not exist and must be passed over without ending the search. The file is
  // only in the subdirectory, so the look in the current directory itself cannot find it.
  EXPECT_EQ(FindOnSearchPath("txview", cur, "/nonexistent:rel"),
            cur / "rel" / "txview");
}

}  // namespace
}  // namespace lodex
