// The render task hosting a full-screen video: what it draws while the video
// runs, when it lets the video go, and what reaches the video from the
// window and the application's messages.
#include "GLTestRenderer.h"

#include "engine/platform/Clock.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "engine/scene/GameNode.h"
#include "support/StandInVideo.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

using namespace Ov2;
using test::StandInVideo;

namespace {

class DrawCounter : public GameNode {
public:
    DrawCounter() : GameNode("counter") {}
    // Counts how often the task draws the scene, which is how the tests see when the video lets
    // the scene back.
    void Draw(iDrawContext&) override { ++draws; }
    int draws = 0;
};

class TaskRenderVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        m_Counter = SmartPtr<DrawCounter>(new DrawCounter);
        // The counter is the task's whole tree, so Draws counts whole scene frames.
        m_Task = std::make_shared<TaskRender>(m_Renderer, SmartPtr<GameNode>(m_Counter.Get()));
    }

    int Draws() const { return m_Counter->draws; }

    std::shared_ptr<RendererOpenGL> m_Renderer;
    SmartPtr<DrawCounter> m_Counter;
    std::shared_ptr<TaskRender> m_Task;
};

TEST_F(TaskRenderVideo, TheSceneWaitsFromSetVideoUntilTheFrameAfterTheEnd)
{
    m_Task->Update(16);
    ASSERT_EQ(Draws(), 1);
    auto video = std::make_shared<StandInVideo>();
    auto other = std::make_shared<StandInVideo>();
    // SetVideo returns the video it set and starts it playing once.
    EXPECT_EQ(m_Task->SetVideo(video), video);
    EXPECT_EQ(video->plays, 1);
    for (int i = 0; i < 3; ++i)
        m_Task->Update(16);
    // While an exclusive video runs, the video is updated every frame and the scene is not drawn.
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(video->updates, 3);

    // A finish message is ignored when its data names another video and when it carries no data at
    // all.
    m_Task->OnMessage(Message(kMsgVideoFinished, std::make_shared<TemplateMessageData<void*>>(other.get())));
    m_Task->OnMessage(Message(kMsgVideoFinished));
    m_Task->Update(16);
    EXPECT_EQ(Draws(), 1) << "an end message of another video ends nothing";
    EXPECT_EQ(m_Task->GetVideo(), video);

    video->Finish();
    EXPECT_EQ(m_Task->GetVideo(), video) << "the video stays until the end of the next frame";
    m_Task->Update(16);
    // After the finish, the next update still gives the video its fifth update before the scene
    // draws again, the video is stopped once and the slot is cleared.
    EXPECT_EQ(video->updates, 5);
    EXPECT_EQ(Draws(), 2);
    EXPECT_EQ(video->stops, 1);
    EXPECT_EQ(m_Task->GetVideo(), nullptr);
    video->Finish(); // no longer heard
    m_Task->Update(16);
    EXPECT_EQ(Draws(), 3);
    EXPECT_EQ(video->updates, 5);
}

