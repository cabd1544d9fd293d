/*
 * Runs tasks held in a TransactionVector once per frame and turns clock readings into the step
 * they get. The main loop calls AdvanceClock and then Tick, which passes the difference of the two
 * stored times to Update. Tasks added or removed while a walk runs change the list only when that
 * walk ends.
 */
#include "engine/core/base/TaskManager.h"

#include "engine/platform/Clock.h"

#include <algorithm>
#include <cstdint>

namespace Ov2 {

namespace {

class PlatformFrameClock : public FrameClock {
public:
    int64_t NowMs() override { return static_cast<int64_t>(Platform::GetMilliseconds()); }
    void SleepMs(int64_t ms) override
    {
        // Non-positive waits return at once, and longer ones are capped at the 32-bit limit of the
        // platform sleep.
        if (ms > 0)
            Platform::SleepMilliseconds(static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX)));
    }
};

} // namespace

std::shared_ptr<FrameClock> SystemFrameClock()
{
    static const std::shared_ptr<FrameClock> clock = std::make_shared<PlatformFrameClock>();
    return clock;
}

// A null clock falls back to the shared system one. m_Clock is declared before m_CurrentTime, so
// it exists when the first reading is taken.
TaskManager::TaskManager(std::shared_ptr<FrameClock> clock)
    : m_Clock(clock ? std::move(clock) : SystemFrameClock())
    , m_CurrentTime(m_Clock->NowMs())
{
}

TaskManager::~TaskManager()
{
    {
        TransactionVector<std::shared_ptr<iTask>>::Iteration iteration(m_Tasks);
        for (size_t i = 0; i < m_Tasks.Size(); ++i) {
            const std::shared_ptr<iTask> task = m_Tasks[i];
            task->m_Added = false;
            task->OnRemoved();
        }
    }
    m_Tasks.Clear();
}

void TaskManager::AddTask(const std::shared_ptr<iTask>& task)
{
    if (!task)
        return;
    m_Tasks.Add(task);
    task->m_Added = true;
}

void TaskManager::Update(int elapsedMs)
{
    TransactionVector<std::shared_ptr<iTask>>::Iteration iteration(m_Tasks);
    for (size_t i = 0; i < m_Tasks.Size(); ++i) {
        const std::shared_ptr<iTask> task = m_Tasks[i];
        if (task->m_RemoveRequested) {
            m_Tasks.Remove(task);
            continue;
        }
        if (!task->m_Active || !task->m_Added)
            continue;
        if (!task->m_Started) {
            task->Start();
            task->m_Started = true;
        }
        task->Update(elapsedMs);
    }
}

void TaskManager::AdvanceClock()
{
    m_PreviousTime = m_CurrentTime.load();
    m_CurrentTime = m_Clock->NowMs();
}

void TaskManager::SetMaxFps(int maxFps)
{
    // Integer division: 60 gives 16 ms, 30 gives 33 ms, and any rate above 1000 gives 0, which
    // turns off the sleep in the timed manager.
    m_FramePeriod = maxFps > 0 ? 1000 / maxFps : kDefaultFramePeriodMs;
}

void TaskManager::Tick()
{
    Update(static_cast<int>(std::clamp<int64_t>(m_CurrentTime - m_PreviousTime, 0, INT32_MAX)));
}

void TaskManagerTimed::Tick()
{
    // A clock that went backwards counts as no time passed, so the sleep is
    // never longer than one period and the step never negative.
    int64_t elapsed = std::max<int64_t>(0, GetCurrentTime() - GetPreviousTime());
    if (elapsed < GetFramePeriod()) {
        // With a 16 ms period and 5 ms gone, it sleeps 11 ms and rereads the clock. A 250 ms gap
        // still runs as a 100 ms step.
        Clock().SleepMs(GetFramePeriod() - elapsed);
        SetCurrentTime(Clock().NowMs());
        elapsed = std::max<int64_t>(0, GetCurrentTime() - GetPreviousTime());
    }
    Update(static_cast<int>(std::min<int64_t>(elapsed, kMaxStepMs)));
}

} // namespace Ov2
