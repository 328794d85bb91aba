// The canvas as a DEC sixel picture, for terminals that draw sixels inline.
#ifndef LODEX_PLATFORM_SIXEL_H_
#define LODEX_PLATFORM_SIXEL_H_

#include <string>
#include <string_view>

#include "platform/canvas.h"

namespace lodex {

// The whole escape sequence, from DCS to ST: the 16 palette entries, then
// bands of 6 rows, each colour of a band as one run-length coded pass.
std::string EncodeSixel(const Canvas& canvas);

// True when a primary device attributes answer (CSI ? Ps ; ... c) lists
// attribute 4, sixel graphics.
bool DeviceAttributesHaveSixel(std::string_view answer);

}  // namespace lodex

#endif  // LODEX_PLATFORM_SIXEL_H_
