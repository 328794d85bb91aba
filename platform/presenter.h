// How a finished frame reaches the user: a window when a display is
// available, otherwise the terminal itself. Each presenter shows the frame
// and returns when the user has ended the viewing.
#ifndef LODEX_PLATFORM_PRESENTER_H_
#define LODEX_PLATFORM_PRESENTER_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/canvas.h"

namespace lodex {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the frame and waits for Enter or Esc (or, for a window, its
  // closing).
  virtual Status ShowAndWait(const Canvas& canvas) = 0;
};

struct PresenterOptions {
  // The window's title.
  std::string title;
  // The size of the frames it will show (the window is made for it).
  int frame_width = Canvas::kWidth;
  int frame_height = Canvas::kHeight;
  // The PNG that the terminal names when it cannot draw the picture; it is
  // written there unless `note_png_written` says it already holds the frame.
  std::filesystem::path note_png;
  bool note_png_written = false;
  // The note line that names it: `note_before` (CP866), the file's name as
  // the file system spells it (so no character is lost to the code page),
  // then `note_after` (CP866).
  std::string note_before;
  std::string note_after;
  // Called on the key S in a window: saves the chart and returns what to
  // tell of it (CP866), which the window shows in its title. Empty: the key
  // does nothing.
  std::function<std::string()> save;
};

// The window when one can be opened here, otherwise the terminal.
std::unique_ptr<Presenter> ChoosePresenter(const PresenterOptions& options);

}  // namespace lodex

#endif  // LODEX_PLATFORM_PRESENTER_H_
