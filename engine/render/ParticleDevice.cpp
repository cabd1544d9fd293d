/*
 * Implements ParticleKit's device calls on the engine's Graphics. Kit render states and blend
 * pairs map to engine flags and blend modes, kit bitmaps are packed into shared atlas textures,
 * and DrawQuads turns the kit's quad vertices into batches reserved on the current context. Each
 * texture is a frame in an atlas image: PlaceFrame finds room under m_AtlasMutex, and a released
 * ParticleImageData removes its frame, dropping an atlas image once it holds no frames. Kit
 * colours get red and blue swapped and are multiplied by the context colour.
 */
#include "engine/render/ParticleDevice.h"

#include "engine/render/GeometryBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/render/PixelOps.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Image.h"

#include <algorithm>
#include <cstring>

namespace Ov2 {

namespace {

constexpr int kFrameGap = 2; // pixels between frames: each keeps a one-pixel border

// A kit colour (0xAABBGGRR) as an engine colour, tinted by k (0xAARRGGBB)
// unless k is white.
uint32_t VertexColor(uint32_t kit, uint32_t k, bool tint)
{
    const uint32_t argb = SwapRedBlue(kit);
    if (!tint)
        return argb;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each 8-bit channel is multiplied and divided by 256, so full by full gives 255*255/256 =
        // 254; this is why tinting is skipped for white.
        const uint32_t channel = ((argb >> shift) & 0xFFu) * ((k >> shift) & 0xFFu) / 256u;
        out |= channel << shift;
    }
    return out;
}

} // namespace

ParticleDevice::ParticleDevice(const std::weak_ptr<ParticleManager>& manager, const std::weak_ptr<Renderer>& renderer)
    : m_Manager(manager), m_Renderer(renderer), m_AtlasMutex(Mutex::Create("ParticleDevice::m_AtlasMutex"))
{
}

ParticleDevice::~ParticleDevice() = default;

int ParticleDevice::SetRenderState(int state, int value)
{
    // Only the alpha state is passed on; every other state is accepted without effect.
    if (state == ParticleKit::kRenderStateUseAlpha && m_Graphics)
        m_Graphics->SetFlag(GraphicsSettings::UseAlpha, value != 0);
    return 1;
}

int ParticleDevice::BlendModeFor(int source, int destination)
{
    using namespace ParticleKit;
    if (source == kBlendSourceAlpha && destination == kBlendOne)
        return 1; // additive
    if (source == kBlendOne && destination == kBlendOne)
        return 2; // "multiply": one, one
    if (source == kBlendOne && destination == kBlendZero)
        return 4; // copy_color
    if (source == kBlendDestColor && destination == kBlendZero)
        return 3; // copy: destination colour, zero
    return 0; // blend
}

int ParticleDevice::SetBlend(int source, int destination)
{
    if (m_Graphics)
        m_Graphics->SetBlendMode(BlendModeFor(source, destination));
    return 1;
}

int ParticleDevice::CreateVertexBuffer(ParticleKit::IVertexBuffer** out, int count, int vertexSize, int)
{
    // The vertex stride may be larger than ParticleKit::Vertex; DrawQuads reads only the leading
    // Vertex of each stride.
    if (!out || count <= 0 || vertexSize < static_cast<int>(sizeof(ParticleKit::Vertex)))
        return 0;
    *out = new ParticleVertexBuffer(count, vertexSize);
    return 1;
}

int ParticleDevice::CreateIndexBuffer(ParticleKit::IIndexBuffer** out, int count, int)
{
    if (!out || count <= 0)
        return 0;
    *out = new ParticleIndexBuffer(count);
    return 1;
}

int ParticleDevice::CreateBitmap(ParticleKit::Bitmap** out, const uint32_t* pixels, int width, int height, int flags)
{
    if (!out)
        return 0;
    *out = new ParticleKit::Bitmap{pixels, width, height, flags};
    return 1;
}

