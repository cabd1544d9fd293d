/*
 * Exercises the Direct3D-style renderer against the simulated graphics system in the Soft
 * namespace. Each fixture test installs a list of fake adapters with Machine, then Start builds a
 * hidden TestWindow and a RendererD3D on it. The tests check the chosen display mode with its
 * scale and offset, start-up and reset codes, state caching, texture sizing, render-target pixels,
 * cursor upload and textures made on another thread. Failures are injected per step with
 * Soft::FailNext. TearDown releases the renderer before it resets the machine, the window's
 * adapter and queued failures, so every test starts from the same simulated system.
 */
#include "engine/core/base/Color.h"
#include "engine/core/base/Cursor.h"
#include "engine/core/base/MessageSender.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererD3D.h"
#include "engine/render/RendererSetup.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Image.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <thread>

using namespace Ov2;

namespace {

// A game window the test steers: full screen and minimised on request, the
// coordinate mapping it receives recorded. Its SDL window is hidden.
class TestWindow : public iRenderWindow {
public:
    // Starts SDL's video subsystem and makes a hidden window, so no visible display is needed.
    // m_Window stays null if creation fails, and the destructor checks for that.
    TestWindow(int width, int height) : m_Width(width), m_Height(height)
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        m_Window = SDL_CreateWindow("d3d test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    }
    ~TestWindow() override
    {
        if (m_Window)
            SDL_DestroyWindow(m_Window);
    }
    // With withHandle cleared the renderer sees no SDL window, which StartUpCodes expects to end
    // Init with code 3.
    SDL_Window* GetSDLWindow() const override { return withHandle ? m_Window : nullptr; }
    int GetGameWidth() const override { return m_Width; }
    int GetGameHeight() const override { return m_Height; }
    bool IsFullscreen() const override { return fullscreen; }
    bool IsMinimized() const override { return minimized; }
    // The viewport always covers the whole game area from the origin, so any bars come only from
    // the renderer's own scale and offset.
    Rectangle_t<float> GetGameViewport() const override { return Rectangle_t<float>(0, 0, float(m_Width), float(m_Height)); }
    // Stored in the order {ox, oy, sx, sy}. The vector stays empty until the renderer calls this,
    // which FullScreenModeScaleAndOffset checks through its size.
    void SetCoordinateMapping(float ox, float oy, float sx, float sy) override { mapping = {ox, oy, sx, sy}; }

    bool fullscreen = false;
    bool minimized = false;
    bool withHandle = true;
    std::vector<float> mapping;

private:
    SDL_Window* m_Window = nullptr;
    int m_Width, m_Height;
};

// The desktop mode is also the first offered mode, followed by any extra sizes given, and every
// mode uses XRGB. For example, Adapter(1280, 1024, {{800, 600}}) offers 1280 x 1024 and 800 x 600.
Soft::AdapterInfo Adapter(int w, int h, std::vector<std::pair<int, int>> modes = {})
{
    Soft::AdapterInfo a;
    a.identifier = "test";
    a.desktop = {w, h, Soft::kFormatXRGB};
    a.modes.push_back(a.desktop);
    for (auto& m : modes)
        a.modes.push_back({m.first, m.second, Soft::kFormatXRGB});
    return a;
}

class D3DFixture : public ::testing::Test {
protected:
    // The renderer is released first, while the machine it was made on is still installed. Only
    // then are the machine, the window adapter and queued failures reset, so nothing carries over
    // to the next test.
    void TearDown() override
    {
        renderer.reset();
        Soft::System::SetMachine(nullptr);
        Soft::System::SetWindowAdapter(-1);
        Soft::ClearFailures();
    }

    void Machine(std::vector<Soft::AdapterInfo> adapters)
    {
        Soft::System::SetMachine([adapters] { return adapters; });
    }

