#include "toolkit/screen_layout.h"

#include "platform/console.h"

namespace lodex {

void FitMenusToScreen(ScreenLayout& layout, int rows) {
  const int shift = rows > 25 ? (rows - 25) / 2 : 0;
  layout.TitleRow = static_cast<std::int16_t>(4 + shift);
  layout.FirstItemRow = static_cast<std::int16_t>(layout.TitleRow + 9);
  layout.LastItemRow = static_cast<std::int16_t>(layout.FirstItemRow + 4);
  layout.MenuHelpRow = static_cast<std::int16_t>(rows);
}

int MoveHighlight(int index, int current_row, int first_row, int last_row,
                  int extended_key) {
  // The bounds are rows of the screen, not indices: each list passes the
  // rows its first and last item stand on, and the result counts from 0.
  if (extended_key == kExtDown) {
    return (current_row >= first_row && current_row <= last_row - 1) ? index + 1
                                                                     : 0;
  }
  if (extended_key == kExtUp) {
    return (current_row >= first_row + 1 && current_row <= last_row)
               ? index - 1
               : last_row - first_row;
  }
  return index;
}

}  // namespace lodex
