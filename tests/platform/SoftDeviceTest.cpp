/*
 * Tests a software rendering device through its public calls. A fixture builds a System over one
 * made-up adapter, creates a 32 x 24 device and binds dynamic vertex and index buffers. Each test
 * then writes geometry, sets render and texture-stage state, draws, and reads pixels back from the
 * back buffer or from a render-target texture. The fixture's projection lets positions be given in
 * pixels, so expected pixels can be worked out by hand. Further tests cover device loss and reset,
 * the video memory budget, non-finite and far-off coordinates, and the mode list of the SDL-backed
 * system.
 */
#include "engine/platform/SoftDevice.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Ov2::Soft;

namespace {

// Three position floats, a packed ARGB colour and one texture coordinate pair make 12 + 4 + 8 = 24
// bytes. This must match the stride of 24 given to SetStreamSource and the 64 * 24 bytes that size
// the vertex buffer for 64 vertices.
struct Vertex24 {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// A device without a window (nothing is shown) on a 32 x 24 back buffer,
// with the projection that maps target pixels one to one.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One adapter whose XRGB 640 x 480 desktop is also its only mode is all CreateDevice is
        // given here.
        std::vector<AdapterInfo> adapters(1);
        adapters[0].desktop = {640, 480, kFormatXRGB};
        adapters[0].modes = {adapters[0].desktop};
        System system(adapters);
        PresentParams params;
        params.backBufferWidth = 32;
        params.backBufferHeight = 24;
        ASSERT_EQ(system.CreateDevice(0, params, device), kOk);
        // Row 3 holds the translation, so pixel x maps to x * 2/32 - 1 and y to 1 - y * 2/24. For
        // example x = 0 gives -1, x = 16 gives 0, x = 32 gives 1, and y = 24 gives -1 at the
        // bottom.
        Matrix4 projection;
        projection.m[0][0] = 2.0f / 32;
        projection.m[1][1] = -2.0f / 24;
        projection.m[3][0] = -1.0f;
        projection.m[3][1] = 1.0f;
        device->SetTransform(kTransformProjection, projection);
        // Room for 64 vertices of 24 bytes and 64 16-bit indices; the out-of-range draws at the
        // end of the clipping test depend on these sizes.
        ASSERT_EQ(device->CreateGeometryBuffer(64 * 24, kUsageDynamic, vertices), kOk);
        ASSERT_EQ(device->CreateGeometryBuffer(64 * 2, kUsageDynamic, indices), kOk);
        device->SetStreamSource(vertices, 24);
        device->SetIndices(indices);
        // Linear magnification is on in every test, so the exact-texel test also checks that
        // one-to-one sampling lands on texel centres and mixes in no neighbours.
        device->SetSamplerState(kSampMagFilter, kFilterLinear);
        // Argument 2 of both colour and alpha is the vertex colour, so modulating by a white,
        // opaque vertex leaves argument 1 unchanged.
        device->SetTextureStageState(kTssColorArg2, kArgDiffuse);
        device->SetTextureStageState(kTssAlphaArg2, kArgDiffuse);
        device->SetTextureStageState(kTssAlphaOp, kOpModulate);
    }
    void TearDown() override { ClearFailures(); }

    // Both buffers are rewritten on every call; with the default empty index list the index buffer
    // is still locked but nothing is copied into it.
    void Write(const std::vector<Vertex24>& v, const std::vector<uint16_t>& i = {})
    {
        Fill(*vertices, v.data(), v.size() * sizeof(Vertex24));
        Fill(*indices, i.data(), i.size() * sizeof(uint16_t));
    }

    // Replaces the start of the buffer's memory with the bytes.
    static void Fill(GeometryMemory& buffer, const void* bytes, size_t size)
    {
        void* data = nullptr;
        ASSERT_EQ(buffer.Lock(data, kLockDiscard), kOk);
        // The copy is skipped for zero bytes because an empty vector's data() may be null.
        if (size > 0)
            std::memcpy(data, bytes, size);
        buffer.Unlock();
    }

