#pragma once

#include "engine/render/Lockable.h"

#include <cstdint>

namespace Ov2 {

// The renderer's one vertex buffer (24-byte vertices) and one index buffer
// (16-bit indices). A discarding lock empties the buffer; a lock that does
// not discard keeps the used count, so drawing continues behind what a
// nested drawing context left.
class GeometryBuffer : public Lockable {
public:
    GeometryBuffer(int elementSize, int capacity)
        : m_ElementSize(elementSize), m_Capacity(capacity > 0 ? capacity : 0),
          m_SizeInBytes(m_Capacity * elementSize)
    {
    }

    // Writable memory while locked, null otherwise.
    virtual uint8_t* GetData() = 0;
    virtual void Release() = 0;

    int GetElementSize() const { return m_ElementSize; }
    int GetSizeInBytes() const { return m_SizeInBytes; }
    int GetCapacity() const { return m_Capacity; }
    int GetUsed() const { return m_Used; }
    void SetUsed(int used) { m_Used = used; }

protected:
    int m_ElementSize;
    int m_Capacity;
    int m_SizeInBytes;
    int m_Used = 0;
};

class VertexBuffer : public GeometryBuffer {
public:
    explicit VertexBuffer(int capacity) : GeometryBuffer(24, capacity) {}
    // The lock counter's mode is the opposite of discard.
    bool LockBuffer(bool discard) { return Lock(!discard); }

protected:
    static bool IsDiscard(bool mode) { return !mode; }
};

class IndexBuffer : public GeometryBuffer {
public:
    explicit IndexBuffer(int capacity) : GeometryBuffer(2, capacity) {}
    bool LockBuffer(bool discard) { return Lock(discard); }

protected:
    static bool IsDiscard(bool mode) { return mode; }
};

// One vertex of the geometry buffers.
struct Vertex {
    float x;
    float y;
    float z;
    uint32_t color; // 0xAARRGGBB
    float u;
    float v;
};
static_assert(sizeof(Vertex) == 24, "vertices are 24 bytes");

} // namespace Ov2
