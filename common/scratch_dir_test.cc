#include "common/scratch_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/file_io.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

// A scratch directory's name for the process `pid`, in the form of earlier
// versions or with a random part.
std::string NameOf(pid_t pid, const std::string& random = "") {
  return std::string(kTemporaryPrefix) + std::to_string(pid) +
         (random.empty() ? "" : "." + random) + ".run";
}

// A process number that no process has now.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(ScratchDir, GoesWithItsFilesWhenDone) {
  TempDir work;
  fs::path path;
  {
    Result<std::unique_ptr<ScratchDir>> dir = ScratchDir::Make(work.path());
    ASSERT_TRUE(dir.ok());
    path = (*dir)->path();
    // The process's number, then a part that no other user can guess.
    const std::string name = path.filename().string();
    EXPECT_EQ(ScratchDirMaker(name), ::getpid()) << name;
    EXPECT_EQ(name.size(), NameOf(::getpid(), "abcdef").size()) << name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE(WriteFileAtomically((*dir)->File("lodex.mot"), "1\r\n").ok());
  }
  EXPECT_FALSE(fs::exists(path));
}

// A signal that ends the program takes the directory with it; the program
// still ends by that signal.
TEST(ScratchDir, ACatchableSignalRemovesIt) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir work;
    const pid_t pid = ::fork();
    if (pid == 0) {
      Result<std::unique_ptr<ScratchDir>> dir = ScratchDir::Make(work.path());
      if (!dir.ok()) ::_exit(10);
      if (!WriteFileAtomically((*dir)->File("lodex.ans"), "r").ok()) {
        ::_exit(11);
      }
      ::raise(sig);
      ::_exit(12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(fs::is_empty(work.path()));
  }
}

// Two directories alive at once, then a signal: the program still ends
// by it, instead of its handler raising it into itself for ever.
TEST(ScratchDir, ASignalWithTwoAliveStillEndsTheProgram) {
  TempDir work;
  const pid_t pid = ::fork();
  if (pid == 0) {
    Result<std::unique_ptr<ScratchDir>> first = ScratchDir::Make(work.path());
    Result<std::unique_ptr<ScratchDir>> second = ScratchDir::Make(work.path());
    if (!first.ok() || !second.ok()) ::_exit(10);
    ::alarm(10);  // a loop in the handler ends by SIGALRM, not by SIGTERM
    ::raise(SIGTERM);
    ::_exit(12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// At the next start: the directories of processes that are gone, and only
// those of the user's own that hold nothing but plain files.
TEST(ScratchDir, StaleOnesAreRemovedAtTheNextStart) {
  TempDir work;
  const fs::path stale = work.path() / NameOf(DeadPid());
  const fs::path stale_random = work.path() / NameOf(DeadPid(), "x1Y2z3");
  for (const fs::path& dir : {stale, stale_random}) {
    fs::create_directory(dir);
    work.Write(dir.filename().string() + "/lodex.mot", "1\r\n");
  }
  const fs::path foreign = work.path() / NameOf(DeadPid());
  fs::create_directories(foreign / "inner");
  const fs::path running = work.path() / NameOf(::getppid(), "aaaaaa");
  fs::create_directory(running);
  const fs::path named_alike = work.path() / (NameOf(DeadPid()) + "x");
  const fs::path bad_random = work.path() / NameOf(DeadPid(), "x-y");
  for (const fs::path& dir : {named_alike, bad_random}) {
    fs::create_directory(dir);
  }
  // Another user's, in a shared directory: not ours to remove.
  const fs::path others = work.path() / NameOf(DeadPid(), "Others");
  if (::geteuid() == 0) {
    fs::create_directory(others);
    work.Write(others.filename().string() + "/lodex.mot", "1\r\n");
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  }
  RemoveStaleScratchDirs(work.path());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(stale_random));
  EXPECT_TRUE(fs::exists(foreign / "inner"));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(named_alike));
  EXPECT_TRUE(fs::exists(bad_random));
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::exists(others / "lodex.mot"));
  }
}

}  // namespace
}  // namespace lodex
