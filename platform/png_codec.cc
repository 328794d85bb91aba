/*
 * Turns a canvas into PNG bytes or a file, and PNG bytes back into RGB pixels, through libpng's
 * simplified API. The file writer builds on the in-memory encoder, and libpng's message becomes
 * the error when a step fails. The decoder and the direct palette conversion give the same
 * row-major picture type, so a round trip can be compared pixel by pixel.
 */
#include "platform/png_codec.h"

#include <png.h>

#include <cstring>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {

Result<std::string> EncodePng(const Canvas& canvas) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width());
  image.height = static_cast<png_uint_32>(canvas.height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kEgaPalette.size();
  // Three bytes a colour in R, G, B order: colour 14 takes bytes 42 to 44.
  std::array<uint8_t, 3 * 16> colormap;
  for (size_t i = 0; i < kEgaPalette.size(); ++i) {
    colormap[3 * i] = kEgaPalette[i].r;
    colormap[3 * i + 1] = kEgaPalette[i].g;
    colormap[3 * i + 2] = kEgaPalette[i].b;
  }
  // The first pass only measures; the second writes into a buffer of that size.
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, canvas.pixels().data(),
                                       canvas.width(), colormap.data())) {
    return Error{Error::Kind::kFormat, Cp866(image.message), "", 0};
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0,
                                 canvas.pixels().data(), canvas.width(),
                                 colormap.data())) {
    return Error{Error::Kind::kFormat, Cp866(image.message), "", 0};
  }
  bytes.resize(size);
  return bytes;
}

// Encoding finishes before the file is touched, so a failed encode leaves an existing file alone.
Status WritePng(const std::filesystem::path& path, const Canvas& canvas) {
  Result<std::string> bytes = EncodePng(canvas);
  if (!bytes.ok()) {
    Error error = bytes.error();
    error.file = path.string();
    return error;
  }
  return WriteFileAtomically(path, *bytes);
}

Result<RgbImage> DecodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return Error{Error::Kind::kFormat, Cp866(image.message), "", 0};
  }
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
  out.pixels.resize(size_t{image.width} * image.height);
  // libpng writes packed 3-byte pixels straight into the vector, so padding in Rgb would shift
  // them.
  static_assert(sizeof(Rgb) == 3);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return Error{Error::Kind::kFormat, Cp866(image.message), "", 0};
  }
  return out;
}

RgbImage CanvasToRgb(const Canvas& canvas) {
  RgbImage out;
  out.width = canvas.width();
  out.height = canvas.height();
  out.pixels.reserve(canvas.pixels().size());
  for (uint8_t c : canvas.pixels()) out.pixels.push_back(kEgaPalette[c & 15]);
  return out;
}

}  // namespace lodex
