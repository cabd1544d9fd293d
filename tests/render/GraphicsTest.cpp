#include "GLTestRenderer.h"

#include "engine/render/Graphics.h"
#include "engine/scene/Image.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <thread>
#include <vector>

using namespace Ov2;

namespace {

class GraphicsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        m_G = m_Renderer->GetScreenGraphics();
        ASSERT_TRUE(m_G);
        m_G->Reset();
        m_Texture = m_Renderer->CreateImageData("solid", 4, 4, false);
        Fill(m_Texture, 0xFFFFFFFFu);
        m_Frame = std::make_shared<ImageFrame>(0, 0, 4, 4, 0.0f, 0.0f, m_Texture, m_Texture->GetTextureWidth(),
                                               m_Texture->GetTextureHeight());
    }

    static void Fill(const std::shared_ptr<ImageData>& image, uint32_t color)
    {
        ASSERT_TRUE(image->Lock(false));
        for (uint32_t y = 0; y < image->GetTextureHeight(); ++y)
            for (uint32_t x = 0; x < image->GetTextureWidth(); ++x)
                *image->PixelAddress(x, y) = color;
        image->Unlock();
        image->SetHasAlpha((color >> 24) != 0xFF);
    }

    // Draws the image frame on a quad of the given rectangle.
    void DrawImageAt(float x, float y, float w, float h)
    {
        m_G->SetImageFrame(m_Frame);
        m_G->SetDrawMode(GraphicsSettings::DrawImage);
        m_G->SetCurrentQuad(std::make_shared<Quad>(RectangleF(x, y, w, h)), true);
        m_G->Draw();
    }

    void ClearScreen(uint32_t color)
    {
        m_G->SetColor(Color(color));
        m_G->ClearTarget();
        m_G->SetColor(Color(0xFFFFFFFFu));
    }

    uint32_t Pixel(int x, int y) { return m_Renderer->ReadScreenPixels(x, y, 1, 1)[0]; }

    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<Graphics> m_G;
    std::shared_ptr<ImageData> m_Texture;
    std::shared_ptr<ImageFrame> m_Frame;
};

} // namespace

TEST_F(GraphicsFixture, SameTextureQuadsBecomeOneDrawCall)
{
    m_Renderer->Present(); // the statistics count from here
    ASSERT_TRUE(m_G->Begin());
    DrawImageAt(0, 0, 8, 8);
    DrawImageAt(10, 0, 8, 8);
    ASSERT_EQ(m_G->GetBatchCount(), 1); // one run of two quads
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 1);
    EXPECT_EQ(m_Renderer->GetDrawnVertexCount(), 8);

    // A quad, an outline and a quad: three draw calls.
    m_Renderer->Present();
    m_G->Begin();
    DrawImageAt(0, 0, 8, 8);
    m_G->SetDrawMode(GraphicsSettings::DrawLines);
    m_G->Draw();
    DrawImageAt(10, 0, 8, 8);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 3);
}