    // Replaces any earlier window, manager, sender and renderer, so one test may call it several
    // times. Vertical sync is turned off before Init, and Init's code is returned, 0 on success.
    int Start(int width, int height, bool fullscreen = false)
    {
        window = std::make_shared<TestWindow>(width, height);
        window->fullscreen = fullscreen;
        manager = std::make_shared<ImageManager>(nullptr);
        sender = std::make_shared<MessageSender>();
        renderer = std::make_shared<RendererD3D>(manager, std::weak_ptr<iRenderWindow>(window), sender);
        renderer->SetVerticalSync(false);
        return renderer->Init();
    }

    // Fills the game area and draws the frame.
    void DrawFrame(uint32_t color)
    {
        auto g = renderer->GetScreenGraphics();
        ASSERT_TRUE(g);
        g->Reset();
        g->Begin();
        g->SetColor(Color(color));
        // ClearTarget fills with the current colour, so SetColor has to come before it.
        g->ClearTarget();
        g->End();
    }

    // Reads one screen pixel as a 32-bit ARGB value.
    uint32_t Screen(int x, int y) { return renderer->ReadScreenPixels(x, y, 1, 1)[0]; }

    std::shared_ptr<TestWindow> window;
    std::shared_ptr<ImageManager> manager;
    std::shared_ptr<MessageSender> sender;
    std::shared_ptr<RendererD3D> renderer;
};

struct Counter : iMessageListener {
    // Counts only frame-presented messages that carry no payload; the bool result adds 0 or 1.
    void OnMessage(const Message& m) override { count += m.id == kMsgFramePresented && !m.payload; }
    int count = 0;
};

} // namespace

// Aspect classes follow the ratio: 4:3 and 5:4 give 0, even in portrait as 768 x 1024 shows. 16:10
// gives 1 and 16:9 gives 2. A wider ratio such as 2560 x 1080, and any zero side, give 255.
TEST(DisplayModeRecord, AspectClassesAndEmptyModes)
{
    struct Case {
        int w, h, aspectClass;
    };
    for (const Case& c : {Case{1024, 768, 0}, Case{1280, 1024, 0}, Case{1600, 1000, 1}, Case{1920, 1080, 2},
                          Case{2560, 1080, 255}, Case{0, 0, 255}, Case{768, 1024, 0}, Case{1000, 0, 255}})
        EXPECT_EQ(DisplayMode(c.w, c.h, 1, 0).aspectClass, c.aspectClass) << c.w << "x" << c.h;
    EXPECT_TRUE(DisplayMode(600, 800, 1, 0).portrait);
    // A mode without a size is never picked, whatever it is compared with.
    DisplayModeVector modes;
    modes.PushBack(DisplayMode(0, 0, 1, 0));
    EXPECT_EQ(PickDisplayMode(modes, DisplayMode(0, 0, -1, 0), nullptr), nullptr);
    modes.PushBack(DisplayMode(800, 600, 1, 0));
    // Once a mode with a size is present, it is the one returned.
    EXPECT_EQ(PickDisplayMode(modes, DisplayMode(0, 0, -1, 0), nullptr)->width, 800);
}

// The game is 1024 x 768. With only 800 x 600 besides the 1280 x 1024 desktop, the desktop is used
// at scale 1024 / 1280 = 0.8. The game then fills 768 / 0.8 = 960 of 1024 rows, which leaves 64 /
// 2 = 32 screen rows above, or 32 × 0.8 = 25.6 as the offset. A 1024 x 800 desktop gives offset
// (800 − 768) / 2 = 16 at scale 1.
TEST_F(D3DFixture, FullScreenModeScaleAndOffset)
{
    struct Case {
        const char* what;
        Soft::AdapterInfo adapter;
        int width, height;
        float scaleX, scaleY, offsetX, offsetY;
    };
    const Case cases[] = {
        {"game size offered", Adapter(1280, 1024, {{1024, 768}, {800, 600}}), 1024, 768, 1, 1, 0, 0},
        {"bars above and below", Adapter(1280, 1024, {{800, 600}}), 1280, 1024, 0.8f, 0.8f, 0, 25.6f},
        {"wide desktop stretches", Adapter(1920, 1080, {{1024, 768}}), 1920, 1080, 1024 / 1920.0f, 768 / 1080.0f, 0,
         0},
        {"nearly the game size", Adapter(1024, 800), 1024, 800, 1, 1, 0, 16},
    };
    for (const Case& c : cases) {
        // Each case installs its own one-adapter machine before Start builds a new renderer.
        Machine({c.adapter});
        ASSERT_EQ(Start(1024, 768, true), 0) << c.what;
        EXPECT_EQ(renderer->GetDisplayMode().width, c.width) << c.what;
        EXPECT_EQ(renderer->GetDisplayMode().height, c.height) << c.what;
        EXPECT_NEAR(renderer->GetScreenScaleX(), c.scaleX, 1e-3) << c.what;
        EXPECT_NEAR(renderer->GetScreenScaleY(), c.scaleY, 1e-3) << c.what;
        EXPECT_NEAR(renderer->GetScreenOffsetX(), c.offsetX, 1e-3) << c.what;
        EXPECT_NEAR(renderer->GetScreenOffsetY(), c.offsetY, 1e-3) << c.what;
        EXPECT_EQ(renderer->GetPresentParams().backBufferWidth, c.width);
        // The window maps client pixels back through the same scale (the
        // client area here is the game's size, the back buffer the mode's).
        ASSERT_EQ(window->mapping.size(), 4u);
        // scaleX × width / 1024 comes to 1 in every case here, for example 0.8 × 1280 / 1024,
        // because the scaled game width always equals the back buffer's width.
        EXPECT_NEAR(window->mapping[2], c.scaleX * c.width / 1024.0f, 1e-3) << c.what;
        EXPECT_NEAR(window->mapping[1], c.offsetY, 1e-3) << c.what;
    }
    // Windowed: the game's size, no scale, no offset.
    Machine({Adapter(1280, 1024, {{800, 600}})});
    ASSERT_EQ(Start(1024, 768, false), 0);
    EXPECT_EQ(renderer->GetPresentParams().backBufferWidth, 1024);
    EXPECT_TRUE(renderer->GetPresentParams().windowed);
    EXPECT_EQ(renderer->GetScreenScaleX(), 1.0f);
    EXPECT_EQ(renderer->GetScreenOffsetY(), 0.0f);
}

TEST_F(D3DFixture, TheWindowsAdapterWinsAndMinimisingGoesWindowed)
{
    // Adapter 0 offers the game's exact size, adapter 1 shows the window.
    Machine({Adapter(1280, 1024, {{1024, 768}}), Adapter(1920, 1080)});
    // Adapter 1 holds the window, so its 1920 x 1080 desktop is used even though adapter 0 lists
    // the game's own size.
    Soft::System::SetWindowAdapter(1);
    ASSERT_EQ(Start(1024, 768, true), 0);
    EXPECT_EQ(renderer->GetDisplayMode().adapter, 1);
    EXPECT_EQ(renderer->GetDisplayMode().width, 1920);
    EXPECT_FALSE(renderer->GetPresentParams().windowed);

    // Reinit reads IsMinimized again. A minimised full-screen game gets windowed present
    // parameters at the game's size with scale 1.
    window->minimized = true;
    ASSERT_EQ(renderer->Reinit(), 0);
    EXPECT_TRUE(renderer->GetPresentParams().windowed);
    EXPECT_EQ(renderer->GetPresentParams().backBufferWidth, 1024);
    EXPECT_EQ(renderer->GetScreenScaleX(), 1.0f);
}

TEST_F(D3DFixture, BordersArePaintedBlackAroundTheGame)
{
    Machine({Adapter(1280, 1024, {{800, 600}})});
    ASSERT_EQ(Start(1024, 768, true), 0);
    // The white fill covers only the game area; the bar rows outside it come out opaque black.
    DrawFrame(0xFFFFFFFFu);
    // Scale 0.8 and offset 25.6: 32 rows of bar above and below.
    EXPECT_EQ(Screen(640, 31), 0xFF000000u);
    EXPECT_EQ(Screen(640, 32), 0xFFFFFFFFu);
    EXPECT_EQ(Screen(640, 991), 0xFFFFFFFFu);
    EXPECT_EQ(Screen(640, 992), 0xFF000000u);
    // At scale 0.8 the game spans the full width, so both side edges are game pixels.
    EXPECT_EQ(Screen(0, 500), 0xFFFFFFFFu);
    EXPECT_EQ(Screen(1279, 500), 0xFFFFFFFFu);
}

TEST_F(D3DFixture, StartUpCodes)
{
    struct Case {
        const char* what;
        std::vector<Soft::AdapterInfo> adapters;
        Soft::Operation failing;
        bool withHandle;
        int code;
    };
    // A mode list holding only RGB565 offers no XRGB mode, and a 512 maximum texture width is too
    // small. These two cases need no injected failure.
    auto noModes = Adapter(1024, 768);
    noModes.modes = {{1024, 768, Soft::kFormatRGB565}};
    auto smallTextures = Adapter(1024, 768);
    smallTextures.caps.maxTextureWidth = 512;
    // Each case fails one step and expects that step's own code; kOpCount marks the cases with
    // nothing injected.
    const Case cases[] = {
        {"library", {Adapter(1024, 768)}, Soft::kOpLoadLibrary, true, 2},
        {"entry point", {Adapter(1024, 768)}, Soft::kOpFindEntryPoint, true, 4},
        {"device object", {Adapter(1024, 768)}, Soft::kOpCreateSystem, true, 6},
        {"no adapter", {}, Soft::kOpCount, true, 7},
        {"display mode unreadable", {Adapter(1024, 768)}, Soft::kOpReadDesktopMode, true, 8},
        {"no capabilities", {Adapter(1024, 768)}, Soft::kOpReadCaps, true, 9},
        {"small textures", {smallTextures}, Soft::kOpCount, true, 10},
        {"no fitting mode", {noModes}, Soft::kOpCount, true, 11},
        {"identifier", {Adapter(1024, 768)}, Soft::kOpReadIdentifier, true, 12},
        {"device", {Adapter(1024, 768)}, Soft::kOpCreateDevice, true, 13},
        {"no window handle", {Adapter(1024, 768)}, Soft::kOpCount, false, 3},
    };
    for (const Case& c : cases) {
        Machine(c.adapters);
        // Without this, failures queued for an earlier case could hit this case's start-up.
        Soft::ClearFailures();
        if (c.failing != Soft::kOpCount)
            Soft::FailNext(c.failing, -1);
        window = std::make_shared<TestWindow>(64, 48);
        window->withHandle = c.withHandle;
        renderer = std::make_shared<RendererD3D>(std::make_shared<ImageManager>(nullptr),
                                                 std::weak_ptr<iRenderWindow>(window), nullptr);
        // Any failure leaves the renderer uninitialised, and it then refuses to create images.
        EXPECT_EQ(renderer->Init(), c.code) << c.what;
        EXPECT_FALSE(renderer->IsInitialised()) << c.what;
        EXPECT_FALSE(renderer->CreateImageData("x", 4, 4, false)) << c.what;
    }
}

TEST_F(D3DFixture, LostDeviceAndReinitCodes)
{
    // Reinit on a renderer that was never initialised returns 14, with no window or manager
    // needed.
    auto uninitialised = std::make_shared<RendererD3D>(nullptr, std::weak_ptr<iRenderWindow>(), nullptr);
    EXPECT_EQ(uninitialised->Reinit(), 14);

    Machine({Adapter(1024, 768)});
    ASSERT_EQ(Start(64, 48), 0);
    DrawFrame(0xFF0000FFu);
    // The device stays lost, and Reinit gives 5, until MakeResettable is called below.
    renderer->GetDevice()->SimulateLoss();
    // The buffer lock notices the loss; nothing is drawn and the frame ends lost.
    DrawFrame(0xFFFF0000u);
    EXPECT_TRUE(renderer->IsDeviceLost());
    EXPECT_EQ(Screen(5, 5), 0xFF0000FFu);
    EXPECT_EQ(renderer->Reinit(), 5);
    EXPECT_TRUE(renderer->IsDeviceLost());
    EXPECT_TRUE(renderer->GetScreenGraphics()) << "the resources are there again";

    // Once resettable, the per-frame draw brings the device back.
    renderer->GetDevice()->MakeResettable();
    // An empty scene is enough, because the render task's update is what brings the device back;
    // IsDeviceLost turns false only after it.
    SmartPtr<GameNode> root(new GameNode("root"));
    TaskRender task(renderer, root);
    task.Update(16);
    EXPECT_FALSE(renderer->IsDeviceLost());
    DrawFrame(0xFF00FF00u);
    EXPECT_EQ(Screen(5, 5), 0xFF00FF00u);
}

TEST_F(D3DFixture, EveryPresentSendsFramePresentedAndPendingPresentsOnce)
{
    Machine({Adapter(1024, 768)});
    ASSERT_EQ(Start(64, 48), 0);
    auto counter = std::make_shared<Counter>();
    sender->AddListener(counter);
    EXPECT_FALSE(renderer->PresentPending()) << "nothing presented yet";
    renderer->Present();
    renderer->Present();
    renderer->Present();
    EXPECT_EQ(counter->count, 3);
    // Each Present sends one message. PresentPending reports true once after presents and then
    // clears, so the next call returns false.
    EXPECT_TRUE(renderer->PresentPending());
    EXPECT_FALSE(renderer->PresentPending());
}

TEST_F(D3DFixture, StatesAreWrittenOnlyWhenTheyChange)
{
    Machine({Adapter(1024, 768)});
    ASSERT_EQ(Start(64, 48), 0);
    auto& device = *renderer->GetDevice();
    renderer->SetBlendMode(kBlendAdd);
    // Additive blending sets the source factor to one.
    EXPECT_EQ(device.GetRenderState(Soft::kRsSrcBlend), Soft::kBlendOne);
    // A state changed behind the cache's back stays: the cache thinks it is set.
    device.SetRenderState(Soft::kRsSrcBlend, Soft::kBlendZero);
    renderer->SetBlendMode(kBlendAdd);
    EXPECT_EQ(device.GetRenderState(Soft::kRsSrcBlend), Soft::kBlendZero);
    // Max-alpha turns separate alpha blending on and uses a max operation for alpha.
    renderer->SetBlendMode(kBlendMaxAlpha);
    EXPECT_EQ(device.GetRenderState(Soft::kRsSeparateAlphaBlendEnable), 1);
    EXPECT_EQ(device.GetRenderState(Soft::kRsBlendOpAlpha), Soft::kBlendOpMax);
    renderer->SetBlendMode(9); // above 6: the factors stay, separate alpha goes off
    EXPECT_EQ(device.GetRenderState(Soft::kRsSrcBlend), Soft::kBlendSrcAlpha);
    EXPECT_EQ(device.GetRenderState(Soft::kRsSeparateAlphaBlendEnable), 0);
}

TEST_F(D3DFixture, TextureSizesFollowTheDevice)
{
    auto pow2 = Adapter(1024, 768);
    pow2.caps.powerOfTwoOnly = true;
    Machine({pow2});
    // With power-of-two textures only, 600 x 300 is padded to 1024 x 512, and the system-memory
    // copy gets the padded size too.
    ASSERT_EQ(Start(64, 48), 0);
    auto image = renderer->CreateImageDataBuffer("label", 600, 300, true, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetTextureWidth(), 1024u);
    EXPECT_EQ(image->GetTextureHeight(), 512u);
    auto* buffer = dynamic_cast<ImageDataBufferD3D*>(image.get());
    EXPECT_EQ(buffer->GetSystemCopy()->GetWidth(), 1024);
    EXPECT_EQ(buffer->GetSystemCopy()->GetHeight(), 512);
    // A width of 1025 is refused, and the manager's render-target count stays at 1 after the
    // refusal.
    EXPECT_FALSE(renderer->CreateImageData("big", 1025, 1, false));
    EXPECT_EQ(manager->GetRenderTargetCount(), 1u);

    // Out of video memory: no image.
    renderer->GetDevice()->SetVideoMemoryBudget(renderer->GetDevice()->GetVideoMemoryUsed());
    EXPECT_FALSE(renderer->CreateImageDataBuffer("more", 64, 64, true, false));
}

TEST_F(D3DFixture, RenderTargetImagesKeepTheirPixels)
{
    Machine({Adapter(1024, 768)});
    ASSERT_EQ(Start(64, 48), 0);
    auto image = renderer->CreateImageDataBuffer("label", 8, 8, true, true);
    auto* buffer = dynamic_cast<ImageDataBufferD3D*>(image.get());
    ASSERT_TRUE(buffer);
    // This surface pointer is read after each unlock to see what was uploaded.
    auto surface = buffer->GetSurface();

    // A read-only lock uploads nothing, even when the pixels were touched.
    ASSERT_TRUE(image->Lock(true));
    *image->PixelAddress(1, 1) = 0xFFFF0000u;
    image->Unlock();
    // The surface still holds its earlier value; the write to (1, 1) stayed in the locked copy.
    EXPECT_EQ(surface->ReadPixel(1, 1), 0x00FFFFFFu);
    // A writing lock uploads at unlock.
    ASSERT_TRUE(image->Lock(false));
    *image->PixelAddress(2, 2) = 0xFF00FF00u;
    image->Unlock();
    EXPECT_EQ(surface->ReadPixel(2, 2), 0xFF00FF00u);

    // Drawn into, released, then drawn with: the texture comes back with the
    // last rendered pixels.
    auto g = buffer->CreateGraphics();
    g->Begin();
    g->SetColor(Color(0xFF3366CCu));
    g->ClearTarget();
    g->End();
    // Releasing render targets drops the surface, and the image stays marked as released until it
    // is next drawn with.
    manager->ReleaseRenderTargets();
    EXPECT_TRUE(image->IsReleased());
    EXPECT_FALSE(buffer->GetSurface());
    // The frame covers the whole 8 x 8 image and is drawn at (10, 10), so screen pixel (13, 13)
    // falls inside it.
    auto frame = std::make_shared<ImageFrame>(0, 0, 8, 8, 0.0f, 0.0f, image, 8, 8);
    auto screen = renderer->GetScreenGraphics();
    screen->Reset();
    screen->Begin();
    screen->SetImageFrame(frame);
    screen->SetCurrentQuad(std::make_shared<Quad>(RectangleF(10, 10, 8, 8)), true);
    screen->Draw();
    screen->End();
    EXPECT_FALSE(image->IsReleased());
    EXPECT_EQ(buffer->GetTexture()->GetWidth(), 8);
    EXPECT_EQ(Screen(13, 13), 0xFF3366CCu);
}

TEST_F(D3DFixture, BackBufferImageHoldsTheFrameOfItsMaking)
{
    Machine({Adapter(1024, 768)});
    ASSERT_EQ(Start(64, 48), 0);
    DrawFrame(0xFFFF0000u);
    // Copies the back buffer as it is now, while it holds the red frame.
    auto copy = renderer->CreateBackBufferTarget();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), "BackBuffer");
    DrawFrame(0xFF00FF00u);
    ASSERT_TRUE(copy->Lock(true));
    // The copy keeps red even though the screen now shows green.
    EXPECT_EQ(*copy->PixelAddress(20, 20), 0xFFFF0000u);
    copy->Unlock();
    EXPECT_EQ(Screen(20, 20), 0xFF00FF00u);
}

