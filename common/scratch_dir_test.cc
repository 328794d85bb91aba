#include "common/scratch_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// A signal that the program ignored before (lodex1 under nohup, a shell
// that ignores SIGINT for a background job) does not end it, so it stays
// ignored and takes no directory away while the command still works in it.
TEST(ScratchDir, AnIgnoredSignalStaysIgnored) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir work;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const auto ignored = [sig] {
        struct sigaction now {};
        return ::sigaction(sig, nullptr, &now) == 0 &&
               now.sa_handler == SIG_IGN;
      };
      ::signal(sig, SIG_IGN);
      {
        Result<std::unique_ptr<ScratchDir>> dir = ScratchDir::Make(work.path());
        if (!dir.ok()) ::_exit(10);
        if (!ignored()) ::_exit(11);
        ::raise(sig);
        if (!WriteFileAtomically((*dir)->File("lodex.ans"), "r").ok()) {
          ::_exit(12);
        }
      }
      ::_exit(ignored() ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(work.path()));
  }
}

// The next start removes no directory whose process may still run: not one
// whose probe is refused (another user's process that lives: EPERM), not
// one of a running process, and none of this process's own number, which
// may be one it works in now.
TEST(ScratchDir, NoneThatMayStillBeInUseIsRemoved) {
  TempDir work;
  struct Case {
    const char* name;
    pid_t pid;
    int probe;  // the errno the probe of `pid` fails with, 0: the system's
    bool removed;
  };
  // The probe's answers for the numbers of no process are given, so that
  // a number taken again meanwhile changes nothing.
  const pid_t gone = DeadPid(), others = DeadPid();
  ASSERT_NE(gone, others);
  const Case cases[] = {
      {"a gone process's", gone, ESRCH, true},
      {"another user's living process's", others, EPERM, false},
      {"a running process's", ::getppid(), 0, false},
      {"an earlier process's of this one's number", ::getpid(), 0, false},
  };
  std::vector<fs::path> dirs;
  for (const Case& c : cases) {
    dirs.push_back(work.path() / NameOf(c.pid, RandomNamePart()));
    fs::create_directory(dirs.back());
    work.Write(dirs.back().filename().string() + "/lodex.mot", "1\r\n");
  }
  Result<std::unique_ptr<ScratchDir>> own = ScratchDir::Make(work.path());
  ASSERT_TRUE(own.ok());
  ASSERT_TRUE(WriteFileAtomically((*own)->File("lodex.mot"), "2\r\n").ok());
  SetFileFaultForTesting([&](std::string_view call, const fs::path& path) {
    for (const Case& c : cases) {
      if (call == "kill" && path == ProcessFaultPath(c.pid)) return c.probe;
    }
    return 0;
  });
  RemoveStaleScratchDirs(work.path());
  SetFileFaultForTesting(nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fs::exists(dirs[i] / "lodex.mot"), !cases[i].removed)
        << cases[i].name;
  }
  EXPECT_EQ(*ReadWholeFile((*own)->File("lodex.mot")), "2\r\n");
}

// A directory that stands under the name chosen (an earlier process of
// this one's number left it) is not taken for the new one: another name is
// chosen, and the earlier one stays with what it holds when the new one
// goes. A directory that cannot be made is told with the reason.
TEST(ScratchDir, ATakenNameGetsAnotherAndAFailureIsTold) {
  struct Case {
    const char* name;
    int err;      // what each refused mkdir fails with
    int refused;  // how many are refused
    int reason;   // 0: made
  };
  const Case cases[] = {
      {"an earlier directory under the first name", EEXIST, 1, 0},
      {"every name taken", EEXIST, 1000, EEXIST},
      {"no room", ENOSPC, 1, ENOSPC},
      {"no right to write", EACCES, 1, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    std::vector<fs::path> earlier;
    SetFileFaultForTesting([&](std::string_view call, const fs::path& path) {
      if (call != "mkdir" || static_cast<int>(earlier.size()) >= c.refused) {
        return 0;
      }
      earlier.push_back(path);
      if (c.err != EEXIST) return c.err;
      // Really there: the system refuses the name itself.
      fs::create_directory(path);
      work.Write(path.filename().string() + "/lodex.mot", "earlier\r\n");
      return 0;
    });
    fs::path made;
    {
      Result<std::unique_ptr<ScratchDir>> dir = ScratchDir::Make(work.path());
      SetFileFaultForTesting(nullptr);
      ASSERT_EQ(dir.ok(), c.reason == 0);
      if (dir.ok()) {
        made = (*dir)->path();
        EXPECT_TRUE(std::find(earlier.begin(), earlier.end(), made) ==
                    earlier.end());
      } else {
        EXPECT_EQ(dir.error().message,
                  FileErrorText(FileAction::kWrite, earlier.back(),
                                SystemReason(c.reason)));
      }
    }
    if (!made.empty()) {
      EXPECT_FALSE(fs::exists(made));
    }
    for (const fs::path& path : earlier) {
      EXPECT_EQ(fs::exists(path / "lodex.mot"), c.err == EEXIST) << path;
    }
  }
}

}  // namespace
}  // namespace lodex
