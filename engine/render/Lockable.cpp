/*
 * Counts nested locks: DoLock runs only for the first lock and DoUnlock only when the count
 * returns to zero, while the mode of the first lock applies to all nested ones.
 */
#include "engine/render/Lockable.h"

namespace Ov2 {

bool Lockable::Lock(bool mode)
{
    if (m_LockCount == 0) {
        if (!DoLock(mode))
            return false;
        m_LockMode = mode;
        m_LockCount = 1;
        return true;
    }
    if (!mode && m_LockMode)
        return false;
    ++m_LockCount;
    return true;
}

bool Lockable::Unlock()
{
    if (m_LockCount > 0) {
        --m_LockCount;
        if (m_LockCount == 0)
            return DoUnlock();
    }
    return true;
}

} // namespace Ov2
