// The 8 x 8 font of the graphics screen, one glyph per CP866 byte. The table
// is generated at build time from a console font of the system, so the
// program carries its own copy and needs no font file when it runs.
#ifndef LODEX_PLATFORM_FONT8X8_H_
#define LODEX_PLATFORM_FONT8X8_H_

#include <array>
#include <cstdint>

namespace lodex {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 8;

// kFont8x8[byte][row]: bit 7 is the leftmost pixel of the row.
extern const std::array<std::array<uint8_t, kGlyphHeight>, 256> kFont8x8;

}  // namespace lodex

#endif  // LODEX_PLATFORM_FONT8X8_H_
