// The particle kit's adapter: the memory reader, the atlas device, drawing
// the kit's quads through the drawing context, libraries and resources.
#include "GLTestRenderer.h"
#include "ImageFixtures.h"

#include "engine/core/base/Storage.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/GeometryBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/render/ParticleDevice.h"
#include "engine/render/ParticleManager.h"
#include "engine/render/ParticleMemFile.h"
#include "engine/render/ResourceParticle.h"
#include "engine/scene/Image.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"
#include "tests/support/ParticleFiles.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Ov2;

namespace {

// A PNG of colour type 6 and depth 8, every pixel the same argb value.
std::vector<uint8_t> Png(int width, int height, uint32_t argb)
{
    return Ov2::Test::EncodePng(width, height, 6, 8, std::vector<uint32_t>(size_t(width) * size_t(height), argb));
}

// Makes a folder the current one while it lives.
class InFolder {
public:
    explicit InFolder(const std::string& folder)
    {
        char cwd[4096];
        // Keeps the old folder, or "." if getcwd fails, so the destructor has somewhere to return
        // to.
        m_Previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
        // EXPECT rather than ASSERT: a failed chdir is recorded and the object is still made.
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    ~InFolder()
    {
        // Returning here keeps later tests from running in the data folder; a failure is reported,
        // since a destructor must not throw.
        if (chdir(m_Previous.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_Previous;
    }

private:
    std::string m_Previous;
};

std::vector<uint8_t> GoodEffect()
{
    // One emitter with speed 0 and one 4 x 4 white image.
    test::EmitterSpec spec;
    spec.speed = 0.0f;
    return test::MakeEffect({Png(4, 4, 0xFFFFFFFFu)}, {spec});
}

class ParticleAdapter : public ::testing::Test {
protected:
    // Each test gets a fresh manager initialised on an OpenGL test renderer, plus the device it
    // holds. Log entries are collected in log so assertion messages can print them, and the
    // previous sink is kept so TearDown can put it back.
    void SetUp() override
    {
        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        manager = std::make_shared<ParticleManager>();
        ASSERT_TRUE(manager->Init(m_Renderer));
        device = manager->GetDevice();
        m_Sink = Platform::SetLogSink([this](const std::string& entry) { log += entry + "\n"; });
    }
    void TearDown() override { Platform::SetLogSink(m_Sink); }

    // Makes a kit texture of one pixel value through the device. CreateTexture returns zero on
    // failure, which gives nullptr here; the caller deletes the result.
    ParticleKit::ITexture* Texture(int width, int height, uint32_t pixel = 0xFF0000FFu)
    {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height), pixel);
        ParticleKit::Bitmap bitmap{pixels.data(), width, height, 0};
        ParticleKit::ITexture* texture = nullptr;
        return device->CreateTexture(&texture, bitmap) ? texture : nullptr;
    }

    static std::shared_ptr<ImageFrame> FrameOf(ParticleKit::ITexture* texture)
    {
        // A texture of any other class gives no frame rather than failing.
        auto* image = dynamic_cast<ParticleImageData*>(texture);
        return image ? image->GetFrame() : nullptr;
    }

    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<ParticleManager> manager;
    std::shared_ptr<ParticleDevice> device;
    std::string log;

private:
    Platform::LogSink m_Sink;
};

} // namespace

TEST(ParticleMemFile, ReadsSeeksAndTellsWithinTheBuffer)
{
    auto buffer = std::make_shared<MemoryBuffer_t<unsigned char>>();
    std::memcpy(buffer->Allocate(10), "0123456789", 10);
    ParticleMemFile file(buffer);
    char out[16] = {};
    // Seeking to the end returns the new position, 10, which the kit uses as the file size.
    EXPECT_EQ(file.Seek(0, 2), 10);
    EXPECT_EQ(file.Tell(), 10) << "the end, as the kit asks for the size";

    struct Case {
        int offset, origin, position;
    };
    // Origin 0 counts from the start, 1 from the current position and 2 back from the end, and
    // results are clamped to 0-10. For example: 3 + 4 = 7, 10 - 2 = 8, -5 gives 0, 0 + 50 gives
    // 10, and 10 - 20 gives 0.
    const Case seeks[] = {{3, 0, 3}, {4, 1, 7}, {2, 2, 8}, {-5, 0, 0}, {50, 1, 10}, {20, 2, 0}};
    for (const Case& c : seeks) {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.position) << c.offset << " " << c.origin;
        EXPECT_EQ(file.Tell(), c.position);
    }
    file.Seek(4, 0);
    EXPECT_EQ(file.Seek(1, 3), 0) << "an unknown origin";
    EXPECT_EQ(file.Tell(), 4) << "keeps the position";

