// The terminal side of the viewer: its text-mode messages, the wait for
// Enter, and the presenter for a session without a display, which draws
// the frame as sixels when the terminal says it can, and otherwise names
// a PNG file of it in one line.
#ifndef LODEX_PLATFORM_PRESENTER_TERMINAL_H_
#define LODEX_PLATFORM_PRESENTER_TERMINAL_H_

#include <memory>
#include <string_view>

#include "common/result.h"
#include "platform/presenter.h"

namespace lodex {

// Writes a CP866 text to standard output as UTF-8; '\n' breaks the line.
Status WriteTerminalText(std::string_view cp866);

std::unique_ptr<Presenter> MakeTerminalPresenter(
    const PresenterOptions& options);

}  // namespace lodex

#endif  // LODEX_PLATFORM_PRESENTER_TERMINAL_H_
