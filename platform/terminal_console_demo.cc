// A known screen painted through the terminal console, for the tmux test:
// box drawing, Cyrillic, the sixteen text colours, and a row that echoes
// the DOS codes of the keys pressed. Keys with a meaning here:
//   l  read a line at row 10 and show it on row 11 (and its bytes on 12)
//   m  switch between the 25- and 43-row modes
//   s  hand the terminal over for a moment, as to a child, and take it back
//   w  hand it to a wait for a key, as the engine waits after a message: the
//      key that ends the wait is the next one read here
//   x  end with a farewell written after the terminal is restored
// With a file name argument, the program writes its pid there once the
// screen stands, so a test can send it a signal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/cp866.h"
#include "platform/key_wait.h"
#include "platform/terminal_console.h"

namespace lodex {
namespace {

void At(Console& con, int col, int row, int color, int back,
        const std::string& text) {
  con.GotoXY(col, row);
  con.SetTextColor(color);
  con.SetTextBackground(back);
  con.Write(text);
}

void Paint(Console& con) {
  con.SetWindow(1, 1, 80, con.Rows());
  con.SetTextBackground(1);
  con.SetTextColor(7);
  con.ClearWindow();
  At(con, 1, 1, 15, 1, Cp866("╔══ ЛОДЕКС ══╗"));
  At(con, 1, 2, 14, 4, Cp866("Привет, мир"));
  for (int color = 0; color < 16; ++color) {
    At(con, 1 + color, 3, color, color == 0 ? 7 : 0,
       std::string(1, "0123456789ABCDEF"[color]));
  }
  At(con, 1, 5, 15, 1, "keys:");
  At(con, 1, con.Rows(), 10, 1, "rows " + std::to_string(con.Rows()));
  con.SetTextColor(7);
  con.SetTextBackground(1);
  con.GotoXY(1, 6);
}

// l: a line read at row 10, shown on row 11 and its bytes on row 12.
void EchoLine(Console& con) {
  At(con, 1, 10, 12, 1, "> ");
  const std::string line = con.ReadLine();
  std::string hex;
  for (unsigned char c : line) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", c);
    hex += buf;
  }
  At(con, 1, 11, 15, 1, "line: " + line);
  At(con, 1, 12, 15, 1, "bytes: " + hex);
}

// s: the terminal handed over to a child that waits for a line of its own,
// as a viewer waits for its keys.
void HandToChild(TerminalConsole& con) {
  con.Suspend();
  std::printf("child at work\n");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n';) c = std::getchar();
  con.Resume();
}

// w: the terminal handed to a wait for a key.
void HandToKeyWait(TerminalConsole& con) {
  con.Suspend();
  std::printf("waiting for a key\n");
  std::fflush(stdout);
  WaitForKeyIfTerminal();
  con.Resume();
}

void WritePid(const char* path) {
  if (FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
  }
}

int Run(int argc, char** argv) {
  auto opened = TerminalConsole::Open();
  if (!opened) {
    std::fprintf(stderr, "terminal_console_demo: %s\n",
                 Cp866ToUtf8(opened.error().message).c_str());
    return 2;
  }
  TerminalConsole& con = **opened;
  con.SetTextMode(TextMode::kColor80x25);
  Paint(con);
  con.Flush();
  if (argc > 1) WritePid(argv[1]);
  std::string codes;
  for (;;) {
    const int key = con.ReadKey();
    codes += std::to_string(key) + " ";
    // An extended key's code is no command, though some are letters' codes
    // (Ctrl-Home is 'w').
    if (key == kKeyExtended) codes += std::to_string(con.ReadKey()) + " ";
    At(con, 7, 5, 15, 1, codes);
    if (key == kKeyExtended) continue;
    if (key == 'l') {
      EchoLine(con);
    } else if (key == 'm') {
      con.SetTextMode(con.CurrentMode() == TextMode::kColor80x25
                          ? TextMode::kColor80x43
                          : TextMode::kColor80x25);
      Paint(con);
      codes.clear();
    } else if (key == 's') {
      HandToChild(con);
    } else if (key == 'w') {
      HandToKeyWait(con);
      codes.clear();
      At(con, 7, 5, 15, 1, std::string(70, ' '));
    } else if (key == 'x') {
      con.ShowAfterClose(Cp866("До свидания"));
      con.Close();
      return 0;
    }
  }
}

}  // namespace
}  // namespace lodex

int main(int argc, char** argv) { return lodex::Run(argc, argv); }
