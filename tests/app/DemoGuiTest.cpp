// The demo room's text and button, through the running program: the
// labels lay out their text in the demo fonts, and a click on the button
// (or the space bar) puts the candle out and lights it again.
#include "AppTestSupport.h"

#include "engine/core/base/GameWindowSDL.h"

#include <cstring>

using namespace apptest;

namespace {

// Sends the space as a text-input event rather than a key event, addressed to the window. The
// result of SDL_PushEvent is not checked.
void PushSpace(SDL_Window* window)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(window);
    std::strcpy(event.text.text, " ");
    SDL_PushEvent(&event);
}

} // namespace

TEST_F(AppFixture, TheDemoRoomShowsItsTextAndItsButtonTogglesTheCandle)
{
    auto app = MakeDemoApplication();
    AttachDemoRoom(*app);
    std::vector<std::string> seen;
    // Stores each Lua result as text in call order: 0 caption, 1 paragraph, 2 hint, 3 before the
    // click, 4 after the click, 5 after the space.
    auto ask = [&](const std::string& code) { seen.push_back(app->GetLuaState()->DoString(code).ToString()); };
    // Reports "glow flame" visibility, so "true true" means the candle is lit.
    auto lit = [&] { ask("return tostring(gameTree:child('glow'):visible()) .. ' ' .. tostring(gameTree:child('flame'):visible())"); };
    SDL_Window* window = nullptr;
    // The empty steps leave a frame between pushing an event and checking its effect.
    app->steps = {
        [] {},
        [&] {
            window = app->GetGameWindow()->GetSDLWindow();
            ask("local c = gameTree:child('caption') return c:text() .. '|' .. c:width()");
            ask("local p = gameTree:child('paragraph') return tostring(p:height() > 100 and p:width() <= 330)");
            ask("return gameTree:child('hint'):text()");
            lit();
            PushClick(window, 930, 730);
        },
        [] {},
        [&] {
            lit();
            PushSpace(window);
        },
        [] {},
        [&] { lit(); },
    };
    const int status = app->Run();
    // A failed graphics start means the machine has no OpenGL, so the test is skipped rather than
    // failed.
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    ASSERT_EQ(seen.size(), 6u);
    // 18 is the length of "The Moonlit Study|", so this compares the caption and ignores the
    // width.
    EXPECT_EQ(seen[0].substr(0, 18), "The Moonlit Study|");
    EXPECT_NE(seen[0], "The Moonlit Study|0") << "the caption is laid out in the title font";
    EXPECT_EQ(seen[1], "true") << "the paragraph wraps within its width";
    EXPECT_EQ(seen[3], "true true");
    EXPECT_EQ(seen[4], "false false") << "a click on the button puts the candle out";
    EXPECT_EQ(seen[5], "true true") << "the space bar lights it again";
    // gtest streams the message only when the check fails, so boxes[0] is read only when boxes is
    // not empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].first;
}
