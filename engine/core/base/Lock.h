#pragma once
// Named recursive locks and a scoped holder.

#include <memory>
#include <mutex>
#include <string>

namespace Ov2 {

// A recursive lock: the thread holding it may take it again and must
// release it as often.
class Mutex {
public:
    virtual ~Mutex() = default;
    virtual bool Unlock() = 0;
    virtual bool Lock() = 0;

    // A new lock; the name is descriptive only.
    static std::unique_ptr<Mutex> Create(const std::string& name);
};

class MutexStd : public Mutex {
public:
    explicit MutexStd(std::string name);

    bool Unlock() override;
    bool Lock() override;

    const std::string& GetName() const { return m_Name; }

private:
    std::recursive_mutex m_Mutex;
    std::string m_Name;
};

// Holds a lock from construction to destruction. A null lock is allowed
// and does nothing.
class ScopedLock {
public:
    explicit ScopedLock(Mutex* mutex);
    explicit ScopedLock(Mutex& mutex) : ScopedLock(&mutex) {}
    ~ScopedLock();

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex* m_Mutex;
};

} // namespace Ov2
