/*
 * Steps the frames of game-drawn cursors and keeps a cursor request on a window for as long as a
 * counter holds it. A counter remembers the window only weakly, so a window that is destroyed
 * first is simply skipped when the request is withdrawn.
 */
#include "engine/core/base/Cursor.h"

#include "engine/core/base/GameWindow.h"

namespace Ov2 {

CustomCursor::CustomCursor(std::shared_ptr<iCursorImage> image, int hotSpotX, int hotSpotY, int frameTimeMs)
    : m_Image(std::move(image))
    , m_HotSpotX(hotSpotX)
    , m_HotSpotY(hotSpotY)
    , m_FrameTime(frameTimeMs)
{
}

bool CustomCursor::Advance(int elapsedMs)
{
    if (m_FrameTime <= 0)
        return false;
    const int frames = m_Image ? m_Image->GetFrameCount() : 0;
    m_Elapsed += elapsedMs;
    bool stepped = false;
    // The loop can step several frames at once. With a frame time of 100 and 250 ms pending, it
    // takes two steps and keeps 50 ms. An image with no frames stays on frame 0.
    while (m_Elapsed >= m_FrameTime) {
        m_Frame = frames > 0 ? (m_Frame + 1) % frames : 0;
        m_Elapsed -= m_FrameTime;
        stepped = true;
    }
    return stepped;
}

void CustomCursor::Restart()
{
    m_Frame = 0;
    m_Elapsed = 0;
}

int CustomCursor::CurrentFrame() const
{
    if (!m_Image || m_Frame < 0 || m_Frame >= m_Image->GetFrameCount())
        return -1;
    return m_Frame;
}

MouseCursorCounter::MouseCursorCounter(int cursorId, const void* ownerToken)
    : m_CursorId(cursorId)
    , m_OwnerToken(ownerToken)
{
}

MouseCursorCounter::~MouseCursorCounter()
{
    if (m_Registered)
        Unregister();
}

void MouseCursorCounter::Register()
{
    Register(GetMainGameWindow());
}

void MouseCursorCounter::Register(const std::shared_ptr<GameWindow>& window)
{
    if (!window)
        return;
    // Registering again first withdraws the earlier request, so a counter holds at most one
    // request.
    if (m_Registered)
        Unregister();
    window->AddCursorRequest(m_CursorId, m_OwnerToken);
    m_Window = window;
    m_Registered = true;
}

void MouseCursorCounter::Unregister()
{
    // A window that is already gone needs no withdrawal; the state is reset either way.
    if (auto window = m_Window.lock())
        window->RemoveCursorRequest(m_CursorId, m_OwnerToken);
    m_Window.reset();
    m_Registered = false;
}

} // namespace Ov2
