// The particle kit: effect file framing, deterministic simulation, the
// emitter's life and what it hands its device.
#include "engine/platform/Log.h"
#include "engine/platform/particles/ParticleKit.h"
#include "tests/support/ParticleFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ParticleKit;

namespace {

// Serves a byte vector through IFileIO so the kit can load effects from memory. Write accepts
// nothing.
class VectorFile : public IFileIO {
public:
    explicit VectorFile(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    int Read(void* destination, int n) override
    {
        // Reads what remains up to n and never less than zero. For example, with 10 bytes at
        // position 8, a read of 4 gives 2. The framing cases expect these short counts in their
        // error text.
        const int count = std::max(0, std::min(n, static_cast<int>(m_Bytes.size()) - m_Position));
        if (count > 0)
            std::memcpy(destination, m_Bytes.data() + m_Position, static_cast<size_t>(count));
        m_Position += count;
        return count;
    }
    int Write(const void*, int) override { return 0; }
    int Seek(int offset, int origin) override
    {
        const int size = static_cast<int>(m_Bytes.size());
        // Origin 0 counts from the start, 1 from the current position, and any other value counts
        // offset back from the end. For example, size 10 with Seek(3, 2) gives 7.
        m_Position = origin == 0 ? offset : origin == 1 ? m_Position + offset : size - offset;
        // Clamping keeps the position inside [0, size], so later reads can never index outside the
        // vector.
        m_Position = std::clamp(m_Position, 0, size);
        return m_Position;
    }
    int Tell() override { return m_Position; }

private:
    std::vector<uint8_t> m_Bytes;
    int m_Position = 0;
};

// Embedded test images: width, height, then 0xAABBGGRR pixels.
std::vector<uint8_t> RawImage(int width, int height, uint32_t pixel)
{
    // The byte layout is two int32 dimensions followed by one int32 per pixel. A 2x2 image takes 8
    // + 16 = 24 bytes.
    test::EffectBytes b;
    b.I32(width);
    b.I32(height);
    for (int i = 0; i < width * height; ++i)
        b.I32(static_cast<int32_t>(pixel));
    return b.data;
}

// Acts as the library's image decoder for RawImage data, and accepts nothing else.
bool DecodeRaw(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& width, int& height)
{
    if (size < 8)
        return false;
    std::memcpy(&width, data, 4);
    std::memcpy(&height, data + 4, 4);
    // The size must match the dimensions exactly. The size_t products keep large dimensions from
    // overflowing int. This is what refuses the framing case that patches a frame value to 999.
    if (width <= 0 || height <= 0 || size != 8 + size_t(width) * size_t(height) * 4)
        return false;
    pixels.resize(size_t(width) * size_t(height));
    std::memcpy(pixels.data(), data + 8, pixels.size() * 4);
    return true;
}

// Notes every call the kit makes.
class RecordingDevice : public IDevice {
public:
    // Keeps the first pixel so a test can tell which bitmap a texture was made from.
    struct Texture : ITexture {
        int width, height;
        uint32_t first;
        Texture(int w, int h, uint32_t p) : width(w), height(h), first(p) {}
    };
    struct Buffer : IVertexBuffer {
        std::vector<uint8_t> bytes;
        bool Write(int offset, const void* source, int size) override
        {
            // A write that would run outside the allocated bytes is refused with false and copies
            // nothing.
            if (offset < 0 || size_t(offset) + size_t(size) > bytes.size())
                return false;
            std::memcpy(bytes.data() + offset, source, size_t(size));
            return true;
        }
    };
    struct Indices : IIndexBuffer {
        std::vector<uint16_t> indices;
        uint16_t* GetData() override { return indices.data(); }
    };

