/*
 * Holds mask pixels in a byte vector and turns byte masks into packed one-bit masks that GetBit
 * reads. iMaskHolder keeps a process-wide set of live holders behind a mutex. MaskDataAt uses that
 * set to give mask data for an address handed back from a script, but only while a holder lives at
 * that address.
 */
#include "engine/scene/MaskData.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace Ov2 {

namespace {

// Example: a 10 x 3 one-bit mask takes (30 + 7) / 8 = 4 bytes, and a 10 x 3 mask of 32 bits takes
// 10 x 4 x 3 = 120. Other bit counts below 8 give 0 bytes, because bits / 8 is 0.
size_t ByteSize(int width, int height, int bits)
{
    if (width <= 0 || height <= 0 || bits <= 0)
        return 0;
    if (bits == 1)
        return (size_t(width) * size_t(height) + 7) / 8;
    return size_t(width) * size_t(bits / 8) * size_t(height);
}

} // namespace

MaskData::MaskData(int height, int bitsPerElement, int width)
    : m_Data(ByteSize(width, height, bitsPerElement), 0)
    , m_Width(std::max(width, 0))
    , m_Height(std::max(height, 0))
    , m_BitsPerElement(bitsPerElement)
{
}

void MaskData::ToBitMask(float threshold)
{
    if (m_BitsPerElement != 8)
        return;
    // Example: threshold 0.5 gives t = 128.0, so bytes of 128 and up set their bit. A threshold of
    // 0 or below gives limit 0, which sets every bit.
    const double t = double(threshold) * 255.0 + 0.5;
    int limit = 0;
    if (t >= 255.0)
        limit = 255;
    else if (t > 0.0)
        limit = int(t);
    std::vector<uint8_t> bits(ByteSize(m_Width, m_Height, 1), 0);
    const size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count && i < m_Data.size(); ++i) {
        // Bits are packed most significant first and run on across rows. Pixel i goes to byte i /
        // 8, bit 7 - i % 8, which is the same indexing GetBit uses.
        if (m_Data[i] >= limit)
            bits[i / 8] |= uint8_t(0x80u >> (i % 8));
    }
    m_Data.swap(bits);
    m_BitsPerElement = 1;
}

bool MaskData::GetBit(int x, int y) const
{
    if (m_BitsPerElement != 1 || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return false;
    const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
    return i / 8 < m_Data.size() && (m_Data[i / 8] & (0x80u >> (i % 8))) != 0;
}

namespace {

// Masks are made on the resource loader thread too.
std::mutex g_LiveHoldersMutex;

std::unordered_set<const iMaskHolder*>& LiveHolders()
{
    static std::unordered_set<const iMaskHolder*> holders;
    return holders;
}

} // namespace

iMaskHolder::iMaskHolder()
{
    std::lock_guard<std::mutex> lock(g_LiveHoldersMutex);
    LiveHolders().insert(this);
}

// A copy registers its own address, so every copy is a separate live holder.
iMaskHolder::iMaskHolder(const iMaskHolder&) : iMaskHolder() {}

iMaskHolder::~iMaskHolder()
{
    std::lock_guard<std::mutex> lock(g_LiveHoldersMutex);
    LiveHolders().erase(this);
}

std::shared_ptr<MaskData> iMaskHolder::MaskDataAt(const void* address)
{
    if (!address)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_LiveHoldersMutex);
    // dynamic_cast to const void* gives the start of the most derived object. An address of the
    // whole object therefore matches even when the holder part sits at another offset.
    for (const iMaskHolder* holder : LiveHolders())
        if (holder == address || dynamic_cast<const void*>(holder) == address)
            return holder->GetMaskData();
    return nullptr;
}

} // namespace Ov2
