#include "common/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/cp866.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

// The user that the cases needing an unprivileged writer run as when the
// tests run as root (who may write into any directory).
constexpr uid_t kNobody = 65534;

class FileIoTest : public ::testing::Test {
 protected:
  // Names in the directory that the writer's temporaries would have.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(kTemporaryPrefix)) found.push_back(name);
    }
    return found;
  }

  TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

void Put(const fs::path& p, const std::string& content) {
  ASSERT_TRUE(WriteFileAtomically(p, content).ok()) << p;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Runs `write` in a child process as `uid`, for what only an unprivileged
// writer meets; the child reports the error message through a pipe.
Status RunAs(uid_t uid, const std::function<Status()>& write) {
  int fds[2];
  if (::pipe(fds) != 0) return Error{Error::Kind::kIo, "pipe", "", 0};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    const Status s = write();
    const std::string& m = s.ok() ? std::string() : s.error().message;
    if (::write(fds[1], m.data(), m.size()) < 0) ::_exit(4);
    ::_exit(s.ok() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    message.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) return Status::Ok();
  return Error{Error::Kind::kIo, message, "", 0};
}

// Every kind of thing the target's name may stand for. The writer replaces
// regular files, writes through links and refuses the rest, each time
// leaving no temporary file and, on refusal, the node as it was.
TEST_F(FileIoTest, AtomicWriteOnEveryKindOfTarget) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;  // makes dir/"target"
    bool written;
    mode_t mode;  // the written file's permission bits, 0: not checked
    bool unprivileged = false;
    bool device = false;  // needs the right to make device nodes
  };
  const mode_t fresh = 0666 & ~Umask();
  const std::vector<Case> cases = {
      // The temporary is made 0600; a rewrite that kept that would show here.
      {"regular",
       [](const fs::path& d) {
         Put(d / "target", "old");
         fs::permissions(d / "target",
                         fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::others_read);
       },
       true, 0644},
      {"missing", [](const fs::path&) {}, true, fresh},
      {"mode 600 kept",
       [](const fs::path& d) {
         Put(d / "target", "old");
         fs::permissions(d / "target",
                         fs::perms::owner_read | fs::perms::owner_write);
       },
       true, 0600},
      {"link to a file",
       [](const fs::path& d) {
         Put(d / "real", "old");
         fs::create_symlink("real", d / "target");
       },
       true, 0},
      {"link to a missing file",
       [](const fs::path& d) { fs::create_symlink("real", d / "target"); },
       true, fresh},
      // The null device under another name: what CURVEX_PNG=/dev/null is.
      {"character device",
       [](const fs::path& d) {
         ::mknod((d / "target").c_str(), S_IFCHR | 0666, makedev(1, 3));
       },
       false, 0, false, true},
      {"FIFO",
       [](const fs::path& d) {
         ASSERT_EQ(::mkfifo((d / "target").c_str(), 0644), 0);
       },
       false, 0},
      {"link to a FIFO",
       [](const fs::path& d) {
         ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
         fs::create_symlink("fifo", d / "target");
       },
       false, 0},
      {"directory",
       [](const fs::path& d) { fs::create_directory(d / "target"); }, false, 0},
      {"read-only directory",
       [](const fs::path& d) {
         Put(d / "target", "old");
         fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
       },
       false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const fs::path dir = work.path() / "d";
    fs::create_directory(dir);
    const bool as_nobody = c.unprivileged && ::geteuid() == 0;
    if (as_nobody) {
      ASSERT_EQ(::chown(work.path().c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    }
    c.make(dir);
    const fs::path target = dir / "target";
    if (c.device && !fs::exists(target)) {
      std::cout << "skipped without the right to make device nodes\n";
      continue;
    }
    const fs::file_type before = fs::symlink_status(target).type();
    const fs::file_type pointed = fs::status(target).type();
    const auto write = [&] { return WriteFileAtomically(target, "new\r\n"); };
    const Status s = as_nobody ? RunAs(kNobody, write) : write();
    fs::permissions(dir, fs::perms::owner_all);

    EXPECT_EQ(s.ok(), c.written) << (s.ok() ? "" : s.error().message);
    if (c.written) {
      EXPECT_EQ(*ReadWholeFile(target), "new\r\n");
      if (c.mode != 0) {
        EXPECT_EQ(ModeOf(fs::canonical(target)) & 07777, c.mode);
      }
    } else {
      const std::string& m = s.error().message;
      EXPECT_NE(m.find(target.string()), std::string::npos) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
      EXPECT_EQ(fs::status(target).type(), pointed);
      if (fs::is_regular_file(target)) {
        EXPECT_EQ(*ReadWholeFile(target), "old");
      }
    }
    // A link stays a link; nothing else changes its kind.
    const fs::file_type after = fs::symlink_status(target).type();
    if (before != fs::file_type::not_found) {
      EXPECT_EQ(after, before);
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(kTemporaryPrefix))
          << e.path();
    }
  }
}

TEST_F(FileIoTest, RewriteKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  const fs::path path = dir_ / "lodex.mot";
  ASSERT_TRUE(WriteFileAtomically(path, "1\r\n").ok());
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "2\r\n").ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}

