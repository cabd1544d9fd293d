/*
 * Picks a display mode and drives a graphics device behind the abstract Renderer: batches,
 * textures, render targets, blend states and presentation all pass through RendererD3D. Init opens
 * the system, runs ChooseDisplayMode and FillPresentParams, creates the device and calls
 * PrepareDevice. PrepareDevice sets default states, the screen projection, the back-buffer target
 * and the shared vertex and index buffers. Reinit and the destructor release these through
 * DropDeviceResources. Render-target images keep a system-memory copy next to the device surface,
 * so their pixels can be locked, and the device surface rebuilt from the copy after a reset. Blend
 * and stage states are cached in members, so repeated draw calls skip device writes that would
 * change nothing.
 */
#include "engine/render/RendererD3D.h"

#include "engine/core/base/Color.h"
#include "engine/core/base/Cursor.h"
#include "engine/core/base/MessageSender.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/VertexBufferSlice.h"
#include "engine/scene/Image.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace Ov2 {

using namespace Soft;

// ---- Display modes -----------------------------------------------------------

DisplayMode::DisplayMode(int width_, int height_, int format_, int adapter_)
    : width(width_), height(height_), format(format_), portrait(height_ > width_), adapter(adapter_),
      aspectClass(AspectClassOf(width_, height_))
{
}

int DisplayMode::AspectClassOf(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 255;
    // Taking max over min makes the class the same for portrait and landscape sizes.
    const float ratio = static_cast<float>(std::max(width, height)) / static_cast<float>(std::min(width, height));
    static const float kLimits[] = {1.5f, 1.65f, 1.9f};
    for (int i = 0; i < 3; ++i)
        if (kLimits[i] >= ratio)
            return i;
    return 255;
}

namespace {

// A mode passes the constraint when format and orientation match and the aspect classes match,
// with classes 1 and 2 counting as one group. Square sizes count as landscape, because portrait
// needs height strictly above width.
bool Admissible(const DisplayMode& p, const DisplayMode& c)
{
    if (p.format != c.format || p.portrait != c.portrait)
        return false;
    const bool wide = (p.aspectClass == 1 || p.aspectClass == 2) && (c.aspectClass == 1 || c.aspectClass == 2);
    return p.aspectClass == c.aspectClass || wide;
}

// True when p replaces b.
bool Prefer(const DisplayMode& b, const DisplayMode& p, const DisplayMode& d, const DisplayMode* c)
{
    // A criterion decides when exactly one of the two is bad.
    int decided = 0; // 1: p wins, -1: b stays
    // Criteria are tried in order and the first that tells the two modes apart settles the result;
    // later calls to mark then do nothing.
    auto mark = [&decided](bool badB, bool badP) {
        if (decided == 0 && badB != badP)
            decided = badB ? 1 : -1;
    };
    // Modes on the desired adapter beat modes on other adapters.
    mark(b.adapter != d.adapter, p.adapter != d.adapter);
    if (c) {
        // With both the constraint and the desired size in class 0, the exact desired size is
        // preferred before the exact constraint size.
        if (c->aspectClass == 0 && d.aspectClass == 0)
            mark(b.width != d.width || b.height != d.height, p.width != d.width || p.height != d.height);
        mark(b.width != c->width || b.height != c->height, p.width != c->width || p.height != c->height);
    }
    // Then the desired orientation, then modes at least as large as the desired size in each side.
    mark(b.portrait != d.portrait, p.portrait != d.portrait);
    mark(b.width < d.width, p.width < d.width);
    mark(b.height < d.height, p.height < d.height);
    if (c) {
        // Modes larger than the constraint (the desktop, when ChooseDisplayMode passes it) lose
        // against modes that fit inside it.
        mark(b.width > c->width, p.width > c->width);
        mark(b.height > c->height, p.height > c->height);
        // While still undecided, and unless p is strictly larger in both sides, the mode whose
        // aspect ratio is nearer the constraint's wins. Distances within 0.001 count as equal, so
        // float noise alone cannot decide.
        if (decided == 0 && !(p.width > b.width && p.height > b.height) && c->height > 0 && b.height > 0 &&
            p.height > 0) {
            const float a = static_cast<float>(c->width) / c->height;
            const float distB = std::fabs(static_cast<float>(b.width) / b.height - a);
            const float distP = std::fabs(static_cast<float>(p.width) / p.height - a);
            if (std::fabs(distB - distP) > 0.001f)
                decided = distP < distB ? 1 : -1;
        }
    }
    // Last come the smallest width difference to the desired size, then the smallest height
    // difference. On a full tie decided stays 0, b is kept, and the earlier mode in the list wins.
    if (decided == 0) {
        const int dwB = std::abs(b.width - d.width), dwP = std::abs(p.width - d.width);
        if (dwB != dwP)
            decided = dwP < dwB ? 1 : -1;
        else {
            const int dhB = std::abs(b.height - d.height), dhP = std::abs(p.height - d.height);
            if (dhB != dhP)
                decided = dhP < dhB ? 1 : -1;
        }
    }
    return decided == 1;
}

// Builds a row-vector orthographic projection (translation in row 3). It maps x from -offsetX to
// width-offsetX onto -1...1, and y from -offsetY (top, +1) to height-offsetY (bottom, -1). A zero,
// negative or NaN size returns the default-constructed matrix.
Matrix4 Orthographic(float width, float height, float offsetX, float offsetY)
{
    Matrix4 m;
    if (!(width > 0.0f) || !(height > 0.0f))
        return m;
    m.m[0][0] = 2.0f / width;
    m.m[1][1] = -2.0f / height;
    m.m[3][0] = 2.0f * offsetX / width - 1.0f;
    m.m[3][1] = -2.0f * offsetY / height + 1.0f;
    return m;
}

} // namespace

// Returns a pointer into modes, or null when no mode has a size and passes the constraint. The
// pointer is valid only while the vector lives unchanged.
const DisplayMode* PickDisplayMode(const DisplayModeVector& modes, const DisplayMode& desired,
                                   const DisplayMode* constraint)
{
    const DisplayMode* best = nullptr;
    for (const DisplayMode& mode : modes) {
        // Modes without a size never take part.
        if (mode.width <= 0 || mode.height <= 0 || (constraint && !Admissible(mode, *constraint)))
            continue;
        // The first usable mode is taken outright; each later one replaces it only when Prefer
        // says so.
        if (!best || Prefer(*best, mode, desired, constraint))
            best = &mode;
    }
    return best;
}

