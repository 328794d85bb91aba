#include "common/work_lock.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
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

// Takes `part` of the lock of `dir` in a child process, as `uid` when one
// is given: the holder's number (0: taken), or the error's message.
std::variant<pid_t, std::string> TakeAs(const std::filesystem::path& dir,
                                        WorkLock::Part part,
                                        std::optional<uid_t> uid) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 ||
                ::setuid(*uid) != 0)) {
      ::_exit(1);
    }
    WorkLock lock(dir);
    const Result<pid_t> taken = lock.Take(part, {});
    const std::string answer =
        taken.ok() ? std::to_string(*taken) : "error " + taken.error().message;
    if (::write(fds[1], answer.data(), answer.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  if (answer.empty() || answer.starts_with("error")) return answer;
  return static_cast<pid_t>(std::stol(answer));
}

// A lock file that the user may read but not write (another user's, 0644,
// in a shared directory) still keeps a second shell and a second run out,
// whoever holds the part: a user of the same kind or one who may write it.
// As root the readers are a user made for the test; otherwise the test's own
// user with the file made read-only (a writer is then no one).
TEST(WorkLock, ALockFileThatCannotBeWrittenStillLocks) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / std::string(kLockFileName);
  {
    WorkLock make(dir.path());
    ASSERT_EQ(*make.Take(WorkLock::Part::kWork, {}), 0);
  }
  const bool root = ::geteuid() == 0;
  std::optional<uid_t> reader;
  if (root) {
    constexpr uid_t kOwner = 65533;
    reader = 65532;
    ASSERT_EQ(::chown(path.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  } else {
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  }
  struct Case {
    const char* name;
    bool holder_writes;
    WorkLock::Part held;
    bool asker_writes;
    WorkLock::Part asked;
    bool refused;
  };
  using P = WorkLock::Part;
  const Case cases[] = {
      {"a reader's shell keeps another reader's out", false, P::kShell, false,
       P::kShell, true},
      {"a reader's run keeps another reader's out", false, P::kWork, false,
       P::kWork, true},
      {"a reader's shell leaves the work part free", false, P::kShell, false,
       P::kWork, false},
      {"a reader's run keeps a writer's out", false, P::kWork, true, P::kWork,
       true},
      {"a writer's shell keeps a reader's out", true, P::kShell, false,
       P::kShell, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.holder_writes || c.asker_writes) && !root) continue;
    LockHolder holder(dir.path(), c.held, std::chrono::seconds(10),
                      c.holder_writes ? std::nullopt : reader);
    const auto taken =
        TakeAs(dir.path(), c.asked, c.asker_writes ? std::nullopt : reader);
    ASSERT_TRUE(std::holds_alternative<pid_t>(taken))
        << std::get<std::string>(taken);
    EXPECT_EQ(std::get<pid_t>(taken), c.refused ? holder.pid() : 0);
  }
  // Free again once the holders are gone.
  const auto taken = TakeAs(dir.path(), P::kShell, reader);
  ASSERT_TRUE(std::holds_alternative<pid_t>(taken));
  EXPECT_EQ(std::get<pid_t>(taken), 0);
}

// Where the lock file can be neither written nor read, in a directory that
// the user may write, the lock is refused with the file and the reason, not
// skipped; only where nothing can be written at all is there no lock.
TEST(WorkLock, NoLockOnlyWhereNothingCanBeWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a lock file of another user";
  constexpr uid_t kUser = 65532;
  TempDir dir;
  const std::filesystem::path path = dir.path() / std::string(kLockFileName);
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  {
    WorkLock make(dir.path());
    ASSERT_EQ(*make.Take(WorkLock::Part::kWork, {}), 0);
  }
  ASSERT_EQ(::chown(path.c_str(), 65533, 65533), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const auto refused = TakeAs(dir.path(), WorkLock::Part::kShell, kUser);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(
      Cp866ToUtf8(std::get<std::string>(refused)),
      "error Ошибка записи файла " + path.string() + ": нет прав доступа");
  // A directory that the user may not write, without a lock file.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const auto none = TakeAs(dir.path(), WorkLock::Part::kShell, kUser);
  ASSERT_TRUE(std::holds_alternative<pid_t>(none));
  EXPECT_EQ(std::get<pid_t>(none), 0);
}

// A call of the lock that the fault fails: the `turn`-th call named `call`
// (counted from 1) gives `err`.
struct FailedCall {
  const char* call;
  int turn;
  int err;
};

// Fails the calls of `failed` in this process alone: a child forked since
// makes its calls as the system answers them.
void FailCalls(std::vector<FailedCall> failed) {
  const pid_t self = ::getpid();
  auto seen = std::make_shared<std::map<std::string, int>>();
  SetFileFaultForTesting([self, seen, failed](std::string_view call,
                                              const std::filesystem::path&) {
    if (::getpid() != self) return 0;
    const int turn = ++(*seen)[std::string(call)];
    for (const FailedCall& f : failed) {
      if (call == f.call && turn == f.turn) return f.err;
    }
    return 0;
  });
}

// A lock file (made by an earlier run) that cannot be opened or locked is
// told, with the file and the reason, and never counts as taken while it is
// not held; a refusal that the system means as "held for now" is tried
// again. Whether it is held is what another process finds.
TEST(WorkLock, AFailedOpenOrLockIsToldAndNeverTakenForGranted) {
  struct Case {
    const char* name;
    std::vector<FailedCall> failed;
    int reason;  // 0: taken
  };
  const Case cases[] = {
      {"neither a write nor a read open is allowed",
       {{"open", 1, EACCES}, {"open", 2, EACCES}},
       EACCES},
      {"only a read open is allowed", {{"open", 1, EACCES}}, 0},
      {"the lock is refused once (held for a moment)",
       {{"fcntl", 1, EACCES}},
       0},
      {"the lock fails (no locks left)", {{"fcntl", 1, ENOLCK}}, ENOLCK},
      {"the lock fails (I/O error)", {{"fcntl", 1, EIO}}, EIO},
      {"the flock of a read-only lock file fails",
       {{"open", 1, EACCES}, {"flock", 1, EIO}},
       EIO},
  };
  for (const WorkLock::Part part :
       {WorkLock::Part::kShell, WorkLock::Part::kWork}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (part == WorkLock::Part::kShell ? ", shell" : ", work"));
      TempDir dir;
      const std::filesystem::path path =
          dir.path() / std::string(kLockFileName);
      {
        WorkLock make(dir.path());
        ASSERT_EQ(*make.Take(part, {}), 0);
      }
      WorkLock lock(dir.path());
      FailCalls(c.failed);
      const Result<pid_t> taken = lock.Take(part, {});
      SetFileFaultForTesting(nullptr);
      if (c.reason == 0) {
        ASSERT_TRUE(taken.ok()) << Cp866ToUtf8(taken.error().message);
        EXPECT_EQ(*taken, 0);
      } else {
        ASSERT_FALSE(taken.ok()) << "holder " << *taken;
        EXPECT_EQ(taken.error().message, FileErrorText(FileAction::kWrite, path,
                                                       SystemReason(c.reason)));
      }
      const auto other = TakeAs(dir.path(), part, std::nullopt);
      ASSERT_TRUE(std::holds_alternative<pid_t>(other))
          << std::get<std::string>(other);
      EXPECT_EQ(std::get<pid_t>(other), c.reason == 0 ? ::getpid() : 0);
    }
  }
}

