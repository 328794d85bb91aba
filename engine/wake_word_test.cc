#include "engine/wake_word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace lodex {
namespace {

// Runs `body` and fails the test program at once if it has not returned
// within a minute: a lost wake-up leaves threads waiting that cannot be
// joined.
template <class Body>
void WithinAMinute(Body body) {
  auto done = std::async(std::launch::async, body);
  if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fprintf(stderr, "a wait did not end: lost wake-up\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  done.get();
}

TEST(WakeWordTest, AwaitOfTheValueAlreadyThereReturnsAtOnce) {
  WithinAMinute([] {
    WakeWord word(7);
    word.Await(7);
    word.Set(8);
    word.Set(9);
    word.Await(9);
  });
}

// A value passed round a ring of threads, each waiting for its own turn on
// the one word: more threads than cores, so most waits end in the kernel,
// and every turn is one more chance to sleep through the value that ends
// the wait. Each thread sees its turns in order and no other.
TEST(WakeWordTest, RingOfThreadsTakesEveryTurnInOrder) {
  constexpr int kThreads = 8;
  constexpr std::uint32_t kTurns = 40000;
  WithinAMinute([] {
    WakeWord word(0);
    std::vector<std::uint32_t> taken(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (std::uint32_t turn = t; turn < kTurns; turn += kThreads) {
          word.Await(turn);
          ++taken[t];
          word.Set(turn + 1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    word.Await(kTurns);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(taken[t], kTurns / kThreads) << "thread " << t;
    }
  });
}

// Several threads wait for the same value while the setter walks through
// others first: each Set wakes them, and they go back to sleep until theirs
// comes.
TEST(WakeWordTest, WaitersOfOneValueSleepThroughTheOthers) {
  WithinAMinute([] {
    for (int round = 0; round < 200; ++round) {
      WakeWord word(0);
      std::vector<std::thread> waiters;
      for (int t = 0; t < 4; ++t) waiters.emplace_back([&] { word.Await(5); });
      for (std::uint32_t v = 1; v <= 5; ++v) {
        if (round % 2 == 0) std::this_thread::yield();
        word.Set(v);
      }
      for (std::thread& waiter : waiters) waiter.join();
    }
  });
}

// A count raised by several threads out of turn, as the groups of slots
// finish their chunks, with waiters for many thresholds, more threads than
// cores: Raise never lowers the word, and each waiter returns once its
// threshold has been passed, and only then.
TEST(WakeWordTest, WaitersForAThresholdSeeItPassed) {
  WithinAMinute([] {
    constexpr std::uint32_t kCount = 20000;
    constexpr int kRaisers = 4;
    constexpr int kWaiters = 6;
    for (int round = 0; round < 5; ++round) {
      WakeWord word(0);
      std::vector<std::thread> threads;
      for (int w = 0; w < kWaiters; ++w) {
        threads.emplace_back([&, w] {
          const auto step = static_cast<std::uint32_t>(997 * (w + 1));
          for (std::uint32_t wanted = w + 1; wanted <= kCount; wanted += step) {
            word.AwaitAtLeast(wanted);
            EXPECT_GE(word.Get(), wanted);
          }
        });
      }
      for (int r = 0; r < kRaisers; ++r) {
        threads.emplace_back([&, r] {
          for (std::uint32_t v = r + 1; v <= kCount; v += kRaisers) {
            const std::uint32_t before = word.Get();
            word.Raise(v);
            EXPECT_GE(word.Get(), std::max(before, v));
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(word.Get(), kCount);
    }
  });
}

}  // namespace
}  // namespace lodex