// ---- Buffers -----------------------------------------------------------------

BufferD3D::BufferD3D(int width, int height, const std::shared_ptr<RendererD3D>& renderer,
                     const std::shared_ptr<Surface>& surface)
    : m_Surface(surface)
{
    // The target size is the surface size given by the caller; for the back buffer this is the
    // present size.
    m_TargetWidth = width;
    m_TargetHeight = height;
    m_Renderer = renderer;
}

// Gives a dropped surface one chance to be rebuilt before reporting readiness.
bool BufferD3D::IsReady()
{
    if (!m_Surface)
        RestoreTargetSurface();
    return m_Surface != nullptr;
}

// Needs SetSelf to have been called; otherwise m_Self locks to null and the Graphics gets no
// target.
std::shared_ptr<Graphics> BufferD3D::CreateGraphics()
{
    return std::make_shared<Graphics>(GetRenderer(), m_Self.lock());
}

// Without a device, no geometry buffer is made, m_Buffer stays empty, and every later DoLock
// fails.
VertexBufferD3D::VertexBufferD3D(const std::shared_ptr<RendererD3D>& renderer, int capacity)
    : VertexBuffer(capacity), m_Renderer(renderer)
{
    if (auto& device = renderer->GetDevice()) {
        unsigned usage = kUsageWriteOnly | kUsageDynamic;
        // Devices without hardware vertex transform need the buffer flagged for software
        // processing.
        if (!device->GetCaps().hardwareTransform)
            usage |= kUsageSoftwareProcessing;
        device->CreateGeometryBuffer(static_cast<size_t>(m_SizeInBytes), usage, m_Buffer);
    }
}

// keep true appends after the data already written (no-overwrite lock); false starts again from
// zero and discards the old contents. m_Used is reset before any failure check, so a failed fresh
// lock still leaves the buffer empty.
bool VertexBufferD3D::DoLock(bool keep)
{
    if (!keep)
        m_Used = 0;
    auto renderer = m_Renderer.lock();
    // A lost device refuses the lock, so nothing is written while the device cannot draw.
    if (!renderer || renderer->TestDeviceLost() || !m_Buffer)
        return false;
    void* data = nullptr;
    if (m_Buffer->Lock(data, keep ? kLockNoOverwrite : kLockDiscard) != kOk)
        return false;
    m_Memory = static_cast<uint8_t*>(data);
    return true;
}

// m_Memory is cleared before the unlock call, so it is null afterwards even when the unlock fails.
bool VertexBufferD3D::DoUnlock()
{
    m_Memory = nullptr;
    return m_Buffer && m_Buffer->Unlock() == kOk;
}

void VertexBufferD3D::Release()
{
    m_Memory = nullptr;
    m_Buffer.reset();
}

// Unlike the vertex buffer, the index buffer never asks for software processing.
IndexBufferD3D::IndexBufferD3D(const std::shared_ptr<RendererD3D>& renderer, int capacity) : IndexBuffer(capacity)
{
    if (auto& device = renderer->GetDevice())
        device->CreateGeometryBuffer(static_cast<size_t>(m_SizeInBytes), kUsageWriteOnly | kUsageDynamic, m_Buffer);
}

// The flag has the opposite sense to VertexBufferD3D::DoLock: here true discards and restarts at
// zero, false appends.
bool IndexBufferD3D::DoLock(bool discard)
{
    if (discard)
        m_Used = 0;
    void* data = nullptr;
    if (!m_Buffer || m_Buffer->Lock(data, discard ? kLockDiscard : kLockNoOverwrite) != kOk)
        return false;
    m_Memory = static_cast<uint8_t*>(data);
    return true;
}

// On a failed unlock m_Memory keeps its old pointer.
bool IndexBufferD3D::DoUnlock()
{
    if (!m_Buffer || m_Buffer->Unlock() != kOk)
        return false;
    m_Memory = nullptr;
    return true;
}

void IndexBufferD3D::Release()
{
    m_Memory = nullptr;
    m_Buffer.reset();
}

// Every batch uses one layout: position, colour and texture coordinates, matching the 24-byte
// stride passed to SetStreamSource.
void VertexDeclarationD3D::Apply() const
{
    if (auto device = m_Device.lock())
        device->SetVertexLayout(kLayoutPositionColorUV);
}

// ---- Images ------------------------------------------------------------------

ImageDataD3D::ImageDataD3D(const std::string& name, const std::shared_ptr<ImageManager>& manager, uint32_t width,
                           uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                           const std::shared_ptr<Texture>& texture)
    : ImageData(name, manager, width, height, textureWidth, textureHeight), m_Texture(texture)
{
    // A first estimate of four bytes per 32-bit pixel over the padded texture width; DoLock
    // replaces it with the pitch the device reports.
    m_Pitch = static_cast<int>(textureWidth) * 4;
}

// Locks mip level 0 only. m_Modified is set on every successful lock, read-only ones included.
bool ImageDataD3D::DoLock(bool readOnly)
{
    if (!m_Texture)
        return false;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    if (m_Texture->LockLevel(0, pixels, pitch, readOnly ? kLockReadOnly : kLockNone) != kOk)
        return false;
    m_Pitch = pitch;
    m_LockedPixels = pixels;
    m_Modified = true;
    return true;
}

bool ImageDataD3D::DoUnlock()
{
    if (!m_Texture || m_Texture->UnlockLevel(0) != kOk)
        return false;
    m_LockedPixels = nullptr;
    return true;
}

// Drops this level's texture before the base class releases its own state.
void ImageDataD3D::ReleaseSurface()
{
    m_Texture.reset();
    m_LockedPixels = nullptr;
    ImageData::ReleaseSurface();
}