// Textures that interleave in draw order: a primitive moves up behind an
// earlier one of the same state only past primitives that stay clear of it.
TEST_F(GraphicsFixture, InterleavedTexturesBatchUnlessTheyOverlap)
{
    auto red = m_Renderer->CreateImageData("red", 4, 4, false);
    Fill(red, 0xFFFF0000u);
    auto white = m_Frame, redFrame = std::make_shared<ImageFrame>(0, 0, 4, 4, 0.0f, 0.0f, red, 4, 4);
    auto drawWith = [&](const std::shared_ptr<ImageFrame>& frame, float x, float y) {
        m_Frame = frame;
        DrawImageAt(x, y, 8, 8);
    };

    // White, red, white, red side by side: two draw calls, every quad in its colour.
    m_Renderer->Present();
    m_G->Begin();
    for (int i = 0; i < 4; ++i)
        drawWith(i % 2 ? redFrame : white, 10.0f * i, 0.0f);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 2);
    EXPECT_EQ(m_Renderer->GetDrawnVertexCount(), 16);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel(10 * i + 4, 4) & 0xFFFFFF, i % 2 ? 0xFF0000u : 0xFFFFFFu) << i;

    // Runs of two quads each, white, red, white, red: the runs move whole.
    m_Renderer->Present();
    m_G->Begin();
    for (int i = 0; i < 8; ++i) {
        m_Frame = (i / 2) % 2 ? redFrame : white;
        DrawImageAt(8.0f * i, 30.0f, 6, 6);
    }
    EXPECT_EQ(m_G->GetBatchCount(), 4);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 2);
    EXPECT_EQ(m_Renderer->GetDrawnVertexCount(), 32);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Pixel(8 * i + 3, 33) & 0xFFFFFF, (i / 2) % 2 ? 0xFF0000u : 0xFFFFFFu) << i;

    // White, then red over it, then white over the red: nothing may move.
    m_Renderer->Present();
    m_G->Begin();
    drawWith(white, 0, 20);
    drawWith(redFrame, 4, 20);
    drawWith(white, 8, 20);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 3);
    EXPECT_EQ(Pixel(9, 24) & 0xFFFFFF, 0xFFFFFFu); // the second white covers the red
    EXPECT_EQ(Pixel(5, 24) & 0xFFFFFF, 0xFF0000u); // the red covers the first white

    // Quads that touch edge to edge count as overlapping.
    m_Renderer->Present();
    m_G->Begin();
    drawWith(white, 0, 40);
    drawWith(redFrame, 8, 40);
    drawWith(white, 16, 40);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 3);
}

// What keeps consecutive primitives apart: texture, blend mode, blending,
// kind; fills of any colour share one call, clears one per colour.
TEST_F(GraphicsFixture, ConsecutivePrimitivesMergeOnlyWithEqualState)
{
    struct Case {
        const char* name;
        std::function<void()> second;
        int drawCalls;
    };
    const std::vector<Case> cases = {
        {"same state", [&] { DrawImageAt(20, 0, 8, 8); }, 1},
        {"other blend mode",
         [&] {
             m_G->SetBlendMode(kBlendAdditive);
             DrawImageAt(20, 0, 8, 8);
         },
         2},
        {"translucent, so blending", // the opaque texture draws without blending
         [&] {
             m_G->SetColor(Color(0x80FFFFFFu));
             DrawImageAt(20, 0, 8, 8);
         },
         2},
        {"filled", [&] { m_G->FillRect(RectangleF(20, 0, 8, 8)); }, 2},
    };
    for (const Case& c : cases) {
        m_G->Reset();
        m_Renderer->Present();
        m_G->Begin();
        DrawImageAt(0, 0, 8, 8);
        c.second();
        EXPECT_TRUE(m_G->End());
        EXPECT_EQ(m_Renderer->GetDrawCallCount(), c.drawCalls) << c.name;
    }

    m_G->Reset();
    m_Renderer->Present();
    m_G->Begin();
    m_G->SetColor(Color(0xFF00FF00u));
    m_G->FillRect(RectangleF(0, 0, 4, 4));
    m_G->SetColor(Color(0xFF0000FFu));
    m_G->FillRect(RectangleF(2, 2, 4, 4));
    ClearScreen(0xFF000000u);
    ClearScreen(0xFF000000u);
    ClearScreen(0xFF102030u);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 1); // clears are not draw calls; the fills are one
    EXPECT_EQ(Pixel(1, 1), 0xFF102030u);          // the last clear wins
}

// A nested context draws between two primitives of the outer one: the
// outer's batches on either side stay apart and nothing moves across.
TEST_F(GraphicsFixture, NestedContextKeepsTheOuterBatchesApart)
{
    auto image = m_Renderer->CreateBufferImage("label", 16, 16);
    auto inner = image->CreateGraphics();
    ASSERT_TRUE(inner);
    m_Renderer->Present();
    m_G->Begin();
    DrawImageAt(0, 0, 4, 4);
    DrawImageAt(10, 0, 4, 4);
    inner->Begin();
    inner->SetColor(Color(0xFF00FF00u));
    inner->FillRect(RectangleF(0, 0, 16, 8));
    EXPECT_TRUE(inner->End());
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 1);
    DrawImageAt(20, 0, 4, 4);
    DrawImageAt(30, 0, 4, 4);
    EXPECT_TRUE(m_G->End());
    // The fill, then two calls of two quads each.
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 3);
    EXPECT_EQ(m_Renderer->GetDrawnVertexCount(), 4 + 16);
    for (int x : {1, 11, 21, 31})
        EXPECT_EQ(Pixel(x, 1) & 0xFFFFFF, 0xFFFFFFu) << x;
}

