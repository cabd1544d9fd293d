#pragma once
// The particle kit: loads effect files (".ovfx", see docs/particle-file.md),
// simulates their emitters on the CPU and draws them through a device that
// the host implements. The kit owns the objects it hands out; the host gives
// them back through their Destroy. Nothing throws: a failure is a null or
// false result and a logged reason (GetLastError holds the last one).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ParticleKit {

// Reads a file for the kit.
class IFileIO {
public:
    virtual ~IFileIO() = default;
    // Copies up to n bytes; the count copied.
    virtual int Read(void* destination, int n) = 0;
    virtual int Write(const void* source, int n) = 0;
    // origin 0: from the start, 1: from the position, 2: back from the end.
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
};

// A bitmap the host keeps for the kit: 32-bit pixels 0xAABBGGRR, rows
// contiguous.
struct Bitmap {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int flags = 0;
};

class IVertexBuffer {
public:
    virtual ~IVertexBuffer() = default;
    // Copies size bytes to the buffer at a byte offset; false when they do not fit.
    virtual bool Write(int offset, const void* source, int size) = 0;
};

class IIndexBuffer {
public:
    virtual ~IIndexBuffer() = default;
    virtual uint16_t* GetData() = 0;
};

class ITexture {
public:
    virtual ~ITexture() = default;
};

// One vertex of a drawn quad, as the device receives it.
struct Vertex {
    float x, y, z, w;
    uint32_t color; // 0xAABBGGRR
    float u, v;
};
static_assert(sizeof(Vertex) == 28, "kit vertices are 28 bytes");

// Render states the kit sets.
enum RenderState : int { kRenderStateUseAlpha = 0 };

// Blend factors of SetBlend.
enum BlendFactor : int {
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDestColor = 2,
    kBlendSourceColor = 3,
    kBlendSourceAlpha = 4,
    kBlendInvSourceAlpha = 5,
};

// What the kit needs of the host's graphics, in slot order. Every operation
// answers 1 for success and 0 for failure.
class IDevice {
public:
    virtual ~IDevice() = default;
    virtual int SetRenderState(int state, int value) = 0;
    virtual int SetBlend(int source, int destination) = 0;
    // The view transform; the kit draws in the host's space, so the default does nothing.
    virtual int SetTransform(const float* /*matrix4x4*/) { return 1; }
    virtual int CreateVertexBuffer(IVertexBuffer** out, int count, int vertexSize, int flags) = 0;
    virtual int CreateIndexBuffer(IIndexBuffer** out, int count, int flags) = 0;
    virtual int CreateTexture(ITexture** out, const Bitmap& bitmap) = 0;
    virtual int CreateBitmap(Bitmap** out, const uint32_t* pixels, int width, int height, int flags) = 0;
    virtual int ReleaseBitmap(Bitmap* bitmap)
    {
        delete bitmap;
        return 1;
    }
    virtual int SetTexture(int stage, ITexture* texture) = 0;
    // Texture filtering of a stage; the default keeps the host's.
    virtual int SetTextureFilter(int /*stage*/, int /*filter*/) { return 1; }
    // Draws quadCount quads of four vertices each from the start of the buffer.
    virtual int DrawQuads(IVertexBuffer* vertices, int quadCount, IIndexBuffer* indices) = 0;
    virtual int Flush() { return 1; }
};

class IEmitterTemplate {
public:
    virtual ~IEmitterTemplate() = default;
    virtual const std::string& GetName() const = 0;
};

// One running emitter. Times are seconds.
class IEmitter {
public:
    virtual void Render() = 0;
    // Moves the emitter to (x, y, z) at the end of a step of dt ending at
    // time; with interpolate, particles born during the step start along
    // the way from the previous place. Emits and advances the particles.
    virtual void Move(float time, float dt, float x, float y, float z, bool interpolate) = 0;
    // Evaluates the emitter's curves for the step of dt ending at time.
    virtual void Prepare(float time, float dt) = 0;
    // True while the emitter emits or a particle lives.
    virtual bool IsActive() const = 0;
    virtual void Destroy() = 0;

    virtual int GetParticleCount() const = 0;
    // Position of a live particle (tests and tools).
    virtual bool GetParticlePosition(int index, float& x, float& y) const = 0;

protected:
    virtual ~IEmitter() = default;
};

// One loaded effect file.
class IFile {
public:
    virtual bool CreateDeviceObjects() = 0;
    virtual void ReleaseDeviceObjects() = 0;
    virtual IEmitter* CreateEmitter(const std::string& name) = 0;
    virtual int GetEmitterCount() const = 0;
    virtual const IEmitterTemplate* GetEmitterTemplate(const std::string& name) const = 0;
    virtual const IEmitterTemplate* GetEmitterTemplate(int index) const = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~IFile() = default;
};

// Decodes embedded image data (PNG) into 0xAABBGGRR pixels.
using ImageDecoder = std::function<bool(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& width,
                                        int& height)>;

// The file ID and version the kit reads.
constexpr uint32_t kFileId = 0x5846564F; // "OVFX"
constexpr int32_t kFileVersion = 0x24000;

class Library {
public:
    explicit Library(ImageDecoder decoder = nullptr, uint32_t seed = 0x2545F491u);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    IFile* LoadFile(IFileIO& io);
    IFile* LoadFile(const std::string& fileName);
    bool Init(IDevice* device);
    void Shutdown();

    IDevice* GetDevice() const { return m_Device; }
    uint32_t GetSeed() const { return m_Seed; }
    const std::string& GetLastError() const { return m_LastError; }

private:
    IFile* Load(IFileIO& io, const std::string& fileName);
    void Fail(const std::string& reason);

    ImageDecoder m_Decoder;
    uint32_t m_Seed;
    IDevice* m_Device = nullptr;
    std::string m_LastError;
};

} // namespace ParticleKit
