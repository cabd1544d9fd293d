/*
 * Tests TaskManager and TaskManagerTimed against a fake clock that records each sleep it is asked
 * for, and against tasks that write their start, update and removal events into one log shared by
 * the fixture. Tasks run in the order they were added, either through Update with a given step or
 * through AdvanceClock followed by Tick. Each task is started just before its first update. Adding
 * or removing a task during a frame takes effect at a frame boundary, not at once. The timed
 * manager sleeps out the rest of the frame period set by SetMaxFps and clamps the step it passes
 * on.
 */
#include "engine/core/base/TaskManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

// Clock fully under the test's control: only the test and SleepMs change now, so every time
// difference the manager sees is one the test chose.
class FakeClock : public FrameClock {
public:
    int64_t now = 1000;
    // Time that passes while "sleeping".
    int64_t sleepOvershoot = 0;
    // Each requested sleep, in order; an empty list means the manager asked for no sleep at all.
    std::vector<int64_t> sleeps;

    int64_t NowMs() override { return now; }
    void SleepMs(int64_t ms) override
    {
        sleeps.push_back(ms);
        // Adding the overshoot models a sleep that lasts longer than asked, so the manager's next
        // reading of the clock shows the overrun.
        now += ms + sleepOvershoot;
    }
};

// Logs "name.start", "name.update" and "name.removed" into a log shared by every task the fixture
// makes, so one log shows how the tasks interleave.
class RecordingTask : public iTask {
public:
    RecordingTask(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    void Start() override { m_Log.push_back(m_Name + ".start"); }
    void Update(int elapsedMs) override
    {
        m_Log.push_back(m_Name + ".update");
        steps.push_back(elapsedMs);
        // Lets a test act from inside a task's update, that is, while the manager is still going
        // through its tasks.
        if (onUpdate)
            onUpdate();
    }
    void OnRemoved() override { m_Log.push_back(m_Name + ".removed"); }

    std::vector<int> steps;
    std::function<void()> onUpdate;

private:
    std::string m_Name;
    // A reference into the fixture's log, so the fixture must outlive every task it makes.
    std::vector<std::string>& m_Log;
};

struct TaskManagerFixture : ::testing::Test {
    // Shared with each manager built in a test, so the test can move the time and read the sleeps
    // afterwards.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::vector<std::string> log;

    std::shared_ptr<RecordingTask> MakeTask(const std::string& name)
    {
        return std::make_shared<RecordingTask>(name, log);
    }
};

} // namespace

// The log shows a single start per task, each just before that task's first update, and no starts
// in the second frame; the steps 5 and 7 reach the task unchanged.
TEST_F(TaskManagerFixture, RunsTasksInOrderAndStartsEachOnce)
{
    TaskManager manager(clock);
    auto a = MakeTask("a");
    auto b = MakeTask("b");
    manager.AddTask(a);
    manager.AddTask(b);
    manager.AddTask(a); // already present: one entry
    EXPECT_TRUE(a->IsAdded());
    manager.Update(5);
    manager.Update(7);
    EXPECT_EQ(log, (std::vector<std::string>{"a.start", "a.update", "b.start", "b.update", "a.update", "b.update"}));
    EXPECT_EQ(a->steps, (std::vector<int>{5, 7}));
    EXPECT_EQ(manager.GetTasks().Size(), 2u);
}

// late is added from inside a's update. b, which comes after a, still runs in that frame while
// late does not; late starts in the next frame, after every task that was already there.
TEST_F(TaskManagerFixture, TaskAddedDuringRunStartsNextFrameAfterTheOthers)
{
    TaskManager manager(clock);
    auto a = MakeTask("a");
    auto b = MakeTask("b");
    auto late = MakeTask("late");
    a->onUpdate = [&] {
        if (!late->IsAdded())
            manager.AddTask(late);
    };
    manager.AddTask(a);
    manager.AddTask(b);
    manager.Update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.start", "a.update", "b.start", "b.update"}));
    EXPECT_TRUE(late->IsAdded()); // flagged at once, runs from the next frame
    log.clear();
    manager.Update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.update", "b.update", "late.start", "late.update"}));
}

// a asks for removal during frame 1 and is updated once. In frame 2 it is skipped, and by the end
// of that frame b is the only entry left.
TEST_F(TaskManagerFixture, RemoveRequestSkipsNextFrameAndLeavesAtItsEnd)
{
    TaskManager manager(clock);
    auto a = MakeTask("a");
    auto b = MakeTask("b");
    a->onUpdate = [&] { a->RequestRemove(); };
    manager.AddTask(a);
    manager.AddTask(b);
    manager.Update(1);
    EXPECT_EQ(a->steps.size(), 1u);
    manager.Update(1);
    EXPECT_EQ(a->steps.size(), 1u);
    EXPECT_EQ(b->steps.size(), 2u);
    ASSERT_EQ(manager.GetTasks().Size(), 1u);
    EXPECT_EQ(manager.GetTasks()[0], b);
}