    // A rectangle as two triangles (corners with the -0.5 shift the
    // drawing context applies), written as four vertices and six indices.
    void Rect(float x, float y, float w, float h, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1)
    {
        // For Rect(5, 3, 8, 8) the corners are (4.5, 2.5) and (12.5, 10.5), which cover columns 5
        // to 12 and rows 3 to 10. Corners run clockwise on screen from top left, and the indices
        // split the quad along the 0-2 diagonal.
        Write({{x - 0.5f, y - 0.5f, 0, color, u0, v0},
               {x + w - 0.5f, y - 0.5f, 0, color, u1, v0},
               {x + w - 0.5f, y + h - 0.5f, 0, color, u1, v1},
               {x - 0.5f, y + h - 0.5f, 0, color, u0, v1}},
              {0, 1, 2, 0, 2, 3});
    }

    // Creates a one-level managed texture and fills it through the locked level. Rows are stepped
    // by the returned pitch, since a row may be longer than w * 4 bytes. The callback gives a
    // 32-bit value for each texel, so only 4-byte formats fit.
    std::shared_ptr<Texture> MakeTexture(int w, int h, Format format, std::function<uint32_t(int, int)> pixel)
    {
        std::shared_ptr<Texture> texture;
        EXPECT_EQ(device->CreateTexture(w, h, 1, kUsageNone, format, kPoolManaged, texture), kOk);
        uint8_t* pixels = nullptr;
        int pitch = 0;
        EXPECT_EQ(texture->LockLevel(0, pixels, pitch, kLockNone), kOk);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(pixels + y * pitch)[x] = pixel(x, y);
        texture->UnlockLevel(0);
        return texture;
    }

    // Reads the back buffer, not whatever target is bound, so tests that draw into a texture read
    // its surface directly instead.
    uint32_t Pixel(int x, int y) { return device->GetBackBuffer()->ReadPixel(x, y); }

    // Enables blending on every call, so a test that wants blending off must clear
    // kRsAlphaBlendEnable itself.
    void Blend(int src, int dst, int op = kBlendOpAdd)
    {
        device->SetRenderState(kRsAlphaBlendEnable, 1);
        device->SetRenderState(kRsSrcBlend, src);
        device->SetRenderState(kRsDestBlend, dst);
        device->SetRenderState(kRsBlendOp, op);
    }

    std::shared_ptr<Device> device;
    std::shared_ptr<GeometryMemory> vertices, indices;
};

// Red is x * 37 mod 256 and green is y * 53 mod 256, so each texel of the 8 x 8 texture differs
// and a shifted or filtered copy shows up. For example, Texel(1, 2) is 0xFF256A07.
uint32_t Texel(int x, int y) { return 0xFF000000u | uint32_t(x * 37 % 256) << 16 | uint32_t(y * 53 % 256) << 8 | 7u; }

} // namespace

TEST_F(DeviceFixture, OneToOneTexturedQuadCopiesTexelsExactly)
{
    auto texture = MakeTexture(8, 8, kFormatARGB, Texel);
    device->SetTexture(texture);
    device->SetTextureStageState(kTssColorOp, kOpModulate);
    // Drawn once as an indexed quad and once as a plain triangle list, which
    // goes through the general triangle path.
    for (bool indexed : {true, false}) {
        // Cleared on each pass so that pixels left by the indexed draw cannot hide a gap in the
        // list draw.
        device->Clear(0xFF000000u, 1);
        Rect(5, 3, 8, 8, 0xFFFFFFFFu);
        if (indexed) {
            ASSERT_EQ(device->DrawIndexedPrimitive(kTriangleList, 0, 0, 4, 0, 2), kOk);
        } else {
            // The four corners Rect just wrote are read back and laid out as six vertices in the
            // index order 0 1 2 0 2 3, so both passes draw the same two triangles.
            Vertex24 corners[4];
            void* data = nullptr;
            vertices->Lock(data, kLockNoOverwrite);
            std::memcpy(corners, data, sizeof corners);
            const Vertex24 list[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
            std::memcpy(data, list, sizeof list);
            vertices->Unlock();
            ASSERT_EQ(device->DrawPrimitive(kTriangleList, 0, 2), kOk);
        }
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                // Every pixel in columns 5 to 12 and rows 3 to 10 must equal the texel at its
                // offset from (5, 3), and every other pixel must keep the clear colour.
                const bool inside = x >= 5 && x < 13 && y >= 3 && y < 11;
                ASSERT_EQ(Pixel(x, y), inside ? Texel(x - 5, y - 3) : 0xFF000000u)
                    << x << "," << y << (indexed ? " indexed" : " list");
            }
    }
}

