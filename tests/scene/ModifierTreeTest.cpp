/*
 * Exercises the modifier tree directly: how children follow their parent, and how a group's
 * members run side by side while its children wait. It also covers how purge, cancel, pause,
 * complete, lookup by name and the builder's simultaneous blocks change the tree. Probes from
 * MakeProbe last a given time, count their starts, updates and finishes, and can log to a journal,
 * so a test can read the order of events. Frame advances the tree by 100 ms. The purge after each
 * pass moves a finished step's children into its place, so they first run on the following frame.
 */
#include "AnimTestSupport.h"

#include "engine/scene/ModifierInstant.h"

using namespace Ov2;
using test::MakeProbe;

namespace {

using ModifierTree = test::AnimFixture;

// Adds a step to a parent from inside its own first update.
class Spawner : public Modifier
{
public:
    Spawner(ModifierPtr parent, ModifierPtr spawned) : parent(std::move(parent)), spawned(std::move(spawned)) {}
    // The step is added while the tree is part way through a pass, and Finish ends the spawner in
    // the same update.
    void Update(int) override
    {
        parent->AddChild(spawned);
        Finish();
    }
    ModifierPtr parent;
    ModifierPtr spawned;
};

} // namespace

TEST_F(ModifierTree, ChildrenAreSuccessorsAndRunSideBySide)
{
    std::vector<std::string> journal;
    // Worked with 100 ms frames: a ends in frame 1. b (200) and c (100) start in frame 2, when c
    // also ends. In frame 3, b ends and d, c's child, runs in full.
    auto a = MakeProbe("a", 100, &journal);
    auto b = MakeProbe("b", 200, &journal);
    auto c = MakeProbe("c", 100, &journal);
    auto d = MakeProbe("d", 100, &journal);
    scene->AddChild(a);
    a->AddChild(b);
    a->AddChild(c);
    ModifierPtr holder = c;
    // ChainChild hangs d below c and moves holder on to d, so a further call would chain after d.
    Modifier::ChainChild(holder, d);
    EXPECT_EQ(holder, d);

    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"a start", "a update", "a finish"}));
    // The purge put a's successors in its place.
    EXPECT_FALSE(a->GetParent());
    ASSERT_EQ(scene->GetMembers().size(), 2u);
    EXPECT_EQ(scene->GetMembers()[0], b);
    EXPECT_EQ(scene->GetMembers()[1], c);
    journal.clear();

    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"b start", "b update", "c start", "c update", "c finish"}));
    journal.clear();
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"b update", "b finish", "d start", "d update", "d finish"}));
    Frame();
    EXPECT_TRUE(scene->GetMembers().empty());
}

TEST_F(ModifierTree, AGroupsChildrenWaitForItsMembers)
{
    // AddChild on a group adds a member; AddChildBase adds a child that waits for all the members.
    auto group = ModifierGroup::CreateIn(scene, "G");
    auto quick = MakeProbe("quick", 100);
    auto slow = MakeProbe("slow", 300);
    auto after = MakeProbe("after", 0);
    group->AddChild(quick);
    group->AddChild(slow);
    Modifier::AddChildBase(group, after);
    EXPECT_EQ(group->GetChildren().size(), 1u);

    // After 200 ms quick has finished and slow has run twice, while after stays idle.
    Frames(2);
    EXPECT_EQ(quick->updates, 1);
    EXPECT_EQ(slow->updates, 2);
    EXPECT_EQ(after->updates, 0);
    Frame(); // slow finishes; the purge empties the group and removes it
    EXPECT_EQ(after->updates, 0);
    EXPECT_FALSE(group->GetParent());
    Frame();
    // after moved up in that purge and first runs a frame later.
    EXPECT_EQ(after->updates, 1);
    // The plain group of the scene is never purged away.
    Frame();
    EXPECT_EQ(scene->GetParent(), tree);
}

TEST_F(ModifierTree, AnEmptyRemoveWhenEmptyGroupGoesAtTheNextPurgeAndItsChildrenMoveUp)
{
    auto group = ModifierGroup::CreateIn(scene, "empty");
    auto child = MakeProbe("child", 100);
    // The group has no members, only a child, so one purge removes it and moves the child up to
    // the scene.
    Modifier::AddChildBase(group, child);
    AnimTree::Purge(tree);
    ASSERT_EQ(scene->GetMembers().size(), 1u);
    EXPECT_EQ(scene->GetMembers()[0], child);
    EXPECT_EQ(child->GetParent(), scene);
}

