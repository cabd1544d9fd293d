#include "engine/scene/GameNode.h"
#include "engine/scene/GameTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

// A node that records its updates and can run an action while updated.
class Probe : public GameNode
{
public:
    explicit Probe(const std::string& name, std::vector<std::string>* log = nullptr)
        : GameNode(name)
        , m_Log(log)
    {
    }
    bool Update(int) override
    {
        if (m_Log)
            m_Log->push_back(GetName());
        if (onUpdate)
            onUpdate();
        return false;
    }
    std::function<void()> onUpdate;
    static int destroyed;
    ~Probe() override { ++destroyed; }

private:
    std::vector<std::string>* m_Log;
};
int Probe::destroyed = 0;

std::string Children(const GameNode* node)
{
    std::string names;
    for (GameNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        names += c->GetName();
    return names;
}

// A root held the way the application holds the scene tree.
struct Tree
{
    SmartPtr<GameNode> root{new GameTree(nullptr)};
    std::vector<std::string> log;

    Probe* Add(const std::string& name, GameNode* parent = nullptr)
    {
        auto* node = new Probe(name, &log);
        GameNode::AddChild(node, parent ? parent : root.Get());
        return node;
    }
};

} // namespace

TEST(NodeTree, ChildOrderIsAppendOrderAndReappendingMovesToTheEnd)
{
    Tree t;
    Probe* a = t.Add("a");
    t.Add("b");
    t.Add("c");
    EXPECT_EQ(Children(t.root.Get()), "abc");
    GameNode::AddChild(a, t.root.Get());
    EXPECT_EQ(Children(t.root.Get()), "bca");
    EXPECT_EQ(a->GetRefCount(), 1); // still one tree reference
}

