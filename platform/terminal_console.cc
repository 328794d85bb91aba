#include "platform/terminal_console.h"

// ncursesw is included here and nowhere else.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {
namespace {

// The signal handlers and the exit hooks have no argument to find the
// console by, so the open one is known here; there is only ever one.
TerminalConsole* g_open_console = nullptr;
// The messages to show after a restore, already in UTF-8 so that a signal
// handler can write them with write(2) alone.
std::string g_after_close_utf8;

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction g_previous[sizeof(kCaughtSignals) / sizeof(int)];
std::terminate_handler g_previous_terminate = nullptr;
// Ctrl-C while a screen guards unsaved work: the first is kept here for the
// next key wait to deliver; a second before that ends the program.
volatile std::sig_atomic_t g_interrupt_guarded = 0;
volatile std::sig_atomic_t g_interrupt_pending = 0;
bool g_atexit_registered = false;

// The palette's colour numbers run blue-green-cyan-red, the terminal's
// red-green-yellow-blue: the same eight colours in another order.
constexpr short kTerminalColor[8] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                     COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                     COLOR_YELLOW, COLOR_WHITE};

// Pair numbers: with room for all 128 combinations every one has a pair of
// its own, so light grey on black is explicit and not the terminal's default
// colours (which may be dark on white). A terminal of 64 pairs gets that one
// combination as pair 0, set to grey on black.
short PairIndex(int color, int back, bool own_pairs) {
  const int index = (color ^ 7) * 8 + back;  // grey on black gives 0
  return static_cast<short>(own_pairs ? index + 1 : index);
}

// The terminal's own bytes and the messages after a restore: a write that
// fails has nowhere left to be told.
void WriteAll(int fd, const std::string& text) {
  (void)WriteToDescriptor(fd, text, "terminal");
}

// What every way out does first: leave full-screen mode with the terminal's
// own settings, then show what must stay readable.
void RestoreForExit() {
  if (g_open_console != nullptr) g_open_console->Close();
}

constexpr char kEndedByCtrlC[] = "Работа прервана клавишами Ctrl-C\n";

void OnFatalSignal(int sig) {
  if (sig == SIGINT && g_interrupt_guarded != 0 && g_interrupt_pending == 0) {
    g_interrupt_pending = 1;
    return;
  }
  if (g_open_console != nullptr) {
    // endwin is not async-signal-safe in general, but the program is about
    // to die and leaving the terminal raw is worse.
    endwin();
    g_open_console = nullptr;
    WriteAll(STDERR_FILENO, g_after_close_utf8);
    // The keys that end a program are said, so that an end by Ctrl-C is no
    // silent vanishing; the text is UTF-8 already, as the handler needs.
    if (sig == SIGINT) WriteAll(STDERR_FILENO, kEndedByCtrlC);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnTerminate() {
  RestoreForExit();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void InstallHooks() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kCaughtSignals); ++i) {
    sigaction(kCaughtSignals[i], nullptr, &g_previous[i]);
    // A signal ignored by whoever started us (nohup, a shell's trap '')
    // stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kCaughtSignals[i], &action, nullptr);
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
  if (!g_atexit_registered) {
    std::atexit(RestoreForExit);
    g_atexit_registered = true;
  }
}

void RemoveHooks() {
  for (size_t i = 0; i < std::size(kCaughtSignals); ++i) {
    sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
  }
  std::set_terminate(g_previous_terminate);
}

// ncursesw draws Unicode only under a UTF-8 character type; the numeric
// category stays "C" so that no number is ever written with a comma.
bool UseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr &&
      std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    return true;
  }
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

