/*
 * Tests the hit mask that an owner builds from its frame's alpha with a threshold, or takes as a
 * shared mask resource, and how a script value sets that resource. Owner supplies a 4 by 2 frame.
 * AlphaReader replaces the scene service that reads a frame's alpha, so every read returns the
 * fixture bytes and is counted. HitTest answers NoMask while there is no mask, or while a byte
 * mask has no threshold; once a mask exists it answers Hit or Miss, with points outside the frame
 * missing. Each test constructs AlphaReader before the owner, so the hook is in place before any
 * hit test and is cleared when the test ends.
 */
#include "engine/scene/HitMask.h"
#include "engine/scene/Image.h"
#include "engine/scene/MaskData.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>

using namespace Ov2;

namespace {

// The alpha bytes of a 4 x 2 frame:  0 1 128 255 / 255 127 0 64
const uint8_t kAlpha[] = {0, 1, 128, 255, 255, 127, 0, 64};

// Builds a fresh byte mask on each call, 2 rows of 4 pixels at 8 bits, filled with kAlpha row by
// row.
std::shared_ptr<MaskData> FixtureAlpha()
{
    auto mask = std::make_shared<MaskData>(2, 8, 4);
    std::copy(std::begin(kAlpha), std::end(kAlpha), mask->GetData().begin());
    return mask;
}

struct Owner : iHitMask
{
    // The frame is 4 by 2 pixels on a 4 by 2 texture, matching the fixture mask.
    std::shared_ptr<ImageFrame> frame = std::make_shared<ImageFrame>(0, 0, 4, 2, 0.0f, 0.0f, nullptr, 4, 2);
    std::shared_ptr<ImageFrame> GetOwnerImageFrame() override { return frame; }
};

// Frames read as the fixture alpha while a test runs.
struct AlphaReader
{
    int reads = 0;
    AlphaReader()
    {
        // The hook captures this, so the reader must outlive any hit test that reads alpha; the
        // destructor removes the hook for later tests.
        SceneServices::Get().readFrameAlpha = [this](const ImageFrame&) {
            ++reads;
            return FixtureAlpha();
        };
    }
    ~AlphaReader() { SceneServices::Get().readFrameAlpha = nullptr; }
};

} // namespace

TEST(HitMask, WithoutMaskOrThresholdThereIsNoAnswer)
{
    AlphaReader reader;
    Owner owner;
    // With no threshold, the owner neither reads alpha nor answers hit or miss.
    EXPECT_EQ(owner.HitTest(PointF(2, 0)), iHitMask::NoMask);
    EXPECT_FALSE(owner.IsHit(PointF(2, 0)));
    EXPECT_EQ(reader.reads, 0);
}

TEST(HitMask, MaskFromTheOwnersAlphaIsMadeOnceWithTheThreshold)
{
    AlphaReader reader;
    Owner owner;
    owner.SetThreshold(0.5f); // byte 128
    // Worked against kAlpha with 128 as the cut: (2, 0) holds 128 and hits, (1, 1) holds 127 and
    // misses, and (3.9, 1.9) falls on pixel (3, 1), which holds 64 and misses. Points on or past
    // the right and bottom edges, x below -1 and NaN all miss.
    struct Case
    {
        float x, y;
        int result;
    } cases[] = {
        {2, 0, iHitMask::Hit},      {3, 0, iHitMask::Hit},      {1, 0, iHitMask::Miss},
        {0, 1, iHitMask::Hit},      {1, 1, iHitMask::Miss},     {3.9f, 1.9f, iHitMask::Miss},
        {-0.5f, 1.7f, iHitMask::Hit}, // truncated toward zero: pixel (0, 1)
        {-1.2f, 0, iHitMask::Miss}, {4, 0, iHitMask::Miss},     {0, 2, iHitMask::Miss},
        {NAN, 0, iHitMask::Miss},
    };
    for (const Case& c : cases)
        EXPECT_EQ(owner.HitTest(PointF(c.x, c.y)), c.result) << c.x << ", " << c.y;
    // All eleven cases were answered from a single alpha read.
    EXPECT_EQ(reader.reads, 1);
    // Later threshold changes do not rebuild the mask.
    owner.SetThreshold(0.0f);
    // At threshold 0, byte 0 would be set, yet (0, 0) still misses, so the mask keeps its first
    // cut.
    EXPECT_EQ(owner.HitTest(PointF(0, 0)), iHitMask::Miss);
    // After Reset the owner reports no mask.
    owner.Reset();
    EXPECT_EQ(owner.HitTest(PointF(0, 0)), iHitMask::NoMask);
}

