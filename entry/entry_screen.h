// What both data entries show besides their prompts: a message in two
// full-width rows, white on the panel colour, when something stops them, so
// that a long path still fits; and one-row notes and key hints while a
// prompt waits.
#ifndef LODEX_ENTRY_ENTRY_SCREEN_H_
#define LODEX_ENTRY_ENTRY_SCREEN_H_

#include <string>
#include <string_view>

#include "platform/console.h"
#include "toolkit/screen_layout.h"

namespace lodex {

// Writes the CP866 text into rows top_row and top_row + 1 (cleared first)
// and leaves the whole 80 x 25 area the window. The caller waits for the
// key.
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

// The note for a typed token that is no number (CP866 in and out).
std::string NotANumberNote(std::string_view token);

// A value as the notes show it: up to 6 significant digits.
std::string ShortNumber(long double v);

}  // namespace lodex

#endif  // LODEX_ENTRY_ENTRY_SCREEN_H_
