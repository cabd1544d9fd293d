#pragma once

namespace Ov2 {

// Counted lock of images and geometry buffers. The mode of the lock that opened
// it is kept: for images it means read-only, and a writing lock is refused
// while a read-only one is open.
class Lockable {
public:
    virtual ~Lockable() = default;

    bool Lock(bool mode);
    bool Unlock();

    bool IsLocked() const { return m_LockCount > 0; }
    int GetLockCount() const { return m_LockCount; }
    bool GetLockMode() const { return m_LockMode; }

protected:
    virtual bool DoLock(bool mode) = 0;
    virtual bool DoUnlock() = 0;

    int m_LockCount = 0;
    bool m_LockMode = false;
};

} // namespace Ov2