TEST_F(ModifierTree, FindByNameFindsGroupsOnlyMembersFirst)
{
    auto plain = MakeProbe("plain", 100);
    plain->SetName("A");
    scene->AddChild(plain);
    // Only groups are found by name, so a plain step named A is not.
    EXPECT_FALSE(AnimTree::FindModifier("A"));

    // A group child of the scene (after its members) and a group member.
    auto child = ModifierGroup::Create("A");
    Modifier::AddChildBase(scene, child);
    // Members are searched before children, so the member is found even though the child group was
    // added first.
    auto member = scene->AddGroup("A");
    EXPECT_EQ(AnimTree::FindModifier("A"), member);

    // A cancelled group is not found, but what hangs below it is.
    member->SetCancelled(true);
    auto below = ModifierGroup::Create("A");
    Modifier::AddChildBase(member, below);
    EXPECT_EQ(AnimTree::FindModifier("A"), below);
    // Names match case-sensitively.
    EXPECT_FALSE(AnimTree::FindModifier("a"));
}

TEST_F(ModifierTree, RemoveAndInsertTryMembersBeforeChildren)
{
    auto group = ModifierGroup::Create("G");
    auto member = MakeProbe("m", 100);
    auto child = MakeProbe("c", 100);
    auto stranger = MakeProbe("s", 100);
    group->AddChild(member);
    Modifier::AddChildBase(group, child);

    auto inserted = MakeProbe("i", 100);
    // Insertion looks among the members first, and the new step goes after member, at the end of
    // the list.
    EXPECT_TRUE(group->InsertChildAfter(member.get(), inserted));
    EXPECT_EQ(group->GetMembers().back(), inserted);
    // A step that is neither a member nor a child gives false for both insert and remove.
    EXPECT_FALSE(group->InsertChildAfter(stranger.get(), MakeProbe("x", 1)));
    EXPECT_FALSE(group->RemoveChild(stranger.get()));
    EXPECT_TRUE(group->RemoveChild(child.get()));
    EXPECT_TRUE(group->GetChildren().empty());

    // A key outside any tree links nothing.
    auto loose = MakeProbe("loose", 100);
    auto step = MakeProbe("step", 100);
    // Outside a tree the step is returned but given no parent.
    EXPECT_EQ(Modifier::InsertAfter(loose, step), step);
    EXPECT_FALSE(step->GetParent());
}

TEST_F(ModifierTree, CancellingTheMiddleOfASequenceDropsOnlyThatStep)
{
    auto a = MakeProbe("a", 300);
    auto b = MakeProbe("b", 100);
    auto c = MakeProbe("c", 100);
    scene->AddChild(a);
    a->AddChild(b);
    b->AddChild(c);
    // After the first frame a is running and b is still waiting.
    Frame();
    Modifier::Cancel(b);
    // A null step is ignored.
    Modifier::Cancel(nullptr);
    Frame();
    // b's place is now c's, below a.
    ASSERT_EQ(a->GetChildren().size(), 1u);
    EXPECT_EQ(a->GetChildren()[0], c);
    // a ends at 300 ms and c runs in the frames after, while b never starts.
    Frames(2);
    EXPECT_EQ(b->starts, 0);
    EXPECT_EQ(c->finishes, 1);
    EXPECT_EQ(b->finishes, 0); // cancelling never finishes
}

TEST_F(ModifierTree, OptionsActOnlyWhenAStepFinishesOfItself)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    auto outer = ModifierGroup::CreateIn(scene, "outer");
    auto inner = ModifierGroup::CreateIn(outer, "inner");
    auto sibling = MakeProbe("sibling", 1000);
    outer->AddChild(sibling);
    auto step = MakeProbe("step", 100);
    // Both options act when the step finishes: the group cancelled is inner, its direct parent,
    // not outer, and the target becomes obsolete.
    step->SetOptions(Modifier::kOptionCancelGroup | Modifier::kOptionObsoleteTarget);
    step->SetTarget(sprite.Get());
    inner->AddChild(step);
    auto innerOther = MakeProbe("other", 1000);
    inner->AddChild(innerOther);

    Frame();
    EXPECT_TRUE(inner->IsCancelled());
    EXPECT_FALSE(outer->IsCancelled());
    EXPECT_TRUE(sprite->IsObsolete());
    EXPECT_FALSE(inner->GetParent()); // detached in the same purge

    // A cancelled step does neither.
    sprite->SetObsolete(false);
    auto group = ModifierGroup::CreateIn(scene, "g");
    auto cancelled = MakeProbe("c", 100);
    cancelled->SetOptions(Modifier::kOptionCancelGroup | Modifier::kOptionObsoleteTarget);
    cancelled->SetTarget(sprite.Get());
    group->AddChild(cancelled);
    group->AddChild(MakeProbe("keep", 1000));
    // Cancelled before it runs, the step triggers neither option.
    cancelled->SetCancelled(true);
    Frame();
    EXPECT_FALSE(group->IsCancelled());
    EXPECT_FALSE(sprite->IsObsolete());
}