// The BufferD3D side gets the padded texture size as its target size, while ImageDataD3D keeps
// both the image and texture sizes.
ImageDataBufferD3D::ImageDataBufferD3D(const std::shared_ptr<RendererD3D>& renderer, const std::string& name,
                                       const std::shared_ptr<ImageManager>& manager,
                                       const std::shared_ptr<Surface>& surface, const std::shared_ptr<Texture>& texture,
                                       const std::shared_ptr<Surface>& copy, uint32_t width, uint32_t height,
                                       uint32_t textureWidth, uint32_t textureHeight, Format format)
    : BufferD3D(static_cast<int>(textureWidth), static_cast<int>(textureHeight), renderer, surface),
      ImageDataD3D(name, manager, width, height, textureWidth, textureHeight, texture), m_Copy(copy),
      m_Format(format)
{
}

// Releases texture, copy and surface in that order before the base classes are destroyed.
ImageDataBufferD3D::~ImageDataBufferD3D()
{
    m_Texture.reset();
    m_Copy.reset();
    m_Surface.reset();
}

// Pixel access goes through the system-memory copy, never the device surface. The read-only flag
// is remembered so DoUnlock can skip the upload.
bool ImageDataBufferD3D::DoLock(bool readOnly)
{
    m_ReadOnlyLock = readOnly;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    if (!m_Copy || m_Copy->Lock(pixels, pitch, readOnly ? kLockReadOnly : kLockNone) != kOk)
        return false;
    m_Pitch = pitch;
    m_LockedPixels = pixels;
    m_Modified = true;
    return true;
}

// After a writing lock the copy is uploaded to the device surface, rebuilding the surface first
// when it was dropped. Without a renderer or device the unlock still succeeds and only the copy
// holds the new pixels.
bool ImageDataBufferD3D::DoUnlock()
{
    if (!m_Copy || m_Copy->Unlock() != kOk)
        return false;
    m_LockedPixels = nullptr;
    if (m_ReadOnlyLock)
        return true;
    auto renderer = std::static_pointer_cast<RendererD3D>(GetRenderer());
    if (!renderer || !renderer->GetDevice())
        return true;
    if (!m_Surface)
        RestoreSurface();
    return m_Surface && renderer->GetDevice()->UpdateSurface(m_Copy, m_Surface) == kOk;
}

// Called after drawing into this target. It marks the texture dirty and reads the rendered surface
// back into the copy, so a later lock or a RestoreSurface after a reset sees what was drawn.
void ImageDataBufferD3D::EndDraw()
{
    auto renderer = std::static_pointer_cast<RendererD3D>(GetRenderer());
    if (!renderer || !renderer->GetDevice())
        return;
    if (!m_Texture || !m_Surface)
        RestoreSurface();
    if (m_Texture)
        m_Texture->AddDirtyRect();
    if (m_Surface && m_Copy)
        renderer->GetDevice()->GetRenderTargetData(m_Surface, m_Copy);
}

// Only a missing texture triggers a rebuild; a present texture with no surface is left as it is
// here.
void ImageDataBufferD3D::RestoreTargetSurface()
{
    if (!m_Texture)
        RestoreSurface();
}

void ImageDataBufferD3D::ReleaseSurface()
{
    ImageDataD3D::ReleaseSurface();
    m_Surface.reset();
}

// Rebuilds the render-target texture and surface from the system-memory copy, for example after a
// device reset. Its size comes from the image size through AdjustTextureSize. Any failure leaves
// the old members as they were, and the base class restore runs only when the upload succeeds.
void ImageDataBufferD3D::RestoreSurface()
{
    m_LockedPixels = nullptr;
    auto renderer = std::static_pointer_cast<RendererD3D>(GetRenderer());
    if (!renderer || !renderer->GetDevice() || !m_Copy)
        return;
    int width = static_cast<int>(m_Width), height = static_cast<int>(m_Height);
    renderer->AdjustTextureSize(width, height);
    std::shared_ptr<Texture> texture;
    if (renderer->GetDevice()->CreateTexture(width, height, 1, kUsageRenderTarget, m_Format, kPoolDefault, texture) !=
        kOk)
        return;
    std::shared_ptr<Surface> surface = texture->GetSurface(0);
    if (!surface)
        return;
    m_Texture = texture;
    m_Surface = surface;
    if (renderer->GetDevice()->UpdateSurface(m_Copy, m_Surface) == kOk)
        ImageData::RestoreSurface();
}

// Drops texture and copy but keeps m_Surface. Without a copy, RestoreSurface can no longer rebuild
// the image.
void ImageDataBufferD3D::ReleaseDeviceObjects()
{
    m_Texture.reset();
    m_Copy.reset();
}

std::shared_ptr<Texture> ImageDataBufferD3D::GetTexture()
{
    if (!m_Texture)
        RestoreSurface();
    return m_Texture;
}

// ---- RendererD3D -------------------------------------------------------------

RendererD3D::RendererD3D(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<GameWindow>& window,
                         const std::shared_ptr<MessageSender>& sender)
    : Renderer(imageManager, window), m_MessageSender(sender)
{
}

// Same as the other constructor, but draws into any iRenderWindow instead of the game window.
RendererD3D::RendererD3D(const std::shared_ptr<ImageManager>& imageManager,
                         const std::weak_ptr<iRenderWindow>& window, const std::shared_ptr<MessageSender>& sender)
    : Renderer(imageManager, window), m_MessageSender(sender)
{
}

// Device resources and render targets are released while the device still exists; the device goes
// before the system that created it.
RendererD3D::~RendererD3D()
{
    DropDeviceResources();
    ReleaseTargets();
    if (m_ImageManager)
        m_ImageManager->ReleaseRenderTargets();
    if (auto window = m_Window.lock())
        window->ReleaseCoordinateMapping();
    m_Device.reset();
    m_System.reset();
}

// With no window, or while a full-screen window is minimized, the renderer acts as windowed.
bool RendererD3D::IsWindowed() const
{
    auto window = m_Window.lock();
    return !window || !window->IsFullscreen() || window->IsMinimized();
}

