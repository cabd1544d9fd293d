/*
 * Runs the OpenGL renderer on one hidden window shared by every GLFixture test. The fixture writes
 * hand-built quads straight into the renderer's vertex and index buffers, then checks blend
 * results, texture placement, upright read-back of render targets and texture size rules. Other
 * tests use renderers without a window to check error texts, settings read from a property node,
 * and which window messages lead to Reinit or UpdateCursor. Drawing follows one order: set the
 * target, BeginScene, Clear, lock with Begin, write with Quad, unlock with End, DrawBatch,
 * EndScene, then read pixels.
 */
#include "engine/core/base/Color.h"
#include "engine/render/GeometryBuffer.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/RendererSetup.h"
#include "engine/script/Property.h"
#include "engine/render/VertexBufferSlice.h"
#include "engine/scene/Image.h"
#include "GLTestRenderer.h"

#include <gtest/gtest.h>

#include <SDL.h>

using namespace Ov2;

namespace {

// One OpenGL renderer on a hidden 64 x 48 window for the whole program.
class GLFixture : public ::testing::Test {
protected:
    // Made once for the suite and kept in a static, so all tests share its GL state and buffers.
    // SDL's error text explains a failed start.
    static void SetUpTestSuite()
    {
        s_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(s_Renderer) << SDL_GetError();
    }

    RendererOpenGL& R() { return *s_Renderer; }

    // Writes vertices (already in pixel space) and indices, then draws one
    // batch into the current target.
    VertexBufferSlice Quad(float x, float y, float w, float h, uint32_t color, const std::shared_ptr<ImageData>& tex,
                           int blendMode, bool blending = true)
    {
        // Appends after what the buffers already hold, so several quads can share one Begin/End
        // pair. The slice records where its 4 vertices and 6 indices start.
        auto& vb = *R().GetVertexBuffer();
        auto& ib = *R().GetIndexBuffer();
        VertexBufferSlice batch;
        batch.texture = tex;
        batch.blendMode = blendMode;
        batch.blending = blending;
        batch.firstVertex = vb.GetUsed();
        batch.vertexCount = 4;
        batch.firstIndex = ib.GetUsed();
        batch.indexCount = 6;
        batch.vertexBuffer = &vb;
        batch.indexBuffer = &ib;
        auto* v = reinterpret_cast<Vertex*>(vb.GetData()) + batch.firstVertex;
        // Corners run top-left, top-right, bottom-right, bottom-left with UVs from 0 to 1, and
        // each position is moved by −0.5 in x and y.
        const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
            v[i] = {xs[i] - 0.5f, ys[i] - 0.5f, 0, color, us[i], vs[i]};
        auto* idx = reinterpret_cast<uint16_t*>(ib.GetData()) + batch.firstIndex;
        // Indices are 16-bit absolute vertex numbers, so firstVertex must stay below 65536. The
        // two triangles are (t, t+1, t+2) and (t, t+2, t+3).
        const uint16_t t = static_cast<uint16_t>(batch.firstVertex);
        const uint16_t order[6] = {t, uint16_t(t + 1), uint16_t(t + 2), t, uint16_t(t + 2), uint16_t(t + 3)};
        std::copy(order, order + 6, idx);
        // Advancing the used counts keeps the next Quad from overwriting this one.
        vb.SetUsed(vb.GetUsed() + 4);
        ib.SetUsed(ib.GetUsed() + 6);
        return batch;
    }

    void Begin()
    {
        // Both buffers must be locked before Quad writes through GetData, and End must unlock them
        // before DrawBatch.
        static_cast<VertexBuffer&>(*R().GetVertexBuffer()).LockBuffer(true);
        static_cast<IndexBuffer&>(*R().GetIndexBuffer()).LockBuffer(true);
    }
    void End()
    {
        R().GetVertexBuffer()->Unlock();
        R().GetIndexBuffer()->Unlock();
    }

