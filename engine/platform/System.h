#pragma once
// Facts about the running program and the desktop it runs on.

#include <cstdint>
#include <functional>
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

// True for a link the desktop may be asked to open: an "http://" or
// "https://" address (scheme in any case) with something after the scheme
// and no control characters, spaces or backslashes.
bool IsOpenableURL(const std::string& url);

// Asks the desktop to open an openable link in its browser (no shell is
// involved); any other link is refused with a log line. True when the
// request was handed on.
bool OpenURL(const std::string& url);

namespace Platform {

// Receives the links OpenURL hands on in place of the desktop; an empty
// hook restores the desktop. Returns the previous hook. For tests.
using OpenURLHook = std::function<bool(const std::string& url)>;
OpenURLHook SetOpenURLHook(OpenURLHook hook);

// True while the key with this SDL scancode is held; false for unknown and
// out-of-range codes.
bool IsScancodeDown(int scancode);

// True for SDL's video drivers without a screen ("offscreen", "dummy").
bool IsHeadlessVideoDriver(const char* driver);
// True when SDL_VIDEODRIVER names the driver (a comma-separated list may name
// several), as tests and tools do to run without a screen.
bool IsVideoDriverRequested(const char* driver);

// Starts SDL's video (one more reference) on a display. Without
// SDL_VIDEODRIVER, where DISPLAY or WAYLAND_DISPLAY names a display, only the
// drivers of the displays named are asked for, so that SDL cannot fall back to
// a driver without a screen; such a driver serves only when SDL_VIDEODRIVER
// names it. A named display that does not open is tried again, a few times
// over about two seconds: a busy display server may refuse a connection for a
// moment. False when none opened, with one log line naming the displays, the
// driver tried and SDL's reason; in the same environment again, one attempt
// and no further line.
bool OpenDisplayVideo();
// True when SDL's video runs, started by OpenDisplayVideo if it did not.
bool EnsureDisplayVideo();

// What OpenDisplayVideo calls in place of SDL's start of video (0 on success,
// as SDL_InitSubSystem) and of its wait between attempts; empty members keep
// SDL's and a sleep. Returns the previous hooks and forgets the failures
// seen. For tests.
struct DisplayVideoHooks {
    std::function<int()> init;
    std::function<void(uint32_t ms)> wait;
};
DisplayVideoHooks SetDisplayVideoHooks(DisplayVideoHooks hooks);

} // namespace Platform
} // namespace Ov2
