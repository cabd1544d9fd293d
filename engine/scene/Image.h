#pragma once

#include "engine/core/base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ov2 {

// The members marked "render" below reach the texture; they are defined in
// engine/render and can be called only from there up.
class Graphics;
class ImageData; // the texture, owned by the renderer's side

// Rows of a grid of frameCount frames in columnCount columns (both at
// least 1): ceil(frames / columns), without overflow.
int GridRows(int frameCount, int columnCount);

// A rectangle of one ImageData with its texture coordinates and the draw
// offset that the image's padding gives.
class ImageFrame
{
public:
    // x, y, width, height in texture pixels; the texture size gives the
    // normalised coordinates (left, top, width, height as fractions).
    ImageFrame(int x, int y, int width, int height, float offsetX, float offsetY,
               std::shared_ptr<ImageData> data, unsigned textureWidth, unsigned textureHeight);
    virtual ~ImageFrame() = default;

    const std::shared_ptr<ImageData>& GetImageData() const { return m_Data; }
    int GetX() const { return m_X; }
    int GetY() const { return m_Y; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    float GetU() const { return m_U; }
    float GetV() const { return m_V; }
    float GetUSize() const { return m_USize; }
    float GetVSize() const { return m_VSize; }

    // render: the pixel at (x, y) of the frame; the data must be locked.
    uint32_t* PixelAddress(int x, int y) const;

    // The frame spans its whole texture across / down.
    bool CoversTextureWidth() const;
    bool CoversTextureHeight() const;

private:
    std::shared_ptr<ImageData> m_Data;
    float m_U = 0, m_V = 0, m_USize = 0, m_VSize = 0;
    int m_X, m_Y, m_Width, m_Height;
    float m_OffsetX, m_OffsetY;
};

// The ordered frames a sprite shows.
class Image : public BaseObject
{
public:
    Image();
    explicit Image(std::vector<std::shared_ptr<ImageFrame>> frames);
    // render: cuts the whole ImageData into frameCount frames in columnCount
    // columns (rows = GridRows, integer frame sizes). Empty without data or
    // with a count below 1.
    Image(int frameCount, int columnCount, const std::shared_ptr<ImageData>& data);
    ~Image() override;

    // The live image at an address that a script handed back (images travel
    // through Lua as light userdata); empty for any other address.
    static std::shared_ptr<Image> FromAddress(const void* address);

    int GetFrameCount() const { return int(m_Frames.size()); }
    // Empty when index < 0 or index >= frame count.
    std::shared_ptr<ImageFrame> GetFrame(int index) const;
    std::shared_ptr<ImageFrame> GetFirstFrame() const { return GetFrame(0); }
    const std::vector<std::shared_ptr<ImageFrame>>& GetFrames() const { return m_Frames; }
    void AddFrame(std::shared_ptr<ImageFrame> frame) { m_Frames.push_back(std::move(frame)); }
    // False when the image does not hold that frame.
    bool RemoveFrame(const std::shared_ptr<ImageFrame>& frame);

    // render: read-only lock of frame 0's data; false when there is no frame.
    bool LockFirstFrame() const;
    bool UnlockFirstFrame() const;
    // render: a drawing context rendering into frame 0; empty when the image
    // has no frame or its data is not a render target.
    std::shared_ptr<Graphics> CreateGraphics() const;

private:
    std::vector<std::shared_ptr<ImageFrame>> m_Frames;
};

} // namespace Ov2
