// Waits for keys on standard input in single-key mode without echo, the one
// place that changes the terminal's input settings outside the console. A
// program that a signal ends while it waits gives the terminal back as it
// found it first.
#ifndef LODEX_PLATFORM_KEY_WAIT_H_
#define LODEX_PLATFORM_KEY_WAIT_H_

namespace lodex {

// Puts standard input into single-key input without echo for the object's
// lifetime, when it is a terminal. Meanwhile every signal whose default
// action ends the program, and which the program neither ignores nor
// handles itself, first restores the terminal's settings and then ends the
// program as it would have. At most one object is in force at a time; a
// second one made meanwhile changes nothing.
class RawKeyInput {
 public:
  RawKeyInput();
  ~RawKeyInput();
  RawKeyInput(const RawKeyInput&) = delete;
  RawKeyInput& operator=(const RawKeyInput&) = delete;

  // True when this object has changed the terminal's settings.
  bool active() const { return owner_; }

 private:
  bool owner_ = false;
};

// Waits until a key is available on standard input, without reading it, so
// that the next reader gets it. Returns at once when standard input is not a
// terminal, so that a batch run never hangs.
void WaitForKeyIfTerminal();

// Returns once Enter has been pressed on standard input, or when input has
// ended (so a run without a terminal never hangs). The keys before Enter are
// read and not echoed.
void WaitForEnter();

// The same, and also returns on the Esc key. The bytes of a key that begins
// with Esc (an arrow, a function key) are read whole and do not count.
void WaitForEnterOrEsc();

}  // namespace lodex

#endif  // LODEX_PLATFORM_KEY_WAIT_H_
