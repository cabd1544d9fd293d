#pragma once
// Facts about the running program and the desktop it runs on.

#include <string>

namespace Ov2 {

// The platform name that data keys are suffixed with: "WIN". Text tables of
// the data use it, so it stays the same on every platform.
std::string GetPlatformName();

// The program's version as "a.b.c.d" (missing parts are 0); empty when the
// build has none.
std::string GetExecutableVersion();

// The clipboard's text (UTF-8), or empty text when there is none or video is
// not initialised.
std::string GetClipboardText();

// Replaces the clipboard's text; nothing happens while video is not
// initialised.
void SetClipboardText(const std::string& text);

namespace Platform {

// True while the key with this SDL scancode is held; false for unknown and
// out-of-range codes.
bool IsScancodeDown(int scancode);

// True for SDL's video drivers without a screen ("offscreen", "dummy").
bool IsHeadlessVideoDriver(const char* driver);
// True when SDL_VIDEODRIVER names the driver (a comma-separated list may name
// several), as tests and tools do to run without a screen.
bool IsVideoDriverRequested(const char* driver);

} // namespace Platform
} // namespace Ov2