    int SetRenderState(int state, int value) override
    {
        calls.push_back("state " + std::to_string(state) + " " + std::to_string(value));
        return 1;
    }
    int SetBlend(int a, int b) override
    {
        calls.push_back("blend " + std::to_string(a) + " " + std::to_string(b));
        return 1;
    }
    int CreateVertexBuffer(IVertexBuffer** out, int count, int vertexSize, int) override
    {
        auto* buffer = new Buffer;
        // Allocates count * vertexSize bytes, which DrawQuads later reads back as Vertex records.
        buffer->bytes.resize(size_t(count) * size_t(vertexSize));
        *out = buffer;
        return 1;
    }
    int CreateIndexBuffer(IIndexBuffer** out, int count, int) override
    {
        auto* buffer = new Indices;
        buffer->indices.resize(size_t(count));
        *out = buffer;
        return 1;
    }
    int CreateTexture(ITexture** out, const Bitmap& bitmap) override
    {
        *out = new Texture(bitmap.width, bitmap.height, bitmap.pixels[0]);
        ++textures;
        return 1;
    }
    int CreateBitmap(Bitmap** out, const uint32_t* pixels, int width, int height, int flags) override
    {
        *out = new Bitmap{pixels, width, height, flags};
        return 1;
    }
    int SetTexture(int, ITexture* texture) override
    {
        calls.push_back(texture ? "texture" : "no texture");
        return 1;
    }
    int DrawQuads(IVertexBuffer* vertices, int quadCount, IIndexBuffer*) override
    {
        calls.push_back("quads " + std::to_string(quadCount));
        auto* buffer = static_cast<Buffer*>(vertices);
        // Each quad has four vertices, read from the buffer's start: 3 quads give 12 vertices.
        drawn.resize(size_t(quadCount) * 4);
        std::memcpy(drawn.data(), buffer->bytes.data(), drawn.size() * sizeof(Vertex));
        // allDrawn grows over every DrawQuads call, so a render split across several calls can
        // still be counted whole.
        allDrawn.insert(allDrawn.end(), drawn.begin(), drawn.end());
        return 1;
    }

    std::vector<std::string> calls;
    std::vector<Vertex> drawn;    // by the last DrawQuads
    std::vector<Vertex> allDrawn; // by every DrawQuads
    int textures = 0;
};

// Owns a Library and the file it loads, and destroys the file when the test ends.
struct Loaded {
    Library library;
    IFile* file = nullptr;
    // The seed is passed to the Library; TheSameSeedGivesTheSameParticles varies it to compare
    // simulations.
    explicit Loaded(uint32_t seed = 0x2545F491u) : library(&DecodeRaw, seed) {}
    ~Loaded()
    {
        if (file)
            file->Destroy();
    }
    bool Load(const std::vector<uint8_t>& bytes)
    {
        // io is a local, so it lives only for this LoadFile call.
        VectorFile io(bytes);
        file = library.LoadFile(io);
        return file != nullptr;
    }
};

// Destroys its emitter at scope end. Tests declare it after Loaded, so it is destroyed before the
// file.
struct EmitterHandle {
    IEmitter* emitter;
    explicit EmitterHandle(IEmitter* e) : emitter(e) {}
    ~EmitterHandle()
    {
        if (emitter)
            emitter->Destroy();
    }
    IEmitter* operator->() const { return emitter; }
};

// Time advances before the calls, so Prepare and Move both see the end of the step. x and y are
// the emitter's new place.
void Step(IEmitter& emitter, float& time, float dt, float x = 0.0f, float y = 0.0f)
{
    time += dt;
    emitter.Prepare(time, dt);
    emitter.Move(time, dt, x, y, 0.0f, true);
}

std::vector<uint8_t> GoodFile()
{
    // Builds one 2x2 image and one emitter with the spec's defaults. The framing cases patch or
    // cut copies of it.
    return test::MakeEffect({RawImage(2, 2, 0xFF0000FFu)}, {test::EmitterSpec()});
}

class ParticleKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Entries are joined with newlines into one string, so tests can check for a message with
        // find.
        m_Sink = Ov2::Platform::SetLogSink([this](const std::string& entry) { log += entry + "\n"; });
    }
    void TearDown() override { Ov2::Platform::SetLogSink(m_Sink); }

    std::string log;

private:
    Ov2::Platform::LogSink m_Sink;
};

} // namespace