TEST_F(FileIoTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  const auto path = dir_ / "lodex.par";
  ASSERT_TRUE(WriteFileAtomically(path, "old\r\n").ok());
  ASSERT_TRUE(WriteFileAtomically(path, "new\r\n").ok());
  EXPECT_EQ(*ReadWholeFile(path), "new\r\n");
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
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
  EXPECT_NE(bad.error().message.find(Cp866("нет такого файла")),
            std::string::npos);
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

// A file-size limit stops the write part-way, as a full disk does: with
// SIGXFSZ ignored the write fails, the rewrite leaves the old file and no
// temporary, and the append takes back what it had added.
TEST_F(FileIoTest, WriteCutByFileSizeLimitLosesNothing) {
  const fs::path whole = dir_ / "lodex.mot";
  const fs::path report = dir_ / "lodex.ans";
  ASSERT_TRUE(WriteFileAtomically(whole, "2\r\n").ok());
  ASSERT_TRUE(WriteFileAtomically(report, "header\r\n").ok());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    const std::string big(10000, 'x');
    const Status w = WriteFileAtomically(whole, big);
    if (w.ok() || w.error().message.find(Cp866("файл слишком велик")) ==
                      std::string::npos) {
      ::_exit(11);
    }
    if (AppendToFile(report, big).ok()) ::_exit(12);
    ::_exit(0);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus)) << "signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(*ReadWholeFile(whole), "2\r\n");
  EXPECT_EQ(*ReadWholeFile(report), "header\r\n");
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FileIoTest, AppendRefusesWhatIsNotARegularFile) {
  const auto path = dir_ / "lodex.ans";
  ASSERT_TRUE(AppendToFile(path, "a").ok());
  ASSERT_TRUE(AppendToFile(path, "b").ok());
  EXPECT_EQ(*ReadWholeFile(path), "ab");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  const Status s = AppendToFile(dir_ / "fifo", "x");  // would block if opened
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message.find(Cp866("это не обычный файл")),
            std::string::npos);
}

// Readers never wait on a FIFO nor read a device without end.
TEST_F(FileIoTest, ReadRefusesWhatIsNotARegularFileAndStopsAtItsLimit) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  for (const fs::path& p : {dir_ / "fifo", dir_ / "zero"}) {
    auto r = ReadFilePrefix(p, 100);
    ASSERT_FALSE(r.ok()) << p;
    EXPECT_EQ(r.error().kind, Error::Kind::kFormat) << p;
  }
  for (const fs::path& p : {dir_ / "missing", fs::path(dir_)}) {
    EXPECT_EQ(ReadFilePrefix(p, 100).error().kind, Error::Kind::kIo) << p;
  }
  temp_.Write("f", "12345");
  for (const auto& [limit, bytes, cut] :
       std::vector<std::tuple<size_t, std::string, bool>>{
           {4, "1234", true}, {5, "12345", false}, {9, "12345", false}}) {
    auto r = ReadFilePrefix(dir_ / "f", limit);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->bytes, bytes) << limit;
    EXPECT_EQ(r->cut, cut) << limit;
  }
}