// Returns 0 on success or when already initialised; otherwise an error code: 2 and 4 for a missing
// library or entry point, 6 when the system does not open, 7 to 11 from ChooseDisplayMode, 12 and
// 11 for adapter identifier and caps, 3 from FillPresentParams, 13 when device creation fails.
int RendererD3D::Init()
{
    if (m_Initialised)
        return 0;
    if (!LibraryPresent())
        return 2;
    if (!EntryPointPresent())
        return 4;
    m_System = System::Open();
    if (!m_System)
        return 6;
    if (const int code = ChooseDisplayMode())
        return code;
    std::string identifier;
    if (m_System->GetAdapterIdentifier(m_DisplayMode.adapter, identifier) != kOk)
        return 12;
    if (m_System->GetDeviceCaps(m_DisplayMode.adapter, m_Caps) != kOk)
        return 11;
    // Texture limits and the texture-shape flags come from the caps of the chosen adapter,
    // overriding the defaults and anything set before Init.
    m_MaxTextureWidth = m_Caps.maxTextureWidth;
    m_MaxTextureHeight = m_Caps.maxTextureHeight;
    if (const int code = FillPresentParams())
        return code;
    m_PowerOfTwoTextures = m_Caps.powerOfTwoOnly;
    m_SquareTextures = m_Caps.squareOnly;
    m_SeparateAlphaBlending = m_Caps.separateAlphaBlend;
    if (m_System->CreateDevice(m_DisplayMode.adapter, m_PresentParams, m_Device) != kOk) {
        m_Device.reset();
        return 13;
    }
    PrepareDevice();
    m_Initialised = true;
    return 0;
}

// Returns 0 after a successful device reset. Returns 14 without a device and 5 while the device is
// lost or its reset fails; resources are then rebuilt on the old device and m_DeviceLost stays
// set. Mode and present-parameter errors return their codes with the resources already dropped.
int RendererD3D::Reinit()
{
    if (m_ImageManager)
        m_ImageManager->ReleaseRenderTargets();
    DropDeviceResources();
    if (!m_Device)
        return 14;
    // A lost device cannot be reset yet, so the same resources are put back and the caller must
    // retry later.
    if (m_Device->TestCooperativeLevel() == kDeviceLost) {
        MakeDeviceResources();
        return 5;
    }
    if (const int code = ChooseDisplayMode())
        return code;
    if (const int code = FillPresentParams())
        return code;
    if (m_Device->Reset(m_PresentParams) != kOk) {
        MakeDeviceResources();
        return 5;
    }
    PrepareDevice();
    m_DeviceLost = false;
    return 0;
}

// Order matters: states and projection first, then MakeDeviceResources, which binds the back
// buffer and geometry buffers; then the cursor. Present parity restarts at true.
void RendererD3D::PrepareDevice()
{
    m_PresentParity = true;
    SetDefaultRenderStates();
    SetScreenProjection();
    MakeDeviceResources();
    UpdateCursor();
}

// When a mode was chosen before (adapter not negative), only that adapter is searched again;
// otherwise every adapter is. Each adapter adds its best mode, with its desktop mode as
// constraint. The best of these, with no constraint, is chosen. Then the screen offset and scale
// that place the game area inside the chosen mode are worked out.
int RendererD3D::ChooseDisplayMode()
{
    auto window = m_Window.lock();
    SDL_Window* sdlWindow = window ? window->GetSDLWindow() : nullptr;
    const int adapterCount = m_System->GetAdapterCount();
    const bool again = m_DisplayMode.adapter >= 0;
    const int windowAdapter = again ? m_DisplayMode.adapter : (sdlWindow ? m_System->AdapterOfWindow(sdlWindow) : 0);
    const DisplayMode desired(window ? window->GetGameWidth() : 0, window ? window->GetGameHeight() : 0, -1,
                              windowAdapter);

    // level records the furthest stage any adapter reached, and so picks the error code when
    // nothing is chosen.
    int level = 0;
    DisplayModeVector candidates;
    for (int adapter = again ? windowAdapter : 0; adapter < (again ? windowAdapter + 1 : adapterCount); ++adapter) {
        DisplayModeInfo current;
        if (m_System->GetAdapterDisplayMode(adapter, current) != kOk) {
            level = std::max(level, 1);
            continue;
        }
        Capabilities caps;
        if (m_System->GetDeviceCaps(adapter, caps) != kOk) {
            level = std::max(level, 2);
            continue;
        }
        // Adapters that cannot hold a 1024x1024 texture are skipped.
        if (caps.maxTextureWidth < kMaxTextureSize || caps.maxTextureHeight < kMaxTextureSize) {
            level = std::max(level, 3);
            continue;
        }
        const DisplayMode desktop(current.width, current.height, current.format, adapter);
        DisplayModeVector modes;
        // Modes are enumerated in the desktop format and deduplicated by size and format.
        for (const DisplayModeInfo& info : m_System->EnumAdapterModes(adapter, current.format)) {
            const bool known = std::any_of(modes.begin(), modes.end(), [&info](const DisplayMode& m) {
                return m.width == info.width && m.height == info.height && m.format == info.format;
            });
            if (!known)
                modes.PushBack(DisplayMode(info.width, info.height, info.format, adapter));
        }
        if (const DisplayMode* best = PickDisplayMode(modes, desired, &desktop))
            candidates.PushBack(*best);
        level = std::max(level, 4);
    }
    const DisplayMode* chosen = PickDisplayMode(candidates, desired, nullptr);
    if (!chosen) {
        // Maps level 0...4 to codes 7...11. Example: every adapter failing its caps query leaves
        // level 2 and returns 9; adapters that were searched but yielded no mode reach 4 and
        // return 11.
        static const int kCodes[] = {7, 8, 9, 10, 11};
        return kCodes[level];
    }
    m_DisplayMode = *chosen;

    const DisplayMode& c = m_DisplayMode;
    m_ScreenOffsetX = m_ScreenOffsetY = 0.0f;
    m_ScreenScaleX = m_ScreenScaleY = 1.0f;
    // Only full screen needs a mapping; windowed play keeps offset 0 and scale 1.
    if (!IsWindowed() && desired.width > 0 && desired.height > 0) {
        const float cw = static_cast<float>(c.width), ch = static_cast<float>(c.height);
        const float dw = static_cast<float>(desired.width), dh = static_cast<float>(desired.height);
        // Fits of at least 95% in one side are centred unscaled. Example: a 1000x750 game on
        // 1024x768 gives offsets 12 and 9 and scale 1.
        if ((dw / cw >= 0.95f || dh / ch >= 0.95f) && cw >= dw && ch >= dh) {
            m_ScreenOffsetX = std::fabs(cw - dw) / 2.0f;
            m_ScreenOffsetY = std::fabs(ch - dh) / 2.0f;
        } else {
            // Otherwise the game is scaled. Example: 800x600 on 1280x1024 gives scales 0.625 and
            // 0.586; both classes are 0, so both become 0.625. The projection height is then
            // 1024*0.625 = 640, and offsetY is (640-600)/2 = 20 game units of bars above and
            // below.
            m_ScreenScaleX = dw / cw;
            m_ScreenScaleY = dh / ch;
            if (c.portrait == desired.portrait && c.aspectClass == 0 && desired.aspectClass == 0)
                m_ScreenScaleX = m_ScreenScaleY = std::max(m_ScreenScaleX, m_ScreenScaleY);
            m_ScreenOffsetX = (cw * m_ScreenScaleX - dw) / 2.0f;
            m_ScreenOffsetY = (ch * m_ScreenScaleY - dh) / 2.0f;
        }
    }
    WriteWindowMapping();
    return 0;
}

