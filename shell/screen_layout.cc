#include "shell/screen_layout.h"

#include "platform/console.h"

namespace lodex {

int MoveHighlight(int index, int current_row, int first_row, int last_row,
                  int extended_key) {
  // The test is on the row painted last, not on the index, so that a list
  // whose rows do not start at its first row still wraps where it ends.
  if (extended_key == kExtDown) {
    return (current_row >= first_row && current_row <= last_row - 1)
               ? index + 1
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
