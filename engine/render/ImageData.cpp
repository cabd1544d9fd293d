/*
 * Base bookkeeping for every texture. Construction stamps a last-use time from the image manager's
 * clock, and destruction unregisters the image from a manager that is still alive. The pixel
 * helpers address the locked surface through its pitch.
 */
#include "engine/render/ImageData.h"

#include "engine/render/ImageManager.h"

namespace Ov2 {

ImageData::ImageData(const std::string& name, const std::shared_ptr<ImageManager>& manager, uint32_t width,
                     uint32_t height, uint32_t textureWidth, uint32_t textureHeight)
    : m_Name(name), m_Width(width), m_Height(height), m_TextureWidth(textureWidth),
      m_TextureHeight(textureHeight), m_ImageManager(manager)
{
    // A new image counts as used at the manager's current time.
    MarkUsed();
}

ImageData::~ImageData()
{
    if (auto manager = m_ImageManager.lock())
        manager->Unregister(this);
}

void ImageData::ReleaseSurface()
{
    m_Released = true;
    // Resets the lock count to zero, so locks held when the surface went away are not carried over
    // once it is restored.
    m_LockCount = 0;
}

void ImageData::RestoreSurface()
{
    m_Released = false;
}

uint32_t* ImageData::PixelAddress(int x, int y)
{
    uint8_t* pixels = GetPixels();
    if (!pixels)
        return nullptr;
    // Rows are m_Pitch bytes apart and pixels 4 bytes wide; e.g. pitch 1024, x 3, y 2 gives byte
    // offset 2060.
    return reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * m_Pitch + 4 * static_cast<ptrdiff_t>(x));
}

void ImageData::ClearTransparent()
{
    if (!Lock(false))
        return;
    // The extra column or row is cleared only when the texture has room past the content; e.g.
    // width 100 in a 128-wide texture clears 101 columns.
    uint32_t columns = m_Width + (m_Width < m_TextureWidth ? 1 : 0);
    uint32_t rows = m_Height + (m_Height < m_TextureHeight ? 1 : 0);
    for (uint32_t y = 0; y < rows; ++y) {
        uint32_t* row = PixelAddress(0, static_cast<int>(y));
        if (!row)
            break;
        for (uint32_t x = 0; x < columns; ++x)
            row[x] = 0x00FFFFFFu;
    }
    Unlock();
}

void ImageData::MarkUsed()
{
    auto manager = m_ImageManager.lock();
    // With the manager gone, the use time falls back to zero.
    m_LastUse = manager ? manager->GetTime() : 0;
}

} // namespace Ov2
