/*
 * Owns one array allocated with new[] together with its element count. A buffer can be moved but
 * not copied. Allocate, move assignment and the destructor each release the old array through
 * Free, which leaves the buffer empty.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Ov2 {

// An owned array with its element count; starts empty.
template <class T>
class MemoryBuffer_t
{
public:
    MemoryBuffer_t() = default;
    MemoryBuffer_t(const MemoryBuffer_t&) = delete;
    MemoryBuffer_t& operator=(const MemoryBuffer_t&) = delete;

    // The source is left empty, so its destructor frees nothing.
    MemoryBuffer_t(MemoryBuffer_t&& other) noexcept
        : m_Data(other.m_Data), m_Size(other.m_Size)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
    }

    MemoryBuffer_t& operator=(MemoryBuffer_t&& other) noexcept
    {
        if (this != &other)
        {
            // Freeing first means the swap hands the source only a null pointer and a size of 0.
            Free();
            std::swap(m_Data, other.m_Data);
            std::swap(m_Size, other.m_Size);
        }
        return *this;
    }

    virtual ~MemoryBuffer_t() { Free(); }

    // Drops the old contents and allocates n elements (none when n <= 0).
    T* Allocate(int32_t n)
    {
        Free();
        if (n > 0)
        {
            // new T[] default-initialises, so unsigned char contents start indeterminate.
            m_Data = new T[static_cast<size_t>(n)];
            m_Size = n;
        }
        return m_Data;
    }

    void Free()
    {
        delete[] m_Data;
        m_Data = nullptr;
        m_Size = 0;
    }

    T* GetData() { return m_Data; }
    const T* GetData() const { return m_Data; }
    int32_t GetSize() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }

private:
    T* m_Data = nullptr;
    int32_t m_Size = 0;
};

using MemoryBuffer = MemoryBuffer_t<unsigned char>;

} // namespace Ov2
