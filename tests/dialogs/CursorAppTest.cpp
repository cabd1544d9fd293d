// The game cursor in the running demo: the Windows cursor hidden through the
// window's cursor id 8 and shown outside the game area, the cursors' pictures,
// their frame animation and the magnifying glass's wobble.
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ObjectFactory.h"

#include "tests/app/AppTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;
using namespace apptest;

namespace {

// Fixture for the running demo: keeps the application and the cursor manager made by
// CreateInstance so that TearDown can release them in a fixed order.
struct CursorApp : AppFixture {
    std::shared_ptr<TestApplication> app;
    std::shared_ptr<TarnwoodCursorManager> manager;

    // The demo application with the cursor manager over a cursor file of
    // the demo's cursor pictures.
    void Start(std::vector<std::function<void()>> steps)
    {
        app = MakeDemoApplication();
        // The cursor manager works in the program's application.
        gApplication = app;
        // The cursor list is written fresh on each run. DEFAULT carries the hotspot (2, 3) that is
        // later checked as the sprite's anchor point. MAGNIFYINGGLASS sets a frametime of 120, and
        // GHOST names a picture that does not exist.
        const std::string cursors = test::TempPath("app-cursors.xml");
        test::WriteText(cursors, R"(<root><Vector id="cursors">
            <TarnwoodCustomCursor name="DEFAULT" image="cursor_default" section="cursors" hotspotx="2" hotspoty="3"/>
            <TarnwoodCustomCursor name="DEFAULT_NEGATIVE" image="cursor_negative" section="cursors"/>
            <TarnwoodCustomCursor name="SPIN" image="cursor_glass" section="cursors"/>
            <TarnwoodCustomCursor name="MAGNIFYINGGLASS" image="cursor_glass" section="cursors" frametime="120"/>
            <TarnwoodCustomCursor name="GHOST" image="no_such_picture" section="cursors"/>
            </Vector></root>)");
        // onStarted runs once the application has its factory, Lua state and data manager. The
        // TarnwoodCustomCursor factory is registered before LoadCursors so that the list's
        // elements can be built from it.
        app->onStarted = [this, cursors](TestApplication& a) {
            a.GetObjectFactory()->RegisterSharedFactory("TarnwoodCustomCursor",
                                                        std::make_shared<TarnwoodCustomCursor::_Factory>());
            manager = TarnwoodCursorManager::CreateInstance(a.GetLuaState());
            manager->LoadCursors(*a.GetObjectFactory(), a.GetDataManager().get(), cursors);
            // The cursor's animations live in the current scene; this
            // application makes none of the game's scenes, so a plain scene
            // stands in.
            a.GetSceneManager()->RegisterScene(new Scene(a.GetSceneManager()), "PLAIN");
            a.GetSceneManager()->gotoScene("PLAIN");
        };
        // The empty steps in the tests give the application turns between the working ones. This
        // lets a mouse move or pushed event be handled before the next reading.
        app->steps = std::move(steps);
    }

    // The manager is dropped and its instance destroyed before gApplication and the application
    // go, then the base fixture tears down.
    void TearDown() override
    {
        manager.reset();
        TarnwoodCursorManager::DestroyInstance();
        gApplication.reset();
        app.reset();
        AppFixture::TearDown();
    }