// Gives the window the offset and the scale from client pixels to game units. The scale combines
// the mode scale with the ratio of back-buffer size to current client size; a zero client or
// buffer size counts as ratio 1.
void RendererD3D::WriteWindowMapping()
{
    auto window = m_Window.lock();
    if (!window)
        return;
    // The back buffer is stretched over the whole client area, whose size
    // may change after the mode was chosen (a switch to full screen).
    int clientW = 0, clientH = 0;
    if (window->GetSDLWindow())
        SDL_GetWindowSize(window->GetSDLWindow(), &clientW, &clientH);
    const bool windowed = IsWindowed();
    const float bufferW = static_cast<float>(windowed ? window->GetGameWidth() : m_DisplayMode.width);
    const float bufferH = static_cast<float>(windowed ? window->GetGameHeight() : m_DisplayMode.height);
    const float toBufferX = clientW > 0 && bufferW > 0 ? bufferW / clientW : 1.0f;
    const float toBufferY = clientH > 0 && bufferH > 0 ? bufferH / clientH : 1.0f;
    window->SetCoordinateMapping(m_ScreenOffsetX, m_ScreenOffsetY, m_ScreenScaleX * toBufferX,
                                 m_ScreenScaleY * toBufferY);
}

// Returns 3 without a window or SDL window. Windowed, the back buffer has the game size; full
// screen, it has the chosen mode's size.
int RendererD3D::FillPresentParams()
{
    auto window = m_Window.lock();
    if (!window || !window->GetSDLWindow())
        return 3;
    PresentParams params;
    const bool windowed = IsWindowed();
    params.backBufferWidth = windowed ? window->GetGameWidth() : m_DisplayMode.width;
    params.backBufferHeight = windowed ? window->GetGameHeight() : m_DisplayMode.height;
    params.backBufferFormat = static_cast<Format>(m_DisplayMode.format);
    params.windowed = windowed;
    params.depthBuffer = m_DepthBuffer;
    params.vsync = m_VerticalSync;
    params.window = window->GetSDLWindow();
    m_PresentParams = params;
    return 0;
}

// The cached members are set first to the values written here, so WriteState and SetStageMode
// treat these states as already set. The separate-alpha and alpha-op caches are then read back
// from the device; separate alpha counts as on only when the caps allow it.
void RendererD3D::SetDefaultRenderStates()
{
    m_SrcBlend = kBlendSrcAlpha;
    m_DestBlend = kBlendInvSrcAlpha;
    m_AlphaBlendOp = kBlendOpMax;
    m_SeparateAlpha = 0;
    m_StageMode = 1;
    m_AlphaBlending = 1;
    Device& d = *m_Device;
    d.SetRenderState(kRsLighting, 0);
    d.SetRenderState(kRsAlphaBlendEnable, 1);
    d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    d.SetSamplerState(kSampMagFilter, kFilterLinear);
    d.SetSamplerState(kSampMinFilter, kFilterLinear);
    d.SetTextureStageState(kTssColorArg2, kArgDiffuse);
    d.SetTextureStageState(kTssAlphaArg2, kArgDiffuse);
    d.SetTextureStageState(kTssAlphaOp, kOpModulate);
    d.Clear(0xFF000000u, 3);
    m_SeparateAlpha = d.GetRenderState(kRsSeparateAlphaBlendEnable) && m_SeparateAlphaBlending ? 1 : 0;
    m_AlphaBlendOp = d.GetRenderState(kRsBlendOpAlpha);
}

// Needs the renderer to be owned by a shared_ptr, since buffers and targets keep a pointer back to
// it through shared_from_this.
void RendererD3D::MakeDeviceResources()
{
    if (!m_Device)
        return;
    auto self = std::static_pointer_cast<RendererD3D>(shared_from_this());
    std::shared_ptr<Surface> backBuffer = m_Device->GetBackBuffer();
    if (backBuffer) {
        auto target = std::make_shared<BufferD3D>(m_PresentParams.backBufferWidth, m_PresentParams.backBufferHeight,
                                                  self, backBuffer);
        target->SetSelf(target);
        // In full screen, unless wide-screen content is on, the back-buffer target carries the
        // rounded screen offset.
        if (!m_PresentParams.windowed && !m_WideScreenContent)
            target->SetOffset(static_cast<int>(std::lround(m_ScreenOffsetX)),
                              static_cast<int>(std::lround(m_ScreenOffsetY)));
        SetDefaultTarget(target);
        m_Device->SetRenderTarget(backBuffer);
    } else {
        SetDefaultTarget(nullptr);
    }
    // Current target and texture are reset so the next SetRenderTarget and SetTexture bind for
    // real.
    m_CurrentTarget = m_DefaultTarget;
    m_CurrentTexture.reset();
    m_Device->SetTexture(nullptr);
    // Example: the default capacity of 40000 vertices gives 60000 indices, six indices for every
    // four vertices of a quad. The clamp to 65536 keeps every vertex within reach of a 16-bit
    // index.
    const int capacity = std::clamp(m_VertexCapacity, 1, kMaxVertexCapacity);
    auto vertices = std::make_shared<VertexBufferD3D>(self, capacity);
    auto indices = std::make_shared<IndexBufferD3D>(self, capacity * 3 / 2);
    m_VertexDeclaration = std::make_unique<VertexDeclarationD3D>(m_Device);
    m_VertexDeclaration->Apply();
    m_Device->SetStreamSource(vertices->GetDeviceBuffer(), 24);
    m_Device->SetIndices(indices->GetDeviceBuffer());
    m_VertexBuffer = vertices;
    m_IndexBuffer = indices;
}