// Appends land after the current last child whatever changed the list
// before: removals, moves, released chains, links deferred by the walk.
TEST(NodeTree, AppendsFollowTheLastChildAfterEveryKindOfChange)
{
    struct Case {
        const char* name;
        void (*change)(Tree& t, GameNode* a, GameNode* b, GameNode* c);
        const char* before; // the children after the change
    };
    const Case cases[] = {
        {"last detached", [](Tree&, GameNode*, GameNode*, GameNode* c) { GameNode::Detach(c); }, "ab"},
        {"first detached", [](Tree&, GameNode* a, GameNode*, GameNode*) { GameNode::Detach(a); }, "bc"},
        {"last moved behind", [](Tree&, GameNode* a, GameNode*, GameNode* c) { GameNode::MoveBehind(c, a); }, "cab"},
        {"moved in front of last",
         [](Tree&, GameNode* a, GameNode*, GameNode* c) { GameNode::MoveInFrontOf(a, c); }, "bca"},
        {"chain from the middle released",
         [](Tree&, GameNode*, GameNode* b, GameNode*) { GameNode::ReleaseSiblingChain(b); }, "a"},
        {"all released", [](Tree& t, GameNode*, GameNode*, GameNode*) { GameNode::RemoveAllChildren(t.root.Get()); },
         ""},
        {"last purged",
         [](Tree& t, GameNode*, GameNode*, GameNode* c) {
             c->SetObsolete(true);
             GameNode::PurgeObsolete(t.root.Get());
         },
         "ab"},
        {"last moved to another parent", [](Tree&, GameNode* a, GameNode*, GameNode* c) { GameNode::AddChild(c, a); },
         "ab"},
        {"deferred: last detached, first re-appended",
         [](Tree& t, GameNode* a, GameNode*, GameNode* c) {
             static_cast<Probe*>(a)->onUpdate = [a, c, &t] {
                 GameNode::Detach(c);
                 GameNode::AddChild(a, t.root.Get());
                 static_cast<Probe*>(a)->onUpdate = nullptr;
             };
             GameNode::Tick(t.root.Get(), 1);
         },
         "ba"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        Probe* a = t.Add("a");
        Probe* b = t.Add("b");
        Probe* last = t.Add("c");
        SmartPtr<GameNode> held(last); // survives a detach or release
        c.change(t, a, b, last);
        EXPECT_EQ(Children(t.root.Get()), c.before);
        t.Add("z");
        EXPECT_EQ(Children(t.root.Get()), std::string(c.before) + "z");
        if (!last->GetParent()) {
            GameNode::AddChild(last, t.root.Get());
            EXPECT_EQ(Children(t.root.Get()), std::string(c.before) + "zc");
        }
    }
}

TEST(NodeTree, MoveBehindAndInFrontOf)
{
    Tree t;
    Probe* a = t.Add("a");
    Probe* b = t.Add("b");
    Probe* c = t.Add("c");
    EXPECT_TRUE(GameNode::MoveBehind(c, a));
    EXPECT_EQ(Children(t.root.Get()), "cab");
    EXPECT_TRUE(GameNode::MoveInFrontOf(c, b));
    EXPECT_EQ(Children(t.root.Get()), "abc");
    EXPECT_TRUE(GameNode::MoveInFrontOf(c, b)); // already there: unchanged
    EXPECT_EQ(Children(t.root.Get()), "abc");
    // A reference without parent, or the node itself, is refused.
    EXPECT_FALSE(GameNode::MoveBehind(a, t.root.Get()));
    EXPECT_FALSE(GameNode::MoveBehind(a, a));
    for (GameNode* n : {static_cast<GameNode*>(a), static_cast<GameNode*>(b), static_cast<GameNode*>(c)})
        EXPECT_EQ(n->GetRefCount(), 1);
}

TEST(NodeTree, LinkingUnderItselfOrADescendantIsRefused)
{
    Tree t;
    Probe* a = t.Add("a");
    Probe* b = t.Add("b", a);
    Probe* c = t.Add("c", b);
    EXPECT_FALSE(GameNode::AddChild(a, a));
    EXPECT_FALSE(GameNode::AddChild(a, c));
    EXPECT_FALSE(GameNode::BecomeChildOf(a, b));
    EXPECT_FALSE(GameNode::MoveBehind(a, c));
    EXPECT_FALSE(GameNode::MoveInFrontOf(b, c));
    EXPECT_EQ(a->GetParent(), t.root.Get());
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(c->GetParent(), b);
    // Moving a node up is fine.
    EXPECT_TRUE(GameNode::AddChild(c, a));
    EXPECT_EQ(Children(a), "bc");
}

TEST(NodeTree, FindChildSearchesDepthFirstAndSkipsObsoleteSubtrees)
{
    Tree t;
    Probe* first = t.Add("first");
    Probe* deep = t.Add("x", first);
    Probe* second = t.Add("x");
    EXPECT_EQ(t.root->FindChild("x", true), deep);
    EXPECT_EQ(t.root->FindChild("x", false), second);
    first->SetObsolete(true);
    EXPECT_EQ(t.root->FindChild("x", true), second);
    second->SetObsolete(true);
    EXPECT_EQ(t.root->FindChild("x", true), nullptr);
    EXPECT_EQ(t.root->FindChild("X", true), nullptr);
}

TEST(NodeTree, UpdateWalkIsPreOrderAndSkipsSuspendedAndObsoleteSubtrees)
{
    Tree t;
    Probe* a = t.Add("a");
    t.Add("a1", a);
    Probe* b = t.Add("b");
    t.Add("b1", b);
    Probe* c = t.Add("c");
    t.Add("c1", c);
    Probe* d = t.Add("d");
    d->SetVisible(false); // invisible nodes are still updated
    GameNode::Tick(t.root.Get(), 16);
    EXPECT_EQ(t.log, (std::vector<std::string>{"a", "a1", "b", "b1", "c", "c1", "d"}));
    t.log.clear();
    b->SetSuspended(true);
    c->SetObsolete(true);
    GameNode::Tick(t.root.Get(), 16);
    EXPECT_EQ(t.log, (std::vector<std::string>{"a", "a1", "d"}));
}

// The walk passes subtrees with nothing to update by; whatever linked,
// moved, suspended, released or purged nodes (also during a walk), it still
// updates exactly the nodes a walk through every node would.
TEST(NodeTree, TheWalkReachesEveryUpdatedNodeWhateverChangedTheTree)
{
    Tree t;
    std::vector<SmartPtr<GameNode>> pool; // holds every node to the end
    for (int i = 0; i < 30; ++i) {
        const std::string name = std::to_string(i) + ",";
        pool.emplace_back(i % 3 == 0 ? new Probe(name, &t.log) : new GameNode(name));
    }
    const auto expected = [&t] {
        std::vector<std::string> names;
        std::function<void(GameNode*)> walk = [&](GameNode* node) {
            if (dynamic_cast<Probe*>(node))
                names.push_back(node->GetName());
            for (GameNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
                if (!c->IsSuspended() && !c->IsObsolete())
                    walk(c);
        };
        walk(t.root.Get());
        return names;
    };
    std::mt19937 random(22);
    const auto pick = [&] { return pool[random() % pool.size()].Get(); };
    const auto change = [&](GameNode* a, GameNode* b) {
        switch (random() % 7) {
        case 0:
            GameNode::AddChild(a, t.root.Get());
            break;
        case 1:
            GameNode::AddChild(a, b);
            break;
        case 2:
            GameNode::MoveBehind(a, b);
            break;
        case 3:
            GameNode::MoveInFrontOf(a, b);
            break;
        case 4:
            a->SetSuspended(!a->IsSuspended());
            break;
        case 5:
            if (a->GetParent())
                a->SetObsolete(true);
            break;
        default:
            if (a->GetParent())
                GameNode::ReleaseSiblingChain(a);
            break;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        GameNode* a = pick();
        GameNode* b = pick();
        if (step % 5 == 0) {
            // A change asked for by a node while the walk runs.
            Probe* probe = static_cast<Probe*>(pool[3 * (random() % 10)].Get());
            probe->onUpdate = [&, probe, a, b] {
                change(a, b);
                probe->onUpdate = nullptr;
            };
            GameNode::Tick(t.root.Get(), 16);
            probe->onUpdate = nullptr;
        } else {
            change(a, b);
        }
        GameNode::PurgeObsolete(t.root.Get());
        t.log.clear();
        const std::vector<std::string> want = expected();
        GameNode::Tick(t.root.Get(), 16);
        ASSERT_EQ(t.log, want) << "step " << step;
    }
    GameNode::RemoveAllChildren(t.root.Get());
}

TEST(NodeTree, PurgeUnlinksObsoleteNodesAfterTheFrameUnlessRelinked)
{
    Probe::destroyed = 0;
    Tree t;
    Probe* a = t.Add("a");
    Probe* b = t.Add("b");
    t.Add("b1", b);
    Probe* c = t.Add("c");
    a->SetObsolete(true);
    b->SetObsolete(true);
    c->SetObsolete(true);
    GameNode::AddChild(c, t.root.Get()); // re-linked in the same frame: survives
    EXPECT_FALSE(c->IsObsolete());
    GameNode::PurgeObsolete(t.root.Get());
    EXPECT_EQ(Children(t.root.Get()), "c");
    EXPECT_EQ(Probe::destroyed, 3); // a, b and b's child
}

TEST(NodeTree, PurgeKeepsANodeHeldElsewhereAliveWithoutParent)
{
    Tree t;
    SmartPtr<GameNode> held(t.Add("a"));
    WeakPtr<GameNode> weak(held);
    held->SetObsolete(true);
    GameNode::PurgeObsolete(t.root.Get());
    EXPECT_EQ(held->GetParent(), nullptr);
    EXPECT_FALSE(held->IsObsolete());
    EXPECT_TRUE(weak.Lock());
    held.Reset();
    EXPECT_FALSE(weak.Lock());
}

// The purge skips its walk while no node is marked; every way a mark comes
// and goes keeps that count right, whichever tree holds the node.
TEST(NodeTree, PurgeFindsEveryMarkedNodeWhateverWasPurgedOrUnmarkedBefore)
{
    Tree one, two;
    Probe* a = one.Add("a");
    Probe* b = two.Add("b");
    two.Add("c");
    b->SetObsolete(true);
    GameNode::PurgeObsolete(one.root.Get()); // another tree: b stays marked
    EXPECT_TRUE(b->IsObsolete());
    GameNode::PurgeObsolete(two.root.Get());
    EXPECT_EQ(Children(two.root.Get()), "c");
    // Marked, cleared by a reset, marked twice, and a marked node that dies
    // unlinked: the next mark is still found.
    a->SetObsolete(true);
    a->Reset();
    a->SetName("a");
    {
        SmartPtr<GameNode> lonely(new GameNode("lonely"));
        lonely->SetObsolete(true);
        lonely->SetObsolete(true);
    }
    GameNode::PurgeObsolete(one.root.Get());
    EXPECT_EQ(Children(one.root.Get()), "a");
    a->SetObsolete(true);
    GameNode::PurgeObsolete(one.root.Get());
    EXPECT_EQ(Children(one.root.Get()), "");
}

TEST(NodeTree, PurgeOfAnUnlinkedObsoleteNodeReleasesNothing)
{
    SmartPtr<GameNode> node(new GameNode("lonely"));
    node->SetObsolete(true);
    GameNode::PurgeObsolete(node.Get());
    EXPECT_EQ(node->GetRefCount(), 1);
}

TEST(NodeTree, LinkChangesDuringTheUpdateWalkAreAppliedWhenItEnds)
{
    Tree t;
    Probe* a = t.Add("a");
    Probe* b = t.Add("b");
    Probe* c = t.Add("c");
    // a moves itself to the front every frame and adds a new child under c;
    // b removes every child of c.
    int round = 0;
    a->onUpdate = [&] {
        GameNode::BecomeChildOf(a, t.root.Get());
        if (round++ == 0)
            GameNode::AddChild(new Probe("new", &t.log), c);
    };
    b->onUpdate = [&] { GameNode::RemoveAllChildren(c); };
    GameNode::Tick(t.root.Get(), 16);
    // The walk saw the tree as it was when it began.
    EXPECT_EQ(t.log, (std::vector<std::string>{"a", "b", "c"}));
    // Then: a moved to the end, the new child was added and removed again.
    EXPECT_EQ(Children(t.root.Get()), "bca");
    EXPECT_EQ(Children(c), "");
    EXPECT_FALSE(GameNode::IsWalking());
    t.log.clear();
    GameNode::Tick(t.root.Get(), 16);
    EXPECT_EQ(t.log, (std::vector<std::string>{"b", "c", "a"}));
}

// A scene shown during a frame builds its parts then and binds them at once:
// nodes without a parent link immediately, and the walk passes them by.
TEST(NodeTree, NewNodesLinkAtOnceDuringTheWalkAndAreWalkedFromTheNextFrame)
{
    Tree t;
    Probe* a = t.Add("a");
    t.Add("b");
    bool foundWhileBuilding = false;
    a->onUpdate = [&] {
        auto* scene = new Probe("scene", &t.log);
        GameNode::AddChild(scene, t.root.Get());
        GameNode::AddChild(new Probe("part", &t.log), scene);
        foundWhileBuilding = t.root->FindChild("part", true) != nullptr;
        a->onUpdate = nullptr;
    };
    GameNode::Tick(t.root.Get(), 16);
    EXPECT_TRUE(foundWhileBuilding);
    EXPECT_EQ(Children(t.root.Get()), "abscene");
    EXPECT_EQ(t.log, (std::vector<std::string>{"a", "b"}));
    t.log.clear();
    GameNode::Tick(t.root.Get(), 16);
    EXPECT_EQ(t.log, (std::vector<std::string>{"a", "b", "scene", "part"}));
}

// A new node whose link would overtake a change queued earlier waits too, so
// the changes land in the order they were asked for.
TEST(NodeTree, ANewNodeWaitsBehindQueuedChangesItWouldReorder)
{
    struct Case {
        const char* name;
        void (*queued)(Tree& t, GameNode* a, GameNode* b);
        const char* rootAfter;
        const char* bAfter;
    };
    const Case cases[] = {
        {"parent emptied, then rebuilt", [](Tree&, GameNode*, GameNode* b) { GameNode::RemoveAllChildren(b); }, "ab",
         "new"},
        {"a node moved under the parent first",
         [](Tree&, GameNode* a, GameNode* b) { GameNode::AddChild(a, b); }, "b", "oldanew"},
        {"the parent's chain released first",
         [](Tree&, GameNode*, GameNode* b) { GameNode::ReleaseSiblingChain(b->GetFirstChild()); }, "ab",
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        Probe* a = t.Add("a");
        Probe* b = t.Add("b");
        t.Add("old", b);
        a->onUpdate = [&] {
            c.queued(t, a, b);
            GameNode::AddChild(new GameNode("new"), b);
            a->onUpdate = nullptr;
        };
        GameNode::Tick(t.root.Get(), 16);
        EXPECT_EQ(Children(t.root.Get()), c.rootAfter);
        EXPECT_EQ(Children(b), c.bAfter);
    }
}

TEST(NodeTree, ALinkQueuedDuringTheWalkKeepsALaterRemoval)
{
    Probe::destroyed = 0;
    Tree t;
    Probe* a = t.Add("a");
    Probe* b = t.Add("b");
    Probe* c = t.Add("c");
    // a moves to the front, then asks to be removed: it goes at the purge.
    a->onUpdate = [&] {
        GameNode::BecomeChildOf(a, t.root.Get());
        a->SetObsolete(true);
    };
    // b is removed, then linked again: it stays (moved under c).
    b->onUpdate = [&] {
        b->SetObsolete(true);
        GameNode::AddChild(b, c);
    };
    GameNode::Tick(t.root.Get(), 16);
    EXPECT_TRUE(a->IsObsolete());
    EXPECT_FALSE(b->IsObsolete());
    EXPECT_EQ(Children(t.root.Get()), "ca");
    GameNode::PurgeObsolete(t.root.Get());
    EXPECT_EQ(Children(t.root.Get()), "c");
    EXPECT_EQ(Children(c), "b");
    EXPECT_EQ(Probe::destroyed, 1);
}

TEST(NodeTree, ReleaseSiblingChainReleasesTheNodeAndLaterSiblings)
{
    Probe::destroyed = 0;
    Tree t;
    t.Add("a");
    Probe* b = t.Add("b");
    t.Add("c");
    GameNode::ReleaseSiblingChain(b);
    EXPECT_EQ(Children(t.root.Get()), "a");
    EXPECT_EQ(Probe::destroyed, 2);
}

TEST(NodeTree, DestroyingANodeReleasesItsChildren)
{
    Probe::destroyed = 0;
    {
        SmartPtr<GameNode> parent(new Probe("p"));
        auto* child = new Probe("c");
        GameNode::AddChild(child, parent.Get());
        GameNode::AddChild(new Probe("g"), child);
    }
    EXPECT_EQ(Probe::destroyed, 3);
}

TEST(NodeTree, PlainNodeTransformsAreTranslations)
{
    Tree t;
    Probe* a = t.Add("a");
    a->SetPosition(100, 50);
    Probe* b = t.Add("b", a);
    b->SetPosition(30, 20);
    EXPECT_FLOAT_EQ(b->GetGlobalX(), 130);
    EXPECT_FLOAT_EQ(b->GetGlobalY(), 70);
    const PointF local = b->GlobalToLocal(135, 75);
    EXPECT_FLOAT_EQ(local.x, 5);
    EXPECT_FLOAT_EQ(local.y, 5);
    const PointF global = b->LocalToGlobal(5, 5);
    EXPECT_FLOAT_EQ(global.x, 135);
    EXPECT_FLOAT_EQ(global.y, 75);

    // Inside the tolerance there is no transform at all.
    Probe* tiny = t.Add("tiny");
    tiny->SetPosition(0.0005f, -0.0008f);
    Matrix3x3 m;
    EXPECT_FALSE(tiny->GetTransform(m));
    const PointF same = tiny->LocalToGlobal(3, 4);
    EXPECT_FLOAT_EQ(same.x, 3);
    EXPECT_FLOAT_EQ(same.y, 4);
}

TEST(NodeTree, BecomeChildOfKeepsTheScreenPosition)
{
    Tree t;
    Probe* parent = t.Add("p");
    parent->SetPosition(100, 50);
    Probe* node = t.Add("n");
    node->SetPosition(130, 70);
    EXPECT_TRUE(GameNode::BecomeChildOf(node, parent));
    EXPECT_EQ(node->GetParent(), parent);
    EXPECT_FLOAT_EQ(node->GetX(), 30);
    EXPECT_FLOAT_EQ(node->GetY(), 20);
}

TEST(NodeTree, CommonAncestorAndSameTree)
{
    Tree t;
    Probe* a = t.Add("a");
    Probe* a1 = t.Add("a1", a);
    Probe* a2 = t.Add("a2", a);
    Probe* b = t.Add("b");
    SmartPtr<GameNode> other(new GameNode("other"));
    EXPECT_EQ(GameNode::FindCommonAncestor(a1, a2), a);
    EXPECT_EQ(GameNode::FindCommonAncestor(a1, b), t.root.Get());
    EXPECT_EQ(GameNode::FindCommonAncestor(a1, a), a);
    EXPECT_EQ(GameNode::FindCommonAncestor(a1, other.Get()), nullptr);
    EXPECT_TRUE(GameNode::IsInSameTree(a1, b));
    EXPECT_FALSE(GameNode::IsInSameTree(a1, other.Get()));
}

TEST(NodeTree, TextsCarryTheName)
{
    SmartPtr<GameNode> node(new GameNode("NODE_X"));
    EXPECT_NE(node->ToString().find("\"NODE_X\"; "), std::string::npos);
    const std::string shortText = node->ToShortString();
    EXPECT_EQ(shortText.substr(shortText.size() - 9), " \"NODE_X\"");
    SmartPtr<GameNode> unnamed(new GameNode());
    EXPECT_EQ(unnamed->ToShortString().find('"'), std::string::npos);
}
