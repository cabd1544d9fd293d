// The kit's library, files and emitters.
#include "engine/platform/particles/ParticleKit.h"

#include "engine/platform/Log.h"
#include "engine/platform/particles/EffectData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ParticleKit {

namespace {

// Multiplies an angle in degrees into radians; the direction and spin curves are in degrees.
constexpr float kDegrees = 0.017453292f;

// A small deterministic generator (xorshift32) per emitter.
class Random {
public:
    // A zero state would make xorshift return zero forever, so a zero seed is replaced by a fixed
    // nonzero one.
    explicit Random(uint32_t seed) : m_State(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    // In [0, 1).
    float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    // In [-1, 1).
    float Signed() { return Unit() * 2.0f - 1.0f; }

private:
    uint32_t m_State;
};

// Gives each emitter name its own seed. It runs an FNV-1a style byte hash started from the library
// seed, so the same seed and name always replay the same particles.
uint32_t SeedFor(uint32_t librarySeed, const std::string& name)
{
    uint32_t hash = 2166136261u ^ librarySeed;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    // Spread the bits before xorshift takes over.
    hash ^= hash >> 16;
    hash *= 0x7FEB352Du;
    hash ^= hash >> 15;
    return hash;
}

// Clamps to [0, 1], scales to 0..255 and rounds, e.g. 0.5 gives 128.
uint8_t Channel(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

struct Particle {
    float x, y, vx, vy;
    float age, life;
    float size, angle, spin;
    float frameOffset;
    int type;
};

// Simulates one emitter's particles on the CPU and draws them in batches. m_Data is the shared
// EffectData whose emitter list holds m_Template, so it keeps that reference valid for the
// emitter's life.
class Emitter : public IEmitter {
public:
    Emitter(std::shared_ptr<const EffectData> data, const EmitterTemplate& tpl,
            std::weak_ptr<DeviceObjects> device, uint32_t seed)
        : m_Data(std::move(data)), m_Template(tpl), m_Device(std::move(device)), m_Random(seed)
    {
        // The sum of the shares is PickType's weight total; when it is zero or less, types are
        // picked uniformly instead.
        for (const ParticleType& type : tpl.types)
            m_TotalShare += type.share;
    }

    void Prepare(float time, float dt) override
    {
        m_Time = time;
        // A negative dt is treated as a zero step, so no particle ages backwards and no birth is
        // accumulated.
        m_Step = std::max(0.0f, dt);
        const float curveTime = CurveTime(time);
        for (int i = 0; i < kEmitterCurveCount; ++i)
            m_Values[i] = m_Template.curves[static_cast<size_t>(i)].Evaluate(curveTime, kDefaults[i]);
        m_Opacity = m_Template.opacity.Evaluate(curveTime, 1.0f);
    }

    void Move(float time, float dt, float x, float y, float, bool interpolate) override
    {
        // Lets the host call Prepare itself first without the curves being evaluated twice for the
        // same step.
        if (time != m_Time || dt != m_Step)
            Prepare(time, dt);
        // On the first Move the previous place is the current one, so interpolated births do not
        // streak in from the origin.
        if (!m_Placed) {
            m_PreviousX = x;
            m_PreviousY = y;
            m_Placed = true;
        } else {
            m_PreviousX = m_X;
            m_PreviousY = m_Y;
        }
        m_X = x;
        m_Y = y;
        // Old particles advance before births, so newborns are not moved a whole step; Emit gives
        // them their share of the step instead.
        Advance(m_Step);
        Emit(interpolate);
        // Set after Emit so that the first BirthCount still sees m_Started false and fires the
        // bursts at or before the start.
        m_Started = true;
    }

    // An emitter that has never moved counts as active, so a host does not drop it before its
    // first step.
    bool IsActive() const override { return !m_Started || IsEmitting(m_Time) || !m_Particles.empty(); }

    void Render() override
    {
        // The device objects are only borrowed. If the file released them, the lock fails and
        // nothing is drawn.
        std::shared_ptr<DeviceObjects> objects = m_Device.lock();
        if (!objects || !objects->device || !objects->vertices || m_Particles.empty())
            return;
        IDevice& device = *objects->device;
        for (size_t t = 0; t < m_Template.types.size(); ++t) {
            const ParticleType& type = m_Template.types[t];
            // A type without an image is drawn once with a null texture; a type with one takes a
            // pass per animation frame.
            const int frames = type.image >= 0 ? type.frameCount : 1;
            device.SetBlend(type.blendSource, type.blendDestination);
            device.SetRenderState(kRenderStateUseAlpha, type.useAlpha ? 1 : 0);
            for (int f = 0; f < frames; ++f) {
                ITexture* texture = nullptr;
                if (type.image >= 0) {
                    const auto& textures = objects->textures[static_cast<size_t>(type.image)];
                    const size_t index = static_cast<size_t>(type.firstFrame + f);
                    // A frame whose texture failed to load is held as null, so it is drawn
                    // untextured rather than skipped.
                    texture = index < textures.size() ? textures[index] : nullptr;
                }
                DrawFrame(*objects, type, static_cast<int>(t), f, frames, texture);
            }
        }
    }

    // The destructor is protected, so this is the only way to free an emitter; the pointer is
    // invalid afterwards.
    void Destroy() override { delete this; }

    int GetParticleCount() const override { return static_cast<int>(m_Particles.size()); }
    bool GetParticlePosition(int index, float& x, float& y) const override
    {
        if (index < 0 || index >= GetParticleCount())
            return false;
        x = m_Particles[static_cast<size_t>(index)].x;
        y = m_Particles[static_cast<size_t>(index)].y;
        return true;
    }

private:
    static constexpr float kDefaults[kEmitterCurveCount] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

    float Duration() const { return static_cast<float>(m_Template.durationMs) / 1000.0f; }

    // Endless emitters repeat their curves over the duration.
    float CurveTime(float time) const
    {
        const float duration = Duration();
        // Example: with a 2 s duration, time 5.5 reads the curves at 1.5. A finite emitter reads
        // them at the raw time.
        if (m_Template.IsEndless() && duration > 0.0f)
            return std::fmod(std::max(time, 0.0f), duration);
        return time;
    }

    bool IsEmitting(float time) const { return m_Template.IsEndless() || time < Duration(); }

    void Advance(float dt)
    {
        const float gx = m_Values[kCurveGravityX], gy = m_Values[kCurveGravityY];
        // Dead particles are removed by moving the last one into their slot without advancing i,
        // so the moved particle is still updated in this pass; order is not kept.
        for (size_t i = 0; i < m_Particles.size();) {
            Particle& p = m_Particles[i];
            p.age += dt;
            if (p.age >= p.life) {
                p = m_Particles.back();
                m_Particles.pop_back();
                continue;
            }
            // Velocity takes gravity before position takes velocity, so gravity already acts on
            // this step's move.
            p.vx += gx * dt;
            p.vy += gy * dt;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            p.angle += p.spin * dt;
            ++i;
        }
    }

    // How many particles the step from time - dt to time gives birth to.
    int BirthCount()
    {
        const float end = m_Time, start = m_Time - m_Step;
        int count = 0;
        float emitting = m_Step;
        if (!m_Template.IsEndless())
            emitting = std::clamp(Duration() - start, 0.0f, m_Step);
        // Fractional births carry over between steps. At rate 30 and a 0.1 s step, 3.0 births are
        // owed; at 0.05 s, 1.5 gives one now and 0.5 kept.
        m_Accumulated += std::max(0.0f, m_Values[kCurveRate]) * emitting;
        if (m_Accumulated >= 1.0f) {
            const float whole = std::floor(m_Accumulated);
            m_Accumulated -= whole;
            count += static_cast<int>(std::min(whole, static_cast<float>(kMaxParticles)));
        }
        // Bursts: keys whose time the step reaches (a key at 0 on the first step).
        const float duration = Duration();
        const bool wraps = m_Template.IsEndless() && duration > 0.0f;
        // For endless emitters the window is taken in wrapped curve time. Example: duration 2 and
        // times 1.9 to 2.1 give from 1.9 and to 0.1.
        const float from = wraps ? CurveTime(start) : start, to = wraps ? CurveTime(end) : end;
        for (const CurveKey& key : m_Template.curves[kCurveBurst].keys) {
            if (!m_Template.IsEndless() && key.time > duration)
                continue;
            bool reached;
            // A window that crossed the duration boundary reaches keys after from or up to to; in
            // the example, keys at 1.95 and 0.05 both fire.
            if (wraps && to < from)
                reached = key.time > from || key.time <= to;
            else
                reached = key.time > from && key.time <= to;
            // On the first step every key at or before the window start fires, which is how a
            // burst keyed at time 0 is emitted.
            if (!m_Started && key.time <= from)
                reached = true;
            if (reached)
                count = std::min(count + static_cast<int>(std::clamp(key.value, 0.0f, float(kMaxParticles))),
                                 kMaxParticles);
        }
        return count;
    }

    int PickType()
    {
        const int count = static_cast<int>(m_Template.types.size());
        // Precondition: types is not empty, which Emit checks before any call.
        if (m_TotalShare <= 0.0f)
            return static_cast<int>(m_Random.Next() % static_cast<uint32_t>(count));
        float pick = m_Random.Unit() * m_TotalShare;
        for (int t = 0; t < count; ++t) {
            pick -= m_Template.types[static_cast<size_t>(t)].share;
            if (pick < 0.0f)
                return t;
        }
        // Catches rounding that leaves pick just at or above zero after the last share.
        return count - 1;
    }

    void Emit(bool interpolate)
    {
        if (m_Template.types.empty())
            return;
        const int count = BirthCount();
        // Births stop once kMaxParticles are alive; any surplus is dropped, not deferred.
        for (int i = 0; i < count && static_cast<int>(m_Particles.size()) < kMaxParticles; ++i) {
            // Born along the way from the previous place, the later the nearer.
            const float along = interpolate ? static_cast<float>(i + 1) / static_cast<float>(count) : 1.0f;
            Particle p;
            p.type = PickType();
            // The square root of a uniform value spreads births evenly over the disc's area
            // instead of crowding the centre.
            const float radius = m_Values[kCurveRadius] * std::sqrt(m_Random.Unit());
            const float around = m_Random.Unit() * 6.2831853f;
            p.x = m_PreviousX + (m_X - m_PreviousX) * along + radius * std::cos(around);
            p.y = m_PreviousY + (m_Y - m_PreviousY) * along + radius * std::sin(around);
            // The spread is the full cone width, so the direction varies by up to half of it
            // either side.
            const float direction =
                (m_Values[kCurveDirection] + 0.5f * m_Values[kCurveSpread] * m_Random.Signed()) * kDegrees;
            const float speed = m_Values[kCurveSpeed] + m_Values[kCurveSpeedVariation] * m_Random.Signed();
            p.vx = std::cos(direction) * speed;
            p.vy = std::sin(direction) * speed;
            p.life = std::max(0.01f, m_Values[kCurveLife] + m_Values[kCurveLifeVariation] * m_Random.Signed());
            p.size = std::max(0.0f, m_Values[kCurveSize] + m_Values[kCurveSizeVariation] * m_Random.Signed());
            p.angle = m_Random.Unit() * 6.2831853f;
            p.spin = (m_Values[kCurveSpin] + m_Values[kCurveSpinVariation] * m_Random.Signed()) * kDegrees;
            p.frameOffset = m_Random.Unit();
            // A particle born early in the step has lived through the rest of it.
            p.age = (1.0f - along) * m_Step;
            p.x += p.vx * p.age;
            p.y += p.vy * p.age;
            m_Particles.push_back(p);
        }
    }

    int FrameOf(const ParticleType& type, const Particle& p, int frames) const
    {
        if (frames <= 1)
            return 0;
        // The random frameOffset gives each particle its own starting frame. Without a frame rate
        // that frame stays fixed; otherwise it advances with age.
        const float position = type.frameRate > 0.0f ? p.age * type.frameRate + p.frameOffset * frames
                                                     : p.frameOffset * frames;
        // Wrapped before the conversion: a long life at a high rate passes any int.
        return static_cast<int>(std::fmod(position, static_cast<float>(frames)));
    }

    void DrawFrame(DeviceObjects& objects, const ParticleType& type, int typeIndex, int frame, int frames,
                   ITexture* texture)
    {
        IDevice& device = *objects.device;
        bool textureSet = false;
        int quads = 0;
        for (const Particle& p : m_Particles) {
            if (p.type != typeIndex || FrameOf(type, p, frames) != frame)
                continue;
            // The texture is bound only when some particle uses this frame, so empty frames cost
            // no device call.
            if (!textureSet) {
                device.SetTexture(0, texture);
                textureSet = true;
            }
            WriteQuad(type, p, &m_Vertices[static_cast<size_t>(quads) * 4]);
            // The shared vertex buffer holds kQuadsPerDraw quads, so a full batch is flushed
            // before m_Vertices is refilled from its start.
            if (++quads == kQuadsPerDraw) {
                Submit(objects, quads);
                quads = 0;
            }
        }
        if (quads > 0)
            Submit(objects, quads);
    }

    void Submit(DeviceObjects& objects, int quads)
    {
        // If the buffer rejects the write, that batch is not drawn.
        if (objects.vertices->Write(0, m_Vertices.data(), quads * 4 * static_cast<int>(sizeof(Vertex))))
            objects.device->DrawQuads(objects.vertices, quads, objects.indices);
    }

    void WriteQuad(const ParticleType& type, const Particle& p, Vertex* out) const
    {
        // The age fraction, 0 at birth and towards 1 at death, is the input of the per-type size
        // and colour curves.
        const float life = p.age / p.life;
        const float half = 0.5f * p.size * type.size.Evaluate(life, 16.0f);
        const float c = std::cos(p.angle) * half, s = std::sin(p.angle) * half;
        // Packs 0xAABBGGRR as Vertex documents. Only alpha is scaled by the emitter's opacity
        // curve.
        const uint32_t color = uint32_t(Channel(type.alpha.Evaluate(life, 1.0f) * m_Opacity)) << 24 |
                               uint32_t(Channel(type.blue.Evaluate(life, 1.0f))) << 16 |
                               uint32_t(Channel(type.green.Evaluate(life, 1.0f))) << 8 |
                               Channel(type.red.Evaluate(life, 1.0f));
        static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            const float dx = kCorners[k][0], dy = kCorners[k][1];
            // The corners rotate by the particle angle around its centre. A positive corner
            // coordinate maps to texture coordinate 1, so (-1, -1) gets (0, 0).
            out[k] = {p.x + c * dx - s * dy, p.y + s * dx + c * dy, 0.0f, 1.0f, color,
                      kCorners[k][0] > 0 ? 1.0f : 0.0f, kCorners[k][1] > 0 ? 1.0f : 0.0f};
        }
    }

    std::shared_ptr<const EffectData> m_Data;
    const EmitterTemplate& m_Template;
    std::weak_ptr<DeviceObjects> m_Device;
    Random m_Random;
    float m_TotalShare = 0.0f;
    float m_Values[kEmitterCurveCount] = {};
    float m_Opacity = 1.0f;
    float m_Time = 0.0f;
    float m_Step = 0.0f;
    float m_Accumulated = 0.0f;
    float m_X = 0.0f, m_Y = 0.0f, m_PreviousX = 0.0f, m_PreviousY = 0.0f;
    bool m_Placed = false;
    bool m_Started = false;
    std::vector<Particle> m_Particles;
    std::vector<Vertex> m_Vertices = std::vector<Vertex>(static_cast<size_t>(kQuadsPerDraw) * 4);
};

class File : public IFile {
public:
    File(IDevice* device, uint32_t seed, std::shared_ptr<const EffectData> data)
        : m_Device(device), m_Seed(seed), m_Data(std::move(data))
    {
    }