// A writer killed before its rename leaves its temporary; the next run
// removes those of writers that are gone, in either form of the name, and
// leaves a living writer's and another user's.
TEST_F(FileIoTest, StaleTemporariesOfDeadWritersAreRemoved) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string prefix(kTemporaryPrefix);
  const std::string stale = prefix + std::to_string(dead) + ".lodex.mot";
  const std::string stale_random =
      prefix + std::to_string(dead) + ".Ab3dE9.lodex.mot";
  const std::string living =
      prefix + std::to_string(::getppid()) + ".Ab3dE9.lodex.mot";
  const std::string other = prefix + std::to_string(dead) + ".Ab3dE9.lodex.dat";
  const std::string others =
      prefix + std::to_string(dead) + ".Zz9Zz9.lodex.mot";
  for (const std::string& name : {stale, stale_random, living, other, others}) {
    temp_.Write(name, "x");
  }
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / others).c_str(), kNobody, kNobody), 0);
  }
  RemoveStaleTemporaries({dir_ / "lodex.mot"});
  EXPECT_FALSE(temp_.Has(stale));
  EXPECT_FALSE(temp_.Has(stale_random));
  EXPECT_TRUE(temp_.Has(living));
  EXPECT_TRUE(temp_.Has(other));  // not a temporary of the files named
  EXPECT_EQ(temp_.Has(others), root);
}

// A set of replacements goes in whole: a SIGTERM that comes at the first
// rename ends the process only after the last, and a set that is not
// committed leaves every file and no temporary.
void RaiseAtRename(std::string_view what, const fs::path&) {
  if (what == "rename") ::raise(SIGTERM);
}

TEST_F(FileIoTest, StagedFilesGoInWholeOrNotAtAll) {
  const std::vector<fs::path> files = {dir_ / "lodex.mot", dir_ / "lodex.ans",
                                       dir_ / "lodex.fig"};
  for (const fs::path& f : files) Put(f, "old\r\n");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StagedFiles set;
    for (const fs::path& f : files) {
      if (!set.Stage(f, "new\r\n").ok()) ::_exit(3);
    }
    SetFileOperationHookForTesting(RaiseAtRename);
    (void)set.Commit();
    ::_exit(0);  // not reached: the held SIGTERM ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  for (const fs::path& f : files)
    EXPECT_EQ(temp_.Read(f.filename()), "new\r\n");
  EXPECT_TRUE(Temporaries().empty());

  {
    StagedFiles set;
    ASSERT_TRUE(set.Stage(files[0], "other\r\n").ok());
    ASSERT_TRUE(set.Stage(files[1], "other\r\n").ok());
    // A third that cannot be staged: the set is given up.
    EXPECT_FALSE(set.Stage(dir_ / "none" / "lodex.fig", "x").ok());
  }
  for (const fs::path& f : files)
    EXPECT_EQ(temp_.Read(f.filename()), "new\r\n");
  EXPECT_TRUE(Temporaries().empty());
}

TEST(JoinPath, NoDoubledSeparator) {
  EXPECT_EQ(JoinPath("/", "lodex.mot"), "/lodex.mot");
  EXPECT_EQ(JoinPath("/home/u", "lodex.mot"), "/home/u/lodex.mot");
  EXPECT_EQ(JoinPath("/home/u/", "lodex.mot"), "/home/u/lodex.mot");
}

