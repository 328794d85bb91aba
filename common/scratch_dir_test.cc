#include "common/scratch_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/file_io.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

std::string NameOf(pid_t pid) {
  return std::string(kTemporaryPrefix) + std::to_string(pid) + ".run";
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
    EXPECT_EQ(path.filename().string(), NameOf(::getpid()));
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

// At the next start: the directories of processes that are gone, and only
// those that hold nothing but plain files.
TEST(ScratchDir, StaleOnesAreRemovedAtTheNextStart) {
  TempDir work;
  const fs::path stale = work.path() / NameOf(DeadPid());
  fs::create_directory(stale);
  work.Write(stale.filename().string() + "/lodex.mot", "1\r\n");
  const fs::path foreign = work.path() / NameOf(DeadPid());
  fs::create_directories(foreign / "inner");
  const fs::path running = work.path() / NameOf(::getppid());
  fs::create_directory(running);
  const fs::path named_alike = work.path() / (NameOf(DeadPid()) + "x");
  fs::create_directory(named_alike);
  RemoveStaleScratchDirs(work.path());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(foreign / "inner"));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(named_alike));
}

}  // namespace
}  // namespace lodex
