#pragma once
// The warning message box through which errors reach the user.

#include <functional>
#include <string>

namespace Ov2 {

// Shows a modal warning box with an OK button and blocks until it is closed.
// Returns 0 for OK, 2 for Yes, 3 for No and 1 when the box was not shown.
// Without a display (or with a hook installed) the text goes to the log
// (or the hook) and the result is 1.
int ShowMessageBox(const std::string& text, const std::string& caption);

namespace Platform {

using MessageBoxHook = std::function<void(const std::string& text, const std::string& caption)>;

// Routes every box to hook instead of the screen (an empty hook restores the
// box); returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

} // namespace Platform
} // namespace Ov2