// The products of a command are put in place whole: through links, keeping
// the old file's mode, not at all over what is no regular file, and not at
// all when the bytes are already there (an unchanged file is not
// rewritten).
TEST_F(FileIoTest, MoveFileInPlaceKeepsModeFollowsLinksAndSkipsTheSame) {
  const fs::path target = dir_ / "lodex.tab";
  const fs::path product = dir_ / "product";
  ASSERT_TRUE(WriteFileAtomically(target, "old\r\n").ok());
  fs::permissions(target, fs::perms(0640));
  ASSERT_TRUE(WriteFileAtomically(product, "new\r\n").ok());
  ASSERT_TRUE(MoveFileInPlace(product, target).ok());
  EXPECT_EQ(*ReadWholeFile(target), "new\r\n");
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  EXPECT_FALSE(fs::exists(product));

  // The same bytes: the old file stays, inode and all.
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  ASSERT_TRUE(WriteFileAtomically(product, "new\r\n").ok());
  ASSERT_TRUE(MoveFileInPlace(product, target).ok());
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Through a link its target is replaced, the link stays.
  const fs::path link = dir_ / "lodex1.tab";
  fs::create_symlink(target, link);
  ASSERT_TRUE(WriteFileAtomically(product, "linked\r\n").ok());
  ASSERT_TRUE(MoveFileInPlace(product, link).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(*ReadWholeFile(target), "linked\r\n");

  // A FIFO is refused and stays; so does the product.
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomically(product, "x").ok());
  const Status refused = MoveFileInPlace(product, fifo);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find(Cp866("это не обычный файл")),
            std::string::npos);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::exists(product));
  EXPECT_TRUE(Temporaries().empty());
}

// A report extended by a later run: its old bytes then the new ones, whole,
// or under a write failure the old file alone.
TEST_F(FileIoTest, AppendAtomicallyExtendsWholeOrNotAtAll) {
  const fs::path report = dir_ / "lodex.ans";
  ASSERT_TRUE(AppendAtomically(report, "first\r\n").ok());
  const std::string big(300000, 'x');
  ASSERT_TRUE(AppendAtomically(report, big).ok());
  EXPECT_EQ(*ReadWholeFile(report), "first\r\n" + big);
  {
    ScopedWriteFailureForTesting failing;
    EXPECT_FALSE(AppendAtomically(report, "lost").ok());
  }
  EXPECT_EQ(ReadWholeFile(report)->size(), 7 + big.size());
  fs::remove(report);
  fs::create_directory(report);
  EXPECT_FALSE(AppendAtomically(report, "x").ok());
  EXPECT_TRUE(fs::is_directory(report));
  EXPECT_TRUE(Temporaries().empty());
}

// The copies a command works on: a regular file's bytes; a special file at
// the source is refused without waiting on it.
TEST_F(FileIoTest, CopyFileAtomicallyCopiesRegularFilesOnly) {
  const fs::path from = dir_ / "lodex.dat";
  ASSERT_TRUE(WriteFileAtomically(from, "task\r\n").ok());
  ASSERT_TRUE(CopyFileAtomically(from, dir_ / "copy").ok());
  EXPECT_EQ(*ReadWholeFile(dir_ / "copy"), "task\r\n");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(CopyFileAtomically(dir_ / "fifo", dir_ / "copy").ok());
  EXPECT_FALSE(CopyFileAtomically(dir_ / "missing", dir_ / "copy").ok());
  EXPECT_EQ(*ReadWholeFile(dir_ / "copy"), "task\r\n");
}

TEST_F(FileIoTest, RemoveFileLeavesWhatIsNotAFileOfOurs) {
  ASSERT_TRUE(WriteFileAtomically(dir_ / "lodex.fmt", "f").ok());
  EXPECT_TRUE(RemoveFile(dir_ / "lodex.fmt").ok());
  EXPECT_FALSE(fs::exists(dir_ / "lodex.fmt"));
  EXPECT_TRUE(RemoveFile(dir_ / "lodex.fmt").ok());  // missing: no error
  ASSERT_EQ(::mkfifo((dir_ / "lodex.fmz").c_str(), 0644), 0);
  fs::create_directory(dir_ / "lodex1.fmt");
  for (const char* name : {"lodex.fmz", "lodex1.fmt"}) {
    EXPECT_FALSE(RemoveFile(dir_ / name).ok());
    EXPECT_TRUE(fs::exists(dir_ / name));
  }
}

