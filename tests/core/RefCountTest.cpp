/*
 * These tests exercise intrusive reference counting through SmartPtr and WeakPtr on objects
 * derived from iRefCountImpl. Node appends its name to a shared log when destroyed, so a test can
 * see exactly when and in what order objects die. The fixture points that log at a vector for each
 * test and clears it afterwards. The tests cover counts through copying and moving, release order
 * in Reset and assignment, weak pointers outliving the object, the shared weak counter,
 * DynamicCast and OvVector erasure.
 */
#include "engine/core/base/RefCount.h"

#include "engine/core/base/OvVector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ov2;

namespace {

// This stays null outside the fixture, so Nodes destroyed there log nothing.
std::vector<std::string>* gLog = nullptr;

class Node : public iRefCountImpl
{
public:
    // watched, when given, is the SmartPtr holding this node, so the destructor can report whether
    // it was already cleared.
    explicit Node(std::string name, SmartPtr<Node>* watched = nullptr)
        : m_Name(std::move(name)), m_Watched(watched)
    {
    }
    ~Node() override
    {
        if (gLog)
            gLog->push_back(m_Name + (m_Watched && !*m_Watched ? " sees null" : ""));
    }
    // Kind is overridden by SpecialNode so a test can tell which type a cast produced.
    virtual int Kind() const { return 0; }

private:
    std::string m_Name;
    SmartPtr<Node>* m_Watched;
};

class SpecialNode : public Node
{
public:
    using Node::Node;
    int Kind() const override { return 1; }
};

class RefCountTest : public ::testing::Test
{
protected:
    void SetUp() override { gLog = &m_Log; }
    void TearDown() override { gLog = nullptr; }
    std::vector<std::string> m_Log;
};

} // namespace

TEST_F(RefCountTest, LastReleaseDestroysTheObject)
{
    Node* raw = new Node("n");
    // A freshly made object has a count of zero until a SmartPtr takes it.
    EXPECT_TRUE(raw->IsUnreferenced());
    {
        SmartPtr<Node> a(raw);
        EXPECT_EQ(raw->GetRefCount(), 1);
        SmartPtr<Node> b = a;
        EXPECT_EQ(raw->GetRefCount(), 2);
        b = a; // same object: no change
        EXPECT_EQ(raw->GetRefCount(), 2);
        // Moving transfers the reference, so b becomes empty and the count stays at 2.
        SmartPtr<Node> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(raw->GetRefCount(), 2);
    }
    // The object is destroyed exactly once, when the last of the three holders leaves scope.
    EXPECT_EQ(m_Log, std::vector<std::string>{"n"});
}

TEST_F(RefCountTest, ResetClearsTheHolderBeforeReleasing)
{
    SmartPtr<Node> holder;
    holder = new Node("n", &holder);
    holder.Reset();
    EXPECT_EQ(m_Log, std::vector<std::string>{"n sees null"});

    // Assignment takes the new reference before releasing the old one.
    SmartPtr<Node> a(new Node("old"));
    a = new Node("new");
    // Assigning a raw pointer destroys the previous object.
    EXPECT_EQ(m_Log.back(), "old");
}

TEST_F(RefCountTest, WeakPointerKnowsWhenTheObjectIsGone)
{
    WeakPtr<Node> weak;
    WeakPtr<Node> copy;
    {
        SmartPtr<Node> strong(new Node("n"));
        weak = strong;
        copy = weak;
        SmartPtr<Node> locked = weak.Lock();
        EXPECT_EQ(locked, strong);
        EXPECT_EQ(strong->GetRefCount(), 2);
    }
    // Once the last strong pointer is gone, Lock yields an empty SmartPtr for every weak pointer.
    EXPECT_FALSE(weak.Lock());
    EXPECT_FALSE(copy.Lock());
    // The counter outlived the object; the last weak pointer frees it.
    weak.Reset();
    copy.Reset();

    // An object that was never owned is not handed out.
    Node* unowned = new Node("unowned");
    // Lock refuses an object whose count was never raised, both while it lives and after it is
    // deleted.
    WeakPtr<Node> toUnowned(unowned);
    EXPECT_FALSE(toUnowned.Lock());
    delete unowned;
    EXPECT_FALSE(toUnowned.Lock());
}

TEST_F(RefCountTest, WeakCounterIsSharedAndCounted)
{
    SmartPtr<Node> strong(new Node("n"));
    WeakCounter* counter = strong->GetWeakCounter();
    EXPECT_EQ(counter, strong->GetWeakCounter());
    // The count is 1 before any WeakPtr exists, and each WeakPtr adds one, so the two below bring
    // it to 3.
    EXPECT_EQ(counter->count, 1);
    {
        WeakPtr<Node> a(strong), b(strong);
        EXPECT_EQ(counter->count, 3);
        a = strong; // same counter: unchanged
        EXPECT_EQ(counter->count, 3);
    }
    EXPECT_EQ(counter->count, 1);
    // dead is still 0 while the object lives.
    EXPECT_EQ(counter->dead, 0);
}

TEST_F(RefCountTest, DynamicCast)
{
    SmartPtr<Node> special(new SpecialNode("s"));
    SmartPtr<Node> plain(new Node("p"));
    SmartPtr<SpecialNode> cast = special.DynamicCast<SpecialNode>();
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->Kind(), 1);
    // The successful cast holds its own reference, which raises the count to 2.
    EXPECT_EQ(special->GetRefCount(), 2);
    // Casting a plain Node to SpecialNode gives an empty pointer.
    EXPECT_FALSE(plain.DynamicCast<SpecialNode>());
    SmartPtr<Node> up = cast;
    EXPECT_EQ(up, special);
}

TEST_F(RefCountTest, VectorOfSmartPointersReleasesOnEraseAndDestruction)
{
    {
        OvVector<SmartPtr<Node>> nodes;
        for (int i = 0; i < 20; ++i)
            nodes.PushBack(SmartPtr<Node>(new Node(std::to_string(i))));
        // Erasing [1, 3) destroys nodes 1 and 2. The elements that shift down keep a count of 1,
        // so moving them adds no reference.
        nodes.Erase(nodes.begin() + 1, nodes.begin() + 3);
        EXPECT_EQ(m_Log, (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(nodes[1]->GetRefCount(), 1);
    }
    // Destroying the vector releases the remaining 18, for 20 destructions in all.
    EXPECT_EQ(m_Log.size(), 20u);
}
