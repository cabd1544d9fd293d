#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/MessageSender.h"

#include <memory>
#include <string>

namespace Ov2 {

class Color;
class GameWindow;
class Graphics;
class Image;
class ImageData;
class ImageManager;
class IndexBuffer;
class iRenderTarget;
class iRenderWindow;
class VertexBuffer;
struct VertexBufferSlice;

// Blend modes carried by the drawing state; passed unchanged to SetBlendMode.
enum eBlendMode : int {
    kBlendNormal = 0,   // src alpha, one minus src alpha
    kBlendAdditive = 1, // src alpha, one
    kBlendAdd = 2,      // one, one
    kBlendMultiply = 3, // dst colour, zero
    kBlendCopy = 4,     // one, zero
    kBlendBuffer = 5,   // one, zero
    kBlendMaxAlpha = 6, // as 0, the alpha result the larger of src and dst alpha
    kBlendKeepColor = 7 // colour kept, alpha replaced
};

// The abstract two-dimensional renderer. Everything draws through it: the
// drawing contexts batch into its one vertex and one index buffer and hand
// the batches back as draw calls.
//
// Culling: no backend culls faces. Sprites mirrored by a negative scale
// arrive with the other winding and must still be drawn.
class Renderer : public BaseObject, public iMessageListener {
public:
    static constexpr int kMaxTextureSize = 1024;
    static constexpr int kDefaultVertexCapacity = 40000;
    // Indices are 16 bits: vertex positions above this cannot be addressed.
    static constexpr int kMaxVertexCapacity = 65536;

    Renderer(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<iRenderWindow>& window);
    // Draws into the game window (kept weakly).
    Renderer(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<GameWindow>& window);
    ~Renderer() override;

    virtual int Init() = 0;
    virtual int Reinit() = 0;
    // Projection for drawing into a target of that size (origin top left,
    // y downward, one unit per pixel).
    virtual void SetProjection(float width, float height) = 0;
    // Makes the screen projection current again.
    virtual void ApplyTransforms() = 0;
    virtual void BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual void Present() {}
    virtual void Reset() { Reinit(); }
    virtual bool IsDeviceLost() = 0;
    virtual bool TestDeviceLost() = 0;
    virtual void MarkDeviceLost() = 0;
    virtual void SetDefaultTarget(const std::shared_ptr<iRenderTarget>& target);
    virtual bool PresentPending() { return false; }
    virtual void SetBlendMode(int mode) = 0;
    virtual void EnableBlending(bool on) = 0;
    virtual void SetRenderTarget(const std::shared_ptr<iRenderTarget>& target);
    virtual void SetTexture(const std::shared_ptr<ImageData>& image);
    // Bit 0 clears the colour buffer, bit 1 the depth buffer (when there is one).
    virtual void Clear(const Color& color, int flags) = 0;
    virtual void DrawBatch(const VertexBufferSlice& batch) = 0;
    // A texture of 32-bit pixels; empty when a side exceeds 1024 or the device fails.
    virtual std::shared_ptr<ImageData> CreateImageData(const std::string& name, int width, int height,
                                                       bool clear) = 0;
    // A render-target texture (also an iRenderTarget).
    virtual std::shared_ptr<ImageData> CreateImageDataBuffer(const std::string& name, int width, int height,
                                                             bool alpha, bool clear) = 0;
    virtual std::shared_ptr<ImageData> CreateBackBufferTarget() { return {}; }
    virtual void EvictResources() {}
    virtual void UpdateCursor() {}
    virtual void SetScreenProjection() = 0;

    // Messages 514 and 519 reset the device, 517 only in full screen, 524
    // updates the cursor.
    void OnMessage(const Message& message) override;