TEST_F(GraphicsFixture, EndWithoutPrimitivesDrawsNothing)
{
    m_G->Begin();
    EXPECT_FALSE(m_G->End());
    EXPECT_EQ(Graphics::GetActiveCount(), 0u);
    // A transparent colour draws no image, but still fills.
    m_G->Begin();
    m_G->SetColor(Color(0x00FFFFFFu));
    DrawImageAt(0, 0, 8, 8);
    EXPECT_EQ(m_G->GetBatchCount(), 0);
    m_G->FillRect(RectangleF(0, 0, 4, 4));
    EXPECT_EQ(m_G->GetBatchCount(), 1);
    m_G->End();
}

TEST_F(GraphicsFixture, RootClipAndPolygonCounts)
{
    auto target = std::make_shared<BufferOpenGL>(m_Renderer, 800, 600);
    target->SetOffset(10, 20);
    Graphics g(m_Renderer, target);
    g.Begin();
    const RectangleF& root = g.GetClipPolygon().GetBoundingRect();
    EXPECT_FLOAT_EQ(root.x, -1034);
    EXPECT_FLOAT_EQ(root.y, -1044);
    EXPECT_FLOAT_EQ(root.width, 2848);
    EXPECT_FLOAT_EQ(root.height, 2648);

    // A rotated clip turns a crossing quad into a clipped polygon.
    Quad diamond(RectangleF(0, 0, 20, 20));
    Matrix3x3 turn;
    turn.SetTransform(PointF(10, 10), 0, 0, 0.785398f, 1, 1, 0, 0);
    diamond.Transform(turn);
    g.PushClip(diamond);
    EXPECT_GT(g.GetClipPolygon().GetPointCount(), 3);
    g.PopClip();
    g.End();
}

TEST_F(GraphicsFixture, ClipTintAndTransformOnScreen)
{
    m_G->Begin();
    ClearScreen(0xFF000000u);
    // Clip to the left half of a 20 x 10 quad at (10, 10).
    Quad clip(RectangleF(10, 10, 10, 10));
    m_G->PushClip(clip);
    m_G->PushColorRGB(1.0f, 0.0f, 0.0f); // tint red
    m_G->PushTranslation(0.0f, 0.0f);
    DrawImageAt(10, 10, 20, 10);
    m_G->PopMatrix();
    m_G->PopColor();
    m_G->PopClip();
    ASSERT_TRUE(m_G->End());
    EXPECT_EQ(Pixel(12, 12) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(25, 12) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(Pixel(9, 12) & 0xFFFFFF, 0x000000u);
}

// An alpha-only texture shows the current colour through its alpha; the
// next ordinary texture is tinted by its texels again.
TEST_F(GraphicsFixture, AlphaOnlyTexturesTakeTheCurrentColour)
{
    auto coverage = m_Renderer->CreateImageData("coverage", 4, 4, false);
    Fill(coverage, 0xFFFF0000u); // red texels that must not show
    coverage->SetAlphaOnly(true);
    auto red = m_Renderer->CreateImageData("red", 4, 4, false);
    Fill(red, 0xFFFF0000u);
    m_G->Begin();
    ClearScreen(0xFF000000u);
    m_G->SetColor(Color(0xFF00FF00u));
    m_Frame = std::make_shared<ImageFrame>(0, 0, 4, 4, 0.0f, 0.0f, coverage, 4, 4);
    DrawImageAt(0, 0, 8, 8);
    m_G->SetColor(Color(0xFFFFFFFFu));
    m_Frame = std::make_shared<ImageFrame>(0, 0, 4, 4, 0.0f, 0.0f, red, 4, 4);
    DrawImageAt(20, 0, 8, 8);
    ASSERT_TRUE(m_G->End());
    EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(24, 4) & 0xFFFFFF, 0xFF0000u);
}

