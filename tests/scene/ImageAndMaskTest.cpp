/*
 * Checks how MaskData turns alpha bytes into a one-bit mask, the bit layout and threshold rule
 * that conversion follows, and how Image handles frame indexes and texture coordinates. ByteMask
 * builds the 8-bit input; the MaskData constructor takes rows, bits per element and width, in that
 * order.
 */
#include "engine/scene/Image.h"
#include "engine/scene/MaskData.h"

#include <gtest/gtest.h>

using namespace Ov2;

namespace {

// A byte mask of width x height with the given alpha bytes row by row.
MaskData ByteMask(int width, int height, std::initializer_list<int> bytes)
{
    MaskData mask(height, 8, width);
    size_t i = 0;
    for (int b : bytes)
        mask.GetData()[i++] = uint8_t(b);
    return mask;
}

} // namespace

TEST(MaskData, BitLayoutRunsAcrossRowsMostSignificantBitFirst)
{
    // 10 x 3: pixel (9, 0) is bit 9, pixel (0, 1) is bit 10: both in byte 1.
    MaskData mask(3, 8, 10);
    ASSERT_EQ(mask.GetData().size(), 30u);
    mask.GetData()[9] = 255;
    mask.GetData()[10] = 255;
    mask.ToBitMask(0.5f);
    EXPECT_EQ(mask.GetBitsPerElement(), 1);
    ASSERT_EQ(mask.GetData().size(), 4u);
    EXPECT_EQ(mask.GetData()[0], 0x00);
    EXPECT_EQ(mask.GetData()[1], 0x40 | 0x20);
    EXPECT_TRUE(mask.GetBit(9, 0));
    EXPECT_TRUE(mask.GetBit(0, 1));
    EXPECT_FALSE(mask.GetBit(8, 0));
    // Coordinates outside the 10 by 3 area read as false.
    EXPECT_FALSE(mask.GetBit(-1, 0));
    EXPECT_FALSE(mask.GetBit(10, 0));
    EXPECT_FALSE(mask.GetBit(0, 3));
}

TEST(MaskData, ThresholdsToBytes)
{
    // The threshold scales to a byte cut, so 0.5 needs 128 and 1.0 needs 255. Zero or below sets
    // every pixel, including alpha 0, and values above 1 act like 1.0.
    struct Case
    {
        float threshold;
        int alpha;
        bool set;
    } cases[] = {
        {0.5f, 128, true},    {0.5f, 127, false}, {1.0f, 255, true},  {1.0f, 254, false},
        {0.002f, 1, true},    {0.002f, 0, false}, {0.0f, 0, true},    {-3.0f, 0, true},
        {7.0f, 255, true},    {7.0f, 254, false},
    };
    for (const Case& c : cases) {
        MaskData mask = ByteMask(1, 1, {c.alpha});
        mask.ToBitMask(c.threshold);
        EXPECT_EQ(mask.GetBit(0, 0), c.set) << "threshold " << c.threshold << " alpha " << c.alpha;
    }
}

TEST(MaskData, OnlyByteMasksAreConverted)
{
    MaskData mask = ByteMask(2, 1, {255, 0});
    mask.ToBitMask(0.5f);
    const std::vector<uint8_t> bits = mask.GetData();
    mask.ToBitMask(0.0f); // already one bit: unchanged
    EXPECT_EQ(mask.GetData(), bits);
    // A 32-bit table of 2 elements in 1 row keeps its 8 bytes after the call.
    MaskData table(1, 32, 2);
    table.ToBitMask(0.5f);
    EXPECT_EQ(table.GetBitsPerElement(), 32);
    EXPECT_EQ(table.GetData().size(), 8u);
}

TEST(Image, FramesOutsideTheRangeAreEmpty)
{
    // Frame b sits at (64, 32) in a 128 by 64 texture, so u = 64 / 128 and v = 32 / 64, both 0.5.
    // Its width of 64 gives a u size of 0.5.
    auto a = std::make_shared<ImageFrame>(0, 0, 64, 32, 0.0f, 0.0f, nullptr, 128, 64);
    auto b = std::make_shared<ImageFrame>(64, 32, 64, 32, 1.0f, 2.0f, nullptr, 128, 64);
    Image image({a, b});
    EXPECT_EQ(image.GetFrameCount(), 2);
    EXPECT_EQ(image.GetFirstFrame(), a);
    EXPECT_EQ(image.GetFrame(1), b);
    EXPECT_EQ(image.GetFrame(-1), nullptr);
    EXPECT_EQ(image.GetFrame(2), nullptr);
    // An image with no frames has no first frame.
    EXPECT_EQ(Image().GetFirstFrame(), nullptr);
    EXPECT_FLOAT_EQ(b->GetU(), 0.5f);
    EXPECT_FLOAT_EQ(b->GetV(), 0.5f);
    EXPECT_FLOAT_EQ(b->GetUSize(), 0.5f);
    EXPECT_FALSE(b->CoversTextureWidth());
    auto whole = std::make_shared<ImageFrame>(0, 0, 128, 64, 0.0f, 0.0f, nullptr, 128, 64);
    EXPECT_TRUE(whole->CoversTextureWidth());
    EXPECT_TRUE(whole->CoversTextureHeight());
}
