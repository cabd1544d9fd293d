/*
 * Tests the recursive Mutex and ScopedLock, and the life cycle of OvThread, using small subclasses
 * whose Run bodies run on real threads. Waiting is done by polling with Eventually, so no test
 * depends on precise timing. Each subclass calls Terminate in its own destructor. The tests cover
 * Start, RequestStop, Wake, WaitForStop with and without a time-out, Terminate, restarting, the
 * start and end times, the idle pause that Wake ends, and a body that throws.
 */
#include "engine/core/base/Lock.h"
#include "engine/core/base/Thread.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Ov2;

namespace {

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits (bounded) until a condition holds.
template <typename F> bool Eventually(F condition)
{
    // Polls up to 5000 times, about a millisecond apart. The last check after the loop lets a
    // condition that became true during the final sleep still count.
    for (int i = 0; i < 5000; ++i) {
        if (condition())
            return true;
        SleepMs(1);
    }
    return condition();
}

// A body that counts its runs and loops until asked to stop.
class LoopThread : public OvThread {
public:
    // Terminate runs here while runs, inBody and this class's Run still exist; once the base
    // destructor starts, they are gone.
    ~LoopThread() override { Terminate(); }
    using OvThread::GetThreadLock;

    // Atomic because the body writes these fields while the test thread reads them.
    std::atomic<int> runs{0};
    std::atomic<bool> inBody{false};

protected:
    int Run() override
    {
        ++runs;
        inBody = true;
        // Only the stop flag ends this loop, so the body runs until a stop is requested or the
        // thread is ended from outside.
        while (!IsStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inBody = false;
        return 0;
    }
};

class OnceThread : public OvThread {
public:
    ~OnceThread() override { Terminate(); }
    std::atomic<int> runs{0};
    // A plain bool, so it is set before Start and never changed while the body runs.
    bool fail = false;

protected:
    int Run() override
    {
        ++runs;
        if (fail)
            throw std::runtime_error("body failed");
        return 7;
    }
};

} // namespace

// The mutex is locked twice by this thread. After the first Unlock, the other thread is still
// blocked 20 ms later, and it gets the lock only after the second Unlock.
TEST(Lock, RecursiveLockIsFreeOnlyAfterEveryUnlock)
{
    auto mutex = Mutex::Create("test");
    // The cast assumes Create returns a MutexStd, since that type is the one that exposes the
    // name.
    EXPECT_EQ(static_cast<MutexStd*>(mutex.get())->GetName(), "test");
    ASSERT_TRUE(mutex->Lock());
    ASSERT_TRUE(mutex->Lock());

    std::atomic<bool> taken{false};
    std::thread other([&] {
        ScopedLock lock(*mutex);
        taken = true;
    });
    EXPECT_TRUE(mutex->Unlock());
    SleepMs(20);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(mutex->Unlock());
    other.join();
    EXPECT_TRUE(taken);
}

TEST(Lock, ScopedLockReleasesOnEarlyReturn)
{
    auto mutex = Mutex::Create("scoped");
    // Both return paths leave the lock's scope, so the lock must be released either way for the
    // thread below to get it.
    auto guarded = [&](bool early) {
        ScopedLock lock(mutex.get());
        if (early)
            return 1;
        return 2;
    };
    EXPECT_EQ(guarded(true), 1);
    EXPECT_EQ(guarded(false), 2);
    std::thread other([&] { ScopedLock lock(*mutex); });
    other.join(); // would block forever if the lock were still held
    // ScopedLock also accepts a null pointer; this line only checks that it can be built and
    // destroyed without a mutex.
    ScopedLock none(nullptr);
}

// Before any Start, WaitForStop(0) is true and both times are kNoTime. After the body has run, the
// start time is set and the end time is no earlier than it.
TEST(Thread, WaitForStopWithoutThreadReturnsAtOnce)
{
    OnceThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.WaitForStop(0));
    EXPECT_EQ(thread.GetStartTime(), OvThread::kNoTime);
    EXPECT_EQ(thread.GetEndTime(), OvThread::kNoTime);

    thread.Start();
    // Called with no time-out, it waits until the body returns.
    EXPECT_TRUE(thread.WaitForStop());
    EXPECT_EQ(thread.runs, 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_NE(thread.GetStartTime(), OvThread::kNoTime);
    EXPECT_GE(thread.GetEndTime(), thread.GetStartTime());
    EXPECT_TRUE(thread.WaitForStop(0)); // ended: true again at once
}

// The stop is requested before the body has begun, and Start does not clear it later. The body
// therefore runs exactly once and its loop ends at its first check.
TEST(Thread, StopRequestedBeforeTheBodyBeginsIsKept)
{
    LoopThread thread;
    {
        // Holding the thread's lock keeps the new thread from beginning.
        ScopedLock lock(thread.GetThreadLock());
        thread.Start();
        thread.RequestStop();
        // IsRunning is already true although the body cannot have begun while the lock is held.
        EXPECT_TRUE(thread.IsRunning());
    }
    EXPECT_TRUE(thread.WaitForStop(5000));
    EXPECT_EQ(thread.runs, 1);
}

// Wake after RequestStop must not keep the body going; the loop ends and inBody is false
// afterwards.
TEST(Thread, StopDuringRunEndsTheBody)
{
    LoopThread thread;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.inBody.load(); }));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsCurrentThread());
    thread.RequestStop();
    thread.Wake();
    EXPECT_TRUE(thread.WaitForStop(5000));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.inBody);
}

