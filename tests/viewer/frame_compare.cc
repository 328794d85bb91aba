// Test tool: tells whether a picture - a window screenshot (XWD, as xwd
// writes it) or a PNG - shows a PNG frame scaled up by one whole factor,
// pixel for pixel. With --left, whether a picture of the frame's height
// that may be wider begins with the frame: its left columns, as many as the
// frame has, are the frame's pixels.
//
// Usage: frame_compare [--left] <shot.xwd|picture.png> <frame.png>
// Exit status: 0 equal, 1 different (the first difference is named),
// 2 a file could not be read.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "platform/png_codec.h"

namespace {

uint32_t Be32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
         static_cast<unsigned char>(d[at + 1]) << 16 |
         static_cast<unsigned char>(d[at + 2]) << 8 |
         static_cast<unsigned char>(d[at + 3]);
}

// The shift that brings a colour mask's channel down to bits 0..7.
int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Decodes a ZPixmap XWD of 24 or 32 bits per pixel with its colour masks.
bool ReadXwd(const std::string& d, lodex::RgbImage& out) {
  if (d.size() < 100) return false;
  const uint32_t header_size = Be32(d, 0);
  const uint32_t format = Be32(d, 8);
  const uint32_t width = Be32(d, 16);
  const uint32_t height = Be32(d, 20);
  const uint32_t byte_order = Be32(d, 28);
  const uint32_t bits_per_pixel = Be32(d, 44);
  const uint32_t bytes_per_line = Be32(d, 48);
  const uint32_t masks[3] = {Be32(d, 56), Be32(d, 60), Be32(d, 64)};
  const uint32_t ncolors = Be32(d, 76);
  const size_t data = size_t{header_size} + size_t{ncolors} * 12;
  if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24) ||
      width > 16384 || height > 16384 ||
      data + size_t{bytes_per_line} * height > d.size()) {
    return false;
  }
  const int bytes = static_cast<int>(bits_per_pixel / 8);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t{y} * bytes_per_line + size_t{x} * bytes;
      uint32_t pixel = 0;
      for (int b = 0; b < bytes; ++b) {
        const uint32_t byte = static_cast<unsigned char>(d[at + b]);
        pixel |=
            byte_order == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
      }
      uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        rgb[c] =
            static_cast<uint8_t>((pixel & masks[c]) >> MaskShift(masks[c]));
      }
      out.pixels[size_t{y} * width + x] = {rgb[0], rgb[1], rgb[2]};
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool left = argc == 4 && std::string(argv[1]) == "--left";
  if (left) {
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fprintf(
        stderr,
        "usage: frame_compare [--left] <shot.xwd|picture.png> <frame.png>\n");
    return 2;
  }
  lodex::Result<std::string> shot_bytes = lodex::ReadWholeFile(argv[1]);
  lodex::Result<std::string> png = lodex::ReadWholeFile(argv[2]);
  if (!shot_bytes.ok() || !png.ok()) {
    std::fprintf(stderr, "frame_compare: cannot read the files\n");
    return 2;
  }
  lodex::Result<lodex::RgbImage> frame = lodex::DecodePng(*png);
  if (!frame.ok() || shot_bytes->size() < 8) {
    std::fprintf(stderr, "frame_compare: the frame is not a PNG\n");
    return 2;
  }
  lodex::RgbImage shot;
  if (shot_bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    lodex::Result<lodex::RgbImage> decoded = lodex::DecodePng(*shot_bytes);
    if (!decoded.ok()) {
      std::fprintf(stderr, "frame_compare: %s\n",
                   lodex::Cp866ToUtf8(decoded.error().message).c_str());
      return 2;
    }
    shot = *decoded;
  } else if (!ReadXwd(*shot_bytes, shot)) {
    std::fprintf(stderr, "frame_compare: unsupported XWD layout\n");
    return 2;
  }
  if (left) {
    if (shot.width < frame->width || shot.height != frame->height) {
      std::printf("frame_compare: %dx%d does not begin with %dx%d\n",
                  shot.width, shot.height, frame->width, frame->height);
      return 1;
    }
    std::vector<lodex::Rgb> part;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < frame->width; ++x) part.push_back(shot.at(x, y));
    }
    shot.width = frame->width;
    shot.pixels = std::move(part);
  }
  const int scale = shot.width / frame->width;
  if (scale < 1 || shot.width != scale * frame->width ||
      shot.height != scale * frame->height) {
    std::printf("frame_compare: %dx%d is not a whole multiple of %dx%d\n",
                shot.width, shot.height, frame->width, frame->height);
    return 1;
  }
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const lodex::Rgb got = shot.at(x, y);
      const lodex::Rgb want = frame->at(x / scale, y / scale);
      if (!(got == want)) {
        std::printf(
            "frame_compare: pixel %d,%d is %02x%02x%02x, the frame has "
            "%02x%02x%02x\n",
            x, y, got.r, got.g, got.b, want.r, want.g, want.b);
        return 1;
      }
    }
  }
  std::printf("frame_compare: equal at scale %d\n", scale);
  return 0;
}
