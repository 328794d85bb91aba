// The console of the tests: keys come from a queue the test fills, the
// screen is read back as rows of text and colours per cell. A key awaited
// when the queue is empty throws ScriptExhausted at once, so a screen that
// reads more keys than the test expected fails instead of hanging.
#ifndef LODEX_PLATFORM_SCRIPTED_CONSOLE_H_
#define LODEX_PLATFORM_SCRIPTED_CONSOLE_H_

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace lodex {

// Thrown by ReadKey, WaitForKey and ReadLine when no key is left; its
// message says so and shows the screen as it stood.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by EndByInterrupt, where the terminal's console ends the program.
class InterruptEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptedConsole : public CellConsole {
 public:
  explicit ScriptedConsole(TextMode start_mode = TextMode::kColor80x25);

  // Queues one key code (0-255) as ReadKey will return it.
  void QueueKey(int code);
  // Queues an extended key: 0, then the code (kExtUp, kExtF2, ...).
  void QueueExtended(int code);
  // Queues every byte of a CP866 text as one key each.
  void QueueKeys(std::string_view cp866);
  // Queues typed UTF-8 text (Cyrillic included) as its CP866 keys.
  void QueueTyped(std::string_view utf8);
  // Queues a change of the terminal to `rows` rows: read as the terminal's
  // console reads one, a resize key where the screen asked for them, and
  // nothing otherwise.
  void QueueResize(int rows);
  int KeysLeft() const { return static_cast<int>(keys_.size()); }

  int ReadKey() override;
  bool KeyPressed() override { return !keys_.empty(); }
  void WaitForKey() override;
  // The script's keys are what the test meant the screens to read next, so
  // none is dropped; the test sees how often it was asked.
  void DiscardTypeAhead() override { ++discards_; }
  int Discards() const { return discards_; }
  void Bell() override { ++bells_; }
  void Flush() override {}
  void Suspend() override { ++suspends_; }
  void Resume() override { ++resumes_; }
  void Close() override { closed_ = true; }
  void SetInterruptGuard(bool guarded) override { guarded_ = guarded; }
  // A test sees the end as the exception InterruptEnded.
  [[noreturn]] void EndByInterrupt() override;
  bool InterruptGuarded() const { return guarded_; }
  void ShowAfterClose(std::string_view text) override {
    after_close_.emplace_back(text);
  }

  // What the program asked of the terminal, for tests to look at.
  int Bells() const { return bells_; }
  int Suspends() const { return suspends_; }
  int Resumes() const { return resumes_; }
  bool Closed() const { return closed_; }
  const std::vector<std::string>& AfterClose() const { return after_close_; }

  // The whole screen of the current mode in UTF-8, one line a row, for
  // failure messages.
  std::string Dump() const;
  // Text colours (hex digit per cell) and backgrounds (digit per cell) of a
  // row, 80 characters each: a compact way to compare colours by row.
  std::string RowColors(int row) const;
  std::string RowBacks(int row) const;

 private:
  [[noreturn]] void Exhausted(const char* what) const;
  static constexpr int kResizeMark = 1 << 16;

  std::deque<int> keys_;
  int bells_ = 0, suspends_ = 0, resumes_ = 0, discards_ = 0;
  bool closed_ = false;
  bool guarded_ = false;
  std::vector<std::string> after_close_;
};

}  // namespace lodex

#endif  // LODEX_PLATFORM_SCRIPTED_CONSOLE_H_
