#pragma once
// The software graphics device: adapters (SDL displays), a device that draws
// triangles and lines into 32-bit surfaces on the CPU and presents its back
// buffer through an SDL renderer, textures, surfaces and geometry buffers.
//
// Rasterisation: pixel centres lie on integer coordinates, triangles follow
// the top-left fill rule, colours are interpolated per pixel, textures are
// sampled bilinearly with texel centres at (i + 0.5) / size and clamped to
// the edge. Faces are never culled.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace Ov2::Soft {

enum Result {
    kOk = 0,
    kFailed,
    kInvalidCall,
    kDeviceLost,     // lost; not yet resettable
    kDeviceNotReset, // lost and ready for Reset
    kOutOfVideoMemory,
};

enum Format {
    kFormatUnknown = 0,
    kFormatARGB,     // 32 bits, alpha in the top byte
    kFormatXRGB,     // 32 bits, top byte unused (reads as 255)
    kFormatRGB565,   // 16 bits (display modes only)
    kFormatPalette8, // 8 bits palettised (display modes only)
};

enum Pool { kPoolDefault, kPoolManaged, kPoolSystemMemory };

enum Usage : unsigned { kUsageNone = 0, kUsageRenderTarget = 1, kUsageDynamic = 2, kUsageWriteOnly = 4,
                        kUsageSoftwareProcessing = 8 };

enum LockFlags : unsigned { kLockNone = 0, kLockReadOnly = 1, kLockDiscard = 2, kLockNoOverwrite = 4 };

// Operations a test can make fail (see FailNext).
enum Operation {
    kOpLoadLibrary,
    kOpFindEntryPoint,
    kOpCreateSystem,
    kOpReadDisplay,
    kOpReadDesktopMode,
    kOpReadCaps,
    kOpReadIdentifier,
    kOpCreateDevice,
    kOpCreateTexture,
    kOpCreateSurface,
    kOpCreateBuffer,
    kOpLock,
    kOpUnlock,
    kOpUpdate,
    kOpReadBack,
    kOpClear,
    kOpDraw,
    kOpReset,
    kOpPresent,
    kOpCount
};

// Makes count calls of the operation fail (count < 0: every call until
// ClearFailures), after skip calls that succeed.
void FailNext(Operation op, int count = 1, int skip = 0);
void ClearFailures();
// Consumes one planned failure of the operation; true when it must fail.
bool ShouldFail(Operation op);

// The pixels of a one-pixel line from (x0, y0) to (x1, y1), with pixel
// centres on integer coordinates: along the longer axis from the start's
// pixel up to, not including, the end's, so a closed line strip covers each
// corner once. pixel(x, y, t) receives t from 0 at the start to 1 at the end.
template <class PixelFunction>
void ForEachLinePixel(float x0, float y0, float x1, float y1, PixelFunction&& pixel)
{
    auto roundHalfUp = [](float v) {
        const float f = v + 0.5f;
        const int i = static_cast<int>(f);
        return f < 0.0f && static_cast<float>(i) != f ? i - 1 : i;
    };
    const float dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const float length = xMajor ? dx : dy;
    // Nothing for a point, NaN or a line far beyond any target.
    if (length == 0.0f || !(length == length) || length > 1e7f || length < -1e7f)
        return;
    const float start = xMajor ? x0 : y0;
    const int first = roundHalfUp(start), last = roundHalfUp(xMajor ? x1 : y1);
    const int step = last >= first ? 1 : -1;
    for (int i = first; i != last; i += step) {
        float t = (static_cast<float>(i) - start) / length;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const int j = roundHalfUp(xMajor ? y0 + dy * t : x0 + dx * t);
        if (xMajor)
            pixel(i, j, t);
        else
            pixel(j, i, t);
    }
}

struct DisplayModeInfo {
    int width = 0;
    int height = 0;
    Format format = kFormatUnknown;
};

int BytesPerPixel(Format format);

// The device is part of the program; these answer false only when a test
// planned the failure of loading it or of finding its entry point.
bool LibraryPresent();
bool EntryPointPresent();

struct Capabilities {
    int maxTextureWidth = 4096;
    int maxTextureHeight = 4096;
    bool powerOfTwoOnly = false;
    bool squareOnly = false;
    bool separateAlphaBlend = true;
    bool hardwareTransform = true;
    // 32-bit ARGB textures can be render targets.
    bool argbRenderTargets = true;
};