    file.Seek(6, 0);
    // From position 6 only 4 of the 8 bytes remain, so Read returns 4 and leaves the position at
    // the end, where the next read gets 0. Write returns 0.
    EXPECT_EQ(file.Read(out, 8), 4) << "only the bytes left";
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Read(out, 8), 0);
    EXPECT_EQ(file.Write("x", 1), 0);

    // A file without a buffer acts as an empty one.
    ParticleMemFile empty(nullptr);
    EXPECT_EQ(empty.Read(out, 4), 0);
    EXPECT_EQ(empty.Seek(0, 2), 0);
}

TEST_F(ParticleAdapter, BitmapsArePackedIntoSharedAtlasTextures)
{
    ParticleKit::ITexture* a = Texture(100, 50, 0x80FF0000u); // kit order: blue 0xFF, alpha 0x80
    ParticleKit::ITexture* b = Texture(100, 50);
    ASSERT_TRUE(a && b);
    // Each bitmap gets a one-pixel border. a's 100 columns at x 1 fill columns 0-101 with the
    // border, so b's border takes 102 and its pixels start at 103 on the same row.
    EXPECT_EQ(FrameOf(a)->GetX(), 1);
    EXPECT_EQ(FrameOf(a)->GetY(), 1);
    EXPECT_EQ(FrameOf(b)->GetX(), 103);
    EXPECT_EQ(FrameOf(b)->GetY(), 1);
    EXPECT_EQ(FrameOf(a)->GetImageData(), FrameOf(b)->GetImageData());
    ASSERT_EQ(device->GetAtlas().size(), 1u);
    EXPECT_EQ(FrameOf(a)->GetImageData()->GetName(), "Particle texture");

    ImageData& data = *FrameOf(a)->GetImageData();
    ASSERT_TRUE(data.Lock(true));
    // (1, 1) is a's first pixel, and (0, 1) is the border column beside it.
    EXPECT_EQ(*data.PixelAddress(1, 1), 0x800000FFu) << "red and blue swapped";
    EXPECT_EQ(*data.PixelAddress(0, 1), 0x800000FFu) << "the border repeats the edge";
    data.Unlock();

    // Sizes: up to 1022 pixels fit with their border; 1023 and empty bitmaps do not.
    struct Case {
        int width, height;
        bool made;
    };
    // 1022 plus two border pixels is 1024 and fits, while 1023 would need 1025; zero width or
    // height is refused.
    for (const Case& c : {Case{1022, 4, true}, Case{4, 1022, true}, Case{1023, 4, false}, Case{4, 1023, false},
                          Case{0, 4, false}, Case{4, 0, false}}) {
        ParticleKit::ITexture* texture = Texture(c.width, c.height);
        EXPECT_EQ(texture != nullptr, c.made) << c.width << " x " << c.height;
        // Deleting nullptr does nothing, so failed cases need no check.
        delete texture;
    }
    delete a;
    delete b;
    EXPECT_TRUE(device->GetAtlas().empty()) << "a texture without frames leaves the atlas";
}

