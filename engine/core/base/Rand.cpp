/*
 * Steps a 48-bit state by multiply, add and mask, and derives every draw from the high bits of the
 * new state. A 32-bit draw takes bits 16 to 47 and a float draw takes the top 24 bits. One
 * process-wide shared pointer holds the Random instance behind a setter and a getter.
 */
#include "engine/core/base/Rand.h"

namespace Ov2 {

namespace {
constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kMask = (1ULL << 48) - 1;
constexpr uint64_t kAddend = 11;
} // namespace

// Only the low 48 bits of the seed affect the state.
Rand::Rand(int64_t seed)
    : m_State((static_cast<uint64_t>(seed) ^ kMultiplier) & kMask)
{
}

uint64_t Rand::Step()
{
    // The 64-bit product wraps modulo 2^64, and masking then leaves it modulo 2^48.
    m_State = (m_State * kMultiplier + kAddend) & kMask;
    return m_State;
}

int32_t Rand::Next32()
{
    return static_cast<int32_t>(static_cast<uint32_t>(Step() >> 16));
}

int Rand::RandomInt(int low, int high)
{
    const int64_t x = Next32();
    // Computing the range in 64 bits keeps high - low from overflowing int, as with low INT_MIN
    // and high INT_MAX.
    const int64_t range = static_cast<int64_t>(high) - low;
    if (range == 0)
        return low;
    int64_t r = x % range;
    // % truncates toward zero, so the remainder takes the sign of range: x -7 with range 5 gives
    // -2, corrected to 3.
    if (r != 0 && ((r < 0) != (range < 0)))
        r += range;
    return static_cast<int>(low + r);
}

float Rand::RandomFloat(float low, float high)
{
    // The top 24 of the 48 bits divided by 2^24 lie in [0, 1).
    const float u = static_cast<float>(Step() >> 24) * (1.0f / 16777216.0f);
    return low + (high - low) * u;
}

void Rand::FillBytes(unsigned char (&buffer)[kFillBytesSize])
{
    for (int i = 0; i < kFillBytesSize; i += 4)
    {
        const uint32_t draw = static_cast<uint32_t>(Next32());
        buffer[i] = static_cast<unsigned char>(draw);
        buffer[i + 1] = static_cast<unsigned char>(draw >> 8);
        buffer[i + 2] = static_cast<unsigned char>(draw >> 16);
        buffer[i + 3] = static_cast<unsigned char>(draw >> 24);
    }
}

namespace {
std::shared_ptr<Random>& RandomSource()
{
    // A function-local static is built on first use, whatever the order of static initialisation.
    static std::shared_ptr<Random> source;
    return source;
}
} // namespace

void SetRandomSource(std::shared_ptr<Random> source)
{
    RandomSource() = std::move(source);
}

const std::shared_ptr<Random>& GetRandomSource()
{
    return RandomSource();
}

} // namespace Ov2
