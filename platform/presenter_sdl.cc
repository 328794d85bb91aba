#include "platform/presenter_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/cp866.h"

namespace lodex {
namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The SDL drivers of the window systems the environment names, in SDL's
// own order of preference; empty when it names none.
std::string NamedWindowSystems() {
  std::string drivers;
  if (Named("DISPLAY")) drivers = "x11";
  if (Named("WAYLAND_DISPLAY"))
    drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

Error SdlError(const char* what) {
  return Error{Error::Kind::kIo,
               Cp866(std::string(what) + ": " + SDL_GetError()), "", 0};
}

class WindowPresenter : public Presenter {
 public:
  WindowPresenter(SDL_Window* window, std::string title,
                  std::function<std::string()> save)
      : window_(window), title_(std::move(title)), save_(std::move(save)) {}
  ~WindowPresenter() override {
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  Status ShowAndWait(const Canvas& canvas) override {
    Status painted = Paint(canvas);
    if (!painted.ok()) return painted;
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          return Status::Ok();
        case SDL_KEYDOWN:
          if (event.key.keysym.sym == SDLK_RETURN ||
              event.key.keysym.sym == SDLK_KP_ENTER ||
              event.key.keysym.sym == SDLK_ESCAPE) {
            return Status::Ok();
          }
          if (event.key.keysym.sym == SDLK_s && save_) {
            const std::string told = title_ + " - " + Cp866ToUtf8(save_());
            SDL_SetWindowTitle(window_, told.c_str());
          }
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) return Status::Ok();
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              event.window.event == SDL_WINDOWEVENT_RESTORED) {
            painted = Paint(canvas);
            if (!painted.ok()) return painted;
          }
          break;
        default:
          break;
      }
    }
    return SdlError("SDL_WaitEvent");
  }

 private:
  // Writes the scaled frame straight into the window's surface: nearest
  // neighbour by construction, with no renderer that might smooth it. The
  // frame takes the largest whole factor the window holds, centred, so an
  // enlarged window shows a larger chart.
  Status Paint(const Canvas& canvas) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return SdlError("SDL_GetWindowSurface");
    if (SDL_LockSurface(surface) != 0) return SdlError("SDL_LockSurface");
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c) {
      colours[c] = SDL_MapRGB(surface->format, kEgaPalette[c].r,
                              kEgaPalette[c].g, kEgaPalette[c].b);
    }
    const FramePlace place =
        PlaceFrame(surface->w, surface->h, canvas.width(), canvas.height());
    const int bpp = surface->format->BytesPerPixel;
    const int scale = place.scale;
    for (int y = 0; y < surface->h; ++y) {
      auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
      const int fy = y - place.y;
      for (int x = 0; x < surface->w; ++x) {
        const int fx = x - place.x;
        const bool inside = fx >= 0 && fy >= 0 && fx < canvas.width() * scale &&
                            fy < canvas.height() * scale;
        const uint32_t pixel =
            colours[inside ? canvas.Pixel(fx / scale, fy / scale) : 0];
        std::memcpy(row + x * bpp, &pixel, bpp);
      }
    }
    SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurface(window_) != 0) {
      return SdlError("SDL_UpdateWindowSurface");
    }
    return Status::Ok();
  }

  SDL_Window* window_;
  std::string title_;
  std::function<std::string()> save_;
};

}  // namespace

int WindowScale(int area_width, int area_height, int frame_width,
                int frame_height) {
  return std::max(
      1, std::min(area_width / frame_width, area_height / frame_height));
}

FramePlace PlaceFrame(int area_width, int area_height, int frame_width,
                      int frame_height) {
  FramePlace place;
  place.scale = WindowScale(area_width, area_height, frame_width, frame_height);
  place.x = std::max(0, (area_width - frame_width * place.scale) / 2);
  place.y = std::max(0, (area_height - frame_height * place.scale) / 2);
  return place;
}

Result<std::unique_ptr<Presenter>> OpenWindowPresenter(
    const std::string& title, int frame_width, int frame_height,
    std::function<std::string()> save) {
  const std::string systems = NamedWindowSystems();
  if (systems.empty()) {
    return Error{Error::Kind::kIo, "no display", "", 0};
  }
  // Left to itself SDL falls back to a driver that draws nowhere when the
  // window system does not answer, and the viewer would then wait for an
  // Enter nobody can give it: only a named window system counts as a
  // display. Asking for no other also keeps a system that is not named
  // from printing its complaints on the terminal.
  if (!Named("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, systems.c_str());
  }
  // SDL would catch SIGINT and SIGTERM and queue a quit event for the event
  // loop to find, so that a killed viewer ended with status 0, and only once
  // the loop woke to look. Left at their defaults, the signals end it at
  // once, with the status that tells which signal it was.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return SdlError("SDL_Init");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || (std::strcmp(driver, "x11") != 0 &&
                            std::strcmp(driver, "wayland") != 0)) {
    SDL_Quit();
    return Error{Error::Kind::kIo, "no window system answers", "", 0};
  }
  SDL_Rect area;
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) {
    area.w = frame_width;
    area.h = frame_height;
  }
  const int scale = WindowScale(area.w, area.h, frame_width, frame_height);
  SDL_Window* window = SDL_CreateWindow(
      title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
      frame_width * scale, frame_height * scale,
      SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    Error error = SdlError("SDL_CreateWindow");
    SDL_Quit();
    return error;
  }
  SDL_SetWindowMinimumSize(window, frame_width, frame_height);
  return std::unique_ptr<Presenter>(
      new WindowPresenter(window, title, std::move(save)));
}

}  // namespace lodex