TEST_F(ParticleAdapter, AFullTextureGetsASuccessorAndFreedFramesLeave)
{
    ParticleKit::ITexture* big = Texture(1000, 1000);
    ParticleKit::ITexture* next = Texture(100, 100);
    ASSERT_TRUE(big && next);
    // next, at 100 x 100, would need columns up to 1103 beside big or rows up to 1103 below it,
    // more than a texture holds, so a second atlas texture is started.
    EXPECT_NE(FrameOf(big)->GetImageData(), FrameOf(next)->GetImageData());
    EXPECT_EQ(FrameOf(next)->GetX(), 1);
    EXPECT_EQ(device->GetAtlas().size(), 2u);

    ParticleKit::ITexture* beside = Texture(10, 10);
    EXPECT_EQ(FrameOf(beside)->GetImageData(), FrameOf(big)->GetImageData()) << "the first texture with room";
    // big plus its border ends at column 1001, beside's border takes 1002, and its pixels start at
    // 1003.
    EXPECT_EQ(FrameOf(beside)->GetX(), 1003);
    EXPECT_EQ(FrameOf(beside)->GetY(), 1);
    delete big;
    ASSERT_EQ(device->GetAtlas().size(), 2u);
    // After big is deleted, its texture stays in the atlas while beside still has a frame there.
    EXPECT_EQ(device->GetAtlas()[0]->GetFrameCount(), 1);
    delete beside;
    ASSERT_EQ(device->GetAtlas().size(), 1u);
    delete next;
    EXPECT_TRUE(device->GetAtlas().empty());

    std::weak_ptr<Renderer> gone;
    {
        // A device with neither manager nor renderer; both weak pointers are empty.
        ParticleDevice orphan(std::weak_ptr<ParticleManager>(), gone);
        std::vector<uint32_t> pixels(4, 0u);
        ParticleKit::Bitmap bitmap{pixels.data(), 2, 2, 0};
        ParticleKit::ITexture* texture = nullptr;
        EXPECT_EQ(orphan.CreateTexture(&texture, bitmap), 0) << "no renderer, no texture";
    }
}