// The reasons a user meets most, in Russian, each with the operation and
// the file.
TEST(FileErrorText, NamesTheOperationTheFileAndTheReason) {
  struct Case {
    int err;
    const char* reason;
  } cases[] = {{ENOSPC, "нет места на диске"},
               {EFBIG, "файл слишком велик"},
               {EROFS, "файловая система только для чтения"},
               {EACCES, "нет прав доступа"},
               {EISDIR, "это каталог"},
               {ENOENT, "нет такого файла или каталога"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp866ToUtf8(FileErrorText(FileAction::kWrite, "/w/lodex.mot",
                                        SystemReason(c.err))),
              std::string("Ошибка записи файла /w/lodex.mot: ") + c.reason);
  }
  EXPECT_EQ(Cp866ToUtf8(FileErrorText(FileAction::kRead, "lodex.ans")),
            "Ошибка чтения файла lodex.ans");
  // A rare one keeps the system's words and its number.
  EXPECT_NE(SystemReason(EXDEV).find("18"), std::string::npos);
}

// A user who is neither the tests' one nor the directories' owner.
constexpr uid_t kOther = 65533;

// The writers that put bytes at a working file, each as a case of the tests
// below: `prepare` makes what the writer takes its bytes from, `write` puts
// them at the target, which then holds `expected` when it held "old\r\n".
struct Writer {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  std::function<Status(const fs::path& dir, const fs::path& target)> write;
  std::string expected;
};

std::vector<Writer> Writers() {
  const auto nothing = [](const fs::path&) {};
  return {
      {"WriteFileAtomically", nothing,
       [](const fs::path&, const fs::path& t) {
         return WriteFileAtomically(t, "new\r\n");
       },
       "new\r\n"},
      {"AppendAtomically", nothing,
       [](const fs::path&, const fs::path& t) {
         return AppendAtomically(t, "more\r\n");
       },
       "old\r\nmore\r\n"},
      {"AppendToFile", nothing,
       [](const fs::path&, const fs::path& t) {
         return AppendToFile(t, "more\r\n");
       },
       "old\r\nmore\r\n"},
      {"CopyFileAtomically",
       [](const fs::path& d) { Put(d / "source", "new\r\n"); },
       [](const fs::path& d, const fs::path& t) {
         return CopyFileAtomically(d / "source", t);
       },
       "new\r\n"},
      {"MoveFileInPlace",
       [](const fs::path& d) { Put(d / "product", "new\r\n"); },
       [](const fs::path& d, const fs::path& t) {
         return MoveFileInPlace(d / "product", t);
       },
       "new\r\n"},
  };
}

std::string ReadOrEmpty(const fs::path& p) {
  Result<std::string> r = ReadWholeFile(p);
  return r.ok() ? *r : std::string();
}

// The attack of a shared directory: another user plants a link at a working
// file, naming a private file of the user's. Only a link of the user's own
// or of the directory's owner is written through; another user's is refused
// with the working file's name and the reason, the private file and the
// link stay as they were, and no temporary is left.
TEST_F(FileIoTest, OnlyLinksOfTheUserOrTheDirectorysOwnerAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link away";
  struct Case {
    const char* name;
    uid_t dir_owner;
    uid_t link_owner;
    bool chain;  // the user's own link leads to the planted one
    bool followed;
  };
  const Case cases[] = {
      {"the user's own link", 0, 0, false, true},
      {"the directory owner's link", kNobody, kNobody, false, true},
      {"another user's link", 0, kOther, false, false},
      {"another user's link in the owner's directory", kNobody, kOther, false,
       false},
      {"another user's link behind the user's own", 0, kOther, true, false},
  };
  for (const Case& c : cases) {
    for (const Writer& w : Writers()) {
      SCOPED_TRACE(std::string(c.name) + ", " + w.name);
      TempDir work;
      const fs::path shared = work.path() / "shared";
      ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
      ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
      const fs::path secret = work.path() / "secret";
      Put(secret, "old\r\n");
      ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
      const fs::path planted = shared / (c.chain ? "planted" : "lodex.fig");
      ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
      ASSERT_EQ(::lchown(planted.c_str(), c.link_owner, c.link_owner), 0);
      const fs::path target = shared / "lodex.fig";
      if (c.chain) {
        ASSERT_EQ(::symlink("planted", target.c_str()), 0);
      }
      w.prepare(work.path());

      const Status s = w.write(work.path(), target);
      EXPECT_EQ(s.ok(), c.followed) << (s.ok() ? "" : s.error().message);
      EXPECT_EQ(ReadOrEmpty(secret), c.followed ? w.expected : "old\r\n");
      EXPECT_TRUE(fs::is_symlink(target));
      if (!c.followed) {
        const std::string shown = Cp866ToUtf8(s.error().message);
        EXPECT_NE(shown.find("Ошибка записи файла " + target.string() +
                             ": символическая ссылка другого пользователя"),
                  std::string::npos)
            << shown;
        if (c.chain) {
          EXPECT_NE(shown.find(planted.string()), std::string::npos) << shown;
        }
      }
      const Result<std::vector<std::string>> left = ListDirectory(shared);
      ASSERT_TRUE(left.ok());
      for (const std::string& name : *left) {
        EXPECT_FALSE(name.starts_with(kTemporaryPrefix)) << name;
      }
    }
  }
}

