#pragma once

#include "engine/core/base/OvVector.h"
#include "engine/platform/SoftDevice.h"
#include "engine/render/GeometryBuffer.h"
#include "engine/render/ImageData.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

#include <memory>
#include <string>

namespace Ov2 {

class MessageSender;
class RendererD3D;

// A display mode as the mode choice weighs it.
struct DisplayMode {
    DisplayMode() = default;
    // The aspect class: 0 up to 1.5 wide, 1 up to 1.65, 2 up to 1.9, 255
    // wider or with a side of 0.
    DisplayMode(int width, int height, int format, int adapter);
    static int AspectClassOf(int width, int height);

    int width = 0;
    int height = 0;
    int format = -1; // a Soft::Format, -1 for none
    bool portrait = false;
    int adapter = -1;
    int aspectClass = 255;
};
using DisplayModeVector = OvVector<DisplayMode>;

// The best of the modes for the desired one; with a constraint (the
// adapter's desktop mode) only modes of its format, orientation and aspect
// class take part. Null when none does.
const DisplayMode* PickDisplayMode(const DisplayModeVector& modes, const DisplayMode& desired,
                                   const DisplayMode* constraint);

// The back buffer, and base of render-target images.
class BufferD3D : public iRenderTarget {
public:
    BufferD3D(int width, int height, const std::shared_ptr<RendererD3D>& renderer,
              const std::shared_ptr<Soft::Surface>& surface);
    void ReleaseTargetSurface() override { m_Surface.reset(); }
    bool IsReady() override;
    std::shared_ptr<Graphics> CreateGraphics() override;
    void SetSelf(const std::shared_ptr<iRenderTarget>& self) { m_Self = self; }
    const std::shared_ptr<Soft::Surface>& GetSurface() const { return m_Surface; }

protected:
    std::shared_ptr<Soft::Surface> m_Surface;
    std::weak_ptr<iRenderTarget> m_Self;
};

class VertexBufferD3D : public VertexBuffer {
public:
    VertexBufferD3D(const std::shared_ptr<RendererD3D>& renderer, int capacity);
    uint8_t* GetData() override { return m_LockCount > 0 ? m_Memory : nullptr; }
    void Release() override;
    const std::shared_ptr<Soft::GeometryMemory>& GetDeviceBuffer() const { return m_Buffer; }

protected:
    bool DoLock(bool keep) override;
    bool DoUnlock() override;

private:
    std::weak_ptr<RendererD3D> m_Renderer;
    std::shared_ptr<Soft::GeometryMemory> m_Buffer;
    uint8_t* m_Memory = nullptr;
};

class IndexBufferD3D : public IndexBuffer {
public:
    IndexBufferD3D(const std::shared_ptr<RendererD3D>& renderer, int capacity);
    uint8_t* GetData() override { return m_LockCount > 0 ? m_Memory : nullptr; }
    void Release() override;
    const std::shared_ptr<Soft::GeometryMemory>& GetDeviceBuffer() const { return m_Buffer; }

protected:
    bool DoLock(bool discard) override;
    bool DoUnlock() override;

private:
    std::shared_ptr<Soft::GeometryMemory> m_Buffer;
    uint8_t* m_Memory = nullptr;
};

// The layout of the 24-byte vertex (position, colour, texture coordinates)
// on the device.
class VertexDeclarationD3D {
public:
    explicit VertexDeclarationD3D(const std::shared_ptr<Soft::Device>& device) : m_Device(device) {}
    void Apply() const;

private:
    std::weak_ptr<Soft::Device> m_Device;
};

// A texture in the managed pool: it keeps its pixels through device resets.
class ImageDataD3D : public ImageData {
public:
    ImageDataD3D(const std::string& name, const std::shared_ptr<ImageManager>& manager, uint32_t width,
                 uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                 const std::shared_ptr<Soft::Texture>& texture);

    uint8_t* GetPixels() override { return m_LockCount > 0 ? m_LockedPixels : nullptr; }
    void ReleaseSurface() override;
    void ReleaseDeviceObjects() override { m_Texture.reset(); }
    // The texture to draw with (made again first where it was dropped).
    virtual std::shared_ptr<Soft::Texture> GetTexture() { return m_Texture; }

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;

    uint8_t* m_LockedPixels = nullptr;
    std::shared_ptr<Soft::Texture> m_Texture;
};

// A render-target image: drawn into through its surface, with a copy of its
// pixels in system memory that survives lost devices and released surfaces
// and serves CPU access.
class ImageDataBufferD3D : public BufferD3D, public ImageDataD3D {
public:
    ImageDataBufferD3D(const std::shared_ptr<RendererD3D>& renderer, const std::string& name,
                       const std::shared_ptr<ImageManager>& manager, const std::shared_ptr<Soft::Surface>& surface,
                       const std::shared_ptr<Soft::Texture>& texture, const std::shared_ptr<Soft::Surface>& copy,
                       uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                       Soft::Format format);
    ~ImageDataBufferD3D() override;

