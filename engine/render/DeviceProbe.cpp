/*
 * Runs a start-up test of the software rendering device and reports the first step that fails,
 * with a code inside that step. ProbeDevice checks the display driver and the device library, then
 * tries adapters in order until one passes every stage of AdapterStage. It applies the game's
 * render state to that adapter's device and clears it, then hands the device to
 * TestTexturesAndDrawing. That test creates, locks and copies 1024 x 1024 textures and, with
 * buffering, draws one quad into a render-target texture and reads it back. Codes are only
 * meaningful together with the step number stored beside them.
 */
#include "engine/render/DeviceProbe.h"

#include "engine/platform/Clock.h"
#include "engine/platform/SoftDevice.h"
#include "engine/platform/System.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace Ov2 {

using namespace Soft;

namespace {

// Side of every test texture, in pixels. It is also the minimum texture size an adapter must
// support, the projection scale, and the far corner (1023.5) of the test quad.
constexpr int kTestTextureSize = 1024;

// The same numbering as DeviceProbeResult::step, so a result can be read without this enum.
enum eStep { kPassed = 0, kDisplayDriver = 1, kLibrary = 2, kHardwareSupport = 3, kTexturesAndDrawing = 4 };

// A hidden window for the device's present path, gone with the probe.
struct HiddenWindow {
    // Created as a default member initialiser, so the window can be null. AdapterStage then stops
    // every adapter at stage 5.
    SDL_Window* window = SDL_CreateWindow("device probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                          SDL_WINDOW_HIDDEN);
    ~HiddenWindow()
    {
        if (window)
            SDL_DestroyWindow(window);
    }
};

// Fails when SDL reports no driver, reports its "dummy" driver, cannot read the desktop mode of
// display 0, or when ShouldFail(kOpReadDisplay) forces a failure.
bool DisplayDriverUsable()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_DisplayMode mode{};
    return driver && std::strcmp(driver, "dummy") != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 &&
           !ShouldFail(kOpReadDisplay);
}

// How far an adapter gets: 0 through every stage, else the stage it fails.
int AdapterStage(System& system, int adapter, SDL_Window* window, std::shared_ptr<Device>& device)
{
    // Stages run in a fixed order and the first failure is returned. Stages 1 to 6 become
    // hardware-support codes in HardwareSupportCode.
    Capabilities caps;
    if (system.GetDeviceCaps(adapter, caps) != kOk)
        return 1;
    // Some mode of the primary display has 32 bits (4 bytes) per pixel.
    bool fourBytes = false;
    // Modes are always enumerated on adapter 0, whichever adapter is being staged. The stage
    // passes if either 32-bit format lists any mode.
    for (Format format : {kFormatXRGB, kFormatARGB})
        fourBytes = fourBytes || !system.EnumAdapterModes(0, format).empty();
    if (!fourBytes)
        return 2;
    if (caps.maxTextureWidth < kTestTextureSize || caps.maxTextureHeight < kTestTextureSize)
        return 3;
    DisplayModeInfo current;
    if (system.GetAdapterDisplayMode(adapter, current) != kOk || current.format == kFormatPalette8)
        return 4;
    // A small windowed back buffer in the adapter's current desktop format is enough to create the
    // device. It is never shown.
    PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 64;
    params.backBufferFormat = current.format;
    params.windowed = true;
    params.vsync = false;
    params.window = window;
    if (!window || system.CreateDevice(adapter, params, device) != kOk)
        return 5;
    // Only a stage-0 return leaves a device in the caller's pointer. Here it is dropped before
    // reporting stage 6.
    if (!system.SupportsRenderTargetTextures(adapter)) {
        device.reset();
        return 6;
    }
    return 0;
}

// Maps the furthest stage reached to a code. For example, if adapter 0 stops at 3 and adapter 1 at
// 5, furthest is 5, giving code 9. Index 0 occurs only when no adapter was tried, giving code 3.
int HardwareSupportCode(int furthestStage)
{
    static const int kCodes[] = {3, 4, 5, 6, 7, 9, 8};
    return kCodes[furthestStage];
}

// Up to 10 tries, 10 ms apart.
std::shared_ptr<Texture> CreateTestTexture(Device& device, unsigned usage, Pool pool, int levels)
{
    std::shared_ptr<Texture> texture;
    // A failure is retried after a 10 ms sleep. Ten failures, roughly 100 ms, yield null, which
    // the caller turns into its own code.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (device.CreateTexture(kTestTextureSize, kTestTextureSize, levels, usage, kFormatARGB, pool, texture) == kOk)
            return texture;
        Platform::SleepMilliseconds(10);
    }
    return nullptr;
}

