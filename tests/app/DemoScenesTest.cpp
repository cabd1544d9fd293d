// The demo's scene flow through the running program: it starts on the title
// scene, and a click on "Play" fades into the room.
#include "AppTestSupport.h"

#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/SceneTransition.h"

using namespace apptest;

TEST_F(AppFixture, TheDemoStartsOnTheTitleAndPlayFadesIntoTheRoom)
{
    auto app = MakeApplication();
    app->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
    std::string first;
    bool sawTransition = false;
    std::string last;
    auto current = [&]() -> std::string {
        const auto& manager = app->GetSceneManager();
        Scene* scene = manager ? manager->GetCurrentSceneOrTransition() : nullptr;
        return scene ? scene->GetName() : std::string();
    };
    app->steps = {
        [] {},
        [&] {
            first = current();
            PushClick(app->GetGameWindow()->GetSDLWindow(), 512, 662);
        },
    };
    // The fades take 800 ms each; frames come every 16 ms.
    for (int i = 0; i < 200; ++i) {
        app->steps.push_back([&] {
            const std::string now = current();
            sawTransition = sawTransition || now == "TransitionScene";
            last = now;
        });
    }
    const int status = app->Run();
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_EQ(first, "title");
    EXPECT_TRUE(sawTransition);
    EXPECT_EQ(last, "room");
}

TEST_F(AppFixture, TheDemoOptionsDialogOpensWithItsWidgetsAndCloses)
{
    auto app = MakeApplication();
    app->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
    std::vector<std::string> seen;
    auto ask = [&](const std::string& code) { seen.push_back(app->GetLuaState()->DoString(code).ToString()); };
    app->steps = {
        [] {},
        [&] { ask("DemoScenes.openOptions() return tostring(scene:child('DIALOG_OPTIONS') ~= nil)"); },
        [&] {
            ask("local d = scene:child('DIALOG_OPTIONS') "
                "return tostring(d:child('INPUT_NAME') ~= nil and d:child('SLIDER_VOLUME') ~= nil)");
            ask("local d = scene:child('DIALOG_OPTIONS') d.handleCommand(d, 'BUTTON_CLOSE') "
                "return tostring(scene:child('DIALOG_OPTIONS') == nil)");
        },
    };
    const int status = app->Run();
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_EQ(seen, (std::vector<std::string>{"true", "true", "true"}));
}
