/*
 * Checks the modifiers that act in steps or once: visibility, obsolescence, delays, frame
 * animation, blinking, text dots, sounds, Lua calls, new children, commands and method calls.
 * AnimFixture supplies the scene, tree, factory, Lua state, log and the Frame and Frames helpers.
 * Small fakes record what each modifier does to its target. A modifier added as a child of another
 * modifier acts only after that one ends, as the delay and fade cases show, while the tests that
 * drop a target or argument show that the step is then cancelled or runs without it.
 */
#include "AnimTestSupport.h"

#include "engine/core/base/InputListener.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierGuiMethod.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLua.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/ModifierTextDots.h"
#include "engine/script/Property.h"

using namespace Ov2;

namespace {

using StepModifier = test::AnimFixture;

// A sprite that also takes text. It keeps the last text and counts the SetText calls, and its
// starting text "before" makes an early write visible.
class FakeLabel : public Sprite, public iTextTarget
{
public:
    void SetText(const UTF8String& value) override
    {
        text = value;
        ++changes;
    }
    std::string text = "before";
    int changes = 0;
};

// Stores each Play as {volume, pan, pitch, looped as 1 or 0} so that a whole call can be compared
// as one vector. GetLength gives the length the wait modes rely on.
class FakeSound : public iPlayableSound
{
public:
    explicit FakeSound(int length) : length(length) {}
    int Play(float volume, float pan, float pitch, bool looped) override
    {
        plays.push_back({volume, pan, pitch, looped ? 1.0f : 0.0f});
        return 1;
    }
    int GetLength() const override { return length; }
    int length;
    std::vector<std::vector<float>> plays;
};

// Counts plays, looped plays and forced stops, and reports a fixed length of 300.
class FakeSoundNode : public GameNode, public iSoundNodePlayer
{
public:
    int Play(float, float, float, bool looped) override
    {
        // The comma joins both counter updates in one statement.
        loopedPlays += looped ? 1 : 0, ++plays;
        return 0;
    }
    bool Stop(bool force) override
    {
        forcedStops += force ? 1 : 0;
        return true;
    }
    int GetSoundLength() const override { return 300; }
    int plays = 0;
    int loopedPlays = 0;
    int forcedStops = 0;
};

// Keeps each command with its sender, in arrival order, so that a null sender and the send order
// can be checked.
class CommandNode : public Sprite
{
public:
    void OnCommand(const std::string& command, GameNode* sender) override
    {
        commands.push_back(command);
        senders.push_back(sender);
    }
    std::vector<std::string> commands;
    std::vector<GameNode*> senders;
};

// Each method only records its call, for the method-step tests.
class Switchable : public Sprite
{
public:
    void SetEnabled(bool value) { enabled.push_back(value); }
    void SetCaption(const std::string& value) { captions.push_back(value); }
    void Ping() { ++pings; }
    std::vector<bool> enabled;
    std::vector<std::string> captions;
    int pings = 0;
};

// An input listener that is no GameNode, used to show that input can be switched off without a
// node target.
class Listener : public iInputListener
{
};

// These are set by Native and reset at the start of the test that uses them.
int g_NativeCalls = 0;
BaseObject* g_NativeTarget = nullptr;
BaseObject* g_NativeSender = nullptr;

int Native(BaseObject* target, BaseObject* sender)
{
    ++g_NativeCalls;
    g_NativeTarget = target;
    g_NativeSender = sender;
    return 7;
}

} // namespace

