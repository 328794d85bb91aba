/*
 * Runs the presenter end to end, with each test answering as a terminal would. A test waits for
 * the attributes query, types a reply that does or does not list sixels, checks what comes back,
 * then presses Enter and reads the exit status. The reply has to follow the query promptly, since
 * the presenter gives up after half a second without a byte.
 */
#include "platform/presenter_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/cp866.h"
#include "platform/sixel.h"

namespace lodex {
namespace {

// The terminal presenter run in a child on a real pseudo-terminal, with the
// test playing the terminal on the master side.
class PtyChild {
 public:
  explicit PtyChild(const PresenterOptions& options, const Canvas& canvas) {
    // In the child forkpty returns 0 with the standard streams on the slave side, so the
    // presenter's isatty checks pass.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // An inherited TERM that is unset or "dumb" would make the presenter skip the query that the
      // tests wait for.
      setenv("TERM", "xterm", 1);
      Status shown = MakeTerminalPresenter(options)->ShowAndWait(canvas);
      // _exit keeps the child from running the exit handlers it inherited from the test process.
      // Status 3 marks a presenter that returned an error.
      _exit(shown.ok() ? 0 : 3);
    }
  }
  // A failed assertion can leave the child waiting for a key, so it is killed and reaped here.
  // Once reaped its pid may belong to another process, hence the check of reaped_.
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }

  // Reads what the child writes until `until` has appeared or 5 s pass.
  bool ReadUntil(const std::string& until) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The search covers everything read so far, so text that arrived with an earlier read matches
    // at once.
    while (output.find(until) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd pfd = {master_, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[65536];
      const ssize_t n = read(master_, buf, sizeof buf);
      // On Linux a read from the master fails once the child has closed its side, so an early exit
      // ends the wait before the deadline.
      if (n <= 0) return false;
      output.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  // Finding the child ended also reaps it, so a later Wait would have no status to collect and
  // would return -1.
  bool Running() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    reaped_ = true;
    return false;
  }
  // The child's exit status, or -1 when it has not ended within 5 s.
  int Wait() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // -2 stands for a child ended by a signal, which has no exit status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      usleep(10000);
    }
    return -1;
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
};

Canvas SampleCanvas() {
  Canvas canvas;
  canvas.SetColor(14);
  canvas.Line(0, 0, 639, 479);
  return canvas;
}

TEST(TerminalPresenterTest, SixelTerminalGetsThePictureAndEnterEndsIt) {
  const Canvas canvas = SampleCanvas();
  PresenterOptions options;
  options.note_png = std::filesystem::path(testing::TempDir()) / "never.png";
  options.note_before = "note ";
  PtyChild child(options, canvas);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil("\x1b[c"));
  child.Type("\x1b[?62;4;22c");
  ASSERT_TRUE(child.ReadUntil("\x1b\\"));
  const size_t start = child.output.find("\x1bPq");
  ASSERT_NE(start, std::string::npos);
  const std::string expected = EncodeSixel(canvas);
  // The bytes can be compared exactly because the encoder emits no newline, which the
  // pseudo-terminal might turn into CR LF.
  EXPECT_EQ(child.output.substr(start, expected.size()), expected);
  // Keys other than Enter do not end the wait.
  child.Type("x");
  // The child gets 100 ms to react to the key; checked at once, it would still be running even if
  // 'x' ended the wait.
  usleep(100000);
  EXPECT_TRUE(child.Running());
  child.Type("\r");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(options.note_png));
}

TEST(TerminalPresenterTest, PlainTerminalGetsTheNoteLineAndThePng) {
  const Canvas canvas = SampleCanvas();
  // Named in Cyrillic: the name reaches the terminal byte for byte, not
  // through the code page.
  const auto png = std::filesystem::path(testing::TempDir()) / "график.png";
  // A file left by an earlier run would satisfy the existence check below.
  std::filesystem::remove(png);
  PresenterOptions options;
  options.note_png = png;
  options.note_before = Cp866("График записан в файл ");
  options.note_after = Cp866(". Enter - выход.");
  PtyChild child(options, canvas);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil("\x1b[c"));
  child.Type("\x1b[?1;2c");  // a VT100: no sixels
  ASSERT_TRUE(child.ReadUntil("выход."));
  EXPECT_NE(child.output.find("График записан в файл " + png.string() +
                              ". Enter - выход."),
            std::string::npos);
  EXPECT_EQ(child.output.find("\x1bPq"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(png));
  child.Type("\r");
  EXPECT_EQ(child.Wait(), 0);
  std::filesystem::remove(png);
}

}  // namespace
}  // namespace lodex