TEST_F(DeviceFixture, TrianglesSharingAnEdgeCoverEachPixelOnce)
{
    // Additive blending: a pixel covered twice would read 2.
    device->Clear(0xFF000000u, 1);
    Blend(Ov2::Soft::kBlendOne, Ov2::Soft::kBlendOne);
    device->SetTextureStageState(kTssColorOp, kOpSelectArg1);
    device->SetTextureStageState(kTssColorArg1, kArgDiffuse);
    // With select-diffuse and ONE + ONE blending, each covering adds 1 to every channel: one
    // covering reads 0x010101, two read 0x020202.
    const uint32_t one = 0xFF010101u;
    // A fan of slanted triangles around a centre off the pixel grid, and a
    // pair meeting on an exact pixel-centre diagonal.
    Write({{15.3f, 11.7f, 0, one, 0, 0},
           {2.2f, 1.1f, 0, one, 0, 0},
           {29.6f, 2.4f, 0, one, 0, 0},
           {30.1f, 22.9f, 0, one, 0, 0},
           {3.0f, 21.0f, 0, one, 0, 0},
           {2.2f, 1.1f, 0, one, 0, 0}});
    // Six vertices give four fan triangles around vertex 0. The last vertex repeats the first rim
    // vertex, so the fan closes and every inner edge is shared by two triangles.
    ASSERT_EQ(device->DrawPrimitive(kTriangleFan, 0, 4), kOk);
    int covered = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = Pixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(p == 0 || p == 0x010101) << x << "," << y << " " << std::hex << p;
            covered += p != 0;
        }
    // More than 400 of the 768 pixels must be lit, so a draw that covers nothing cannot pass the
    // per-pixel check.
    EXPECT_GT(covered, 400);

    device->Clear(0xFF000000u, 1);
    // Each diagonal pixel (k, k) lies on both triangles' shared edge and must be filled exactly
    // once. The expected square stops at 19, so the edges at 20 take no pixels.
    Write({{0, 0, 0, one, 0, 0}, {20, 0, 0, one, 0, 0}, {20, 20, 0, one, 0, 0},
           {0, 0, 0, one, 0, 0}, {20, 20, 0, one, 0, 0}, {0, 20, 0, one, 0, 0}});
    ASSERT_EQ(device->DrawPrimitive(kTriangleList, 0, 2), kOk);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Pixel(x, y) & 0xFFFFFF, x < 20 && y < 20 ? 0x010101u : 0u) << x << "," << y;
}

