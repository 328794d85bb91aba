/*
 * Shows a canvas through standard output and then blocks until Enter or Esc. ShowAndWait probes
 * the terminal anew on every call, and the answer picks between an inline picture and a note line
 * with the path of a PNG. A write that fails ends the call before the wait, so nobody is left
 * waiting at a blank screen.
 */
#include "platform/presenter_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "platform/key_wait.h"
#include "platform/png_codec.h"
#include "platform/sixel.h"

namespace lodex {
namespace {

Status WriteAll(std::string_view bytes) {
  return WriteToDescriptor(STDOUT_FILENO, bytes, "standard output");
}

// Asks the terminal for its primary device attributes and reads the answer
// for a short while; a terminal that does not answer has no sixels.
bool TerminalHasSixel() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || std::strcmp(term, "dumb") == 0) return false;
  // The answer ends in 'c' with no newline, so a terminal in line mode would hold it back from
  // read. Hence the query goes out only once raw input is active.
  const RawKeyInput raw;
  if (!raw.active()) return false;
  if (!WriteAll("\x1b[c").ok()) return false;
  std::string answer;
  // The 500 ms apply to each byte and not to the whole answer; the cap of 256 bytes stops a
  // terminal that keeps sending.
  while (answer.size() < 256) {
    struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 500) <= 0) break;
    // Reading single bytes leaves whatever follows the final 'c' unread by this loop.
    char c;
    if (read(STDIN_FILENO, &c, 1) != 1) break;
    answer += c;
    // A 'c' typed ahead of the answer does not end the loop, because the CSI ? prefix must have
    // arrived first.
    if (c == 'c' && answer.find("\x1b[?") != std::string::npos) break;
  }
  return DeviceAttributesHaveSixel(answer);
}

class TerminalPresenter : public Presenter {
 public:
  explicit TerminalPresenter(PresenterOptions options)
      : options_(std::move(options)) {}

  Status ShowAndWait(const Canvas& canvas) override {
    if (TerminalHasSixel()) {
      Status shown = WriteAll(EncodeSixel(canvas) + "\n");
      if (!shown.ok()) return shown;
    } else {
      if (!options_.note_png_written) {
        Status written = WritePng(options_.note_png, canvas);
        if (!written.ok()) return written;
      }
      Status noted = WriteTerminalText(options_.note_before);
      // The path bypasses WriteTerminalText, whose CP866 conversion would garble a name that is
      // not plain ASCII.
      if (noted.ok()) noted = WriteAll(options_.note_png.string());
      if (noted.ok()) noted = WriteTerminalText(options_.note_after + "\n");
      if (!noted.ok()) return noted;
    }
    WaitForEnterOrEsc();
    return Status::Ok();
  }

 private:
  PresenterOptions options_;
};

}  // namespace

Status WriteTerminalText(std::string_view cp866) {
  return WriteAll(Cp866ToUtf8(cp866));
}

std::unique_ptr<Presenter> MakeTerminalPresenter(
    const PresenterOptions& options) {
  return std::make_unique<TerminalPresenter>(options);
}

}  // namespace lodex
