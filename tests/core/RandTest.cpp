/*
 * These tests check that Rand and Random give the same sequence for the same seed. RandomInt draws
 * from the half-open range [low, high), and a range whose ends are equal returns low. RandomFloat
 * stays within [low, high). FillBytes writes each 32-bit draw least significant byte first.
 */
#include "engine/core/base/Rand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using Ov2::Rand;
using Ov2::Random;

// Seed 42: the first step gives the 32-bit draw -1170105035 (0xBA419D35) and
// the float 0.7275637 (well-known values of this generator).
TEST(Rand, KnownValuesAndRepeatableSequence)
{
    EXPECT_FLOAT_EQ(Rand(42).RandomFloat(0, 1), 0.7275637f);
    // Floored remainder of -1170105035 by 10.
    EXPECT_EQ(Rand(42).RandomInt(0, 10), 5);

    Rand a(42), b(42);
    // Two generators with the same seed must agree draw for draw.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.RandomInt(0, 1000), b.RandomInt(0, 1000));
}

TEST(Rand, RandomIntRanges)
{
    Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
    {
        // The range [0, 1) holds only 0.
        EXPECT_EQ(r.RandomInt(0, 1), 0);
        const int v = r.RandomInt(1, 4);
        EXPECT_GE(v, 1);
        EXPECT_LT(v, 4);
        seen.insert(v);
        const int w = r.RandomInt(-5, 5);
        EXPECT_GE(w, -5);
        EXPECT_LT(w, 5);
    }
    // Across 200 draws from [1, 4), each of 1, 2 and 3 shows up.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Rand, EmptyRangesGiveLow)
{
    Rand r(1);
    // An empty range returns low without depending on the draw.
    EXPECT_EQ(r.RandomInt(3, 3), 3);
    EXPECT_EQ(r.RandomInt(-8, -8), -8);
    EXPECT_EQ(r.RandomFloat(2, 2), 2.0f);
}

TEST(Rand, RandomFloatStaysInRange)
{
    Rand r(99);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = r.RandomFloat(-1.0f, 3.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LT(f, 3.0f);
    }
}

TEST(Rand, FillBytesUsesDrawsLeastSignificantByteFirst)
{
    Rand r(42);
    unsigned char buffer[Rand::kFillBytesSize] = {};
    r.FillBytes(buffer);
    // These are the bytes of the first draw, 0xBA419D35, taken from the low byte up.
    EXPECT_EQ(buffer[0], 0x35);
    EXPECT_EQ(buffer[1], 0x9D);
    EXPECT_EQ(buffer[2], 0x41);
    EXPECT_EQ(buffer[3], 0xBA);
    Rand again(42);
    unsigned char second[Rand::kFillBytesSize] = {};
    again.FillBytes(second);
    EXPECT_EQ(0, memcmp(buffer, second, sizeof(buffer)));
}
