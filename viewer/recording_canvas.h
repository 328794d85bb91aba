// Tests only: a canvas that also notes every text written, where and how,
// so a test can check texts by their bytes and pixels by their colours.
#ifndef LODEX_VIEWER_RECORDING_CANVAS_H_
#define LODEX_VIEWER_RECORDING_CANVAS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace lodex {

struct TextCall {
  int x = 0, y = 0;
  std::string text;
  int color = 0;
  HorizJustify horiz = HorizJustify::kLeft;
  VertJustify vert = VertJustify::kTop;
};

class RecordingCanvas : public Canvas {
 public:
  using Canvas::Canvas;
  void OutTextXY(int x, int y, std::string_view text) override {
    texts.push_back({x, y, std::string(text), GetColor(), GetHorizJustify(),
                     GetVertJustify()});
    Canvas::OutTextXY(x, y, text);
  }
  // The calls that wrote exactly `text`.
  std::vector<TextCall> Find(std::string_view text) const {
    std::vector<TextCall> out;
    for (const TextCall& t : texts) {
      if (t.text == text) out.push_back(t);
    }
    return out;
  }
  std::vector<TextCall> texts;
};

}  // namespace lodex

#endif  // LODEX_VIEWER_RECORDING_CANVAS_H_
