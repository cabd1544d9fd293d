#pragma once

#include "engine/render/GeometryBuffer.h"
#include "engine/render/ImageData.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Ov2 {

class RendererOpenGL;

// GL objects whose owner went away on another thread; the renderer deletes
// them on its own thread at the next scene.
class GLObjectTrash {
public:
    void AddTexture(unsigned name);
    void AddFramebuffer(unsigned name);
    void Empty();

private:
    std::mutex m_Mutex;
    std::vector<unsigned> m_Textures;
    std::vector<unsigned> m_Framebuffers;
};

// The back buffer, and base of render-target images.
class BufferOpenGL : public iRenderTarget {
public:
    BufferOpenGL(const std::shared_ptr<RendererOpenGL>& renderer, int width, int height);
    std::shared_ptr<Graphics> CreateGraphics() override;
    void SetSelf(const std::shared_ptr<iRenderTarget>& self) { m_Self = self; }

protected:
    std::weak_ptr<iRenderTarget> m_Self;
};

class VertexBufferOpenGL : public VertexBuffer {
public:
    explicit VertexBufferOpenGL(int capacity) : VertexBuffer(capacity), m_Memory(static_cast<size_t>(m_SizeInBytes)) {}
    uint8_t* GetData() override { return IsLocked() ? m_Memory.data() : nullptr; }
    void Release() override {}
    // The vertices for drawing, also while unlocked.
    const Vertex* Vertices() const { return reinterpret_cast<const Vertex*>(m_Memory.data()); }

protected:
    bool DoLock(bool mode) override;
    bool DoUnlock() override { return true; }

private:
    std::vector<uint8_t> m_Memory;
};

class IndexBufferOpenGL : public IndexBuffer {
public:
    explicit IndexBufferOpenGL(int capacity) : IndexBuffer(capacity), m_Memory(static_cast<size_t>(m_SizeInBytes)) {}
    uint8_t* GetData() override { return IsLocked() ? m_Memory.data() : nullptr; }
    void Release() override { std::vector<uint8_t>().swap(m_Memory); }
    // The indices for drawing, also while unlocked.
    const uint16_t* Indices() const { return reinterpret_cast<const uint16_t*>(m_Memory.data()); }
    size_t IndexCount() const { return m_Memory.size() / 2; }

protected:
    bool DoLock(bool mode) override;
    bool DoUnlock() override { return true; }

private:
    std::vector<uint8_t> m_Memory;
};

// A texture with its pixels kept in memory. The GL texture is made and
// updated only when a batch draws it, on the context's thread; the pixels
// can therefore be filled on any thread (the resource loader's).
class ImageDataOpenGL : public ImageData {
public:
    ImageDataOpenGL(const std::string& name, const std::shared_ptr<ImageManager>& manager, uint32_t width,
                    uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                    const std::shared_ptr<GLObjectTrash>& trash);
    ~ImageDataOpenGL() override;

    uint8_t* GetPixels() override { return IsLocked() ? m_Pixels.data() : nullptr; }
    void ReleaseDeviceObjects() override;

    // Makes the texture when missing, uploads changed pixels and binds it.
    virtual void BindForDrawing(unsigned textureTarget);
    unsigned GetTextureName() const { return m_TextureName; }
    bool NeedsUpload() const { return m_NeedsUpload; }

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override { return true; }
    void DeleteGLObjects();

    unsigned m_TextureName = 0;
    bool m_NeedsUpload = true;
    std::vector<uint8_t> m_Pixels;
    std::weak_ptr<GLObjectTrash> m_Trash;
    std::thread::id m_GLThread;
};

// A render-target image drawn through a framebuffer object, so its pixels
// are upright and defined. Drawing leaves the newest pixels in the texture;
// a lock reads them back first (on the context's thread).
class ImageDataBufferOpenGL : public BufferOpenGL, public ImageDataOpenGL {
public:
    ImageDataBufferOpenGL(const std::shared_ptr<RendererOpenGL>& renderer, const std::string& name,
                          const std::shared_ptr<ImageManager>& manager, uint32_t width, uint32_t height,
                          uint32_t textureWidth, uint32_t textureHeight, bool alpha,
                          const std::shared_ptr<GLObjectTrash>& trash);
    ~ImageDataBufferOpenGL() override;

