/*
 * Keys and resizes share one queue, so reads meet them in the order the test queued them. The
 * Queue functions append, ReadKey takes from the front, and a read or wait on an empty queue
 * throws with the screen's text.
 */
#include "platform/scripted_console.h"

#include "common/cp866.h"

namespace lodex {

ScriptedConsole::ScriptedConsole(TextMode start_mode)
    : CellConsole(start_mode) {}

void ScriptedConsole::EndByInterrupt() {
  closed_ = true;
  throw InterruptEnded("the program ended by Ctrl-C");
}

// The mask keeps a key below kResizeMark, so ReadKey cannot take it for a resize.
void ScriptedConsole::QueueKey(int code) { keys_.push_back(code & 0xFF); }

void ScriptedConsole::QueueExtended(int code) {
  keys_.push_back(kKeyExtended);
  keys_.push_back(code & 0xFF);
}

void ScriptedConsole::QueueKeys(std::string_view cp866) {
  // Where char is signed, byte 0x80 would otherwise be queued as -128.
  for (char c : cp866) keys_.push_back(static_cast<unsigned char>(c));
}

void ScriptedConsole::QueueTyped(std::string_view utf8) {
  QueueKeys(Cp866(utf8));
}

void ScriptedConsole::Exhausted(const char* what) const {
  throw ScriptExhausted(std::string("ScriptedConsole: ") + what +
                        " awaited a key, but the test queued none left.\n"
                        "Screen at that moment:\n" +
                        Dump());
}

void ScriptedConsole::QueueResize(int rows) {
  // 43 rows become 65536 + 43 = 65579, above every key code.
  keys_.push_back(kResizeMark + rows);
}

int ScriptedConsole::ReadKey() {
  if (keys_.empty()) Exhausted("ReadKey");
  const int key = keys_.front();
  keys_.pop_front();
  if (key < kResizeMark) return key;
  // The terminal's rows change as its resize is read, as on the terminal.
  const int rows = Rows();
  SetDisplayRows(key - kResizeMark);
  // A resize that yields no key is used up here, and the read throws if nothing follows it.
  if (!ResizeKeys() || Rows() == rows) return ReadKey();
  // Put in front, so that the next ReadKey returns it before any later key.
  keys_.push_front(kExtResize);
  return kKeyExtended;
}

void ScriptedConsole::WaitForKey() {
  // The key stays queued for ReadKey; a queued resize also ends the wait.
  if (keys_.empty()) Exhausted("WaitForKey");
}

std::string ScriptedConsole::Dump() const {
  std::string out;
  for (int row = 1; row <= Rows(); ++row) {
    out += RowUtf8(row);
    out += '\n';
  }
  return out;
}

std::string ScriptedConsole::RowColors(int row) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int col = 1; col <= kScreenColumns; ++col) {
    out += kHex[CellAt(col, row).color & 15];
  }
  return out;
}

std::string ScriptedConsole::RowBacks(int row) const {
  std::string out;
  for (int col = 1; col <= kScreenColumns; ++col) {
    out += static_cast<char>('0' + (CellAt(col, row).back & 7));
  }
  return out;
}

}  // namespace lodex