// The first two steps with 2 flip visibility: the visible sprite is hidden, then shown again. A
// step with false hides it.
TEST_F(StepModifier, VisibleObsoleteAndDelay)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    scene->AddChild(ModifierVisible::Create(sprite.Get(), 2));
    Frame();
    EXPECT_FALSE(sprite->IsVisible());
    scene->AddChild(ModifierVisible::Create(sprite.Get(), 2));
    Frame();
    EXPECT_TRUE(sprite->IsVisible());
    scene->AddChild(ModifierVisible::Create(sprite.Get(), false));
    Frame();
    EXPECT_FALSE(sprite->IsVisible());

    // The 250 ms delay outlasts two frames; in the third it ends, and only in the fourth does its
    // child mark the sprite obsolete.
    auto delay = ModifierDelay::Create(250);
    scene->AddChild(delay);
    delay->AddChild(ModifierObsolete::Create(sprite.Get()));
    Frames(2);
    EXPECT_FALSE(sprite->IsObsolete());
    Frame(); // the delay ends
    Frame(); // its successor acts
    EXPECT_TRUE(sprite->IsObsolete());

    // Even a negative delay needs one update, here of 1 ms, to finish.
    auto negative = ModifierDelay::Create(-5);
    scene->AddChild(negative);
    Frame(1);
    EXPECT_TRUE(negative->IsFinished());
}

