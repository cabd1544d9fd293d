// The screen outside a letterboxed game picture.
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/Quad.h"
#include "engine/platform/DrawSurface.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL.h>

#include <vector>

using namespace Ov2;

namespace {

// A 64 x 48 window showing a 64 x 32 game centred between bars of 8 pixels.
class LetterboxedWindow : public iRenderWindow {
public:
    // Uses the real SDL video subsystem with the engine's OpenGL window attributes, hidden, so the
    // renderer has a default framebuffer to read back. The test asserts the window exists before
    // going on.
    LetterboxedWindow()
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SetOpenGLWindowAttributes(false);
        m_Window = SDL_CreateWindow("letterbox test", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }
    ~LetterboxedWindow() override
    {
        if (m_Window)
            SDL_DestroyWindow(m_Window);
    }
    SDL_Window* GetSDLWindow() const override { return m_Window; }
    int GetGameWidth() const override { return 64; }
    int GetGameHeight() const override { return 32; }
    bool IsFullscreen() const override { return true; }
    // The 64 x 32 picture starting at y 8 leaves rows 0-7 and 40-47 of the 48-row window as bars,
    // since 8 + 32 = 40.
    Rectangle_t<float> GetGameViewport() const override { return Rectangle_t<float>(0, 8, 64, 32); }

private:
    SDL_Window* m_Window = nullptr;
};

uint32_t PixelAt(int x, int yFromTop)
{
    unsigned char rgba[4] = {};
    // OpenGL counts rows from the bottom, so row yFromTop is 47 - yFromTop (the bar row 2 is GL
    // row 45). The RGBA bytes are repacked as 0xAARRGGBB to compare with engine colours.
    glReadPixels(x, 48 - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (uint32_t(rgba[3]) << 24) | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
}

} // namespace

TEST(Letterbox, TheBarsAreClearedEveryFrame)
{
    auto window = std::make_shared<LetterboxedWindow>();
    ASSERT_TRUE(window->GetSDLWindow()) << SDL_GetError();
    auto renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr),
                                                     std::weak_ptr<iRenderWindow>(window));
    ASSERT_EQ(renderer->Init(), 0);

    // Stale pixels, as a window resized into full screen leaves them.
    glViewport(0, 0, 64, 48);
    // Red over the whole window first, so a bar left uncleared reads red rather than black.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    renderer->SetRenderTarget(renderer->GetDefaultTarget());
    renderer->BeginScene();
    renderer->EndScene();
    // Waits until the frame's commands have run before reading back.
    glFinish();

    // With nothing drawn between BeginScene and EndScene, the bars must read opaque black.
    EXPECT_EQ(PixelAt(10, 2), 0xFF000000u);  // bar above
    EXPECT_EQ(PixelAt(10, 45), 0xFF000000u); // bar below
    renderer->ReleaseTargets();
}

namespace {

class MouseRecorder : public iMessageListener {
public:
    void OnMessage(const Message& message) override
    {
        // Keeps a copy of each left-button-down payload and ignores every other message.
        if (message.id == kMsgLeftDown)
            clicks.push_back(*message.PayloadAs<MouseMessageData>());
    }
    std::vector<MouseMessageData> clicks;
};

} // namespace

// A window manager that refuses or delays full screen leaves the window at
// its size while SDL already reports the desktop's; the offscreen driver
// behaves the same way.
TEST(Letterbox, ARefusedFullScreenRequestLeavesACorrectWindowedPicture)
{
    auto sender = std::make_shared<MessageSender>();
    auto window = GameWindowSDL::CreateGameWindow("refused full screen", 200, 100, sender);
    ASSERT_TRUE(window->GetSDLWindow()) << SDL_GetError();
    auto view = std::make_shared<GameWindowRenderView>(window);
    auto renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr),
                                                     std::weak_ptr<iRenderWindow>(view));
    ASSERT_EQ(renderer->Init(), 0);
    // Asks for full screen, then drains the queued events so the window has taken whatever size it
    // ends up with.
    window->SetFullscreen(true);
    while (window->ProcessPendingEvent()) {
    }
    int surfaceWidth = 0, surfaceHeight = 0;
    ASSERT_TRUE(Platform::MeasureCurrentDrawable(surfaceWidth, surfaceHeight));
    // Only the refused case is tested: a drawable of any other size means the driver granted full
    // screen, and the test skips.
    if (surfaceWidth != 200 || surfaceHeight != 100)
        GTEST_SKIP() << "the video driver granted full screen";

    // The whole game area in red, read back from the frame.
    auto graphics = renderer->GetScreenGraphics();
    ASSERT_TRUE(graphics->Begin());
    graphics->SetDrawMode(GraphicsSettings::DrawColor);
    graphics->SetColor(Color(0xFFFF0000u));
    // A quad over the whole 200 x 100 game area. Its four corner pixels and centre must all read
    // red, so no bar or offset remains.
    graphics->SetCurrentQuad(std::make_shared<Quad>(RectangleF(0, 0, 200, 100)), true);
    graphics->Draw();
    ASSERT_TRUE(graphics->End());
    for (const auto& corner : {std::make_pair(0, 0), std::make_pair(199, 0), std::make_pair(0, 99),
                               std::make_pair(199, 99), std::make_pair(100, 50)})
        EXPECT_EQ(renderer->ReadScreenPixels(corner.first, corner.second, 1, 1)[0], 0xFFFF0000u)
            << corner.first << ", " << corner.second;
    // The game viewport is the whole window, not a letterbox fitted to the desktop size SDL
    // reports.
    EXPECT_EQ(window->GetGameViewport(), Rectangle_t<float>(0, 0, 200, 100));

    // A click lands where it was made.
    auto recorder = std::make_shared<MouseRecorder>();
    sender->AddListener(recorder);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = SDL_GetWindowID(window->GetSDLWindow());
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    click.button.clicks = 1;
    click.button.x = 150;
    click.button.y = 60;
    // A synthetic left click at window (150, 60) goes through the window's own event handling and
    // on to the sender's listeners.
    ASSERT_EQ(SDL_PushEvent(&click), 1);
    while (window->ProcessPendingEvent()) {
    }
    ASSERT_EQ(recorder->clicks.size(), 1u);
    // The game coordinates equal the window coordinates: no scaling or bar offset applies.
    EXPECT_FLOAT_EQ(recorder->clicks[0].x, 150.0f);
    EXPECT_FLOAT_EQ(recorder->clicks[0].y, 60.0f);
    renderer->ReleaseTargets();
}
