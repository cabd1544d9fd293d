// The game's window, platform-neutral: size and position, full-screen,
// active and minimised states, the title, the mapping from window pixels to
// game coordinates and the choice of mouse cursor.
#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Cursor.h"
#include "engine/core/base/Message.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/Rectangle.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ov2 {

class MessageSender;

// What the window reaches directly for a full-screen video: the render task
// that hosts it.
class iWindowVideoHost {
public:
    virtual ~iWindowVideoHost() = default;
    // The client area changed size (never while minimised).
    virtual void OnWindowResized() = 0;
    virtual void OnWindowDeactivated() = 0;
    virtual void OnWindowActivated() = 0;
    // The window must be drawn again.
    virtual void OnWindowExposed() = 0;
};

class GameWindow : public BaseObject {
public:
    explicit GameWindow(std::shared_ptr<MessageSender> sender);
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    virtual void DestroyWindow() = 0;
    virtual void Show() = 0;
    // Sends message 517 when the state changes.
    virtual void SetMinimized(bool minimized);
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void SetTitle(const std::string& title);
    // The game is smaller than the screen in both directions.
    virtual bool FitsOnScreen() const;
    virtual bool CanMaximize() const { return true; }
    virtual bool IsSessionLocked() const { return false; }
    // Stores a game-drawn cursor under id (1000 and up), replacing an
    // earlier one, and sends message 524.
    virtual void RegisterCursor(int id, std::shared_ptr<iCursorImage> image, int hotSpotX, int hotSpotY,
                                int frameTimeMs);
    virtual void SetCustomCursorsEnabled(bool enabled) { m_CustomCursorsEnabled = enabled; }
    virtual bool IsCustomCursorShown() const;
    // Advances a shown animated cursor; message 524 when its frame changed.
    virtual void UpdateCursor(int elapsedMs);
    // The custom cursor of the current id, or null.
    virtual std::shared_ptr<CustomCursor> CurrentCursorImage() const;
    // Chooses the cursor for this frame and shows it.
    virtual void ApplyCursor() = 0;
    virtual Rectangle_t<int> GetClientRect() const = 0;
    virtual void SetAcceptFiles(bool accept) = 0;
    virtual void SetFullscreenIfOwnWindow(bool fullscreen) { (void)fullscreen; }
    virtual void SetFullscreenFlag(bool fullscreen) { m_Fullscreen = fullscreen; }
    virtual bool Create() = 0;
    virtual void MoveToRect() = 0;
    virtual Rectangle_t<int> ComputeWindowRect() const = 0;
    // The pointer in client pixels (not clamped to the client area).
    virtual Point_t<int> GetClientMousePosition() const = 0;
    // Moves the pointer to client pixels.
    virtual void SetClientMousePosition(int x, int y) = 0;

    // A renderer that scales the picture itself sets the mapping (game =
    // scale * client - offset); the window then keeps it until released.
    void SetCoordinateMapping(float offsetX, float offsetY, float scaleX, float scaleY);
    virtual void ReleaseCoordinateMapping() { m_MappingFromRenderer = false; }
    bool IsMappingFromRenderer() const { return m_MappingFromRenderer; }

    // Client pixels to game coordinates: -1 on an axis where the point lies
    // left of or above the client area, the game size where it lies beyond.
    PointF ClientToGame(float clientX, float clientY) const;
    // The pointer lies inside the game area.
    bool IsMouseInside() const;

    void AddCursorRequest(int id, const void* ownerToken);
    void RemoveCursorRequest(int id, const void* ownerToken);
    // The highest requested id (custom ids only while enabled); 0 when none.
    int ComputeCursorId() const;
    void ReleaseCustomCursors() { m_CustomCursors.clear(); }

    int GetX() const { return m_X; }
    int GetY() const { return m_Y; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetSize(int width, int height);
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    const std::string& GetTitle() const { return m_Title; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsActive() const { return m_Active; }
    bool IsMinimized() const { return m_Minimized; }
    int GetCurrentCursor() const { return m_CurrentCursor; }
    const std::shared_ptr<MessageSender>& GetSender() const { return m_Sender; }
    // Held weakly.
    void SetVideoHost(const std::weak_ptr<iWindowVideoHost>& host) { m_VideoHost = host; }

protected:
    void Send(int id, std::shared_ptr<MessageData> payload = nullptr);
    void SendBool(int id, bool value);

    int m_X = 0;
    int m_Y = 0;
    int m_Width = 0;
    int m_Height = 0;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    bool m_MappingFromRenderer = false;
    int m_ScreenWidth = 800;
    int m_ScreenHeight = 600;
    std::string m_Title = "<untitled>";
    bool m_Fullscreen = false;
    bool m_Active = true;
    bool m_Minimized = false;
    bool m_CustomCursorsEnabled = true;
    std::shared_ptr<MessageSender> m_Sender;
    std::weak_ptr<iWindowVideoHost> m_VideoHost;
    int m_CurrentCursor = kCursorArrow;
    std::unordered_map<int, std::shared_ptr<CustomCursor>> m_CustomCursors;
    std::unordered_map<int, std::vector<const void*>> m_CursorRequests;
};

// The pointer in game coordinates (not clamped); screen pixels without a
// window.
Point_t<int> GetMousePosition(const GameWindow* window);
// The inverse: game coordinates to the pointer position.
void SetMousePosition(GameWindow* window, int x, int y);

// The program's window, reached by cursor requests; the application sets
// it and it is held weakly.
void SetMainGameWindow(const std::shared_ptr<GameWindow>& window);
std::shared_ptr<GameWindow> GetMainGameWindow();

} // namespace Ov2
