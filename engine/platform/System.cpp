/*
 * Answers small platform questions (platform name, version text, clipboard, key state), opens http
 * and https links through a replaceable hook or SDL, and starts SDL video on a real display. The
 * link hook and the video hooks are globals, each guarded by its own mutex. Callers copy a hook
 * under the lock and call it after releasing the lock, so a hook may itself install another hook.
 * OpenDisplayVideo records the environment of its last failure; a later call in the same
 * environment tries once and logs nothing, until SetDisplayVideoHooks clears the record.
 */
#include "engine/platform/System.h"

#include "BuildVersion.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace Ov2 {

std::string GetPlatformName()
{
    return "WIN";
}

std::string GetExecutableVersion()
{
    const std::string build = OV_BUILD_VERSION;
    if (build.empty())
        return std::string();
    std::string version;
    int parts = 0;
    size_t start = 0;
    // The <= lets a trailing dot yield one last empty part, so "1." becomes "1..0.0".
    while (parts < 4 && start <= build.size()) {
        size_t end = build.find('.', start);
        if (end == std::string::npos)
            end = build.size();
        if (parts > 0)
            version += '.';
        version += build.substr(start, end - start);
        ++parts;
        start = end + 1;
    }
    for (; parts < 4; ++parts)
        version += ".0";
    return version;
}

std::string GetClipboardText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return std::string();
    // SDL hands back its own allocation, so the text is copied before SDL_free releases it.
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::string();
    std::string result = text;
    SDL_free(text);
    return result;
}

void SetClipboardText(const std::string& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetClipboardText(text.c_str());
}

namespace {

std::mutex gOpenURLMutex;
Platform::OpenURLHook gOpenURLHook;

bool HasSchemePrefix(const std::string& url, const char* scheme)
{
    const size_t length = SDL_strlen(scheme);
    return url.size() > length && SDL_strncasecmp(url.c_str(), scheme, length) == 0;
}

} // namespace

bool IsOpenableURL(const std::string& url)
{
    if (!HasSchemePrefix(url, "http://") && !HasSchemePrefix(url, "https://"))
        return false;
    for (const char c : url) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Rejects control bytes, space, DEL and backslash. Bytes of 0x80 and above, such as UTF-8,
        // pass.
        if (byte <= 0x20 || byte == 0x7F || c == '\\')
            return false;
    }
    return true;
}

