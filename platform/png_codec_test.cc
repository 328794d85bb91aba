/*
 * Checks the codec by round trips: a drawn canvas is encoded, decoded and compared with its direct
 * palette conversion. Corner pixels are also checked against literal colours, since an error in
 * the shared palette would pass the comparison unseen. The last test goes through a real file and
 * covers the failures.
 */
#include "platform/png_codec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_io.h"

namespace lodex {
namespace {

TEST(PngCodecTest, EncodedFrameDecodesToThePalettePixels) {
  Canvas canvas;
  for (int c = 0; c < 16; ++c) {
    canvas.SetColor(c);
    // One slanted line per colour, each in its own 40-column band: colour 15 runs from (600, 0) to
    // (639, 479), the corner checked below.
    canvas.Line(c * 40, 0, c * 40 + 39, 479);
  }
  Result<std::string> png = EncodePng(canvas);
  ASSERT_TRUE(png.ok()) << png.error().message;
  Result<RgbImage> decoded = DecodePng(*png);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded->width, 640);
  EXPECT_EQ(decoded->height, 480);
  EXPECT_TRUE(decoded->pixels == CanvasToRgb(canvas).pixels);
  EXPECT_EQ(decoded->at(639, 479), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(decoded->at(0, 0), (Rgb{0, 0, 0}));
}

TEST(PngCodecTest, AWiderCanvasKeepsItsWidth) {
  // An odd width shows up any row padding, which would shift each following row.
  Canvas canvas(777);
  canvas.SetColor(14);
  canvas.Line(0, 0, 776, 479);
  Result<std::string> png = EncodePng(canvas);
  ASSERT_TRUE(png.ok()) << png.error().message;
  Result<RgbImage> decoded = DecodePng(*png);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded->width, 777);
  EXPECT_EQ(decoded->height, 480);
  EXPECT_TRUE(decoded->pixels == CanvasToRgb(canvas).pixels);
  EXPECT_EQ(decoded->at(776, 479), (Rgb{0xFF, 0xFF, 0x55}));
}

TEST(PngCodecTest, WriteReplacesTheFileAndFailuresAreReported) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "png_codec_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / "frame.png";
  Canvas canvas;
  // No colour is set, so the white expected below is the canvas's starting colour.
  canvas.Line(0, 0, 639, 0);
  ASSERT_TRUE(WritePng(path, canvas).ok());
  Result<std::string> bytes = ReadWholeFile(path);
  ASSERT_TRUE(bytes.ok());
  Result<RgbImage> decoded = DecodePng(*bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->at(639, 0), (Rgb{0xFF, 0xFF, 0xFF}));

  // The parent directory does not exist, so the write must fail.
  EXPECT_FALSE(WritePng(dir / "no such dir" / "frame.png", canvas).ok());
  EXPECT_FALSE(DecodePng("not a picture").ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lodex