// Releases surfaces and device buffers before unbinding them from the device, and only then drops
// the shared pointers. SetDefaultTarget(nullptr) runs even when there is no device.
void RendererD3D::DropDeviceResources()
{
    if (m_DefaultTarget)
        m_DefaultTarget->ReleaseTargetSurface();
    if (m_VertexBuffer)
        m_VertexBuffer->Release();
    if (m_IndexBuffer)
        m_IndexBuffer->Release();
    m_VertexDeclaration.reset();
    if (m_Device) {
        m_Device->SetStreamSource(nullptr, 24);
        m_Device->SetIndices(nullptr);
        m_Device->SetTexture(nullptr);
    }
    SetDefaultTarget(nullptr);
    m_VertexBuffer.reset();
    m_IndexBuffer.reset();
    m_CurrentTarget.reset();
    m_CurrentTexture.reset();
}

// Projection for drawing into a render target of that size; offsets are zero and the screen scale
// does not apply.
void RendererD3D::SetProjection(float width, float height)
{
    if (m_Device)
        m_Device->SetTransform(kTransformProjection, Orthographic(width, height, 0.0f, 0.0f));
}

void RendererD3D::ApplyTransforms()
{
    if (!m_Device)
        return;
    m_Device->SetTransform(kTransformWorld, m_Identity);
    m_Device->SetTransform(kTransformView, m_Identity);
    m_Device->SetTransform(kTransformProjection, m_ScreenProjection);
}

// Example: an 800x600 game stretched over 1024x768 has scales 0.78125, so the projection spans
// 800x600 units and game coordinates fill the back buffer.
void RendererD3D::SetScreenProjection()
{
    m_ScreenProjection = Orthographic(static_cast<float>(m_PresentParams.backBufferWidth) * m_ScreenScaleX,
                                      static_cast<float>(m_PresentParams.backBufferHeight) * m_ScreenScaleY,
                                      m_ScreenOffsetX, m_ScreenOffsetY);
    ApplyTransforms();
}

// Passes only the depth bit, so this clears nothing unless a depth buffer is enabled.
void RendererD3D::BeginScene()
{
    Clear(Color(1.0f, 0.0f, 0.0f, 0.0f), 2);
    if (m_Device)
        m_Device->BeginScene();
}

// The black bars and the cursor are drawn only when the frame ends on the back buffer. A lost
// device is handled by calling Reinit, and the frame reports false.
bool RendererD3D::EndScene()
{
    if (!m_Device)
        return false;
    auto window = m_Window.lock();
    if (m_CurrentTarget && m_CurrentTarget == m_DefaultTarget) {
        if (!IsWindowed() && (m_ScreenOffsetX > 0.0f || m_ScreenOffsetY > 0.0f)) {
            const std::shared_ptr<Surface> target = m_Device->GetBackBuffer();
            const int w = m_DisplayMode.width, h = m_DisplayMode.height;
            // Rounding noise in an offset of 0 must not paint a bar.
            const int g = std::max(0, static_cast<int>(std::ceil(m_ScreenOffsetX / m_ScreenScaleX - 1e-3f)));
            const int v = std::max(0, static_cast<int>(std::ceil(m_ScreenOffsetY / m_ScreenScaleY - 1e-3f)));
            if (target && g > 0 && h > 0) {
                // Rects are left, top, right, bottom. Side bars run the full height; top and
                // bottom bars fill only the width between the side bars.
                const Rect left{0, 0, g, h}, right{w - g, 0, w, h};
                m_Device->ColorFill(target, &left, 0xFF000000u);
                m_Device->ColorFill(target, &right, 0xFF000000u);
            }
            if (target && v > 0 && w - g > 0) {
                const Rect top{g, 0, w - g, v}, bottom{g, h - v, w - g, h};
                m_Device->ColorFill(target, &top, 0xFF000000u);
                m_Device->ColorFill(target, &bottom, 0xFF000000u);
            }
        }
        if (window && window->GetShownCustomCursor())
            m_Device->ShowCursor(true);
    }
    m_Device->EndScene();
    if (TestDeviceLost()) {
        Reinit();
        return false;
    }
    return true;
}

// The mapping is rewritten before each present, since the client area may have changed size. Each
// successful present flips the parity, and a frame-presented message is sent whether or not the
// present succeeded.
void RendererD3D::Present()
{
    if (!m_Device)
        return;
    WriteWindowMapping();
    if (m_Device->Present() == kOk)
        m_PresentParity = !m_PresentParity;
    if (m_MessageSender)
        m_MessageSender->Send(Message(kMsgFramePresented));
}

// Sticky: once a loss is seen it stays reported without asking the device again, until a
// successful Reinit clears it.
bool RendererD3D::TestDeviceLost()
{
    if (!m_DeviceLost)
        m_DeviceLost = !m_Device || m_Device->TestCooperativeLevel() != kOk;
    return m_DeviceLost;
}

// When parity is false after an odd number of successful presents, one more present is made. The
// result is true even if that present fails, in which case parity stays false.
bool RendererD3D::PresentPending()
{
    if (!m_Device || m_PresentParity)
        return false;
    if (m_Device->Present() == kOk)
        m_PresentParity = true;
    return true;
}

// Skips the device call when the cached value already matches. Each cache must mirror the device,
// or needed state changes are skipped.
void RendererD3D::WriteState(RenderState state, int value, int& cached)
{
    if (cached == value)
        return;
    cached = value;
    if (m_Device)
        m_Device->SetRenderState(state, value);
}

