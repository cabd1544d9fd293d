#include "engine/core/base/Thread.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"

namespace Ov2 {

OvThread::OvThread() : m_Lock(Mutex::Create("ThreadMutex")) {}

OvThread::~OvThread()
{
    OvThread::Terminate();
}

void OvThread::Start()
{
    ScopedLock lock(*m_Lock);
    if (m_Running)
        return;
    // A previous run has ended; its thread only has to be reaped.
    if (m_Thread.joinable())
        m_Thread.join();
    m_StartTime = kNoTime;
    m_EndTime = kNoTime;
    // Cleared here rather than in the new thread, so that a request made
    // right after Start is not lost.
    m_StopRequested = false;
    m_Running = true;
    try {
        m_Thread = std::thread(&OvThread::Routine, this);
        m_ThreadId = m_Thread.get_id();
    } catch (const std::system_error&) {
        m_Running = false;
    }
}

void OvThread::Routine()
{
    {
        ScopedLock lock(*m_Lock);
        m_StartTime = Platform::GetMilliseconds();
        m_EndTime = kNoTime;
    }
    try {
        Run();
    } catch (const std::exception& e) {
        LogPrintf("Thread body ended by an exception: %s\n", e.what());
    } catch (...) {
        LogPrintf("Thread body ended by an exception\n");
    }
    ScopedLock lock(*m_Lock);
    m_ThreadId = std::thread::id();
    m_EndTime = Platform::GetMilliseconds();
    m_Running = false;
}

bool OvThread::WaitForStop(uint64_t timeoutMs)
{
    const uint64_t start = Platform::GetMilliseconds();
    // The thread cannot wait for its own end.
    if (IsCurrentThread())
        return false;
    while (IsRunning()) {
        Wake();
        if (timeoutMs != kNoTime && Platform::GetMilliseconds() - start >= timeoutMs) {
            Terminate();
            return false;
        }
        Platform::SleepMilliseconds(1);
    }
    JoinThread();
    return true;
}

void OvThread::SetIdleSleep(int64_t milliseconds)
{
    m_IdleSleep = milliseconds;
}

void OvThread::Wake()
{
    m_IdleSleep = 0;
    if (!IsCurrentThread())
        std::this_thread::yield();
}

void OvThread::Terminate()
{
    RequestStop();
    m_IdleSleep = 0;
    JoinThread();
}

void OvThread::JoinThread()
{
    std::thread thread;
    {
        ScopedLock lock(*m_Lock);
        if (!m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id())
            return;
        thread = std::move(m_Thread);
    }
    // Joined outside the lock: the routine takes it once more before it ends.
    thread.join();
}

void OvThread::RequestStop()
{
    m_StopRequested = true;
}

bool OvThread::IsRunning() const
{
    return m_Running;
}

bool OvThread::IsCurrentThread() const
{
    return m_ThreadId.load() == std::this_thread::get_id();
}

void OvThread::SleepWhileIdle()
{
    for (int64_t pause = m_IdleSleep; pause > 0 && !m_StopRequested; pause = m_IdleSleep)
        Platform::SleepMilliseconds(static_cast<uint32_t>(std::min<int64_t>(pause, UINT32_MAX)));
}

} // namespace Ov2