// Durable before visible: the temporary is written and synced, then renamed
// over the file, then the directory is synced. In a scratch directory, whose
// files are copies made again after a crash, nothing is synced; what is
// moved out of it into place is.
TEST_F(FileIoTest, AReplacementIsSyncedBeforeItsRenameAndTheDirectoryAfter) {
  std::vector<std::string> calls;
  SetFileFaultForTesting([&](std::string_view call, const fs::path& p) {
    std::string seen(call);
    if (p == dir_) seen += " dir";
    calls.push_back(seen);
    return 0;
  });
  ASSERT_TRUE(WriteFileAtomically(dir_ / "lodex.mot", "2\r\n").ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "write", "fsync", "rename",
                                             "open dir", "fsync dir"}));
  // A passing file, erased within its command, is not synced.
  calls.clear();
  ASSERT_TRUE(
      WriteFileAtomically(dir_ / "lodex.fmt", "f\r\n", FileLife::kPassing)
          .ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "write", "rename"}));
  const fs::path scratch = dir_ / ScratchDirName();
  ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
  calls.clear();
  ASSERT_TRUE(WriteFileAtomically(scratch / "lodex.tab", "t\r\n").ok());
  ASSERT_TRUE(AppendToFile(scratch / "lodex.tab", "u\r\n").ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "write", "rename", "open",
                                             "write"}));
  calls.clear();
  ASSERT_TRUE(MoveFileInPlace(scratch / "lodex.tab", dir_ / "lodex.tab").ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync", "rename", "open dir",
                                             "fsync dir"}));
  SetFileFaultForTesting(nullptr);
  EXPECT_EQ(*ReadWholeFile(dir_ / "lodex.tab"), "t\r\nu\r\n");
}

// The fault seam fails each system call of each writer in turn, with EIO
// and with ENOSPC: the failure is told with the file and the reason, the
// file is whole (the old one up to the rename, the new one after it), and
// no temporary is left.
TEST_F(FileIoTest, AFaultAtAnyCallOfAWriteLosesNothing) {
  const fs::path target = dir_ / "lodex.ans";
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    std::vector<std::string> calls;
    Put(target, "old\r\n");
    w.prepare(dir_);
    SetFileFaultForTesting([&](std::string_view call, const fs::path&) {
      calls.emplace_back(call);
      return 0;
    });
    const Status clean = w.write(dir_, target);
    SetFileFaultForTesting(nullptr);
    ASSERT_TRUE(clean.ok()) << clean.error().message;
    ASSERT_FALSE(calls.empty());
    const auto rename = std::find(calls.begin(), calls.end(), "rename");
    for (size_t failing = 1; failing <= calls.size(); ++failing) {
      for (const int err : {EIO, ENOSPC}) {
        SCOPED_TRACE(calls[failing - 1] + " #" + std::to_string(failing) +
                     ", errno " + std::to_string(err));
        Put(target, "old\r\n");
        w.prepare(dir_);
        size_t seen = 0;
        SetFileFaultForTesting([&](std::string_view, const fs::path&) {
          return ++seen == failing ? err : 0;
        });
        const Status s = w.write(dir_, target);
        SetFileFaultForTesting(nullptr);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().message,
                  FileErrorText(FileAction::kWrite, target, SystemReason(err)));
        const bool after_rename =
            rename != calls.end() &&
            failing > static_cast<size_t>(rename - calls.begin()) + 1;
        EXPECT_EQ(*ReadWholeFile(target),
                  after_rename ? w.expected : "old\r\n");
        EXPECT_TRUE(Temporaries().empty());
      }
    }
  }
}