TEST_F(ModifierTree, PausedStepsStopEverythingBelowAndStartOnce)
{
    auto group = ModifierGroup::CreateIn(scene, "P");
    auto step = MakeProbe("s", 1000);
    group->AddChild(step);
    Frame();
    // Pausing by name stops the step for three frames. Resuming continues the same run without a
    // second start.
    AnimTree::Pause("P", true);
    Frames(3);
    EXPECT_EQ(step->updates, 1);
    AnimTree::Pause("P", false);
    Frame();
    EXPECT_EQ(step->updates, 2);
    EXPECT_EQ(step->starts, 1);

    // Pausing the tree stops the frame count too.
    tree->SetPaused(true);
    const int count = tree->GetFrameCount();
    Frame();
    EXPECT_EQ(tree->GetFrameCount(), count);
    EXPECT_EQ(step->updates, 2);
}

TEST_F(ModifierTree, AStepAddedDuringAPassRunsFromTheNextFrame)
{
    auto spawned = MakeProbe("spawned", 100);
    // The spawner adds spawned to the scene during the first pass, and spawned first updates on
    // the second frame.
    scene->AddChild(std::make_shared<Spawner>(scene, spawned));
    Frame();
    EXPECT_EQ(spawned->updates, 0);
    Frame();
    EXPECT_EQ(spawned->updates, 1);
}

TEST_F(ModifierTree, CancelByNameCancelsTheFirstGroupAndCancelAllEveryOne)
{
    auto first = ModifierGroup::CreateIn(scene, "A");
    auto second = ModifierGroup::CreateIn(scene, "A");
    first->AddChild(MakeProbe("1", 1000));
    second->AddChild(MakeProbe("2", 1000));
    // CancelNamed stops at the first match, and an unknown name does nothing.
    AnimTree::CancelNamed("A");
    EXPECT_TRUE(first->IsCancelled());
    EXPECT_FALSE(second->IsCancelled());
    AnimTree::CancelNamed("nothing");
    AnimTree::CancelAllNamed("A");
    EXPECT_TRUE(second->IsCancelled());
    // The purge removes both cancelled groups.
    Frame();
    EXPECT_TRUE(scene->GetMembers().empty());
}

TEST_F(ModifierTree, CompletingFinishesEveryPendingStepInOrder)
{
    std::vector<std::string> journal;
    auto group = ModifierGroup::CreateIn(scene, "C");
    ModifierPtr holder = group;
    // The three probes form a chain, each below the one before, under group C.
    for (const char* label : {"1", "2", "3"})
        Modifier::ChainChild(holder, MakeProbe(label, 1000, &journal));
    Frame();
    journal.clear();
    // Complete finishes every pending step at once, in chain order, even though each has 1000 ms
    // to go.
    AnimTree::Complete(AnimTree::FindModifier("C"));
    EXPECT_EQ(journal, (std::vector<std::string>{"1 finish", "2 finish", "3 finish"}));
    // The emptied group goes at the next purge.
    Frame();
    EXPECT_FALSE(group->GetParent());
    EXPECT_TRUE(scene->GetMembers().empty());
}

TEST_F(ModifierTree, StepsMadeDuringACompletionKeepRunning)
{
    // Completion calls Finish, which adds a step.
    struct FinishSpawner : Modifier
    {
        FinishSpawner(ModifierPtr parent, ModifierPtr spawned) : parent(parent), spawned(spawned) {}
        void Update(int) override {}
        // Finish adds a new step before finishing this one, so the completion pass meets a step
        // made while it runs.
        void Finish() override
        {
            parent->AddChild(spawned);
            Modifier::Finish();
        }
        ModifierPtr parent, spawned;
    };
    auto spawned = MakeProbe("spawned", 1000);
    scene->AddChild(std::make_shared<FinishSpawner>(scene, spawned));
    // CompleteAll does not finish the step made during it, and that step runs normally from the
    // next frame.
    AnimTree::CompleteAll();
    EXPECT_EQ(spawned->finishes, 0);
    Frame();
    EXPECT_EQ(spawned->updates, 1);
}

