/*
 * System lists adapters, read from SDL displays or from an installed Machine function, and creates
 * Devices. A Device keeps its back buffer, textures and surfaces as pixel arrays in memory,
 * records render states and transforms, and shows the back buffer by copying it into a streaming
 * SDL texture drawn by a renderer for its window. Many operations can be made to fail on purpose:
 * FailNext plans failures per Operation and ShouldFail consumes them. A Device shares one
 * recursive mutex with the textures and offscreen surfaces it creates, and models loss as a state
 * moved by SimulateLoss, MakeResettable and Reset.
 */
#include "engine/platform/SoftDevice.h"

#include "engine/platform/System.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace Ov2::Soft {

// ---- Planned failures -----------------------------------------------------

namespace {

// Per-operation failure counts: 0 plans nothing, a positive count fails that many calls, a
// negative count fails every call.
std::array<std::atomic<int>, kOpCount>& Failures()
{
    static std::array<std::atomic<int>, kOpCount> failures{};
    return failures;
}

// Per-operation number of calls that still succeed before planned failures start; read only while
// a failure count is nonzero.
std::array<std::atomic<int>, kOpCount>& Skips()
{
    static std::array<std::atomic<int>, kOpCount> skips{};
    return skips;
}

// When set, supplies the adapter list in place of SDL for System::Open.
System::Machine& InstalledMachine()
{
    static System::Machine machine;
    return machine;
}

// -1 means no override; SetWindowAdapter stores a forced adapter index here for AdapterOfWindow.
std::atomic<int>& WindowAdapterOverride()
{
    static std::atomic<int> adapter{-1};
    return adapter;
}

Format FormatOfSDL(Uint32 format)
{
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return kFormatUnknown;
    // Only 8-bit indexed formats map to the palette format; other indexed depths are unknown.
    if (SDL_ISPIXELFORMAT_INDEXED(format))
        return SDL_BITSPERPIXEL(format) == 8 ? kFormatPalette8 : kFormatUnknown;
    // 32-bit desktop formats report 24 bits per pixel; the bytes tell.
    switch (SDL_BYTESPERPIXEL(format)) {
    // Alpha decides between ARGB and XRGB; any 2-byte format is reported as RGB565 whatever its
    // channel layout.
    case 4: return SDL_ISPIXELFORMAT_ALPHA(format) ? kFormatARGB : kFormatXRGB;
    case 2: return kFormatRGB565;
    default: return kFormatUnknown;
    }
}

// Unusable modes are left out of mode lists and make GetAdapterDisplayMode return kFailed.
bool Usable(const DisplayModeInfo& mode)
{
    return mode.width > 0 && mode.height > 0 && mode.format != kFormatUnknown;
}

std::vector<AdapterInfo> AdaptersOfSDL()
{
    std::vector<AdapterInfo> adapters;
    // Without display video the adapter list is empty.
    if (!Platform::EnsureDisplayVideo())
        return adapters;
    const int displays = SDL_GetNumVideoDisplays();
    for (int d = 0; d < displays; ++d) {
        SDL_DisplayMode desktop{};
        // A display whose desktop mode cannot be read is skipped, so adapter indices can differ
        // from SDL display indices; display keeps the SDL index for AdapterOfWindow.
        if (SDL_GetDesktopDisplayMode(d, &desktop) != 0)
            continue;
        AdapterInfo adapter;
        adapter.display = d;
        const char* name = SDL_GetDisplayName(d);
        // The display index as text stands in when SDL gives no name.
        adapter.identifier = name ? name : std::to_string(d);
        adapter.desktop = {desktop.w, desktop.h, FormatOfSDL(desktop.format)};
        // Adds a mode unless it is unusable or already listed with the same size and format.
        auto add = [&adapter](const DisplayModeInfo& mode) {
            if (!Usable(mode))
                return;
            for (const DisplayModeInfo& m : adapter.modes)
                if (m.width == mode.width && m.height == mode.height && m.format == mode.format)
                    return;
            adapter.modes.push_back(mode);
        };
        // The desktop mode goes in first so it heads the list, and SDL's own copy of it is then
        // dropped as a duplicate.
        add(adapter.desktop);
        const int count = SDL_GetNumDisplayModes(d);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(d, i, &mode) == 0)
                add({mode.w, mode.h, FormatOfSDL(mode.format)});
        }
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

} // namespace