// A temporary's name that is taken (another user's file in a shared
// directory) makes the writer take another; only when name after name is
// taken does the write fail, and it says so.
TEST_F(FileIoTest, ATakenTemporaryNameGetsAnother) {
  const fs::path target = dir_ / "lodex.mot";
  for (const int taken : {3, 1000}) {
    SCOPED_TRACE(taken);
    int opens = 0;
    SetFileFaultForTesting([&](std::string_view call, const fs::path& p) {
      const bool temporary =
          p.filename().string().starts_with(kTemporaryPrefix);
      return call == "open" && temporary && ++opens <= taken ? EEXIST : 0;
    });
    const Status s = WriteFileAtomically(target, "new\r\n");
    SetFileFaultForTesting(nullptr);
    EXPECT_EQ(s.ok(), taken < 16) << (s.ok() ? "" : s.error().message);
    if (!s.ok()) {
      EXPECT_EQ(
          Cp866ToUtf8(s.error().message),
          "Ошибка записи файла " + target.string() + ": файл уже существует");
    }
  }
  EXPECT_TRUE(Temporaries().empty());
}

// An earlier process of this one's number may have left a temporary under
// the very name a writer picks (or under the name of earlier versions): the
// writer takes another name and never writes into it, and the stale
// cleanup leaves it, since a temporary of this process's number may be one
// it is about to rename.
TEST_F(FileIoTest, AnEarlierTemporaryOfOurNumberIsNotTakenForOurs) {
  const fs::path target = dir_ / "lodex.ans";
  const std::string older =
      std::string(kTemporaryPrefix) + std::to_string(::getpid()) + ".lodex.ans";
  const std::string left = "left by an earlier process\r\n";
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    Put(target, "old\r\n");
    w.prepare(dir_);
    temp_.Write(older, left);
    std::string earlier;
    SetFileFaultForTesting([&](std::string_view call, const fs::path& p) {
      const std::string name = p.filename().string();
      if (call == "open" && earlier.empty() &&
          name.starts_with(kTemporaryPrefix)) {
        earlier = name;
        temp_.Write(name, left);  // there before the writer's own open
      }
      return 0;
    });
    const Status s = w.write(dir_, target);
    SetFileFaultForTesting(nullptr);
    ASSERT_TRUE(s.ok()) << Cp866ToUtf8(s.error().message);
    EXPECT_EQ(*ReadWholeFile(target), w.expected);
    RemoveStaleTemporaries({target});
    for (const std::string& name : {older, earlier}) {
      if (name.empty()) continue;
      EXPECT_EQ(temp_.Read(name), left) << name;
      fs::remove(dir_ / name);
    }
    EXPECT_TRUE(Temporaries().empty());
  }
}