// Locks and unlocks level 0 once. On failure it writes the matching code into code and returns
// false, so callers return that code directly.
bool LockAndUnlock(const std::shared_ptr<Texture>& texture, int lockCode, int unlockCode, int& code)
{
    uint8_t* pixels = nullptr;
    int pitch = 0;
    if (texture->LockLevel(0, pixels, pitch, kLockNone) != kOk) {
        code = lockCode;
        return false;
    }
    if (texture->UnlockLevel(0) != kOk) {
        code = unlockCode;
        return false;
    }
    return true;
}

// The textures-and-drawing step; 0 or its code.
int TestTexturesAndDrawing(Device& device, bool usingBuffering)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Matrix4 identity, projection;
    // Scales 1024 units of x and y to a span of 2.
    projection.m[0][0] = 2.0f / kTestTextureSize;
    projection.m[1][1] = 2.0f / kTestTextureSize;
    projection.m[2][2] = 1.0f / 12.0f;
    projection.m[3][2] = 1.0f / 6.0f;
    device.SetTransform(kTransformWorld, identity);
    device.SetTransform(kTransformView, identity);
    device.SetTransform(kTransformProjection, projection);

    std::shared_ptr<Texture> target;
    std::shared_ptr<Surface> targetSurface;
    // Without buffering there is no render target, targetSurface stays null, and codes 1, 2, 7 and
    // 11 cannot occur.
    if (usingBuffering) {
        target = CreateTestTexture(device, kUsageRenderTarget, kPoolDefault, 0);
        if (!target)
            return 1;
        targetSurface = target->GetSurface(0);
        if (!targetSurface)
            return 2;
    }
    // A system-memory texture, used both as the UpdateTexture source and as the destination of the
    // render-target readback.
    const std::shared_ptr<Texture> system = CreateTestTexture(device, kUsageNone, kPoolSystemMemory, 0);
    if (!system)
        return 3;
    const std::shared_ptr<Surface> systemSurface = system->GetSurface(0);
    if (!systemSurface)
        return 4;
    int code = 0;
    if (!LockAndUnlock(system, 5, 6, code))
        return code;
    // Marked dirty after the lock and unlock, before UpdateTexture copies it into the render
    // target.
    system->AddDirtyRect();
    if (usingBuffering && device.UpdateTexture(system, target) != kOk)
        return 7;
    std::shared_ptr<Texture> managed;
    // The managed texture is created once, without CreateTestTexture's retries. It becomes the
    // texture the quad is drawn with.
    if (device.CreateTexture(kTestTextureSize, kTestTextureSize, 1, kUsageNone, kFormatARGB, kPoolManaged, managed) !=
        kOk)
        return 8;
    if (!LockAndUnlock(managed, 9, 10, code))
        return code;
    if (usingBuffering) {
        // One textured quad of four pre-transformed vertices as a strip.
        struct ScreenVertex {
            float x, y, z, rhw;
            uint32_t color;
            float u, v;
        };
        static_assert(sizeof(ScreenVertex) == 28, "pre-transformed vertices are 28 bytes");
        // The half-pixel offsets put the quad's edges on pixel edges, so two triangles cover
        // exactly the 1024 x 1024 target. Corner colours carry alpha 0xAA, so the blend state set
        // by ProbeDevice is exercised.
        const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xAAFFFFFFu, 0, 0},
                                      {1023.5f, -0.5f, 0, 1, 0xAAFFFFFFu, 1, 0},
                                      {-0.5f, 1023.5f, 0, 1, 0xAAFFFFFFu, 0, 1},
                                      {1023.5f, 1023.5f, 0, 1, 0xAAFFFFFFu, 1, 1}};
        std::shared_ptr<GeometryMemory> vertices;
        void* data = nullptr;
        // If the buffer cannot be created or locked, the draw is skipped but the readback below
        // still runs and decides the result.
        if (device.CreateGeometryBuffer(sizeof quad, kUsageDynamic | kUsageWriteOnly | kUsageSoftwareProcessing,
                                        vertices) == kOk &&
            vertices->Lock(data, kLockDiscard) == kOk) {
            std::memcpy(data, quad, sizeof quad);
            vertices->Unlock();
            // Target, texture, layout and stream are all set before BeginScene. The strip draws 2
            // triangles from vertex 0.
            device.SetRenderTarget(targetSurface);
            device.SetTexture(managed);
            device.SetVertexLayout(kLayoutScreenColorUV);
            device.SetStreamSource(vertices, sizeof(ScreenVertex));
            device.BeginScene();
            device.DrawPrimitive(kTriangleStrip, 0, 2);
            device.EndScene();
        }
        // Reads the rendered target back into the system-memory surface, the last check of the
        // textures-and-drawing step.
        if (device.GetRenderTargetData(targetSurface, systemSurface) != kOk)
            return 11;
    }
    return 0;
}

} // namespace

