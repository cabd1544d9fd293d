/*
 * Runs the PixelOps helpers against in-memory test images: copying and clearing chosen channels,
 * filling rectangles, taking the larger alpha, blending with an opacity, extending edge pixels
 * outward and bleeding colour into transparent pixels. WholeFrame wraps an image in a frame that
 * covers all of it, while some tests use a smaller frame to check that rectangles, even ones built
 * from the int limits, are clamped to the frame. The image data counts its locks and can be told
 * to fail them, which lets the tests check that every call leaves its images unlocked and that a
 * failed lock makes the call fail.
 */
#include "ImageFixtures.h"

#include "engine/render/PixelOps.h"
#include "engine/scene/Image.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>

using namespace Ov2;
using Ov2::Test::MemoryImageData;

namespace {

// Frame at (0, 0) with the image's full width and height, zero offsets and the image's texture
// size.
std::shared_ptr<ImageFrame> WholeFrame(const std::shared_ptr<MemoryImageData>& data)
{
    return std::make_shared<ImageFrame>(0, 0, static_cast<int>(data->GetWidth()), static_cast<int>(data->GetHeight()),
                                        0.0f, 0.0f, data, data->GetTextureWidth(), data->GetTextureHeight());
}

} // namespace

TEST(PixelOps, CopyChannelsByChannelSet)
{
    struct Case {
        int channels;
        uint32_t expected;
    } cases[] = {{kChannelAlpha, 0x44223344u}, {15, 0x44556677u}, {kChannelRed | kChannelBlue, 0x11553377u}};
    for (const Case& c : cases) {
        auto src = std::make_shared<MemoryImageData>(2, 2, 0, 0, 0x44556677u);
        auto dst = std::make_shared<MemoryImageData>(2, 2, 0, 0, 0x11223344u);
        EXPECT_TRUE(CopyImageChannels(*WholeFrame(dst), *WholeFrame(src), c.channels, 0, 0, 2, 2, 0, 0));
        EXPECT_EQ(dst->At(1, 1), c.expected) << c.channels;
        // Each call has to unlock both images again before it returns.
        EXPECT_FALSE(dst->IsLocked());
        EXPECT_FALSE(src->IsLocked());
    }
}

TEST(PixelOps, ClearFillAndMaxAlpha)
{
    auto image = std::make_shared<MemoryImageData>(3, 2, 0, 0, 0xFF123456u);
    auto frame = WholeFrame(image);
    // Clearing alpha zeroes only the top byte, so 0xFF123456 becomes 0x00123456.
    EXPECT_TRUE(ClearImageChannels(*frame, 0, 0, 3, 2, kChannelAlpha));
    EXPECT_EQ(image->At(2, 1), 0x00123456u);
    EXPECT_TRUE(FillImageRect(*frame, 1, 0, 1, 1, 0xAABBCCDDu));
    EXPECT_EQ(image->At(1, 0), 0xAABBCCDDu);
    EXPECT_EQ(image->At(0, 0), 0x00123456u);

    auto source = std::make_shared<MemoryImageData>(1, 1, 0, 0, 0x80000000u);
    // The 1 x 1 source with alpha 0x80 goes to (2, 1), whose alpha is 0 after the clear, so it
    // rises to 0x80 and the colour bytes stay the same.
    EXPECT_TRUE(MaxImageAlpha(*WholeFrame(source), *frame, 1, 1, 2, 1));
    EXPECT_EQ(image->At(2, 1), 0x80123456u);
    EXPECT_TRUE(MaxImageAlpha(*WholeFrame(source), *frame, 1, 1, 1, 0)); // 0xAA stays
    EXPECT_EQ(image->At(1, 0), 0xAABBCCDDu);
}

