/*
 * Puts the warning box on screen through SDL, or sends its text to an installed hook, or, without
 * a display or when SDL fails, to the log with the caption as tag. The hook is copied under its
 * mutex and called outside it, so a hook may install a new hook without deadlocking.
 */
#include "engine/platform/MessageBox.h"

#include "engine/platform/Log.h"
#include "engine/platform/System.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace Ov2 {
namespace {

// Result for every path where the box did not reach the screen.
constexpr int kNotShown = 1;

std::mutex gHookMutex;
Platform::MessageBoxHook gHook;

bool HasValue(const char* text)
{
    return text && *text;
}

// A box can only be shown on a real display: the headless video drivers have
// none, and without a display server SDL would fail anyway.
bool DisplayAvailable()
{
    // Before video starts the current driver is unknown, so the requested driver hint is checked.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver()
                                                     : SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (Platform::IsHeadlessVideoDriver(driver))
        return false;
    return HasValue(std::getenv("DISPLAY")) || HasValue(std::getenv("WAYLAND_DISPLAY"));
}

void LogBox(const std::string& text, const std::string& caption)
{
    LogMessage(caption, text + "\n");
}

} // namespace

int ShowMessageBox(const std::string& text, const std::string& caption)
{
    Platform::MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gHook;
    }
    if (hook) {
        hook(text, caption);
        return kNotShown;
    }
    if (!DisplayAvailable()) {
        LogBox(text, caption);
        return kNotShown;
    }
    // A nonzero result means SDL could not show the box.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption.c_str(), text.c_str(), nullptr) != 0) {
        LogBox(text, caption);
        return kNotShown;
    }
    return 0;
}

namespace Platform {

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    MessageBoxHook previous = std::move(gHook);
    gHook = std::move(hook);
    return previous;
}

} // namespace Platform
} // namespace Ov2
