// Small images made in memory for the render tests: PNG and JPEG encoders
// and an image whose pixels live in plain memory.
#pragma once

#include "engine/render/ImageData.h"
#include "tests/support/TestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ov2::Test {

// A texture in plain memory; the pitch is the texture width.
class MemoryImageData : public ImageData {
public:
    MemoryImageData(uint32_t width, uint32_t height, uint32_t textureWidth = 0, uint32_t textureHeight = 0,
                    uint32_t fill = 0)
        : ImageData("memory", nullptr, width, height, textureWidth ? textureWidth : width,
                    textureHeight ? textureHeight : height),
          m_Memory(static_cast<size_t>(m_TextureWidth) * m_TextureHeight, fill)
    {
        m_Pitch = static_cast<int>(m_TextureWidth) * 4;
    }
    uint8_t* GetPixels() override { return IsLocked() ? reinterpret_cast<uint8_t*>(m_Memory.data()) : nullptr; }
    uint32_t At(int x, int y) const { return m_Memory[static_cast<size_t>(y) * m_TextureWidth + x]; }
    void Set(int x, int y, uint32_t v) { m_Memory[static_cast<size_t>(y) * m_TextureWidth + x] = v; }

    int doLocks = 0;
    int doUnlocks = 0;
    bool failLock = false;

protected:
    bool DoLock(bool) override
    {
        if (failLock)
            return false;
        ++doLocks;
        return true;
    }
    bool DoUnlock() override
    {
        ++doUnlocks;
        return true;
    }

private:
    std::vector<uint32_t> m_Memory;
};

// PNG colour types of libpng: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA.
// `argb` gives each pixel as 0xAARRGGBB; grey types take the red byte,
// palette images index a palette made of the distinct colours.
std::vector<uint8_t> EncodePng(int width, int height, int colorType, int bitDepth,
                               const std::vector<uint32_t>& argb);
// A baseline JPEG of 3 components, or 1 with grey (from the red byte);
// progressive: in the library's usual scans (10 for colour) instead.
std::vector<uint8_t> EncodeJpeg(int width, int height, bool grey, const std::vector<uint32_t>& argb,
                                int quality = 100, bool progressive = false);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
using test::TempPath;

} // namespace Ov2::Test