// A read that waits for a key and comes back without one was either cut
// short by a signal or found the terminal hung up; the second only under a
// nohup, since a hang-up otherwise ends the program by its signal.
bool TerminalHungUp() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, 0) < 0) return errno != EINTR;
  return (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// CP866, like every text the programs show. Esc still reaches the screen
// under the notice, so that a user who cannot enlarge the window can go back.
std::string Notice(int rows) {
  return Cp866("Увеличьте окно до 80 x ") + std::to_string(rows) +
         Cp866(" или нажмите Esc (назад)");
}

// Key codes of our own for what curses has no constant of: the keys the
// screens read as Ctrl-Home and Ctrl-End.
constexpr int kCursesCtrlHome = KEY_MAX + 1;
constexpr int kCursesCtrlEnd = KEY_MAX + 2;

// The keys curses names that the screens read: an extended key (its DOS
// scan code after kKeyExtended) or a plain one.
struct NamedKey {
  unsigned int curses;
  int code;
  bool extended;
};
constexpr NamedKey kNamedKeys[] = {
    {KEY_UP, kExtUp, true},
    {KEY_DOWN, kExtDown, true},
    {KEY_LEFT, kExtLeft, true},
    {KEY_RIGHT, kExtRight, true},
    {KEY_HOME, kExtHome, true},
    {KEY_END, kExtEnd, true},
    {KEY_PPAGE, kExtPageUp, true},
    {KEY_NPAGE, kExtPageDown, true},
    {KEY_IC, kExtInsert, true},
    {KEY_DC, kExtDelete, true},
    {kCursesCtrlHome, kExtCtrlHome, true},
    {kCursesCtrlEnd, kExtCtrlEnd, true},
    {KEY_BACKSPACE, kKeyBackspace, false},
    {KEY_ENTER, kKeyEnter, false},
};

// Keys that the terminal description may not name. The program asks for
// keypad mode, in which a terminal sends ESC O M for the keypad's Enter;
// without a name for it curses would hand over a lone Esc and two letters.
// Ctrl-Home and Ctrl-End are what xterm-like terminals send, or what the
// description names.
//
// The cursor keys come in two forms, ESC [ x in the terminal's normal mode
// and ESC O x in keypad mode, and the description names only one. A key
// pressed while a child had the terminal (the engine's wait after its
// message) was sent in the normal mode and is read after the hand-over, in
// keypad mode: without both forms it would come apart into Esc, '[' and a
// letter.
// The terminal description's string for a capability, or nullptr when the
// terminal has none (tigetstr's two ways of saying so made one).
const char* Capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void DefineMissingKeys() {
  struct Cursor {
    char letter;
    int code;
  };
  for (const Cursor key :
       {Cursor{'A', KEY_UP}, Cursor{'B', KEY_DOWN}, Cursor{'C', KEY_RIGHT},
        Cursor{'D', KEY_LEFT}, Cursor{'H', KEY_HOME}, Cursor{'F', KEY_END}}) {
    for (const char* prefix : {"\x1b[", "\x1bO"}) {
      const std::string sequence = prefix + std::string(1, key.letter);
      define_key(sequence.c_str(), key.code);
    }
  }
  define_key("\x1bOM", KEY_ENTER);
  define_key("\x1b[1;5H", kCursesCtrlHome);
  define_key("\x1b[1;5F", kCursesCtrlEnd);
  struct Named {
    const char* capability;
    int code;
  };
  for (const Named named :
       {Named{"kHOM5", kCursesCtrlHome}, Named{"kEND5", kCursesCtrlEnd}}) {
    if (const char* sequence = Capability(named.capability)) {
      define_key(sequence, named.code);
    }
  }
}

// Goes (back) to the terminal's alternate screen at once, before anything
// is painted: straight to the terminal, so that neither stdio's buffer nor
// curses' own puts it after the painting.
std::string g_capability_bytes;
int CollectCapabilityByte(int c) {
  g_capability_bytes += static_cast<char>(c);
  return c;
}
void EnterAlternateScreen() {
  const char* enter = Capability("smcup");
  if (enter == nullptr) return;
  g_capability_bytes.clear();
  tputs(enter, 1, CollectCapabilityByte);
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, g_capability_bytes);
}

