#include "engine/core/base/TransactionVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Ov2;

namespace {

// Copies the items through begin and end, so they can be compared as a plain vector.
std::vector<int> Items(const TransactionVector<int>& v)
{
    return std::vector<int>(v.begin(), v.end());
}

} // namespace

TEST(TransactionVector, AddsOnceAndRemovesFirstEqualKeepingOrder)
{
    TransactionVector<int> v;
    v.Add(1);
    v.Add(2);
    v.Add(3);
    v.Add(2);
    EXPECT_EQ(Items(v), (std::vector<int>{1, 2, 3}));
    v.Remove(2);
    v.Remove(7); // absent: nothing
    EXPECT_EQ(Items(v), (std::vector<int>{1, 3}));
}

// Changes queued at either depth wait for the outermost EndIteration and are then applied in the
// order they were queued, so 4 is added and removed again. Until then, 1 is still listed but
// reports itself as pending removal.
TEST(TransactionVector, ChangesDuringIterationWaitForTheOutermostEnd)
{
    TransactionVector<int> v;
    v.Add(1);
    v.Add(2);
    v.BeginIteration();
    v.Add(3);
    v.Remove(1);
    v.BeginIteration();
    v.Add(4);
    v.Remove(4); // queued after the add: out again at the end
    v.EndIteration();
    EXPECT_EQ(Items(v), (std::vector<int>{1, 2}));
    EXPECT_TRUE(v.IsPendingRemoval(1));
    EXPECT_FALSE(v.IsPendingRemoval(2));
    v.EndIteration();
    EXPECT_EQ(Items(v), (std::vector<int>{2, 3}));
    EXPECT_FALSE(v.IsPendingRemoval(1));
}

TEST(TransactionVector, IterationGuardEndsOnException)
{
    TransactionVector<int> v;
    try {
        // The guard begins an iteration when it is built and ends it when it is destroyed during
        // unwinding, which applies the queued Add.
        TransactionVector<int>::Iteration it(v);
        v.Add(5);
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(v.IsIterating());
    EXPECT_EQ(Items(v), (std::vector<int>{5}));
}

TEST(TransactionVector, WeakEntriesCompareByTheirObjectAndExpiredOnesAreEqual)
{
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    auto c = std::make_shared<int>(3);
    TransactionVector<std::weak_ptr<int>> v;
    v.Add(a);
    v.Add(b);
    v.Add(c);
    v.Add(std::weak_ptr<int>(a));
    EXPECT_EQ(v.Size(), 3u);
    b.reset();
    c.reset();
    // An empty weak pointer matches any expired entry, so b's entry is removed and c's expired
    // entry stays after a.
    v.Remove(std::weak_ptr<int>()); // the first expired entry
    ASSERT_EQ(v.Size(), 2u);
    EXPECT_EQ(v[0].lock(), a);
    EXPECT_TRUE(v[1].expired());
}