// Replaces any earlier plan: the next skip calls succeed, then count calls fail. Skip is stored
// before the count so a concurrent ShouldFail that sees the new count also sees the new skip.
void FailNext(Operation op, int count, int skip)
{
    Skips()[op] = skip;
    Failures()[op] = count;
}

void ClearFailures()
{
    for (auto& f : Failures())
        f = 0;
    for (auto& s : Skips())
        s = 0;
}

// e.g. FailNext(op, 2, 1): call 1 uses the skip and succeeds, calls 2 and 3 fail, call 4 finds the
// count at 0 and succeeds.
bool ShouldFail(Operation op)
{
    std::atomic<int>& f = Failures()[op];
    if (f.load() == 0)
        return false;
    std::atomic<int>& skip = Skips()[op];
    // compare_exchange_weak reloads left on failure, so concurrent callers each take at most one
    // skip and it never drops below 0.
    for (int left = skip.load(); left > 0;)
        if (skip.compare_exchange_weak(left, left - 1))
            return false;
    int value = f.load();
    while (value > 0) {
        if (f.compare_exchange_weak(value, value - 1))
            return true;
    }
    // Reached with a negative count (fail forever) or when another thread took the last failure,
    // leaving 0.
    return value < 0;
}

// Nothing is loaded; absence is reported only when a failure is planned.
bool LibraryPresent()
{
    return !ShouldFail(kOpLoadLibrary);
}

bool EntryPointPresent()
{
    return !ShouldFail(kOpFindEntryPoint);
}

// Formats without a known size give 0.
int BytesPerPixel(Format format)
{
    switch (format) {
    case kFormatARGB:
    case kFormatXRGB: return 4;
    case kFormatRGB565: return 2;
    case kFormatPalette8: return 1;
    default: return 0;
    }
}

// ---- Surfaces, textures, buffers -------------------------------------------

Surface::Surface(int width, int height, Format format, Pool pool, bool renderTarget)
    : m_Width(std::max(width, 0)), m_Height(std::max(height, 0)), m_Format(format), m_Pool(pool),
      m_RenderTarget(renderTarget), m_Pixels(static_cast<size_t>(m_Width) * m_Height, 0)
{
}

// Takes the device mutex only when one is attached; the back buffer has none. A second Lock before
// Unlock fails, and a lock without kLockReadOnly marks the surface dirty, which UpdateTexture
// reads to skip unchanged copies.
Result Surface::Lock(uint8_t*& pixels, int& pitch, unsigned flags)
{
    std::unique_lock<std::recursive_mutex> guard;
    if (m_Mutex)
        guard = std::unique_lock<std::recursive_mutex>(*m_Mutex);
    if (m_Locked || ShouldFail(kOpLock))
        return kInvalidCall;
    m_Locked = true;
    if (!(flags & kLockReadOnly))
        m_Dirty = true;
    pixels = reinterpret_cast<uint8_t*>(m_Pixels.data());
    pitch = GetPitch();
    return kOk;
}

Result Surface::Unlock()
{
    std::unique_lock<std::recursive_mutex> guard;
    if (m_Mutex)
        guard = std::unique_lock<std::recursive_mutex>(*m_Mutex);
    if (!m_Locked || ShouldFail(kOpUnlock))
        return kInvalidCall;
    m_Locked = false;
    return kOk;
}

uint32_t Surface::ReadPixel(int x, int y) const
{
    const uint32_t p = Row(y)[x];
    // XRGB surfaces report alpha as opaque whatever the stored top byte, e.g. 0x00123456 reads as
    // 0xFF123456.
    return m_Format == kFormatXRGB ? (p | 0xFF000000u) : p;
}

// One surface backs the texture whatever levels says; levels is only stored.
Texture::Texture(int width, int height, int levels, unsigned usage, Format format, Pool pool,
                 std::shared_ptr<MemoryBudget> budget)
    : m_Surface(std::make_shared<Surface>(width, height, format, pool, (usage & kUsageRenderTarget) != 0)),
      m_Levels(levels), m_Usage(usage), m_Budget(std::move(budget)),
      m_Bytes(pool == kPoolSystemMemory ? 0 : int64_t(width) * height * 4)
{
    // Pools other than system memory charge width*height*4 bytes to the shared budget, e.g.
    // 256x128 charges 131072, and the destructor returns the same amount.
    if (m_Budget)
        m_Budget->used += m_Bytes;
}

