/*
 * Wraps one SDL window for the engine: it creates, centres and sizes it, switches it between
 * windowed and desktop full screen, and turns SDL's events into engine messages sent through the
 * base class. ProcessPendingEvent takes one event at a time and passes it to HandleEvent, which
 * filters by window id and routes window, mouse, key, text and drop events. Mouse positions go
 * through the mapping that UpdateMapping keeps in m_OffsetX/Y and m_ScaleX/Y, which letterboxes
 * the game's fixed size into the client area. The event handlers and the cursor code share the
 * pointer position, the mouse capture, the dropped files and the cached system cursors.
 */
#include "engine/core/base/GameWindowSDL.h"

#include "engine/core/base/KeyCodes.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/UTF8String.h"
#include "engine/platform/DrawSurface.h"
#include "engine/platform/System.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

// Maps an engine cursor id to the SDL system cursor drawn for it; ids not listed get the arrow.
SDL_SystemCursor SystemCursorOf(int id)
{
    switch (id) {
    case kCursorHand:
    case kCursorButtonHand:
        return SDL_SYSTEM_CURSOR_HAND;
    case kCursorIBeam:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case kCursorWait:
        return SDL_SYSTEM_CURSOR_WAIT;
    case kCursorBusyArrow:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    case kCursorForbidden:
        return SDL_SYSTEM_CURSOR_NO;
    default: // the arrow, also for help, which SDL does not have
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// The system cursor that stands for a chosen id: -1 for none.
int SystemCursorFor(int id)
{
    // Custom ids draw their own image, so no system cursor is shown for them, and kCursorNone
    // hides the pointer; other ids pass through unchanged for SystemCursorOf to resolve.
    if (id >= kCursorFirstCustom || id == kCursorNone)
        return -1;
    return id;
}

// Only Shift and Control are reported; KMOD_SHIFT and KMOD_CTRL cover both sides, so either key
// sets the flag.
int ModifierButtons(Uint16 mod)
{
    int buttons = 0;
    if (mod & KMOD_SHIFT)
        buttons |= kMouseShift;
    if (mod & KMOD_CTRL)
        buttons |= kMouseControl;
    return buttons;
}

// Translates SDL's pressed-button mask into engine flags; buttons beyond the three main ones are
// dropped.
int ButtonBits(Uint32 sdlState)
{
    int buttons = 0;
    if (sdlState & SDL_BUTTON_LMASK)
        buttons |= kMouseLeft;
    if (sdlState & SDL_BUTTON_RMASK)
        buttons |= kMouseRight;
    if (sdlState & SDL_BUTTON_MMASK)
        buttons |= kMouseMiddle;
    return buttons;
}

} // namespace

// The screen size comes from the desktop mode of display 0 and is used for centring and for the
// full-screen check; if video does not open or the query fails, the defaults remain. Drop events
// start switched off, so SDL discards them until a caller opts in.
GameWindowSDL::GameWindowSDL(std::shared_ptr<MessageSender> sender)
    : GameWindow(std::move(sender))
{
    // A closed window is a close request like any other; SDL must not add
    // a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    m_VideoOpened = Platform::OpenDisplayVideo();
    if (m_VideoOpened) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            m_ScreenWidth = mode.w;
            m_ScreenHeight = mode.h;
        }
    }
    SetAcceptFiles(false);
}

GameWindowSDL::~GameWindowSDL()
{
    DestroyWindow();
    // The window goes first, then every cursor ShowSystemCursor created; slots that were never
    // filled stay null and are skipped.
    for (SDL_Cursor* cursor : m_Cursors) {
        if (cursor)
            SDL_FreeCursor(cursor);
    }
    // Video stays initialised: the renderer, released after the window,
    // still frees its objects through it. The process's end closes it.
}