// Each case loads a patched, cut or extended copy of the good file. An empty error means it must
// load; otherwise loading must fail with an error that starts with the given text.
TEST_F(ParticleKitTest, FramingOfEffectFiles)
{
    const std::vector<uint8_t> good = GoodFile();
    // Returns a copy of the good file with one int32 overwritten at the given offset.
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        test::PutI32(bytes, offset, value);
        return bytes;
    };
    // Keeps only the first size bytes.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error; // empty: loads
    };
    const Case cases[] = {
        {"good", good, ""},
        {"wrong ID", patched(0, 0x4F525950), "Invalid .ovfx file ID"},
        {"old version", patched(test::kVersionOffset, 0x23FFF),
         "File was saved using an old effect editor. Please update this .ovfx file."},
        {"new version", patched(test::kVersionOffset, 0x24001),
         "File was saved using a newer effect editor. Please use the kit of the same release."},
        {"cut in the ID", cut(2), "Effect file read error: cannot read 4 bytes, 2 read"},
        {"cut in the version", cut(6), "Effect file read error: cannot read 4 bytes, 2 read"},
        {"cut in the shapes", cut(test::kShapeOffset + 5), "Effect file read error: cannot read 4 bytes, 1 read"},
        {"cut in the image", cut(test::kImageSectionOffset + 20), "Invalid or corrupted .ovfx file"},
        {"cut in a curve", cut(good.size() / 2 + 40), "Invalid or corrupted .ovfx file: a count of 1 records does not fit"},
        {"cut in the trailer", cut(good.size() - 1), "Effect file read error: cannot read 4 bytes, 3 read"},
        {"empty", {}, "Effect file read error: cannot read 4 bytes, 0 read"},
        {"a trailing byte", trailing, "Invalid or corrupted .ovfx file: 1 bytes after the end"},
        {"a shape record", patched(test::kShapeOffset + 8, 1), "Shape records are not supported"},
        {"an image count beyond the file", patched(test::kImageSectionOffset, 0x7FFFFFFF),
         "Invalid or corrupted .ovfx file: a count of 2147483647 records does not fit"},
        {"a frame count beyond the file", patched(test::kImageSectionOffset + 4, -3),
         "Invalid or corrupted .ovfx file: a count of -3 records does not fit"},
        {"an undecodable frame", patched(test::kImageSectionOffset + 4 + 4 + 6 + 4 + 4, 999),
         "Image 'image' frame 0 is no valid image"},
    };
    for (const Case& c : cases) {
        Loaded loaded;
        const bool ok = loaded.Load(c.bytes);
        if (!*c.error) {
            EXPECT_TRUE(ok) << c.what << ": " << loaded.library.GetLastError();
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        // rfind at position 0 checks for a prefix, so any detail after the expected text is
        // allowed.
        EXPECT_EQ(loaded.library.GetLastError().rfind(c.error, 0), 0u)
            << c.what << ": " << loaded.library.GetLastError();
    }
    // Besides GetLastError, the reason for a refusal must also reach the log.
    EXPECT_NE(log.find("Shape records are not supported"), std::string::npos) << "reasons are logged";
}

TEST_F(ParticleKitTest, ParticleTypesMustNameImagesAndFramesThatExist)
{
    struct Case {
        int image;
        bool loads;
    };
    // With one image, the indices -1 and 0 load, while 1 (past the end) and -2 are refused.
    for (const Case& c : {Case{-1, true}, Case{0, true}, Case{1, false}, Case{-2, false}}) {
        test::EmitterSpec spec;
        spec.image = c.image;
        Loaded loaded;
        EXPECT_EQ(loaded.Load(test::MakeEffect({RawImage(2, 2, 0xFFFFFFFFu)}, {spec})), c.loads) << c.image;
    }
    Loaded withoutImages;
    // The default spec's image reference cannot be met by a file with no images.
    EXPECT_FALSE(withoutImages.Load(test::MakeEffect({}, {test::EmitterSpec()})));
    EXPECT_EQ(withoutImages.library.GetLastError(), "Particle type 'type' names a missing image");
}

TEST_F(ParticleKitTest, LoadingByNameReadsTheFileOrSaysItCannotOpenIt)
{
    const std::string path = test::TempPath("effect.ovfx");
    const std::vector<uint8_t> bytes = GoodFile();
    // WriteText writes the effect's bytes through a string copy of them.
    test::WriteText(path, std::string(bytes.begin(), bytes.end()));
    Library library(&DecodeRaw);
    IFile* file = library.LoadFile(path);
    ASSERT_TRUE(file) << library.GetLastError();
    EXPECT_EQ(file->GetEmitterCount(), 1);
    ASSERT_TRUE(file->GetEmitterTemplate(0));
    EXPECT_EQ(file->GetEmitterTemplate(0)->GetName(), "BURST");
    // Lookup by name and by index must return the same template object.
    EXPECT_EQ(file->GetEmitterTemplate("BURST"), file->GetEmitterTemplate(0));
    EXPECT_FALSE(file->GetEmitterTemplate(1));
    EXPECT_FALSE(file->GetEmitterTemplate("NONE"));
    EXPECT_FALSE(file->CreateEmitter("NONE"));
    file->Destroy();

    // A missing file fails, and the error names the path.
    EXPECT_FALSE(library.LoadFile(test::TempPath("missing.ovfx")));
    EXPECT_EQ(library.GetLastError(), "Unable to open .ovfx file '" + test::TempPath("missing.ovfx") + "'");
    test::WriteText(path, "OVFX");
    // A four-byte file is refused, and the logged reason names its path.
    EXPECT_FALSE(library.LoadFile(path));
    EXPECT_NE(log.find("Invalid or corrupted .ovfx file '" + path + "'"), std::string::npos) << log;
}