// Rows follow the eBlendMode values 0...6. Mode 6 shares mode 0's factors and, when separate alpha
// blending is supported, also turns on a separate alpha blend with the max operation. Every other
// mode turns separate alpha off.
void RendererD3D::SetBlendMode(int mode)
{
    static const int kFactors[7][2] = {
        {kBlendSrcAlpha, kBlendInvSrcAlpha}, {kBlendSrcAlpha, kBlendOne},  {kBlendOne, kBlendOne},
        {kBlendDestColor, kBlendZero},       {kBlendOne, kBlendZero},      {kBlendOne, kBlendZero},
        {kBlendSrcAlpha, kBlendInvSrcAlpha},
    };
    if (mode >= 0 && mode <= 6) {
        WriteState(kRsSrcBlend, kFactors[mode][0], m_SrcBlend);
        WriteState(kRsDestBlend, kFactors[mode][1], m_DestBlend);
    }
    if (mode == kBlendMaxAlpha && m_SeparateAlphaBlending) {
        WriteState(kRsSeparateAlphaBlendEnable, 1, m_SeparateAlpha);
        WriteState(kRsBlendOpAlpha, kBlendOpMax, m_AlphaBlendOp);
    } else {
        WriteState(kRsSeparateAlphaBlendEnable, 0, m_SeparateAlpha);
    }
}

void RendererD3D::EnableBlending(bool on)
{
    WriteState(kRsAlphaBlendEnable, on ? 1 : 0, m_AlphaBlending);
}

// Stage 0 takes colour from the vertex and alpha from texture times vertex (alpha-only textures).
// Stage 1 multiplies texture and vertex in both colour and alpha. Any other value uses the vertex
// colour and alpha only, for untextured batches.
void RendererD3D::SetStageMode(int mode)
{
    if (mode == m_StageMode || !m_Device)
        return;
    Device& d = *m_Device;
    switch (mode) {
    case 0:
        d.SetTextureStageState(kTssColorOp, kOpSelectArg1);
        d.SetTextureStageState(kTssColorArg1, kArgDiffuse);
        d.SetTextureStageState(kTssAlphaOp, kOpModulate);
        d.SetTextureStageState(kTssAlphaArg1, kArgTexture);
        d.SetTextureStageState(kTssAlphaArg2, kArgDiffuse);
        break;
    case 1:
        d.SetTextureStageState(kTssColorOp, kOpModulate);
        d.SetTextureStageState(kTssColorArg1, kArgTexture);
        d.SetTextureStageState(kTssColorArg2, kArgDiffuse);
        d.SetTextureStageState(kTssAlphaOp, kOpModulate);
        d.SetTextureStageState(kTssAlphaArg1, kArgTexture);
        d.SetTextureStageState(kTssAlphaArg2, kArgDiffuse);
        break;
    default:
        d.SetTextureStageState(kTssColorOp, kOpSelectArg1);
        d.SetTextureStageState(kTssColorArg1, kArgDiffuse);
        d.SetTextureStageState(kTssAlphaOp, kOpSelectArg1);
        d.SetTextureStageState(kTssAlphaArg1, kArgDiffuse);
        break;
    }
    m_StageMode = mode;
}

// Rebinds when the device's target differs from the buffer's surface, even if target is already
// current. Non-D3D targets, null surfaces and a missing device count as bound and only update the
// base class state.
void RendererD3D::SetRenderTarget(const std::shared_ptr<iRenderTarget>& target)
{
    // A target whose surface was dropped and made again is bound afresh,
    // even when it is the current one.
    auto* buffer = dynamic_cast<BufferD3D*>(target.get());
    if (buffer && !buffer->GetSurface())
        buffer->RestoreTargetSurface();
    const bool bound =
        !buffer || !m_Device || !buffer->GetSurface() || m_Device->GetRenderTarget() == buffer->GetSurface();
    if (target == m_CurrentTarget && bound)
        return;
    if (!bound)
        m_Device->SetRenderTarget(buffer->GetSurface());
    Renderer::SetRenderTarget(target);
}

// Non-D3D images bind a null texture. Calling GetTexture may rebuild a dropped render-target
// texture.
void RendererD3D::SetTexture(const std::shared_ptr<ImageData>& image)
{
    auto* d3d = dynamic_cast<ImageDataD3D*>(image.get());
    // The current image still counts as bound only while its texture is
    // the device's (a render-target image makes a new one after a release).
    std::shared_ptr<Texture> texture = d3d ? d3d->GetTexture() : nullptr;
    if (image == m_CurrentTexture && (!m_Device || m_Device->GetTexture() == texture))
        return;
    if (image)
        image->MarkUsed();
    if (m_Device)
        m_Device->SetTexture(texture);
    Renderer::SetTexture(image);
}

// Bit 0 clears colour; bit 1 clears depth only with a depth buffer enabled. With no remaining bits
// the device is not called.
void RendererD3D::Clear(const Color& color, int flags)
{
    int deviceFlags = 0;
    if (flags & 1)
        deviceFlags |= 1;
    if ((flags & 2) && m_DepthBuffer)
        deviceFlags |= 2;
    if (deviceFlags && m_Device)
        m_Device->Clear(color.ToARGB(), deviceFlags);
}

// Skipped while the device is marked lost. Blend and stage state are set before the primitive kind
// is checked, so line batches also take the stage mode from the batch's texture but do not bind
// that texture.
void RendererD3D::DrawBatch(const VertexBufferSlice& batch)
{
    if (m_DeviceLost || !m_Device)
        return;
    if (batch.kind == VertexBufferSlice::kClear) {
        Clear(batch.color, 1);
        return;
    }
    SetBlendMode(batch.blendMode);
    EnableBlending(batch.blending);
    if (!batch.texture)
        SetStageMode(2);
    else
        SetStageMode(batch.texture->IsAlphaOnly() ? 0 : 1);

    if (batch.kind == VertexBufferSlice::kTriangles) {
        // A texture still locked for pixel access is not drawn; the batch is dropped for this
        // frame.
        if (batch.texture && batch.texture->GetLockCount() > 0)
            return;
        SetTexture(batch.texture);
        const int first = static_cast<int>(batch.firstVertex), count = static_cast<int>(batch.vertexCount);
        switch (batch.form) {
        case VertexBufferSlice::kList:
            // Example: one quad as a list is 4 vertices and 6 indices, giving 2 triangles. Strips
            // and fans of n vertices give n-2 triangles.
            m_Device->DrawIndexedPrimitive(kTriangleList, 0, first, count, static_cast<int>(batch.firstIndex),
                                           static_cast<int>(batch.indexCount / 3));
            break;
        case VertexBufferSlice::kStrip: m_Device->DrawPrimitive(kTriangleStrip, first, count - 2); break;
        case VertexBufferSlice::kFan: m_Device->DrawPrimitive(kTriangleFan, first, count - 2); break;
        default: break;
        }
    } else if (batch.kind == VertexBufferSlice::kLines) {
        const int first = static_cast<int>(batch.firstVertex), count = static_cast<int>(batch.vertexCount);
        // Line lists of n vertices give n/2 lines, strips give n-1.
        if (batch.form == VertexBufferSlice::kList)
            m_Device->DrawPrimitive(kLineList, first, count / 2);
        else
            m_Device->DrawPrimitive(kLineStrip, first, count - 1);
    }
}