// Taking over a node's drawing state brings its position and clears the
// mark a drawing node leaves.
TEST_F(GraphicsFixture, CopyTakesTheStateAndPositionAndClearsTheNodeMark)
{
    Graphics other(m_Renderer, m_Renderer->GetDefaultTarget());
    other.TakeNodeState(other, 5.0f, 7.0f);
    other.SetBlendMode(kBlendMultiply);
    m_G->SetChangedByNode();
    m_G->Copy(other);
    EXPECT_FLOAT_EQ(m_G->GetX(), 5.0f);
    EXPECT_FLOAT_EQ(m_G->GetY(), 7.0f);
    EXPECT_EQ(m_G->GetBlendMode(), kBlendMultiply);
    EXPECT_FALSE(m_G->IsChangedByNode());
    m_G->SetChangedByNode();
    m_G->Reset();
    EXPECT_FALSE(m_G->IsChangedByNode());
    EXPECT_FLOAT_EQ(m_G->GetX(), 0.0f);
    EXPECT_EQ(m_G->GetBlendMode(), kBlendNormal);
}

TEST_F(GraphicsFixture, RoundPosRoundsTheTranslation)
{
    m_G->SetFlag(GraphicsSettings::RoundPos, true);
    Matrix3x3 m;
    m_G->PushTranslation(10.5f, 10.6f);
    EXPECT_TRUE(m_G->ApplyDrawTransform(m));
    EXPECT_FLOAT_EQ(m.m02, 10.0f);
    EXPECT_FLOAT_EQ(m.m12, 11.0f);
    m_G->PopMatrix();
    m_G->SetFlag(GraphicsSettings::RoundPos, false);
    Matrix3x3 plain;
    EXPECT_FALSE(m_G->ApplyDrawTransform(plain));
}

TEST_F(GraphicsFixture, ReservationLimits)
{
    m_G->Begin();
    auto& vb = *m_Renderer->GetVertexBuffer();
    auto& ib = *m_Renderer->GetIndexBuffer();
    // Nothing recorded yet, so a full buffer cannot be drawn out: dropped.
    vb.SetUsed(vb.GetCapacity() - 2);
    EXPECT_FALSE(m_G->ReserveBatch(4, 0).vertexBuffer);
    EXPECT_TRUE(m_G->ReserveBatch(2, 0).vertexBuffer);
    vb.SetUsed(0);
    m_G->End();
    m_G->Begin();
    ib.SetUsed(ib.GetCapacity() - 2);
    EXPECT_FALSE(m_G->ReserveBatch(0, 2).indexBuffer); // one index place always stays free
    EXPECT_TRUE(m_G->ReserveBatch(0, 1).indexBuffer);
    ib.SetUsed(0);
    m_G->End();
}

