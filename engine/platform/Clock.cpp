#include "engine/platform/Clock.h"

#include <chrono>
#include <thread>

namespace Ov2 {
namespace Platform {

uint64_t GetMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Platform
} // namespace Ov2