Texture::~Texture()
{
    if (m_Budget)
        m_Budget->used -= m_Bytes;
}

// Only level 0 exists; any other level gives kInvalidCall.
Result Texture::LockLevel(int level, uint8_t*& pixels, int& pitch, unsigned flags)
{
    if (level != 0)
        return kInvalidCall;
    return m_Surface->Lock(pixels, pitch, flags);
}

Result Texture::UnlockLevel(int level)
{
    if (level != 0)
        return kInvalidCall;
    return m_Surface->Unlock();
}

// Same single-lock rule as Surface::Lock but with no mutex and flags ignored; data points into the
// buffer's own memory.
Result GeometryMemory::Lock(void*& data, unsigned)
{
    if (m_Locked || ShouldFail(kOpLock))
        return kInvalidCall;
    m_Locked = true;
    data = m_Memory.data();
    return kOk;
}

Result GeometryMemory::Unlock()
{
    if (!m_Locked || ShouldFail(kOpUnlock))
        return kInvalidCall;
    m_Locked = false;
    return kOk;
}

// ---- System ---------------------------------------------------------------

std::shared_ptr<System> System::Open()
{
    // A planned failure makes Open return null instead of a System.
    if (ShouldFail(kOpCreateSystem))
        return nullptr;
    const Machine& machine = InstalledMachine();
    // The adapter list is read once here and kept for the System's life.
    return std::make_shared<System>(machine ? machine() : AdaptersOfSDL());
}

System::System(std::vector<AdapterInfo> adapters) : m_Adapters(std::move(adapters)) {}

// Systems already opened keep their adapter lists; only later Open calls use the new function.
System::Machine System::SetMachine(Machine machine)
{
    Machine previous = std::move(InstalledMachine());
    InstalledMachine() = std::move(machine);
    return previous;
}

void System::SetWindowAdapter(int adapter)
{
    WindowAdapterOverride() = adapter;
}

Result System::GetAdapterDisplayMode(int adapter, DisplayModeInfo& mode) const
{
    // A bad adapter or planned failure gives kInvalidCall; an unusable desktop mode is still
    // copied out but gives kFailed.
    if (adapter < 0 || adapter >= GetAdapterCount() || ShouldFail(kOpReadDesktopMode))
        return kInvalidCall;
    mode = m_Adapters[adapter].desktop;
    return Usable(mode) ? kOk : kFailed;
}

Result System::GetDeviceCaps(int adapter, Capabilities& caps) const
{
    if (adapter < 0 || adapter >= GetAdapterCount() || ShouldFail(kOpReadCaps))
        return kInvalidCall;
    caps = m_Adapters[adapter].caps;
    return kOk;
}

Result System::GetAdapterIdentifier(int adapter, std::string& identifier) const
{
    if (adapter < 0 || adapter >= GetAdapterCount() || ShouldFail(kOpReadIdentifier))
        return kInvalidCall;
    identifier = m_Adapters[adapter].identifier;
    return kOk;
}

// Keeps the first mode of each size in the requested format; an out-of-range adapter gives an
// empty list.
std::vector<DisplayModeInfo> System::EnumAdapterModes(int adapter, Format format) const
{
    std::vector<DisplayModeInfo> modes;
    if (adapter < 0 || adapter >= GetAdapterCount())
        return modes;
    for (const DisplayModeInfo& mode : m_Adapters[adapter].modes) {
        if (!Usable(mode) || mode.format != format)
            continue;
        const bool known = std::any_of(modes.begin(), modes.end(), [&mode](const DisplayModeInfo& m) {
            return m.width == mode.width && m.height == mode.height;
        });
        if (!known)
            modes.push_back(mode);
    }
    return modes;
}

int System::AdapterOfWindow(SDL_Window* window) const
{
    // A forced adapter wins, with 0 when it is out of range. Otherwise the window's SDL display is
    // matched against each adapter's display, and 0 is returned when nothing matches, including
    // when SDL reports an error.
    if (const int forced = WindowAdapterOverride(); forced >= 0)
        return forced < GetAdapterCount() ? forced : 0;
    if (!window)
        return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    for (int i = 0; i < GetAdapterCount(); ++i)
        if (m_Adapters[i].display == display)
            return i;
    return 0;
}

