#pragma once

#include "engine/core/base/BaseObject.h"

#include <memory>
#include <vector>

namespace Ov2 {

class ImageData; // the texture, owned by the renderer's side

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

private:
    std::vector<std::shared_ptr<ImageFrame>> m_Frames;
};

} // namespace Ov2