TEST_F(ParticleAdapter, BlendPairsChooseBlendModes)
{
    struct Case {
        int source, destination, mode;
    };
    // Pairs of kit blend factors map to engine blend modes. Of these eight, only (4, 1), (1, 1),
    // (1, 0) and (2, 0) give a nonzero mode; reversed (5, 4) and unknown 9 give 0.
    const Case cases[] = {{4, 1, 1}, {1, 1, 2}, {1, 0, 4}, {2, 0, 3}, {4, 5, 0}, {0, 0, 0}, {5, 4, 0}, {9, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParticleDevice::BlendModeFor(c.source, c.destination), c.mode) << c.source << ", " << c.destination;
}

TEST_F(ParticleAdapter, DrawQuadsWritesABatchOfTheContext)
{
    std::shared_ptr<Graphics> g = m_Renderer->GetScreenGraphics();
    g->Reset();
    ParticleKit::ITexture* texture = Texture(16, 8);
    ASSERT_TRUE(texture);
    const std::shared_ptr<ImageFrame> frame = FrameOf(texture);
    // Room for 8 kit vertices, which is two quads.
    ParticleVertexBuffer vertices(8, sizeof(ParticleKit::Vertex));
    const ParticleKit::Vertex quad[4] = {{10, 20, 0, 1, 0xFF0000FFu, 0, 0},
                                         {20, 20, 0, 1, 0xFF00FF00u, 1, 0},
                                         {20, 30, 0, 1, 0x80FF0000u, 1, 1},
                                         {10, 30, 0, 1, 0xFFFFFFFFu, 0, 1}};
    ASSERT_TRUE(vertices.Write(0, quad, sizeof(quad)));
    // 8 * 28 is the buffer's size in bytes, so 8 bytes written 4 before the end run past it and
    // the write fails.
    EXPECT_FALSE(vertices.Write(8 * 28 - 4, quad, 8)) << "past the end";

    // SetTexture returns 0 while SetGraphics has not yet bound a context.
    EXPECT_EQ(device->SetTexture(0, texture), 0) << "no context bound";
    g->Begin();
    device->SetGraphics(g);
    EXPECT_EQ(device->DrawQuads(&vertices, 0, nullptr), 1) << "no quads: nothing to do";
    // 3 quads need 12 vertices, and the buffer holds 8.
    EXPECT_EQ(device->DrawQuads(&vertices, 3, nullptr), 0) << "more quads than the buffer holds";
    ASSERT_EQ(device->SetTexture(0, texture), 1);
    EXPECT_EQ(g->GetImageFrame(), frame);
    EXPECT_EQ(g->GetDrawMode(), GraphicsSettings::DrawImage);
    GraphicsSettings state;
    // The node state shifts by 5 in x, so the vertex at kit x 10 comes out at 15.
    g->TakeNodeState(state, 5.0f, 0.0f); // the context's own position moves the quads
    g->SetImageFrame(frame);
    g->SetColor(Color(1.0f, 1.0f, 1.0f, 0.5f)); // tint: blue halved
    const uint32_t k = g->CurrentColor().ToARGB();
    // Each channel of the swapped colour times the tint's, over 256.
    auto tinted = [k](uint32_t argb) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= (((argb >> shift) & 0xFFu) * ((k >> shift) & 0xFFu) / 256u) << shift;
        return out;
    };

    const int before = g->GetBatchCount();
    // One call adds one batch of 4 vertices and 6 indices: two triangles sharing the diagonal 0-2,
    // numbered from the batch's first vertex.
    ASSERT_EQ(device->DrawQuads(&vertices, 1, nullptr), 1);
    ASSERT_EQ(g->GetBatchCount(), before + 1);
    const VertexBufferSlice& batch = g->GetBatch(before);
    EXPECT_EQ(batch.texture, frame->GetImageData());
    EXPECT_EQ(batch.vertexCount, 4u);
    EXPECT_EQ(batch.indexCount, 6u);
    const auto* out = reinterpret_cast<const Vertex*>(batch.vertexBuffer->GetData()) + batch.firstVertex;
    const auto* indices = reinterpret_cast<const uint16_t*>(batch.indexBuffer->GetData()) + batch.firstIndex;
    const uint16_t b = static_cast<uint16_t>(batch.firstVertex);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6),
              (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)}));
    // Positions are moved by the pixel-centre constant after the 5-pixel shift.
    EXPECT_FLOAT_EQ(out[0].x, 15.0f - Graphics::kPixelCentreOffset);
    EXPECT_FLOAT_EQ(out[0].y, 20.0f - Graphics::kPixelCentreOffset);
    EXPECT_EQ(out[0].color, tinted(0xFFFF0000u)) << "kit red is engine red";
    EXPECT_EQ(out[1].color, tinted(0xFF00FF00u));
    EXPECT_EQ(out[2].color, tinted(0x800000FFu)) << "kit blue is engine blue";
    EXPECT_EQ(out[2].color & 0xFFu, 0x7Fu) << "blue halved";
    // u, v map onto the frame's rectangle in the atlas.
    EXPECT_FLOAT_EQ(out[0].u, frame->GetU());
    EXPECT_FLOAT_EQ(out[0].v, frame->GetV());
    EXPECT_FLOAT_EQ(out[2].u, frame->GetU() + frame->GetUSize());
    EXPECT_FLOAT_EQ(out[2].v, frame->GetV() + frame->GetVSize());

    // Without a texture: untextured, the whole (0, 0, 1, 1) rectangle; white colours unchanged.
    g->SetColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    // Setting no texture switches the context to colour drawing.
    ASSERT_EQ(device->SetTexture(0, nullptr), 1);
    EXPECT_EQ(g->GetDrawMode(), GraphicsSettings::DrawColor);
    ASSERT_EQ(device->DrawQuads(&vertices, 1, nullptr), 1);
    const VertexBufferSlice& plain = g->GetBatch(g->GetBatchCount() - 1);
    const auto* untextured = reinterpret_cast<const Vertex*>(plain.vertexBuffer->GetData()) + plain.firstVertex;
    EXPECT_FALSE(plain.texture);
    EXPECT_EQ(untextured[0].color, 0xFFFF0000u);
    // With no frame, u and v span the whole 0-1 square, so vertex 2 has u 1.
    EXPECT_EQ(untextured[2].u, 1.0f);

    // Nothing when the colour is transparent, or an image is asked for without a frame.
    const int drawn = g->GetBatchCount();
    g->SetAlpha(0.0f);
    // Both calls report success even though nothing is added, as the unchanged batch count shows.
    EXPECT_EQ(device->DrawQuads(&vertices, 1, nullptr), 1);
    g->SetAlpha(1.0f);
    g->SetDrawMode(GraphicsSettings::DrawImage);
    EXPECT_EQ(device->DrawQuads(&vertices, 1, nullptr), 1);
    EXPECT_EQ(g->GetBatchCount(), drawn);
    device->SetGraphics(nullptr);
    g->End();
    g->Reset();
    delete texture;
}

