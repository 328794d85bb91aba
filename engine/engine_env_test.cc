/*
 * Checks how the thread count is chosen and when the progress line appears. The thread tests
 * change LODEX_THREADS in the test process itself, so each ends by unsetting it to keep a leftover
 * value from later tests. The progress test feeds scripted times and captures the written bytes,
 * so it needs no clock or terminal.
 */
#include "engine/engine_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace lodex {
namespace {

TEST(ResolveCharPolyThreadsTest, RequestThenEnvironmentThenCores) {
  struct Case {
    int requested;
    const char* env;  // nullptr: unset
    int expected;     // 0: the machine's core count
  };
  // Zero, a negative number, trailing text and an empty string are each rejected and fall through
  // to the core count.
  const Case cases[] = {
      {3, "7", 3}, {0, "5", 5},  {0, "1", 1},  {0, nullptr, 0},
      {0, "0", 0}, {0, "-2", 0}, {0, "4x", 0}, {0, "", 0},
  };
  for (const Case& c : cases) {
    if (c.env == nullptr) {
      unsetenv("LODEX_THREADS");
    } else {
      setenv("LODEX_THREADS", c.env, 1);
    }
    const int got = ResolveCharPolyThreads(c.requested);
    if (c.expected > 0) {
      EXPECT_EQ(got, c.expected) << (c.env ? c.env : "unset");
    } else {
      EXPECT_GE(got, 1) << (c.env ? c.env : "unset");
      // A rejected value must give the same count as no variable at all.
      unsetenv("LODEX_THREADS");
      EXPECT_EQ(got, ResolveCharPolyThreads(0)) << (c.env ? c.env : "unset");
    }
  }
  unsetenv("LODEX_THREADS");
}

TEST(ProgressLineTest, ShowsOnlyForLongRunsAndErasesAtTheEnd) {
  struct Step {
    double done;
    double seconds;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> written;  // without the final erase
  };
  // In the long run 0.3 s at 10% predicts 3 s, so the line appears; the step at 0.4 s comes too
  // soon after it and is dropped. In the second case 0.3 s at 50% predicts only 0.6 s.
  const Case cases[] = {
      {"quick run: nothing", {{0.5, 0.1}, {1.0, 0.2}}, {}},
      {"looks quick at the first look", {{0.5, 0.3}, {1.0, 0.6}}, {}},
      {"long run",
       {{0.05, 0.1}, {0.1, 0.3}, {0.15, 0.4}, {0.2, 0.6}, {1.0, 3.0}},
       {"\rХарактеристический полином:  10%, 0.3 с\x1b[K",
        "\rХарактеристический полином:  20%, 0.6 с\x1b[K",
        "\rХарактеристический полином: 100%, 3.0 с\x1b[K"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> written;
    ProgressLine line([&](const std::string& s) { written.push_back(s); });
    for (const Step& step : c.steps) line.Update(step.done, step.seconds);
    EXPECT_EQ(written, c.written) << c.name;
    // Taken before Finish, which writes to the same vector.
    const bool shown = !written.empty();
    line.Finish();
    if (shown) {
      ASSERT_EQ(written.size(), c.written.size() + 1) << c.name;
      EXPECT_EQ(written.back(), "\r\x1b[K") << c.name;
    } else {
      EXPECT_TRUE(written.empty()) << c.name;
    }
  }
}

// The run's threads come from the process's setting, once, when the
// surroundings are made.
TEST(ProcessEngineEnvTest, ThreadsFromTheEnvironment) {
  setenv("LODEX_THREADS", "3", 1);
  EXPECT_EQ(ProcessEngineEnv().threads, 3);
  unsetenv("LODEX_THREADS");
  EXPECT_EQ(ProcessEngineEnv().threads, ResolveCharPolyThreads(0));
}

}  // namespace
}  // namespace lodex