// Each case lists the frame shown after each update. The first update (0 ms) shows the start
// frame, each 100 ms moves one frame, and the last entry repeats the end frame when the step
// finishes. In ping-pong each direction counts as a loop: three loops run forward, back, forward.
TEST_F(StepModifier, FrameAnimationsStepThroughTheImage)
{
    struct Case
    {
        const char* what;
        int start, end, loops, direction;
        bool pingPong;
        std::vector<int> shown;
        int final;
    } cases[] = {
        {"twice forward", 0, 3, 2, 0, false, {0, 1, 2, 3, 0, 1, 2, 3, 3}, 3},
        {"ping-pong", 0, 3, 3, 0, true, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 3}, 3},
        {"ping-pong over all", -1, -1, 2, 0, true, {0, 1, 2, 3, 2, 1, 0, 3, 3}, 3},
        {"backward", 3, 0, 1, 1, false, {3, 2, 1, 0, 0}, 0},
        {"middle", 1, 2, 1, 0, false, {1, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite(new Sprite(0, 0, test::MakeFrames(4)));
        // For the -1 cases the sprite starts on frame 2, yet the shown list begins at 0: -1 means
        // the whole image, not the current frame.
        sprite->SetFrame(c.start < 0 ? 2 : c.start);
        auto step = ModifierFrame::Create(sprite.Get(), 100, c.start, c.end, c.loops, c.direction, c.pingPong);
        scene->AddChild(step);
        std::vector<int> shown;
        // The cap of 20 stops a case that never finishes from hanging the test.
        for (int i = 0; i < 20 && !step->IsFinished(); ++i) {
            tree->Step(i == 0 ? 0 : 100);
            shown.push_back(sprite->GetFrame());
        }
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(sprite->GetFrame(), c.final) << c.what;
        AnimTree::Purge(tree);
    }
}

// With a frame time of 0 or below, the animation ends in its first update on the end frame. An end
// of -1 means the last frame, so 7 of 8.
TEST_F(StepModifier, FrameAnimationsWithoutTimeEndAtOnce)
{
    for (int frameTime : {0, -40}) {
        SmartPtr<Sprite> sprite(new Sprite(0, 0, test::MakeFrames(8)));
        auto step = ModifierFrame::Create(sprite.Get(), frameTime, 5, -1, -1, 0, false);
        scene->AddChild(step);
        Frame();
        EXPECT_TRUE(step->IsFinished()) << frameTime;
        EXPECT_EQ(sprite->GetFrame(), 7) << frameTime; // finishing shows the end frame
    }

    // The reverse-flag form and the short form; a node that is no sprite binds nothing.
    SmartPtr<Sprite> sprite(new Sprite(0, 0, test::MakeFrames(3)));
    // The form taking a bool turns true into the backward direction, and the short form leaves the
    // end frame at -1.
    EXPECT_EQ(ModifierFrame::Create(sprite.Get(), 10, 0, 2, 1, true)->GetDirection(), ModifierFrame::kBackward);
    EXPECT_EQ(ModifierFrame::Create(sprite.Get(), 10, 4)->GetEndFrame(), -1);
    SmartPtr<GameNode> plain(new GameNode("plain"));
    // A plain GameNode has no frames, so SetTarget leaves the step without a target.
    auto step = std::make_shared<ModifierFrame>();
    step->SetTarget(plain.Get());
    EXPECT_FALSE(step->GetTarget());
}

// The keys loopcount, frametime and framedirection are read from a property node and from a Lua
// table. The Lua case shows that a missing frametime gives 100 and an unknown direction gives
// forward.
TEST_F(StepModifier, FrameAnimationsAreSetUpFromData)
{
    auto node = std::make_shared<PropertyNode>("frames", "ModifierFrame");
    node->AddValue(PropertyValue::FromString("loopcount", "3", true));
    node->AddValue(PropertyValue::FromString("frametime", "25", true));
    node->AddValue(PropertyValue::FromString("framedirection", "backward", true));
    ModifierFrame fromProperties;
    fromProperties.SetupFromProperties(node);
    EXPECT_EQ(fromProperties.GetLoops(), 3);
    EXPECT_EQ(fromProperties.GetFrameTime(), 25);
    EXPECT_EQ(fromProperties.GetDirection(), ModifierFrame::kBackward);

    factory->RegisterSharedFactory("ModifierFrame", std::make_shared<ModifierFrame::_Factory>());
    auto fromLua = std::dynamic_pointer_cast<ModifierFrame>(factory->CreateSharedFromLua(
        state->DoString("return {class = 'ModifierFrame', loopcount = 2, framedirection = 'sideways'}")));
    ASSERT_TRUE(fromLua);
    EXPECT_EQ(fromLua->GetLoops(), 2);
    EXPECT_EQ(fromLua->GetFrameTime(), 100);
    EXPECT_EQ(fromLua->GetDirection(), ModifierFrame::kForward);

    // A sprite's "frametime" starts an endless animation in the tree.
    auto sprite = AddSprite(nullptr, new Sprite(0, 0, test::MakeFrames(3)));
    auto description = std::make_shared<PropertyNode>("sprite", "Sprite");
    description->AddValue(PropertyValue::FromString("frametime", "50", true));
    description->AddValue(PropertyValue::FromString("framedirection", "backward", true));
    sprite->SetupFromProperties(description);
    auto running = std::dynamic_pointer_cast<ModifierFrame>(sprite->GetFrameAnimation());
    ASSERT_TRUE(running);
    EXPECT_EQ(running->GetParent(), tree);
    EXPECT_EQ(running->GetDirection(), ModifierFrame::kBackward);
    Frames(3, 50);
    EXPECT_NE(sprite->GetFrame(), 0);
    sprite->SetFrameAnimation(nullptr);
    EXPECT_TRUE(running->IsCancelled());
}

// With alpha 1 then 0 for 100 ms each and 2 cycles, the five updates show 1, 0, 1, 0, 1. The
// second target joins the same blink and ends at the start alpha too.
TEST_F(StepModifier, BlinksCountTheirCyclesAndEndAtTheStartAlpha)
{
    SmartPtr<Sprite> a(new Sprite(0, 0, 10, 10));
    SmartPtr<Sprite> b(new Sprite(0, 0, 10, 10));
    auto blink = ModifierBlink::Create(a.Get(), 1.0f, 0.0f, 100, 100, 0, 0, 2);
    blink->SetTarget(b.Get());
    blink->SetTarget(b.Get()); // already blinking: not added twice
    scene->AddChild(blink);
    std::vector<float> alphas;
    int frames = 0;
    while (!blink->IsFinished() && frames < 20) {
        tree->Step(100);
        alphas.push_back(a->GetAlpha());
        ++frames;
    }
    // The first update shows time 0; the one at 400 ms ends the step.
    EXPECT_EQ(alphas, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(b->GetAlpha(), 1.0f);

    // All phase times 0, or below 0: nothing to show, ends at once.
    for (int time : {0, -10}) {
        auto still = ModifierBlink::Create(a.Get(), 0.5f, 0.0f, time, time, time, time, -1);
        scene->AddChild(still);
        Frame();
        EXPECT_TRUE(still->IsFinished());
        EXPECT_FLOAT_EQ(a->GetAlpha(), 0.5f);
    }

    // A destroyed sprite leaves the list.
    auto endless = ModifierBlink::Create(a.Get(), 1.0f, 0.2f, 50, 50, 0, 0, -1);
    scene->AddChild(endless);
    a.Reset();
    Frames(3);
    EXPECT_FALSE(endless->IsFinished());
}

// Every 500 ms adds a dot, and after three dots the text returns to the base. Completing the step
// also leaves the base text.
TEST_F(StepModifier, TextDotsCycleAndCompletingRestoresTheBase)
{
    SmartPtr<FakeLabel> label(new FakeLabel());
    auto dots = ModifierTextDots::Create(label.Get(), UTF8String("Loading"), 500);
    scene->AddChild(dots);
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) {
        Frame(500);
        texts.push_back(label->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Loading.", "Loading..", "Loading...", "Loading"}));
    AnimTree::CompleteAll();
    EXPECT_EQ(label->text, "Loading");

    // Not a text target: nothing to bind.
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    EXPECT_FALSE(ModifierTextDots::Create(sprite.Get(), UTF8String("x"), 100)->GetTarget());
}

// The sound service hands out the fake only for "sfx" and "ding", so any other name finds no
// sound.
TEST_F(StepModifier, SoundsPlayByMode)
{
    auto sound = std::make_shared<FakeSound>(250);
    SceneServices::Get().getSound = [&](const std::string& section, const std::string& name) {
        return section == "sfx" && name == "ding" ? sound : nullptr;
    };
    // A once step plays at volume 1, pan 0 and pitch 1 without looping, and finishes in the same
    // frame.
    auto once = std::make_shared<ModifierSound>("sfx", "ding", ModifierSound::kOnce);
    scene->AddChild(once);
    Frame();
    EXPECT_TRUE(once->IsFinished());
    ASSERT_EQ(sound->plays.size(), 1u);
    EXPECT_EQ(sound->plays[0], (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));

    // The waiting mode holds the step open for the sound's 250 ms length, here two frames but not
    // three.
    auto wait = std::make_shared<ModifierSound>("sfx", "ding", ModifierSound::kOnceAndWait);
    scene->AddChild(wait);
    Frames(2);
    EXPECT_FALSE(wait->IsFinished());
    Frame();
    EXPECT_TRUE(wait->IsFinished());

    // Without a sound: finished in the first update, nothing played.
    auto missing = std::make_shared<ModifierSound>("sfx", "none", ModifierSound::kOnceAndWait);
    scene->AddChild(missing);
    Frame();
    EXPECT_TRUE(missing->IsFinished());
    EXPECT_EQ(sound->plays.size(), 2u);

    // Completing a sound that has not started starts it.
    auto pending = std::make_shared<ModifierSound>("sfx", "ding", ModifierSound::kLoop);
    scene->AddChild(pending);
    AnimTree::CompleteAll();
    ASSERT_EQ(sound->plays.size(), 3u);
    EXPECT_EQ(sound->plays[2][3], 1.0f);

    // A sound node looping until cancelled is stopped by the cancel.
    SmartPtr<GameNode> node(new FakeSoundNode());
    auto* player = static_cast<FakeSoundNode*>(node.Get());
    auto loop = std::make_shared<ModifierSound>("", "", ModifierSound::kLoopUntilCancelled);
    loop->SetSoundNode(node);
    scene->AddChild(loop);
    Frames(5);
    EXPECT_EQ(player->plays, 1);
    EXPECT_EQ(player->loopedPlays, 1);
    EXPECT_FALSE(loop->IsFinished());
    Modifier::Cancel(loop);
    EXPECT_EQ(player->forcedStops, 1);
}

// With a target, the function gets that node's Lua table as self; without one it gets nil. The
// calls run in the order the steps were added.
TEST_F(StepModifier, LuaStepsCallWithTheTargetsTable)
{
    Sprite* sprite = AddSprite("hero");
    sprite->SetName("hero");
    state->DoString("calls = {} function record(self) calls[#calls + 1] = self and self:name() or 'none' end");
    LuaVar record = state->DoString("return record");
    scene->AddChild(ModifierLuaFunction::Create(sprite, record));
    scene->AddChild(std::make_shared<ModifierLuaFunction>(record));
    Frame();
    EXPECT_EQ(Text("return table.concat(calls, ',')"), "hero,none");

    // Repeats until the function gives false: true, true, false.
    state->DoString("answers = {true, true, false} n = 0 function poll() n = n + 1 return answers[n] end");
    auto poll = std::make_shared<ModifierLuaFunctionDelay>(state->DoString("return poll"));
    scene->AddChild(poll);
    Frames(2);
    EXPECT_FALSE(poll->IsFinished());
    Frame();
    EXPECT_TRUE(poll->IsFinished());
    EXPECT_EQ(Number("return n"), 3);

    // A failing function is reported and ends a repeating step.
    auto failing = std::make_shared<ModifierLuaFunctionDelay>(state->DoString("return function() error('boom') end"));
    scene->AddChild(failing);
    Frame();
    EXPECT_TRUE(failing->IsFinished());
    EXPECT_NE(log.find("boom"), std::string::npos);
}

TEST_F(StepModifier, NewChildAndCommandSteps)
{
    Sprite* parent = AddSprite();
    // A table without a class becomes a child named "kid" at x = 5. The table with class GameNode
    // makes no sprite, so nothing is added.
    auto child = std::make_shared<ModifierLuaNewChild>(state->DoString("return {name = 'kid', x = 5}"));
    child->SetTarget(parent);
    scene->AddChild(child);
    auto plain = std::make_shared<ModifierLuaNewChild>(state->DoString("return {class = 'GameNode', name = 'no'}"));
    plain->SetTarget(parent);
    scene->AddChild(plain);
    Frame();
    GameNode* kid = parent->FindChild("kid", false);
    ASSERT_TRUE(kid);
    EXPECT_FLOAT_EQ(kid->GetX(), 5.0f);
    EXPECT_FALSE(parent->FindChild("no", false)); // no sprite: nothing added

    // The command goes out once, in the frame the fade before it ends; a
    // sender that is gone by then arrives as null.
    SmartPtr<CommandNode> receiver(new CommandNode());
    SmartPtr<Sprite> sender(new Sprite(0, 0, 10, 10));
    SmartPtr<Sprite> goneSender(new Sprite(0, 0, 10, 10));
    auto fade = MakeAlphaModifier(receiver.Get(), 1.0f, 0.0f, 200);
    scene->AddChild(fade);
    auto command = std::make_shared<ModifierLuaSendCommand>(UTF8String("open"), sender.Get());
    command->SetTarget(receiver.Get());
    fade->AddChild(command);
    auto second = std::make_shared<ModifierLuaSendCommand>(UTF8String("close"), goneSender.Get());
    second->SetTarget(receiver.Get());
    scene->AddChild(second);
    goneSender.Reset();
    Frame();
    EXPECT_EQ(receiver->commands, (std::vector<std::string>{"close"}));
    EXPECT_EQ(receiver->senders[0], nullptr);
    // The 200 ms fade ends in the second frame, but its child is reached only in the third.
    Frame(); // the fade ends
    EXPECT_EQ(receiver->commands.size(), 1u);
    Frame(); // the pass through the fade's place reaches the command
    EXPECT_EQ(receiver->commands.size(), 2u);
    EXPECT_EQ(receiver->commands[1], "open");
    EXPECT_EQ(receiver->senders[1], sender.Get());
    // Both commands have gone out, so completing and stepping send nothing more.
    AnimTree::CompleteAll();
    Frames(2);
    EXPECT_EQ(receiver->commands.size(), 2u);
}

// Each method step is queued behind a one-second fade, so only completing the sequence runs them,
// in order.
TEST_F(StepModifier, MethodStepsCallTheirObjectUnlessItDied)
{
    SmartPtr<Switchable> button(new Switchable());
    auto fade = MakeAlphaModifier(button.Get(), 1.0f, 0.0f, 1000);
    scene->AddChild(fade);
    fade->AddChild(ModifierMethodParam<Switchable, bool>::Create(button.Get(), true, &Switchable::SetEnabled));
    std::string caption = "kept";
    // The caption is stored when the step is made, so it still sends "kept" after the variable
    // changes to "changed".
    fade->AddChild(ModifierMethodParam<Switchable, const std::string&>::Create(button.Get(), caption,
                                                                               &Switchable::SetCaption));
    fade->AddChild(ModifierMethodParamRef<Switchable, std::string>::Create(button.Get(), "ref",
                                                                           &Switchable::SetCaption));
    fade->AddChild(ModifierMethod<Switchable>::Create(button.Get(), &Switchable::Ping));
    caption = "changed";
    Frame();
    // Completing the sequence calls the methods at once, with the stored values.
    AnimTree::CompleteAll();
    EXPECT_EQ(button->enabled, (std::vector<bool>{true}));
    EXPECT_EQ(button->captions, (std::vector<std::string>{"kept", "ref"}));
    EXPECT_EQ(button->pings, 1);
    Frame();

    // The object dies first: the step is cancelled and calls nothing.
    auto* doomed = new Switchable();
    SmartPtr<Switchable> holder(doomed);
    auto call = ModifierMethod<Switchable>::Create(doomed, &Switchable::Ping);
    auto delay = ModifierDelay::Create(100);
    scene->AddChild(delay);
    delay->AddChild(call);
    holder.Reset();
    EXPECT_TRUE(call->IsCancelled());
    EXPECT_FALSE(call->GetObject());
    Frames(3);

    // Input off for a listener that is no node.
    Listener listener;
    auto off = CreateInputOffModifier(&listener);
    EXPECT_FALSE(off->GetTarget());
    scene->AddChild(off);
    Frame();
    EXPECT_FALSE(listener.IsSelfInputActive());
}

TEST_F(StepModifier, GuiMethodStepsCallTheNativeFunction)
{
    g_NativeCalls = 0;
    SmartPtr<Sprite> node(new Sprite(0, 0, 10, 10));
    // Made without an argument, the step reports no target, yet Native still receives the node as
    // target and the step as sender.
    auto self = ModifierGuiMethod::Create(node.Get(), Native);
    EXPECT_FALSE(self->GetTarget());
    scene->AddChild(self);
    Frame();
    EXPECT_EQ(g_NativeCalls, 1);
    EXPECT_EQ(g_NativeTarget, node.Get());
    EXPECT_EQ(g_NativeSender, self.get());

    SmartPtr<Sprite> argument(new Sprite(0, 0, 10, 10));
    // With an argument the node is the target. Destroying the argument cancels the step before the
    // delay ends, so the call count stays at 1.
    auto withArgument = ModifierGuiMethod::Create(node.Get(), argument.Get(), Native);
    EXPECT_EQ(withArgument->GetTarget().Get(), node.Get());
    auto delay = ModifierDelay::Create(100);
    scene->AddChild(delay);
    delay->AddChild(withArgument);
    argument.Reset(); // the argument dies: the step is cancelled
    EXPECT_TRUE(withArgument->IsCancelled());
    Frames(3);
    EXPECT_EQ(g_NativeCalls, 1);

    // The slot itself: a Lua function wins over the native one and gets (sender, target).
    iGuiMethod slot(node.Get(), Native);
    state->DoString("got = nil function onClick(sender, target) got = {sender, target} end");
    slot.Invoke(state->DoString("return onClick"), nullptr);
    EXPECT_TRUE(Truth("return got[1] == nil and type(got[2]) == 'table'"));
    EXPECT_EQ(g_NativeCalls, 1);
    slot.Invoke(state->DoString("return 5"), nullptr);
    EXPECT_EQ(g_NativeCalls, 2);
    // The slot loses its target once the node is released.
    node.Reset();
    EXPECT_EQ(slot.GetTarget(), nullptr);
}