// The seed given to the Library decides the simulation: seed 7 twice must match exactly, and seed
// 8 must differ.
TEST_F(ParticleKitTest, TheSameSeedGivesTheSameParticles)
{
    test::EmitterSpec spec;
    spec.rate = 200.0f;
    spec.endless = true;
    auto positions = [&](uint32_t seed) {
        Loaded loaded(seed);
        EXPECT_TRUE(loaded.Load(test::MakeEffect({RawImage(2, 2, 0xFFFFFFFFu)}, {spec})));
        EmitterHandle emitter(loaded.file->CreateEmitter("BURST"));
        float time = 0.0f;
        for (int i = 0; i < 10; ++i)
            Step(*emitter.emitter, time, 0.02f, 5.0f * i, 0.0f);
        std::vector<float> out;
        for (int i = 0; i < emitter->GetParticleCount(); ++i) {
            float x, y;
            emitter->GetParticlePosition(i, x, y);
            out.push_back(x);
            out.push_back(y);
        }
        return out;
    };
    const std::vector<float> first = positions(7);
    // More than 40 floats means more than 20 particles were compared.
    EXPECT_GT(first.size(), 40u);
    EXPECT_EQ(first, positions(7));
    EXPECT_NE(first, positions(8));
}

TEST_F(ParticleKitTest, AFiniteEffectEndsActiveThenInactive)
{
    test::EmitterSpec spec; // a burst of 20 at 0, 100 ms of emitting, particles of 0.5 s
    Loaded loaded;
    ASSERT_TRUE(loaded.Load(test::MakeEffect({RawImage(2, 2, 0xFFFFFFFFu)}, {spec})));
    EmitterHandle emitter(loaded.file->CreateEmitter("BURST"));
    EXPECT_TRUE(emitter->IsActive()) << "a new emitter is about to emit";
    float time = 0.0f;
    Step(*emitter.emitter, time, 0.02f);
    EXPECT_EQ(emitter->GetParticleCount(), 20) << "the burst at time 0";
    // Until 0.45 s the burst's particles, each living 0.5 s, keep the emitter active.
    while (time < 0.45f) {
        Step(*emitter.emitter, time, 0.02f);
        EXPECT_TRUE(emitter->IsActive()) << time;
    }
    EXPECT_EQ(emitter->GetParticleCount(), 20) << "no more births after the burst";
    // Past 0.6 s every particle has outlived its 0.5 s, so none remain and the emitter is
    // inactive.
    while (time < 0.6f)
        Step(*emitter.emitter, time, 0.02f);
    EXPECT_EQ(emitter->GetParticleCount(), 0);
    EXPECT_FALSE(emitter->IsActive());
}

// With speed 0 and a life of 5 s, particles stay where they were born. A 0.1 s step from x = 0 to
// x = 100 at rate 500 yields about 50 births.
TEST_F(ParticleKitTest, AMovingEmitterLeavesParticlesAlongItsWay)
{
    test::EmitterSpec spec;
    spec.burst = 0.0f;
    spec.rate = 500.0f;
    spec.speed = 0.0f;
    spec.endless = true;
    spec.life = 5.0f;
    Loaded loaded;
    ASSERT_TRUE(loaded.Load(test::MakeEffect({RawImage(2, 2, 0xFFFFFFFFu)}, {spec})));
    EmitterHandle emitter(loaded.file->CreateEmitter("BURST"));
    float time = 0.0f;
    Step(*emitter.emitter, time, 0.02f, 0.0f, 0.0f);
    Step(*emitter.emitter, time, 0.1f, 100.0f, 0.0f);
    bool between = false;
    for (int i = 0; i < emitter->GetParticleCount(); ++i) {
        float x, y;
        ASSERT_TRUE(emitter->GetParticlePosition(i, x, y));
        EXPECT_FLOAT_EQ(y, 0.0f);
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 100.0f);
        // A particle between 20 and 80 shows that births along the step were placed along the
        // path, not only at x = 100.
        between = between || (x > 20.0f && x < 80.0f);
    }
    EXPECT_TRUE(between) << "births spread over the way, not all at its end";
}