TEST(Thread, TimeOutStopsAndJoinsTheThread)
{
    LoopThread thread;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.inBody.load(); }));
    // No stop was requested, so the body goes on until the time-out.
    EXPECT_FALSE(thread.WaitForStop(30));
    // WaitForStop returned false at the time-out, yet the thread is no longer running afterwards
    // and has an end time, so the time-out path stops and joins it.
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.inBody);
    EXPECT_NE(thread.GetEndTime(), OvThread::kNoTime);
}

TEST(Thread, StartsAgainAfterItEndedButNotWhileRunning)
{
    LoopThread thread;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.inBody.load(); }));
    // The first body is still in its loop, so runs stays at 1 even after Terminate.
    thread.Start(); // still running: ignored
    thread.Terminate();
    EXPECT_EQ(thread.runs, 1);

    thread.Start();
    // A new Start clears the stop request that Terminate left behind; otherwise the second body
    // would end at once.
    EXPECT_FALSE(thread.IsStopRequested());
    ASSERT_TRUE(Eventually([&] { return thread.runs.load() == 2; }));
    thread.RequestStop();
    EXPECT_TRUE(thread.WaitForStop(5000));
}

TEST(Thread, BodyThatThrowsEndsTheThread)
{
    std::string logged;
    // SetLogSink returns the sink it replaces, and the test puts that sink back before it checks
    // what was logged.
    auto previous = Platform::SetLogSink([&](const std::string& entry) { logged += entry; });
    OnceThread thread;
    thread.fail = true;
    thread.Start();
    EXPECT_TRUE(thread.WaitForStop(5000));
    EXPECT_FALSE(thread.IsRunning());
    Platform::SetLogSink(previous);
    // The exception's message reaches the log, and the thread counts as ended.
    EXPECT_NE(logged.find("body failed"), std::string::npos);
}

// The body is still in its loop when the scope closes; the test passes as long as the destructor
// returns.
TEST(Thread, DestroyingARunningThreadJoinsIt)
{
    std::atomic<bool>* inBody = nullptr;
    {
        LoopThread thread;
        inBody = &thread.inBody;
        thread.Start();
        ASSERT_TRUE(Eventually([&] { return inBody->load(); }));
    }
    SUCCEED();
}

namespace {

// A body that pauses between rounds the way the resource loader does.
class IdleThread : public OvThread {
public:
    ~IdleThread() override { Terminate(); }
    std::atomic<bool> pausing{false};
    std::atomic<int64_t> idleAfterOwnWake{-1};

protected:
    int Run() override
    {
        SetIdleSleep(1000);
        // Wake from the thread's own thread sets the idle sleep to 0 at once; the test later reads
        // 0 from idleAfterOwnWake.
        Wake(); // own thread: clears without yielding
        idleAfterOwnWake = GetIdleSleep();
        SetIdleSleep(5);
        pausing = true;
        // Even with the idle sleep at 5 ms, the test still sees the body paused 20 ms later, so
        // this call returns only after Wake from another thread.
        SleepWhileIdle();
        return 0;
    }
};

} // namespace

TEST(Thread, WakeEndsTheIdlePause)
{
    IdleThread thread;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.pausing.load(); }));
    EXPECT_EQ(thread.idleAfterOwnWake, 0);
    SleepMs(20);
    EXPECT_TRUE(thread.IsRunning()); // the pause goes on until woken
    thread.Wake();
    EXPECT_TRUE(thread.WaitForStop(5000));
}

namespace {

// A body that holds its own lock while it works, as the resource loader
// does during a load.
class BusyThread : public OvThread {
public:
    ~BusyThread() override { Terminate(); }
    std::atomic<bool> working{false};

protected:
    int Run() override
    {
        // Held for the whole body, so any call that needed this lock would block until the body
        // ends.
        ScopedLock lock(GetThreadLock());
        working = true;
        while (!IsStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
};

} // namespace

TEST(Thread, WakeDoesNotWaitForTheBodysLock)
{
    BusyThread thread;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.working.load(); }));
    std::atomic<bool> woken{false};
    // woken can become true only if Wake returns while the body still holds its lock. The stop is
    // requested only after that, so a Wake that waited for the lock would make Eventually fail.
    std::thread waker([&] {
        thread.Wake();
        woken = thread.IsRunning() && !thread.IsCurrentThread();
    });
    EXPECT_TRUE(Eventually([&] { return woken.load(); }));
    thread.RequestStop();
    waker.join();
    EXPECT_TRUE(thread.WaitForStop(5000));
}
