#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "common/cp866.h"
#include "common/file_io.h"

extern char** environ;

namespace lodex {
namespace {

// The calls that wait on a child, each through the test fault first, which
// may make it fail (EINTR: as a signal would interrupt it) without running.
int FaultedPoll(pollfd* fds, nfds_t count,
                const std::filesystem::path& program) {
  if (const int err = FaultFor("poll", program); err != 0) {
    errno = err;
    return -1;
  }
  return poll(fds, count, -1);
}

ssize_t FaultedRead(int fd, char* buffer, size_t size,
                    const std::filesystem::path& program) {
  if (const int err = FaultFor("read", program); err != 0) {
    errno = err;
    return -1;
  }
  return read(fd, buffer, size);
}

pid_t FaultedWaitpid(pid_t pid, int* status,
                     const std::filesystem::path& program) {
  if (const int err = FaultFor("waitpid", program); err != 0) {
    errno = err;
    return -1;
  }
  return waitpid(pid, status, 0);
}

Error StartError(const std::filesystem::path& program, int err) {
  Error error;
  error.kind = Error::Kind::kIo;
  error.message =
      Cp866("cannot start " + program.string() + ": " + std::strerror(err));
  error.file = program.string();
  return error;
}

// Ctrl-C and Ctrl-\ go to the whole foreground group, the waiting shell
// included. While a child holds the terminal they are meant for the child
// (a viewer may use them itself), so the shell lets them pass by until the
// child has ended, and its own handlers are back in force afterwards.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~KeyboardSignalsIgnored() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction old_int_ {
  }, old_quit_{};
};

// The read end of a pipe whose write end becomes the child's standard
// output or error; both ends are closed on exec, so no other child inherits
// them.
class OutputPipe {
 public:
  OutputPipe() = default;
  ~OutputPipe() {
    CloseWriteEnd();
    if (ends_[0] >= 0) close(ends_[0]);
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  int Open() { return pipe2(ends_, O_CLOEXEC) == 0 ? 0 : errno; }
  // A terminal in place of the pipe, of the caller's terminal's size and
  // passing bytes unchanged: a child that draws a line of its own where its
  // standard error is a terminal (the engine's progress) still does, and
  // what comes through is shown on the caller's terminal as it comes
  // (forward()) as well as taken.
  int OpenTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return errno;
    ends_[0] = master;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
      return errno;
    }
    ends_[1] = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends_[1] < 0) return errno;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
      ioctl(master, TIOCSWINSZ, &size);
    }
    termios mode{};
    if (tcgetattr(ends_[1], &mode) == 0) {
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(ends_[1], TCSANOW, &mode);
    }
    forward_ = true;
    return 0;
  }
  bool forward() const { return forward_; }
  int write_end() const { return ends_[1]; }
  void CloseWriteEnd() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }
  int read_end() const { return ends_[0]; }
  // Reads what is there into `out`, up to kMaxTakenOutput; false once every
  // writer has closed its end. `program` is the child's, for the fault.
  bool ReadSome(std::string& out, const std::filesystem::path& program) {
    char buffer[4096];
    ssize_t n;
    do {
      n = FaultedRead(ends_[0], buffer, sizeof buffer, program);
    } while (n < 0 && errno == EINTR);
    // A terminal's master side ends with EIO once the child has closed it.
    if (n <= 0) return false;
    if (forward_) {
      [[maybe_unused]] const ssize_t shown = write(STDERR_FILENO, buffer, n);
    }
    const size_t room = kMaxTakenOutput - out.size();
    out.append(buffer, std::min(room, static_cast<size_t>(n)));
    return true;
  }

 private:
  int ends_[2] = {-1, -1};  // read end, write end
  bool forward_ = false;
};