TEST(HitMask, TinyThresholdKeepsEveryVisiblePixel)
{
    AlphaReader reader;
    Owner owner;
    owner.SetThreshold(0.002f);
    // 0.002 already keeps alpha byte 1 and drops only 0.
    EXPECT_EQ(owner.HitTest(PointF(1, 0)), iHitMask::Hit);
    EXPECT_EQ(owner.HitTest(PointF(0, 0)), iHitMask::Miss);
}

TEST(HitMask, OwnerWithoutFrameHasNoMask)
{
    AlphaReader reader;
    Owner owner;
    // Without a frame there is no alpha to read, so a threshold alone gives no mask.
    owner.frame = nullptr;
    owner.SetThreshold(0.5f);
    EXPECT_EQ(owner.HitTest(PointF(2, 0)), iHitMask::NoMask);
}

TEST(HitMask, SharedByteMaskResourceIsConvertedInPlaceOnce)
{
    auto resource = FixtureAlpha();
    Owner first, second;
    // Both owners hold the same MaskData object.
    first.SetMask(resource);
    second.SetMask(resource);
    EXPECT_EQ(first.HitTest(PointF(2, 0)), iHitMask::NoMask); // a byte mask needs a threshold
    // Threshold 1.0 keeps only alpha 255, so (3, 0) hits and the 128 at (2, 0) misses.
    first.SetThreshold(1.0f);
    EXPECT_EQ(first.HitTest(PointF(3, 0)), iHitMask::Hit);
    EXPECT_EQ(first.HitTest(PointF(2, 0)), iHitMask::Miss);
    // The conversion changed the shared object itself to one bit per pixel.
    EXPECT_EQ(resource->GetBitsPerElement(), 1);
    // The other user sees the one-bit form with the first threshold.
    EXPECT_EQ(second.HitTest(PointF(3, 0)), iHitMask::Hit);
    EXPECT_EQ(second.HitTest(PointF(2, 0)), iHitMask::Miss);
}

TEST(HitMask, ColourTablesAreNoHitMasks)
{
    Owner owner;
    // A 32-bit mask of 2 rows of width 4 gives no mask even with a threshold.
    owner.SetMask(std::make_shared<MaskData>(2, 32, 4));
    owner.SetThreshold(0.5f);
    EXPECT_EQ(owner.HitTest(PointF(0, 0)), iHitMask::NoMask);
}

namespace {

// A mask holder behind another base, so that the object's address and its
// holder part's address differ, as for the mask resource.
struct OtherBase
{
    virtual ~OtherBase() = default;
    int payload = 0;
};

struct HeldMask : OtherBase, iMaskHolder
{
    std::shared_ptr<MaskData> data = FixtureAlpha();
    std::shared_ptr<MaskData> GetMaskData() const override { return data; }
};

} // namespace

TEST(HitMask, ScriptsGiveMaskObjectsByAddressAndTheAddressIsChecked)
{
    auto lua = std::make_shared<LuaState>();
    lua_State* L = lua->GetInterpreter();
    auto held = std::make_unique<HeldMask>();
    int notAMask = 0;
    // whole points at the OtherBase start and part at the iMaskHolder part, both as light
    // userdata; stranger points at a plain int.
    lua_pushlightuserdata(L, static_cast<OtherBase*>(held.get()));
    lua_setglobal(L, "whole");
    lua_pushlightuserdata(L, static_cast<iMaskHolder*>(held.get()));
    lua_setglobal(L, "part");
    lua_pushlightuserdata(L, &notAMask);
    lua_setglobal(L, "stranger");
    struct Case {
        const char* code;
        bool masked;
    };
    const Case cases[] = {
        {"return {hitmask = whole}", true},
        {"return {hitMask = part}", true},
        {"return {hitmask = {__cpp = whole}}", true},
        {"return {hitmask = stranger}", false},
        {"return {hitmask = {}}", false},
        {"return {hitmask = 5}", true}, // neither object nor name: the mask stays
    };
    Owner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The mask is set to the holder's data before each case. True therefore means the owner
        // still holds that data afterwards, whether the script named the holder or left the mask
        // alone; false means the script value cleared it.
        owner.SetMask(held->data);
        // The returned table supplies the mask under hitmask or hitMask, and both spellings are
        // read.
        owner.SetupFromLua(lua->DoString(c.code));
        EXPECT_EQ(owner.GetMask() == held->data, c.masked);
    }
}
