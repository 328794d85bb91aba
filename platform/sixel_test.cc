/*
 * Checks the encoder by decoding its output and comparing every pixel with the canvas, at the
 * default width and at a wider one. The decoder shares no code with the encoder, so the test
 * depends on the format and not on how runs or passes are chosen. The attributes parser is tested
 * apart, on a table of answers.
 */
#include "platform/sixel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace lodex {
namespace {

// A minimal sixel reader: colour selections, repeats, sixels, carriage
// return and line feed; palette definitions are skipped. Returns the
// colour numbers painted, -1 where nothing was painted.
std::vector<int> DecodeSixel(std::string_view s, int width, int height) {
  // Pixels are stored row by row, so (x, y) is at y * width + x.
  std::vector<int> out(width * height, -1);
  // The 'q' ends the introducer; what follows is picture data up to the next ESC.
  size_t i = s.find('q');
  EXPECT_NE(i, std::string_view::npos);
  ++i;
  int colour = 0, x = 0, band = 0;
  // Reads the digits at i and leaves i on the first character after them; with no digit there it
  // gives 0 and does not move.
  auto number = [&]() {
    int v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 10 + (s[i++] - '0');
    }
    return v;
  };
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '"') {  // raster attributes
      ++i;
      while (i < s.size() &&
             (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';'))
        ++i;
    } else if (c == '#') {
      ++i;
      colour = number();
      if (i < s.size() && s[i] == ';') {  // a definition: #n;2;r;g;b
        // Each of the four rounds steps over a ';' and drops the number behind it.
        for (int k = 0; k < 4; ++k) {
          ++i;
          number();
        }
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      band += 6;
      ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      const int bits = s[i++] - '?';
      EXPECT_GE(bits, 0);
      EXPECT_LT(bits, 64);
      for (int r = 0; r < repeat; ++r, ++x) {
        for (int b = 0; b < 6; ++b) {
          // Bits below the last row or past the right edge are ignored, so they cannot write
          // outside the vector or into the next row.
          if ((bits & (1 << b)) && band + b < height && x < width) {
            out[(band + b) * width + x] = colour;
          }
        }
      }
    }
  }
  return out;
}

TEST(SixelTest, DecodesBackToTheCanvas) {
  Canvas canvas;
  canvas.SetColor(14);
  canvas.Line(0, 0, 639, 479);
  canvas.SetColor(1);
  // The thick dashed line crosses the first one, so some bands hold several colours and need more
  // than one pass.
  canvas.SetLineStyle(LineStyle::kDashed, LineWidth::kThick);
  canvas.Line(0, 477, 639, 3);
  canvas.SetColor(15);
  canvas.OutTextXY(300, 200, "Max= 1.25");
  const std::string sixel = EncodeSixel(canvas);
  ASSERT_EQ(sixel.substr(0, 3), "\x1bPq");
  ASSERT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  const std::vector<int> decoded = DecodeSixel(sixel, 640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The unpainted mark -1 equals no canvas colour, so this also demands that the black
      // background is painted.
      ASSERT_EQ(decoded[y * 640 + x], canvas.Pixel(x, y)) << x << "," << y;
    }
  }
  // Long runs are repeats, so a black frame stays small.
  EXPECT_LT(EncodeSixel(Canvas()).size(), 3000u);

  // A wider frame says so and draws its extra columns.
  Canvas wide(700);
  wide.SetColor(9);
  wide.Line(0, 100, 699, 300);
  const std::string wide_sixel = EncodeSixel(wide);
  // The raster attributes must carry the canvas's own width, here 700, while the height stays 480.
  EXPECT_NE(wide_sixel.find("\"1;1;700;480"), std::string::npos);
  const std::vector<int> wide_decoded = DecodeSixel(wide_sixel, 700, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 700; ++x) {
      ASSERT_EQ(wide_decoded[y * 700 + x], wide.Pixel(x, y)) << x << "," << y;
    }
  }
}

TEST(SixelTest, DeviceAttributesAnswer) {
  // The cases place 4 in the middle, at the end and after stray text. Those expected to fail
  // include 44, which merely contains the digit, and an answer cut off before its final 'c'.
  struct Case {
    const char* answer;
    bool sixel;
  } cases[] = {
      {"\x1b[?62;4;6;22c", true},
      {"\x1b[?64;1;2;4c", true},
      {"\x1b[?1;2c", false},
      {"\x1b[?62;44;c", false},
      {"", false},
      {"junk\x1b[?4c", true},
      {"\x1b[?64;1;2;6", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceAttributesHaveSixel(c.answer), c.sixel) << c.answer + 1;
  }
}

}  // namespace
}  // namespace lodex