// Returns empty without a device or when a side is outside 1...kMaxTextureSize. The texture may be
// larger than the image because of padding, and lives in the managed pool.
std::shared_ptr<ImageData> RendererD3D::CreateImageData(const std::string& name, int width, int height, bool clear)
{
    int textureWidth = 0, textureHeight = 0;
    if (!m_Device || !TextureSizeFor(width, height, textureWidth, textureHeight))
        return {};
    std::shared_ptr<Texture> texture;
    if (m_Device->CreateTexture(textureWidth, textureHeight, 1, kUsageNone, kFormatARGB, kPoolManaged, texture) != kOk)
        return {};
    auto image = std::make_shared<ImageDataD3D>(name, m_ImageManager, width, height, textureWidth, textureHeight,
                                                texture);
    if (clear)
        image->ClearTransparent();
    if (m_ImageManager)
        m_ImageManager->Register(image, true);
    return image;
}

// Render-target images need a default-pool texture plus a same-sized system-memory copy; failing
// either returns empty. SetSelf must come before any use of the image as a target.
std::shared_ptr<ImageData> RendererD3D::CreateImageDataBuffer(const std::string& name, int width, int height,
                                                              bool alpha, bool clear)
{
    int textureWidth = 0, textureHeight = 0;
    if (!m_Device || m_RenderTargetsRefused || !TextureSizeFor(width, height, textureWidth, textureHeight))
        return {};
    const Format format = alpha ? kFormatARGB : kFormatXRGB;
    std::shared_ptr<Texture> texture;
    if (m_Device->CreateTexture(textureWidth, textureHeight, 1, kUsageRenderTarget, format, kPoolDefault, texture) !=
            kOk ||
        !texture)
        return {};
    std::shared_ptr<Surface> copy;
    if (m_Device->CreateOffscreenPlainSurface(textureWidth, textureHeight, format, kPoolSystemMemory, copy) != kOk)
        return {};
    auto self = std::static_pointer_cast<RendererD3D>(shared_from_this());
    auto image = std::make_shared<ImageDataBufferD3D>(self, name, m_ImageManager, texture->GetSurface(0), texture,
                                                      copy, width, height, textureWidth, textureHeight, format);
    image->SetSelf(image);
    image->SetHasAlpha(alpha);
    if (clear)
        image->ClearTransparent();
    if (m_ImageManager)
        m_ImageManager->Register(image, false);
    return image;
}

// Wraps the current back buffer as an image with no texture of its own. The copy is filled from
// the back buffer once, at creation.
std::shared_ptr<ImageData> RendererD3D::CreateBackBufferTarget()
{
    if (!m_Device || !m_DefaultTarget)
        return {};
    std::shared_ptr<Surface> backBuffer = m_Device->GetBackBuffer();
    const int width = m_DefaultTarget->GetTargetWidth(), height = m_DefaultTarget->GetTargetHeight();
    std::shared_ptr<Surface> copy;
    if (!backBuffer ||
        m_Device->CreateOffscreenPlainSurface(width, height, backBuffer->GetFormat(), kPoolSystemMemory, copy) != kOk)
        return {};
    auto self = std::static_pointer_cast<RendererD3D>(shared_from_this());
    auto image = std::make_shared<ImageDataBufferD3D>(self, "BackBuffer", m_ImageManager, backBuffer, nullptr, copy,
                                                      width, height, width, height, backBuffer->GetFormat());
    image->SetSelf(image);
    m_Device->GetRenderTargetData(backBuffer, copy);
    if (m_ImageManager)
        m_ImageManager->Register(image, false);
    return image;
}

void RendererD3D::EvictResources()
{
    if (m_Device)
        m_Device->EvictManagedResources();
}

// Does nothing unless the shown custom cursor's current frame has a D3D texture. The frame's
// rectangle within that texture becomes the cursor image, with the cursor's hot spot.
void RendererD3D::UpdateCursor()
{
    auto window = m_Window.lock();
    if (!m_Device || !window)
        return;
    const std::shared_ptr<CustomCursor> cursor = window->GetShownCustomCursor();
    if (!cursor)
        return;
    auto* image = dynamic_cast<Image*>(cursor->GetImage().get());
    const std::shared_ptr<ImageFrame> frame = image ? image->GetFrame(cursor->CurrentFrame()) : nullptr;
    auto* data = frame ? dynamic_cast<ImageDataD3D*>(frame->GetImageData().get()) : nullptr;
    const std::shared_ptr<Texture> texture = data ? data->GetTexture() : nullptr;
    if (!texture)
        return;
    const Rect area{frame->GetX(), frame->GetY(), frame->GetX() + frame->GetWidth(),
                    frame->GetY() + frame->GetHeight()};
    m_Device->SetCursorProperties(cursor->GetHotSpotX(), cursor->GetHotSpotY(), texture->GetSurface(0), &area);
}

// Returns width*height pixels, row by row. Pixels outside the back buffer stay 0, and a missing
// back buffer or empty size gives an empty vector. The device mutex is held for the whole read.
std::vector<uint32_t> RendererD3D::ReadScreenPixels(int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    const std::shared_ptr<Surface> back = m_Device ? m_Device->GetBackBuffer() : nullptr;
    if (!back || width <= 0 || height <= 0)
        return pixels;
    std::lock_guard<std::recursive_mutex> lock(m_Device->GetMutex());
    pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const int px = x + column, py = y + row;
            if (px >= 0 && py >= 0 && px < back->GetWidth() && py < back->GetHeight())
                pixels[static_cast<size_t>(row) * width + column] = back->ReadPixel(px, py);
        }
    return pixels;
}

} // namespace Ov2
