/*
 * Checks the conversions in both directions, first over all 256 bytes and then against literal
 * bytes for letters, line-drawing characters and unconvertible input.
 */
#include "common/cp866.h"

#include <gtest/gtest.h>

#include <set>

namespace lodex {
namespace {

TEST(Cp866, EveryByteRoundTrips) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = Cp866ToUnicode(static_cast<unsigned char>(b));
    // Two bytes sharing a code point could not both round-trip, as the reverse lookup returns a
    // single byte for it.
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " maps twice";
    ASSERT_EQ(UnicodeToCp866(cp), static_cast<unsigned char>(b)) << b;
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp866(Cp866ToUtf8(byte)), byte) << b;
  }
}

TEST(Cp866, KnownCharacters) {
  EXPECT_EQ(Cp866("АЯаяпрЁё"), "\x80\x9f\xa0\xef\xaf\xe0\xf0\xf1");
  EXPECT_EQ(Cp866("─│┌╔█"), "\xc4\xb3\xda\xc9\xdb");
  EXPECT_EQ(Cp866("№ \u00a0"), "\xfc \xff");
  EXPECT_EQ(Cp866("x€y"), "x?y");  // no euro sign in CP866
  EXPECT_EQ(Cp866("\xd0"), "?");   // cut UTF-8 sequence
  EXPECT_EQ(Cp866ToUtf8("\x8e\xe8\xa8\xa1\xaa\xa0"), "Ошибка");
}

}  // namespace
}  // namespace lodex
