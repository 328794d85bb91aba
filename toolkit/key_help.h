// F1 on any screen of lodex: the keys of that screen on a screen of their
// own, shown over the one the user is on. Any key, Esc too, goes back to it
// exactly as it was, so no screen needs to know how to paint itself again.
#ifndef LODEX_TOOLKIT_KEY_HELP_H_
#define LODEX_TOOLKIT_KEY_HELP_H_

#include <span>
#include <string_view>

#include "platform/console.h"
#include "toolkit/screen_layout.h"

namespace lodex {

// One key of a screen and what it does there (UTF-8 source texts).
struct KeyHint {
  std::string_view key;
  std::string_view meaning;
};

// Shows `title` and the hints on a screen of the current mode's size, waits
// for one key (both halves of an extended one) and puts back every cell,
// the window, the cursor, its shape and the colours as they were.
void ShowKeyHelp(Console& con, const ScreenLayout& layout,
                 std::string_view title, std::span<const KeyHint> hints);

// For its lifetime, F1 while a line is typed on `con` shows these keys
// (ShowKeyHelp); the line input then goes on where it stood.
class LineInputHelp {
 public:
  LineInputHelp(Console& con, const ScreenLayout& layout,
                std::string_view title, std::span<const KeyHint> hints);
  ~LineInputHelp();
  LineInputHelp(const LineInputHelp&) = delete;
  LineInputHelp& operator=(const LineInputHelp&) = delete;

 private:
  Console& con_;
};

}  // namespace lodex

#endif  // LODEX_TOOLKIT_KEY_HELP_H_