TEST_F(ParticleKitTest, RenderSetsStateTextureAndWritesQuadsWithKitColours)
{
    test::EmitterSpec spec;
    spec.burst = 3.0f;
    spec.speed = 0.0f;
    spec.blendSource = 4;
    spec.blendDestination = 1;
    spec.useAlpha = false;
    spec.size = 10.0f;
    spec.alpha = 0.5f;
    Loaded loaded;
    RecordingDevice device;
    // Init gives the library the device before loading, and CreateDeviceObjects then makes one
    // texture for the file's one image.
    ASSERT_TRUE(loaded.library.Init(&device));
    ASSERT_TRUE(loaded.Load(test::MakeEffect({RawImage(2, 2, 0xFF0000FFu)}, {spec})));
    EXPECT_TRUE(loaded.file->CreateDeviceObjects());
    EXPECT_EQ(device.textures, 1);
    EmitterHandle emitter(loaded.file->CreateEmitter("BURST"));
    float time = 0.0f;
    Step(*emitter.emitter, time, 0.02f, 30.0f, 20.0f);
    emitter->Render();
    // The expected order is blend from the spec's 4 and 1, then state 0 with value 0, then the
    // texture, then all 3 burst particles in one DrawQuads call.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"blend 4 1", "state 0 0", "texture", "quads 3"}));
    ASSERT_EQ(device.drawn.size(), 12u);
    for (size_t i = 0; i < 4; ++i) {
        const Vertex& v = device.drawn[i];
        // The vertex colour is white with alpha 0x80 (0.5 of 255), whatever the image's pixel.
        EXPECT_EQ(v.color, 0x80FFFFFFu) << "alpha 0.5, white";
        // With speed 0, every particle sits at the emitter's place (30, 20). A 10 px square has
        // its corners 5 * sqrt(2), about 7.07, from its centre.
        EXPECT_NEAR(std::hypot(v.x - 30.0f, v.y - 20.0f), 5.0f * std::sqrt(2.0f), 0.01f) << "corners of a 10 px quad";
    }
    // Vertices 0 and 2 are opposite corners, with texture coordinates (0, ?) and (1, 1).
    EXPECT_EQ(device.drawn[0].u, 0.0f);
    EXPECT_EQ(device.drawn[2].u, 1.0f);
    EXPECT_EQ(device.drawn[2].v, 1.0f);

    // Released device objects: the emitter draws nothing, and nothing breaks.
    loaded.file->ReleaseDeviceObjects();
    // Clearing the call list shows that the Render below makes no device calls at all.
    device.calls.clear();
    emitter->Render();
    EXPECT_TRUE(device.calls.empty());
}

// No damaged file may crash the kit: every cut and every byte set to a
// hostile value either loads or is refused with a reason, and what loads
// simulates and renders.
TEST_F(ParticleKitTest, DamagedFilesNeverBreakTheKit)
{
    test::EmitterSpec spec;
    spec.rate = 30.0f;
    spec.endless = true;
    const std::vector<uint8_t> good =
        test::MakeEffect({RawImage(2, 2, 0xFFFFFFFFu)}, {spec, test::EmitterSpec()});
    RecordingDevice device;
    // A file either fails with a non-empty reason, or each of its emitters is run for five 0.05 s
    // steps, kept to at most 50000 particles, and rendered.
    auto tryLoad = [&](const std::vector<uint8_t>& bytes) {
        Loaded loaded;
        loaded.library.Init(&device);
        if (!loaded.Load(bytes)) {
            EXPECT_FALSE(loaded.library.GetLastError().empty());
            return;
        }
        loaded.file->CreateDeviceObjects();
        for (int e = 0; e < loaded.file->GetEmitterCount(); ++e) {
            EmitterHandle emitter(loaded.file->CreateEmitter(loaded.file->GetEmitterTemplate(e)->GetName()));
            float time = 0.0f;
            for (int i = 0; i < 5; ++i)
                Step(*emitter.emitter, time, 0.05f);
            EXPECT_LE(emitter->GetParticleCount(), 50000);
            emitter->Render();
        }
    };
    // Every prefix is tried, from the empty file up to one byte short of the whole.
    for (size_t size = 0; size < good.size(); ++size)
        tryLoad(std::vector<uint8_t>(good.begin(), good.begin() + long(size)));
    for (size_t at = 0; at < good.size(); ++at) {
        // Each byte in turn is set to three values, so the file is loaded three times per byte,
        // besides the cuts.
        for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x80)}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] = value;
            tryLoad(bytes);
        }
    }
}