struct AdapterInfo {
    std::string identifier;
    DisplayModeInfo desktop;
    std::vector<DisplayModeInfo> modes;
    Capabilities caps;
    // The SDL display behind the adapter (-1: none, as for injected ones).
    int display = -1;
};

// A 2-D array of 32-bit pixels (0xAARRGGBB) with a lock.
class Surface {
public:
    Surface(int width, int height, Format format, Pool pool, bool renderTarget);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    Format GetFormat() const { return m_Format; }
    Pool GetPool() const { return m_Pool; }
    bool IsRenderTarget() const { return m_RenderTarget; }
    int GetPitch() const { return m_Width * 4; }
    bool IsLocked() const { return m_Locked; }
    // The device's lock, taken by Lock and Unlock.
    void SetMutex(std::shared_ptr<std::recursive_mutex> mutex) { m_Mutex = std::move(mutex); }

    // The pixel address and the pitch in bytes; fails when already locked.
    Result Lock(uint8_t*& pixels, int& pitch, unsigned flags);
    Result Unlock();

    // Direct access for the device (under its lock).
    uint32_t* Row(int y) { return m_Pixels.data() + static_cast<size_t>(y) * m_Width; }
    const uint32_t* Row(int y) const { return m_Pixels.data() + static_cast<size_t>(y) * m_Width; }
    uint32_t* Pixels() { return m_Pixels.data(); }
    // Alpha of a pixel as sampled: 255 for X8 surfaces.
    uint32_t ReadPixel(int x, int y) const;
    // Rows that were written since the last MarkClean (for uploads).
    bool IsDirty() const { return m_Dirty; }
    void MarkDirty() { m_Dirty = true; }
    void MarkClean() { m_Dirty = false; }

private:
    int m_Width;
    int m_Height;
    Format m_Format;
    Pool m_Pool;
    bool m_RenderTarget;
    std::atomic<bool> m_Locked{false};
    bool m_Dirty = true;
    std::vector<uint32_t> m_Pixels;
    std::shared_ptr<std::recursive_mutex> m_Mutex;
};

class Device;

// Video memory shared by a device's textures; unlimited unless a budget is set.
struct MemoryBudget {
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> limit{-1};
};

// A texture of one level (the level count is kept for the callers that ask
// for a chain; every level but 0 exists only as a number).
class Texture {
public:
    Texture(int width, int height, int levels, unsigned usage, Format format, Pool pool,
            std::shared_ptr<MemoryBudget> budget);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int GetWidth() const { return m_Surface->GetWidth(); }
    int GetHeight() const { return m_Surface->GetHeight(); }
    int GetLevelCount() const { return m_Levels; }
    Format GetFormat() const { return m_Surface->GetFormat(); }
    Pool GetPool() const { return m_Surface->GetPool(); }
    unsigned GetUsage() const { return m_Usage; }
    // Level 0 (null for other levels).
    std::shared_ptr<Surface> GetSurface(int level) const { return level == 0 ? m_Surface : nullptr; }
    Result LockLevel(int level, uint8_t*& pixels, int& pitch, unsigned flags);
    Result UnlockLevel(int level);
    // Marks the whole texture for the next update from it.
    void AddDirtyRect() { m_Surface->MarkDirty(); }

private:
    std::shared_ptr<Surface> m_Surface;
    int m_Levels;
    unsigned m_Usage;
    std::shared_ptr<MemoryBudget> m_Budget;
    int64_t m_Bytes;
};

// A vertex or index buffer: plain memory with a lock.
class GeometryMemory {
public:
    explicit GeometryMemory(size_t bytes) : m_Memory(bytes) {}
    size_t GetSize() const { return m_Memory.size(); }
    Result Lock(void*& data, unsigned flags);
    Result Unlock();
    bool IsLocked() const { return m_Locked; }
    const uint8_t* Data() const { return m_Memory.data(); }

private:
    std::vector<uint8_t> m_Memory;
    bool m_Locked = false;
};

// The states the engine sets.
enum RenderState {
    kRsLighting,
    kRsAlphaBlendEnable,
    kRsSrcBlend,
    kRsDestBlend,
    kRsBlendOp,
    kRsSeparateAlphaBlendEnable,
    kRsSrcBlendAlpha,
    kRsDestBlendAlpha,
    kRsBlendOpAlpha,
    kRsCount
};

enum BlendFactor { kBlendZero, kBlendOne, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendDestColor, kBlendDestAlpha,
                   kBlendInvDestAlpha, kBlendSrcColor };
enum BlendOp { kBlendOpAdd, kBlendOpMax };

enum SamplerState { kSampMagFilter, kSampMinFilter, kSampCount };
enum Filter { kFilterPoint, kFilterLinear };

