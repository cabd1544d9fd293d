#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Lock.h"
#include "engine/platform/particles/ParticleKit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ov2 {

class Graphics;
class Image;
class ImageFrame;
class ParticleManager;
class Renderer;

// Kit pixels (0xAABBGGRR) to engine pixels (0xAARRGGBB) and back.
inline uint32_t SwapRedBlue(uint32_t pixel)
{
    return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}

// The particle kit's graphics device: it packs the kit's bitmaps into shared
// atlas textures and draws the kit's quads through the drawing context that
// an effect binds while its emitter renders.
//
// The atlas is changed by libraries loading on the resource loader thread
// and by frames freed on the main thread; one lock guards it.
class ParticleDevice : public BaseObject, public ParticleKit::IDevice {
public:
    static constexpr int kAtlasSize = 1024;

    ParticleDevice(const std::weak_ptr<ParticleManager>& manager, const std::weak_ptr<Renderer>& renderer);
    ~ParticleDevice() override;

    // State 0 sets the context's "usealpha" flag; other states are ignored.
    int SetRenderState(int state, int value) override;
    // The context's blend mode for a pair of blend factors.
    int SetBlend(int source, int destination) override;
    int CreateVertexBuffer(ParticleKit::IVertexBuffer** out, int count, int vertexSize, int flags) override;
    int CreateIndexBuffer(ParticleKit::IIndexBuffer** out, int count, int flags) override;
    // Packs the bitmap into an atlas texture; 0 for an empty bitmap, one
    // wider or higher than 1022 pixels, or without a renderer.
    int CreateTexture(ParticleKit::ITexture** out, const ParticleKit::Bitmap& bitmap) override;
    int CreateBitmap(ParticleKit::Bitmap** out, const uint32_t* pixels, int width, int height, int flags) override;
    int SetTexture(int stage, ParticleKit::ITexture* texture) override;
    // Writes the quads into a batch of the bound context.
    int DrawQuads(ParticleKit::IVertexBuffer* vertices, int quadCount, ParticleKit::IIndexBuffer* indices) override;

    // The blend mode of a factor pair: (4, 1) additive, (1, 1) "multiply",
    // (1, 0) copy_color, (2, 0) copy, any other pair blend.
    static int BlendModeFor(int source, int destination);

    // The context the kit draws into; bound only while an emitter renders.
    void SetGraphics(const std::shared_ptr<Graphics>& graphics) { m_Graphics = graphics; }
    const std::shared_ptr<Graphics>& GetGraphics() const { return m_Graphics; }
    const std::shared_ptr<ImageFrame>& GetTextureFrame() const { return m_TextureFrame; }
    // A copy of the atlas textures.
    std::vector<std::shared_ptr<Image>> GetAtlas() const;
    // Takes a frame out of the atlas; a texture left without frames goes.
    void RemoveFrame(const std::shared_ptr<ImageFrame>& frame);

private:
    // A place for a w x h frame, in a new texture when none has room.
    std::shared_ptr<ImageFrame> PlaceFrame(int width, int height);

    std::weak_ptr<ParticleManager> m_Manager;
    std::weak_ptr<Renderer> m_Renderer;
    std::shared_ptr<Graphics> m_Graphics;
    std::shared_ptr<ImageFrame> m_TextureFrame;
    std::vector<std::shared_ptr<Image>> m_Atlas;
    std::unique_ptr<Mutex> m_AtlasMutex;
};

// The kit's vertex buffer: count x vertex size bytes.
class ParticleVertexBuffer : public ParticleKit::IVertexBuffer {
public:
    ParticleVertexBuffer(int count, int vertexSize);
    bool Write(int offset, const void* source, int size) override;
    const uint8_t* GetData() const { return m_Bytes.data(); }
    int GetSize() const { return static_cast<int>(m_Bytes.size()); }
    int GetVertexSize() const { return m_VertexSize; }

private:
    std::vector<uint8_t> m_Bytes;
    int m_VertexSize;
};

class ParticleIndexBuffer : public ParticleKit::IIndexBuffer {
public:
    explicit ParticleIndexBuffer(int count) : m_Indices(static_cast<size_t>(count)) {}
    uint16_t* GetData() override { return m_Indices.data(); }

private:
    std::vector<uint16_t> m_Indices;
};

// One frame of an atlas texture handed to the kit; it leaves the atlas
// when the kit destroys it.
class ParticleImageData : public ParticleKit::ITexture {
public:
    ParticleImageData(const std::shared_ptr<ImageFrame>& frame, const std::weak_ptr<ParticleDevice>& device);
    ~ParticleImageData() override;
    const std::shared_ptr<ImageFrame>& GetFrame() const { return m_Frame; }

private:
    std::shared_ptr<ImageFrame> m_Frame;
    std::weak_ptr<ParticleDevice> m_Device;
};

} // namespace Ov2
