// The screen outside a letterboxed game picture.
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL.h>

using namespace Ov2;

namespace {

// A 64 x 48 window showing a 64 x 32 game centred between bars of 8 pixels.
class LetterboxedWindow : public iRenderWindow {
public:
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
    Rectangle_t<float> GetGameViewport() const override { return Rectangle_t<float>(0, 8, 64, 32); }

private:
    SDL_Window* m_Window = nullptr;
};

uint32_t PixelAt(int x, int yFromTop)
{
    unsigned char rgba[4] = {};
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
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    renderer->SetRenderTarget(renderer->GetDefaultTarget());
    renderer->BeginScene();
    renderer->EndScene();
    glFinish();

    EXPECT_EQ(PixelAt(10, 2), 0xFF000000u);  // bar above
    EXPECT_EQ(PixelAt(10, 45), 0xFF000000u); // bar below
    renderer->ReleaseTargets();
}
