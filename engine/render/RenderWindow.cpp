/*
 * Provides the windows a renderer can draw into. OwnRenderWindow creates and destroys a hidden SDL
 * OpenGL window of its own. GameWindowRenderView forwards to the game window through a weak
 * reference: each call locks it and falls back to zero, false or null when it is gone. Some calls
 * also need the window to be a GameWindowSDL. SetOpenGLWindowAttributes must run before the window
 * that carries the context is created.
 */
#include "engine/render/RenderWindow.h"

#include "engine/core/base/GameWindowSDL.h"
#include "engine/platform/System.h"

#include <SDL.h>

namespace Ov2 {

void SetOpenGLWindowAttributes(bool depthBuffer)
{
    // The attributes live in the video subsystem, which resets them when it
    // starts: start it first.
    if (!Platform::EnsureDisplayVideo())
        return;
    // If the video subsystem cannot be started, no attribute is set.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // A depth size of 0 asks for no depth buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBuffer ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

std::shared_ptr<OwnRenderWindow> OwnRenderWindow::Create(const std::string& title, int width, int height)
{
    // A zero or negative size yields an empty pointer before SDL is touched.
    if (width <= 0 || height <= 0)
        return {};
    if (!Platform::EnsureDisplayVideo())
        return {};
    // The window is created without a depth buffer.
    SetOpenGLWindowAttributes(false);
    // The constructor is private, so the object is built with new rather than make_shared.
    std::shared_ptr<OwnRenderWindow> window(new OwnRenderWindow());
    window->m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // On failure the half-built object is released. Its destructor sees a null window and destroys
    // nothing.
    if (!window->m_Window)
        return {};
    window->m_Width = width;
    window->m_Height = height;
    return window;
}

OwnRenderWindow::~OwnRenderWindow()
{
    if (m_Window)
        SDL_DestroyWindow(m_Window);
}

Rectangle_t<float> OwnRenderWindow::GetGameViewport() const
{
    return Rectangle_t<float>(0.0f, 0.0f, static_cast<float>(m_Width), static_cast<float>(m_Height));
}

SDL_Window* GameWindowRenderView::GetSDLWindow() const
{
    // Only an SDL game window has an SDL window. Other game window types give null.
    auto window = std::dynamic_pointer_cast<GameWindowSDL>(m_GameWindow.lock());
    return window ? window->GetSDLWindow() : nullptr;
}

int GameWindowRenderView::GetGameWidth() const
{
    auto window = m_GameWindow.lock();
    return window ? window->GetWidth() : 0;
}

int GameWindowRenderView::GetGameHeight() const
{
    auto window = m_GameWindow.lock();
    return window ? window->GetHeight() : 0;
}

bool GameWindowRenderView::IsFullscreen() const
{
    auto window = m_GameWindow.lock();
    return window && window->IsFullscreen();
}

void GameWindowRenderView::FollowClientSize()
{
    // Only SDL game windows are asked to update their mapping. For others this does nothing.
    if (auto window = std::dynamic_pointer_cast<GameWindowSDL>(m_GameWindow.lock()))
        window->UpdateMapping();
}

Rectangle_t<float> GameWindowRenderView::GetGameViewport() const
{
    if (auto window = std::dynamic_pointer_cast<GameWindowSDL>(m_GameWindow.lock()))
        return window->GetGameViewport();
    // Without an SDL window, the viewport is the whole logical game size at the origin, or 0 by 0
    // once the window is gone.
    return Rectangle_t<float>(0.0f, 0.0f, static_cast<float>(GetGameWidth()), static_cast<float>(GetGameHeight()));
}

bool GameWindowRenderView::IsMinimized() const
{
    auto window = m_GameWindow.lock();
    return window && window->IsMinimized();
}

std::shared_ptr<CustomCursor> GameWindowRenderView::GetShownCustomCursor() const
{
    auto window = m_GameWindow.lock();
    // A window that is not showing its custom cursor gives null even if it has a cursor image.
    return window && window->IsCustomCursorShown() ? window->CurrentCursorImage() : nullptr;
}

void GameWindowRenderView::SetCoordinateMapping(float offsetX, float offsetY, float scaleX, float scaleY)
{
    if (auto window = m_GameWindow.lock())
        window->SetCoordinateMapping(offsetX, offsetY, scaleX, scaleY);
}

void GameWindowRenderView::ReleaseCoordinateMapping()
{
    if (auto window = m_GameWindow.lock())
        window->ReleaseCoordinateMapping();
}

} // namespace Ov2