// While inactive the task gets no update. On reactivation it keeps its entry and is not started
// again, so the log holds a single start.
TEST_F(TaskManagerFixture, InactiveTaskKeepsItsPlaceAndIsNotStartedTwice)
{
    TaskManager manager(clock);
    auto a = MakeTask("a");
    manager.AddTask(a);
    manager.Update(1);
    a->SetActive(false);
    manager.Update(1);
    a->SetActive(true);
    manager.Update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.start", "a.update", "a.update"}));
}

// The task was never updated, so the log holds only the removal notice that the manager's
// destructor sends.
TEST_F(TaskManagerFixture, DestroyingTheManagerClearsAddedAndNotifies)
{
    auto a = MakeTask("a");
    {
        TaskManager manager(clock);
        manager.AddTask(a);
    }
    EXPECT_FALSE(a->IsAdded());
    EXPECT_EQ(log, (std::vector<std::string>{"a.removed"}));
}

// The plain manager passes the whole clock difference of 250 ms as the step, which is more than
// the timed manager's limit of 100, and it never asks to sleep.
TEST_F(TaskManagerFixture, PlainTickPassesTheClockDifferenceUnpaced)
{
    TaskManager manager(clock);
    auto a = MakeTask("a");
    manager.AddTask(a);
    clock->now += 250;
    manager.AdvanceClock();
    manager.Tick();
    EXPECT_EQ(a->steps, (std::vector<int>{250}));
    EXPECT_TRUE(clock->sleeps.empty());
}

// Frame pacing: (frame period, time the frame took before the tick, what
// the sleep adds beyond its request) -> (sleep asked, step passed).
struct PacingCase {
    int maxFps;
    int64_t frameTook;
    int64_t overshoot;
    // The sleeps the manager should ask for; empty means it should not sleep.
    std::vector<int64_t> sleeps;
    // The one elapsed value the task should receive in this tick.
    int step;
};

class TaskManagerPacing : public TaskManagerFixture, public ::testing::WithParamInterface<PacingCase> {};

// The first AdvanceClock fixes the baseline. The overshoot is set only after that, so only the
// pacing sleep inside Tick overruns. The second AdvanceClock then measures a frame that took
// frameTook ms.
TEST_P(TaskManagerPacing, SleepsOutThePeriodAndClampsTheStep)
{
    const PacingCase& c = GetParam();
    TaskManagerTimed manager(clock);
    manager.SetMaxFps(c.maxFps);
    auto a = MakeTask("a");
    manager.AddTask(a);
    manager.AdvanceClock();
    clock->sleepOvershoot = c.overshoot;
    clock->now += c.frameTook;
    manager.AdvanceClock();
    manager.Tick();
    EXPECT_EQ(clock->sleeps, c.sleeps);
    EXPECT_EQ(a->steps, (std::vector<int>{c.step}));
}

// At 60 fps the period is 1000 / 60 = 16. A 5 ms frame asks for 16 - 5 = 11 ms; the clock is read
// again after the sleep and shows 16, or 19 with an overshoot of 3. In the last case the clock
// stands 40 ms before the baseline. The sleep is capped at one period of 16, the clock then reads
// 24 ms before the baseline, and the step comes out as 0.
INSTANTIATE_TEST_SUITE_P(Cases, TaskManagerPacing,
    ::testing::Values(
        PacingCase{60, 5, 0, {11}, 16},    // fast frame: sleep the rest, read the clock again
        PacingCase{60, 5, 3, {11}, 19},    // the sleep overran: the real time is passed on
        PacingCase{60, 16, 0, {}, 16},     // exactly on time: no sleep
        PacingCase{60, 250, 0, {}, 100},   // slow frame: no sleep, step clamped
        PacingCase{30, 10, 0, {23}, 33},   // 1000 / 30 = 33
        PacingCase{100, 0, 0, {10}, 10},   // 1000 / 100 = 10
        PacingCase{0, 5, 0, {11}, 16},     // no rate: the default period
        PacingCase{-5, 5, 0, {11}, 16},    // negative rate: the default period
        PacingCase{60, -40, 0, {16}, 0})); // clock went backwards: one period at most, no negative step

// The gap seen by the first tick is at least the 5000 ms added here, and it is clamped to 100.
TEST_F(TaskManagerFixture, FirstTickAfterALongStartIsClamped)
{
    TaskManagerTimed manager(clock); // previous time 0, current time the clock
    auto a = MakeTask("a");
    manager.AddTask(a);
    clock->now += 5000;
    manager.AdvanceClock();
    manager.Tick();
    EXPECT_EQ(a->steps, (std::vector<int>{100}));
}

// The period is 1000 / fps in whole milliseconds: 40 fps gives 25, and 60 fps gives 16 because
// 16.67 is cut down. Any rate of zero or below gives the default of 16, which is also the value
// before SetMaxFps is first called.
TEST_F(TaskManagerFixture, FramePeriodFromMaxFps)
{
    TaskManager manager(clock);
    EXPECT_EQ(manager.GetFramePeriod(), 16);
    for (auto [fps, period] : std::vector<std::pair<int, int64_t>>{{60, 16}, {40, 25}, {30, 33}, {100, 10}, {0, 16}, {-1, 16}}) {
        manager.SetMaxFps(fps);
        EXPECT_EQ(manager.GetFramePeriod(), period) << fps;
    }
}