bool System::SupportsRenderTargetTextures(int adapter) const
{
    return adapter >= 0 && adapter < GetAdapterCount() && m_Adapters[adapter].caps.argbRenderTargets;
}

Result System::CreateDevice(int adapter, const PresentParams& params, std::shared_ptr<Device>& device)
{
    // device is cleared first so it is null on every failure path.
    device.reset();
    if (adapter < 0 || adapter >= GetAdapterCount() || params.backBufferWidth <= 0 || params.backBufferHeight <= 0 ||
        ShouldFail(kOpCreateDevice))
        return kInvalidCall;
    auto made = std::make_shared<Device>(m_Adapters[adapter].caps, params);
    // A bad adapter, non-positive back buffer size or planned failure gave kInvalidCall above; a
    // back buffer or presenter that cannot be made gives kFailed.
    if (made->CreateBackBuffer() != kOk || !made->OpenPresenter())
        return kFailed;
    device = std::move(made);
    return kOk;
}

// ---- Device: life, resources, presentation --------------------------------

Device::Device(const Capabilities& caps, const PresentParams& params)
    : m_Mutex(std::make_shared<std::recursive_mutex>()), m_Caps(caps), m_Params(params),
      m_Budget(std::make_shared<MemoryBudget>())
{
    // All states start at 0, then lighting is on and both colour and alpha blending copy the
    // source: One, Zero, add.
    std::fill(std::begin(m_RenderStates), std::end(m_RenderStates), 0);
    m_RenderStates[kRsLighting] = 1;
    m_RenderStates[kRsSrcBlend] = kBlendOne;
    m_RenderStates[kRsDestBlend] = kBlendZero;
    m_RenderStates[kRsBlendOp] = kBlendOpAdd;
    m_RenderStates[kRsSrcBlendAlpha] = kBlendOne;
    m_RenderStates[kRsDestBlendAlpha] = kBlendZero;
    m_RenderStates[kRsBlendOpAlpha] = kBlendOpAdd;
}

Device::~Device()
{
    // The presenter goes first; the cursor is swapped for SDL's default before it is freed so SDL
    // is not left holding it.
    ClosePresenter();
    if (m_Cursor) {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(m_Cursor);
    }
}

Result Device::CreateBackBuffer()
{
    if (m_Params.backBufferWidth <= 0 || m_Params.backBufferHeight <= 0)
        return kInvalidCall;
    // Any requested format other than ARGB gives an XRGB back buffer.
    const Format format = m_Params.backBufferFormat == kFormatARGB ? kFormatARGB : kFormatXRGB;
    m_BackBuffer = std::make_shared<Surface>(m_Params.backBufferWidth, m_Params.backBufferHeight, format, kPoolDefault,
                                             true);
    // A new back buffer also becomes the render target again, dropping any target set with
    // SetRenderTarget.
    m_Target = m_BackBuffer;
    return kOk;
}

bool Device::OpenPresenter()
{
    if (!m_Params.window)
        return true; // draws without showing (tools, tests without a window)
    // With the same window and vsync setting the renderer is kept and only the streaming texture
    // is rebuilt below for the new size; otherwise the renderer is rebuilt.
    if (m_Presenter && m_PresenterWindow == m_Params.window && m_PresenterVsync == m_Params.vsync) {
        SDL_DestroyTexture(m_PresentTexture);
    } else {
        ClosePresenter();
        // Waiting for the vertical retrace needs an accelerated SDL renderer;
        // without it the software one copies into the window and leaves
        // every OpenGL context alone.
        // The software renderer writes into the window's own framebuffer;
        // SDL would otherwise emulate that through OpenGL.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // With vsync an accelerated vsync renderer is tried first, then software; without vsync
        // software first, then whatever SDL offers with flags 0.
        const Uint32 first = m_Params.vsync ? SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC
                                            : SDL_RENDERER_SOFTWARE;
        m_Presenter = SDL_CreateRenderer(m_Params.window, -1, first);
        if (!m_Presenter)
            m_Presenter = SDL_CreateRenderer(m_Params.window, -1, m_Params.vsync ? SDL_RENDERER_SOFTWARE : 0);
        if (!m_Presenter)
            return false;
        m_PresenterWindow = m_Params.window;
        m_PresenterVsync = m_Params.vsync;
    }
    // The texture matches the back buffer size in ARGB8888, the 4-byte layout Present copies rows
    // into.
    m_PresentTexture = SDL_CreateTexture(m_Presenter, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         m_Params.backBufferWidth, m_Params.backBufferHeight);
    if (!m_PresentTexture) {
        // The renderer is closed too, so the next OpenPresenter starts from scratch.
        ClosePresenter();
        return false;
    }
    // No blending so each copy overwrites the window; linear scaling when the window size differs
    // from the back buffer.
    SDL_SetTextureBlendMode(m_PresentTexture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(m_PresentTexture, SDL_ScaleModeLinear);
    return true;
}

void Device::ClosePresenter()
{
    if (m_PresentTexture)
        SDL_DestroyTexture(m_PresentTexture);
    if (m_Presenter)
        SDL_DestroyRenderer(m_Presenter);
    // Pointers are nulled so a repeated call, as from the destructor after a failure, does
    // nothing.
    m_PresentTexture = nullptr;
    m_Presenter = nullptr;
    m_PresenterWindow = nullptr;
}

Result Device::TestCooperativeLevel()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // Returns the state last set by SimulateLoss, MakeResettable or Reset.
    return m_State;
}

