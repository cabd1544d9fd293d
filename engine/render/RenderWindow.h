#pragma once

#include "engine/core/base/Rectangle.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace Ov2 {

class CustomCursor;
class GameWindow;

// What a renderer needs of the window it draws into: the SDL window that
// carries the OpenGL context, the game's logical size and where the game's
// picture goes in the client area.
class iRenderWindow {
public:
    virtual ~iRenderWindow() = default;
    virtual SDL_Window* GetSDLWindow() const = 0;
    virtual int GetGameWidth() const = 0;
    virtual int GetGameHeight() const = 0;
    virtual bool IsFullscreen() const = 0;
    // In client pixels (top-left origin).
    virtual Rectangle_t<float> GetGameViewport() const = 0;
    // Called every frame before GetGameViewport: the window places its
    // picture in the client area as it really is now.
    virtual void FollowClientSize() {}
    virtual bool IsMinimized() const { return false; }
    // The game-drawn cursor the window shows now, or null.
    virtual std::shared_ptr<CustomCursor> GetShownCustomCursor() const { return nullptr; }
    // A renderer that scales the picture itself decides how client pixels
    // map to game coordinates: game = scale * client - offset.
    virtual void SetCoordinateMapping(float offsetX, float offsetY, float scaleX, float scaleY)
    {
        (void)offsetX, (void)offsetY, (void)scaleX, (void)scaleY;
    }
    // Gives the mapping back to the window.
    virtual void ReleaseCoordinateMapping() {}
};

// A hidden SDL window of its own, for drawing without the game window
// (tests, benchmarks, tools). Empty when SDL or OpenGL are not available.
class OwnRenderWindow : public iRenderWindow {
public:
    static std::shared_ptr<OwnRenderWindow> Create(const std::string& title, int width, int height);
    ~OwnRenderWindow() override;

    SDL_Window* GetSDLWindow() const override { return m_Window; }
    int GetGameWidth() const override { return m_Width; }
    int GetGameHeight() const override { return m_Height; }
    bool IsFullscreen() const override { return false; }
    Rectangle_t<float> GetGameViewport() const override;

private:
    OwnRenderWindow() = default;
    SDL_Window* m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};

// The game window as the renderer sees it (held weakly).
class GameWindowRenderView : public iRenderWindow {
public:
    explicit GameWindowRenderView(const std::weak_ptr<GameWindow>& window) : m_GameWindow(window) {}
    SDL_Window* GetSDLWindow() const override;
    int GetGameWidth() const override;
    int GetGameHeight() const override;
    bool IsFullscreen() const override;
    Rectangle_t<float> GetGameViewport() const override;
    void FollowClientSize() override;
    bool IsMinimized() const override;
    std::shared_ptr<CustomCursor> GetShownCustomCursor() const override;
    void SetCoordinateMapping(float offsetX, float offsetY, float scaleX, float scaleY) override;
    void ReleaseCoordinateMapping() override;

private:
    std::weak_ptr<GameWindow> m_GameWindow;
};

// Sets the OpenGL attributes the renderer asks for (double buffer, 8-bit
// colour channels, a depth buffer when asked); call before the window that
// carries the context is created.
void SetOpenGLWindowAttributes(bool depthBuffer);

} // namespace Ov2
