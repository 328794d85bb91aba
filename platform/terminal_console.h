// The console on a real terminal, through ncursesw. It owns the terminal
// while it is open: full-screen mode, keys decoded into DOS codes, the cell
// buffer drawn in the terminal's colours with CP866 shown as Unicode. Every
// way out (Close, the destructor, exit, a fatal signal or std::terminate)
// gives the terminal back in the state it was found.
#ifndef LODEX_PLATFORM_TERMINAL_CONSOLE_H_
#define LODEX_PLATFORM_TERMINAL_CONSOLE_H_

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/console.h"

namespace lodex {

class TerminalConsole : public CellConsole {
 public:
  // Takes over the terminal on standard input and output. Fails when they
  // are not a terminal or curses cannot start. At most one console is open
  // at a time (the signal handlers restore that one).
  static Result<std::unique_ptr<TerminalConsole>> Open();
  ~TerminalConsole() override;

  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // After Close, or while suspended, the terminal is not this console's to
  // read: ReadKey gives Esc and WaitForKey returns, so that no screen waits
  // forever on a terminal it does not hold. A terminal that hangs up while
  // SIGHUP is ignored ends the program at the next wait for a key, with the
  // status of a hang-up, since no key can come any more.
  int ReadKey() override;
  bool KeyPressed() override;
  void WaitForKey() override;
  void DiscardTypeAhead() override;
  void Bell() override;
  void SetInterruptGuard(bool guarded) override;
  [[noreturn]] void EndByInterrupt() override;
  void Flush() override;
  void Suspend() override;
  void Resume() override;
  void Close() override;
  void ShowAfterClose(std::string_view text) override;

 protected:
  void OnModeChanged() override;

 private:
  TerminalConsole();

  // Moves decoded keys from the terminal into pending_; waits at most
  // timeout_ms (-1: until a key comes).
  void PollKeys(int timeout_ms);
  void DecodeKey(int result, unsigned int key);
  void DecodeNamedKey(unsigned int key);   // a key curses names (KEY_...)
  void DecodeCharacter(unsigned int key);  // a character, as Unicode
  // Chooses the colour mode the terminal allows and sets up its pairs.
  void StartColors();
  // Draws the cells, or the notice when the terminal is too small.
  void Present();
  void PresentNotice();
  void PresentCell(int col, int row) const;
  bool FitsTerminal() const;
  void AskForSize();

  std::deque<int> pending_;
  bool open_ = false;
  bool suspended_ = false;
  bool asked_for_size_ = false;
  bool colors16_ = false;
  bool colors8_ = false;
};

}  // namespace lodex

#endif  // LODEX_PLATFORM_TERMINAL_CONSOLE_H_