std::shared_ptr<GameWindowSDL> GameWindowSDL::CreateGameWindow(const std::string& title, int width, int height,
                                                               std::shared_ptr<MessageSender> sender)
{
    auto window = std::make_shared<GameWindowSDL>(std::move(sender));
    window->SetTitle(title);
    window->SetSize(width, height);
    window->SetFullscreenFlag(false);
    // Centres the client rectangle on the screen; subtracting r.x makes the result independent of
    // the old m_X. With a screen 1920 wide and a width of 800, the rectangle lands at 560 whatever
    // m_X was (for a width of -800, m_X becomes 1360 and the rectangle still starts at 560).
    const Rectangle_t<int> r = window->ComputeWindowRect();
    window->m_X += (window->m_ScreenWidth - r.width) / 2 - r.x;
    window->m_Y += (window->m_ScreenHeight - r.height) / 2 - r.y;
    // No window exists yet, so this only leaves the stored rectangle for Create to use.
    window->MoveToRect();
    if (!window->Create() && window->m_Fullscreen) {
        window->SetFullscreenFlag(false);
        window->Create();
    }
    // Create makes the window hidden; it appears only here, once title, size and place are set.
    window->Show();
    return window;
}

bool GameWindowSDL::Create()
{
    // A second call on an existing window succeeds without changing it.
    if (m_Window)
        return true;
    // Without a display the game would run unseen and never end.
    if (!m_VideoOpened)
        return false;
    const Rectangle_t<int> r = ComputeWindowRect();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // Desktop full screen keeps the display's resolution and stretches the window over it.
    if (m_Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_Window = SDL_CreateWindow(m_Title.c_str(), r.x, r.y, r.width, r.height, flags);
    if (!m_Window) // a display without OpenGL still gets its window
        m_Window = SDL_CreateWindow(m_Title.c_str(), r.x, r.y, r.width, r.height, flags & ~SDL_WINDOW_OPENGL);
    if (!m_Window)
        return false;
    SetTitle(m_Title);
    // Text input must be on for SDL to deliver the SDL_TEXTINPUT events that become character
    // messages.
    SDL_StartTextInput();
    // The mapping depends on the client size, which is known only once the window exists.
    UpdateMapping();
    return true;
}

void GameWindowSDL::DestroyWindow()
{
    // m_Window is cleared before SDL destroys the window, so every member that checks it sees no
    // window from then on; a second call does nothing.
    SDL_Window* window = m_Window;
    m_Window = nullptr;
    if (window)
        SDL_DestroyWindow(window);
}

void GameWindowSDL::Show()
{
    if (m_Window)
        SDL_ShowWindow(m_Window);
}

void GameWindowSDL::SetTitle(const std::string& title)
{
    // The base class keeps the title in m_Title; without a window it waits there for Create.
    GameWindow::SetTitle(title);
    if (m_Window)
        SDL_SetWindowTitle(m_Window, m_Title.c_str());
}

void GameWindowSDL::SetMinimized(bool minimized)
{
    if (minimized == m_Minimized)
        return;
    GameWindow::SetMinimized(minimized);
    if (m_Captured) {
        SDL_CaptureMouse(SDL_FALSE);
        m_Captured = false;
    }
    // The base state is updated even without a window, so Create and later calls see it.
    if (!m_Window)
        return;
    if (minimized)
        SDL_MinimizeWindow(m_Window);
    else
        SDL_RestoreWindow(m_Window);
}

void GameWindowSDL::SetFullscreen(bool fullscreen)
{
    if (fullscreen == m_Fullscreen)
        return;
    // The flag is set first because MoveToRect and UpdateMapping below read it.
    SetFullscreenFlag(fullscreen);
    if (m_Window) {
        // If SDL refuses to enter full screen, the flag and the window both go back to windowed; a
        // failure to leave full screen is not retried.
        if (SDL_SetWindowFullscreen(m_Window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0 && fullscreen) {
            SetFullscreenFlag(false);
            SDL_SetWindowFullscreen(m_Window, 0);
        }
        // Back in a window, the stored client rectangle is applied again.
        if (!m_Fullscreen)
            MoveToRect();
        Show();
    }
    UpdateMapping();
    // The message carries the requested state even when the switch fell back to windowed.
    SendBool(kMsgFullscreenChanged, fullscreen);
}

bool GameWindowSDL::IsShownFullscreen() const
{
    // Compared against the desktop size read at construction; a client area at least that large in
    // both directions counts as shown full screen.
    if (!m_Window || !m_Fullscreen)
        return false;
    int width = 0;
    int height = 0;
    GetClientSize(width, height);
    return width >= m_ScreenWidth && height >= m_ScreenHeight;
}

void GameWindowSDL::GetClientSize(int& width, int& height) const
{
    // SDL's window size is the answer unless the rescaled figure below can be computed.
    SDL_GetWindowSize(m_Window, &width, &height);
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    if (SDL_GL_GetCurrentWindow() != m_Window || !Platform::MeasureCurrentDrawable(surfaceWidth, surfaceHeight))
        return;
    // Client pixels per drawable pixel as SDL sees them (high-density screens).
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(m_Window, &drawableWidth, &drawableHeight);
    // A zero drawable size would divide by zero, so SDL's size stands.
    if (drawableWidth <= 0 || drawableHeight <= 0)
        return;
    // The granted surface is rescaled by client pixels per drawable pixel: a window SDL reports as
    // 1920 wide, with a 1920 drawable but a granted 1280 surface, gives 1280 * 1920 / 1920 = 1280;
    // a 1280 window with a 2560 drawable and a 2560 surface stays 1280.
    width = static_cast<int>(std::lround(static_cast<double>(surfaceWidth) * width / drawableWidth));
    height = static_cast<int>(std::lround(static_cast<double>(surfaceHeight) * height / drawableHeight));
}

void GameWindowSDL::ReleaseCoordinateMapping()
{
    GameWindow::ReleaseCoordinateMapping();
    // The offsets and scale are recomputed so they match the current client area again.
    UpdateMapping();
}

void GameWindowSDL::UpdateMapping()
{
    // A renderer that scales the picture itself owns the mapping.
    if (m_MappingFromRenderer)
        return;
    // The identity mapping is what every early return below leaves, including a client area that
    // already equals the game size.
    m_OffsetX = m_OffsetY = 0.0f;
    m_ScaleX = m_ScaleY = 1.0f;
    if (!m_Window || m_Width <= 0 || m_Height <= 0)
        return;
    int cw = 0;
    int ch = 0;
    GetClientSize(cw, ch);
    if (cw <= 0 || ch <= 0 || (cw == m_Width && ch == m_Height))
        return;
    // s is the largest uniform scale that fits the game into the client area, and the offsets are
    // kept in game units. For a game of 800 by 600 in a 1920 by 1080 area, s = min(2.4, 1.8) =
    // 1.8, scale = 1 / 1.8, m_OffsetX = (1920 - 1440) / 2 / 1.8 = 133.3 and m_OffsetY = 0.
    const float s = std::min(static_cast<float>(cw) / m_Width, static_cast<float>(ch) / m_Height);
    m_ScaleX = m_ScaleY = 1.0f / s;
    m_OffsetX = (cw - m_Width * s) / 2.0f / s;
    m_OffsetY = (ch - m_Height * s) / 2.0f / s;
}

Rectangle_t<float> GameWindowSDL::GetGameViewport() const
{
    // Turns the game-unit mapping back into client pixels: with the numbers from UpdateMapping,
    // 133.3 * 1.8 = 240 and 800 * 1.8 = 1440, so the viewport is 240, 0, 1440, 1080.
    return Rectangle_t<float>(m_OffsetX / m_ScaleX, m_OffsetY / m_ScaleY, m_Width / m_ScaleX, m_Height / m_ScaleY);
}

// A negative width or height means the rectangle extends left or up from m_X, m_Y: m_X 100 with
// width -50 gives x 50 and width 50.
Rectangle_t<int> GameWindowSDL::ComputeWindowRect() const
{
    // SDL adds the frame itself: the rectangle is the client area's.
    return Rectangle_t<int>(std::min(m_X, m_X + m_Width), std::min(m_Y, m_Y + m_Height), std::abs(m_Width),
                            std::abs(m_Height));
}

void GameWindowSDL::MoveToRect()
{
    // In full screen SDL sets size and place; the stored rectangle is applied again when the
    // window leaves it.
    if (!m_Window || m_Fullscreen)
        return;
    const Rectangle_t<int> r = ComputeWindowRect();
    SDL_SetWindowSize(m_Window, r.width, r.height);
    SDL_SetWindowPosition(m_Window, r.x, r.y);
}

Rectangle_t<int> GameWindowSDL::GetClientRect() const
{
    // Without a window the stored placement is returned; with one, the client area starts at 0, 0
    // in its own pixels.
    if (!m_Window)
        return Rectangle_t<int>(m_X, m_Y, m_Width, m_Height);
    int w = 0;
    int h = 0;
    GetClientSize(w, h);
    return Rectangle_t<int>(0, 0, w, h);
}

void GameWindowSDL::SetAcceptFiles(bool accept)
{
    m_AcceptFiles = accept;
    // SDL_DISABLE makes SDL drop these events before they are queued, so HandleEvent sees drops
    // only while files are accepted.
    const int state = accept ? SDL_ENABLE : SDL_DISABLE;
    SDL_EventState(SDL_DROPBEGIN, state);
    SDL_EventState(SDL_DROPFILE, state);
    SDL_EventState(SDL_DROPCOMPLETE, state);
}

Point_t<int> GameWindowSDL::GetClientMousePosition() const
{
    // This follows the window's events rather than asking SDL, and reads -1, -1 after the pointer
    // left without capture.
    return m_Pointer;
}

void GameWindowSDL::SetClientMousePosition(int x, int y)
{
    // Stored at once, so a read made before the resulting motion event already returns the new
    // spot.
    m_Pointer = Point_t<int>(x, y);
    if (m_Window)
        SDL_WarpMouseInWindow(m_Window, x, y);
}

bool GameWindowSDL::ProcessPendingEvent()
{
    SDL_Event event;
    // One event per call; a caller drains the queue by looping until this returns false.
    if (!SDL_PollEvent(&event))
        return false;
    HandleEvent(event);
    return true;
}

void GameWindowSDL::RequestClose(bool forced)
{
    SetMinimized(false);
    // Listeners share one CancelMessage and may set cancelled; a forced request ignores that and
    // always reaches the handler and the hide.
    auto request = std::make_shared<CancelMessage>();
    request->forced = forced;
    Send(kMsgCloseRequested, request);
    if (request->cancelled && !forced)
        return;
    if (m_CloseHandler)
        m_CloseHandler();
    // The window is hidden, not destroyed: a renderer may still draw the
    // last frame into it. The owner destroys it while shutting down.
    if (m_Window)
        SDL_HideWindow(m_Window);
}

void GameWindowSDL::SendMouse(int id, int clientX, int clientY, int buttons, bool doubleClick)
{
    auto data = std::make_shared<MouseMessageData>();
    // Client pixels become game coordinates through the mapping kept by UpdateMapping.
    const PointF p = ClientToGame(static_cast<float>(clientX), static_cast<float>(clientY));
    data->x = p.x;
    data->y = p.y;
    data->buttons = buttons;
    data->doubleClick = doubleClick;
    Send(id, data);
}

void GameWindowSDL::SendCharacter(int codePoint)
{
    auto data = std::make_shared<KeyboardMessageData>();
    data->SetCharacter(codePoint);
    Send(kMsgChar, data);
}

void GameWindowSDL::HandleEvent(const SDL_Event& event)
{
    const Uint32 ourId = m_Window ? SDL_GetWindowID(m_Window) : 0;
    // Id 0 marks events that belong to no window, and this window always takes them; without a
    // window only those pass.
    auto forUs = [ourId](Uint32 windowId) { return windowId == 0 || windowId == ourId; };

    switch (event.type) {
    case SDL_QUIT:
        // Only signals and the session's end quit: SDL is told not to
        // quit on closing the last window.
        RequestClose(true);
        break;
    case SDL_WINDOWEVENT:
        if (forUs(event.window.windowID))
            HandleWindowEvent(event);
        break;
    case SDL_MOUSEMOTION:
        if (!forUs(event.motion.windowID))
            break;
        // m_Pointer keeps client pixels, while the message carries game coordinates.
        m_Pointer = Point_t<int>(event.motion.x, event.motion.y);
        SendMouse(kMsgMouseMove, event.motion.x, event.motion.y,
                  ButtonBits(event.motion.state) | ModifierButtons(SDL_GetModState()), false);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& b = event.button;
        if (!forUs(b.windowID))
            break;
        int id = 0;
        int bit = 0;
        // Only the three main buttons produce messages; other buttons are ignored.
        if (b.button == SDL_BUTTON_LEFT) {
            id = kMsgLeftDown;
            bit = kMouseLeft;
        } else if (b.button == SDL_BUTTON_RIGHT) {
            id = kMsgRightDown;
            bit = kMouseRight;
        } else if (b.button == SDL_BUTTON_MIDDLE) {
            id = kMsgMiddleDown;
            bit = kMouseMiddle;
        } else {
            break;
        }
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // Every second click of a series is a double click.
        const bool doubleClick = down && b.clicks >= 2 && b.clicks % 2 == 0;
        m_Pointer = Point_t<int>(b.x, b.y);
        // Capture keeps motion and the release coming to this window when a drag leaves it; a
        // double click takes none, and a failed capture leaves m_Captured false.
        if (down && !doubleClick && !m_Captured) {
            m_Captured = SDL_CaptureMouse(SDL_TRUE) == 0;
        } else if (!down && m_Captured) {
            SDL_CaptureMouse(SDL_FALSE);
            m_Captured = false;
        }
        int buttons = ButtonBits(SDL_GetMouseState(nullptr, nullptr));
        // The event's own button is forced on for a press and off for a release, whatever SDL's
        // current mask says.
        buttons = down ? (buttons | bit) : (buttons & ~bit);
        // The release message id is taken as the press id plus one.
        SendMouse(down ? id : id + 1, b.x, b.y, buttons | ModifierButtons(SDL_GetModState()), doubleClick);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (!forUs(event.wheel.windowID))
            break;
        // preciseY keeps fractional scrolling, and flipped devices are negated so that a given
        // sign means the same direction for all devices.
        float notches = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        // Purely horizontal scrolling gives zero here and sends nothing.
        if (notches != 0.0f)
            Send(kMsgMouseWheel, std::make_shared<ScrollMessageData>(notches));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (forUs(event.key.windowID))
            HandleKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        if (forUs(event.text.windowID)) {
            const UTF8String typed(event.text.text);
            // Each code point becomes its own message, so a string of several typed characters
            // arrives as several messages; zero code points are skipped.
            for (UTF8Iterator it(typed, 0); !it.AtEnd(); it.Advance()) {
                if (it.CodePoint() != 0)
                    SendCharacter(static_cast<int>(it.CodePoint()));
            }
        }
        break;
    case SDL_DROPBEGIN:
        // A new drop starts with an empty list.
        m_DroppedFiles.clear();
        break;
    case SDL_DROPFILE:
        // SDL hands over the name, and it is freed here whether or not it was kept, since the
        // vector holds its own copy.
        if (event.drop.file) {
            if (m_AcceptFiles)
                m_DroppedFiles.push_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE:
        // The files are sent with the pointer's last known place in game coordinates; swap moves
        // the list into the message and leaves m_DroppedFiles empty.
        if (m_AcceptFiles && !m_DroppedFiles.empty()) {
            auto data = std::make_shared<DragDropMessageData>();
            data->value.swap(m_DroppedFiles);
            const PointF p = ClientToGame(static_cast<float>(m_Pointer.x), static_cast<float>(m_Pointer.y));
            data->x = p.x;
            data->y = p.y;
            Send(kMsgFilesDropped, data);
        }
        // Cleared in every case, so a refused drop leaves nothing behind for the next one.
        m_DroppedFiles.clear();
        break;
    case SDL_DISPLAYEVENT:
        // In windowed mode a display change puts the window back at its stored rectangle and
        // reports it as windowed.
        if (!m_Fullscreen) {
            MoveToRect();
            SendBool(kMsgFullscreenChanged, false);
        }
        break;
    default:
        break;
    }
}

// Keeps m_Minimized and m_Active in step with what SDL reports, and sends the change messages only
// when a flag actually changes.
void GameWindowSDL::HandleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // Not forced, so a listener can veto it.
        RequestClose();
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // Without capture the pointer is gone and the window hears no more
        // of it until it comes back.
        if (!m_Captured)
            m_Pointer = Point_t<int>(-1, -1);
        Send(kMsgMouseLeave);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // kMsgWindowRestored goes out on every restore, while the minimized change is sent only
        // when the flag was set.
        if (m_Minimized) {
            m_Minimized = false;
            SendBool(kMsgMinimizedChanged, false);
        }
        Send(kMsgWindowRestored);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!m_Minimized) {
            m_Minimized = true;
            SendBool(kMsgMinimizedChanged, true);
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Maximising means full screen.
        SetFullscreen(true);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The mapping is rebuilt before the host hears of the resize, so the host reads the new
        // values; a minimized window does not pass the resize to the host.
        UpdateMapping();
        if (auto host = m_VideoHost.lock(); host && !m_Minimized)
            host->OnWindowResized();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (auto host = m_VideoHost.lock())
            host->OnWindowExposed();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!m_Active) {
            m_Active = true;
            // In full screen, gaining focus restores the window from minimized, and losing focus
            // minimizes it.
            if (m_Fullscreen)
                SetMinimized(false);
            if (auto host = m_VideoHost.lock())
                host->OnWindowActivated();
            SendBool(kMsgActivationChanged, true);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (m_Active) {
            m_Active = false;
            if (auto host = m_VideoHost.lock())
                host->OnWindowDeactivated();
            if (m_Fullscreen)
                SetMinimized(true);
            SendBool(kMsgActivationChanged, false);
        }
        break;
    default:
        break;
    }
}

// Builds one key message per SDL key event, plus character and shortcut messages on presses.
// VirtualKeyToEngineKey yields sided codes for modifiers; the switch reports the side-less code as
// key and keeps the sided one in specificKey, with side 1 for left and 2 for right.
void GameWindowSDL::HandleKey(const SDL_KeyboardEvent& event, bool down)
{
    const SDL_Keycode sym = event.keysym.sym;
    int key = VirtualKeyToEngineKey(sym);
    int specificKey = key;
    int side = 0;
    switch (sym) {
    case SDLK_LSHIFT: key = kKeyShift; specificKey = kKeyLeftShift; side = 1; break;
    case SDLK_RSHIFT: key = kKeyShift; specificKey = kKeyRightShift; side = 2; break;
    case SDLK_LCTRL: key = kKeyControl; specificKey = kKeyLeftControl; side = 1; break;
    case SDLK_RCTRL: key = kKeyControl; specificKey = kKeyRightControl; side = 2; break;
    case SDLK_LALT: key = kKeyAlt; specificKey = kKeyLeftAlt; side = 1; break;
    case SDLK_RALT: key = kKeyAlt; specificKey = kKeyRightAlt; side = 2; break;
    case SDLK_LGUI: key = kKeyWindows; specificKey = kKeyLeftWindows; side = 1; break;
    case SDLK_RGUI: key = kKeyWindows; specificKey = kKeyRightWindows; side = 2; break;
    default: break;
    }

    // Letters and digits have no engine key; they still send a message, with key kKeyNone and the
    // upper-case letter or the digit as character, e.g. SDLK_c gives 'C'.
    int character = 0;
    if (key != kKeyNone) {
        character = EngineKeyCharacter(key);
    } else if (sym >= SDLK_a && sym <= SDLK_z) {
        character = 'A' + (sym - SDLK_a);
    } else if (sym >= SDLK_0 && sym <= SDLK_9) {
        character = '0' + (sym - SDLK_0);
    } else {
        return; // no engine key
    }

    if (down) {
        if (key == kKeyEscape) {
            // Escape leaves full screen only when the window fits on the screen; the key message
            // is sent either way.
            if (FitsOnScreen())
                SetFullscreen(false);
        } else if (character == 'P' && (event.keysym.mod & KMOD_CTRL)) {
            // Ctrl+P sends its own message before the ordinary key message.
            Send(kMsgControlP);
        }
    }

    auto data = std::make_shared<KeyboardMessageData>();
    data->SetCharacter(character);
    data->key = key;
    // A held key sends further key-downs with repeated set.
    data->repeated = event.repeat != 0;
    data->side = side;
    data->specificKey = specificKey;
    Send(down ? kMsgKeyDown : kMsgKeyUp, data);

    // These keys type a character of their own, which text entry relies on.
    if (down) {
        // These are sent after the key-down message, so listeners see the key before its
        // character.
        switch (key) {
        case kKeyBackspace: SendCharacter(8); break;
        case kKeyTab: SendCharacter(9); break;
        case kKeyEnter: SendCharacter(13); break;
        case kKeyEscape: SendCharacter(27); break;
        default: break;
        }
    }
}

void GameWindowSDL::ApplyCursor()
{
    const Point_t<int> p = GetMousePosition(this);
    // A position outside 0 to m_Width - 1 or 0 to m_Height - 1 counts as outside, and there the
    // computed cursor id is left untouched.
    if (p.x < 0 || p.x >= m_Width || p.y < 0 || p.y >= m_Height) {
        if (m_SystemCursor != kCursorArrow) {
            m_SystemCursor = kCursorArrow;
            Send(kMsgCursorChanged);
        }
    } else {
        // A new id restarts a custom image's animation and announces the change; the same id
        // changes nothing.
        const int id = ComputeCursorId();
        if (id != m_CurrentCursor) {
            m_CurrentCursor = id;
            // A custom cursor starts from its first frame when it is chosen,
            // and then keeps animating.
            if (auto cursor = CurrentCursorImage())
                cursor->Restart();
            Send(kMsgCursorChanged);
        }
        m_SystemCursor = SystemCursorFor(m_CurrentCursor);
    }
    // -1 hides the system pointer while a custom image is drawn in its place.
    ShowSystemCursor(IsCustomCursorShown() ? -1 : m_SystemCursor);
}

void GameWindowSDL::ShowSystemCursor(int systemCursor)
{
    // m_ShownSystemCursor starts at -2, which matches no request, so the first call always applies
    // and later calls with the same value do nothing; without video there is no cursor to set.
    if (systemCursor == m_ShownSystemCursor || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    m_ShownSystemCursor = systemCursor;
    if (systemCursor < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const SDL_SystemCursor kind = SystemCursorOf(systemCursor);
    // Cursors are created on first use and cached by SDL kind; the vector grows just far enough to
    // hold index kind.
    if (m_Cursors.size() <= static_cast<size_t>(kind))
        m_Cursors.resize(static_cast<size_t>(kind) + 1, nullptr);
    if (!m_Cursors[kind])
        m_Cursors[kind] = SDL_CreateSystemCursor(kind);
    // If creation fails, the previous SDL cursor stays but the pointer is still shown; the slot
    // stays null, so creation is tried again on the next change.
    if (m_Cursors[kind])
        SDL_SetCursor(m_Cursors[kind]);
    SDL_ShowCursor(SDL_ENABLE);
}

} // namespace Ov2
