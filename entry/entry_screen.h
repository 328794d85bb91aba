// What both data entries show when something stops them: a message in two
// full-width rows, white on the panel colour, so that a long path still
// fits.
#ifndef LODEX_ENTRY_ENTRY_SCREEN_H_
#define LODEX_ENTRY_ENTRY_SCREEN_H_

#include <filesystem>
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

}  // namespace lodex

#endif  // LODEX_ENTRY_ENTRY_SCREEN_H_