// Called with m_AtlasMutex held. In each atlas, the frame goes right of the last frame added, or
// wraps to x 1, and y is pushed below every frame whose horizontal span, gap included, overlaps. A
// last frame at x 1 of width 30 gives x 33. When no atlas has room, a new one of kAtlasSize is
// created.
std::shared_ptr<ImageFrame> ParticleDevice::PlaceFrame(int w, int h)
{
    for (const std::shared_ptr<Image>& texture : m_Atlas) {
        const std::shared_ptr<ImageFrame> last = texture->GetFrame(texture->GetFrameCount() - 1);
        const std::shared_ptr<ImageData>& data = last->GetImageData();
        const int textureWidth = static_cast<int>(data->GetWidth());
        const int textureHeight = static_cast<int>(data->GetHeight());
        int x = last->GetX() + last->GetWidth() + kFrameGap;
        if (x + w + 1 > textureWidth)
            x = 1;
        int y = 1;
        for (const std::shared_ptr<ImageFrame>& e : texture->GetFrames())
            if (x < e->GetX() + e->GetWidth() + kFrameGap && e->GetX() - kFrameGap < x + w)
                y = std::max(y, e->GetY() + e->GetHeight() + kFrameGap);
        // The +1 keeps a border pixel at the far edge, as the start at 1 does at the near edge.
        if (y + h + 1 <= textureHeight) {
            auto frame = std::make_shared<ImageFrame>(x, y, w, h, 0.0f, 0.0f, data, data->GetTextureWidth(),
                                                      data->GetTextureHeight());
            texture->AddFrame(frame);
            return frame;
        }
    }
    std::shared_ptr<Renderer> renderer = m_Renderer.lock();
    std::shared_ptr<ImageData> data =
        renderer ? renderer->CreateImageData("Particle texture", kAtlasSize, kAtlasSize, true) : nullptr;
    if (!data)
        return nullptr;
    auto frame = std::make_shared<ImageFrame>(1, 1, w, h, 0.0f, 0.0f, data, data->GetTextureWidth(),
                                              data->GetTextureHeight());
    auto texture = std::make_shared<Image>();
    texture->AddFrame(frame);
    m_Atlas.push_back(texture);
    return frame;
}

int ParticleDevice::CreateTexture(ParticleKit::ITexture** out, const ParticleKit::Bitmap& bitmap)
{
    const int w = bitmap.width, h = bitmap.height;
    // A bitmap must fit in one atlas together with its gap.
    if (!out || !bitmap.pixels || w <= 0 || w + kFrameGap > kAtlasSize || h <= 0 || h + kFrameGap > kAtlasSize)
        return 0;
    ScopedLock lock(*m_AtlasMutex);
    std::shared_ptr<ImageFrame> frame = PlaceFrame(w, h);
    if (!frame)
        return 0;
    ImageData& data = *frame->GetImageData();
    if (!data.Lock(false)) {
        // On a failed lock the frame is removed so no empty slot stays reserved in the atlas.
        RemoveFrame(frame);
        return 0;
    }
    for (int row = 0; row < h; ++row) {
        uint32_t* to = data.PixelAddress(frame->GetX(), frame->GetY() + row);
        const uint32_t* from = bitmap.pixels + static_cast<size_t>(row) * static_cast<size_t>(w);
        for (int col = 0; col < w; ++col)
            to[col] = SwapRedBlue(from[col]);
    }
    ExtendImageEdges(data, frame->GetX(), frame->GetY(), w, h);
    BleedTransparentPixels(data, frame->GetX(), frame->GetY(), w, h);
    data.Unlock();
    // The texture may be in use on the main thread, which may have uploaded
    // it while the pixels were written: mark it changed once more.
    if (data.Lock(false))
        data.Unlock();
    *out = new ParticleImageData(frame, std::static_pointer_cast<ParticleDevice>(shared_from_this()));
    return 1;
}

void ParticleDevice::RemoveFrame(const std::shared_ptr<ImageFrame>& frame)
{
    ScopedLock lock(*m_AtlasMutex);
    for (auto texture = m_Atlas.begin(); texture != m_Atlas.end(); ++texture) {
        if (!(*texture)->RemoveFrame(frame))
            continue;
        // Erasing invalidates the iterator, so the loop returns at once.
        if ((*texture)->GetFrameCount() == 0)
            m_Atlas.erase(texture);
        return;
    }
}

std::vector<std::shared_ptr<Image>> ParticleDevice::GetAtlas() const
{
    ScopedLock lock(*m_AtlasMutex);
    return m_Atlas;
}

int ParticleDevice::SetTexture(int, ParticleKit::ITexture* texture)
{
    if (!m_Graphics)
        return 0;
    auto* image = dynamic_cast<ParticleImageData*>(texture);
    // A texture that is not a ParticleImageData clears the frame and switches to colour drawing.
    m_TextureFrame = image ? image->GetFrame() : nullptr;
    m_Graphics->SetImageFrame(m_TextureFrame);
    m_Graphics->SetDrawMode(m_TextureFrame ? GraphicsSettings::DrawImage : GraphicsSettings::DrawColor);
    return 1;
}