// Numbers up to the largest float where an effect uses ones near 1: each is
// read into its documented range, so emitters keep emitting, every
// particle is drawn at a finite place, and no conversion is undefined.
TEST_F(ParticleKitTest, HostileNumbersAreReadIntoTheirRanges)
{
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::function<void(test::EmitterSpec&)> change;
        float dt;
        int firstStepParticles; // 0: not checked
    };
    // Each case changes one setting of an endless emitter at rate 100 with three frames. Long
    // steps (dt 2.0) apply where the rate, speed or gravity would build up over time.
    const Case cases[] = {
        {"a frame rate of 1.5e19", [](test::EmitterSpec& s) { s.frameRate = 1.5e19f; }, 0.05f, 0},
        {"the largest frame rate", [&](test::EmitterSpec& s) { s.frameRate = huge; }, 0.05f, 0},
        {"a negative frame rate", [&](test::EmitterSpec& s) { s.frameRate = -huge; }, 0.05f, 0},
        {"an infinite frame rate",
         [](test::EmitterSpec& s) { s.frameRate = std::numeric_limits<float>::infinity(); }, 0.05f, 0},
        {"the largest rate over long steps", [&](test::EmitterSpec& s) { s.rate = huge; }, 2.0f, 0},
        {"the largest speed", [&](test::EmitterSpec& s) { s.speed = huge; }, 2.0f, 0},
        {"the largest gravity",
         [&](test::EmitterSpec& s) {
             s.life = 10.0f;
             s.keys[13] = {{0.0f, huge}};
         },
         2.0f, 0},
        {"the largest sizes",
         [&](test::EmitterSpec& s) {
             s.size = huge;
             s.keys[8] = {{0.0f, huge}};
         },
         0.05f, 0},
        {"Hermite alpha keys at the ends of the float",
         [&](test::EmitterSpec& s) { s.keys[20] = {{-huge, 1.0f, 1.0f, 1.0f, 2}, {huge, 0.0f, 1.0f, 1.0f, 2}}; },
         0.05f, 0},
        {"43000 bursts of a billion particles",
         [](test::EmitterSpec& s) {
             s.rate = 0.0f;
             // 43000 keys at time 0, each asking for a billion particles, must give exactly 50000
             // after the first step.
             s.keys[1] = std::vector<test::Key>(43000, test::Key{0.0f, 1.0e9f});
         },
         0.05f, 50000},
    };
    for (const Case& c : cases) {
        test::EmitterSpec spec;
        spec.burst = 0.0f;
        spec.rate = 100.0f;
        spec.endless = true;
        spec.frameCount = 3;
        c.change(spec);
        const std::vector<uint8_t> frame = RawImage(2, 2, 0xFFFFFFFFu);
        RecordingDevice device;
        Loaded loaded;
        loaded.library.Init(&device);
        ASSERT_TRUE(loaded.Load(test::MakeEffect({frame, frame, frame}, {spec})))
            << c.what << ": " << loaded.library.GetLastError();
        ASSERT_TRUE(loaded.file->CreateDeviceObjects()) << c.what;
        EmitterHandle emitter(loaded.file->CreateEmitter("BURST"));
        float time = 0.0f;
        for (int i = 0; i < 5; ++i) {
            Step(*emitter.emitter, time, c.dt);
            // Each step must leave particles, so no hostile value stops emission.
            EXPECT_GT(emitter->GetParticleCount(), 0) << c.what << ", step " << i;
            if (i == 0 && c.firstStepParticles) {
                EXPECT_EQ(emitter->GetParticleCount(), c.firstStepParticles) << c.what;
            }
        }
        emitter->Render();
        // A single Render must draw every live particle as four vertices, over however many
        // DrawQuads calls it takes.
        EXPECT_EQ(device.allDrawn.size(), size_t(emitter->GetParticleCount()) * 4)
            << c.what << ": every particle drawn";
        // Even with the largest values, every vertex position must remain a finite number.
        const bool finite = std::all_of(device.allDrawn.begin(), device.allDrawn.end(), [](const Vertex& v) {
            return std::isfinite(v.x) && std::isfinite(v.y);
        });
        EXPECT_TRUE(finite) << c.what;
    }
}