    void BeginDraw() override;
    void EndDraw() override;
    bool IsReady() override { return true; }
    void RestoreTargetSurface() override { RestoreSurface(); }
    void ReleaseDeviceObjects() override;

protected:
    bool DoLock(bool readOnly) override;

private:
    unsigned m_Framebuffer = 0;
    bool m_TextureNewer = false;
    int m_SavedViewport[4] = {0, 0, 0, 0};
};

// The renderer on OpenGL 1.x fixed function with rectangle textures,
// client-side vertex arrays and framebuffer objects, on an SDL window.
class RendererOpenGL : public Renderer {
public:
    RendererOpenGL(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<iRenderWindow>& window);
    RendererOpenGL(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<GameWindow>& window);
    ~RendererOpenGL() override;

    // 0 on success, 1 when no OpenGL context could be made on the window or
    // the functions the renderer needs are missing.
    int Init() override;
    int Reinit() override { return 0; }
    void SetProjection(float width, float height) override;
    void ApplyTransforms() override;
    void BeginScene() override;
    bool EndScene() override;
    void Present() override;
    bool IsDeviceLost() override { return false; }
    bool TestDeviceLost() override { return false; }
    void MarkDeviceLost() override {}
    void SetBlendMode(int mode) override;
    void EnableBlending(bool on) override { m_Blending = on; }
    void SetRenderTarget(const std::shared_ptr<iRenderTarget>& target) override;
    void SetTexture(const std::shared_ptr<ImageData>& image) override;
    void Clear(const Color& color, int flags) override;
    void DrawBatch(const VertexBufferSlice& batch) override;
    std::shared_ptr<ImageData> CreateImageData(const std::string& name, int width, int height, bool clear) override;
    std::shared_ptr<ImageData> CreateImageDataBuffer(const std::string& name, int width, int height, bool alpha,
                                                     bool clear) override;
    void SetScreenProjection() override;

    // Reads back a rectangle of what was drawn (top-left origin, 0xAARRGGBB
    // rows) from the screen; for tests and screenshots.
    std::vector<uint32_t> ReadScreenPixels(int x, int y, int width, int height);
    unsigned GetTextureTarget() const { return m_TextureTarget; }
    // Draw calls and vertices of the frame being drawn (into any target), or
    // of the last presented frame until the next frame's first batch.
    int GetDrawCallCount() const { return m_DrawCalls; }
    int GetDrawnVertexCount() const { return m_DrawnVertices; }
    bool OnContextThread() const { return std::this_thread::get_id() == m_GLThread; }

private:
    friend class ImageDataBufferOpenGL;
    void MakeCurrent();
    void ApplyView(float width, float height, bool flipY);
    // The window's draw surface in pixels as granted; the context must be
    // current.
    static void DrawableSize(const iRenderWindow& window, int& width, int& height);
    // Keeps at most two presented frames in flight: a fence per frame,
    // waited on before the frame after next is queued.
    void LimitFramesInFlight();
    // The batch's vertices in the layout GL draws from, texture coordinates
    // in texels; false when they are not in the renderer's vertex buffer.
    bool ConvertVertices(const VertexBufferSlice& batch);
    void DeleteFrameFences();

    struct GLVertex {
        float x, y;
        uint32_t rgba; // the bytes red, green, blue, alpha in memory (little-endian)
        float u, v;
    };
    static_assert(sizeof(GLVertex) == 20, "vertex array entries are 20 bytes");

    bool m_ProjectionOverride = false;
    float m_OverrideWidth = 0;
    float m_OverrideHeight = 0;
    unsigned m_TextureTarget;
    bool m_Blending = false;
    bool m_Texturing = false;
    std::vector<GLVertex> m_VertexArray;
    void* m_Context = nullptr;
    std::shared_ptr<GLObjectTrash> m_Trash;
    std::thread::id m_GLThread;
    int m_DrawCalls = 0;
    int m_DrawnVertices = 0;
    bool m_FramePresented = true;
    std::deque<void*> m_FrameFences;
};

} // namespace Ov2
