// PNG pictures of the graphics screen: the frame a user keeps with
// CURVEX_PNG, the file the terminal names when it cannot show pictures, and
// the golden files that tests compare against.
#ifndef LODEX_PLATFORM_PNG_CODEC_H_
#define LODEX_PLATFORM_PNG_CODEC_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/canvas.h"

namespace lodex {

// A decoded picture, row-major.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[y * width + x]; }
};

// The canvas as a palette PNG with the 16 EGA/VGA colours.
Result<std::string> EncodePng(const Canvas& canvas);

// Writes the canvas as PNG, replacing the file as a whole.
Status WritePng(const std::filesystem::path& path, const Canvas& canvas);

// Decodes any PNG into 8-bit RGB. kFormat when the bytes are not a PNG.
Result<RgbImage> DecodePng(std::string_view bytes);

// The canvas's pixels in RGB through the palette, for comparisons.
RgbImage CanvasToRgb(const Canvas& canvas);

}  // namespace lodex

#endif  // LODEX_PLATFORM_PNG_CODEC_H_