TEST_F(DeviceFixture, BlendAndStageModes)
{
    // Each case draws one texel colour under one vertex colour over one background and checks the
    // result, allowing 1 per channel for rounding.
    struct Case {
        const char* what;
        int src, dst, op;
        bool separateMax;
        int colorOp, colorArg1, alphaOp, alphaArg1;
        uint32_t background, vertex, texel, expected;
    };
    // In "normal", modulating gives red with alpha 0x80 * 0xFF / 255 = 0x80, about half. So red
    // becomes 0x80, blue becomes 0xFF * 0.5 = 0x7F, and alpha becomes 0x80 * 0.5 + 0xFF * 0.5 =
    // 0xBF. In "max alpha", alpha is max(0x40, 0xC0) = 0xC0, while the colour still blends by
    // 0x40.
    const Case cases[] = {
        {"normal", Ov2::Soft::kBlendSrcAlpha, Ov2::Soft::kBlendInvSrcAlpha, kBlendOpAdd, false, kOpModulate, kArgTexture, kOpModulate, kArgTexture,
         0xFF0000FFu, 0x80FFFFFFu, 0xFFFF0000u, 0xBF80007Fu},
        {"additive", Ov2::Soft::kBlendSrcAlpha, Ov2::Soft::kBlendOne, kBlendOpAdd, false, kOpModulate, kArgTexture, kOpModulate, kArgTexture,
         0xFF8080FFu, 0x80FFFFFFu, 0xFFFF0000u, 0xFFFF80FFu},
        {"add saturates", Ov2::Soft::kBlendOne, Ov2::Soft::kBlendOne, kBlendOpAdd, false, kOpModulate, kArgTexture, kOpModulate, kArgTexture,
         0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF808080u, 0xFFFFFFFFu},
        {"multiply", Ov2::Soft::kBlendDestColor, Ov2::Soft::kBlendZero, kBlendOpAdd, false, kOpModulate, kArgTexture, kOpModulate, kArgTexture,
         0xFF80FF40u, 0xFFFFFFFFu, 0xFF8080FFu, 0xFF408040u},
        {"copy", Ov2::Soft::kBlendOne, Ov2::Soft::kBlendZero, kBlendOpAdd, false, kOpModulate, kArgTexture, kOpModulate, kArgTexture, 0xFF123456u,
         0x80FFFFFFu, 0xFF406080u, 0x80406080u},
        {"max alpha", Ov2::Soft::kBlendSrcAlpha, Ov2::Soft::kBlendInvSrcAlpha, kBlendOpAdd, true, kOpModulate, kArgTexture, kOpModulate, kArgTexture,
         0xC00000FFu, 0x40FFFFFFu, 0xFFFF0000u, 0xC04000BFu},
        {"diffuse only", Ov2::Soft::kBlendOne, Ov2::Soft::kBlendZero, kBlendOpAdd, false, kOpSelectArg1, kArgDiffuse, kOpSelectArg1,
         kArgDiffuse, 0xFF000000u, 0x8020A0E0u, 0xFFFF0000u, 0x8020A0E0u},
        {"alpha only", Ov2::Soft::kBlendOne, Ov2::Soft::kBlendZero, kBlendOpAdd, false, kOpSelectArg1, kArgDiffuse, kOpModulate,
         kArgTexture, 0xFF000000u, 0xFF20A0E0u, 0x80FF0000u, 0x8020A0E0u},
    };
    // An ARGB render target keeps the alpha results.
    std::shared_ptr<Texture> target;
    // The 32 x 24 size keeps the fixture projection mapping pixels one to one on this target.
    ASSERT_EQ(device->CreateTexture(32, 24, 1, kUsageRenderTarget, kFormatARGB, kPoolDefault, target), kOk);
    device->SetRenderTarget(target->GetSurface(0));
    for (const Case& c : cases) {
        device->SetRenderState(kRsAlphaBlendEnable, 0);
        device->Clear(c.background, 1);
        Blend(c.src, c.dst, c.op);
        device->SetRenderState(kRsSeparateAlphaBlendEnable, c.separateMax ? 1 : 0);
        // Max is set as the alpha op in every case, but the expected values show it applies only
        // where separate alpha blending is on. The other cases blend alpha with the colour
        // factors.
        device->SetRenderState(kRsBlendOpAlpha, kBlendOpMax);
        device->SetTextureStageState(kTssColorOp, c.colorOp);
        device->SetTextureStageState(kTssColorArg1, c.colorArg1);
        device->SetTextureStageState(kTssAlphaOp, c.alphaOp);
        device->SetTextureStageState(kTssAlphaArg1, c.alphaArg1);
        // The lambda runs only inside MakeTexture, so its reference to c is used only while c is
        // live.
        device->SetTexture(MakeTexture(4, 4, kFormatARGB, [&c](int, int) { return c.texel; }));
        Rect(2, 2, 4, 4, c.vertex);
        ASSERT_EQ(device->DrawIndexedPrimitive(kTriangleList, 0, 0, 4, 0, 2), kOk);
        // Pixel (3, 3) lies well inside the rectangle, which covers 2 to 5, away from its edges.
        const uint32_t got = target->GetSurface(0)->ReadPixel(3, 3);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expected >> shift & 0xFF), 1)
                << c.what << std::hex << " got " << got;
    }
}