TEST_F(ParticleAdapter, BlendingFlagFollowsAlphaModeTextureAndUseAlpha)
{
    std::shared_ptr<Graphics> g = m_Renderer->GetScreenGraphics();
    ParticleKit::ITexture* texture = Texture(4, 4);
    ASSERT_TRUE(texture);
    const std::shared_ptr<ImageData> data = FrameOf(texture)->GetImageData();
    ParticleVertexBuffer vertices(4, sizeof(ParticleKit::Vertex));
    const ParticleKit::Vertex quad[4] = {{0, 0, 0, 1, ~0u, 0, 0}, {4, 0, 0, 1, ~0u, 1, 0},
                                         {4, 4, 0, 1, ~0u, 1, 1}, {0, 4, 0, 1, ~0u, 0, 1}};
    vertices.Write(0, quad, sizeof(quad));
    struct Case {
        int mode;
        bool textureAlpha, useAlpha;
        float alpha;
        bool blending;
    };
    // Each row sets the texture's alpha flag, the blend mode, the kit's render state 0 (which maps
    // onto UseAlpha) and the context alpha, then reads whether the batch blends. In these rows,
    // modes 0 and 4 follow the texture's alpha, mode 1 follows UseAlpha, and modes 3 and 5 blend
    // only at alpha 0.5.
    const Case cases[] = {
        {0, true, false, 1.0f, true},  {0, false, true, 1.0f, false}, {4, true, false, 1.0f, true},
        {4, false, true, 1.0f, false}, {5, true, true, 1.0f, false},  {1, true, false, 1.0f, false},
        {1, false, true, 1.0f, true},  {2, true, true, 1.0f, true},   {3, true, false, 1.0f, false},
        {5, false, false, 0.5f, true}, {3, false, false, 0.5f, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset context, so flags from the previous case do not carry
        // over.
        g->Reset();
        g->Begin();
        device->SetGraphics(g);
        data->SetHasAlpha(c.textureAlpha);
        device->SetTexture(0, texture);
        g->SetBlendMode(c.mode);
        device->SetRenderState(0, c.useAlpha ? 1 : 0);
        EXPECT_EQ(((g->GetFlags() & GraphicsSettings::UseAlpha) != 0), c.useAlpha);
        g->SetAlpha(c.alpha);
        ASSERT_EQ(device->DrawQuads(&vertices, 1, nullptr), 1);
        const VertexBufferSlice& batch = g->GetBatch(g->GetBatchCount() - 1);
        EXPECT_EQ(batch.blending, c.blending) << "mode " << c.mode << " alpha " << c.alpha;
        // The blend mode reaches the batch unchanged.
        EXPECT_EQ(batch.blendMode, c.mode);
        device->SetGraphics(nullptr);
        g->End();
    }
    g->Reset();
    delete texture;
}

TEST_F(ParticleAdapter, LibrariesLoadOnceAndNeedTheirManager)
{
    const std::string path = Ov2::Test::TempPath("good.ovfx");
    Ov2::Test::WriteFile(path, GoodEffect());
    auto library = std::make_shared<ParticleLibrary>(manager);
    // Before Load, the library answers every query empty.
    EXPECT_EQ(library->GetEmitterName(0), "") << "no file yet";
    EXPECT_FALSE(library->CreateEmitter("BURST"));
    // As the calls below show, Load returns 0 on success, -1 when the library is already loaded,
    // -3 for an unreadable file or a missing copy in mode 4, and -2 without a manager.
    ASSERT_EQ(library->Load(path, 0), 0) << manager->GetLastError();
    EXPECT_EQ(library->Load(path, 0), -1) << "loaded already";
    EXPECT_EQ(library->GetEmitterName(0), "BURST");
    // Emitter indexes past the last one, or negative, give an empty name.
    EXPECT_EQ(library->GetEmitterName(1), "");
    EXPECT_EQ(library->GetEmitterName(-1), "");
    EXPECT_TRUE(library->HasEmitter("BURST"));
    EXPECT_TRUE(library->CreateEmitter("BURST"));
    EXPECT_FALSE(library->CreateEmitter("OTHER"));
    EXPECT_EQ(device->GetAtlas().size(), 1u) << "the image went into the atlas";
    // Dropping the last reference releases the library's atlas frames.
    library.reset();
    EXPECT_TRUE(device->GetAtlas().empty()) << "released with the library";

    // Other storage modes read the file here and hand the kit the memory.
    auto fromMemory = std::make_shared<ParticleLibrary>(manager);
    EXPECT_EQ(fromMemory->Load(path, 4), -3) << "no enciphered copy";
    // Five bytes with the expected start and nothing after.
    Ov2::Test::WriteFile(Ov2::Test::TempPath("bad.ovfx"), {'O', 'V', 'F', 'X', 0});
    EXPECT_EQ(std::make_shared<ParticleLibrary>(manager)->Load(Ov2::Test::TempPath("bad.ovfx"), 0), -3);
    EXPECT_EQ(std::make_shared<ParticleLibrary>(nullptr)->Load(path, 0), -2);
}

TEST_F(ParticleAdapter, ResourcesTurnLoadFailuresIntoErrorCodes)
{
    // Resource files are named relative to the data folder.
    InFolder data(Ov2::Test::TempPath(""));
    // The item declared below as Res_Good.ovfx must still load from this lower-case file.
    Ov2::Test::WriteFile(Ov2::Test::TempPath("res_good.ovfx"), GoodEffect());
    Ov2::Test::WriteFile(Ov2::Test::TempPath("res_bad.ovfx"), {'O', 'V', 'F', 'X'});
    auto factory = std::make_shared<ObjectFactory>();
    // The factory's lambda captures current by reference, so resetting current below leaves the
    // orphan item without a manager.
    std::shared_ptr<ParticleManager> current = manager;
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    factory->RegisterSharedFactory("Particle",
                                   std::make_shared<ResourceParticle::_Factory>([&current] { return current; }));
    auto resources = ResourceManager::Create(nullptr, factory);
    // With the loader thread stopped, the GetParticleLibrary calls below do the loading
    // themselves.
    resources->StopThread();
    const std::string declarations = Ov2::Test::TempPath("particles.xml");
    test::WriteText(declarations, "<r><Vector id=\"Sections\"><Section name=\"fx\">"
                                  "<Particle id=\"good\" file=\"Res_Good.ovfx\"/>"
                                  "<Particle id=\"bad\" file=\"res_bad.ovfx\"/>"
                                  "<Particle id=\"missing\" file=\"none.ovfx\"/>"
                                  "<Particle id=\"orphan\" file=\"res_good.ovfx\"/>"
                                  "</Section></Vector></r>");
    resources->AddDeclarationFile(declarations);
    resources->ReadDeclarations();
    auto section = resources->FindSection("fx");
    ASSERT_TRUE(section);

    std::shared_ptr<ParticleLibrary> good = resources->GetParticleLibrary("fx", "good");
    // On failure, the message prints the collected log and the item's error code.
    ASSERT_TRUE(good) << log << section->GetItem("good")->GetError();
    EXPECT_TRUE(good->HasEmitter("BURST"));
    struct Case {
        const char* item;
        int error;
    };
    EXPECT_FALSE(resources->GetParticleLibrary("fx", "bad"));
    EXPECT_FALSE(resources->GetParticleLibrary("fx", "missing"));
    current.reset();
    EXPECT_FALSE(resources->GetParticleLibrary("fx", "orphan")) << "no particle manager";
    // Every item counts as loaded, failed or not, and keeps its error code: -1 for good, 0 for bad
    // and orphan, 3 for the missing file.
    for (const Case& c : {Case{"good", -1}, Case{"bad", 0}, Case{"missing", 3}, Case{"orphan", 0}}) {
        auto item = section->GetItem(c.item);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->IsLoaded()) << c.item;
        EXPECT_EQ(item->GetError(), c.error) << c.item;
    }
    // An unknown item or section gives nothing.
    EXPECT_FALSE(resources->GetParticleLibrary("fx", "none"));
    EXPECT_FALSE(resources->GetParticleLibrary("nosection", "good"));
}