TEST(PixelOps, RectanglesAreClampedToTheFrame)
{
    auto image = std::make_shared<MemoryImageData>(4, 4, 0, 0, 0);
    // A frame of the middle 2 x 2; writes never leave it.
    ImageFrame frame(1, 1, 2, 2, 0, 0, image, 4, 4);
    // A 100 x 100 fill from (-5, -5) is cut down to the frame's 2 x 2, so exactly 4 image pixels
    // are written.
    EXPECT_TRUE(FillImageRect(frame, -5, -5, 100, 100, 0xFFFFFFFFu));
    int filled = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            filled += image->At(x, y) != 0;
    EXPECT_EQ(filled, 4);
    EXPECT_EQ(image->At(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(image->At(2, 2), 0xFFFFFFFFu);
    // Height 0 touches no row.
    EXPECT_TRUE(FillImageRect(frame, 0, 0, 2, 0, 0x1u));
    EXPECT_EQ(image->At(1, 1), 0xFFFFFFFFu);

    // Extreme rectangles (as scripts may pass them) clamp the same way.
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    // min + max is -1, so the rectangle ends before the frame's left edge and writes nothing.
    EXPECT_TRUE(FillImageRect(frame, small, small, big, big, 0x2u));
    EXPECT_EQ(image->At(1, 1), 0xFFFFFFFFu); // ends far left of the frame
    // Frame (1, 1) is image (2, 2); the rectangle reaching to the int maximum is clamped to that
    // single pixel, so image (1, 1) keeps its alpha.
    EXPECT_TRUE(ClearImageChannels(frame, 1, 1, big, big, kChannelAlpha));
    EXPECT_EQ(image->At(2, 2), 0x00FFFFFFu);
    EXPECT_EQ(image->At(1, 1), 0xFFFFFFFFu);
    auto source = std::make_shared<MemoryImageData>(4, 4, 0, 0, 0);
    ImageFrame whole(0, 0, 4, 4, 0, 0, source, 4, 4);
    EXPECT_TRUE(CopyImageChannels(frame, whole, 15, small, 0, big, 1, big, 0));
    EXPECT_TRUE(BlendImageRect(whole, 0, 0, big, big, frame, small, small, 1.0f));
    // Each of these gets extreme sizes or origins and must return true without writing outside the
    // images; image (2, 2) stays as the clear left it.
    EXPECT_TRUE(ExtendImageEdges(*image, big, big, big, big));
    EXPECT_TRUE(BleedTransparentPixels(*image, small, small, big, big));
    EXPECT_EQ(image->At(2, 2), 0x00FFFFFFu);
}

TEST(PixelOps, BlendWithOpacity)
{
    auto dst = std::make_shared<MemoryImageData>(3, 1, 0, 0, 0x40000000u);
    auto src = std::make_shared<MemoryImageData>(3, 1, 0, 0, 0xFFFFFFFFu);
    dst->failLock = true;
    // With opacity 0 the call returns true before locking, which is why the failing lock does no
    // harm and the source shows no locks.
    EXPECT_TRUE(BlendImageRect(*WholeFrame(src), 0, 0, 3, 1, *WholeFrame(dst), 0, 0, 0.0f)); // no lock at all
    dst->failLock = false;
    EXPECT_EQ(src->doLocks, 0);

    // Opacity 1 onto a pair of opaque sources copies colours and keeps alpha;
    // the odd last pixel blends by (256 * 255) / 256 = 255.
    EXPECT_TRUE(BlendImageRect(*WholeFrame(src), 0, 0, 3, 1, *WholeFrame(dst), 0, 0, 1.0f));
    EXPECT_EQ(dst->At(0, 0), 0x40FFFFFFu);
    EXPECT_EQ(dst->At(1, 0), 0x40FFFFFFu);
    // For the third pixel the factor is 256 * 255 / 256 = 255, and 0 + (255 * 255) >> 8 = 254,
    // which is 0xFE; the destination alpha 0x40 is kept.
    EXPECT_EQ(dst->At(2, 0), 0x40FEFEFEu);

    // A transparent source leaves the destination alone; half opacity halves the step.
    auto clear = std::make_shared<MemoryImageData>(2, 1, 0, 0, 0x00FFFFFFu);
    auto half = std::make_shared<MemoryImageData>(2, 1, 0, 0, 0xFF000000u);
    // The clear source has alpha 0, so the destination keeps its black.
    EXPECT_TRUE(BlendImageRect(*WholeFrame(clear), 0, 0, 2, 1, *WholeFrame(half), 0, 0, 1.0f));
    EXPECT_EQ(half->At(0, 0), 0xFF000000u);
    EXPECT_TRUE(BlendImageRect(*WholeFrame(src), 0, 0, 2, 1, *WholeFrame(half), 0, 0, 0.5f));
    // W = 128, w = 128 * 255 / 256 = 127: 0 + (255 * 127) >> 8 = 126.
    EXPECT_EQ(half->At(1, 0), 0xFF7E7E7Eu);
}

TEST(PixelOps, ExtendEdgesCopiesOutwardButNotCorners)
{
    auto image = std::make_shared<MemoryImageData>(4, 4, 0, 0, 0);
    image->Set(1, 1, 1);
    image->Set(2, 1, 2);
    image->Set(1, 2, 3);
    image->Set(2, 2, 4);
    // For the 2 x 2 region at (1, 1), each edge pixel is copied one pixel outward, up, down, left
    // or right, while the corner (0, 0) stays 0.
    EXPECT_TRUE(ExtendImageEdges(*image, 1, 1, 2, 2));
    EXPECT_EQ(image->At(1, 0), 1u);
    EXPECT_EQ(image->At(2, 3), 4u);
    EXPECT_EQ(image->At(0, 2), 3u);
    EXPECT_EQ(image->At(3, 1), 2u);
    EXPECT_EQ(image->At(0, 0), 0u);
    // At the texture's edge the border outside is skipped, not written.
    auto edge = std::make_shared<MemoryImageData>(2, 2, 0, 0, 7);
    // A region covering the whole texture, or reaching past it, has no border inside the texture
    // and must still succeed and leave the image unlocked.
    EXPECT_TRUE(ExtendImageEdges(*edge, 0, 0, 2, 2));
    EXPECT_TRUE(ExtendImageEdges(*edge, -3, -3, 10, 10));
    EXPECT_FALSE(edge->IsLocked());
}

TEST(PixelOps, BleedGivesColourToTransparentNeighbours)
{
    auto image = std::make_shared<MemoryImageData>(3, 3, 0, 0, 0);
    image->Set(1, 1, 0xFF00FF00u);
    // Each transparent side neighbour of the opaque green pixel takes its colour with alpha 0;
    // diagonal neighbours stay 0.
    EXPECT_TRUE(BleedTransparentPixels(*image, 0, 0, 3, 3));
    EXPECT_EQ(image->At(1, 0), 0x0000FF00u);
    EXPECT_EQ(image->At(0, 1), 0x0000FF00u);
    EXPECT_EQ(image->At(2, 1), 0x0000FF00u);
    EXPECT_EQ(image->At(1, 2), 0x0000FF00u);
    EXPECT_EQ(image->At(0, 0), 0u);
    EXPECT_EQ(image->At(2, 2), 0u);

    auto small = std::make_shared<MemoryImageData>(2, 2, 0, 0, 0);
    small->Set(0, 0, 0xFFFF0000u);
    EXPECT_TRUE(BleedTransparentPixels(*small, 0, 0, 2, 2));
    EXPECT_EQ(small->At(1, 0), 0u);
    EXPECT_FALSE(small->IsLocked());

    // A one-pixel-wide strip at the texture's edge reads nothing outside it.
    auto strip = std::make_shared<MemoryImageData>(1, 4, 0, 0, 0);
    strip->Set(0, 0, 0xFF0000FFu);
    // The pixel below the blue one gets its colour with alpha 0, without reads to the left or
    // right of the one-pixel column.
    EXPECT_TRUE(BleedTransparentPixels(*strip, 0, 0, 1, 4));
    EXPECT_EQ(strip->At(0, 1), 0x000000FFu);
}

TEST(PixelOps, FailedLockUnlocksWhatWasLocked)
{
    auto dst = std::make_shared<MemoryImageData>(2, 2);
    auto src = std::make_shared<MemoryImageData>(2, 2);
    // The source's lock fails, so the copy returns false and the destination must not stay locked.
    src->failLock = true;
    EXPECT_FALSE(CopyImageChannels(*WholeFrame(dst), *WholeFrame(src), 15, 0, 0, 2, 2, 0, 0));
    EXPECT_FALSE(dst->IsLocked());
    // Extend and bleed on an image whose lock fails return false.
    EXPECT_FALSE(ExtendImageEdges(*src, 0, 0, 1, 1));
    EXPECT_FALSE(BleedTransparentPixels(*src, 0, 0, 3, 3));
}