TEST_F(DeviceFixture, XRGBReadsAsOpaque)
{
    // A texture without alpha modulates as opaque; a target without alpha
    // reads 255 as destination alpha.
    device->SetTexture(MakeTexture(4, 4, kFormatXRGB, [](int, int) { return 0x00FF8040u; }));
    device->SetTextureStageState(kTssColorOp, kOpModulate);
    device->SetTextureStageState(kTssAlphaArg1, kArgTexture);
    Blend(Ov2::Soft::kBlendOne, Ov2::Soft::kBlendZero);
    Rect(0, 0, 4, 4, 0x80FFFFFFu);
    device->DrawIndexedPrimitive(kTriangleList, 0, 0, 4, 0, 2);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF8040u) << "the back buffer reads opaque";

    std::shared_ptr<Texture> target;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, kUsageRenderTarget, kFormatXRGB, kPoolDefault, target), kOk);
    device->SetRenderTarget(target->GetSurface(0));
    device->Clear(0x00000000u, 1);
    // With DestAlpha as the source factor, an XRGB target that read its cleared alpha of 0 would
    // give black. Getting the full colour shows that destination alpha reads as 255.
    Blend(Ov2::Soft::kBlendDestAlpha, Ov2::Soft::kBlendZero);
    // The XRGB texture from the first half is still bound, so the expected colour is its 0xFF8040.
    Rect(0, 0, 4, 4, 0xFFFFFFFFu);
    device->DrawIndexedPrimitive(kTriangleList, 0, 0, 4, 0, 2);
    // The projection still maps 32 x 24: the rectangle covers pixel (0, 0).
    EXPECT_EQ(target->GetSurface(0)->ReadPixel(0, 0), 0xFFFF8040u);
}

TEST_F(DeviceFixture, LostDeviceDrawsNothingUntilReset)
{
    device->Clear(0xFF0000FFu, 1);
    // After the loss, Clear and draws still return kOk, but the pixel keeps the blue clear from
    // before the loss.
    device->SimulateLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), kDeviceLost);
    device->Clear(0xFFFF0000u, 1);
    Rect(0, 0, 8, 8, 0xFFFFFFFFu);
    device->SetTextureStageState(kTssColorOp, kOpSelectArg1);
    device->SetTextureStageState(kTssColorArg1, kArgDiffuse);
    EXPECT_EQ(device->DrawIndexedPrimitive(kTriangleList, 0, 0, 4, 0, 2), kOk);
    EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(device->Present(), kDeviceLost);
    std::shared_ptr<Texture> target;
    // Default-pool resources cannot be created while the device is lost.
    EXPECT_NE(device->CreateTexture(8, 8, 1, kUsageRenderTarget, kFormatARGB, kPoolDefault, target), kOk);
    EXPECT_NE(device->Reset(device->GetPresentParams()), kOk) << "not resettable yet";

    // Moves the device from lost to not-reset. Only then does Reset succeed, and it can change the
    // back buffer's size, here from 32 to 40 wide.
    device->MakeResettable();
    EXPECT_EQ(device->TestCooperativeLevel(), kDeviceNotReset);
    PresentParams bigger = device->GetPresentParams();
    bigger.backBufferWidth = 40;
    ASSERT_EQ(device->Reset(bigger), kOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kOk);
    EXPECT_EQ(device->GetBackBuffer()->GetWidth(), 40);
    EXPECT_EQ(device->Present(), kOk);
}

