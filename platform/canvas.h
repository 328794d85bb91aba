// The in-memory graphics screen: 640 x 480 pixels, each a colour number of
// the 16-colour EGA/VGA palette, or wider where a picture needs room to the
// right of the screen. The viewer draws here; presenters and the PNG writer
// only read the finished pixels.
#ifndef LODEX_PLATFORM_CANVAS_H_
#define LODEX_PLATFORM_CANVAS_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

namespace lodex {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The 16 standard EGA/VGA colours, indexed by colour number.
extern const std::array<Rgb, 16> kEgaPalette;

class Canvas : public Graphics {
 public:
  // The screen of the VGA mode.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  // A black screen in the state a fresh graphics mode starts in: colour 15,
  // solid normal lines, text justified left and top; `width` columns (at
  // least kWidth) of kHeight rows.
  explicit Canvas(int width = kWidth);

  int width() const { return width_; }
  int height() const { return kHeight; }
  int MaxX() const override { return width_ - 1; }
  int MaxY() const override { return kHeight - 1; }
  int MaxColor() const override { return 15; }

  void SetColor(int color) override;
  int GetColor() const override { return color_; }
  void SetLineStyle(LineStyle style, LineWidth width) override;
  LineStyle GetLineStyle() const override { return line_style_; }
  LineWidth GetLineWidth() const override { return line_width_; }
  void SetTextJustify(HorizJustify horiz, VertJustify vert) override;
  HorizJustify GetHorizJustify() const override { return horiz_; }
  VertJustify GetVertJustify() const override { return vert_; }

  void Line(int x1, int y1, int x2, int y2) override;
  void OutTextXY(int x, int y, std::string_view text) override;
  int TextWidth(std::string_view text) const override;
  int TextHeight(std::string_view text) const override;

  // Where OutTextXY(x, y, text) puts the text's top-left corner under the
  // current justification.
  struct Point {
    int x = 0, y = 0;
  };
  Point TextTopLeft(int x, int y, std::string_view text) const;

  // The colour number at a pixel. REQUIRES: the pixel is on the screen.
  uint8_t Pixel(int x, int y) const { return pixels_[y * width_ + x]; }
  // Sets one pixel when it is on the screen; does nothing otherwise.
  void PutPixel(int x, int y, int color);
  // Row-major colour numbers, width() * height() of them.
  const std::vector<uint8_t>& pixels() const { return pixels_; }

  // One column right of the farthest text written so far, whether it fell
  // on the canvas or past its right edge; 0 before any text. What a wider
  // canvas needs to show every text whole.
  int TextRight() const { return text_right_; }

 private:
  int width_;
  std::vector<uint8_t> pixels_;
  int text_right_ = 0;
  int color_ = 15;
  LineStyle line_style_ = LineStyle::kSolid;
  LineWidth line_width_ = LineWidth::kNormal;
  HorizJustify horiz_ = HorizJustify::kLeft;
  VertJustify vert_ = VertJustify::kTop;
};

}  // namespace lodex

#endif  // LODEX_PLATFORM_CANVAS_H_
