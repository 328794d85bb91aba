/*
 * Draws pixels, lines and text into a row-major buffer of colour numbers. Colour, line style and
 * justification are kept as state, so they must be set before the drawing call they are meant for
 * and hold until changed. Lines and glyphs both end in the pixel routine, which does the clipping,
 * so shapes may run partly off the screen.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>

#include "platform/font8x8.h"

namespace lodex {

const std::array<Rgb, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

namespace {

// Screen coordinates are 16-bit, as the callers' positions are; keeping
// them there bounds the work of a line that runs far off the screen.
int ClampCoordinate(int v) { return std::clamp(v, -32768, 32767); }

// Dashes of 5 pixels with gaps of 3, counted from each line's first pixel,
// so a 5-pixel tick drawn dashed stays whole.
bool DashOn(long step) { return step % 8 < 5; }

}  // namespace

Canvas::Canvas(int width)
    : width_(std::max(width, kWidth)), pixels_(width_ * kHeight, 0) {}

// Only the low four bits count, so 17 selects colour 1 and the number stays within the palette.
void Canvas::SetColor(int color) { color_ = color & 15; }

void Canvas::SetLineStyle(LineStyle style, LineWidth width) {
  line_style_ = style;
  line_width_ = width;
}

void Canvas::SetTextJustify(HorizJustify horiz, VertJustify vert) {
  horiz_ = horiz;
  vert_ = vert;
}

void Canvas::PutPixel(int x, int y, int color) {
  if (x < 0 || y < 0 || x >= width_ || y >= kHeight) return;
  pixels_[y * width_ + x] = static_cast<uint8_t>(color & 15);
}

void Canvas::Line(int x1, int y1, int x2, int y2) {
  x1 = ClampCoordinate(x1);
  y1 = ClampCoordinate(y1);
  x2 = ClampCoordinate(x2);
  y2 = ClampCoordinate(y2);
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  // A thick line widens across its major axis, so its width is 3 pixels
  // whatever its slope.
  const bool x_major = dx >= -dy;
  const bool thick = line_width_ == LineWidth::kThick;
  // The error term steers both axes, with dy held negative. From (0,0) to (4,2), dx = 4, dy = -2
  // and err starts at 2; the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
  int err = dx + dy;
  int x = x1;
  int y = y1;
  for (long step = 0;; ++step) {
    // The step also counts pixels in gaps and off the screen, so clipping does not shift the
    // dashes.
    if (line_style_ == LineStyle::kSolid || DashOn(step)) {
      PutPixel(x, y, color_);
      if (thick) {
        if (x_major) {
          PutPixel(x, y - 1, color_);
          PutPixel(x, y + 1, color_);
        } else {
          PutPixel(x - 1, y, color_);
          PutPixel(x + 1, y, color_);
        }
      }
    }
    // Tested after plotting, so the end point is included and a line of zero length still gives
    // one pixel.
    if (x == x2 && y == y2) break;
    // Taken once, before err changes: both tests must see the same value, and both may pass, which
    // gives a diagonal step.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

int Canvas::TextWidth(std::string_view text) const {
  return static_cast<int>(text.size()) * kGlyphWidth;
}

int Canvas::TextHeight(std::string_view /*text*/) const { return kGlyphHeight; }

Canvas::Point Canvas::TextTopLeft(int x, int y, std::string_view text) const {
  x = ClampCoordinate(x);
  y = ClampCoordinate(y);
  const int width = TextWidth(text);
  const int height = TextHeight(text);
  Point p{x, y};
  // Left and top justification need no case, as the point is already the corner. Centred on x =
  // 100, a text 24 wide starts at 88.
  if (horiz_ == HorizJustify::kCenter) p.x = x - width / 2;
  if (horiz_ == HorizJustify::kRight) p.x = x - width;
  if (vert_ == VertJustify::kCenter) p.y = y - height / 2;
  if (vert_ == VertJustify::kBottom) p.y = y - height;
  return p;
}

void Canvas::OutTextXY(int x, int y, std::string_view text) {
  const int width = TextWidth(text);
  const Point corner = TextTopLeft(x, y, text);
  const int left = corner.x;
  const int top = corner.y;
  // Keeps the furthest right edge reached, even past the canvas; empty text must not move it.
  if (!text.empty()) text_right_ = std::max(text_right_, left + width);
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes above 127 from becoming negative indices where char is signed.
    const auto& glyph = kFont8x8[static_cast<unsigned char>(text[i])];
    const int gx = left + static_cast<int>(i) * kGlyphWidth;
    // Later glyphs lie further right still, so none of them could show.
    if (gx >= width_) break;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        // The top bit is the leftmost pixel; clear bits leave the background as it was.
        if (glyph[row] & (0x80 >> col)) PutPixel(gx + col, top + row, color_);
      }
    }
  }
}

}  // namespace lodex
