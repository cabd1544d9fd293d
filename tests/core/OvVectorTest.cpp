/*
 * Checks OvVector's growth policy (a first allocation of 16 slots, then doubling), the relocation
 * of elements that own resources, erase semantics, element lifetimes, pushing one of its own
 * elements while it grows, and the copy, assign, move and reallocate behaviour. Each test drives
 * the container through its public calls and checks Size, Capacity and the contents.
 */
#include "engine/core/base/OvVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Ov2::OvVector;

TEST(OvVector, GrowthRuleMinimumSixteenThenDoubling)
{
    OvVector<int> v;
    EXPECT_EQ(v.Capacity(), 0);
    v.PushBack(1);
    EXPECT_EQ(v.Capacity(), 16);
    for (int i = 2; i <= 16; ++i)
        v.PushBack(i);
    EXPECT_EQ(v.Capacity(), 16);
    // The 17th element doubles the capacity from 16 to 32.
    v.PushBack(17);
    EXPECT_EQ(v.Capacity(), 32);
    EXPECT_EQ(v.Size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(v[i], i + 1);

    OvVector<int> w;
    w.Reserve(1);
    w.Reserve(100);
    // 100 is served as 128, which fits doubling from 16 through 32 and 64.
    EXPECT_EQ(w.Capacity(), 128);
}

// Long strings keep their heap storage, short ones point into themselves:
// both must survive relocation on growth and on erase.
TEST(OvVector, StringsSurviveGrowthAndErase)
{
    OvVector<std::string> v;
    for (int i = 0; i < 40; ++i)
        v.PushBack(i % 2 ? "s" + std::to_string(i) : std::string(50, char('a' + i % 26)) + std::to_string(i));
    ASSERT_EQ(v.Size(), 40);
    // Removes the seven elements 3..9; the returned iterator points at the old element 10, whose
    // letter is 'a' + 10 = 'k'.
    auto it = v.Erase(v.begin() + 3, v.begin() + 10);
    EXPECT_EQ(it, v.begin() + 3);
    EXPECT_EQ(*it, std::string(50, 'k') + "10");
    EXPECT_EQ(v[4], "s11");
    // 40 - 7 = 33 elements remain, so the old element 39 now sits at index 32.
    ASSERT_EQ(v.Size(), 33);
    EXPECT_EQ(v[0], std::string(50, 'a') + "0");
    EXPECT_EQ(v[2], std::string(50, 'c') + "2");
    EXPECT_EQ(v[32], "s39");
    EXPECT_EQ(v.Find("s39"), v.begin() + 32);
    EXPECT_EQ(v.Find("missing"), v.end());
}

TEST(OvVector, EraseEmptyRangeAndWholeVector)
{
    OvVector<std::string> v;
    v.PushBack("a");
    v.PushBack("b");
    // An empty range erases nothing and returns its own position.
    EXPECT_EQ(v.Erase(v.begin() + 1, v.begin() + 1), v.begin() + 1);
    EXPECT_EQ(v.Size(), 2);
    v.Erase(v.begin(), v.end());
    EXPECT_EQ(v.Size(), 0);
    // Erasing everything keeps the buffer.
    EXPECT_EQ(v.Capacity(), 16);
}

TEST(OvVector, ElementsAreReleasedOnEraseAndDestruction)
{
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    {
        OvVector<std::shared_ptr<int>> v;
        v.PushBack(a);
        v.PushBack(b);
        v.PushBack(a);
        EXPECT_EQ(a.use_count(), 3);
        // The erased element is destroyed at once, dropping one count on a.
        v.Erase(v.begin(), v.begin() + 1);
        EXPECT_EQ(a.use_count(), 2);
        EXPECT_EQ(v[0], b);
        v.PopBack();
        EXPECT_EQ(a.use_count(), 1);
        // This copy is released when v is destroyed at the end of the block.
        v.PushBack(a);
    }
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
}

TEST(OvVector, PushBackOfOwnElementWhileGrowing)
{
    OvVector<std::string> v;
    for (int i = 0; i < 16; ++i)
        v.PushBack(std::string(40, 'x') + std::to_string(i));
    // v is full at 16, so this push reallocates while its argument still refers into the old
    // buffer.
    v.PushBack(v[0]);
    EXPECT_EQ(v[16], v[0]);
}

TEST(OvVector, CopyAndAssignCopyElements)
{
    OvVector<std::string> v;
    v.PushBack("one");
    v.PushBack("two");
    OvVector<std::string> copy(v);
    v[0] = "changed";
    EXPECT_EQ(copy[0], "one");
    EXPECT_EQ(copy.Size(), 2);

    OvVector<std::string> assigned;
    assigned = v;
    // Assignment sizes the buffer to the source's two elements, not to its capacity of 16.
    EXPECT_EQ(assigned.Capacity(), 2);
    EXPECT_EQ(assigned[0], "changed");
    EXPECT_EQ(assigned[1], "two");

    OvVector<std::string> moved(std::move(assigned));
    EXPECT_EQ(moved.Size(), 2);
    // The moved-from vector is left empty.
    EXPECT_EQ(assigned.Size(), 0);
}

TEST(OvVector, ReallocateKeepsElementsAndNeverDropsBelowLength)
{
    OvVector<std::string> v;
    v.PushBack("a");
    v.PushBack("b");
    // A request below the length is raised to the length, 2.
    v.Reallocate(1);
    EXPECT_EQ(v.Capacity(), 2);
    v.Reallocate(5);
    // Above the length the request is taken exactly, with no rounding to 16 or to a power of two.
    EXPECT_EQ(v.Capacity(), 5);
    EXPECT_EQ(v[1], "b");
}
