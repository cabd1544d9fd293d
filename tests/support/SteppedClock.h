#pragma once

// A frame clock that never sleeps: the pacing's wait moves its time on at
// once, so each frame of a timed task manager is one full frame period of
// game time, however fast the machine draws it.
#include "engine/core/base/TaskManager.h"

#include <atomic>
#include <cstdint>

namespace test {

class SteppedClock : public Ov2::FrameClock {
public:
    int64_t NowMs() override { return m_Now; }
    void SleepMs(int64_t ms) override
    {
        if (ms > 0)
            m_Now += ms;
    }

private:
    // Read by the cursor manager's clock as well, on the main thread or not.
    std::atomic<int64_t> m_Now{1000};
};

} // namespace test