namespace {

// A game-drawn cursor's picture: an image of frames the renderer can draw.
class CursorPicture : public Ov2::Image, public iCursorImage {
public:
    using Ov2::Image::Image;
    // Answers iCursorImage's frame count from the Image's own frames.
    int GetFrameCount() const override { return Ov2::Image::GetFrameCount(); }
};

class CursorWindow : public TestWindow {
public:
    using TestWindow::TestWindow;
    // The renderer asks the window which cursor to show; the test sets it through the public
    // field.
    std::shared_ptr<CustomCursor> GetShownCustomCursor() const override { return cursor; }
    std::shared_ptr<CustomCursor> cursor;
};

} // namespace

TEST_F(D3DFixture, CursorChangesHandTheCurrentFrameToTheDevice)
{
    Machine({Adapter(1024, 768)});
    auto cursorWindow = std::make_shared<CursorWindow>(64, 48);
    renderer = std::make_shared<RendererD3D>(std::make_shared<ImageManager>(nullptr),
                                             std::weak_ptr<iRenderWindow>(cursorWindow), nullptr);
    ASSERT_EQ(renderer->Init(), 0);
    // Two 16 x 16 frames side by side in one texture, the second one red.
    auto data = renderer->CreateImageData("cursor", 32, 16, true);
    ASSERT_TRUE(data->Lock(false));
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            *data->PixelAddress(x, y) = 0xFFFF0000u;
    data->Unlock();
    std::vector<std::shared_ptr<ImageFrame>> frames;
    for (int i = 0; i < 2; ++i)
        frames.push_back(std::make_shared<ImageFrame>(16 * i, 0, 16, 16, 0.0f, 0.0f, data, 32, 16));
    // The cursor gets hot spot (3, 4) and 100. Advance(100) below then moves it to the second
    // frame.
    cursorWindow->cursor = std::make_shared<CustomCursor>(std::make_shared<CursorPicture>(frames), 3, 4, 100);
    // The renderer reads the cursor again on this message, so the message is sent after each
    // change.
    renderer->OnMessage(Message(kMsgCursorChanged));
    const Soft::Device::CursorImage& cursor = renderer->GetDevice()->GetCursorImage();
    EXPECT_EQ(cursor.width, 16);
    EXPECT_EQ(cursor.hotSpotX, 3);
    EXPECT_EQ(cursor.hotSpotY, 4);
    // 16 × 16 = 256 pixels of the current frame.
    ASSERT_EQ(cursor.pixels.size(), 256u);
    EXPECT_EQ(cursor.pixels[0], 0x00FFFFFFu);
    cursorWindow->cursor->Advance(100);
    renderer->OnMessage(Message(kMsgCursorChanged));
    EXPECT_EQ(renderer->GetDevice()->GetCursorImage().pixels[0], 0xFFFF0000u) << "the next frame is the cursor";
}