    // Builds one texture list per image and one entry per frame, then one vertex and one index
    // buffer sized for a batch. Returns false if any part failed, yet keeps what it built.
    bool CreateDeviceObjects() override
    {
        ReleaseDeviceObjects();
        IDevice* device = m_Device;
        if (!device)
            return false;
        auto objects = std::make_shared<DeviceObjects>();
        objects->device = device;
        bool complete = true;
        for (const ImageRecord& image : m_Data->images) {
            std::vector<ITexture*> textures;
            for (const ImageFrameData& frame : image.frames) {
                ITexture* texture = nullptr;
                Bitmap* bitmap = nullptr;
                if (!frame.pixels.empty() &&
                    device->CreateBitmap(&bitmap, frame.pixels.data(), frame.width, frame.height, 0) && bitmap) {
                    if (!device->CreateTexture(&texture, *bitmap))
                        texture = nullptr;
                    device->ReleaseBitmap(bitmap);
                }
                // Failed frames stay as null entries, so firstFrame + f keeps indexing the right
                // frame for the others.
                complete = complete && texture;
                textures.push_back(texture);
            }
            objects->textures.push_back(std::move(textures));
        }
        if (!device->CreateVertexBuffer(&objects->vertices, kQuadsPerDraw * 4, sizeof(Vertex), 0))
            objects->vertices = nullptr;
        if (!device->CreateIndexBuffer(&objects->indices, kQuadsPerDraw * 6, 0))
            objects->indices = nullptr;
        if (objects->indices) {
            uint16_t* index = objects->indices->GetData();
            // Each quad becomes two triangles sharing a diagonal. Example: quad 1 gets 4, 5, 6 and
            // 4, 6, 7.
            for (int q = 0; index && q < kQuadsPerDraw; ++q) {
                const uint16_t b = static_cast<uint16_t>(q * 4);
                const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
                std::copy(quad, quad + 6, index + q * 6);
            }
        }
        // Replacing the shared objects frees the old ones once no Render holds them. Emitters keep
        // a weak reference to the objects current at their creation, so emitters made before this
        // call no longer draw.
        m_Objects = objects;
        return complete && objects->vertices && objects->indices;
    }