// The file actions of a spawn: the directory change and, when the output
// is taken, the pipe as the child's standard output. The directory change
// happens in the child, so a failure to enter it is reported as a failed
// start, exactly like a missing program.
class SpawnActions {
 public:
  SpawnActions() : err_(posix_spawn_file_actions_init(&actions_)) {}
  ~SpawnActions() {
    if (err_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // 0, or the errno of the step that failed.
  int Prepare(const std::string& dir, ChildOutput output, OutputPipe& out,
              OutputPipe& err_pipe) {
    if (err_ != 0) return err_;
    int err = posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
    if (output == ChildOutput::kTerminal) return err;
    for (auto [pipe, fd] : {std::pair{&out, STDOUT_FILENO},
                            std::pair{&err_pipe, STDERR_FILENO}}) {
      if (fd == STDOUT_FILENO && output != ChildOutput::kTaken) continue;
      if (err == 0) {
        err = fd == STDERR_FILENO && isatty(STDERR_FILENO) == 1
                  ? pipe->OpenTerminal()
                  : pipe->Open();
      }
      if (err == 0) {
        err =
            posix_spawn_file_actions_adddup2(&actions_, pipe->write_end(), fd);
      }
    }
    return err;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int err_;  // of the initialisation
};

// The child starts with every signal at its default and none blocked,
// whatever the shell's terminal handling has set for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() : err_(posix_spawnattr_init(&attr_)) {
    if (err_ != 0) return;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() {
    if (err_ == 0) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  int error() const { return err_; }  // 0, or the errno of the set-up
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int err_;
};

// argv for the child: the program's full path, then the arguments.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Starts the child; its pid, or the failed start with the system's reason.
Result<pid_t> Spawn(const std::filesystem::path& program,
                    const std::vector<std::string>& args,
                    const std::filesystem::path& work_dir, ChildOutput output,
                    OutputPipe& out, OutputPipe& err_pipe) {
  const std::string program_text = program.string();
  std::vector<char*> argv = ArgumentVector(program_text, args);
  SpawnActions actions;
  if (int err = actions.Prepare(work_dir.string(), output, out, err_pipe);
      err != 0) {
    return StartError(program, err);
  }
  SpawnAttributes attr;
  if (attr.error() != 0) return StartError(program, attr.error());
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the full path is what runs, PATH has no
  // say.
  const int err = posix_spawn(&pid, program_text.c_str(), actions.get(),
                              attr.get(), argv.data(), environ);
  if (err != 0) return StartError(program, err);
  return pid;
}

// Reads both pipes to their ends, side by side, so that a child that fills
// one while the other is read never blocks.
void ReadBoth(OutputPipe& out, OutputPipe& err_pipe, ChildExit& exit,
              const std::filesystem::path& program) {
  OutputPipe* pipes[] = {&out, &err_pipe};
  std::string* texts[] = {&exit.output, &exit.errors};
  bool open[] = {out.read_end() >= 0, err_pipe.read_end() >= 0};
  while (open[0] || open[1]) {
    pollfd fds[2];
    for (int i = 0; i < 2; ++i) {
      fds[i] = {open[i] ? pipes[i]->read_end() : -1, POLLIN, 0};
    }
    if (FaultedPoll(fds, 2, program) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (open[i] && fds[i].revents != 0) {
        open[i] = pipes[i]->ReadSome(*texts[i], program);
      }
    }
  }
}

// Waits for the child's end and tells how it ended.
Result<ChildExit> AwaitExit(const std::filesystem::path& program, pid_t pid,
                            ChildExit exit) {
  int wait_status = 0;
  while (FaultedWaitpid(pid, &wait_status, program) < 0) {
    if (errno != EINTR) return StartError(program, errno);
  }
  if (WIFSIGNALED(wait_status)) {
    exit.signalled = true;
    exit.status = WTERMSIG(wait_status);
  } else {
    exit.status = WEXITSTATUS(wait_status);
  }
  return exit;
}

}  // namespace

Result<ChildExit> RunChild(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& work_dir,
                           ChildOutput output) {
  OutputPipe out, err_pipe;
  KeyboardSignalsIgnored keyboard_signals;
  const Result<pid_t> pid =
      Spawn(program, args, work_dir, output, out, err_pipe);
  if (!pid.ok()) return pid.error();
  ChildExit exit;
  if (output != ChildOutput::kTerminal) {
    out.CloseWriteEnd();
    err_pipe.CloseWriteEnd();
    ReadBoth(out, err_pipe, exit, program);
  }
  return AwaitExit(program, *pid, std::move(exit));
}

}  // namespace lodex
