/*
 * Tests the platform layer's answers about the running program and its environment, one service
 * per test. ScopedEnv sets variables for a scope. The clipboard test requires SDL video to be off
 * at entry and shuts it down again at the end. The URL test swaps a recording hook in for the
 * desktop launcher and puts the previous hook back.
 */
#include "engine/platform/Clock.h"
#include "engine/platform/Folders.h"
#include "engine/platform/System.h"

#include "support/ScopedEnv.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Ov2;

using test::ScopedEnv;

TEST(System, PlatformNameAndVersion)
{
    EXPECT_EQ(GetPlatformName(), "WIN");
    // Four numbers joined by dots: each run of digits written as one 0.
    const std::string version = GetExecutableVersion();
    std::string shape;
    for (const char c : version) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!digit)
            shape += c;
        else if (shape.empty() || shape.back() != '0')
            shape += '0';
    }
    EXPECT_EQ(shape, "0.0.0.0") << version;
}

TEST(System, ExecutablePathIsThisTestProgram)
{
    const std::string path = Platform::GetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "tests_platform");
}

TEST(System, XdgFoldersFallBackToHome)
{
    ScopedEnv home("HOME", "/home/someone");
    // Each value goes into both XDG variables at once, nullptr meaning unset. A trailing slash is
    // dropped, while an empty or relative value is ignored and the path is built from HOME.
    struct Case {
        const char* value;
        std::string data;
        std::string config;
    } cases[] = {
        {"/xdg/base", "/xdg/base", "/xdg/base"},
        {"/xdg/base/", "/xdg/base", "/xdg/base"},
        {nullptr, "/home/someone/.local/share", "/home/someone/.config"},
        {"", "/home/someone/.local/share", "/home/someone/.config"},
        {"relative/dir", "/home/someone/.local/share", "/home/someone/.config"},
    };
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.value);
        ScopedEnv config("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(Platform::GetDataHome(), c.data) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(Platform::GetConfigHome(), c.config) << (c.value ? c.value : "(unset)");
    }
}

TEST(System, ClockIsMonotonicAndSleepWaits)
{
    const uint64_t start = Platform::GetMilliseconds();
    Platform::SleepMilliseconds(20);
    const uint64_t end = Platform::GetMilliseconds();
    // Only a lower bound is checked: the readings must lie at least the 20 ms of sleep apart, so a
    // slow machine still passes.
    EXPECT_GE(end, start + 20);
}

TEST(System, ClipboardNeedsVideoAndKeepsUtf8)
{
    // Video must be off at entry; while it is off, setting the clipboard has no effect and reading
    // gives an empty string.
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    SetClipboardText("lost");
    EXPECT_EQ(GetClipboardText(), "");

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SetClipboardText("Grüße \xE2\x82\xAC");
    EXPECT_EQ(GetClipboardText(), "Grüße \xE2\x82\xAC");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(System, KeyStateOfUnknownAndOutOfRangeCodes)
{
    // A negative code and one far past SDL's scancodes must read as up, like the unknown code;
    // Escape is up because this test sends no key events.
    EXPECT_FALSE(Platform::IsScancodeDown(SDL_SCANCODE_UNKNOWN));
    EXPECT_FALSE(Platform::IsScancodeDown(-1));
    EXPECT_FALSE(Platform::IsScancodeDown(1 << 20));
    EXPECT_FALSE(Platform::IsScancodeDown(SDL_SCANCODE_ESCAPE));
}

TEST(OpenURLTest, OnlyWebLinksWithoutControlCharactersReachTheDesktop)
{
    struct Case {
        const char* url;
        bool opened;
    };
    // By these cases, only http or https in any letter case, with something after "//" and no
    // space, control character or DEL, counts; other schemes, bare paths, backslashes and a
    // leading space are refused.
    const Case cases[] = {
        {"https://example.org/news?id=1", true},
        {"HTTP://example.org", true},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--flag", false},
        {"https://example.org/\x7f", false},
        {"http:\\\\server\\share", false},
        {" https://example.org", false},
    };
    std::vector<std::string> opened;
    const Platform::OpenURLHook previous =
        Platform::SetOpenURLHook([&opened](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        EXPECT_EQ(IsOpenableURL(c.url), c.opened);
        EXPECT_EQ(OpenURL(c.url), c.opened);
        // One hook call per accepted URL and none for a refused one, so OpenURL must refuse before
        // it reaches the hook.
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
    }
    Platform::SetOpenURLHook(previous);
}
