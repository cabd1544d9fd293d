/*
 * Checks how a TaskManager holding a TaskTickUpdate and then a TaskPurge runs one frame per Update
 * call: the game tree is ticked, then the AnimTree's modifiers step, then obsolete nodes and
 * finished modifiers are removed. CountingNode and CountedStep write every tick, step and
 * destruction into one shared log, so each test compares the exact order of events. The fixture
 * adds the two tasks in SetUp, tick before purge, which is why removals show up only at the end of
 * a frame.
 */
#include "engine/core/app/TaskPurge.h"
#include "engine/core/app/TaskTickUpdate.h"
#include "engine/core/base/TaskManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ov2;

namespace {

class CountingNode : public GameNode {
public:
    CountingNode(const std::string& name, std::vector<std::string>& log) : GameNode(name), m_Log(log) {}
    // The ".gone" entry shows the exact point at which the purge frees a node, relative to the
    // ticks logged in the same frame.
    ~CountingNode() override { m_Log.push_back(GetName() + ".gone"); }
    bool Update(int ms) override
    {
        m_Log.push_back(GetName() + ".tick" + std::to_string(ms));
        if (onUpdate)
            onUpdate();
        return true;
    }
    std::function<void()> onUpdate;

private:
    std::vector<std::string>& m_Log;
};

// A step that runs for a number of frames, then finishes.
class CountedStep : public Modifier {
public:
    CountedStep(int frames, std::vector<std::string>& log) : m_Left(frames), m_Log(log) {}
    void Update(int ms) override
    {
        m_Log.push_back("step" + std::to_string(ms));
        // With frames = 2, the step logs on its first and second Update and calls Finish on the
        // second, when m_Left reaches 0.
        if (--m_Left == 0)
            Finish();
    }

private:
    int m_Left;
    std::vector<std::string>& m_Log;
};

struct FrameTasksFixture : ::testing::Test {
    std::vector<std::string> log;
    SmartPtr<GameTree> tree = new GameTree(nullptr);
    std::shared_ptr<AnimTree> anim = std::make_shared<AnimTree>(nullptr);
    TaskManager manager;

    void SetUp() override
    {
        anim->SetRoot(anim);
        manager.AddTask(std::make_shared<TaskTickUpdate>(tree, anim));
        manager.AddTask(std::make_shared<TaskPurge>(tree, anim, nullptr));
    }
    CountingNode* Add(GameNode* parent, const std::string& name)
    {
        auto* node = new CountingNode(name, log);
        GameNode::AddChild(node, parent);
        return node;
    }
};

} // namespace

TEST_F(FrameTasksFixture, TickParentsBeforeChildrenThenPurgeWhatWasRemoved)
{
    CountingNode* a = Add(tree.Get(), "a");
    Add(a, "a1");
    CountingNode* b = Add(tree.Get(), "b");
    // Removed during the frame: a's subtree is not ticked any more, and it
    // is unlinked only when the frame's work is done.
    bool removed = false;
    // The guard makes b obsolete only once. b comes after a, so it is skipped in that same frame
    // and freed by the purge: "b.gone" follows a1's tick, and the second frame ticks only a and
    // a1.
    a->onUpdate = [&] {
        if (!removed)
            b->SetObsolete(true);
        removed = true;
    };
    manager.Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"a.tick16", "a1.tick16", "b.gone"}));
    log.clear();
    manager.Update(20);
    EXPECT_EQ(log, (std::vector<std::string>{"a.tick20", "a1.tick20"}));
}

TEST_F(FrameTasksFixture, SuspendedTreeIsNotTicked)
{
    CountingNode* a = Add(tree.Get(), "a");
    // a1 is suspended, so the first frame ticks only a. After the tree itself is suspended, the
    // second frame adds nothing.
    Add(a, "a1")->SetSuspended(true);
    manager.Update(5);
    tree->SetSuspended(true);
    manager.Update(5);
    EXPECT_EQ(log, (std::vector<std::string>{"a.tick5"}));
}

TEST_F(FrameTasksFixture, ModifiersStepAfterTheTreeAndLeaveAfterTheFrameTheyFinish)
{
    Add(tree.Get(), "a");
    anim->AddChild(std::make_shared<CountedStep>(2, log));
    manager.Update(10);
    // The frame count grows on every Update, even when no modifiers are left, so it reads 3 after
    // three frames.
    EXPECT_EQ(anim->GetFrameCount(), 1);
    EXPECT_EQ(anim->GetMembers().size(), 1u);
    manager.Update(12);
    EXPECT_TRUE(anim->GetMembers().empty()); // finished, detached by the purge
    manager.Update(14);
    EXPECT_EQ(log, (std::vector<std::string>{"a.tick10", "step10", "a.tick12", "step12", "a.tick14"}));
    EXPECT_EQ(anim->GetFrameCount(), 3);
}