// Each failing check returns at once with its step and, from step 3 on, a code.
DeviceProbeResult ProbeDevice(bool usingBuffering)
{
    DeviceProbeResult result;
    // Without a display there is nothing to probe; the game window says so.
    if (!Platform::EnsureDisplayVideo())
        return result;
    if (!DisplayDriverUsable()) {
        result.step = kDisplayDriver;
        return result;
    }
    if (!LibraryPresent()) {
        result.step = kLibrary;
        return result;
    }
    // From here every failure belongs to step 3, told apart by code: 1 entry point, 2 system, 3 to
    // 9 adapter stages, 10 clear.
    result.step = kHardwareSupport;
    if (!EntryPointPresent()) {
        result.code = 1;
        return result;
    }
    const std::shared_ptr<System> system = System::Open();
    if (!system) {
        result.code = 2;
        return result;
    }
    HiddenWindow window;
    std::shared_ptr<Device> device;
    int furthest = 0;
    // The first adapter reaching stage 0 wins and keeps its device. Otherwise the highest stage
    // any adapter reached decides the code.
    for (int adapter = 0; adapter < system->GetAdapterCount(); ++adapter) {
        const int stage = AdapterStage(*system, adapter, window.window, device);
        if (stage == 0) {
            result.adapter = adapter;
            break;
        }
        furthest = std::max(furthest, stage);
    }
    if (result.adapter < 0) {
        result.code = HardwareSupportCode(furthest);
        return result;
    }
    // The render state of the game's drawing.
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsAlphaBlendEnable, 1);
    device->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    device->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    device->SetSamplerState(kSampMagFilter, kFilterLinear);
    device->SetSamplerState(kSampMinFilter, kFilterLinear);
    device->SetTextureStageState(kTssAlphaOp, kOpModulate);
    device->SetTextureStageState(kTssAlphaArg1, kArgTexture);
    device->SetTextureStageState(kTssAlphaArg2, kArgDiffuse);
    device->SetTextureStageState(kTssColorArg2, kArgDiffuse);
    // The device is cleared to opaque black once with the game's state in place. Only after that
    // does the result move on to step 4.
    if (device->Clear(0xFF000000u, 1) != kOk) {
        result.code = 10;
        return result;
    }
    result.step = kTexturesAndDrawing;
    // The code is 0 on success, which also turns the step back to kPassed.
    result.code = TestTexturesAndDrawing(*device, usingBuffering);
    if (result.code == 0)
        result.step = kPassed;
    return result;
}

} // namespace Ov2
