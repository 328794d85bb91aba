#include "engine/wake_word.h"

#include <immintrin.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace lodex {
namespace {

// The kernel's futex works on the word's own 32 bits.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// A hand-over of the expansion mostly comes within microseconds: that long
// a waiter looks again before it asks the kernel to put it to sleep.
constexpr int kSpins = 64;

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value,
                 nullptr, nullptr, 0);
}

}  // namespace

void WakeWord::Set(std::uint32_t value) {
  const std::uint32_t old = word_.exchange(value, std::memory_order_seq_cst);
  if ((old & kSleeper) != 0) Futex(&word_, FUTEX_WAKE_PRIVATE, INT_MAX);
}

void WakeWord::Raise(std::uint32_t value) {
  std::uint32_t old = word_.load(std::memory_order_relaxed);
  do {
    if ((old & ~kSleeper) >= value) return;
  } while (!word_.compare_exchange_weak(old, value, std::memory_order_seq_cst,
                                        std::memory_order_relaxed));
  if ((old & kSleeper) != 0) Futex(&word_, FUTEX_WAKE_PRIVATE, INT_MAX);
}

template <class Done>
void WakeWord::AwaitUntil(Done done) {
  std::uint32_t seen = word_.load(std::memory_order_acquire);
  for (int spins = 0; !done(seen & ~kSleeper); ++spins) {
    if (spins < kSpins) {
      _mm_pause();
      seen = word_.load(std::memory_order_acquire);
      continue;
    }
    // A failed mark means the word has changed: look at it again.
    if ((seen & kSleeper) == 0 &&
        !word_.compare_exchange_weak(seen, seen | kSleeper,
                                     std::memory_order_acquire)) {
      continue;
    }
    // Sleeps only if the word still holds the marked value; any Set or
    // Raise since the mark either has changed it or will wake this thread.
    Futex(&word_, FUTEX_WAIT_PRIVATE, seen | kSleeper);
    seen = word_.load(std::memory_order_acquire);
  }
}

void WakeWord::Await(std::uint32_t wanted) {
  AwaitUntil([wanted](std::uint32_t value) { return value == wanted; });
}

void WakeWord::AwaitAtLeast(std::uint32_t wanted) {
  AwaitUntil([wanted](std::uint32_t value) { return value >= wanted; });
}

}  // namespace lodex