    void EndDraw() override;
    void RestoreTargetSurface() override;
    void ReleaseSurface() override;
    void RestoreSurface() override;
    void ReleaseDeviceObjects() override;
    std::shared_ptr<Soft::Texture> GetTexture() override;
    const std::shared_ptr<Soft::Surface>& GetSystemCopy() const { return m_Copy; }

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;

private:
    std::shared_ptr<Soft::Surface> m_Copy;
    Soft::Format m_Format;
    bool m_ReadOnlyLock = false;
};

// The renderer on the software device. The window shows the device's back
// buffer; in full screen the back buffer has the chosen display mode's size
// and the game is scaled onto it (bars or stretching), but the display
// mode itself never changes.
class RendererD3D : public Renderer {
public:
    RendererD3D(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<GameWindow>& window,
                const std::shared_ptr<MessageSender>& sender);
    RendererD3D(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<iRenderWindow>& window,
                const std::shared_ptr<MessageSender>& sender);
    ~RendererD3D() override;

    int Init() override;
    int Reinit() override;
    void SetProjection(float width, float height) override;
    void ApplyTransforms() override;
    void BeginScene() override;
    bool EndScene() override;
    void Present() override;
    void Reset() override { Reinit(); }
    bool IsDeviceLost() override { return m_DeviceLost; }
    bool TestDeviceLost() override;
    void MarkDeviceLost() override { m_DeviceLost = true; }
    bool PresentPending() override;
    void SetBlendMode(int mode) override;
    void EnableBlending(bool on) override;
    void SetRenderTarget(const std::shared_ptr<iRenderTarget>& target) override;
    void SetTexture(const std::shared_ptr<ImageData>& image) override;
    void Clear(const Color& color, int flags) override;
    void DrawBatch(const VertexBufferSlice& batch) override;
    std::shared_ptr<ImageData> CreateImageData(const std::string& name, int width, int height, bool clear) override;
    std::shared_ptr<ImageData> CreateImageDataBuffer(const std::string& name, int width, int height, bool alpha,
                                                     bool clear) override;
    std::shared_ptr<ImageData> CreateBackBufferTarget() override;
    void EvictResources() override;
    void UpdateCursor() override;
    void SetScreenProjection() override;

    const std::shared_ptr<Soft::Device>& GetDevice() const { return m_Device; }
    const DisplayMode& GetDisplayMode() const { return m_DisplayMode; }
    float GetScreenOffsetX() const { return m_ScreenOffsetX; }
    float GetScreenOffsetY() const { return m_ScreenOffsetY; }
    float GetScreenScaleX() const { return m_ScreenScaleX; }
    float GetScreenScaleY() const { return m_ScreenScaleY; }
    const Soft::PresentParams& GetPresentParams() const { return m_PresentParams; }
    bool GetPresentParity() const { return m_PresentParity; }
    // The back buffer's pixels (top-left origin, 0xAARRGGBB rows); for tests
    // and screenshots.
    std::vector<uint32_t> ReadScreenPixels(int x, int y, int width, int height);

private:
    // Chooses the adapter and the display mode, the scale and the offset;
    // a start-up code.
    int ChooseDisplayMode();
    int FillPresentParams();
    // The scale and offset as the game window's mapping of client pixels.
    void WriteWindowMapping();
    bool IsWindowed() const;
    // Sets a new or reset device up for drawing.
    void PrepareDevice();
    void SetDefaultRenderStates();
    void MakeDeviceResources();
    void DropDeviceResources();
    void SetStageMode(int mode);
    void WriteState(Soft::RenderState state, int value, int& cached);

    std::shared_ptr<MessageSender> m_MessageSender;
    std::shared_ptr<Soft::System> m_System;
    std::shared_ptr<Soft::Device> m_Device;
    Soft::PresentParams m_PresentParams;
    Soft::Capabilities m_Caps;
    DisplayMode m_DisplayMode;
    float m_ScreenOffsetX = 0.0f;
    float m_ScreenOffsetY = 0.0f;
    float m_ScreenScaleX = 1.0f;
    float m_ScreenScaleY = 1.0f;
    Soft::Matrix4 m_ScreenProjection;
    Soft::Matrix4 m_Identity;
    bool m_DeviceLost = false;
    bool m_PresentParity = true;
    std::unique_ptr<VertexDeclarationD3D> m_VertexDeclaration;
    // The render-state cache.
    int m_SrcBlend = Soft::kBlendSrcAlpha;
    int m_DestBlend = Soft::kBlendInvSrcAlpha;
    int m_AlphaBlendOp = Soft::kBlendOpMax;
    int m_SeparateAlpha = 0;
    int m_StageMode = 1; // 0 alpha only, 1 modulate, 2 no texture
    int m_AlphaBlending = 1;
};

} // namespace Ov2
