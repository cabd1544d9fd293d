#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/GameWindow.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <memory>

namespace Ov2 {

class GameNode;
class Graphics;
class Renderer;
class Video;

// Draws the scene tree into the back buffer once per frame through the
// renderer's screen drawing context and presents the frame.
//
// It can host one full-screen video: from SetVideo until the video reports
// its end (message 1793) the video is updated at the start of every frame
// and, while it has exclusive display, the scene is neither drawn nor
// presented. In the frame after the end the scene is drawn again and the
// video is stopped and released at the end of that frame. The task listens
// to the application's messages (the window's changes re-fit the video) and
// is the window's video host.
class TaskRender : public iTask, public BaseObject, public iMessageListener, public iWindowVideoHost {
public:
    TaskRender(const std::weak_ptr<Renderer>& renderer, const SmartPtr<GameNode>& sceneTree);
    // Stops a hosted video.
    ~TaskRender() override;

    void Update(int elapsedMs) override;
    // 514, 519 and 524 re-fit the video to the window; 1793 carrying the
    // hosted video marks it finished.
    void OnMessage(const Message& message) override;

    // Stops the current video when the new one differs, then hosts and
    // starts the new one; the same video again does nothing, an empty one
    // only stops the current. Returns the hosted video.
    const std::shared_ptr<Video>& SetVideo(const std::shared_ptr<Video>& video);
    // Stops the hosted video, stops listening to it and lets it go.
    void StopVideo();
    const std::shared_ptr<Video>& GetVideo() const { return m_Video; }
    // The video is dropped after the scene's next frame has been drawn.
    void RequestVideoDrop();

    // iWindowVideoHost: a resize rebuilds the video, a deactivation pauses
    // it and the next activation plays it on, an expose paints it.
    void OnWindowResized() override;
    void OnWindowDeactivated() override;
    void OnWindowActivated() override;
    void OnWindowExposed() override;

    // Draws a node and, depth first, its visible subtree.
    static void DrawNode(GameNode& node, Graphics& context);

private:
    void DrawScene();

    SmartPtr<GameNode> m_SceneTree;
    std::weak_ptr<Renderer> m_Renderer;
    std::shared_ptr<Video> m_Video;
    bool m_VideoFinished = false;
    // The window's deactivation paused the hosted video.
    bool m_PausedByWindow = false;
};

} // namespace Ov2
