// lodex-sweep, the parameter sweep of the scheme task: option parsing and
// signals only; the work is in sweep.h.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "engine/engine_env.h"
#include "sweep/plot.h"
#include "sweep/sweep.h"

namespace {

// Set by the signal handler and handed to the sweep through `options.stop`; it stands at namespace
// scope because a handler gets nothing but the signal's number.
std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

constexpr const char* kUsage =
    "usage: lodex-sweep SETS.csv [-o OUT.csv] [-j N] [--part K/M]\n"
    "                   [--figures NAME,NAME...]\n"
    "       lodex-sweep merge OUT.csv PART.csv ...\n"
    "       lodex-sweep plot OUT.csv -o FILE.svg|FILE.png [--x NAME] "
    "[--y NAME] [--z FIGURE]\n";

// Returns the exit status, so that main can report a wrong command line and leave with one `return
// Usage(...)`.
int Usage(const std::string& what) {
  std::cerr << "lodex-sweep: " << what << '\n' << kUsage;
  return lodex::kSweepUsage;
}

// The whole text must be a number from 1 to 1048576; "4x", "0" and an empty text are refused and
// leave `value` as it was. A number too large for long comes back from strtol as its limit and
// fails the range check.
bool PositiveInt(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 1 << 20) return false;
  value = static_cast<int>(v);
  return true;
}

// The sweep's command line into `options`; the message for a wrong one,
// else empty.
std::string ParseSweepCommand(const std::vector<std::string>& args,
                              lodex::SweepOptions& options) {
  // Set before the loop, so that a -j on the command line replaces it.
  options.jobs = lodex::ResolveCharPolyThreads(0);
  bool out_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option standing last without its value matches none of the branches that take one and is
    // reported as unknown.
    const bool has_value = i + 1 < args.size();
    if (a == "-o" && has_value) {
      options.out = args[++i];
      out_given = true;
    } else if (a == "-j" && has_value) {
      if (!PositiveInt(args[++i], options.jobs)) return "bad -j";
    } else if (a == "--figures" && has_value) {
      auto figures = lodex::ParseFigureSources(args[++i]);
      if (!figures.ok()) {
        return lodex::Cp866ToUtf8(figures.error().message);
      }
      options.figures = std::move(*figures);
    } else if (a == "--part" && has_value) {
      const std::string k_of_m = args[++i];
      // "2/5" gives part 2 of 5. "6/5" fails the comparison, and "1/2/3" fails because the text
      // after the first slash, "2/3", is not a number as a whole.
      const size_t slash = k_of_m.find('/');
      if (slash == std::string::npos ||
          !PositiveInt(k_of_m.substr(0, slash), options.part) ||
          !PositiveInt(k_of_m.substr(slash + 1), options.parts) ||
          options.part > options.parts) {
        return "bad --part, want K/M with 1 <= K <= M";
      }
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (options.sets.empty()) {
      options.sets = a;
    } else {
      return "more than one sets file";
    }
  }
  if (options.sets.empty()) return "no sets given";
  // Decided after the loop because --part may follow any other argument; part 2 of 5 gets
  // sweep.2-of-5.csv, so that parts run in one directory keep separate files.
  if (!out_given) {
    options.out = options.parts == 1
                      ? "sweep.csv"
                      : "sweep." + std::to_string(options.part) + "-of-" +
                            std::to_string(options.parts) + ".csv";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  lodex::IgnoreFileSizeSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no sets given");
  if (args[0] == "merge") {
    if (args.size() < 3) return Usage("merge needs OUT.csv and the parts");
    return lodex::MergeSweepParts(
        args[1],
        std::vector<std::filesystem::path>(args.begin() + 2, args.end()),
        std::cerr);
  }

  if (args[0] == "plot") {
    lodex::PlotOptions plot;
    const std::string wrong = lodex::ParsePlotCommand(
        std::vector<std::string>(args.begin() + 1, args.end()), plot);
    if (!wrong.empty()) return Usage(wrong);
    return lodex::PlotSweep(plot, std::cerr);
  }

  lodex::SweepOptions options;
  if (const std::string wrong = ParseSweepCommand(args, options);
      !wrong.empty()) {
    return Usage(wrong);
  }

  // Installed for the sweep alone: merge and plot have returned by now and keep the default action
  // of both signals.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  options.stop = &interrupted;
  // Progress goes to a terminal only, so that a redirected stderr holds just the messages.
  if (isatty(STDERR_FILENO) == 1) {
    options.progress = [](const std::string& bytes) {
      [[maybe_unused]] const ssize_t n =
          write(STDERR_FILENO, bytes.data(), bytes.size());
    };
  }
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) {
    std::cerr << "lodex-sweep: the working directory is unknown\n";
    return lodex::kSweepFailed;
  }
  const int status = lodex::RunSweep(options, dir, std::cerr);
  // A stopped sweep may leave workers in the rows under way; they are not
  // waited for, nor the program's statics torn down under them.
  std::cerr.flush();
  if (status == lodex::kSweepInterrupted) std::_Exit(status);
  return status;
}
