/*
 * Tries a window first and falls back to the terminal; the window's error is dropped, so the
 * caller never sees it.
 */
#include "platform/presenter.h"

#include "platform/presenter_sdl.h"
#include "platform/presenter_terminal.h"

namespace lodex {

std::unique_ptr<Presenter> ChoosePresenter(const PresenterOptions& options) {
  Result<std::unique_ptr<Presenter>> window = OpenWindowPresenter(
      options.title, options.frame_width, options.frame_height, options.save);
  if (window.ok()) return std::move(*window);
  return MakeTerminalPresenter(options);
}

}  // namespace lodex