void Device::SimulateLoss()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    m_State = kDeviceLost;
}

void Device::MakeResettable()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // Only a lost device becomes resettable, so the order is SimulateLoss, MakeResettable, then
    // Reset.
    if (m_State == kDeviceLost)
        m_State = kDeviceNotReset;
}

Result Device::Reset(const PresentParams& params)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // A device still lost refuses Reset; on a failed rebuild the state is kDeviceNotReset so Reset
    // can be tried again.
    if (m_State == kDeviceLost || ShouldFail(kOpReset))
        return kDeviceLost;
    m_Params = params;
    if (CreateBackBuffer() != kOk || !OpenPresenter()) {
        m_State = kDeviceNotReset;
        return kFailed;
    }
    // A successful reset drops the bound texture and ends any open scene.
    m_Texture.reset();
    m_InScene = false;
    m_State = kOk;
    return kOk;
}

Result Device::CreateTexture(int width, int height, int levels, unsigned usage, Format format, Pool pool,
                             std::shared_ptr<Texture>& texture)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    texture.reset();
    // Only ARGB and XRGB textures within the caps' size limits are accepted.
    if (width <= 0 || height <= 0 || width > m_Caps.maxTextureWidth || height > m_Caps.maxTextureHeight ||
        (format != kFormatARGB && format != kFormatXRGB))
        return kInvalidCall;
    // Render-target textures need the default pool and cannot be made while the device is lost.
    if ((usage & kUsageRenderTarget) && (pool != kPoolDefault || IsLost()))
        return kInvalidCall;
    if (ShouldFail(kOpCreateTexture))
        return kFailed;
    const int64_t bytes = pool == kPoolSystemMemory ? 0 : int64_t(width) * height * 4;
    // A negative limit means no limit; with limit 1048576 and 786432 used, a 256x256 texture
    // (262144 bytes) just fits, since only exceeding the limit is refused.
    if (m_Budget->limit >= 0 && m_Budget->used + bytes > m_Budget->limit)
        return kOutOfVideoMemory;
    texture = std::make_shared<Texture>(width, height, levels, usage, format, pool, m_Budget);
    // The texture's surface shares the device mutex so its Lock serialises with device calls.
    texture->GetSurface(0)->SetMutex(m_Mutex);
    return kOk;
}

Result Device::CreateOffscreenPlainSurface(int width, int height, Format format, Pool pool,
                                          std::shared_ptr<Surface>& surface)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    surface.reset();
    if (width <= 0 || height <= 0 || (format != kFormatARGB && format != kFormatXRGB) || ShouldFail(kOpCreateSurface))
        return kInvalidCall;
    surface = std::make_shared<Surface>(width, height, format, pool, false);
    surface->SetMutex(m_Mutex);
    return kOk;
}

Result Device::CreateGeometryBuffer(size_t bytes, unsigned, std::shared_ptr<GeometryMemory>& buffer)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    buffer.reset();
    // A zero-size buffer is refused; usage flags are ignored.
    if (bytes == 0 || ShouldFail(kOpCreateBuffer))
        return kInvalidCall;
    buffer = std::make_shared<GeometryMemory>(bytes);
    return kOk;
}

