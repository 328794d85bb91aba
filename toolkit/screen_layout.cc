#include "toolkit/screen_layout.h"

#include "platform/console.h"

namespace lodex {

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