TEST_F(ParticleAdapter, LibrariesLoadOnTheLoaderThreadWhileTheMainThreadDraws)
{
    // Twelve files of two images each make 24 frames, plus one for the main thread's own effect.
    constexpr int kFiles = 12;
    InFolder data(Ov2::Test::TempPath(""));
    auto factory = std::make_shared<ObjectFactory>();
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    std::shared_ptr<ParticleManager> shared = manager;
    factory->RegisterSharedFactory("Particle",
                                   std::make_shared<ResourceParticle::_Factory>([shared] { return shared; }));
    std::string items;
    for (int i = 0; i < kFiles; ++i) {
        test::EmitterSpec spec;
        spec.endless = true;
        spec.rate = 50.0f;
        const std::string file = "thread" + std::to_string(i) + ".ovfx";
        // Image sizes vary with i, so the atlas packs frames of many sizes.
        Ov2::Test::WriteFile(Ov2::Test::TempPath(file), test::MakeEffect({Png(40 + i, 30, 0xFFFFFFFFu), Png(20, 20 + i, 0x80FFFFFFu)}, {spec}));
        items += "<Particle id=\"p" + std::to_string(i) + "\" file=\"" + file + "\"/>";
    }
    const std::string declarations = Ov2::Test::TempPath("threaded.xml");
    test::WriteText(declarations,
                    "<r><Vector id=\"Sections\"><Section name=\"t\">" + items + "</Section></Vector></r>");
    auto resources = ResourceManager::Create(nullptr, factory);
    resources->AddDeclarationFile(declarations);
    resources->ReadDeclarations();

    // The main thread draws an effect of its own while the loader packs the others.
    Ov2::Test::WriteFile(Ov2::Test::TempPath("main.ovfx"), GoodEffect());
    auto own = std::make_shared<ParticleLibrary>(manager);
    ASSERT_EQ(own->Load(Ov2::Test::TempPath("main.ovfx"), 0), 0);
    auto emitter = own->CreateEmitter("BURST");
    std::shared_ptr<Graphics> g = m_Renderer->GetScreenGraphics();
    // Loading of section t begins in the background; the loop keeps drawing until it finishes or
    // 2000 frames pass.
    ASSERT_TRUE(resources->startLoading("t"));
    float time = 0.0f;
    for (int frame = 0; frame < 2000 && !resources->IsLoadingDone(); ++frame) {
        time += 0.016f;
        emitter->Prepare(time, 0.016f);
        emitter->Move(time, 0.016f, 30.0f, 20.0f, 0.0f, true);
        g->Reset();
        g->Begin();
        device->SetGraphics(g);
        emitter->Render();
        device->SetGraphics(nullptr);
        g->End();
        // Reads the atlas from the main thread each frame while the loader may be adding to it.
        device->GetAtlas();
    }
    // Waits anyway, in case the 2000 frames ran out first.
    resources->WaitForLoading();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(resources->GetParticleLibrary("t", "p" + std::to_string(i))) << i;
    // Counts frames over all atlas textures: 2 × 12 loaded + 1 from main.ovfx = 25.
    int frames = 0;
    for (const auto& texture : device->GetAtlas())
        frames += texture->GetFrameCount();
    EXPECT_EQ(frames, 2 * kFiles + 1) << "every frame packed once";
    resources->StopThread();
}
