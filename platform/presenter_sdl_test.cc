#include "platform/presenter_sdl.h"

#include <gtest/gtest.h>

namespace lodex {
namespace {

// A window of any size shows the frame at the largest whole factor it
// holds, centred; one too small for the frame shows it from its corner.
TEST(PlaceFrame, LargestWholeFactorCentred) {
  struct Case {
    int area_w, area_h;
    FramePlace want;
  } cases[] = {
      {800, 480, {1, 0, 0}},       // the frame's own size
      {1600, 960, {2, 0, 0}},      // as the window opens on a large screen
      {2000, 1000, {2, 200, 20}},  // enlarged: the height sets the factor
      {2500, 1500, {3, 50, 30}},  {1000, 600, {1, 100, 60}},
      {700, 400, {1, 0, 0}},  // smaller than the frame
  };
  for (const Case& c : cases) {
    const FramePlace p = PlaceFrame(c.area_w, c.area_h, 800, 480);
    EXPECT_EQ(p.scale, c.want.scale) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(p.x, c.want.x) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(p.y, c.want.y) << c.area_w << "x" << c.area_h;
  }
}

}  // namespace
}  // namespace lodex