    // boxes holds the message boxes the run showed, as pairs whose second member is the text. A
    // graphics failure box makes the tests skip instead of fail.
    bool SkippedForGraphics()
    {
        for (const auto& box : boxes)
            if (box.second == "Graphics initialization failed")
                return true;
        return false;
    }
};

// Returns null when the "CursorAnimation" group is absent or empty, or when its first member is
// not a ModifierFrame. The tests read null as "the cursor is not frame-animated".
std::shared_ptr<ModifierFrame> FrameAnimation()
{
    const std::shared_ptr<ModifierGroup> group = AnimTree::FindModifier("CursorAnimation");
    if (!group || group->GetMembers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<ModifierFrame>(group->GetMembers().front());
}

} // namespace

TEST_F(CursorApp, TheWindowsCursorIsHiddenInsideTheGameAreaOnly)
{
    int inside = -1;
    bool hiddenOutside = true;
    bool spriteInside = false, spriteOutside = true;
    GameNode* parent = nullptr;
    GameNode* treeRoot = nullptr;
    Start({
        [] {},
        [] {},
        [&] {
            GameWindow* window = app->GetGameWindow().get();
            // (300, 200) lies inside the client area, so the following frames see the pointer over
            // the game.
            SetMousePosition(window, 300, 200);
        },
        [] {},
        [&] {
            GameWindow* window = app->GetGameWindow().get();
            // Read while the pointer is still inside, before the motion event below moves it out.
            inside = window->GetCurrentCursor();
            spriteInside = manager->GetCursorSprite()->IsVisible();
            parent = manager->GetCursorSprite()->GetParent();
            treeRoot = app->GetGameTree().Get();
            // The pointer leaves the window on the right.
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = SDL_GetWindowID(app->GetGameWindow()->GetSDLWindow());
            // The x coordinate is the client width plus 40, which puts the pointer 40 pixels right
            // of the game area. The event is pushed to SDL's queue and handled on a later frame.
            motion.motion.x = window->GetClientRect().width + 40;
            motion.motion.y = 200;
            SDL_PushEvent(&motion);
        },
        [] {},
        [&] {
            hiddenOutside = manager->IsWindowsCursorHidden();
            spriteOutside = manager->GetCursorSprite()->IsVisible();
        },
    });
    // Run returns only after all steps, so the captured locals are checked here, outside the
    // application's loop.
    const int status = app->Run();
    if (SkippedForGraphics())
        GTEST_SKIP() << "no OpenGL here";
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_EQ(inside, TarnwoodCursorManager::kHiddenCursorId);
    EXPECT_TRUE(spriteInside);
    EXPECT_EQ(parent, treeRoot) << "the cursor is drawn over the whole tree";
    EXPECT_FALSE(hiddenOutside) << "outside the game area the window shows its arrow";
    EXPECT_FALSE(spriteOutside);
}

TEST_F(CursorApp, CursorPicturesFramesAndWobble)
{
    struct Seen {
        int frames = 0;
        std::shared_ptr<Image> image;
        int frameTime = 0, loops = 0;
        bool animated = false;
        float anchorX = 0, anchorY = 0;
    };
    Seen plain, spin, glass, ghost;
    // highest and lowest start at 0 and collect the extreme rotations. wobbleEnd starts at 1 and
    // falls to the smallest absolute rotation seen between 700 and 900 ms, around the end of the
    // first cycle. again keeps the most negative rotation after 900 ms.
    float highest = 0, lowest = 0, wobbleEnd = 1;
    float again = 0;
    bool restarted = false;
    // Switches the cursor by name, then snapshots the sprite's image, frame count and anchor. When
    // a frame animation exists it also records the animation's frame time and loop count.
    auto look = [&](const char* name) {
        manager->SetCursorName(name);
        Sprite* sprite = manager->GetCursorSprite();
        Seen seen;
        seen.image = sprite->GetImage();
        seen.frames = sprite->GetFrameCount();
        seen.anchorX = sprite->GetAnchorPoint().x;
        seen.anchorY = sprite->GetAnchorPoint().y;
        if (const auto frame = FrameAnimation()) {
            seen.animated = true;
            seen.frameTime = frame->GetFrameTime();
            seen.loops = frame->GetLoops();
        }
        return seen;
    };
    Start({
        [] {},
        [&] {
            plain = look("DEFAULT");
            spin = look("SPIN");
            // The same name again leaves the running animation alone.
            const auto running = FrameAnimation();
            manager->SetCursorName("SPIN");
            // A new animation would be a different modifier object, so comparing the pointers
            // shows whether it was replaced.
            restarted = FrameAnimation() != running;
            ghost = look("GHOST");
            glass = look("MAGNIFYINGGLASS");
            // The glass rocks 4.5 degrees each way, 800 ms a cycle, again and again.
            Sprite* sprite = manager->GetCursorSprite();
            const std::shared_ptr<AnimTree> tree = app->GetAnimTree();
            // 80 steps of 20 ms cover 1600 ms, which is two 800 ms cycles of the wobble.
            for (int t = 0; t < 1600; t += 20) {
                tree->Step(20);
                highest = std::max(highest, sprite->GetRotation());
                lowest = std::min(lowest, sprite->GetRotation());
                if (t >= 700 && t <= 900)
                    wobbleEnd = std::min(wobbleEnd, std::fabs(sprite->GetRotation()));
                if (t > 900)
                    again = std::min(again, sprite->GetRotation());
            }

            manager->SetCursorName("DEFAULT");
        },
    });
    const int status = app->Run();
    if (SkippedForGraphics())
        GTEST_SKIP() << "no OpenGL here";
    EXPECT_EQ(status, Application::kExitNormal);

    ASSERT_TRUE(plain.image);
    EXPECT_EQ(plain.frames, 1);
    EXPECT_FALSE(plain.animated) << "a one-frame cursor is static";
    EXPECT_FLOAT_EQ(plain.anchorX, 2);
    EXPECT_FLOAT_EQ(plain.anchorY, 3);

    EXPECT_EQ(spin.frames, 4);
    EXPECT_TRUE(spin.animated);
    // SPIN sets no frametime in the list, so 75 is what the manager picks without one.
    EXPECT_EQ(spin.frameTime, 75);
    EXPECT_EQ(spin.loops, -1);
    EXPECT_FALSE(restarted);

    EXPECT_FALSE(ghost.image) << "a missing picture shows nothing";
    EXPECT_FALSE(ghost.animated);

    EXPECT_EQ(glass.frames, 4);
    EXPECT_FALSE(glass.animated) << "the glass wobbles, it is not frame-animated";
    // 0.07853982 rad is 4.5 degrees (4.5 × π / 180).
    EXPECT_NEAR(highest, 0.07853982f, 1e-3);
    EXPECT_NEAR(lowest, -0.07853982f, 1e-3);
    EXPECT_NEAR(wobbleEnd, 0.0f, 5e-3);
    EXPECT_LT(again, -0.05f) << "the next cycle follows";
}