// A terminal that cannot place the cursor (TERM=dumb, a printing terminal)
// would show every screen as a stream of characters.
bool CanAddressCursor() {
  const char* cup = Capability("cup");
  return cup != nullptr && *cup != '\0';
}

// Without colours the screens' plain ground, black or the cyan of the menus,
// shows plain, and every other background reversed: so a highlighted menu
// item (magenta) or table row (green) stands out from the plain items, and
// a panel from the text window on it.
bool ShownReversed(int back) { return back != 0 && back != 3; }

}  // namespace

TerminalConsole::TerminalConsole() : CellConsole(TextMode::kColor80x25) {}

Result<std::unique_ptr<TerminalConsole>> TerminalConsole::Open() {
  if (g_open_console != nullptr) {
    return Error{Error::Kind::kIo, Cp866("Терминал уже занят"), "", 0};
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return Error{Error::Kind::kIo,
                 Cp866("Стандартный ввод и вывод должны быть терминалом"), "",
                 0};
  }
  if (!UseUtf8Locale()) {
    return Error{Error::Kind::kIo, Cp866("Нет локали UTF-8 для терминала"), "",
                 0};
  }
  // A lone Esc is a key of its own here; 25 ms still joins the bytes of a
  // cursor key sent by any local or remote terminal.
  setenv("ESCDELAY", "25", 0);
  const Error unknown_type{Error::Kind::kIo, Cp866("Тип терминала неизвестен"),
                           "", 0};
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return unknown_type;
  set_term(screen);
  if (!CanAddressCursor()) {
    endwin();
    set_term(nullptr);
    delscreen(screen);
    return unknown_type;
  }
  set_escdelay(25);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  DefineMissingKeys();

  std::unique_ptr<TerminalConsole> con(new TerminalConsole());
  con->StartColors();
  con->SetDisplayRows(LINES);
  con->open_ = true;
  g_open_console = con.get();
  g_after_close_utf8.clear();
  InstallHooks();
  con->Present();
  return con;
}

