// The palette, positions and parameter-table geometry that every screen of
// the shell paints by: colours are named by role, so a painter never says
// "4" where it means the help text. The members start with the values the
// shell begins with; ScreenLayout{} is the layout at start-up.
#ifndef LODEX_TOOLKIT_SCREEN_LAYOUT_H_
#define LODEX_TOOLKIT_SCREEN_LAYOUT_H_

#include <cstdint>

namespace lodex {

// Lengths of the fixed texts the positions are centred by.
inline constexpr int kTitleLength = 31;
inline constexpr int kItemLength = 39;

struct ScreenLayout {
  std::int16_t HelpColor = 4;       // help lines, plain table rows (red)
  std::int16_t BrightColor = 15;    // titles, items, highlighted rows (white)
  std::int16_t ScreenBack = 3;      // menu screens, plain items and rows
  std::int16_t HelpBack = 3;        // help lines
  std::int16_t PanelBack = 5;       // report viewer, messages, editor hints
  std::int16_t MarkBack = 2;        // a highlighted table row
  std::int16_t TitleBack = 3;       // title block of the menus
  std::int16_t HintColor = 0;       // a key's meaning beside its name (black)
  std::int16_t ItemMarkBack = 5;    // a highlighted menu item (magenta)
  std::int16_t PointMarkBack = 1;   // the scheme point chosen (blue)
  std::int16_t PointBack = 2;       // the other scheme points (green)
  std::int16_t PointTextColor = 1;  // a point's description (blue)

  // The equation entry: black on light grey, its input areas light green
  // (shown as green as a background), the order's box cyan.
  std::int16_t EntryColor = 0;
  std::int16_t EntryBack = 7;
  std::int16_t EntryAreaBack = 10;
  std::int16_t OrderBoxBack = 3;

  // The scheme editor: a magenta screen, black table headings, blue values on
  // the tables' cyan, a value being typed light red on blue, the picture white.
  std::int16_t EditorBack = 5;
  std::int16_t HeadingColor = 0;
  std::int16_t ValueColor = 1;
  std::int16_t TypingColor = 12;
  std::int16_t TypingBack = 1;
  std::int16_t PictureColor = 15;

  // The terminal's own colours, given back when the shell ends.
  std::int16_t PlainColor = 7;
  std::int16_t PlainBack = 0;

  std::int16_t TitleCol = (80 - kTitleLength) / 2;  // 24
  std::int16_t TitleRow = 4;
  std::int16_t ItemCol = (80 - kItemLength) / 2;  // 20
  std::int16_t FirstItemRow = 4 + 9;              // TitleRow + 9 = 13
  std::int16_t LastItemRow = 13 + 5 - 1;          // FirstItemRow + 4 = 17
  std::int16_t MenuHelpRow = 25;  // the highlighted item's help, the last row
  std::int16_t MsgCol = 5;
  std::int16_t MsgRow = 5;

  // A table with bounds Top and Bottom has Bottom - Top rows; its row i
  // (0-based) stands on screen row Top - 1 + i.
  std::int16_t CoefCol = 5;
  std::int16_t CoefTop = 3, CoefBottom = 23;
  std::int16_t InitCol = 45;
  std::int16_t InitTop = 3, InitBottom = 11;
  std::int16_t TimeCol = 45;
  std::int16_t TimeTop = 13, TimeBottom = 17;

  // The selected row (0-based) of each table, kept between visits.
  std::int16_t CoefIndex = 0, InitIndex = 0, TimeIndex = 0;

  // The screen row of the menu item or table row painted last.
  std::int16_t CurrentRow = 0;
};

// The highlight step that the menus and tables share, made right after the
// old item was painted plain: for a list on rows first_row to last_row,
// arrow down (kExtDown) goes to the next item while CurrentRow lies in
// first_row to last_row - 1 and otherwise to item 0; arrow up (kExtUp) goes
// back while CurrentRow lies in first_row + 1 to last_row and otherwise to
// the last item, last_row - first_row. Returns the new 0-based index; any
// other key leaves index unchanged.
// Places the menus on a screen of `rows` rows (24 or more): the help of the
// highlighted item on the last row, and the title and the items centred in
// what a taller screen has beyond 25 rows, so that they keep their places
// relative to one another.
void FitMenusToScreen(ScreenLayout& layout, int rows);

int MoveHighlight(int index, int current_row, int first_row, int last_row,
                  int extended_key);

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SCREEN_LAYOUT_H_
