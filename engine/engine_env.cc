#include "engine/engine_env.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <thread>

#include "common/cp866.h"
#include "platform/key_wait.h"

namespace lodex {

EngineEnv ProcessEngineEnv() {
  namespace fs = std::filesystem;
  EngineEnv env;
  env.current_directory = []() -> Result<fs::path> {
    std::error_code ec;
    fs::path dir = fs::current_path(ec);
    if (ec) return Error{Error::Kind::kIo, Cp866(ec.message()), "", 0};
    return dir;
  };
  env.out = &std::cout;
  env.out_is_terminal = isatty(STDOUT_FILENO) == 1;
  env.err = &std::cerr;
  // The wait lets a message on the terminal be read before the screen is
  // taken back; a message that goes elsewhere (the shell takes the engine's
  // output and shows it itself) needs none.
  if (env.out_is_terminal) {
    env.wait_for_key = WaitForKeyIfTerminal;
  } else {
    env.wait_for_key = [] {};
  }
  env.threads = ResolveCharPolyThreads(0);
  if (isatty(STDERR_FILENO) == 1) {
    env.progress_terminal = [](const std::string& bytes) {
      // Best effort: a progress line that cannot be written is no failure.
      [[maybe_unused]] const ssize_t written =
          write(STDERR_FILENO, bytes.data(), bytes.size());
    };
  }
  return env;
}

int ResolveCharPolyThreads(int requested) {
  if (requested > 0) return requested;
  if (const char* text = std::getenv("LODEX_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value > 0 && value <= 1024) {
      return static_cast<int>(value);
    }
  }
  // The cores this process may run on (taskset, a container's cpuset), which
  // can be fewer than the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

ProgressLine::ProgressLine(std::function<void(const std::string&)> write)
    : write_(std::move(write)) {}

void ProgressLine::Update(double done, double seconds) {
  constexpr double kFirstLook = 0.25;  // before this the estimate is noise
  constexpr double kWorthShowing = 1.0;
  constexpr double kInterval = 0.25;
  if (shown_) {
    if (seconds - last_seconds_ < kInterval) return;
  } else {
    if (seconds < kFirstLook || done <= 0) return;
    if (seconds / done < kWorthShowing) return;
  }
  shown_ = true;
  last_seconds_ = seconds;
  char figures[40];
  std::snprintf(figures, sizeof figures, " %3d%%, %.1f ",
                static_cast<int>(std::min(done, 1.0) * 100), seconds);
  // The line goes straight to the terminal, so in its UTF-8.
  std::string text = Cp866("Характеристический полином:");
  text.append(figures);
  text.append(Cp866("с"));
  std::string line = "\r";
  line.append(Cp866ToUtf8(text));
  line.append("\x1b[K");
  write_(line);
}

void ProgressLine::Finish() {
  if (shown_) write_("\r\x1b[K");
  shown_ = false;
}

}  // namespace lodex
