/*
 * Encodes a canvas as one sixel string and parses a terminal's attributes answer for sixel
 * support. The encoder scans each band once to find its colours, then once more for each colour
 * found, so absent colours cost no output.
 */
#include "platform/sixel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace lodex {
namespace {

void AppendRun(std::string& out, char sixel, int count) {
  // Runs of up to 3 cost no more written out than as a repeat.
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(count, sixel);
  }
}

}  // namespace

std::string EncodeSixel(const Canvas& canvas) {
  std::string out = "\x1bPq";
  // The raster attributes give a pixel aspect of 1:1, then the width and height.
  out += "\"1;1;" + std::to_string(canvas.width()) + ";" +
         std::to_string(canvas.height());
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = kEgaPalette[c];
    // Sixel colours are percentages.
    out += "#" + std::to_string(c) + ";2;" + std::to_string(rgb.r * 100 / 255) +
           ";" + std::to_string(rgb.g * 100 / 255) + ";" +
           std::to_string(rgb.b * 100 / 255);
  }
  for (int band = 0; band < canvas.height(); band += 6) {
    // The last band is shorter when the height is no multiple of 6: at height 100 the band from
    // row 96 has 4 rows.
    const int rows = std::min(6, canvas.height() - band);
    std::array<bool, 16> present{};
    for (int y = band; y < band + rows; ++y) {
      for (int x = 0; x < canvas.width(); ++x)
        present[canvas.Pixel(x, y)] = true;
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!present[c]) continue;
      // '$' returns to the left edge of the same band, so the next colour is laid over the columns
      // already drawn.
      if (!first) out += '$';
      first = false;
      out += "#" + std::to_string(c);
      // Zero equals no sixel character, so the first column starts a new run, and run = 0 keeps an
      // empty one from being written.
      char run_char = 0;
      int run = 0;
      for (int x = 0; x < canvas.width(); ++x) {
        int bits = 0;
        for (int r = 0; r < rows; ++r) {
          if (canvas.Pixel(x, band + r) == c) bits |= 1 << r;
        }
        // The lowest bit is the top row: pixels in rows 0 and 2 give bits 5 and the character 'D'.
        const char sixel = static_cast<char>('?' + bits);
        if (sixel == run_char) {
          ++run;
        } else {
          if (run > 0) AppendRun(out, run_char, run);
          run_char = sixel;
          run = 1;
        }
      }
      // A trailing run of empty sixels draws nothing and can go.
      if (run > 0 && run_char != '?') AppendRun(out, run_char, run);
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

bool DeviceAttributesHaveSixel(std::string_view answer) {
  const size_t start = answer.find("\x1b[?");
  if (start == std::string_view::npos) return false;
  const size_t end = answer.find('c', start);
  if (end == std::string_view::npos) return false;
  std::string_view params = answer.substr(start + 3, end - start - 3);
  while (!params.empty()) {
    const size_t semi = params.find(';');
    const std::string_view param = params.substr(0, semi);
    int value = -1;
    const auto [ptr, ec] =
        std::from_chars(param.data(), param.data() + param.size(), value);
    // The whole parameter must be the number 4, so "44" does not count, and an empty parameter
    // fails to parse.
    if (ec == std::errc() && ptr == param.data() + param.size() && value == 4) {
      return true;
    }
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return false;
}

}  // namespace lodex