namespace {

void CopyPixels(const Surface& source, Surface& target)
{
    // XRGB targets get alpha forced to opaque; other targets take the raw values, 4 bytes per
    // pixel. Callers check first that the sizes match.
    const bool opaque = target.GetFormat() == kFormatXRGB;
    for (int y = 0; y < target.GetHeight(); ++y) {
        const uint32_t* in = source.Row(y);
        uint32_t* out = target.Row(y);
        if (opaque)
            for (int x = 0; x < target.GetWidth(); ++x)
                out[x] = in[x] | 0xFF000000u;
        else
            std::memcpy(out, in, static_cast<size_t>(target.GetWidth()) * 4);
    }
}

bool SameSize(const Surface& a, const Surface& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

} // namespace

Result Device::UpdateSurface(const std::shared_ptr<Surface>& source, const std::shared_ptr<Surface>& target)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // Copies only from system memory to the default pool, between equal sizes, with neither
    // surface locked.
    if (!source || !target || source->GetPool() != kPoolSystemMemory || target->GetPool() != kPoolDefault ||
        !SameSize(*source, *target) || source->IsLocked() || target->IsLocked() || ShouldFail(kOpUpdate))
        return kInvalidCall;
    CopyPixels(*source, *target);
    return kOk;
}

Result Device::UpdateTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (!source || !target || source->GetPool() != kPoolSystemMemory || target->GetPool() != kPoolDefault ||
        ShouldFail(kOpUpdate))
        return kInvalidCall;
    auto in = source->GetSurface(0), out = target->GetSurface(0);
    // Sizes and locks are checked on the level 0 surfaces, the only level a texture holds.
    if (!SameSize(*in, *out) || in->IsLocked() || out->IsLocked())
        return kInvalidCall;
    // A source not written since its last update is not copied again; it is marked clean either
    // way.
    if (in->IsDirty())
        CopyPixels(*in, *out);
    in->MarkClean();
    return kOk;
}

Result Device::GetRenderTargetData(const std::shared_ptr<Surface>& renderTarget, const std::shared_ptr<Surface>& target)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // Argument errors are checked before loss, so bad arguments give kInvalidCall even on a lost
    // device.
    if (!renderTarget || !target || !renderTarget->IsRenderTarget() || target->GetPool() != kPoolSystemMemory ||
        !SameSize(*renderTarget, *target) || target->IsLocked() || ShouldFail(kOpReadBack))
        return kInvalidCall;
    if (IsLost())
        return kDeviceLost;
    CopyPixels(*renderTarget, *target);
    return kOk;
}

Result Device::ColorFill(const std::shared_ptr<Surface>& surface, const Rect* rect, uint32_t color)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (!surface || surface->GetPool() != kPoolDefault || surface->IsLocked())
        return kInvalidCall;
    // While lost, a fill is skipped and reported as done.
    if (IsLost())
        return kOk;
    Rect r = rect ? *rect : Rect{0, 0, surface->GetWidth(), surface->GetHeight()};
    // Clipped to the surface with right and bottom exclusive, e.g. {-5, 2, 700, 4} on 640x480
    // fills columns 0 to 639 of rows 2 and 3.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, surface->GetWidth());
    r.bottom = std::min(r.bottom, surface->GetHeight());
    if (surface->GetFormat() == kFormatXRGB)
        color |= 0xFF000000u;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(surface->Row(y) + r.left, surface->Row(y) + std::max(r.left, r.right), color);
    return kOk;
}

Result Device::SetRenderTarget(const std::shared_ptr<Surface>& surface)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // Only surfaces created as render targets can be bound, the back buffer among them.
    if (!surface || !surface->IsRenderTarget())
        return kInvalidCall;
    m_Target = surface;
    return kOk;
}

Result Device::BeginScene()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // BeginScene and EndScene must alternate; a nested begin or stray end gives kInvalidCall.
    if (m_InScene)
        return kInvalidCall;
    m_InScene = true;
    return kOk;
}

Result Device::EndScene()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (!m_InScene)
        return kInvalidCall;
    m_InScene = false;
    return kOk;
}