    void ReleaseDeviceObjects() override { m_Objects.reset(); }

    IEmitter* CreateEmitter(const std::string& name) override
    {
        const auto* tpl = static_cast<const EmitterTemplate*>(GetEmitterTemplate(name));
        if (!tpl)
            return nullptr;
        // Emitters share this file's data, so they stay usable after the file is destroyed; only
        // drawing depends on the device objects.
        return new Emitter(m_Data, *tpl, m_Objects, SeedFor(m_Seed, name));
    }

    int GetEmitterCount() const override { return static_cast<int>(m_Data->emitters.size()); }

    const IEmitterTemplate* GetEmitterTemplate(const std::string& name) const override
    {
        // A linear search; with duplicate names the first one wins.
        for (const auto& emitter : m_Data->emitters)
            if (emitter->name == name)
                return emitter.get();
        return nullptr;
    }

    const IEmitterTemplate* GetEmitterTemplate(int index) const override
    {
        if (index < 0 || index >= GetEmitterCount())
            return nullptr;
        return m_Data->emitters[static_cast<size_t>(index)].get();
    }

    void Destroy() override { delete this; }

private:
    IDevice* m_Device;
    uint32_t m_Seed;
    std::shared_ptr<const EffectData> m_Data;
    std::shared_ptr<DeviceObjects> m_Objects;
};

// Reads a file from disk for LoadFile by name.
class DiskFile : public IFileIO {
public:
    explicit DiskFile(FILE* file) : m_File(file) {}
    // The DiskFile owns the handle and closes it when it goes out of scope.
    ~DiskFile() override { std::fclose(m_File); }
    int Read(void* destination, int n) override
    {
        return n > 0 ? static_cast<int>(std::fread(destination, 1, static_cast<size_t>(n), m_File)) : 0;
    }
    // Read-only: writes always report zero bytes.
    int Write(const void*, int) override { return 0; }
    int Seek(int offset, int origin) override
    {
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        // Origin 2 negates the offset to match the interface's "back from the end". An unknown
        // origin or a failed seek returns 0; success returns the new position.
        if (origin < 0 || origin > 2 || std::fseek(m_File, origin == 2 ? -long(offset) : long(offset), whence) != 0)
            return 0;
        return Tell();
    }
    int Tell() override { return static_cast<int>(std::ftell(m_File)); }

private:
    FILE* m_File;
};

} // namespace

// Runs when the last shared owner lets go, either the file or an emitter in Render, so textures
// and buffers outlive any draw in progress.
DeviceObjects::~DeviceObjects()
{
    for (auto& frames : textures)
        for (ITexture* texture : frames)
            delete texture;
    delete vertices;
    delete indices;
}

Library::Library(ImageDecoder decoder, uint32_t seed) : m_Decoder(std::move(decoder)), m_Seed(seed) {}

Library::~Library()
{
    Shutdown();
}

bool Library::Init(IDevice* device)
{
    // Files copy this pointer when loaded, so Init must come before loading for their device
    // objects to be created; Shutdown does not affect files already loaded.
    m_Device = device;
    return device != nullptr;
}

void Library::Shutdown()
{
    m_Device = nullptr;
}

void Library::Fail(const std::string& reason)
{
    m_LastError = reason;
    Ov2::LogMessage("ParticleKit", reason);
}

IFile* Library::Load(IFileIO& io, const std::string& fileName)
{
    std::string error;
    std::shared_ptr<EffectData> data = ReadEffect(io, m_Decoder, error);
    if (!data) {
        // A stream without a file name logs the bare reader error.
        Fail(fileName.empty() ? error : "Invalid or corrupted .ovfx file '" + fileName + "': " + error);
        m_LastError = error;
        return nullptr;
    }
    // A successful load clears the previous failure, so GetLastError reflects only the latest
    // call.
    m_LastError.clear();
    return new File(m_Device, m_Seed, std::move(data));
}

IFile* Library::LoadFile(IFileIO& io)
{
    return Load(io, std::string());
}

IFile* Library::LoadFile(const std::string& fileName)
{
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        Fail("Unable to open .ovfx file '" + fileName + "'");
        return nullptr;
    }
    // The stack DiskFile closes the file once Load returns, after all reading is done.
    DiskFile io(file);
    return Load(io, fileName);
}

} // namespace ParticleKit