TEST_F(ModifierTree, ADestroyedNodeCancelsEveryStepThatTargetsIt)
{
    auto* doomed = new Sprite(0, 0, 10, 10);
    SmartPtr<Sprite> holder(doomed);
    SmartPtr<Sprite> other(new Sprite(0, 0, 10, 10));
    auto group = ModifierGroup::CreateIn(scene, "G");
    auto first = MakeProbe("first", 1000);
    auto later = MakeProbe("later", 1000);
    auto untouched = MakeProbe("untouched", 1000);
    first->SetTarget(doomed);
    later->SetTarget(doomed);
    untouched->SetTarget(other.Get());
    group->AddChild(first);
    first->AddChild(later);
    group->AddChild(untouched);
    // Resetting the only holder destroys the sprite. That at once cancels every step that targets
    // it, including later, still waiting below first, and clears first's target.
    holder.Reset(); // destroys the sprite
    EXPECT_TRUE(first->IsCancelled());
    EXPECT_TRUE(later->IsCancelled());
    EXPECT_FALSE(first->GetTarget());
    EXPECT_FALSE(untouched->IsCancelled());
    Frame();
    // After the purge only untouched remains a member.
    EXPECT_EQ(group->GetMembers().size(), 1u);
}

TEST_F(ModifierTree, TheBuildersBlockLastsAsLongAsItsLongestStep)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    tree->BeginAnimation("anim", scene);
    tree->BeginSimultaneous();
    std::vector<std::shared_ptr<test::Probe>> block;
    // Each step is added to the open block together with its length, so the block can track the
    // longest.
    for (int length : {300, 800, 500}) {
        block.push_back(MakeProbe(std::to_string(length), length));
        tree->AddAnimation(sprite.Get(), block.back(), length);
    }
    // Closing the block gives a delay named endSimultaneousAnimation that lasts as long as the
    // longest step, 800 ms; next is added after it.
    ModifierPtr delay = tree->EndSimultaneous(sprite.Get());
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->GetName(), "endSimultaneousAnimation");
    EXPECT_EQ(std::static_pointer_cast<ModifierDelay>(delay)->GetRemaining(), 800);
    EXPECT_FALSE(tree->IsSimultaneous());
    auto next = MakeProbe("next", 100);
    tree->AddAnimation(sprite.Get(), next, 100);
    tree->SetCurrent(next);

    // After 800 ms the 300 ms step has stopped at 3 updates and the 800 ms step has run all 8, but
    // next is still waiting for the delay.
    Frames(8);
    EXPECT_EQ(next->updates, 0);
    EXPECT_EQ(block[0]->updates, 3);
    EXPECT_EQ(block[1]->updates, 8);
    Frame();
    EXPECT_EQ(next->updates, 1);
}

TEST_F(ModifierTree, BeginningAnAnimationInsideABlockStartsItsSteps)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    tree->BeginAnimation("one", scene);
    tree->BeginSimultaneous();
    tree->AddAnimation(sprite.Get(), MakeProbe("a", 100), 100);
    // Beginning a new animation inside a block leaves the block open. The new animation's steps
    // become members that run side by side, not a chain.
    tree->BeginAnimation("two", scene);
    EXPECT_TRUE(tree->IsSimultaneous());
    auto first = MakeProbe("b", 100);
    auto second = MakeProbe("c", 100);
    tree->AddAnimation(sprite.Get(), first, 100);
    tree->AddAnimation(sprite.Get(), second, 100);
    auto group = AnimTree::FindModifier("two");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetMembers().size(), 2u);
    EXPECT_EQ(group->GetMembers()[0], first);
    EXPECT_EQ(group->GetMembers()[1], second);
}

TEST_F(ModifierTree, ClosingABlockWithoutStepsGivesNothing)
{
    tree->BeginAnimation("anim", scene);
    tree->BeginSimultaneous();
    // With no step in the block, EndSimultaneous returns null and the block stays open.
    EXPECT_FALSE(tree->EndSimultaneous(nullptr));
    EXPECT_TRUE(tree->IsSimultaneous());
}

TEST_F(ModifierTree, TextForms)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    sprite->SetName("hero");
    auto group = ModifierGroup::CreateIn(scene, "G");
    EXPECT_NE(group->ToString().find("\"G\"; Remove when empty"), std::string::npos);
    // A negative delay is shown as 0 ms to go.
    auto delay = ModifierDelay::Create(-5);
    delay->SetName("wait");
    EXPECT_NE(delay->ToString().find("\"wait\"; for 0 ms to go; "), std::string::npos);
    // Mode 2 prints as flip, after the client sprite's text in angle brackets.
    auto visible = ModifierVisible::Create(sprite.Get(), 2);
    EXPECT_NE(visible->ToString().find("Client: <"), std::string::npos);
    EXPECT_NE(visible->ToString().find("> flip; "), std::string::npos);
}
