#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp866.h"
#include "platform/font8x8.h"

namespace lodex {
namespace {

// Lists the pixels of one colour, row by row, as "x,y" words.
std::vector<std::string> PixelsOf(const Canvas& canvas, int color) {
  std::vector<std::string> out;
  for (int y = 0; y <= canvas.MaxY(); ++y) {
    for (int x = 0; x <= canvas.MaxX(); ++x) {
      if (canvas.Pixel(x, y) == color) {
        out.push_back(std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
  return out;
}

int CountOf(const Canvas& canvas, int color) {
  return static_cast<int>(PixelsOf(canvas, color).size());
}

TEST(CanvasTest, StartsInTheFreshModeState) {
  Canvas canvas;
  EXPECT_EQ(canvas.MaxX(), 639);
  EXPECT_EQ(canvas.MaxY(), 479);
  EXPECT_EQ(canvas.MaxColor(), 15);
  EXPECT_EQ(canvas.GetColor(), 15);
  EXPECT_EQ(canvas.GetLineStyle(), LineStyle::kSolid);
  EXPECT_EQ(canvas.GetLineWidth(), LineWidth::kNormal);
  EXPECT_EQ(canvas.GetHorizJustify(), HorizJustify::kLeft);
  EXPECT_EQ(canvas.GetVertJustify(), VertJustify::kTop);
  EXPECT_EQ(CountOf(canvas, 0), 640 * 480);
}

TEST(CanvasTest, LinesIncludeBothEndsInEveryDirection) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::string> pixels;
  } cases[] = {
      {2, 3, 5, 3, {"2,3", "3,3", "4,3", "5,3"}},
      {5, 3, 2, 3, {"2,3", "3,3", "4,3", "5,3"}},
      {7, 1, 7, 3, {"7,1", "7,2", "7,3"}},
      {0, 0, 2, 2, {"0,0", "1,1", "2,2"}},
      {4, 4, 4, 4, {"4,4"}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetColor(9);
    canvas.Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(PixelsOf(canvas, 9), c.pixels)
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST(CanvasTest, DashedLinesRunFiveOnThreeOffFromTheirStart) {
  Canvas canvas;
  canvas.SetColor(14);
  canvas.SetLineStyle(LineStyle::kDashed, LineWidth::kNormal);
  canvas.Line(10, 20, 29, 20);
  std::string row;
  for (int x = 10; x <= 29; ++x) row += canvas.Pixel(x, 20) == 14 ? '#' : '.';
  EXPECT_EQ(row, "#####...#####...####");
  // A 5-pixel tick drawn dashed stays whole.
  canvas.Line(100, 0, 100, 4);
  for (int y = 0; y <= 4; ++y) EXPECT_EQ(canvas.Pixel(100, y), 14) << y;
}

TEST(CanvasTest, ThickLinesAreThreePixelsAcrossTheirMajorAxis) {
  Canvas canvas;
  canvas.SetColor(1);
  canvas.SetLineStyle(LineStyle::kSolid, LineWidth::kThick);
  canvas.Line(10, 10, 19, 10);  // horizontal: rows 9 to 11
  canvas.Line(50, 10, 50, 19);  // vertical: columns 49 to 51
  EXPECT_EQ(CountOf(canvas, 1), 30 + 30);
  for (int x = 10; x <= 19; ++x) {
    for (int y = 9; y <= 11; ++y) EXPECT_EQ(canvas.Pixel(x, y), 1);
  }
  for (int y = 10; y <= 19; ++y) {
    for (int x = 49; x <= 51; ++x) EXPECT_EQ(canvas.Pixel(x, y), 1);
  }
}

TEST(CanvasTest, LinesOffTheScreenAreCutNotWrapped) {
  Canvas canvas;
  canvas.SetColor(4);
  canvas.Line(-100, 5, 3, 5);
  EXPECT_EQ(PixelsOf(canvas, 4),
            (std::vector<std::string>{"0,5", "1,5", "2,5", "3,5"}));
  // Far beyond the 16-bit range: still a bounded, clipped line.
  Canvas far;
  far.SetColor(4);
  far.Line(2000000000, 7, -2000000000, 7);
  EXPECT_EQ(CountOf(far, 4), 640);
  far.Line(639, 479, 700, 500);
  EXPECT_EQ(far.Pixel(639, 479), 4);
}

// Where a one-character text lands for each justification: the top-left
// corner of its 8 x 8 cell relative to the given point (100, 100).
TEST(CanvasTest, JustificationPlacesTheTextCell) {
  struct Case {
    HorizJustify h;
    VertJustify v;
    int left, top;
  } cases[] = {
      {HorizJustify::kLeft, VertJustify::kTop, 100, 100},
      {HorizJustify::kLeft, VertJustify::kCenter, 100, 96},
      {HorizJustify::kLeft, VertJustify::kBottom, 100, 92},
      {HorizJustify::kCenter, VertJustify::kTop, 96, 100},
      {HorizJustify::kRight, VertJustify::kCenter, 92, 96},
  };
  // The full block has every pixel of its cell set.
  const std::string block = Cp866("█");
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetColor(2);
    canvas.SetTextJustify(c.h, c.v);
    canvas.OutTextXY(100, 100, block);
    EXPECT_EQ(CountOf(canvas, 2), 64);
    EXPECT_EQ(canvas.Pixel(c.left, c.top), 2);
    EXPECT_EQ(canvas.Pixel(c.left + 7, c.top + 7), 2);
  }
}

TEST(CanvasTest, TextDrawsOnlyTheGlyphsSetPixelsAndClipsAtTheEdge) {
  Canvas canvas;
  canvas.SetColor(7);
  canvas.OutTextXY(0, 0, "A");
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const bool set = kFont8x8['A'][row] & (0x80 >> col);
      EXPECT_EQ(canvas.Pixel(col, row), set ? 7 : 0) << col << "," << row;
    }
  }
  EXPECT_EQ(canvas.TextWidth(Cp866("Тр 12")), 40);
  EXPECT_EQ(canvas.TextHeight("H"), 8);
  Canvas edge;
  edge.SetColor(7);
  edge.OutTextXY(636, 476, Cp866("██"));
  EXPECT_EQ(CountOf(edge, 7), 16);  // the 4 x 4 corner still on the screen
}

// A wider canvas is the screen with more columns on its right: what falls
// there is drawn, not cut; TextRight tells how far the texts went, on the
// canvas or past it, whatever their justification.
TEST(CanvasTest, AWiderCanvasKeepsWhatRunsPastTheScreen) {
  Canvas screen;
  EXPECT_EQ(screen.TextRight(), 0);
  screen.SetColor(7);
  screen.OutTextXY(636, 0, Cp866("██"));
  EXPECT_EQ(CountOf(screen, 7), 4 * 8);
  EXPECT_EQ(screen.TextRight(), 652);
  screen.SetTextJustify(HorizJustify::kRight, VertJustify::kTop);
  screen.OutTextXY(700, 20, "ab");  // wholly off the screen, 684 to 699
  EXPECT_EQ(screen.TextRight(), 700);
  screen.SetTextJustify(HorizJustify::kCenter, VertJustify::kTop);
  screen.OutTextXY(100, 40, "abcd");
  EXPECT_EQ(screen.TextRight(), 700);

  Canvas wide(700);
  EXPECT_EQ(wide.width(), 700);
  EXPECT_EQ(wide.MaxX(), 699);
  EXPECT_EQ(wide.MaxY(), 479);
  EXPECT_EQ(wide.pixels().size(), 700u * 480);
  wide.SetColor(7);
  wide.OutTextXY(636, 0, Cp866("██"));
  EXPECT_EQ(CountOf(wide, 7), 16 * 8);
  wide.SetColor(4);
  wide.Line(0, 479, 2000, 479);
  EXPECT_EQ(wide.Pixel(699, 479), 4);
  EXPECT_EQ(CountOf(wide, 4), 700);
  // Never narrower than the screen.
  EXPECT_EQ(Canvas(100).width(), 640);
}

// Every CP866 character but the controls and the no-break space has a
// visible glyph, Cyrillic and box drawing included.
TEST(FontTest, EveryPrintableCharacterHasAGlyph) {
  for (int byte = 33; byte < 255; ++byte) {
    if (byte == 127) continue;
    int bits = 0;
    for (uint8_t row : kFont8x8[byte]) bits |= row;
    EXPECT_NE(bits, 0) << "byte " << byte;
  }
  for (int byte : {0, 32, 255}) {
    for (uint8_t row : kFont8x8[byte]) EXPECT_EQ(row, 0) << "byte " << byte;
  }
  EXPECT_NE(kFont8x8[static_cast<unsigned char>(Cp866("Ж")[0])],
            kFont8x8[static_cast<unsigned char>(Cp866("ж")[0])]);
}

}  // namespace
}  // namespace lodex
