/*
 * Backs Mutex with std::recursive_mutex, which Create always returns; ScopedLock pairs one Lock in
 * its constructor with one Unlock in its destructor.
 */
#include "engine/core/base/Lock.h"

#include <utility>

namespace Ov2 {

std::unique_ptr<Mutex> Mutex::Create(const std::string& name)
{
    return std::make_unique<MutexStd>(name);
}

MutexStd::MutexStd(std::string name) : m_Name(std::move(name)) {}

bool MutexStd::Unlock()
{
    m_Mutex.unlock();
    return true;
}

bool MutexStd::Lock()
{
    m_Mutex.lock();
    return true;
}

ScopedLock::ScopedLock(Mutex* mutex) : m_Mutex(mutex)
{
    if (m_Mutex)
        m_Mutex->Lock();
}

ScopedLock::~ScopedLock()
{
    if (m_Mutex)
        m_Mutex->Unlock();
    m_Mutex = nullptr;
}

} // namespace Ov2