void TerminalConsole::StartColors() {
  if (!has_colors() || start_color() != OK) return;
  colors16_ = COLORS >= 16 && COLOR_PAIRS > 128;
  colors8_ = !colors16_ && COLORS >= 8 && COLOR_PAIRS >= 64;
  if (!colors16_ && !colors8_) return;
  if (colors8_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const int color_count = colors16_ ? 16 : 8;
  for (int color = 0; color < color_count; ++color) {
    for (int back = 0; back < 8; ++back) {
      const short pair = PairIndex(color, back, colors16_);
      if (pair == 0) continue;
      const short fg =
          static_cast<short>(kTerminalColor[color & 7] + ((color & 8) ? 8 : 0));
      init_pair(pair, fg, kTerminalColor[back]);
    }
  }
}

TerminalConsole::~TerminalConsole() { Close(); }

void TerminalConsole::Close() {
  if (!open_) return;
  open_ = false;
  // Also while suspended: the hand-over stays on the alternate screen, and
  // this leaves it.
  endwin();
  SCREEN* screen = set_term(nullptr);
  if (screen != nullptr) delscreen(screen);
  RemoveHooks();
  g_open_console = nullptr;
  std::fflush(stdout);
  WriteAll(STDERR_FILENO, g_after_close_utf8);
  g_after_close_utf8.clear();
}

void TerminalConsole::ShowAfterClose(std::string_view text) {
  g_after_close_utf8 += Cp866ToUtf8(text);
  g_after_close_utf8 += '\n';
}

bool TerminalConsole::FitsTerminal() const {
  return COLS >= kScreenColumns && LINES >= Rows();
}

void TerminalConsole::AskForSize() {
  if (asked_for_size_) return;
  asked_for_size_ = true;
  // xterm's window operation 8 sets the text area; terminals that do not
  // know it ignore it, and the notice below remains.
  const int rows = LINES > Rows() ? LINES : Rows();
  const int cols = COLS > kScreenColumns ? COLS : kScreenColumns;
  const std::string request =
      "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, request);
}

void TerminalConsole::PresentNotice() {
  AskForSize();
  erase();
  // One byte a character in CP866, so its size is its width.
  const std::string notice = Notice(Rows());
  const int col = COLS > static_cast<int>(notice.size())
                      ? (COLS - static_cast<int>(notice.size())) / 2
                      : 0;
  std::wstring wide;
  for (unsigned char ch : notice)
    wide += static_cast<wchar_t>(Cp866ToUnicode(ch));
  mvaddnwstr(LINES / 2, col, wide.c_str(), COLS);
  curs_set(0);
  refresh();
}

void TerminalConsole::PresentCell(int col, int row) const {
  const Cell cell = CellAt(col, row);
  wchar_t glyph[2] = {L' ', L'\0'};
  if (cell.ch >= 32 && cell.ch != 127) {
    glyph[0] = static_cast<wchar_t>(Cp866ToUnicode(cell.ch));
  }
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colors16_) {
    pair = PairIndex(cell.color & 15, cell.back & 7, true);
  } else if (colors8_) {
    pair = PairIndex(cell.color & 7, cell.back & 7, false);
    if (cell.color & 8) attrs |= A_BOLD;
  } else if (ShownReversed(cell.back)) {
    attrs |= A_REVERSE;
  }
  cchar_t cc;
  setcchar(&cc, glyph, attrs, pair, nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

void TerminalConsole::Present() {
  if (!open_ || suspended_) return;
  if (!FitsTerminal()) {
    PresentNotice();
    return;
  }
  for (int row = 1; row <= Rows(); ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) PresentCell(col, row);
    if (COLS > kScreenColumns) {
      move(row - 1, kScreenColumns);
      clrtoeol();
    }
  }
  if (LINES > Rows()) {
    move(Rows(), 0);
    clrtobot();
  }
  if (CursorScreenRow() <= Rows() && CursorShapeVisible(CursorShape())) {
    curs_set(1);
    move(CursorScreenRow() - 1, CursorScreenCol() - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalConsole::DecodeKey(int result, unsigned int key) {
  if (result == KEY_CODE_YES) {
    DecodeNamedKey(key);
  } else {
    DecodeCharacter(key);
  }
}

void TerminalConsole::DecodeNamedKey(unsigned int key) {
  const auto extended = [&](int code) {
    pending_.push_back(kKeyExtended);
    pending_.push_back(code);
  };
  if (key >= static_cast<unsigned>(KEY_F(1)) &&
      key <= static_cast<unsigned>(KEY_F(10))) {
    extended(kExtF1 + static_cast<int>(key - KEY_F(1)));
    return;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.curses != key) continue;
    if (named.extended) {
      extended(named.code);
    } else {
      pending_.push_back(named.code);
    }
    return;
  }
  // Any other is a key the screens have no use for.
}

void TerminalConsole::DecodeCharacter(unsigned int key) {
  if (key == '\r' || key == '\n') {
    pending_.push_back(kKeyEnter);
  } else if (key == 127 || key == '\b') {
    pending_.push_back(kKeyBackspace);
  } else if (key == 0) {
    // Ctrl-Space would read as the start of an extended key.
  } else if (key < 128) {
    pending_.push_back(static_cast<int>(key));
  } else if (auto byte = UnicodeToCp866(static_cast<char32_t>(key))) {
    pending_.push_back(*byte);
  }
}

void TerminalConsole::PollKeys(int timeout_ms) {
  if (!open_ || suspended_) return;
  for (;;) {
    Present();
    timeout(timeout_ms);
    wint_t key = 0;
    const int result = get_wch(&key);
    if (g_interrupt_pending != 0) {
      g_interrupt_pending = 0;
      pending_.push_back(kKeyExtended);
      pending_.push_back(kExtInterrupt);
      // A key that came with it is read after the question, not lost, and
      // a new size is taken all the same.
      if (result == KEY_CODE_YES && key == KEY_RESIZE) {
        asked_for_size_ = false;
        SetDisplayRows(LINES);
      } else if (result != ERR) {
        DecodeKey(result, static_cast<unsigned int>(key));
      }
      return;
    }
    if (result == ERR) {
      // No key can ever come: end as the hang-up would have ended us, rather
      // than wait on a dead terminal at full speed for ever.
      if (timeout_ms < 0 && TerminalHungUp()) {
        Close();
        std::signal(SIGHUP, SIG_DFL);
        std::raise(SIGHUP);
        _exit(128 + SIGHUP);
      }
      return;
    }
    if (result == KEY_CODE_YES && key == KEY_RESIZE) {
      asked_for_size_ = false;
      const int rows = Rows();
      SetDisplayRows(LINES);
      if (ResizeKeys() && Rows() != rows && FitsTerminal()) {
        pending_.push_back(kKeyExtended);
        pending_.push_back(kExtResize);
        return;
      }
      continue;  // repaint for the new size and go on waiting
    }
    // While the notice hides the screen a key would act unseen; only Esc,
    // which goes back, is let through.
    if (!FitsTerminal() && !(result == OK && key == kKeyEsc)) continue;
    DecodeKey(result, static_cast<unsigned int>(key));
    if (!pending_.empty()) return;
  }
}

int TerminalConsole::ReadKey() {
  while (pending_.empty()) {
    if (!open_ || suspended_) return kKeyEsc;
    PollKeys(-1);
  }
  const int key = pending_.front();
  pending_.pop_front();
  return key;
}

bool TerminalConsole::KeyPressed() {
  if (pending_.empty()) PollKeys(0);
  return !pending_.empty();
}

void TerminalConsole::WaitForKey() {
  while (pending_.empty() && open_ && !suspended_) PollKeys(-1);
}

void TerminalConsole::DiscardTypeAhead() {
  if (!open_ || suspended_) return;
  flushinp();
  pending_.clear();
}

void TerminalConsole::SetInterruptGuard(bool guarded) {
  g_interrupt_guarded = guarded ? 1 : 0;
  if (!guarded) g_interrupt_pending = 0;
}

void TerminalConsole::EndByInterrupt() {
  Close();
  WriteAll(STDERR_FILENO, kEndedByCtrlC);
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  _exit(128 + SIGINT);
}

void TerminalConsole::Bell() {
  if (open_ && !suspended_) beep();
}

void TerminalConsole::Flush() { Present(); }

void TerminalConsole::Suspend() {
  if (!open_ || suspended_) return;
  Present();
  def_prog_mode();
  // The child writes on the screen the program was showing, so that what
  // it says (the engine's lines, a viewer's page) stands on the menu's
  // screen and not on the terminal's other one, where it would vanish
  // unseen once the program takes the screen back. So no endwin, which
  // would leave the alternate screen: the terminal gets only what a child
  // expects of it, plain colours, the keypad's normal keys, the cursor
  // shown at the bottom left, and its own input modes.
  move(LINES - 1, 0);
  refresh();
  vid_attr(A_NORMAL, 0, nullptr);
  keypad(stdscr, FALSE);
  curs_set(1);
  std::fflush(stdout);
  reset_shell_mode();
  suspended_ = true;
}

void TerminalConsole::Resume() {
  if (!open_ || !suspended_) return;
  suspended_ = false;
  reset_prog_mode();
  keypad(stdscr, TRUE);
  // A child with a full screen of its own (a pager as txview) leaves the
  // alternate screen as it ends, and the program would go on painting over
  // the user's own screen; entering it again is harmless where it never
  // left, since everything is painted anew.
  EnterAlternateScreen();
  // The child may have left the terminal another size.
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0 && (size.ws_row != LINES || size.ws_col != COLS)) {
    resize_term(size.ws_row, size.ws_col);
  }
  SetDisplayRows(LINES);
  asked_for_size_ = false;
  clearok(curscr, TRUE);
  Present();
}

void TerminalConsole::OnModeChanged() { asked_for_size_ = false; }

}  // namespace lodex
