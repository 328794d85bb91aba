// The window presenter: the frame in an SDL2 window, scaled up by the
// largest whole factor that fits the screen, so every pixel stays square.
// The window may be resized; the frame then takes the largest whole factor
// the window holds, centred on black. Enter, Esc or closing the window end
// the viewing.
#ifndef LODEX_PLATFORM_PRESENTER_SDL_H_
#define LODEX_PLATFORM_PRESENTER_SDL_H_

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/presenter.h"

namespace lodex {

// Opens the window for frames of the given size, or fails when no display
// is named in the environment (DISPLAY, WAYLAND_DISPLAY), when no window
// system answers there, or when it refuses the window.
Result<std::unique_ptr<Presenter>> OpenWindowPresenter(
    const std::string& title, int frame_width, int frame_height,
    std::function<std::string()> save = {});

// The largest whole factor by which a frame fits the given area; at least 1.
int WindowScale(int area_width, int area_height, int frame_width,
                int frame_height);

// Where a frame stands in a window's area: its whole factor and the
// top-left corner of the scaled frame, centred (0 where it does not fit).
struct FramePlace {
  int scale = 1;
  int x = 0, y = 0;
};
FramePlace PlaceFrame(int area_width, int area_height, int frame_width,
                      int frame_height);

}  // namespace lodex

#endif  // LODEX_PLATFORM_PRESENTER_SDL_H_