int ParticleDevice::DrawQuads(ParticleKit::IVertexBuffer* vertices, int quadCount, ParticleKit::IIndexBuffer*)
{
    if (quadCount <= 0)
        return 1;
    auto* source = dynamic_cast<ParticleVertexBuffer*>(vertices);
    Graphics* context = m_Graphics.get();
    // The source must hold four vertices per quad at its stride; the product is taken in 64 bits.
    if (!context || !source || int64_t(quadCount) * 4 * source->GetVertexSize() > source->GetSize())
        return 0;
    const Color k = context->CurrentColor();
    // Nothing is drawn for a fully transparent colour or for image mode without a texture, and the
    // call still reports success.
    if (k.GetAlpha() == 0.0f || (!m_TextureFrame && context->GetDrawMode() == GraphicsSettings::DrawImage))
        return 1;

    const std::shared_ptr<ImageData> texture = m_TextureFrame ? m_TextureFrame->GetImageData() : nullptr;
    bool blending;
    switch (context->GetBlendMode()) {
    case kBlendNormal:
    case kBlendCopy: blending = !texture || texture->HasAlpha(); break; // untextured quads carry alpha
    case kBlendBuffer: blending = false; break;
    default: blending = (context->GetFlags() & GraphicsSettings::UseAlpha) != 0; break;
    }
    // A translucent context colour forces blending whatever the blend mode decided.
    if (k.GetAlpha() < 1.0f)
        blending = true;
    Matrix3x3 m;
    const bool transform = context->ApplyDrawTransform(m);
    // Without a texture the kit's UVs are used as they are; with one they are scaled into the
    // frame's part of the atlas.
    float left = 0.0f, top = 0.0f, width = 1.0f, height = 1.0f;
    if (m_TextureFrame) {
        left = m_TextureFrame->GetU();
        top = m_TextureFrame->GetV();
        width = m_TextureFrame->GetUSize();
        height = m_TextureFrame->GetVSize();
    }
    const uint32_t tint = k.ToARGB();
    const bool tinted = tint != 0xFFFFFFFFu;

    // More quads than the renderer's buffers hold go in parts that fit.
    const Renderer& renderer = *context->GetRenderer();
    // Each batch is limited by vertex capacity / 4 and (index capacity - 1) / 6: 4096 vertices and
    // 6145 indices give min(1024, 1024) = 1024 quads.
    const int fits = renderer.GetVertexBuffer() && renderer.GetIndexBuffer()
                         ? std::min(renderer.GetVertexBuffer()->GetCapacity() / 4,
                                    (renderer.GetIndexBuffer()->GetCapacity() - 1) / 6)
                         : 0;
    if (fits <= 0)
        return 0;
    const uint8_t* in = source->GetData();
    for (int first = 0; first < quadCount;) {
        const int quads = std::min(quadCount - first, fits);
        VertexBufferSlice& batch = context->ReserveBatch(quads * 4, quads * 6);
        if (!batch.vertexBuffer || !batch.indexBuffer)
            return 0;
        batch.texture = texture;
        batch.blendMode = context->GetBlendMode();
        batch.blending = blending;
        batch.kind = VertexBufferSlice::kTriangles;
        batch.form = VertexBufferSlice::kList;
        auto* indices = reinterpret_cast<uint16_t*>(batch.indexBuffer->GetData()) + batch.firstIndex;
        for (int q = 0; q < quads; ++q) {
            // Indices are 16-bit and start at the batch's first vertex; each quad becomes the
            // triangles b, b+1, b+2 and b, b+2, b+3.
            const uint16_t b = static_cast<uint16_t>(batch.firstVertex + static_cast<unsigned>(q) * 4);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
            std::memcpy(indices + q * 6, quad, sizeof(quad));
        }
        auto* out = reinterpret_cast<Vertex*>(batch.vertexBuffer->GetData()) + batch.firstVertex;
        // The source pointer advances by the stride and carries on across batches.
        for (int i = 0; i < quads * 4; ++i, in += source->GetVertexSize()) {
            ParticleKit::Vertex v;
            // Copying into a local avoids reading a Vertex from a byte pointer that may be
            // misaligned.
            std::memcpy(&v, in, sizeof(v));
            float x = v.x, y = v.y;
            if (transform) {
                x = m.m00 * v.x + m.m01 * v.y + m.m02;
                y = m.m10 * v.x + m.m11 * v.y + m.m12;
            }
            // Positions are shifted by the pixel centre offset, and UVs are mapped into the frame.
            out[i] = {x - Graphics::kPixelCentreOffset, y - Graphics::kPixelCentreOffset, v.z,
                      VertexColor(v.color, tint, tinted), left + width * v.u, top + height * v.v};
        }
        first += quads;
    }
    return 1;
}

ParticleVertexBuffer::ParticleVertexBuffer(int count, int vertexSize)
    : m_Bytes(static_cast<size_t>(count) * static_cast<size_t>(vertexSize)), m_VertexSize(vertexSize)
{
}

bool ParticleVertexBuffer::Write(int offset, const void* source, int size)
{
    // The bounds check is made in 64 bits, so a large offset plus size cannot wrap around.
    if (offset < 0 || size < 0 || int64_t(offset) + size > GetSize())
        return false;
    std::memcpy(m_Bytes.data() + offset, source, static_cast<size_t>(size));
    return true;
}

ParticleImageData::ParticleImageData(const std::shared_ptr<ImageFrame>& frame,
                                     const std::weak_ptr<ParticleDevice>& device)
    : m_Frame(frame), m_Device(device)
{
}

ParticleImageData::~ParticleImageData()
{
    // The device is held weakly, and the frame is removed only while the device is still alive.
    if (std::shared_ptr<ParticleDevice> device = m_Device.lock())
        device->RemoveFrame(m_Frame);
}

} // namespace Ov2
