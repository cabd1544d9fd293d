#pragma once
// Monotonic time and sleeping.

#include <cstdint>

namespace Ov2 {
namespace Platform {

// Milliseconds of a clock that never goes backwards (not wall-clock time).
uint64_t GetMilliseconds();

// Nanoseconds of processor time the calling thread has used.
uint64_t GetThreadCpuNanoseconds();

// Blocks the calling thread for at least the given time.
void SleepMilliseconds(uint32_t milliseconds);

} // namespace Platform
} // namespace Ov2
