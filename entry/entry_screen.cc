#include "entry/entry_screen.h"

namespace lodex {

void ShowEntryMessage(Console& con, const ScreenLayout& layout, int top_row,
                      std::string_view text) {
  con.SetWindow(1, top_row, kScreenColumns, top_row + 1);
  con.SetTextBackground(layout.PanelBack);
  con.SetTextColor(layout.BrightColor);
  con.ClearWindow();
  con.Write(text);
  con.SetWindow(1, 1, kScreenColumns, 25);
}

}  // namespace lodex
