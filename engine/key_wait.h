// The wait after a message that must stay readable: until a key is
// available, leaving the key for the next reader.
#ifndef LODEX_ENGINE_KEY_WAIT_H_
#define LODEX_ENGINE_KEY_WAIT_H_

namespace lodex {

// Waits until a key is available on standard input, without reading it.
// Returns at once when standard input is not a terminal, so that a batch run
// never hangs.
void WaitForKeyIfTerminal();

}  // namespace lodex

#endif  // LODEX_ENGINE_KEY_WAIT_H_
