// Mouse cursors: the ids, game-drawn cursors and requests for a cursor.
#pragma once

#include <memory>

namespace Ov2 {

class GameWindow;

enum eCursorId : int {
    kCursorArrow = 0,
    kCursorHand = 1,
    kCursorButtonHand = 2,
    kCursorIBeam = 3,
    kCursorWait = 4,
    kCursorBusyArrow = 5,
    kCursorHelp = 6,
    kCursorForbidden = 7,
    kCursorNone = 8,
    kCursorFirstCustom = 1000,
};

// The image of a game-drawn cursor, as far as the window needs it; the
// renderer draws it.
class iCursorImage {
public:
    virtual ~iCursorImage() = default;
    virtual int GetFrameCount() const = 0;
};

class CustomCursor {
public:
    CustomCursor(std::shared_ptr<iCursorImage> image, int hotSpotX, int hotSpotY, int frameTimeMs);

    // Moves on by the given time; true when the frame changed. A frame
    // time of 0 or less means not animated.
    bool Advance(int elapsedMs);
    // Back to the first frame.
    void Restart();
    // The current frame index, or -1 when there is no image or no such frame.
    int CurrentFrame() const;

    const std::shared_ptr<iCursorImage>& GetImage() const { return m_Image; }
    int GetHotSpotX() const { return m_HotSpotX; }
    int GetHotSpotY() const { return m_HotSpotY; }
    int GetFrameTime() const { return m_FrameTime; }
    int GetElapsed() const { return m_Elapsed; }

private:
    std::shared_ptr<iCursorImage> m_Image;
    int m_HotSpotX;
    int m_HotSpotY;
    int m_FrameTime;
    int m_Elapsed = 0;
    int m_Frame = 0;
};

// A request for a cursor that lasts while its owner wants it (at the latest
// until the counter is destroyed). The highest requested id is shown.
class MouseCursorCounter {
public:
    MouseCursorCounter(int cursorId, const void* ownerToken);
    virtual ~MouseCursorCounter();
    MouseCursorCounter(const MouseCursorCounter&) = delete;
    MouseCursorCounter& operator=(const MouseCursorCounter&) = delete;

    // Adds the request to the program's main window; nothing without one.
    void Register();
    // Adds the request to the given window; nothing without one.
    void Register(const std::shared_ptr<GameWindow>& window);
    // Withdraws the request from the window it went to.
    void Unregister();

    bool IsRegistered() const { return m_Registered; }
    int GetCursorId() const { return m_CursorId; }

private:
    bool m_Registered = false;
    int m_CursorId;
    const void* m_OwnerToken;
    std::weak_ptr<GameWindow> m_Window;
};

} // namespace Ov2