TEST_F(D3DFixture, TexturesMadeOnAnotherThreadWhileFramesAreDrawn)
{
    Machine({Adapter(1024, 768)});
    ASSERT_EQ(Start(64, 48), 0);
    std::vector<std::shared_ptr<ImageData>> made(20);
    // Each loaded image marks its far corner with its index in the low byte, so a mixed-up upload
    // shows as a wrong value. A failed image leaves a null entry, which the check below rejects.
    std::thread loader([&] {
        for (size_t i = 0; i < made.size(); ++i) {
            auto image = renderer->CreateImageData("loaded " + std::to_string(i), 1024, 1024, false);
            if (!image || !image->Lock(false))
                continue;
            *image->PixelAddress(1023, 1023) = 0xFF000000u | static_cast<uint32_t>(i);
            image->Unlock();
            made[i] = image;
        }
    });
    // Frames are drawn and presented on this thread while the loads run.
    for (int frame = 0; frame < 20; ++frame) {
        DrawFrame(0xFF000000u | static_cast<uint32_t>(frame));
        renderer->Present();
    }
    loader.join();
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(made[i]) << i;
        ASSERT_TRUE(made[i]->Lock(true));
        EXPECT_EQ(*made[i]->PixelAddress(1023, 1023), 0xFF000000u | static_cast<uint32_t>(i));
        made[i]->Unlock();
    }
    // Exactly the 20 loaded textures are counted, with none lost or doubled.
    EXPECT_EQ(manager->GetTextureCount(), made.size());
}

// Default settings ask for no OpenGL, so CreateRenderer makes a RendererD3D. Without a game window
// the returned code is non-zero.
TEST(RendererCommand, WithoutWinOpenGLTheDeviceBackendIsMade)
{
    int code = -1;
    auto renderer = CreateRenderer(RendererSettings(), nullptr, std::weak_ptr<GameWindow>(), nullptr, false, code);
    EXPECT_TRUE(std::dynamic_pointer_cast<RendererD3D>(renderer));
    EXPECT_NE(code, 0) << "no game window";
}
