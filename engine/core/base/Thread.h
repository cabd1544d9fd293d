#pragma once
// A thread object: a subclass supplies the body (Run), callers start it,
// ask it to stop and wait for it.
//
// Stopping is cooperative: RequestStop sets a flag that the body polls, and
// the thread is then joined. Nothing ends a thread forcibly, so a body must
// test IsStopRequested() often enough to end soon after a request. A
// subclass whose Run uses its own members must call Terminate() in its own
// destructor, before those members are gone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/core/base/Lock.h"

namespace Ov2 {

class OvThread {
public:
    // Time stamps hold this while unset; WaitForStop takes it as "no time-out".
    static constexpr uint64_t kNoTime = ~uint64_t(0);

    OvThread();
    // Stops and joins a thread that is still running.
    virtual ~OvThread();

    OvThread(const OvThread&) = delete;
    OvThread& operator=(const OvThread&) = delete;

    // Starts the body on a new thread; does nothing while a thread runs.
    // A stop request made from here on reaches the body, even when it is
    // made before the new thread begins.
    virtual void Start();
    // Waits until the thread has ended (true). When the time-out passes
    // first, the thread is terminated and the result is false.
    virtual bool WaitForStop(uint64_t timeoutMs = kNoTime);
    // The body asks for a pause of this many milliseconds between rounds.
    virtual void SetIdleSleep(int64_t milliseconds);
    // Ends a pause; from another thread it also yields once.
    virtual void Wake();
    // Requests a stop, wakes the body and joins the thread.
    virtual void Terminate();
    virtual void RequestStop();
    virtual bool IsRunning() const;
    virtual bool IsCurrentThread() const;

    uint64_t GetStartTime() const { return m_StartTime; }
    uint64_t GetEndTime() const { return m_EndTime; }
    bool IsStopRequested() const { return m_StopRequested; }
    int64_t GetIdleSleep() const { return m_IdleSleep; }

protected:
    // The thread's body.
    virtual int Run() = 0;

    // Sleeps while an idle pause is set (see SetIdleSleep), in steps of the
    // pause, until Wake or a stop request clears it.
    void SleepWhileIdle();

    // Guards the thread's own state; a body may take it for state shared
    // with the object's owner.
    Mutex& GetThreadLock() { return *m_Lock; }

private:
    void Routine();
    // Joins an ended or stopping thread; not from the thread itself.
    void JoinThread();

    std::unique_ptr<Mutex> m_Lock;
    std::thread m_Thread;
    // Read without the lock, which a body may hold for a long time.
    std::atomic<std::thread::id> m_ThreadId{std::thread::id()};
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_StopRequested{false};
    std::atomic<int64_t> m_IdleSleep{0};
    std::atomic<uint64_t> m_StartTime{kNoTime};
    std::atomic<uint64_t> m_EndTime{kNoTime};
};

} // namespace Ov2
