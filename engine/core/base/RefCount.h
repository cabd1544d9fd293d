#pragma once

#include <cstdint>
#include <utility>

namespace Ov2 {

// Shared by an object and its weak pointers; outlives the object while a weak
// pointer still holds it.
struct WeakCounter
{
    int32_t count = 1; // holders, the object included
    int32_t dead = 0;  // 1 once the object is gone
};

// Releases one hold on a weak counter (null allowed) and frees it with the last one.
void ReleaseWeakCounter(WeakCounter* counter);

// Intrusive reference count.
class RefCountable
{
public:
    virtual ~RefCountable() = default;
    virtual bool IsUnreferenced() const = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual WeakCounter* GetWeakCounter() = 0;
};

// Plain (non-atomic) count: objects counted this way live on one thread.
// The last Release deletes the object.
class iRefCountImpl : public RefCountable
{
public:
    iRefCountImpl() = default;
    // A copy is a new object: it starts unreferenced and without weak pointers.
    iRefCountImpl(const iRefCountImpl&) : RefCountable() {}
    iRefCountImpl& operator=(const iRefCountImpl&) { return *this; }

    ~iRefCountImpl() override
    {
        if (m_WeakCounter)
        {
            m_WeakCounter->dead = 1;
            ReleaseWeakCounter(m_WeakCounter);
        }
    }

    bool IsUnreferenced() const override { return m_Count == 0; }
    void AddRef() override { ++m_Count; }
    void Release() override
    {
        if (--m_Count == 0)
            delete this;
    }
    WeakCounter* GetWeakCounter() override
    {
        if (!m_WeakCounter)
            m_WeakCounter = new WeakCounter();
        return m_WeakCounter;
    }

    int32_t GetRefCount() const { return m_Count; }

private:
    int32_t m_Count = 0;
    WeakCounter* m_WeakCounter = nullptr;
};

// Owning pointer to a reference-counted object. Beside the object it keeps
// the object's counted part, so that a pointer to a class that is only
// declared (a scene node seen from the script layer) can be copied, moved and
// released; making one from a raw pointer needs the whole class.
template <class T>
class SmartPtr
{
public:
    SmartPtr() = default;
    SmartPtr(std::nullptr_t) {}
    SmartPtr(T* object) : m_Object(object), m_Counted(object)
    {
        if (m_Counted)
            m_Counted->AddRef();
    }
    SmartPtr(const SmartPtr& other) : m_Object(other.m_Object), m_Counted(other.m_Counted)
    {
        if (m_Counted)
            m_Counted->AddRef();
    }
    template <class U>
    SmartPtr(const SmartPtr<U>& other) : SmartPtr(other.Get())
    {
    }
    SmartPtr(SmartPtr&& other) noexcept : m_Object(other.m_Object), m_Counted(other.m_Counted)
    {
        other.m_Object = nullptr;
        other.m_Counted = nullptr;
    }

    ~SmartPtr() { Reset(); }

    SmartPtr& operator=(const SmartPtr& other) { return Assign(other.m_Object, other.m_Counted); }
    template <class U>
    SmartPtr& operator=(const SmartPtr<U>& other)
    {
        T* object = other.Get();
        return Assign(object, object);
    }
    SmartPtr& operator=(T* object) { return Assign(object, object); }
    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        if (this != &other)
        {
            RefCountable* old = m_Counted;
            m_Object = other.m_Object;
            m_Counted = other.m_Counted;
            other.m_Object = nullptr;
            other.m_Counted = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    // The holder is cleared before the reference is released, so code run by
    // the object's destructor sees an empty pointer.
    void Reset()
    {
        RefCountable* old = m_Counted;
        m_Object = nullptr;
        m_Counted = nullptr;
        if (old)
            old->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

    template <class U>
    SmartPtr<U> DynamicCast() const
    {
        return SmartPtr<U>(dynamic_cast<U*>(m_Object));
    }

private:
    SmartPtr& Assign(T* object, RefCountable* counted)
    {
        if (object == m_Object)
            return *this;
        if (counted)
            counted->AddRef();
        RefCountable* old = m_Counted;
        m_Object = object;
        m_Counted = counted;
        if (old)
            old->Release();
        return *this;
    }

    T* m_Object = nullptr;
    RefCountable* m_Counted = nullptr;
};

template <class T, class U>
bool operator==(const SmartPtr<T>& a, const SmartPtr<U>& b) { return a.Get() == b.Get(); }
template <class T, class U>
bool operator!=(const SmartPtr<T>& a, const SmartPtr<U>& b) { return a.Get() != b.Get(); }
template <class T>
bool operator==(const SmartPtr<T>& a, const T* b) { return a.Get() == b; }
template <class T>
bool operator!=(const SmartPtr<T>& a, const T* b) { return a.Get() != b; }

// Non-owning pointer that knows when its object is gone.
template <class T>
class WeakPtr
{
public:
    WeakPtr() = default;
    WeakPtr(T* object) { Set(object); }
    WeakPtr(const SmartPtr<T>& object) { Set(object.Get()); }
    WeakPtr(const WeakPtr& other) : m_Object(other.m_Object), m_Counter(other.m_Counter)
    {
        if (m_Counter)
            ++m_Counter->count;
    }
    ~WeakPtr() { ReleaseWeakCounter(m_Counter); }

    WeakPtr& operator=(const WeakPtr& other)
    {
        if (this != &other)
        {
            if (other.m_Counter)
                ++other.m_Counter->count;
            ReleaseWeakCounter(m_Counter);
            m_Object = other.m_Object;
            m_Counter = other.m_Counter;
        }
        return *this;
    }
    WeakPtr& operator=(T* object)
    {
        Set(object);
        return *this;
    }
    WeakPtr& operator=(const SmartPtr<T>& object)
    {
        Set(object.Get());
        return *this;
    }

    void Set(T* object)
    {
        if (!object)
        {
            Reset();
            return;
        }
        WeakCounter* counter = object->GetWeakCounter();
        if (counter != m_Counter)
        {
            ++counter->count;
            ReleaseWeakCounter(m_Counter);
            m_Counter = counter;
        }
        m_Object = object;
    }

    void Reset()
    {
        ReleaseWeakCounter(m_Counter);
        m_Counter = nullptr;
        m_Object = nullptr;
    }

    // The object while it lives and is still referenced, else null.
    SmartPtr<T> Lock() const
    {
        if (!m_Object || !m_Counter || m_Counter->dead || m_Object->IsUnreferenced())
            return SmartPtr<T>();
        return SmartPtr<T>(m_Object);
    }

private:
    T* m_Object = nullptr;
    WeakCounter* m_Counter = nullptr;
};

} // namespace Ov2