TEST_F(TaskRenderVideo, SettingVideosStopsTheOneBeforeAndOnlyThat)
{
    auto first = std::make_shared<StandInVideo>();
    auto second = std::make_shared<StandInVideo>();
    m_Task->SetVideo(first);
    // Setting the same video a second time neither restarts it nor stops it.
    m_Task->SetVideo(first);
    EXPECT_EQ(first->plays, 1) << "the same video again does nothing";
    EXPECT_EQ(first->stops, 0);

    m_Task->SetVideo(second);
    // Replacing the video stops the old one and plays the new one.
    EXPECT_EQ(first->stops, 1);
    EXPECT_EQ(second->plays, 1);
    first->Finish();
    m_Task->Update(16);
    EXPECT_EQ(Draws(), 0) << "the replaced video's end is not heard";

    // Clearing the video stops the second one and returns nullptr. The next update then draws the
    // scene.
    EXPECT_EQ(m_Task->SetVideo(nullptr), nullptr);
    EXPECT_EQ(second->stops, 1);
    m_Task->Update(16);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(TaskRenderVideo, AVideoSetInTheFrameOfAnEndIsNotDroppedWithIt)
{
    auto ended = std::make_shared<StandInVideo>();
    auto next = std::make_shared<StandInVideo>();
    m_Task->SetVideo(ended);
    ended->Finish();
    // The next video is set after the first one's finish but before the update that would act on
    // it. The update must keep the new video and not stop it.
    m_Task->SetVideo(next);
    m_Task->Update(16);
    EXPECT_EQ(m_Task->GetVideo(), next);
    EXPECT_EQ(next->stops, 0);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(TaskRenderVideo, ADropRequestLetsTheVideoGoAfterTheNextSceneFrame)
{
    auto video = std::make_shared<StandInVideo>();
    // A drop request with no video has no lasting effect.
    m_Task->RequestVideoDrop(); // nothing to drop
    m_Task->SetVideo(video);
    m_Task->Update(16);
    EXPECT_EQ(Draws(), 0);
    m_Task->RequestVideoDrop();
    // The drop is deferred: the video remains until the following update has drawn the scene.
    EXPECT_EQ(m_Task->GetVideo(), video);
    m_Task->Update(16);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(video->stops, 1);
    EXPECT_EQ(m_Task->GetVideo(), nullptr);
}

TEST_F(TaskRenderVideo, AVideoWithoutExclusiveDisplayLeavesTheSceneDrawn)
{
    // Passing false makes a video without exclusive display, so the scene and the video are both
    // updated in the same frame.
    auto video = std::make_shared<StandInVideo>(false);
    m_Task->SetVideo(video);
    m_Task->Update(16);
    EXPECT_EQ(video->updates, 1);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(TaskRenderVideo, WindowChangesReachTheHostedVideo)
{
    // Without a video they do nothing.
    m_Task->OnMessage(Message(kMsgFullscreenChanged));
    m_Task->OnWindowResized();
    m_Task->OnWindowDeactivated();
    m_Task->OnWindowActivated();
    m_Task->OnWindowExposed();

    auto video = std::make_shared<StandInVideo>();
    m_Task->SetVideo(video);
    for (int id : {kMsgFullscreenChanged, kMsgWindowRestored, kMsgCursorChanged, kMsgActivationChanged,
                   kMsgMinimizedChanged})
        m_Task->OnMessage(Message(id));
    // Three of the five messages are expected to make the video attach again to the window.
    EXPECT_EQ(video->attaches, 3);
    m_Task->OnWindowResized();
    m_Task->OnWindowExposed();
    EXPECT_EQ(video->rebuilds, 1);
    EXPECT_EQ(video->paints, 1);

    m_Task->OnWindowDeactivated();
    EXPECT_TRUE(video->IsPaused());
    m_Task->OnWindowActivated();
    // Reactivation resumes only a video that the deactivation paused, which counts as a second
    // play.
    EXPECT_TRUE(video->IsPlaying()) << "the window plays on what it paused";
    EXPECT_EQ(video->plays, 2);

    video->Pause(); // paused by the game
    m_Task->OnWindowDeactivated();
    m_Task->OnWindowActivated();
    EXPECT_TRUE(video->IsPaused()) << "a video the game paused stays paused";
    EXPECT_EQ(video->plays, 2);
}

TEST_F(TaskRenderVideo, TheTaskStopsItsVideoWhenItGoes)
{
    auto video = std::make_shared<StandInVideo>();
    m_Task->SetVideo(video);
    // Destroying the task stops its video, and afterwards Finish reaches no listener.
    m_Task.reset();
    EXPECT_EQ(video->stops, 1);
    video->Finish(); // the task is no longer a listener
}

// The demo's clip, played through the render task to its end.
TEST_F(TaskRenderVideo, TheDemoClipPlaysToItsEndThroughTheTask)
{
    char cwd[4096];
    const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The video opens its file relative to the current folder, so the data folder is entered for
    // Create and left once the video is set.
    ASSERT_EQ(chdir((std::string(OV_TEST_SOURCE_DIR) + "/../data").c_str()), 0);
    std::shared_ptr<Video> video = Video::Create("movies/intro");
    struct Counter : iMessageListener {
        void OnMessage(const Message& m) override { ends += m.id == kMsgVideoFinished; }
        int ends = 0;
    };
    auto counter = std::make_shared<Counter>();
    video->AddListener(counter);
    m_Task->SetVideo(video);
    ASSERT_EQ(chdir(old.c_str()), 0);
    EXPECT_TRUE(video->IsPlaying());
    EXPECT_GE(video->GetDuration(), 2000);
    video->Seek(-300);
    const uint64_t start = Platform::GetMilliseconds();
    // Updates run in 10 ms steps until the task drops the video, up to 30 seconds of wall time.
    while (m_Task->GetVideo() && Platform::GetMilliseconds() - start < 30000) {
        m_Task->Update(10);
        Platform::SleepMilliseconds(5);
    }
    EXPECT_EQ(m_Task->GetVideo(), nullptr);
    // The listener must hear exactly one finish message, and the scene must be drawn once after
    // it.
    EXPECT_EQ(counter->ends, 1);
    EXPECT_EQ(Draws(), 1) << "the scene came back in the frame after the end";
}

} // namespace
