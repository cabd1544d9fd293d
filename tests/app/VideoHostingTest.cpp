// The application's render task hosts full-screen videos: the window's
// changes reach the hosted video through the application's messages and
// the window's own events.
#include "AppTestSupport.h"

#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/SoundManager.h"
#include "tests/support/StandInVideo.h"

using namespace apptest;

namespace {

// Builds a window event carrying this window's SDL id, so HandleEvent takes it as its own; the
// zero-initialised event leaves the unused fields at zero.
SDL_Event WindowEvent(const GameWindowSDL& window, SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window.GetSDLWindow());
    // SDL stores the event kind in an 8-bit field, hence the narrowing cast.
    event.window.event = static_cast<Uint8>(id);
    return event;
}

} // namespace

// Hands a video to the render task inside the frame loop, then drives it with the fullscreen
// message and with SDL window events. The video's call counters show which of these reached it and
// how many times.
TEST_F(AppFixture, TheRenderTaskHearsTheWindowForItsVideo)
{
    std::vector<std::string> commands = WindowedCommands("Video");
    commands.push_back("<Node name=\"imagemanager\"/>");
    commands.push_back("<Node name=\"renderer\" win_opengl=\"true\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    auto video = std::make_shared<test::StandInVideo>();
    bool hosted = false;
    app->steps = {[&] {
        const std::shared_ptr<TaskRender>& task = app->GetRenderTask();
        ASSERT_TRUE(task);
        // SetVideo returns the video it now hosts; comparing it with the one passed shows the task
        // took this video.
        hosted = task->SetVideo(video) == video;
        // The fullscreen message makes the task attach the video to the window once.
        app->GetMessageSender()->Send(Message(kMsgFullscreenChanged));
        EXPECT_EQ(video->attaches, 1);
        GameWindowSDL& window = *app->GetGameWindow();
        window.HandleEvent(WindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST));
        EXPECT_EQ(video->pauses, 1);
        window.HandleEvent(WindowEvent(window, SDL_WINDOWEVENT_EXPOSED));
        EXPECT_EQ(video->paints, 1);
        // While minimised, a size change must not rebuild the video, so the count stays at 0.
        window.HandleEvent(WindowEvent(window, SDL_WINDOWEVENT_MINIMIZED));
        window.HandleEvent(WindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED));
        EXPECT_EQ(video->rebuilds, 0) << "not while minimised";
        // Restoring attaches the video again, bringing the count to 2, and only the size change
        // after that rebuilds it.
        window.HandleEvent(WindowEvent(window, SDL_WINDOWEVENT_RESTORED));
        EXPECT_EQ(video->attaches, 2) << "the restored window";
        window.HandleEvent(WindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED));
        EXPECT_EQ(video->rebuilds, 1);
    }};
    const int status = app->Run();
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_TRUE(hosted);
    // The video is played once while hosted and stopped once by the application's shutdown, after
    // the step has finished.
    EXPECT_EQ(video->plays, 1);
    EXPECT_EQ(video->stops, 1) << "the application's end lets the video go";
}

// Videos hear the sound manager's volume and mute, and play on the sound
// layer; the application's end takes that away again.
TEST_F(AppFixture, VideosTakeTheSoundManagersVolumeAndMute)
{
    // Only a sound manager is added, with no renderer, so this test needs no OpenGL skip.
    std::vector<std::string> commands = WindowedCommands("VideoSound");
    commands.push_back("<Node name=\"soundmanager\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    // -1 can never be a set volume, so the check fails if the step never ran.
    float volume = -1.0f;
    bool mutedWhenMinimised = false, channelOpened = false;
    app->steps = {[&] {
        app->GetSoundManager()->SetSoundVolume(0.25f);
        VideoSoundServices& services = VideoSoundServices::Get();
        volume = services.getSoundVolume();
        // The minimised message carries true as its data, and the services then report sound as
        // muted.
        app->GetMessageSender()->Send(Message(kMsgMinimizedChanged, std::make_shared<TemplateMessageData<bool>>(true)));
        mutedWhenMinimised = services.isSoundMuted();
        // The window is un-minimised again so the channel is opened with sound unmuted.
        app->GetMessageSender()->Send(Message(kMsgMinimizedChanged, std::make_shared<TemplateMessageData<bool>>(false)));
        // With sound disabled no channel can be opened, so that case also counts as passing.
        channelOpened = services.openChannel() != nullptr || !IsSoundEnabled();
    }};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_TRUE(mutedWhenMinimised);
    EXPECT_TRUE(channelOpened) << "a channel whenever sound is on";
    // After Run returns, the open-channel function is empty, showing that shutdown cleared the
    // services.
    EXPECT_FALSE(VideoSoundServices::Get().openChannel);
}
