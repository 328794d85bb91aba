// A 32-bit word that threads wait on until it holds the value they want,
// or one at least as large. The expansion's threads hand their buffers over
// through such words, and count through one the chunks added.
//
// A sleeper marks the word before it sleeps, and sleeps in the kernel only
// while the word still holds the marked value; a setter replaces the word
// in one exchange and wakes the sleepers whenever the old value bore the
// mark. So a value set before the sleep ends it at once, one set after it
// always wakes it, and no thread sleeps on a value that has already gone.
#ifndef LODEX_ENGINE_WAKE_WORD_H_
#define LODEX_ENGINE_WAKE_WORD_H_

#include <atomic>
#include <cstdint>

namespace lodex {

class WakeWord {
 public:
  // REQUIRES (here and in Set): value < 2^31; the top bit is the mark.
  explicit WakeWord(std::uint32_t value = 0) : word_(value) {}
  WakeWord(const WakeWord&) = delete;
  WakeWord& operator=(const WakeWord&) = delete;

  // Stores `value` and wakes every thread waiting on the word. What this
  // thread wrote before is seen by a thread whose Await returns on it.
  void Set(std::uint32_t value);

  // Returns once the word holds `wanted`, at once if it already does.
  void Await(std::uint32_t wanted);

  // Stores `value` where the word holds less, and then wakes every thread
  // waiting on it; a word that holds as much or more is left as it is.
  void Raise(std::uint32_t value);

  // Returns once the word holds `wanted` or more, at once if it already
  // does. What the thread that stored that value wrote before is seen.
  void AwaitAtLeast(std::uint32_t wanted);

  // The value now. Set and Get are sequentially consistent, with each other
  // and with the program's other sequentially consistent atomics.
  std::uint32_t Get() const {
    return word_.load(std::memory_order_seq_cst) & ~kSleeper;
  }

 private:
  static constexpr std::uint32_t kSleeper = 1u << 31;
  // Waits while `done(value)` is false for the value the word holds.
  template <class Done>
  void AwaitUntil(Done done);
  std::atomic<std::uint32_t> word_;
};

}  // namespace lodex

#endif  // LODEX_ENGINE_WAKE_WORD_H_
