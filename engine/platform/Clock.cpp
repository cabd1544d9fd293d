/*
 * Reads the steady clock and the calling thread's CPU clock, and sleeps the thread.
 */
#include "engine/platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace Ov2 {
namespace Platform {

uint64_t GetMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t GetThreadCpuNanoseconds()
{
    timespec now{};
    // A failed read gives 0.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    // Seconds scaled to nanoseconds plus the remainder, e.g. 2 s and 500 ns give 2000000500.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Platform
} // namespace Ov2