TEST_F(DeviceFixture, VideoMemoryBudget)
{
    // The budget is 16384 bytes. The 64 x 32 ARGB target takes 8192, so a 64 x 33 texture needing
    // 8448 more goes over. A 64 x 64 texture needs exactly 16384 and fits once a is released, so
    // the limit is inclusive and managed textures count too.
    device->SetVideoMemoryBudget(64 * 64 * 4);
    std::shared_ptr<Texture> a, b, system;
    EXPECT_EQ(device->CreateTexture(64, 32, 1, kUsageRenderTarget, kFormatARGB, kPoolDefault, a), kOk);
    EXPECT_EQ(device->CreateTexture(64, 33, 1, kUsageNone, kFormatARGB, kPoolManaged, b), kOutOfVideoMemory);
    EXPECT_FALSE(b);
    EXPECT_EQ(device->CreateTexture(256, 256, 1, kUsageNone, kFormatARGB, kPoolSystemMemory, system), kOk)
        << "system memory is not video memory";
    // Dropping the only reference returns the target's bytes; a usage of 0 also shows the
    // system-memory texture was never counted.
    a.reset();
    EXPECT_EQ(device->GetVideoMemoryUsed(), 0);
    EXPECT_EQ(device->CreateTexture(64, 64, 1, kUsageNone, kFormatARGB, kPoolManaged, b), kOk);
}

TEST_F(DeviceFixture, BadCoordinatesDrawNothingAndPrimitivesAreClipped)
{
    device->Clear(0xFF000000u, 1);
    device->SetTextureStageState(kTssColorOp, kOpSelectArg1);
    device->SetTextureStageState(kTssColorArg1, kArgDiffuse);
    device->SetRenderState(kRsAlphaBlendEnable, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Write({{nan, 0, 0, 0xFFFFFFFFu, 0, 0}, {10, 0, 0, 0xFFFFFFFFu, 0, 0}, {0, 10, 0, 0xFFFFFFFFu, 0, 0},
           {-1e30f, 0, 0, 0xFFFFFFFFu, 0, 0}, {inf, 5, 0, 0xFFFFFFFFu, 0, 0}, {0, 1e9f, 0, 0xFFFFFFFFu, 0, 0}});
    EXPECT_EQ(device->DrawPrimitive(kTriangleList, 0, 2), kOk);
    EXPECT_EQ(device->DrawPrimitive(kLineStrip, 3, 2), kOk);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Pixel(x, y), 0xFF000000u);
    // Reaching far past every side fills the target and nothing else.
    Write({{-500, -500, 0, 0xFFFFFFFFu, 0, 0}, {900, -500, 0, 0xFFFFFFFFu, 0, 0}, {-500, 900, 0, 0xFFFFFFFFu, 0, 0}});
    EXPECT_EQ(device->DrawPrimitive(kTriangleList, 0, 1), kOk);
    EXPECT_EQ(Pixel(31, 0), 0xFFFFFFFFu);
    // A draw past the end of the buffers is refused or skipped, never read.
    EXPECT_EQ(device->DrawPrimitive(kTriangleList, 60, 10), kOk);
    // The plain draw asks for vertices 60 to 89 of 64 and still returns kOk. The indexed draw asks
    // for indices 60 to 89 of 64 and is refused.
    EXPECT_NE(device->DrawIndexedPrimitive(kTriangleList, 0, 0, 4, 60, 10), kOk);
}

TEST(SoftSystem, SDLAdaptersListUsableModesOnce)
{
    // Needs a real SDL video subsystem, unlike the fixture's made-up adapter.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    auto system = System::Open();
    ASSERT_TRUE(system);
    ASSERT_GE(system->GetAdapterCount(), 1);
    DisplayModeInfo desktop;
    ASSERT_EQ(system->GetAdapterDisplayMode(0, desktop), kOk);
    EXPECT_EQ(BytesPerPixel(desktop.format), 4) << "32-bit desktops report 24 bits per pixel";
    const auto modes = system->EnumAdapterModes(0, desktop.format);
    ASSERT_FALSE(modes.empty());
    bool listsDesktop = false;
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_GT(modes[i].width, 0);
        EXPECT_GT(modes[i].height, 0);
        listsDesktop = listsDesktop || (modes[i].width == desktop.width && modes[i].height == desktop.height);
        // Each mode is compared with every earlier one by width and height only, so any other
        // field is ignored when judging duplicates.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(modes[i].width == modes[j].width && modes[i].height == modes[j].height);
    }
    EXPECT_TRUE(listsDesktop);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
