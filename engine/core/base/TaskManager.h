// Runs the per-frame tasks in the order they were added; the timed manager
// also paces the frames.
#pragma once

#include "engine/core/base/Task.h"
#include "engine/core/base/TransactionVector.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ov2 {

// The millisecond clock and the sleep the frame pacing uses; tests put in
// their own.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int64_t ms) = 0;
};

// The process's monotonic clock.
std::shared_ptr<FrameClock> SystemFrameClock();

class TaskManager {
public:
    static constexpr int64_t kDefaultFramePeriodMs = 16;
    static constexpr int kMaxStepMs = 100;

    explicit TaskManager(std::shared_ptr<FrameClock> clock = SystemFrameClock());
    virtual ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Runs every task once with the current time minus the previous time.
    virtual void Tick();

    void AddTask(const std::shared_ptr<iTask>& task);
    // Runs every task once, in the order of adding.
    void Update(int elapsedMs);

    // The main loop's step before each tick: previous = current, current = now.
    void AdvanceClock();

    // The frame times may be read on any thread (images made on the
    // resource loader's take the current one); they are set on the main one.
    int64_t GetCurrentTime() const { return m_CurrentTime; }
    int64_t GetPreviousTime() const { return m_PreviousTime; }
    void SetCurrentTime(int64_t ms) { m_CurrentTime = ms; }
    void SetPreviousTime(int64_t ms) { m_PreviousTime = ms; }
    int64_t GetFramePeriod() const { return m_FramePeriod; }
    void SetFramePeriod(int64_t ms) { m_FramePeriod = ms; }
    // 1000 / maxFps milliseconds; a rate of zero or less keeps the default period.
    void SetMaxFps(int maxFps);

    const TransactionVector<std::shared_ptr<iTask>>& GetTasks() const { return m_Tasks; }

protected:
    FrameClock& Clock() { return *m_Clock; }

private:
    std::shared_ptr<FrameClock> m_Clock;
    std::atomic<int64_t> m_CurrentTime;
    std::atomic<int64_t> m_PreviousTime{0};
    int64_t m_FramePeriod = kDefaultFramePeriodMs;
    TransactionVector<std::shared_ptr<iTask>> m_Tasks;
};

// Sleeps out the rest of the frame period and clamps the step to 100 ms.
class TaskManagerTimed : public TaskManager {
public:
    using TaskManager::TaskManager;
    void Tick() override;
};

} // namespace Ov2