    // One frame covering a new texture / render-target texture.
    std::shared_ptr<Image> CreateImage(const std::string& name, int width, int height);
    std::shared_ptr<Image> CreateBufferImage(const std::string& name, int width, int height);
    static bool IsTextureSizeSupported(int width, int height);
    void AdjustTextureSize(int& width, int& height) const;
    // The texture's sides for an image of that size (AdjustTextureSize);
    // false when a side is outside 1 ... kMaxTextureSize.
    bool TextureSizeFor(int width, int height, int& textureWidth, int& textureHeight) const;
    static const char* GetErrorText(int code);
    void ReleaseTargets();

    bool IsInitialised() const { return m_Initialised; }
    bool HasSeparateAlphaBlending() const { return m_SeparateAlphaBlending; }
    bool GetVerticalSync() const { return m_VerticalSync; }
    void SetVerticalSync(bool on) { m_VerticalSync = on; }
    bool GetPowerOfTwoTextures() const { return m_PowerOfTwoTextures; }
    void SetPowerOfTwoTextures(bool on) { m_PowerOfTwoTextures = on; }
    bool GetSquareTextures() const { return m_SquareTextures; }
    void SetSquareTextures(bool on) { m_SquareTextures = on; }
    bool GetWideScreenContent() const { return m_WideScreenContent; }
    void SetWideScreenContent(bool on) { m_WideScreenContent = on; }
    bool GetAlwaysPad() const { return m_AlwaysPad; }
    void SetAlwaysPad(bool on) { m_AlwaysPad = on; }
    bool GetDepthBuffer() const { return m_DepthBuffer; }
    void SetDepthBuffer(bool on) { m_DepthBuffer = on; }
    int GetVertexCapacity() const { return m_VertexCapacity; }
    // Clamped to 1 ... 65536; takes effect at the next Init.
    void SetVertexCapacity(int capacity);
    int GetMaxTextureWidth() const { return m_MaxTextureWidth; }
    int GetMaxTextureHeight() const { return m_MaxTextureHeight; }

    const std::shared_ptr<iRenderTarget>& GetDefaultTarget() const { return m_DefaultTarget; }
    const std::shared_ptr<iRenderTarget>& GetCurrentTarget() const { return m_CurrentTarget; }
    const std::shared_ptr<ImageData>& GetCurrentTexture() const { return m_CurrentTexture; }
    const std::shared_ptr<VertexBuffer>& GetVertexBuffer() const { return m_VertexBuffer; }
    const std::shared_ptr<IndexBuffer>& GetIndexBuffer() const { return m_IndexBuffer; }
    const std::shared_ptr<Graphics>& GetScreenGraphics() const { return m_ScreenGraphics; }
    const std::shared_ptr<ImageManager>& GetImageManager() const { return m_ImageManager; }
    std::shared_ptr<iRenderWindow> GetWindow() const { return m_Window.lock(); }

protected:
    bool m_Initialised = false;
    bool m_SeparateAlphaBlending = true;
    bool m_VerticalSync = true;
    bool m_RenderTargetsRefused = false;
    bool m_PowerOfTwoTextures = false;
    bool m_SquareTextures = false;
    bool m_WideScreenContent = false;
    bool m_AlwaysPad = true;
    bool m_DepthBuffer = false;
    std::shared_ptr<iRenderTarget> m_DefaultTarget;
    std::shared_ptr<VertexBuffer> m_VertexBuffer;
    std::shared_ptr<IndexBuffer> m_IndexBuffer;
    int m_MaxTextureWidth = kMaxTextureSize;
    int m_MaxTextureHeight = kMaxTextureSize;
    int m_VertexCapacity = kDefaultVertexCapacity;
    std::shared_ptr<iRenderTarget> m_CurrentTarget;
    std::shared_ptr<ImageData> m_CurrentTexture;
    std::shared_ptr<Graphics> m_ScreenGraphics;
    std::shared_ptr<ImageManager> m_ImageManager;
    std::weak_ptr<iRenderWindow> m_Window;
    std::shared_ptr<iRenderWindow> m_GameWindowView;
};

} // namespace Ov2