TEST_F(GraphicsFixture, FullBuffersAreDrawnOutNotDropped)
{
    m_G->Begin();
    ClearScreen(0xFF000000u);
    auto& vb = *m_Renderer->GetVertexBuffer();
    const int quads = vb.GetCapacity() / 4 + 10;
    // Many small quads along the top row; the last ones arrive after a flush.
    for (int i = 0; i < quads; ++i)
        DrawImageAt(static_cast<float>(i % 60), 0.0f, 1.0f, 1.0f);
    DrawImageAt(40, 30, 4, 4);
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(Pixel(41, 31) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GraphicsFixture, RenderIntoAnImageInsideTheScreenWalk)
{
    auto image = m_Renderer->CreateBufferImage("label", 16, 16);
    ASSERT_TRUE(image);
    auto inner = image->CreateGraphics();
    ASSERT_TRUE(inner);
    EXPECT_FALSE(m_Renderer->CreateImage("plain", 4, 4)->CreateGraphics()); // not a render target

    m_G->Begin();
    ClearScreen(0xFF000000u);
    DrawImageAt(0, 0, 4, 4); // outer primitive before the nested context

    inner->Begin();
    inner->SetColor(Color(0xFF00FF00u));
    inner->FillRect(RectangleF(0, 0, 16, 8)); // top half green
    EXPECT_TRUE(inner->End());

    DrawImageAt(50, 40, 4, 4); // outer primitive after it
    EXPECT_TRUE(m_G->End());
    EXPECT_EQ(Pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Pixel(51, 41) & 0xFFFFFF, 0xFFFFFFu);

    ASSERT_TRUE(image->LockFirstFrame());
    auto data = image->GetFirstFrame()->GetImageData();
    EXPECT_EQ(*data->PixelAddress(5, 2), 0xFF00FF00u);
    EXPECT_EQ(*data->PixelAddress(5, 12) >> 24, 0u);
    image->UnlockFirstFrame();
}

TEST_F(GraphicsFixture, ClippedPolygonsAndFilledShapes)
{
    m_G->Begin();
    ClearScreen(0xFF000000u);
    // A diamond clip cuts an axis-aligned quad into a polygon: a fan of n - 2 triangles.
    Quad diamond(RectangleF(10, 10, 20, 20));
    Matrix3x3 turn;
    turn.SetTransform(PointF(20, 20), 0, 0, 0.785398f, 1, 1, 0, 0);
    diamond.Transform(turn);
    m_G->PushClip(diamond);
    DrawImageAt(10, 10, 20, 20);
    m_G->PopClip();
    ASSERT_EQ(m_G->GetBatchCount(), 2);
    const VertexBufferSlice& fan = m_G->GetBatch(1);
    EXPECT_GE(fan.vertexCount, 4u);
    EXPECT_EQ(fan.indexCount, 3 * (fan.vertexCount - 2));

    // Filled and outlined quads in the current colour.
    m_G->SetColor(Color(0xFF00FF00u));
    m_G->SetDrawMode(GraphicsSettings::DrawColor);
    m_G->SetCurrentQuad(std::make_shared<Quad>(RectangleF(40, 30, 8, 8)), true);
    m_G->Draw();
    m_G->SetColor(Color(0xFFFF0000u));
    m_G->SetDrawMode(GraphicsSettings::DrawLines);
    m_G->SetClipRect(RectangleF(2, 30, 10, 10));
    m_G->Draw();
    ASSERT_TRUE(m_G->End());
    EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu); // inside the diamond
    EXPECT_EQ(Pixel(11, 11) & 0xFFFFFF, 0u);        // a corner the diamond cuts away
    EXPECT_EQ(Pixel(44, 34) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(6, 35) & 0xFFFFFF, 0u); // the outline leaves the inside alone
    bool edgeDrawn = false;
    for (int x = 1; x <= 3 && !edgeDrawn; ++x)
        edgeDrawn = (Pixel(x, 35) & 0xFFFFFF) == 0xFF0000u;
    EXPECT_TRUE(edgeDrawn);
}

TEST_F(GraphicsFixture, TexturesFilledOnAnotherThreadAreUploadedHere)
{
    std::shared_ptr<ImageData> texture;
    std::thread loader([&] {
        texture = m_Renderer->CreateImageData("background", 4, 4, false);
        Fill(texture, 0xFF0000FFu);
    });
    loader.join();
    ASSERT_TRUE(texture);
    m_Frame = std::make_shared<ImageFrame>(0, 0, 4, 4, 0.0f, 0.0f, texture, texture->GetTextureWidth(),
                                           texture->GetTextureHeight());
    m_G->Begin();
    DrawImageAt(30, 20, 4, 4);
    ASSERT_TRUE(m_G->End());
    EXPECT_EQ(Pixel(31, 21) & 0xFFFFFF, 0x0000FFu);
    // Released on another thread, its texture waits for the next scene here.
    m_Frame.reset();
    m_G->Reset();
    auto fillFrame = [this] {
        m_G->Begin();
        m_G->SetColor(Color(0xFF000000u));
        m_G->FillRect(RectangleF(30, 20, 4, 4));
        EXPECT_TRUE(m_G->End());
    };
    fillFrame(); // the renderer lets go of the texture it bound last
    std::weak_ptr<ImageData> gone = texture;
    std::thread unloader([&] { texture.reset(); });
    unloader.join();
    EXPECT_TRUE(gone.expired());
    fillFrame();
    EXPECT_EQ(Pixel(31, 21) & 0xFFFFFF, 0u);
}
