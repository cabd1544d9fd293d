/*
 * Builds image frames with normalised texture coordinates and keeps a registry of live Image
 * objects, so that an address coming back from Lua can be checked before it is turned into a
 * shared pointer. Construction registers the object's address and destruction removes it, both
 * under one mutex, so lookups never see a half-removed entry. Frame access and removal work on the
 * ordered vector of shared frames.
 */
#include "engine/scene/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace Ov2 {

int GridRows(int frameCount, int columnCount)
{
    // Widened to 64 bits so frameCount + columnCount - 1 cannot overflow int; e.g. 7 frames in 3
    // columns gives (7 + 2) / 3 = 3 rows.
    return static_cast<int>((static_cast<int64_t>(frameCount) + columnCount - 1) / columnCount);
}

ImageFrame::ImageFrame(int x, int y, int width, int height, float offsetX, float offsetY,
                       std::shared_ptr<ImageData> data, unsigned textureWidth, unsigned textureHeight)
    : m_Data(std::move(data))
    , m_X(x)
    , m_Y(y)
    , m_Width(width)
    , m_Height(height)
    , m_OffsetX(offsetX)
    , m_OffsetY(offsetY)
{
    // A zero texture size leaves the normalised coordinates at 0 rather than dividing by zero.
    if (textureWidth > 0) {
        m_U = float(x) / float(textureWidth);
        m_USize = float(width) / float(textureWidth);
    }
    if (textureHeight > 0) {
        m_V = float(y) / float(textureHeight);
        m_VSize = float(height) / float(textureHeight);
    }
}

bool ImageFrame::CoversTextureWidth() const
{
    // The 0.001 tolerance absorbs float rounding from the divisions in the constructor.
    return std::fabs(m_U) <= 0.001f && std::fabs(m_USize - 1.0f) <= 0.001f;
}

bool ImageFrame::CoversTextureHeight() const
{
    return std::fabs(m_V) <= 0.001f && std::fabs(m_VSize - 1.0f) <= 0.001f;
}

namespace {

// Images are made on the resource loader thread too.
std::mutex g_LiveImagesMutex;

// Function-local static, so it is built on first use regardless of static initialisation order.
std::unordered_set<const void*>& LiveImages()
{
    static std::unordered_set<const void*> images;
    return images;
}

} // namespace

Image::Image()
{
    std::lock_guard<std::mutex> lock(g_LiveImagesMutex);
    LiveImages().insert(this);
}

Image::Image(std::vector<std::shared_ptr<ImageFrame>> frames)
    : m_Frames(std::move(frames))
{
    std::lock_guard<std::mutex> lock(g_LiveImagesMutex);
    LiveImages().insert(this);
}

Image::~Image()
{
    std::lock_guard<std::mutex> lock(g_LiveImagesMutex);
    LiveImages().erase(this);
}

std::shared_ptr<Image> Image::FromAddress(const void* address)
{
    std::lock_guard<std::mutex> lock(g_LiveImagesMutex);
    if (!address || LiveImages().count(address) == 0)
        return nullptr;
    const Image* image = static_cast<const Image*>(address);
    // This runs under the mutex, so the destructor cannot remove the address in between; an image
    // whose owning shared pointers are already gone locks to empty.
    return std::dynamic_pointer_cast<Image>(const_cast<Image*>(image)->weak_from_this().lock());
}

std::shared_ptr<ImageFrame> Image::GetFrame(int index) const
{
    if (index < 0 || index >= GetFrameCount())
        return nullptr;
    return m_Frames[size_t(index)];
}

bool Image::RemoveFrame(const std::shared_ptr<ImageFrame>& frame)
{
    // Compares shared pointers by identity and removes only the first match.
    auto found = std::find(m_Frames.begin(), m_Frames.end(), frame);
    if (found == m_Frames.end())
        return false;
    m_Frames.erase(found);
    return true;
}

} // namespace Ov2
