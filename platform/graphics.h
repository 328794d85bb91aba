// The graphics screen as the viewer draws on it: a fixed-size picture of 16
// colours with a current colour, line style and text justification, drawn
// by lines and by texts in the 8 x 8 font. Abstract so that a test can watch
// the calls while the pixels still land on a real canvas.
#ifndef LODEX_PLATFORM_GRAPHICS_H_
#define LODEX_PLATFORM_GRAPHICS_H_

#include <string_view>

namespace lodex {

enum class LineStyle { kSolid, kDashed };
// Thick lines are 3 pixels wide, centred on the ideal line.
enum class LineWidth { kNormal, kThick };
enum class HorizJustify { kLeft, kCenter, kRight };
enum class VertJustify { kBottom, kCenter, kTop };

class Graphics {
 public:
  virtual ~Graphics() = default;

  // The largest column and row, that is width - 1 and height - 1.
  virtual int MaxX() const = 0;
  virtual int MaxY() const = 0;
  // The highest colour number of the mode.
  virtual int MaxColor() const = 0;

  virtual void SetColor(int color) = 0;
  virtual int GetColor() const = 0;
  virtual void SetLineStyle(LineStyle style, LineWidth width) = 0;
  virtual LineStyle GetLineStyle() const = 0;
  virtual LineWidth GetLineWidth() const = 0;
  virtual void SetTextJustify(HorizJustify horiz, VertJustify vert) = 0;
  virtual HorizJustify GetHorizJustify() const = 0;
  virtual VertJustify GetVertJustify() const = 0;

  // Draws from (x1, y1) to (x2, y2), both ends included, in the current
  // colour and line style; whatever falls outside the screen is cut off.
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  // Writes a CP866 text placed by the current justification relative to
  // (x, y); only the glyphs' set pixels are drawn, in the current colour.
  virtual void OutTextXY(int x, int y, std::string_view text) = 0;
  // Pixel width and height of a text in the 8 x 8 font.
  virtual int TextWidth(std::string_view text) const = 0;
  virtual int TextHeight(std::string_view text) const = 0;
};

}  // namespace lodex

#endif  // LODEX_PLATFORM_GRAPHICS_H_
