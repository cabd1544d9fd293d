/*
 * Serves a shared in-memory buffer to the particle kit as a read-only file, with Read and Seek
 * moving one position that is kept between 0 and the buffer size.
 */
#include "engine/render/ParticleMemFile.h"

#include <algorithm>
#include <cstring>

namespace Ov2 {

ParticleMemFile::ParticleMemFile(std::shared_ptr<MemoryBuffer_t<unsigned char>> buffer) : m_Buffer(std::move(buffer))
{
}

int ParticleMemFile::Read(void* destination, int n)
{
    // A negative n reads nothing. With 100 bytes and the position at 90, n = 20 copies 10 and
    // moves the position to 100.
    const int count = std::clamp(n, 0, Size() - m_Position);
    if (count > 0)
        std::memcpy(destination, m_Buffer->GetData() + m_Position, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

int ParticleMemFile::Write(const void*, int)
{
    return 0;
}

int ParticleMemFile::Seek(int offset, int origin)
{
    int64_t position;
    switch (origin) {
    case 0: position = offset; break;
    case 1: position = int64_t(m_Position) + offset; break;
    // Offset counts backwards here: size 100 and offset 10 give position 90.
    case 2: position = int64_t(Size()) - offset; break;
    default: return 0;
    }
    m_Position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, Size()));
    return m_Position;
}

} // namespace Ov2
