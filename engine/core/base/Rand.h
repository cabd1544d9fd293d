#pragma once

#include <cstdint>
#include <memory>

namespace Ov2 {

// 48-bit linear congruential generator (the drand48 constants); equal seeds
// give equal sequences.
class Rand
{
public:
    static constexpr int kFillBytesSize = 256;

    explicit Rand(int64_t seed);
    virtual ~Rand() = default;

    // In [low, high) for high > low (floored remainder of a signed 32-bit draw);
    // low when high == low.
    int RandomInt(int low, int high);
    // low + (high - low) * u with u in [0, 1) at 24-bit resolution.
    float RandomFloat(float low, float high);
    // Fills 256 bytes, four per 32-bit draw, least significant byte first.
    void FillBytes(unsigned char (&buffer)[kFillBytesSize]);

private:
    uint64_t Step();
    int32_t Next32();

    uint64_t m_State;
};

// The application's random source.
class Random : public Rand
{
public:
    using Rand::Rand;
};

// The program's one random source, made by the application at start-up and
// reset at shut-down; empty until then.
void SetRandomSource(std::shared_ptr<Random> source);
const std::shared_ptr<Random>& GetRandomSource();

} // namespace Ov2
