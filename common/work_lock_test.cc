#include "common/work_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/lock_holder.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

using std::chrono::milliseconds;

TEST(WorkLock, APartHeldElsewhereNamesItsHolderTheOtherPartIsFree) {
  TempDir dir;
  {
    LockHolder shell(dir.path(), WorkLock::Part::kShell);
    WorkLock lock(dir.path());
    Result<pid_t> second = lock.Take(WorkLock::Part::kShell, {});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, shell.pid());
    // A shell at its menu leaves lodex1 free to run by hand.
    Result<pid_t> work = lock.Take(WorkLock::Part::kWork, {});
    ASSERT_TRUE(work.ok());
    EXPECT_EQ(*work, 0);
  }
  // The holder's end lets the part go, however it ended.
  WorkLock lock(dir.path());
  EXPECT_EQ(*lock.Take(WorkLock::Part::kShell, {}), 0);
}

TEST(WorkLock, WaitsForAHolderThatLetsGoInTime) {
  TempDir dir;
  LockHolder run(dir.path(), WorkLock::Part::kWork, milliseconds(200));
  WorkLock lock(dir.path());
  Result<pid_t> taken = lock.Take(WorkLock::Part::kWork, milliseconds(5000));
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(*taken, 0);
}

// A lock file that is not a regular file is refused and left as it is; a
// directory that cannot hold one needs no lock.
TEST(WorkLock, SpecialLockFilesAndReadOnlyDirectories) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / std::string(kLockFileName);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  WorkLock fifo(dir.path());
  EXPECT_FALSE(fifo.Take(WorkLock::Part::kShell, {}).ok());
  EXPECT_TRUE(std::filesystem::is_fifo(path));
  std::filesystem::remove(path);
  std::filesystem::create_directory_symlink(dir.path(), path);
  WorkLock link(dir.path());
  EXPECT_FALSE(link.Take(WorkLock::Part::kShell, {}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  std::filesystem::remove(path);
  if (::geteuid() != 0) {
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_exec);
    WorkLock none(dir.path());
    Result<pid_t> taken = none.Take(WorkLock::Part::kShell, {});
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(*taken, 0);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace lodex
