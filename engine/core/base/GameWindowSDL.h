// The game window on SDL: one SDL window whose events become engine
// messages.
#pragma once

#include "engine/core/base/GameWindow.h"

#include <functional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;
struct SDL_Cursor;
struct SDL_KeyboardEvent;

namespace Ov2 {

class GameWindowSDL : public GameWindow {
public:
    explicit GameWindowSDL(std::shared_ptr<MessageSender> sender);
    ~GameWindowSDL() override;

    // Makes and shows the window (windowed, centred on the screen).
    static std::shared_ptr<GameWindowSDL> CreateGameWindow(const std::string& title, int width, int height,
                                                           std::shared_ptr<MessageSender> sender);

    void DestroyWindow() override;
    void Show() override;
    void SetMinimized(bool minimized) override;
    // Uses SDL's own switch on the same window, so a renderer's context
    // survives; message 514 carries the requested state.
    void SetFullscreen(bool fullscreen) override;
    void SetFullscreenIfOwnWindow(bool fullscreen) override { SetFullscreen(fullscreen); }
    // Full screen as the screen shows it: asked for, and the client area
    // covers the screen (a request that no window manager carried out
    // leaves a window).
    bool IsShownFullscreen() const;
    void SetTitle(const std::string& title) override;
    void ApplyCursor() override;
    Rectangle_t<int> GetClientRect() const override;
    void SetAcceptFiles(bool accept) override;
    bool Create() override;
    void MoveToRect() override;
    Rectangle_t<int> ComputeWindowRect() const override;
    Point_t<int> GetClientMousePosition() const override;
    void SetClientMousePosition(int x, int y) override;
    void ReleaseCoordinateMapping() override;

    // Takes one pending SDL event and turns it into engine messages; false
    // when none was pending.
    bool ProcessPendingEvent();
    void HandleEvent(const SDL_Event& event);

    // Called when a close request (the window's close button, or the
    // program being asked to quit) is not vetoed by any listener.
    void SetCloseHandler(std::function<void()> handler) { m_CloseHandler = std::move(handler); }

    SDL_Window* GetSDLWindow() const { return m_Window; }
    // Where the game's picture goes in the client area, in client pixels:
    // the whole area, or a centred fit when the area has another size (full
    // screen on a screen of another shape).
    Rectangle_t<float> GetGameViewport() const;
    // Places the picture in the client area as it is now; called on size
    // events, on full-screen changes and by the renderer every frame.
    void UpdateMapping();

private:
    // Asks the listeners; a forced request closes even when one vetoes it.
    void RequestClose(bool forced = false);
    void HandleWindowEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key, bool down);
    void SendMouse(int id, int clientX, int clientY, int buttons, bool doubleClick);
    void SendCharacter(int codePoint);
    // The client area's size in client pixels. While this window's OpenGL
    // context is current, it follows the draw surface that was granted (a
    // window manager may refuse or delay a full-screen request that SDL
    // already reports as done); otherwise SDL's figure.
    void GetClientSize(int& width, int& height) const;
    // Shows the system cursor of the id (hidden for kCursorNone); -1 hides.
    void ShowSystemCursor(int systemCursor);

    SDL_Window* m_Window = nullptr;
    // Video started on a display, or on a window-less driver asked for by name.
    bool m_VideoOpened = false;
    std::function<void()> m_CloseHandler;
    bool m_AcceptFiles = false;
    std::vector<std::string> m_DroppedFiles;
    // The pointer as the window's events last placed it, in client pixels.
    Point_t<int> m_Pointer = Point_t<int>(-1, -1);
    bool m_Captured = false;
    // The system cursor chosen for the pointer (-1: none) and the one on
    // the screen now.
    int m_SystemCursor = kCursorArrow;
    int m_ShownSystemCursor = -2;
    std::vector<SDL_Cursor*> m_Cursors;
};

} // namespace Ov2
