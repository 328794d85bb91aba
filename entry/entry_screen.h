// What both data entries show besides their prompts: a message in two
// full-width rows, white on the panel colour, when something stops them, so
// that a long path still fits; one-row notes, key hints and questions while
// a prompt waits; and the limits a typed value is refused by, with the words
// that tell why.
#ifndef LODEX_ENTRY_ENTRY_SCREEN_H_
#define LODEX_ENTRY_ENTRY_SCREEN_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/parameter_set.h"
#include "platform/console.h"
#include "toolkit/screen_layout.h"

namespace lodex {

// Writes the CP866 text into rows top_row and top_row + 1 (cleared first)
// and leaves the whole screen the window. The caller waits for the key.
void ShowEntryMessage(Console& con, const ScreenLayout& layout, int top_row,
                      std::string_view text);

// A note on one row of the screen while a prompt waits: the CP866 text in
// BrightColor on PanelBack, blanked to the screen's edge. The window, the
// cursor and the colours are left as they were, so typing goes on where it
// stood. ClearEntryNote blanks the row in `back` the same way.
void ShowEntryNote(Console& con, const ScreenLayout& layout, int row,
                   std::string_view text);
void ClearEntryNote(Console& con, int row, int back);

// Key hints on one row: HelpColor on HelpBack, blanked to the edge; the
// window and the cursor are kept as ShowEntryNote keeps them.
void ShowEntryKeys(Console& con, const ScreenLayout& layout, int row,
                   std::string_view text);

// Any one row in the given colours, kept as ShowEntryNote keeps it.
void ShowEntryRow(Console& con, int row, int color, int back,
                  std::string_view text);

// Asks the CP866 question on one row in the note's colours and reads one
// key, both halves of an extended one; the row, the window and the cursor
// are then as they were. True iff the key was `yes_key`, or an extended key
// with the code `yes_extended`. A guarded Ctrl-C while asked is asked about
// in its turn (AskBeforeInterrupt) and the question stays.
bool AskOnRow(Console& con, const ScreenLayout& layout, int row,
              std::string_view question, int yes_key, int yes_extended = -1);

// A guarded Ctrl-C came (kExtInterrupt): asks on the row whether to end the
// program, which a second Ctrl-C does (Console::EndByInterrupt); any other
// key goes on with the screen as it was.
void AskBeforeInterrupt(Console& con, const ScreenLayout& layout, int row);

// For its lifetime the console's Ctrl-C is guarded whenever Set(true) was
// called last: a screen with unsaved work sets it, and leaving the screen
// (this object's end) drops it.
class InterruptGuard {
 public:
  explicit InterruptGuard(Console& con) : con_(con) {}
  ~InterruptGuard() { con_.SetInterruptGuard(false); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  void Set(bool guarded) { con_.SetInterruptGuard(guarded); }

 private:
  Console& con_;
};

// kTypedValueLimit, BeyondTypedLimit and BeyondLimitNote, the rule of the
// times (TimesOrderNote) and ShortNumber are the parameter set's own
// (common/parameter_set.h): the sweep checks its rows with them too.

// The note for a typed token that is no number (CP866 in and out).
std::string NotANumberNote(std::string_view token);

// The tokens of a typed line: what stands between blanks (bytes up to 32).
std::vector<std::string> Tokens(std::string_view line);

}  // namespace lodex

#endif  // LODEX_ENTRY_ENTRY_SCREEN_H_
