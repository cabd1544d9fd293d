#pragma once

#include "engine/core/base/MemoryBuffer.h"
#include "engine/platform/particles/ParticleKit.h"

#include <cstdint>
#include <memory>

namespace Ov2 {

// Hands a file read into memory to the particle kit.
class ParticleMemFile : public ParticleKit::IFileIO {
public:
    explicit ParticleMemFile(std::shared_ptr<MemoryBuffer_t<unsigned char>> buffer);

    // Copies at most the bytes left and returns how many it copied.
    int Read(void* destination, int n) override;
    // Writes nothing.
    int Write(const void* source, int n) override;
    // Origin 0 from the start, 1 from the position, 2 back from the end; the
    // position stays within [0, size]. Any other origin: 0, position kept.
    int Seek(int offset, int origin) override;
    int Tell() override { return m_Position; }

private:
    int32_t Size() const { return m_Buffer ? m_Buffer->GetSize() : 0; }

    std::shared_ptr<MemoryBuffer_t<unsigned char>> m_Buffer;
    int32_t m_Position = 0;
};

} // namespace Ov2