    // Draws a background colour and then one quad over the whole screen in
    // the blend mode; returns the pixel at (10, 10).
    uint32_t DrawOver(uint32_t background, uint32_t color, int blendMode)
    {
        R().SetRenderTarget(R().GetDefaultTarget());
        R().BeginScene();
        R().Clear(Color(background), 1);
        Begin();
        auto batch = Quad(0, 0, 64, 48, color, nullptr, blendMode);
        End();
        R().DrawBatch(batch);
        R().EndScene();
        // Pixel (10, 10) lies inside the full-screen quad.
        return R().ReadScreenPixels(10, 10, 1, 1)[0];
    }

    static std::shared_ptr<RendererOpenGL> s_Renderer;
};

std::shared_ptr<RendererOpenGL> GLFixture::s_Renderer;

// Only the three low bytes are compared, each within the tolerance; the top (alpha) byte is
// ignored.
void ExpectColor(uint32_t actual, uint32_t expected, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        EXPECT_NEAR(a, e, tolerance) << std::hex << "actual " << actual << " expected " << expected;
    }
}

} // namespace

// Source alpha 0x80 is about 0.502. Normal blending gives red 255 × 0.502 ≈ 0x80, which is within
// tolerance of 0x7F, and blue 255 × 0.498 ≈ 0x7F. Add sums the channels, 0x204060 + 0x102030 =
// 0x306090. Multiply scales them, for example 0x80 × 0x80 / 255 ≈ 0x40. Copy and buffer write the
// source colour whatever its alpha, and keep-color leaves the background.
TEST_F(GLFixture, BlendModes)
{
    struct Case {
        int mode;
        uint32_t background, color, expected;
    } cases[] = {
        {kBlendNormal, 0xFF0000FFu, 0x80FF0000u, 0xFF7F007Fu},
        {kBlendAdditive, 0xFF0000FFu, 0x80FF0000u, 0xFF8000FFu},
        {kBlendAdd, 0xFF204060u, 0x80102030u, 0xFF306090u},
        {kBlendMultiply, 0xFF80FF40u, 0xFF808080u, 0xFF408020u},
        {kBlendCopy, 0xFF0000FFu, 0x80FF0000u, 0xFFFF0000u},
        {kBlendBuffer, 0xFF0000FFu, 0x40FF0000u, 0xFFFF0000u},
        {kBlendMaxAlpha, 0xFF0000FFu, 0x80FF0000u, 0xFF7F007Fu},
        {kBlendKeepColor, 0xFF0000FFu, 0x80FF0000u, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ExpectColor(DrawOver(c.background, c.color, c.mode), c.expected);
    }
}

TEST_F(GLFixture, TexturedQuadLandsOnItsPixels)
{
    auto tex = R().CreateImageData("t", 2, 2, false);
    ASSERT_TRUE(tex);
    ASSERT_TRUE(tex->Lock(false));
    *tex->PixelAddress(0, 0) = 0xFFFF0000u;
    *tex->PixelAddress(1, 0) = 0xFF00FF00u;
    *tex->PixelAddress(0, 1) = 0xFF0000FFu;
    *tex->PixelAddress(1, 1) = 0xFFFFFFFFu;
    tex->Unlock();
    R().Present();
    R().SetRenderTarget(R().GetDefaultTarget());
    R().BeginScene();
    R().Clear(Color(0xFF000000u), 1);
    Begin();
    // 2 x 2 texels on 8 x 8 pixels at (8, 4): each texel covers a 4 x 4 block.
    auto batch = Quad(8, 4, 8, 8, 0xFFFFFFFFu, tex, kBlendNormal, false);
    End();
    R().DrawBatch(batch);
    R().EndScene();
    // Row-major with 8 pixels per row: index 7 is (15, 4), 56 is (8, 11) and 63 is (15, 11).
    auto pixels = R().ReadScreenPixels(8, 4, 8, 8);
    // Corner texels are checked only when the texture kept its 2-texel width; on a padded texture,
    // UVs from 0 to 1 would span the padding as well.
    if (tex->GetTextureWidth() == 2) {
        ExpectColor(pixels[0], 0xFFFF0000u, 4);
        ExpectColor(pixels[7], 0xFF00FF00u, 4);
        ExpectColor(pixels[7 * 8], 0xFF0000FFu, 4);
        ExpectColor(pixels[63], 0xFFFFFFFFu, 4);
    }
    EXPECT_EQ(R().GetDrawCallCount(), 1);
    // Column 7 is just left of the quad and must keep the black clear colour.
    auto outside = R().ReadScreenPixels(7, 4, 1, 1);
    ExpectColor(outside[0], 0xFF000000u);
}

TEST_F(GLFixture, RenderTargetImagesReadBackUpright)
{
    auto target = R().CreateImageDataBuffer("rt", 16, 8, true, true);
    ASSERT_TRUE(target);
    auto* rt = dynamic_cast<iRenderTarget*>(target.get());
    ASSERT_TRUE(rt);
    auto self = std::dynamic_pointer_cast<iRenderTarget>(target);
    R().SetRenderTarget(self);
    R().BeginScene();
    rt->BeginDraw();
    R().Clear(Color(0x00000000u), 1);
    Begin();
    auto batch = Quad(0, 0, 16, 2, 0xFFFF0000u, nullptr, kBlendNormal, false); // top two rows red
    End();
    R().DrawBatch(batch);
    ASSERT_TRUE(R().EndScene());
    rt->EndDraw();
    R().SetRenderTarget(R().GetDefaultTarget());

    // Rows 0 and 1 reading red and rows 2 and 7 reading clear show that the image is not flipped
    // vertically.
    ASSERT_TRUE(target->Lock(true));
    EXPECT_EQ(*target->PixelAddress(3, 0), 0xFFFF0000u);
    EXPECT_EQ(*target->PixelAddress(3, 1), 0xFFFF0000u);
    EXPECT_EQ(*target->PixelAddress(3, 2), 0x00000000u);
    EXPECT_EQ(*target->PixelAddress(3, 7), 0x00000000u);
    target->Unlock();
}

TEST_F(GLFixture, TextureSizeRule)
{
    // 1024 is the largest side accepted in either direction; 1025 is refused for plain images and
    // buffers alike.
    EXPECT_FALSE(R().CreateImageData("big", 1025, 1, false));
    EXPECT_TRUE(R().CreateImageData("max", 1024, 1024, false));
    EXPECT_FALSE(R().CreateImageDataBuffer("big", 1, 1025, true, false));
    // With square textures on, the 300 x 100 image gets height 300 to match its width.
    const bool square = R().GetSquareTextures();
    auto image = R().CreateImageData("s", 300, 100, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetTextureWidth(), 300u);
    EXPECT_EQ(image->GetTextureHeight(), square ? 300u : 100u);

    // A renderer without a window is enough for AdjustTextureSize. Power of two rounds 3 up to 4
    // and 5 up to 8, and turns a 0 width into 1. Square plus power of two makes 1000 x 600 into
    // 1024 x 1024, while square alone sets the height to the width of 1000.
    RendererOpenGL plain(nullptr, std::weak_ptr<iRenderWindow>());
    plain.SetPowerOfTwoTextures(true);
    int w = 3, h = 5;
    plain.AdjustTextureSize(w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 8);
    w = 0, h = 1;
    plain.AdjustTextureSize(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    plain.SetSquareTextures(true);
    w = 1000, h = 600;
    plain.AdjustTextureSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    plain.SetPowerOfTwoTextures(false);
    w = 1000, h = 600;
    plain.AdjustTextureSize(w, h);
    EXPECT_EQ(h, 1000);
}

TEST(Renderer, ErrorTextsAndCapacity)
{
    EXPECT_STREQ(Renderer::GetErrorText(0), "None.");
    // Codes outside the known ones, above or below, give the unknown text.
    for (int code : {1, 15, -1})
        EXPECT_STREQ(Renderer::GetErrorText(code), "Unknown error.");
    EXPECT_STREQ(Renderer::GetErrorText(3), "No window handle.");
    RendererOpenGL renderer(nullptr, std::weak_ptr<iRenderWindow>());
    EXPECT_EQ(renderer.GetVertexCapacity(), 40000);
    EXPECT_TRUE(renderer.GetAlwaysPad());
    renderer.SetVertexCapacity(100000);
    // The capacity is capped at 65536, the number of vertices that 16-bit indices like those in
    // Quad can address.
    EXPECT_EQ(renderer.GetVertexCapacity(), 65536);
    // Without a window the backend fails to start with a code the box can show.
    EXPECT_EQ(renderer.Init(), 3);
}

TEST(RendererSetup, SettingsFromTheManifestNode)
{
    // An empty node gives the defaults: no OpenGL, padding on, and a capacity of 40000 marked as
    // not set.
    PropertyNode empty("renderer", "renderer");
    RendererSettings defaults = RendererSettings::FromNode(empty);
    EXPECT_FALSE(defaults.openGL);
    EXPECT_TRUE(defaults.alwaysPad);
    EXPECT_FALSE(defaults.hasVertexCapacity);
    EXPECT_EQ(defaults.vertexCapacity, 40000);

    PropertyNode node("renderer", "renderer");
    node.AddValue(PropertyValue::FromString("win_opengl", "true", true));
    // An empty value for alwayspad reads as false.
    node.AddValue(PropertyValue::FromString("alwayspad", "", true));
    node.AddValue(PropertyValue::FromString("vertices", "1000", true));
    RendererSettings s = RendererSettings::FromNode(node);
    EXPECT_TRUE(s.openGL);
    EXPECT_FALSE(s.alwaysPad);
    EXPECT_TRUE(s.hasVertexCapacity);
    EXPECT_EQ(s.vertexCapacity, 1000);

    EXPECT_EQ(RendererStartupErrorText(3), "No window handle. [3].");
    int code = -1;
    // The settings reach the renderer even though start-up fails.
    auto renderer = CreateRenderer(s, nullptr, std::weak_ptr<GameWindow>(), nullptr, false, code);
    EXPECT_EQ(code, 3); // no game window
    EXPECT_FALSE(renderer->GetAlwaysPad());
    EXPECT_EQ(renderer->GetVertexCapacity(), 1000);
}

namespace {

// A fixed 800 x 600 game with no SDL window; only fullscreen can be changed.
class FakeWindow : public iRenderWindow {
public:
    SDL_Window* GetSDLWindow() const override { return nullptr; }
    int GetGameWidth() const override { return 800; }
    int GetGameHeight() const override { return 600; }
    bool IsFullscreen() const override { return fullscreen; }
    Rectangle_t<float> GetGameViewport() const override { return Rectangle_t<float>(0, 0, 800, 600); }
    bool fullscreen = false;
};

class CountingRenderer : public RendererOpenGL {
public:
    using RendererOpenGL::RendererOpenGL;
    // Counts calls instead of rebuilding the device, and returns 0.
    int Reinit() override { return ++reinits, 0; }
    void UpdateCursor() override { ++cursorUpdates; }
    int reinits = 0;
    int cursorUpdates = 0;
};

} // namespace

// A minimise change triggers Reinit only in full screen. While full screen, a full-screen change
// and a restore trigger it once each. A cursor change calls UpdateCursor, and a mouse move calls
// neither.
TEST(Renderer, WindowMessages)
{
    auto window = std::make_shared<FakeWindow>();
    CountingRenderer renderer(nullptr, std::weak_ptr<iRenderWindow>(window));
    renderer.OnMessage(Message(kMsgMinimizedChanged));
    EXPECT_EQ(renderer.reinits, 0); // windowed: nothing
    window->fullscreen = true;
    renderer.OnMessage(Message(kMsgMinimizedChanged));
    EXPECT_EQ(renderer.reinits, 1);
    renderer.OnMessage(Message(kMsgFullscreenChanged));
    renderer.OnMessage(Message(kMsgWindowRestored));
    EXPECT_EQ(renderer.reinits, 3);
    renderer.OnMessage(Message(kMsgCursorChanged));
    renderer.OnMessage(Message(kMsgMouseMove));
    EXPECT_EQ(renderer.cursorUpdates, 1);
    EXPECT_EQ(renderer.reinits, 3);
}
