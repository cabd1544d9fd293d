// What the screen shows from the end film to the ending, "The end", at rest:
// nothing green in any frame, no skip caption once the film is over, and the
// film's last picture, dimmed, around the ending.
#include "scenes/SteppedGame.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/Storage.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "scenes/SceneGame.h"
#include "scenes/SceneSelection.h"
#include "support/FilmLooks.h"
#include "support/PixelCompare.h"
#include "support/TestFiles.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

struct EndingLooks : DemoGameFixture {
    // Players and saved games of earlier tests go: the story starts anew.
    void SetUp() override
    {
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
        DemoGameFixture::SetUp();
    }

    // "ANNA" (made when missing) plays the story from the main menu; the
    // new-player dialog of a first start goes, as once a name is given.
    void Play() const
    {
        ASSERT_TRUE(MakeCurrentPlayer("ANNA"));
        auto* menu = dynamic_cast<SceneSelection*>(game->GetSceneManager()->GetCurrentScene());
        ASSERT_TRUE(menu);
        if (Dialog* newPlayer = menu->FindDialog("DIALOG_NEWPLAYER"))
            newPlayer->Close();
        menu->Play();
    }

    std::vector<uint32_t> Screen() const
    {
        auto* gl = dynamic_cast<RendererOpenGL*>(game->GetRenderer().get());
        return gl ? gl->ReadScreenPixels(0, 0, kScreenWidth, kScreenHeight) : std::vector<uint32_t>();
    }

    void PushEscape() const
    {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(game->GetGameWindow()->GetSDLWindow());
        key.key.state = SDL_PRESSED;
        key.key.keysym.sym = SDLK_ESCAPE;
        key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&key);
        key.type = SDL_KEYUP;
        key.key.state = SDL_RELEASED;
        SDL_PushEvent(&key);
    }

    // The ending has faded in: the fade to the menu is over and the
    // ending's glow is gone.
    bool EndingAtRest() const
    {
        if (game->GetSceneManager()->GetTransition())
            return false;
        Scene* scene = game->GetSceneManager()->GetCurrentScene();
        Dialog* ending = scene ? scene->FindDialog("DIALOG_END_GAME") : nullptr;
        auto* glow = dynamic_cast<Sprite*>(ending ? ending->FindChild("GREEN", true) : nullptr);
        return glow && glow->GetColor().GetAlpha() == 0.0f;
    }
};

// A new game's opening film ended, then the end film: run out (from near
// its end) or skipped by Escape once it offers the skip. The story then
// ends and the main menu shows "The end". Every frame from the end film's
// start is looked at: the film, its last picture held, the fade to the
// menu and the ending fading in. At rest, the ending's darkened screen
// shows the film's last picture at half its brightness beside the ending.
TEST_F(EndingLooks, NothingIsGreenAndNoSkipIsOfferedAfterTheEndFilm)
{
    ImageLoader lastPicture(std::string(OV_TEST_SOURCE_DIR) + "/../data/gfx/story/end_film_last.png",
                            kStoragePlainFile);
    std::vector<uint32_t> backdrop;
    ASSERT_TRUE(lastPicture.Open() && lastPicture.Decode() && lastPicture.ReadPixels(backdrop));
    ASSERT_EQ(backdrop.size(), size_t(kScreenWidth) * kScreenHeight);
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped ? "skipped by Escape" : "run out");
        if (skipped)
            NewGame();
        enum Phase { kMenu, kStory, kFilm, kHeld, kEnding, kDone } phase = kMenu;
        static const char* const kPhaseNames[] = {"menu", "story", "film", "held", "ending", "done"};
        int frames[kDone + 1] = {};
        std::vector<std::string> green, captions;
        std::vector<uint32_t> atRest;
        BoxF endingBox;
        bool acted = false;
        auto look = [&] {
            const std::vector<uint32_t> screen = Screen();
            const test::GreenestPatch patch = test::FindGreenestPatch(screen, kScreenWidth, kScreenHeight);
            const std::string frame = std::string(kPhaseNames[phase]) + " frame " + std::to_string(frames[phase]);
            if (patch.Green())
                green.push_back(frame + ": " + patch.Describe());
            if (phase == kHeld && test::HasSkipCaption(test::CaptionBox(screen, kScreenWidth)))
                captions.push_back(frame);
        };
        auto step = [&] {
            SceneGame* scene = SceneGame::GetInstance();
            const std::string film = SceneGame::GetCutsceneName();
            switch (phase) {
            case kMenu:
                Play();
                phase = kStory;
                break;
            case kStory:
                // Once the opening film runs and the way in is over, the
                // story has begun.
                if (scene && !film.empty() && game->GetSceneManager()->GetCurrentSceneOrTransition() == scene) {
                    scene->EndCutscene();
                    scene->StartCutscene("movies/end", 0.0f);
                    phase = kFilm;
                }
                break;
            case kFilm:
                if (film.empty()) {
                    phase = kHeld;
                } else if (!acted) {
                    // A film keeps real time: a little of it goes by in each frame.
                    Platform::SleepMilliseconds(4);
                    const std::shared_ptr<Video> video = game->GetRenderTask()->GetVideo();
                    if (!skipped && video && video->GetShownTime() >= 300) {
                        video->Seek(-400);
                        acted = true;
                    } else if (skipped && scene->IsSkipOffered()) {
                        PushEscape();
                        acted = true;
                    }
                }
                break;
            case kHeld:
                if (!scene || !scene->IsVisible())
                    phase = kEnding;
                break;
            case kEnding:
                if (EndingAtRest()) {
                    atRest = Screen();
                    endingBox = game->GetSceneManager()
                                    ->GetCurrentScene()
                                    ->FindDialog("DIALOG_END_GAME")
                                    ->GetGlobalBoundingRect();
                    phase = kDone;
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                }
                break;
            case kDone:
                return;
            }
            if (phase >= kFilm && phase != kDone)
                look();
            ++frames[phase];
        };
        game->steps.assign(5000, step);
        EXPECT_EQ(game->Run(), Application::kExitNormal);
        for (const auto& box : boxes)
            if (box.second == "Graphics initialization failed")
                GTEST_SKIP() << "no OpenGL here";
        EXPECT_EQ(phase, kDone) << "the ending came to rest";
        EXPECT_GE(frames[kFilm], 1);
        EXPECT_GE(frames[kHeld], 10) << "the last picture stays until the fade to the menu";
        EXPECT_GE(frames[kEnding], 10) << "the ending fades in over frames";
        EXPECT_EQ(green, std::vector<std::string>{});
        EXPECT_EQ(captions, std::vector<std::string>{});

        // Beside the ending, the last picture under the ending's half black.
        ASSERT_EQ(atRest.size(), backdrop.size());
        std::vector<uint32_t> expected = atRest;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (x < endingBox.left || x >= endingBox.right || y < endingBox.top || y >= endingBox.bottom) {
                    const size_t i = size_t(y) * kScreenWidth + x;
                    expected[i] = (backdrop[i] >> 1) & 0x7F7F7Fu;
                }
        const test::PixelDifference difference =
            test::ComparePixels(expected, atRest, kScreenWidth, kScreenHeight, 2, false, 0xFFFFFFu);
        EXPECT_TRUE(difference.same) << difference.Describe() << "; pictures in "
                                     << test::WriteComparison(test::TempPath("ending"), expected, atRest,
                                                              kScreenWidth, kScreenHeight)
                                     << "-*.png";
    }
}

} // namespace