bool OpenURL(const std::string& url)
{
    if (!IsOpenableURL(url)) {
        LogPrintf("Refused to open the link \"%s\": only http and https links are opened\n", url.c_str());
        return false;
    }
    // The hook is copied and then called outside the lock, so a slow hook does not block
    // SetOpenURLHook.
    Platform::OpenURLHook hook;
    {
        const std::lock_guard<std::mutex> lock(gOpenURLMutex);
        hook = gOpenURLHook;
    }
    if (hook)
        return hook(url);
    // SDL_OpenURL returns 0 on success, and any other value is logged with SDL's reason.
    if (SDL_OpenURL(url.c_str()) != 0) {
        LogPrintf("Opening the link \"%s\" failed: %s\n", url.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

namespace Platform {

OpenURLHook SetOpenURLHook(OpenURLHook hook)
{
    const std::lock_guard<std::mutex> lock(gOpenURLMutex);
    // The swap leaves the previous hook in the parameter, which is returned.
    std::swap(gOpenURLHook, hook);
    return hook;
}

bool IsScancodeDown(int scancode)
{
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // SDL_SCANCODE_UNKNOWN is 0, and count is the state array's length, so this index check keeps
    // the lookup inside the array.
    if (!state || scancode <= SDL_SCANCODE_UNKNOWN || scancode >= count)
        return false;
    return state[scancode] != 0;
}

bool IsHeadlessVideoDriver(const char* driver)
{
    return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

namespace {

// Attempts at opening a named display, and the wait between two of them.
constexpr int kDisplayAttempts = 5;
constexpr uint32_t kDisplayRetryMs = 500;

std::mutex gDisplayHooksMutex;
DisplayVideoHooks gDisplayHooks;
// The environment in which no display opened last time.
std::string gFailedDisplayEnvironment;

bool HasValue(const char* text)
{
    return text && *text;
}

// `NAME "value"`, or `NAME unset`.
std::string Described(const char* name)
{
    const char* value = std::getenv(name);
    return HasValue(value) ? std::string(name) + " \"" + value + "\"" : std::string(name) + " unset";
}

// SDL's drivers for the displays that the environment names, in SDL's order
// of trying them; empty when it names none.
std::string NamedDisplayDrivers()
{
    // X11 comes before Wayland: with both variables set, the result is "x11,wayland".
    std::string drivers;
    if (HasValue(std::getenv("DISPLAY")))
        drivers = "x11";
    if (HasValue(std::getenv("WAYLAND_DISPLAY")))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

} // namespace

DisplayVideoHooks SetDisplayVideoHooks(DisplayVideoHooks hooks)
{
    const std::lock_guard<std::mutex> lock(gDisplayHooksMutex);
    std::swap(gDisplayHooks, hooks);
    // A failure seen under the old hooks must not silence the first attempt under the new ones.
    gFailedDisplayEnvironment.clear();
    return hooks;
}

bool OpenDisplayVideo()
{
    DisplayVideoHooks hooks;
    {
        const std::lock_guard<std::mutex> lock(gDisplayHooksMutex);
        hooks = gDisplayHooks;
    }
    // This description keys the failure memory and also appears in no other message.
    const std::string environment =
        Described("SDL_VIDEODRIVER") + ", " + Described("DISPLAY") + ", " + Described("WAYLAND_DISPLAY");
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    const std::string displayDrivers = NamedDisplayDrivers();
    const bool failedBefore = environment == gFailedDisplayEnvironment;
    // Used only to name the driver in the log when the start itself fails.
    const std::string asked = HasValue(requested) ? requested : displayDrivers;
    std::string driver;
    std::string reason;
    for (int attempt = 1;; ++attempt) {
        // The variable, when set, comes before the hint.
        if (!displayDrivers.empty())
            SDL_SetHint(SDL_HINT_VIDEODRIVER, displayDrivers.c_str());
        // Cleared so that a failure reports this attempt's reason and not an older error.
        SDL_ClearError();
        const int result = hooks.init ? hooks.init() : SDL_InitSubSystem(SDL_INIT_VIDEO);
        // Reset after every attempt so that later SDL video starts elsewhere are not limited to
        // these drivers. That is also why the hint is set again on each pass.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (result == 0) {
            const char* current = SDL_GetCurrentVideoDriver();
            // A screenless driver is accepted only when SDL_VIDEODRIVER names it, so tests can run
            // headless.
            if (current && (!IsHeadlessVideoDriver(current) || IsVideoDriverRequested(current))) {
                gFailedDisplayEnvironment.clear();
                return true;
            }
            driver = current ? current : "none";
            reason = "SDL fell back to it, and it has no screen";
            // This drops the reference just taken. If video is still running, another reference
            // holds it, and a retry would get the same driver.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (SDL_WasInit(SDL_INIT_VIDEO))
                break; // started elsewhere, it keeps its driver
        } else {
            driver = asked.empty() ? "any" : asked;
            reason = HasValue(SDL_GetError()) ? SDL_GetError() : "no reason given";
        }
        // Only a named display may answer later.
        if (attempt == kDisplayAttempts || displayDrivers.empty() || failedBefore)
            break;
        // With 5 attempts there are at most 4 waits of 500 ms, which is about two seconds.
        if (hooks.wait)
            hooks.wait(kDisplayRetryMs);
        else
            SleepMilliseconds(kDisplayRetryMs);
    }
    // A repeat failure in a known environment returns quietly, so the log keeps one line per
    // environment.
    if (failedBefore)
        return false;
    gFailedDisplayEnvironment = environment;
    LogPrintf("No display could be opened (%s, %s; video driver \"%s\": %s)\n", Described("DISPLAY").c_str(),
              Described("WAYLAND_DISPLAY").c_str(), driver.c_str(), reason.c_str());
    return false;
}

bool EnsureDisplayVideo()
{
    // The short-circuit opens a display only while SDL video is not running.
    return SDL_WasInit(SDL_INIT_VIDEO) || OpenDisplayVideo();
}

bool IsVideoDriverRequested(const char* driver)
{
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (!driver || !*driver || !requested)
        return false;
    const std::string list = requested;
    size_t start = 0;
    // Splits on commas and compares without regard to case: "dummy,X11" matches "x11". An empty
    // variable yields one empty entry, which no non-empty driver matches.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace Platform
} // namespace Ov2