enum StageState { kTssColorOp, kTssColorArg1, kTssColorArg2, kTssAlphaOp, kTssAlphaArg1, kTssAlphaArg2, kTssCount };
enum StageOp { kOpDisable, kOpSelectArg1, kOpSelectArg2, kOpModulate };
enum StageArg { kArgDiffuse, kArgTexture, kArgCurrent };

enum TransformKind { kTransformWorld, kTransformView, kTransformProjection, kTransformCount };

enum PrimitiveType { kTriangleList, kTriangleStrip, kTriangleFan, kLineList, kLineStrip };

// The vertex layouts the device reads from stream 0.
enum VertexLayout {
    kLayoutPositionColorUV,  // x, y, z, 0xAARRGGBB, u, v: 24 bytes, transformed by the matrices
    kLayoutScreenColorUV,    // x, y, z, 1/w, 0xAARRGGBB, u, v: 28 bytes, already in pixels
};

struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct PresentParams {
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    Format backBufferFormat = kFormatXRGB;
    bool windowed = true;
    bool depthBuffer = false;
    bool vsync = true;
    SDL_Window* window = nullptr;
};

struct Rect {
    int left, top, right, bottom;
};

// The adapters of the machine and the device factory.
class System {
public:
    // The adapters SDL reports, or the machine installed by SetMachine;
    // null when making the object fails.
    static std::shared_ptr<System> Open();
    explicit System(std::vector<AdapterInfo> adapters);

    // Replaces the adapters that Open finds (an empty function restores
    // SDL's); returns the previous replacement.
    using Machine = std::function<std::vector<AdapterInfo>()>;
    static Machine SetMachine(Machine machine);
    // The adapter showing a window, as a test decides it (-1: ask SDL).
    static void SetWindowAdapter(int adapter);

    int GetAdapterCount() const { return static_cast<int>(m_Adapters.size()); }
    Result GetAdapterDisplayMode(int adapter, DisplayModeInfo& mode) const;
    Result GetDeviceCaps(int adapter, Capabilities& caps) const;
    Result GetAdapterIdentifier(int adapter, std::string& identifier) const;
    // The adapter's modes of a format, without duplicates.
    std::vector<DisplayModeInfo> EnumAdapterModes(int adapter, Format format) const;
    // The adapter whose display shows the window (0 when none is known).
    int AdapterOfWindow(SDL_Window* window) const;
    // 32-bit ARGB render-target textures are available in the adapter's
    // display format.
    bool SupportsRenderTargetTextures(int adapter) const;

    Result CreateDevice(int adapter, const PresentParams& params, std::shared_ptr<Device>& device);

private:
    std::vector<AdapterInfo> m_Adapters;
};

// The drawing device. All calls are serialised by one lock, so textures may
// be made and filled on another thread while the main thread draws.
class Device {
public:
    Device(const Capabilities& caps, const PresentParams& params);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const Capabilities& GetCaps() const { return m_Caps; }
    const PresentParams& GetPresentParams() const { return m_Params; }

    // Lost-device handling: kOk, kDeviceLost or kDeviceNotReset.
    Result TestCooperativeLevel();
    Result Reset(const PresentParams& params);
    // Loses the device (as a mode switch by another program would);
    // MakeResettable lets a later Reset succeed.
    void SimulateLoss();
    void MakeResettable();

    // Bytes of textures in the default and managed pools (-1: unlimited).
    void SetVideoMemoryBudget(int64_t bytes) { m_Budget->limit = bytes; }
    int64_t GetVideoMemoryUsed() const { return m_Budget->used; }

    Result CreateTexture(int width, int height, int levels, unsigned usage, Format format, Pool pool,
                         std::shared_ptr<Texture>& texture);
    Result CreateOffscreenPlainSurface(int width, int height, Format format, Pool pool,
                                       std::shared_ptr<Surface>& surface);
    Result CreateGeometryBuffer(size_t bytes, unsigned usage, std::shared_ptr<GeometryMemory>& buffer);

