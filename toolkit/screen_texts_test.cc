/*
 * Checks the shell's fixed texts in two ways: their length in CP866 bytes, which the painters rely
 * on, and their wording once converted back to UTF-8. The scheme point descriptions are held to
 * the same checks.
 */
#include "toolkit/screen_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "toolkit/scheme_points.h"

namespace lodex {
namespace {

TEST(ScreenTextsTest, EveryTextHasItsWidth) {
  for (int i = 0; i < kMainItemCount; ++i) {
    EXPECT_EQ(MainItemText(i).size(), 39u) << i;
    EXPECT_EQ(MainHelpText(i).size(), 66u) << i;
  }
  for (int i = 0; i < kEntryItemCount; ++i) {
    EXPECT_EQ(EntryItemText(i).size(), 39u) << i;
    EXPECT_EQ(EntryHelpText(i).size(), 66u) << i;
  }
  for (int r = 0; r < kTitleLineCount; ++r) {
    EXPECT_EQ(MainTitleLine(r).size(), 31u) << r;
    EXPECT_EQ(EntryTitleLine(r).size(), 31u) << r;
  }
  // Scheme points are numbered from 1, unlike the menu items and title lines.
  for (int k = 1; k <= kSchemePointCount; ++k) {
    EXPECT_EQ(SchemePointDescription(k).size(), 64u) << k;
  }
  EXPECT_EQ(BlankRow78(), std::string(78, ' '));
}

TEST(ScreenTextsTest, TextsAreCp866OfTheRussianWording) {
  // Eight blanks and five letters make the 13 taken from 39, which leaves 26 blanks of padding.
  EXPECT_EQ(Cp866ToUtf8(MainItemText(4)),
            "        ВЫХОД" + std::string(39 - 13, ' '));
  EXPECT_EQ(Cp866ToUtf8(EntryItemText(1)),
            "           СТРУКТУРНАЯ СХЕМА" + std::string(39 - 28, ' '));
  EXPECT_EQ(Cp866ToUtf8(MainTitleLine(1)), "    РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ    ");
  EXPECT_EQ(MainTitleLine(0), std::string(31, ' '));
  EXPECT_EQ(Cp866ToUtf8(TableHeading(1)), "ВЕКТОР НАЧАЛЬНЫХ ЗНАЧЕНИЙ");
  // One CP866 byte a letter: the Cyrillic item is as long as it looks.
  EXPECT_EQ(static_cast<unsigned char>(MainItemText(4)[8]), 0x82);  // В
}

TEST(ScreenTextsTest, SchemeDescriptionsKeepTheirQuotes) {
  // The compared prefix ends with the blank after the quotes, so a lost or doubled quote shows up:
  // 1 + 7 + 2 + 1 = 11 characters here, 10 for the single quote of point 3.
  EXPECT_EQ(Cp866ToUtf8(SchemePointDescription(2)).substr(0, 11),
            " alpha_d\"\" ");
  EXPECT_EQ(Cp866ToUtf8(SchemePointDescription(3)).substr(0, 10),
            " alpha_d\" ");
  EXPECT_EQ(Cp866ToUtf8(SchemePointDescription(14)).substr(0, 16),
            " delta a_o\"\" os ");
}

}  // namespace
}  // namespace lodex
