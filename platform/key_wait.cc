#include "platform/key_wait.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace lodex {
namespace {

// The settings to restore, for the signal handler: the one piece of state a
// handler can reach.
termios g_saved_termios;
volatile sig_atomic_t g_termios_changed = 0;
bool g_in_force = false;

// The signals a program ends by when it does not catch them (SIGKILL and
// SIGSTOP cannot be caught; the stop signals do not end it). The real-time
// signals are added where they are taken over.
constexpr std::array kEndingSignals = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Which signals this module took over, and what they did before.
std::array<bool, NSIG> g_taken{};
std::array<struct sigaction, NSIG> g_previous{};

void RestoreAndReraise(int signo) {
  if (g_termios_changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  // The signal stays blocked until the handler returns; then it is
  // delivered again with its default action, and the program ends by it.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  raise(signo);
}

void TakeOver(int signo) {
  struct sigaction previous {};
  if (sigaction(signo, nullptr, &previous) != 0) return;
  // A signal the program ignores does not end it, and one it handles is
  // its own business.
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction restore {};
  restore.sa_handler = RestoreAndReraise;
  sigemptyset(&restore.sa_mask);
  if (sigaction(signo, &restore, nullptr) != 0) return;
  g_taken[signo] = true;
  g_previous[signo] = previous;
}

void GiveBack() {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (!g_taken[signo]) continue;
    sigaction(signo, &g_previous[signo], nullptr);
    g_taken[signo] = false;
  }
}

}  // namespace

RawKeyInput::RawKeyInput() {
  if (g_in_force || isatty(STDIN_FILENO) == 0 ||
      tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) {
    return;
  }
  for (int signo : kEndingSignals) TakeOver(signo);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) TakeOver(signo);
  // Without canonical mode one key is enough to wake a read or a poll;
  // without echo the key does not appear beside the message.
  termios keys = g_saved_termios;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  // Marked before the change, so that a signal in between restores too.
  g_termios_changed = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) {
    g_termios_changed = 0;
    GiveBack();
    return;
  }
  g_in_force = true;
  owner_ = true;
}

RawKeyInput::~RawKeyInput() {
  if (!owner_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  g_termios_changed = 0;
  GiveBack();
  g_in_force = false;
}

void WaitForKeyIfTerminal() {
  const RawKeyInput raw;
  if (!raw.active()) return;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (poll(&in, 1, -1) < 0 && errno == EINTR) {
  }
}

namespace {

// Reads one byte when one comes within `ms` milliseconds.
bool ReadWithin(int ms, char& c) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  int ready;
  while ((ready = poll(&in, 1, ms)) < 0 && errno == EINTR) {
  }
  return ready > 0 && read(STDIN_FILENO, &c, 1) == 1;
}

// Reads keys until Enter, the end of input, or with `esc_ends` the Esc key.
void WaitForEnd(bool esc_ends) {
  const RawKeyInput raw;
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\r' || c == '\n') return;
    if (!esc_ends || c != '\x1b') continue;
    // A key such as an arrow sends Esc with the rest of its sequence at
    // once; an Esc that nothing follows is the Esc key itself.
    if (!ReadWithin(50, c)) return;
    if (c == 'O') {
      ReadWithin(50, c);
    } else if (c == '[') {
      while (ReadWithin(50, c) && !(c >= 0x40 && c <= 0x7e)) {
      }
    }
  }
}

}  // namespace

void WaitForEnter() { WaitForEnd(false); }

void WaitForEnterOrEsc() { WaitForEnd(true); }

}  // namespace lodex