    // Copies a system-memory surface onto a device surface of the same size.
    Result UpdateSurface(const std::shared_ptr<Surface>& source, const std::shared_ptr<Surface>& target);
    // Copies a system-memory texture's level 0 into another texture.
    Result UpdateTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target);
    // Copies a render target into a system-memory surface of the same size.
    Result GetRenderTargetData(const std::shared_ptr<Surface>& renderTarget, const std::shared_ptr<Surface>& target);
    Result ColorFill(const std::shared_ptr<Surface>& surface, const Rect* rect, uint32_t color);
    void EvictManagedResources() {}

    std::shared_ptr<Surface> GetBackBuffer() const { return m_BackBuffer; }
    std::shared_ptr<Surface> GetRenderTarget() const { return m_Target; }
    Result SetRenderTarget(const std::shared_ptr<Surface>& surface);

    Result BeginScene();
    Result EndScene();
    // Shows the back buffer in the window; its pixels stay.
    Result Present();
    // flags: 1 target, 2 depth.
    Result Clear(uint32_t color, int flags);

    void SetRenderState(RenderState state, int value);
    int GetRenderState(RenderState state) const { return m_RenderStates[state]; }
    void SetSamplerState(SamplerState state, int value) { m_SamplerStates[state] = value; }
    void SetTextureStageState(StageState state, int value) { m_StageStates[state] = value; }
    int GetTextureStageState(StageState state) const { return m_StageStates[state]; }
    void SetTexture(const std::shared_ptr<Texture>& texture);
    const std::shared_ptr<Texture>& GetTexture() const { return m_Texture; }
    void SetTransform(TransformKind kind, const Matrix4& matrix);
    void SetVertexLayout(VertexLayout layout) { m_Layout = layout; }
    void SetStreamSource(const std::shared_ptr<GeometryMemory>& vertices, int stride);
    void SetIndices(const std::shared_ptr<GeometryMemory>& indices) { m_Indices = indices; }

    Result DrawPrimitive(PrimitiveType type, int firstVertex, int primitiveCount);
    Result DrawIndexedPrimitive(PrimitiveType type, int baseVertex, int minIndex, int vertexCount, int firstIndex,
                                int primitiveCount);

    // The hardware cursor: the surface's pixels (or a rectangle of them)
    // with the hot spot.
    Result SetCursorProperties(int hotSpotX, int hotSpotY, const std::shared_ptr<Surface>& surface,
                               const Rect* area = nullptr);
    void ShowCursor(bool show);
    // The last cursor handed over: its pixels (rows of its width) and hot spot.
    struct CursorImage {
        int width = 0, height = 0, hotSpotX = 0, hotSpotY = 0;
        std::vector<uint32_t> pixels;
    };
    const CursorImage& GetCursorImage() const { return m_CursorImage; }

    std::recursive_mutex& GetMutex() const { return *m_Mutex; }

private:
    friend class System;
    struct ScreenVertex;
    struct Pipe;
    Result CreateBackBuffer();
    bool OpenPresenter();
    void ClosePresenter();
    bool IsLost() const { return m_State != kOk; }
    bool MakePipe(Pipe& pipe) const;
    bool FetchVertex(int index, ScreenVertex& out) const;
    // Draws two triangles that make an axis-aligned rectangle with a 1:1
    // texture mapping (or none) directly; false when they do not.
    bool DrawCopyQuad(const Pipe& pipe, const ScreenVertex* six);
    void DrawTriangle(const Pipe& pipe, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
    void DrawLine(const Pipe& pipe, const ScreenVertex& a, const ScreenVertex& b);
    void UpdateCombined();

    std::shared_ptr<std::recursive_mutex> m_Mutex;
    Capabilities m_Caps;
    PresentParams m_Params;
    Result m_State = kOk;
    std::shared_ptr<MemoryBudget> m_Budget;
    std::shared_ptr<Surface> m_BackBuffer;
    std::shared_ptr<Surface> m_Target;
    std::shared_ptr<Texture> m_Texture;
    std::shared_ptr<GeometryMemory> m_Vertices;
    std::shared_ptr<GeometryMemory> m_Indices;
    int m_Stride = 24;
    VertexLayout m_Layout = kLayoutPositionColorUV;
    int m_RenderStates[kRsCount];
    int m_SamplerStates[kSampCount] = {kFilterPoint, kFilterPoint};
    int m_StageStates[kTssCount] = {kOpModulate, kArgTexture, kArgCurrent, kOpSelectArg1, kArgTexture, kArgCurrent};
    Matrix4 m_Transforms[kTransformCount];
    Matrix4 m_Combined;
    bool m_InScene = false;

    SDL_Renderer* m_Presenter = nullptr;
    SDL_Texture* m_PresentTexture = nullptr;
    SDL_Window* m_PresenterWindow = nullptr;
    bool m_PresenterVsync = false;
    SDL_Cursor* m_Cursor = nullptr;
    CursorImage m_CursorImage;
};

} // namespace Ov2::Soft