Result Device::Present()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // Loss is reported before a planned present failure is consumed.
    if (IsLost())
        return kDeviceLost;
    if (ShouldFail(kOpPresent))
        return kFailed;
    // Without a window there is no presenter and Present only reports success.
    if (m_Presenter && m_PresentTexture && m_BackBuffer) {
        void* pixels = nullptr;
        int pitch = 0;
        // Rows are copied one by one because SDL's pitch may differ from width*4; if the texture
        // cannot be locked its old contents are drawn.
        if (SDL_LockTexture(m_PresentTexture, nullptr, &pixels, &pitch) == 0) {
            const size_t rowBytes = static_cast<size_t>(m_BackBuffer->GetWidth()) * 4;
            for (int y = 0; y < m_BackBuffer->GetHeight(); ++y)
                std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch, m_BackBuffer->Row(y),
                            rowBytes);
            SDL_UnlockTexture(m_PresentTexture);
        }
        SDL_RenderCopy(m_Presenter, m_PresentTexture, nullptr, nullptr);
        SDL_RenderPresent(m_Presenter);
    }
    return kOk;
}

Result Device::Clear(uint32_t color, int flags)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (ShouldFail(kOpClear))
        return kFailed;
    // A planned failure is consumed before the loss check; only bit 0 of flags fills the target,
    // other bits are ignored.
    if (IsLost() || !(flags & 1) || !m_Target)
        return kOk;
    // Goes through ColorFill, so a locked target or one outside the default pool gives
    // kInvalidCall.
    return ColorFill(m_Target, nullptr, color);
}

Result Device::SetCursorProperties(int hotSpotX, int hotSpotY, const std::shared_ptr<Surface>& surface,
                                   const Rect* area)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (!surface)
        return kInvalidCall;
    // The area is clipped like ColorFill and must keep a positive size.
    Rect r = area ? *area : Rect{0, 0, surface->GetWidth(), surface->GetHeight()};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, surface->GetWidth());
    r.bottom = std::min(r.bottom, surface->GetHeight());
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return kInvalidCall;
    m_CursorImage.width = width;
    m_CursorImage.height = height;
    // The hot spot is clamped inside the area, e.g. (40, -3) on a 32x32 area becomes (31, 0).
    m_CursorImage.hotSpotX = std::clamp(hotSpotX, 0, width - 1);
    m_CursorImage.hotSpotY = std::clamp(hotSpotY, 0, height - 1);
    m_CursorImage.pixels.clear();
    // The copied pixels stay in m_CursorImage as the record even when SDL cannot make a cursor.
    for (int y = r.top; y < r.bottom; ++y)
        m_CursorImage.pixels.insert(m_CursorImage.pixels.end(), surface->Row(y) + r.left, surface->Row(y) + r.right);
    // The surface wraps m_CursorImage.pixels without copying them, so they must stay unchanged
    // while image exists.
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(m_CursorImage.pixels.data(), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!image)
        return kFailed;
    // Without video (or a driver without cursors) the cursor stays recorded only.
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, m_CursorImage.hotSpotX, m_CursorImage.hotSpotY);
    SDL_FreeSurface(image);
    if (!cursor)
        return kFailed;
    // The new cursor is set before the old one is freed, so SDL never holds a freed cursor.
    SDL_SetCursor(cursor);
    if (m_Cursor)
        SDL_FreeCursor(m_Cursor);
    m_Cursor = cursor;
    return kOk;
}

void Device::ShowCursor(bool show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// ---- Device: states ---------------------------------------------------------

void Device::SetRenderState(RenderState state, int value)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // state must be a valid index into m_RenderStates; it is not checked.
    m_RenderStates[state] = value;
}

void Device::SetTexture(const std::shared_ptr<Texture>& texture)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    m_Texture = texture;
}

void Device::SetTransform(TransformKind kind, const Matrix4& matrix)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    m_Transforms[kind] = matrix;
    // The combined matrix is rebuilt on every change, so it always matches the three stored
    // transforms.
    UpdateCombined();
}

void Device::UpdateCombined()
{
    // Plain product r = a*b; the combined order is world, then view, then projection.
    auto multiply = [](const Matrix4& a, const Matrix4& b) {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a.m[i][k] * b.m[k][j];
                r.m[i][j] = sum;
            }
        return r;
    };
    m_Combined = multiply(multiply(m_Transforms[kTransformWorld], m_Transforms[kTransformView]),
                          m_Transforms[kTransformProjection]);
}

void Device::SetStreamSource(const std::shared_ptr<GeometryMemory>& vertices, int stride)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    // The buffer is shared, not copied, and the stride is stored without checks.
    m_Vertices = vertices;
    m_Stride = stride;
}

} // namespace Ov2::Soft