// A symbolic link at the lock file is refused, not followed, whether the
// lock file is opened for writing or, where that is not allowed, for
// reading: the file it names is neither locked nor made, and the link stays.
TEST(WorkLock, ALinkAtTheLockFileIsNeverFollowed) {
  struct Case {
    const char* name;
    bool target_exists;
    bool write_refused;
  };
  const Case cases[] = {
      {"a link to a file", true, false},
      {"a link to a missing file", false, false},
      {"a link to a file, opened for reading", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, elsewhere;
    const std::filesystem::path path = dir.path() / std::string(kLockFileName);
    const std::filesystem::path target = elsewhere.path() / "named";
    if (c.target_exists) elsewhere.Write("named", "kept");
    std::filesystem::create_symlink(target, path);
    if (c.write_refused) FailCalls({{"open", 1, EACCES}});
    WorkLock lock(dir.path());
    const Result<pid_t> taken = lock.Take(WorkLock::Part::kShell, {});
    SetFileFaultForTesting(nullptr);
    ASSERT_FALSE(taken.ok()) << "holder " << *taken;
    EXPECT_EQ(Cp866ToUtf8(taken.error().message),
              "Ошибка записи файла " + path.string() + ": это не обычный файл");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(std::filesystem::exists(target), c.target_exists);
    if (c.target_exists) {
      EXPECT_EQ(elsewhere.Read("named"), "kept");
    }
    // Nothing of this process holds the file the link names.
    const auto other =
        TakeAs(elsewhere.path(), WorkLock::Part::kShell, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<pid_t>(other));
    EXPECT_EQ(std::get<pid_t>(other), 0);
  }
}

}  // namespace
}  // namespace lodex
