/*
 * Renders the scene tree once per frame and hosts at most one video that suspends the scene while
 * it has exclusive display. Update advances the video first, then either returns early or draws
 * the scene, and releases a finished video only after that frame is drawn. OnMessage and
 * RequestVideoDrop only set the finished flag, leaving the stop to Update. DrawNode walks the tree
 * depth first, pushing clip, transform and colour state around each node's children and popping
 * them in reverse order.
 */
#include "engine/render/TaskRender.h"

#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Video.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GraphicsSettings.h"

#include <cmath>

namespace Ov2 {

TaskRender::TaskRender(const std::weak_ptr<Renderer>& renderer, const SmartPtr<GameNode>& sceneTree)
    : m_SceneTree(sceneTree), m_Renderer(renderer)
{
}

TaskRender::~TaskRender()
{
    // StopVideo also removes this task from the video's listeners.
    StopVideo();
}

void TaskRender::Update(int elapsedMs)
{
    // The local copy keeps the video alive for the whole frame even if m_Video is replaced
    // meanwhile.
    if (const std::shared_ptr<Video> video = m_Video) {
        video->Update(elapsedMs);
        // Once the end is flagged, an exclusive video no longer blocks drawing, so the frame after
        // the end shows the scene.
        if (!m_VideoFinished && video->IsExclusiveDisplay())
            return;
    }
    DrawScene();
    // The stop comes after DrawScene, so the scene's frame is drawn before the video is released.
    if (m_VideoFinished) {
        StopVideo();
        m_VideoFinished = false;
    }
}

void TaskRender::DrawScene()
{
    auto renderer = m_Renderer.lock();
    if (!renderer)
        return;
    // A lost device is reinitialised before the screen context is fetched.
    if (renderer->IsDeviceLost())
        renderer->Reinit();
    std::shared_ptr<Graphics> context = renderer->GetScreenGraphics();
    if (!context)
        return;
    context->Begin();
    if (m_SceneTree.Get())
        DrawNode(*m_SceneTree.Get(), *context);
    // Present runs only when End reports success.
    if (context->End())
        renderer->Present();
}

void TaskRender::OnMessage(const Message& message)
{
    if (!m_Video)
        return;
    switch (message.id) {
    case kMsgFullscreenChanged:
    case kMsgWindowRestored:
    case kMsgCursorChanged:
        m_Video->AttachToWindow();
        break;
    case kMsgVideoFinished:
        // The payload is compared by address with the hosted video, so an end message from a video
        // hosted earlier, or one with another payload type, is ignored.
        if (auto* data = message.PayloadAs<TemplateMessageData<void*>>(); data && data->value == m_Video.get())
            m_VideoFinished = true;
        break;
    default:
        break;
    }
}

const std::shared_ptr<Video>& TaskRender::SetVideo(const std::shared_ptr<Video>& video)
{
    // The same video again returns at once, leaving its play state and flags untouched.
    if (video == m_Video)
        return m_Video;
    StopVideo();
    m_Video = video;
    m_VideoFinished = false;
    m_PausedByWindow = false;
    if (video) {
        // If the lock yields no TaskRender, the task is not a listener and never receives the end
        // message; RequestVideoDrop can still end the video.
        if (auto self = std::dynamic_pointer_cast<TaskRender>(weak_from_this().lock()))
            video->AddListener(self);
        video->SetRenderer(m_Renderer);
        video->Play();
    }
    return m_Video;
}

void TaskRender::StopVideo()
{
    std::shared_ptr<Video> video;
    // m_Video is emptied before Stop, so any message Stop triggers finds no hosted video in
    // OnMessage.
    video.swap(m_Video);
    if (!video)
        return;
    video->Stop();
    video->RemoveListener(this);
}

void TaskRender::RequestVideoDrop()
{
    if (m_Video)
        m_VideoFinished = true;
}

void TaskRender::OnWindowResized()
{
    if (const std::shared_ptr<Video> video = m_Video)
        video->Rebuild();
}

void TaskRender::OnWindowDeactivated()
{
    // Only a playing video is paused and flagged, so a video already paused stays paused on
    // activation.
    if (const std::shared_ptr<Video> video = m_Video; video && video->IsPlaying()) {
        video->Pause();
        m_PausedByWindow = true;
    }
}

void TaskRender::OnWindowActivated()
{
    const std::shared_ptr<Video> video = m_Video;
    if (video && m_PausedByWindow && video->IsPaused())
        video->Play();
    // The flag is cleared on every activation, whether or not the video resumed.
    m_PausedByWindow = false;
}

void TaskRender::OnWindowExposed()
{
    if (const std::shared_ptr<Video> video = m_Video)
        video->Paint();
}

void TaskRender::DrawNode(GameNode& node, Graphics& context)
{
    // A hidden or obsolete node skips its whole subtree, clip included.
    if (!node.IsVisible() || node.IsObsolete())
        return;
    const std::shared_ptr<Quad> clip = node.GetClipQuad();
    if (clip)
        context.PushClip(*clip);
    // The node draws itself before its own transform and colour are pushed; those apply to its
    // children only.
    node.Draw(context);
    if (node.GetFirstChild()) {
        bool pushedMatrix = false, pushedColor = false;
        auto* state = dynamic_cast<GraphicsSettings*>(&node);
        // A GraphicsSettings transform replaces the plain offset; otherwise the offset is pushed
        // only beyond 0.001, so x = 0.0005, y = 0 pushes nothing.
        if (state && state->HasTransform()) {
            state->UpdateMatrix();
            context.PushMatrix(state->GetMatrix());
            pushedMatrix = true;
        } else {
            const float x = node.GetX(), y = node.GetY();
            if (std::fabs(x) > 0.001f || std::fabs(y) > 0.001f) {
                context.PushTranslation(x, y);
                pushedMatrix = true;
            }
        }
        if (state) {
            const Color& c = state->GetColor();
            const uint32_t flags = state->GetFlags();
            const bool colorChildren = flags & GraphicsSettings::ColorChildren;
            const bool alphaChildren = flags & GraphicsSettings::AlphaChildren;
            const bool rgbChanged = c.GetRed() != 1.0f || c.GetGreen() != 1.0f || c.GetBlue() != 1.0f;
            // With both flags the full colour is pushed if any channel differs from 1; with
            // ColorChildren alone, (1, 1, 1, 0.5) pushes nothing because only the alpha differs.
            if (colorChildren && alphaChildren) {
                if (rgbChanged || c.GetAlpha() != 1.0f) {
                    context.PushColor(c);
                    pushedColor = true;
                }
            } else if (colorChildren) {
                if (rgbChanged) {
                    context.PushColorRGB(c.GetRed(), c.GetGreen(), c.GetBlue());
                    pushedColor = true;
                }
            } else if (alphaChildren && c.GetAlpha() != 1.0f) {
                context.PushAlpha(c.GetAlpha());
                pushedColor = true;
            }
        }
        // Hold each child while it draws, so a draw that unlinks a node
        // cannot pull the sibling chain away under the walk.
        for (SmartPtr<GameNode> child(node.GetFirstChild()); child.Get();) {
            DrawNode(*child.Get(), context);
            child = SmartPtr<GameNode>(child->GetNextSibling());
        }
        // Pops mirror the pushes in reverse: colour, then matrix, then the clip after the
        // children.
        if (pushedColor)
            context.PopColor();
        if (pushedMatrix)
            context.PopMatrix();
    }
    if (clip)
        context.PopClip();
}

} // namespace Ov2
