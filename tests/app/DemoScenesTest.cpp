// The demo's scene flow through the running program: it starts on the title
// scene, and a click on "Play" fades into the room.
#include "AppTestSupport.h"

#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/SceneTransition.h"
#include "engine/gui/Tooltip.h"
#include "engine/scene/GameTree.h"

using namespace apptest;

TEST_F(AppFixture, TheDemoStartsOnTheTitleAndPlayFadesIntoTheRoom)
{
    auto app = MakeApplication();
    app->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
    std::string first;
    bool sawTransition = false;
    std::string last;
    // Gives the name of the scene or transition being shown. It returns an empty string while
    // there is no scene manager or no scene, so a sample taken too early reads "" and not a scene
    // name.
    auto current = [&]() -> std::string {
        const auto& manager = app->GetSceneManager();
        Scene* scene = manager ? manager->GetCurrentSceneOrTransition() : nullptr;
        return scene ? scene->GetName() : std::string();
    };
    // The first step does nothing, so the title scene is set up before it is read. The second step
    // reads the scene name, then pushes a click at the spot where, as the header says, "Play"
    // lies.
    app->steps = {
        [] {},
        [&] {
            first = current();
            PushClick(app->GetGameWindow()->GetSDLWindow(), 512, 662);
        },
    };
    // The fades take 800 ms each; frames come every 16 ms.
    for (int i = 0; i < 200; ++i) {
        // 200 samples at 16 ms cover 3200 ms, twice the 1600 ms of the two fades, so the last
        // sample falls after the room is shown. The "||" keeps sawTransition true once any frame
        // showed the transition.
        app->steps.push_back([&] {
            const std::string now = current();
            sawTransition = sawTransition || now == "TransitionScene";
            last = now;
        });
    }
    const int status = app->Run();
    // A recorded message box saying graphics could not start makes the test skip rather than fail,
    // with the box's first part printed as context.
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
    // Each snippet returns tostring of a check, so every passing check records the string "true".
    // The three expected entries match the three calls, in order.
    auto ask = [&](const std::string& code) { seen.push_back(app->GetLuaState()->DoString(code).ToString()); };
    app->steps = {
        [] {},
        [&] { ask("DemoScenes.openOptions() return tostring(scene:child('DIALOG_OPTIONS') ~= nil)"); },
        [&] {
            ask("local d = scene:child('DIALOG_OPTIONS') "
                "return tostring(d:child('INPUT_NAME') ~= nil and d:child('SLIDER_VOLUME') ~= nil)");
            // The dialog's handleCommand is called directly with BUTTON_CLOSE, and the check then
            // confirms the scene no longer has the dialog as a child.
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

TEST_F(AppFixture, TheDemoOptionsShowATooltipAboveTheDialogAfterARest)
{
    auto app = MakeApplication();
    app->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
    // Only the root's direct children are searched, for the first ToolTipLabel. It returns nullptr
    // when there is no root or no such label.
    auto tooltipLabel = [&]() -> ToolTipLabel* {
        GameNode* root = app->GetGameTree().Get();
        for (GameNode* child = root ? root->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
            if (auto* label = dynamic_cast<ToolTipLabel*>(child))
                return label;
        return nullptr;
    };
    bool hiddenAtFirst = false, shown = false, last = false;
    std::string text;
    app->steps = {
        [] {},
        [&] {
            app->GetLuaState()->DoString("DemoScenes.openOptions()");
            SDL_Event move{};
            move.type = SDL_MOUSEMOTION;
            // The window ID is set so the motion event is taken as happening in the game's window.
            // The event is handled in a later frame, after the dialog has opened.
            move.motion.windowID = SDL_GetWindowID(app->GetGameWindow()->GetSDLWindow());
            move.motion.x = 348; // the "Website" button
            move.motion.y = 550;
            SDL_PushEvent(&move);
        },
        [&] { hiddenAtFirst = tooltipLabel() && !tooltipLabel()->IsVisible(); },
    };
    // The demo's show delay is 600 ms; frames come every 16 ms.
    for (int i = 0; i < 60; ++i)
        app->steps.push_back([] {});
    // After 60 empty steps of 16 ms, about 960 ms have passed, beyond the 600 ms delay.
    app->steps.push_back([&] {
        ToolTipLabel* label = tooltipLabel();
        shown = label && label->IsVisible();
        // Having no next sibling means the label is the root's last child.
        last = label && !label->GetNextSibling();
        text = label ? std::string(label->GetText()) : std::string();
    });
    const int status = app->Run();
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_TRUE(hiddenAtFirst);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(last) << "the tooltip is drawn above the scenes and dialogs";
    EXPECT_EQ(text, "Opens the website in your browser");
}
