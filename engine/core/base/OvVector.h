#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace Ov2 {

// Growable array over raw storage. Capacity starts at 16 and doubles; it never
// shrinks. Elements are relocated with their move constructor, so types that
// point into themselves (strings) survive growth and erase.
template <class T>
class OvVector
{
public:
    using iterator = T*;
    using const_iterator = const T*;

    OvVector() = default;

    OvVector(const OvVector& other)
    {
        Reallocate(other.m_Length);
        for (int32_t i = 0; i < other.m_Length; ++i)
            PushBack(other.m_Buffer[i]);
    }

    OvVector(OvVector&& other) noexcept
        : m_Buffer(other.m_Buffer), m_Length(other.m_Length), m_Capacity(other.m_Capacity)
    {
        other.m_Buffer = nullptr;
        other.m_Length = 0;
        other.m_Capacity = 0;
    }

    // Copies the elements; capacity grows to exactly the other's length when smaller.
    OvVector& operator=(const OvVector& other)
    {
        if (this == &other)
            return *this;
        Clear();
        if (m_Capacity < other.m_Length)
            Reallocate(other.m_Length);
        for (int32_t i = 0; i < other.m_Length; ++i)
            new (m_Buffer + i) T(other.m_Buffer[i]);
        m_Length = other.m_Length;
        return *this;
    }

    OvVector& operator=(OvVector&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            std::free(m_Buffer);
            m_Buffer = other.m_Buffer;
            m_Length = other.m_Length;
            m_Capacity = other.m_Capacity;
            other.m_Buffer = nullptr;
            other.m_Length = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    virtual ~OvVector()
    {
        Clear();
        std::free(m_Buffer);
    }

    int32_t Size() const { return m_Length; }
    int32_t Capacity() const { return m_Capacity; }
    bool IsEmpty() const { return m_Length == 0; }

    T& operator[](int32_t i) { return m_Buffer[i]; }
    const T& operator[](int32_t i) const { return m_Buffer[i]; }
    T& Back() { return m_Buffer[m_Length - 1]; }
    const T& Back() const { return m_Buffer[m_Length - 1]; }

    iterator begin() { return m_Buffer; }
    iterator end() { return m_Buffer + m_Length; }
    const_iterator begin() const { return m_Buffer; }
    const_iterator end() const { return m_Buffer + m_Length; }

    // Makes room for n elements: capacity max(capacity, 16), doubled until >= n.
    void Reserve(int32_t n)
    {
        if (m_Capacity >= n)
            return;
        int32_t capacity = m_Capacity < 16 ? 16 : m_Capacity;
        while (capacity < n)
            capacity *= 2;
        Reallocate(capacity);
    }

    // Sets the capacity to exactly the given value (never below the length).
    void Reallocate(int32_t capacity)
    {
        if (capacity < m_Length)
            capacity = m_Length;
        if (capacity == m_Capacity)
            return;
        T* buffer = nullptr;
        if (capacity > 0)
        {
            buffer = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(capacity)));
            if (!buffer)
                throw std::bad_alloc();
        }
        for (int32_t i = 0; i < m_Length; ++i)
        {
            new (buffer + i) T(std::move(m_Buffer[i]));
            m_Buffer[i].~T();
        }
        std::free(m_Buffer);
        m_Buffer = buffer;
        m_Capacity = capacity;
    }

    T& PushBack(const T& value)
    {
        if (m_Length < m_Capacity)
            return *new (m_Buffer + m_Length++) T(value);
        T copy(value); // value may live in this vector
        Reserve(m_Length + 1);
        return *new (m_Buffer + m_Length++) T(std::move(copy));
    }

    T& PushBack(T&& value)
    {
        if (m_Length < m_Capacity)
            return *new (m_Buffer + m_Length++) T(std::move(value));
        T moved(std::move(value));
        Reserve(m_Length + 1);
        return *new (m_Buffer + m_Length++) T(std::move(moved));
    }

    // Destroys [first, last), closes the gap and returns the position that now
    // follows the erased range.
    iterator Erase(iterator first, iterator last)
    {
        if (first == last)
            return first;
        for (iterator it = first; it != last; ++it)
            it->~T();
        iterator out = first;
        for (iterator in = last; in != end(); ++in, ++out)
        {
            new (out) T(std::move(*in));
            in->~T();
        }
        m_Length = static_cast<int32_t>(out - m_Buffer);
        return first;
    }

    iterator Erase(iterator position) { return Erase(position, position + 1); }

    void PopBack()
    {
        if (m_Length > 0)
            Erase(end() - 1, end());
    }

    void Clear()
    {
        // Elements are destroyed back to front; the length drops first so that a
        // destructor looking at the vector does not see a dying element.
        while (m_Length > 0)
        {
            --m_Length;
            m_Buffer[m_Length].~T();
        }
    }

    iterator Find(const T& value)
    {
        for (iterator it = begin(); it != end(); ++it)
            if (*it == value)
                return it;
        return end();
    }

    const_iterator Find(const T& value) const
    {
        for (const_iterator it = begin(); it != end(); ++it)
            if (*it == value)
                return it;
        return end();
    }

private:
    T* m_Buffer = nullptr;
    int32_t m_Length = 0;
    int32_t m_Capacity = 0;
};

} // namespace Ov2
