#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Ov2 {

// Pixel data of a mask: one byte per pixel (8 bits), a colour table (32 bits)
// or, after ToBitMask, one bit per pixel packed without row padding.
class MaskData
{
public:
    // Allocates width x (bits / 8) x height bytes, or (width x height + 7) / 8
    // for a one-bit mask; the bytes start at 0.
    MaskData(int height, int bitsPerElement, int width);
    virtual ~MaskData() = default;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetBitsPerElement() const { return m_BitsPerElement; }
    std::vector<uint8_t>& GetData() { return m_Data; }
    const std::vector<uint8_t>& GetData() const { return m_Data; }

    // Replaces the data by a one-bit mask: a pixel's bit is set when its byte
    // is at least the byte threshold (threshold x 255 + 0.5, limited to 0..255).
    // Only byte masks are converted; other masks are left alone.
    void ToBitMask(float threshold);

    // Bit of pixel (x, y) of a one-bit mask; false outside the mask.
    bool GetBit(int x, int y) const;

private:
    std::vector<uint8_t> m_Data;
    int m_Width;
    int m_Height;
    int m_BitsPerElement;
};

// An object that carries mask data (the mask resource), so that a mask given
// from a script can be used without knowing its class. Live holders are
// known by address: an address that a script hands back is checked first.
class iMaskHolder
{
public:
    iMaskHolder();
    iMaskHolder(const iMaskHolder& other);
    iMaskHolder& operator=(const iMaskHolder&) = default;
    virtual ~iMaskHolder();
    virtual std::shared_ptr<MaskData> GetMaskData() const = 0;

    // The mask data of the live holder at the address (of the whole object
    // or of its holder part); null for any other address.
    static std::shared_ptr<MaskData> MaskDataAt(const void* address);
};

} // namespace Ov2