// A move whose rename meets another file system (EXDEV: the target's link
// leads there) copies through a temporary beside the target: the target
// gets every byte and keeps its mode, the link stays, and the product goes.
// A failure at any later call leaves the old file or the new one whole,
// and a product that failed to move stays for the next try.
TEST_F(FileIoTest, AMoveAcrossFileSystemsLeavesTheTargetWhole) {
  const fs::path real = dir_ / "real.tab";
  const fs::path link = dir_ / "lodex.tab";
  const fs::path product = dir_ / "product";
  const std::string bytes(200000, 'n');
  fs::create_symlink(real, link);
  // The calls after the rename that fails with EXDEV, each failed in turn
  // (0: none); `after` counts them, the copy's own rename is the
  // `rename_turn`-th.
  size_t after = 0, rename_turn = 0;
  for (size_t failing = 0; failing == 0 || failing <= after; ++failing) {
    SCOPED_TRACE(failing);
    Put(real, "old\r\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    Put(product, bytes);
    bool crossed = false;
    size_t seen = 0;
    std::vector<std::string> calls;
    bool source_kept = false;  // the failed call is the product's removal
    SetFileFaultForTesting([&](std::string_view call, const fs::path& p) {
      if (!crossed) {
        crossed = call == "rename" && p == real;
        return crossed ? EXDEV : 0;
      }
      calls.emplace_back(call);
      if (++seen != failing) return 0;
      source_kept = call == "unlink" && p == product;
      return EIO;
    });
    const Status s = MoveFileInPlace(product, link);
    SetFileFaultForTesting(nullptr);
    ASSERT_TRUE(crossed);
    if (failing == 0) {
      after = calls.size();
      const auto rename = std::find(calls.begin(), calls.end(), "rename");
      ASSERT_NE(rename, calls.end());
      rename_turn = static_cast<size_t>(rename - calls.begin()) + 1;
      ASSERT_TRUE(s.ok()) << Cp866ToUtf8(s.error().message);
      EXPECT_FALSE(fs::exists(product));
    }
    const bool replaced = failing == 0 || failing > rename_turn;
    EXPECT_EQ(*ReadWholeFile(real), replaced ? bytes : "old\r\n");
    EXPECT_EQ(ModeOf(real) & 07777, 0640u);
    EXPECT_TRUE(fs::is_symlink(link));
    if (source_kept) {
      // The bytes are in place, but the move promised the product gone.
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().message,
                FileErrorText(FileAction::kRemove, product, SystemReason(EIO)));
    } else if (!s.ok()) {
      EXPECT_EQ(s.error().message,
                FileErrorText(FileAction::kWrite, link, SystemReason(EIO)));
      EXPECT_EQ(*ReadWholeFile(product), bytes);
    }
    EXPECT_TRUE(Temporaries().empty());
  }
  EXPECT_GE(after, 3u);
}

// Every whole read is bounded, and its message names the bound, so that a
// huge file is refused at once instead of exhausting memory.
TEST_F(FileIoTest, WholeReadsAreBoundedAndSayByWhat) {
  temp_.Write("f", "12345");
  const fs::path huge = dir_ / "lodex.pic";
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // sparse: costs no room
    ::close(fd);
  }
  struct Case {
    fs::path file;
    size_t limit;
    const char* bound;  // nullptr: read whole
  };
  const Case cases[] = {
      {dir_ / "f", 5, nullptr},
      {dir_ / "f", 4, "4 байт"},
      {huge, kWholeFileLimit, "64 Мбайт"},
      {huge, size_t{3} << 10, "3 Кбайт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Result<std::string> r = ReadWholeFile(c.file, c.limit);
    ASSERT_EQ(r.ok(), c.bound == nullptr);
    if (r.ok()) {
      EXPECT_EQ(*r, "12345");
    } else {
      EXPECT_EQ(Cp866ToUtf8(r.error().message),
                "Ошибка чтения файла " + c.file.string() +
                    ": файл слишком велик: больше " + c.bound);
    }
  }
}

// TMPDIR that is no directory (or none at all) gives /tmp, never a throw.
TEST(TemporaryDirectory, FallsBackToTmp) {
  TempDir work;
  work.Write("file", "x");
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  const std::pair<const char*, fs::path> cases[] = {
      {nullptr, "/tmp"},
      {"", "/tmp"},
      {"/no/such/dir", "/tmp"},
  };
  for (const auto& [value, expected] : cases) {
    if (value == nullptr) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", value, 1);
    }
    EXPECT_EQ(TemporaryDirectory(), expected) << (value ? value : "unset");
  }
  ::setenv("TMPDIR", (work.path() / "file").c_str(), 1);
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
  ::setenv("TMPDIR", work.path().c_str(), 1);
  EXPECT_EQ(TemporaryDirectory(), work.path());
  if (before != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace lodex
