/*
 * Holds the platform-neutral state of the game window and turns its changes into messages through
 * the shared sender: a change of minimised state sends a bool, and registering or animating a
 * custom cursor sends a cursor-changed message. The cursor shown comes from owner requests per id
 * and the images registered under custom ids. Mouse positions go through the mapping game = scale
 * * client - offset in both directions, and the main window is held weakly so free functions can
 * reach it without keeping it alive.
 */
#include "engine/core/base/GameWindow.h"

#include "engine/core/base/MessageSender.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

std::weak_ptr<GameWindow>& MainWindow()
{
    static std::weak_ptr<GameWindow> window;
    return window;
}

} // namespace

void SetMainGameWindow(const std::shared_ptr<GameWindow>& window)
{
    MainWindow() = window;
}

std::shared_ptr<GameWindow> GetMainGameWindow()
{
    // Null before any window was set, and once the window that was set has been destroyed.
    return MainWindow().lock();
}

GameWindow::GameWindow(std::shared_ptr<MessageSender> sender)
    : m_Sender(std::move(sender))
{
    SDL_DisplayMode mode;
    // Without video initialised, or when the desktop mode cannot be read, the 800x600 defaults
    // stand.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        m_ScreenWidth = mode.w;
        m_ScreenHeight = mode.h;
    }
}

GameWindow::~GameWindow() = default;

void GameWindow::Send(int id, std::shared_ptr<MessageData> payload)
{
    // A window made without a sender drops its messages.
    if (m_Sender)
        m_Sender->Send(Message(id, std::move(payload)));
}

void GameWindow::SendBool(int id, bool value)
{
    Send(id, std::make_shared<TemplateMessageData<bool>>(value));
}

void GameWindow::SetMinimized(bool minimized)
{
    // Only a real change is announced, so setting the same state again sends nothing.
    if (minimized == m_Minimized)
        return;
    m_Minimized = minimized;
    SendBool(kMsgMinimizedChanged, minimized);
}

void GameWindow::SetTitle(const std::string& title)
{
    m_Title = title;
}

void GameWindow::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

bool GameWindow::FitsOnScreen() const
{
    // Strictly smaller: a game exactly as wide as the screen does not fit.
    return m_Width < m_ScreenWidth && m_Height < m_ScreenHeight;
}

void GameWindow::SetCoordinateMapping(float offsetX, float offsetY, float scaleX, float scaleY)
{
    m_MappingFromRenderer = true;
    m_OffsetX = offsetX;
    m_OffsetY = offsetY;
    m_ScaleX = scaleX;
    m_ScaleY = scaleY;
}

PointF GameWindow::ClientToGame(float clientX, float clientY) const
{
    auto axis = [](float v, int size) {
        if (v < 0.0f)
            return -1.0f;
        return std::min(v, static_cast<float>(size));
    };
    // Example: scale 2, offset 10 and width 640 turn client x 3 into -4, so -1, and client x 400
    // into 790, so 640.
    return PointF(axis(m_ScaleX * clientX - m_OffsetX, m_Width), axis(m_ScaleY * clientY - m_OffsetY, m_Height));
}

bool GameWindow::IsMouseInside() const
{
    const Point_t<int> p = GetMousePosition(this);
    return p.x >= 0 && p.x < m_Width && p.y >= 0 && p.y < m_Height;
}

void GameWindow::AddCursorRequest(int id, const void* ownerToken)
{
    // The same owner may request an id twice; each request then needs its own removal, since one
    // removal erases one token.
    m_CursorRequests[id].push_back(ownerToken);
}

void GameWindow::RemoveCursorRequest(int id, const void* ownerToken)
{
    auto it = m_CursorRequests.find(id);
    if (it == m_CursorRequests.end())
        return;
    auto& tokens = it->second;
    auto token = std::find(tokens.begin(), tokens.end(), ownerToken);
    if (token != tokens.end())
        tokens.erase(token);
    if (tokens.empty())
        m_CursorRequests.erase(it);
}

int GameWindow::ComputeCursorId() const
{
    int best = kCursorArrow;
    bool found = false;
    for (const auto& request : m_CursorRequests) {
        if (request.second.empty())
            continue;
        // While custom cursors are disabled, their requests are passed over, so the highest other
        // request or the arrow wins.
        if (request.first >= kCursorFirstCustom && !m_CustomCursorsEnabled)
            continue;
        // Example: requests for ids 2 and 5 give 5.
        if (!found || request.first > best) {
            best = request.first;
            found = true;
        }
    }
    return found ? best : kCursorArrow;
}

void GameWindow::RegisterCursor(int id, std::shared_ptr<iCursorImage> image, int hotSpotX, int hotSpotY,
                                int frameTimeMs)
{
    m_CustomCursors[id] = std::make_shared<CustomCursor>(std::move(image), hotSpotX, hotSpotY, frameTimeMs);
    Send(kMsgCursorChanged);
}

std::shared_ptr<CustomCursor> GameWindow::CurrentCursorImage() const
{
    if (m_CurrentCursor < kCursorFirstCustom)
        return nullptr;
    auto it = m_CustomCursors.find(m_CurrentCursor);
    return it == m_CustomCursors.end() ? nullptr : it->second;
}

bool GameWindow::IsCustomCursorShown() const
{
    const auto cursor = CurrentCursorImage();
    // A negative frame means the image has nothing to show.
    return cursor && cursor->CurrentFrame() >= 0 && IsMouseInside();
}

void GameWindow::UpdateCursor(int elapsedMs)
{
    if (!IsCustomCursorShown())
        return;
    if (CurrentCursorImage()->Advance(elapsedMs))
        Send(kMsgCursorChanged);
}

Point_t<int> GetMousePosition(const GameWindow* window)
{
    if (!window) {
        int x = 0;
        int y = 0;
        // Without a window the position is in global screen pixels, with no mapping.
        SDL_GetGlobalMouseState(&x, &y);
        return Point_t<int>(x, y);
    }
    const Point_t<int> client = window->GetClientMousePosition();
    // The cast truncates toward zero, so a game value of -0.5 becomes 0 and counts as inside.
    return Point_t<int>(static_cast<int>(window->GetScaleX() * client.x - window->GetOffsetX()),
                        static_cast<int>(window->GetScaleY() * client.y - window->GetOffsetY()));
}

void SetMousePosition(GameWindow* window, int x, int y)
{
    if (!window) {
        SDL_WarpMouseGlobal(x, y);
        return;
    }
    // The mapping solved for client pixels, rounded to the nearest: offset 10, scale 2 and game x
    // 5 give 7.5, so 8.
    window->SetClientMousePosition(static_cast<int>(std::lround((window->GetOffsetX() + x) / window->GetScaleX())),
                                   static_cast<int>(std::lround((window->GetOffsetY() + y) / window->GetScaleY())));
}

} // namespace Ov2
