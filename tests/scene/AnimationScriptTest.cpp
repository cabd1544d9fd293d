/*
 * Drives the script-side animation builder and the ovx tree functions through Lua, then checks
 * what they place in the modifier tree and what the sprites show after time passes. Each test
 * passes script text to the fixture's Error helper, which these checks treat as empty on success
 * and as the message otherwise. Time is then stepped with Frame or Frames, and the test reads
 * sprite state. Animate opens an animation and adds one description, and Group finds that
 * animation's group by name, so most cases follow the order Animate, Frame, check. Frame with no
 * argument advances 100 ms: a 100 ms step is done after one call, and a 200 ms ease-in is half
 * way.
 */
#include "AnimTestSupport.h"

#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierSound.h"

#include <cmath>

using namespace Ov2;

namespace {

// Scripts drive sprites "s" (100 by 50 at the origin) and "t".
class AnimationScript : public test::AnimFixture
{
protected:
    // The base SetUp runs before the sprites are added. s is 100 by 50 at the origin, which fixes
    // the numbers in the position checks and the width of 100 read by the call key.
    void SetUp() override
    {
        test::AnimFixture::SetUp();
        s = AddSprite("s", new Sprite(0, 0, 100, 50));
        t = AddSprite("t", new Sprite(0, 0, 10, 10));
    }

    // Opens an animation and adds one description with the given fields.
    void Animate(const std::string& description, const std::string& name = "test")
    {
        // Each description goes in as position 1 of a newly begun animation with the given name. A
        // non-empty error fails the check and prints the description.
        const std::string error =
            Error("s:beginAnimation('" + name + "') s:addSequentialAnimation(1, " + description + ")");
        EXPECT_EQ(error, "") << description;
    }

    // Looks the group up through the tree by name, so the result is null once the group has been
    // purged after its last step or cancelled.
    std::shared_ptr<ModifierGroup> Group(const std::string& name = "test") { return AnimTree::FindModifier(name); }

    Sprite* s = nullptr;
    Sprite* t = nullptr;
};

// A sound that counts its plays and reports a length of 700 ms, so the delay made by a
// play-and-wait key can be compared with it.
class SoundOfLength : public iPlayableSound
{
public:
    int Play(float, float, float, bool) override { return ++plays; }
    int GetLength() const override { return 700; }
    int plays = 0;
};

} // namespace

TEST_F(AnimationScript, TreeFunctionsPauseCancelAndCompleteByName)
{
    // Two groups share the name A, so the by-name functions show which one they reach: pause and
    // cancel act on the first only.
    auto first = ModifierGroup::CreateIn(scene, "A");
    auto second = ModifierGroup::CreateIn(scene, "A");
    auto fade = MakeAlphaModifier(s, 1.0f, 0.0f, 1000);
    first->AddChild(fade);
    second->AddChild(ModifierDelay::Create(1000));

    state->DoString("ovx.pauseAnimation('A')");
    EXPECT_TRUE(first->IsPaused());
    EXPECT_FALSE(second->IsPaused());
    state->DoString("ovx.pauseAnimation('A', false)");
    EXPECT_FALSE(first->IsPaused());
    // A nil flag unpauses just as false does.
    state->DoString("ovx.pauseAnimation('A', nil)");
    EXPECT_FALSE(first->IsPaused());
    // Completing runs the fade to its end at once, with no frame stepped.
    state->DoString("ovx.completeAnimation('A')");
    EXPECT_FLOAT_EQ(s->GetAlpha(), 0.0f);
    // Unknown names raise no error for cancel or complete.
    state->DoString("ovx.cancelAnimation('A') ovx.cancelAnimation('nothing') ovx.completeAnimation('nothing')");
    EXPECT_TRUE(first->IsCancelled());
    EXPECT_FALSE(second->IsCancelled());
    // The step added to the second group is a 1000 ms fade of t down to 0.5; completeAnimations
    // with no name takes it to its end.
    auto delay = MakeAlphaModifier(t, 1.0f, 0.5f, 1000);
    second->AddChild(delay);
    state->DoString("ovx.completeAnimations()");
    EXPECT_FLOAT_EQ(t->GetAlpha(), 0.5f);

    // A missing name, a table or nil is rejected with a Lua type message.
    for (const char* call : {"ovx.pauseAnimation()", "ovx.cancelAnimation({})", "ovx.completeAnimation(nil)"})
        EXPECT_NE(Error(call).find("string expected, got "), std::string::npos) << call;
    EXPECT_EQ(Error("ovx.cancelAnimation(12)"), ""); // a number is its text
}

TEST_F(AnimationScript, BuilderArgumentErrors)
{
    // Each case pairs a script with a piece of the message it must raise; matching with find keeps
    // the checks independent of the full text.
    struct Case
    {
        const char* code;
        const char* text;
    } cases[] = {
        // Positions count self in: a method call's message names the argument one lower.
        {"s:beginAnimation('a', 'b')", "#2 to 'beginAnimation' (wrong number of arguments)"},
        {"s.beginAnimation()", "table expected"},
        {"s.beginAnimation({})", "not a C++ object"},
        {"s:beginAnimation() s:addSequentialAnimation(1)",
         "calling 'addSequentialAnimation' on bad self (wrong number of arguments)"},
        {"s.addSequentialAnimation(s, 1, {}, 4)", "#1 to 'addSequentialAnimation' (wrong number of arguments)"},
        {"s:beginSimultaneousAnimation(1)", "#1 to 'beginSimultaneousAnimation' (wrong number of arguments)"},
        {"s:endSimultaneousAnimation(1)", "#1 to 'endSimultaneousAnimation' (wrong number of arguments)"},
        {"s:beginAnimation() s:beginSimultaneousAnimation() s:endSimultaneousAnimation()", "the block has no animation"},
        {"s:beginAnimation() s:addSequentialAnimation(1, {style = 'bouncy', x = 5})", "invalid option 'bouncy'"},
        {"s:beginAnimation() s:addSequentialAnimation(1, {startframe = 0, direction = 'up'})", "invalid option 'up'"},
        {"s:beginAnimation() s:addSequentialAnimation(1, {startframe = 0, type = 'zigzag'})",
         "invalid option 'zigzag'"},
        {"s:beginAnimation() s:addSequentialAnimation(1, {path = {}})", "the path has no points"},
        {"s:beginAnimation() s:addSequentialAnimation(1, {sprite = 5, x = 1})", "table expected, got number"},
        {"s:beginAnimation() s:addSequentialAnimation(1, {command = 'go', target = {}})", "not a C++ object"},
    };
    // Error runs a second time only to print the whole message when a case fails.
    for (const Case& c : cases)
        EXPECT_NE(Error(c.code).find(c.text), std::string::npos) << c.code << " gave " << Error(c.code);
}

TEST_F(AnimationScript, WithoutASceneOrATreeTheBuilderRaisesErrors)
{
    // A scene getter that returns an empty group and a missing getter both stop beginAnimation
    // with the same message.
    SceneServices::Get().getCurrentSceneGroup = [] { return std::shared_ptr<ModifierGroup>(); };
    EXPECT_NE(Error("s:beginAnimation()").find("there is no current scene"), std::string::npos);
    SceneServices::Get().getCurrentSceneGroup = nullptr;
    EXPECT_NE(Error("s:beginAnimation()").find("there is no current scene"), std::string::npos);

    // A tree that never began an animation places nothing.
    auto fresh = std::make_shared<AnimTree>(state);
    // A new tree has had no animation begun, so adding a step is refused even though a scene
    // exists.
    SceneServices::Get().animationTree = fresh;
    EXPECT_NE(Error("s:addSequentialAnimation(1, {x = 5})").find("no animation begun"), std::string::npos);
    SceneServices::Get().animationTree.reset();
    // With the tree reset, the builder calls report that there is no tree.
    EXPECT_NE(Error("s:beginSimultaneousAnimation()").find("there is no animation tree"), std::string::npos);
    // Without a tree the tree functions do nothing.
    EXPECT_EQ(Error("ovx.completeAnimations() ovx.pauseAnimation('x')"), "");
}

TEST_F(AnimationScript, PositionKeys)
{
    // Worked: 250 ms of a 500 ms move from (0, 0) to (100, 50) is half way, so (50, 25); the next
    // 250 ms ends it at x 100.
    Animate("{x = 100, y = 50, duration = 500}");
    Frame(250);
    EXPECT_FLOAT_EQ(s->GetX(), 50.0f);
    EXPECT_FLOAT_EQ(s->GetY(), 25.0f);
    Frame(250);
    EXPECT_FLOAT_EQ(s->GetX(), 100.0f);

    s->SetPosition(0, 0);
    // dx moves relative to the position set just before, and y stays where it was.
    Animate("{dx = 10, duration = 100}");
    Frame();
    EXPECT_FLOAT_EQ(s->GetX(), 10.0f);
    EXPECT_FLOAT_EQ(s->GetY(), 0.0f);

    s->SetPosition(5, 5);
    // From (5, 5), dy = 20 ends at 25 after one 100 ms frame.
    Animate("{x = 100, dy = 20, duration = 100}");
    Frame();
    EXPECT_FLOAT_EQ(s->GetX(), 5.0f); // the absolute x is dropped
    EXPECT_FLOAT_EQ(s->GetY(), 25.0f);

    // "style" eases: ease in is a quarter of the way at half time.
    s->SetPosition(0, 0);
    // Worked: one 100 ms frame is half of the 200 ms, so x has covered a quarter of the 100 pixel
    // move.
    Animate("{x = 100, duration = 200, style = 'easeIn'}");
    Frame();
    EXPECT_FLOAT_EQ(s->GetX(), 25.0f);
}

TEST_F(AnimationScript, DescriptionsRunOneAfterTheOther)
{
    // Descriptions 3 and 4 add nothing, because an unknown key and nil are skipped without error.
    // Description 5 moves t even though every call is made on s.
    EXPECT_EQ(Error("s:beginAnimation('test')"
                    "s:addSequentialAnimation(1, {x = 10, alpha = 0, duration = 100})"
                    "s:addSequentialAnimation(2, {y = 30, duration = 100})"
                    "s:addSequentialAnimation(3, {unknown = 1})"
                    "s:addSequentialAnimation(4, nil)"
                    "s:addSequentialAnimation(5, {sprite = t, x = 7, duration = 100})"),
              "");
    // The alpha step, made second, is the one the next description follows.
    auto group = Group();
    ASSERT_TRUE(group);
    // The first description gives two members, the location line and the alpha step.
    ASSERT_EQ(group->GetMembers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ModifierLocationLine>(group->GetMembers()[0]));
    EXPECT_TRUE(group->GetMembers()[0]->GetChildren().empty());
    ASSERT_EQ(group->GetMembers()[1]->GetChildren().size(), 1u);
    // First frame: both 100 ms steps of description 1 end. y has not moved, because a following
    // step first runs on the frame after the one it follows finishes.
    Frame();
    EXPECT_FLOAT_EQ(s->GetX(), 10.0f);
    EXPECT_FLOAT_EQ(s->GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(s->GetY(), 0.0f);
    // Each later description takes one more 100 ms frame: y on the second frame, t's x on the
    // third.
    Frame();
    EXPECT_FLOAT_EQ(s->GetY(), 30.0f);
    EXPECT_FLOAT_EQ(t->GetX(), 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(t->GetX(), 7.0f);
    Frame();
    EXPECT_FALSE(Group()); // the group went when its last step ended
}

TEST_F(AnimationScript, RotationScaleSkewAndColourKeys)
{
    // Rotation keys are given in degrees and read back in radians: 90 becomes pi / 2. With no
    // duration, the step ends within the first frame.
    Animate("{rotation = 90}");
    Frame();
    EXPECT_NEAR(s->GetRotation(), 1.5707963f, 1e-6f);
    Animate("{drotation = -90, duration = 250}");
    // The rotation is set after the step is made but before it runs. The result of 1 - pi / 2
    // after 400 ms shows that the relative turn counts from the value the sprite has when the step
    // starts.
    s->SetRotation(1.0f);
    Frames(4, 100);
    EXPECT_NEAR(s->GetRotation(), 1.0f - 1.5707963f, 1e-5f);

    // With 'clockwise', duration is the time of one whole turn.
    Animate("{rotation = 'clockwise', duration = 2000}");
    Frames(5, 100);
    EXPECT_NEAR(s->GetRotation(), 0.4f * 3.14159265f, 1e-4f); // 400 ms of a 2 s turn
    // After 5.5 s more the spin is still the only member, because a clockwise step never ends, so
    // it is cancelled before the next case.
    Frames(50, 100);
    ASSERT_TRUE(Group());
    EXPECT_EQ(Group()->GetMembers().size(), 1u);
    state->DoString("ovx.cancelAnimation('test')");
    Frame();

    Animate("{rotation = 'clockwise'}", "still"); // no period: no step
    EXPECT_TRUE(Group("still")->GetMembers().empty());

    // scaleY overrides the y part of scale.
    Animate("{scale = 2, scaleY = 4, duration = 100}");
    Frame();
    EXPECT_FLOAT_EQ(s->GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(s->GetScaleY(), 4.0f);
    // skewx sets only the x skew.
    Animate("{skewx = 0.5, duration = 100}");
    Frame();
    EXPECT_FLOAT_EQ(s->GetSkewX(), 0.5f);
    EXPECT_FLOAT_EQ(s->GetSkewY(), 0.0f);

    // Colour fields left out keep their value. Red 0 and green 0.5 change the red and green bytes,
    // while alpha and blue stay full.
    Animate("{color = {red = 0, green = 0.5}}");
    Frame();
    EXPECT_EQ(s->GetColor().ToARGB(), 0xFF0080FFu);
}

TEST_F(AnimationScript, FrameKeys)
{
    // s gets an image of 8 frames, numbered 0 to 7.
    s->SetImage(test::MakeFrames(8));
    Animate("{startFrame = 2}");
    std::vector<int> shown;
    // Each 40 ms step shows one frame further on from 2. The frames stop on the last one, 7,
    // rather than wrapping.
    for (int i = 0; i < 8; ++i) {
        tree->Step(40);
        shown.push_back(s->GetFrame());
    }
    EXPECT_EQ(shown, (std::vector<int>{3, 4, 5, 6, 7, 7, 7, 7}));

    // The frame may be given as a string of digits.
    Animate("{frame = '5'}");
    Frame();
    EXPECT_EQ(s->GetFrame(), 5);

    // A ping-pong run set to loop forever is still present after 300 ms.
    Animate("{startframe = 0, endFrame = 1, loops = 'forever', type = 'pingpong', frameTime = 10}", "endless");
    Frames(30, 10);
    ASSERT_TRUE(Group("endless"));
    // 'twice' is held as a loop count of 1, and with no type given the frames run one way only.
    Animate("{startframe = 0, endframe = 1, loops = 'twice', frametime = 10}", "twice");
    auto group = Group("twice");
    auto frames = std::dynamic_pointer_cast<ModifierFrame>(group->GetMembers().back());
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->GetLoops(), 1);
    EXPECT_FALSE(frames->IsPingPong());
}

TEST_F(AnimationScript, PathsAndBlinksStretchTheDuration)
{
    // A path may mix {x, y} pairs and x/y tables. visible = 'flip' adds a second member beside the
    // path step.
    Animate("{path = {{0, 0}, {100, 0}, {x = 100, y = 100}}, smooth = 0, pathLoops = 2, duration = 200,"
            " visible = 'flip'}");
    auto group = Group();
    ASSERT_EQ(group->GetMembers().size(), 2u);
    // After 200 ms the sprite stands on the middle point, and the flip has hidden it.
    Frames(2);
    EXPECT_FLOAT_EQ(s->GetX(), 100.0f);
    EXPECT_FLOAT_EQ(s->GetY(), 0.0f);
    EXPECT_FALSE(s->IsVisible());

    // Inside a block a later key is placed with the stretched duration.
    EXPECT_EQ(Error("s:beginAnimation('block') s:beginSimultaneousAnimation()"
                    "s:addSequentialAnimation(1, {blink = {1, 0, 100, 100, 50, 50, 3}, delay = 10})"
                    "s:addSequentialAnimation(2, {delay = 500})"
                    "s:endSimultaneousAnimation()"),
              "");
    // The closing delay of the block is now the current step. Its 900 ms come from the stretched
    // lengths of the block's steps rather than the 500 given.
    auto delay = std::dynamic_pointer_cast<ModifierDelay>(tree->GetCurrent());
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->GetRemaining(), 900);

    // Stretched durations stay in range.
    Animate("{blink = {1, 0, 2e9, 2e9, 2e9, 2e9, 1e9}, path = {{0, 0}, {1, 1}}, pathLoops = 1e9, duration = 1e9,"
            " smooth = 1e9}",
            "huge");
    // Values this large still build a group rather than raising an error.
    EXPECT_TRUE(Group("huge"));

    // Paths are smoothed by default, with the closed flag and the stretch chosen.
    s->SetPosition(0, 0);
    // A closed path ends back at its first point, so after 300 ms the sprite is at (0, 0) again.
    Animate("{path = {{0, 0}, {50, 50}, {100, 0}}, closed = true, sharp = true, duration = 300}");
    Frames(3);
    EXPECT_NEAR(s->GetX(), 0.0f, 1e-3f);
    EXPECT_NEAR(s->GetY(), 0.0f, 1e-3f);
}

TEST_F(AnimationScript, ScriptCommandAndSoundKeys)
{
    auto sound = std::make_shared<SoundOfLength>();
    // Only the section sfx with the name bell yields the sound; any other pair gives null.
    SceneServices::Get().getSound = [&](const std::string& section, const std::string& name) {
        return section == "sfx" && name == "bell" ? sound : nullptr;
    };
    // Resets seen and t.onCommand so the checks below start from nil.
    state->DoString("seen = nil t.onCommand = nil");
    EXPECT_EQ(Error("s:beginAnimation('test') s:beginSimultaneousAnimation()"
                    "s:addSequentialAnimation(1, {call = function(self) seen = self:width() end})"
                    "s:addSequentialAnimation(2, {playandwait = 'sfx:bell'})"
                    "s:addSequentialAnimation(3, {play = 'bell', loop = true})"
                    "s:addSequentialAnimation(4, {newChild = {name = 'spark'}})"
                    "s:endSimultaneousAnimation()"),
              "");
    // The closing delay lasts as long as the sound.
    EXPECT_EQ(std::dynamic_pointer_cast<ModifierDelay>(tree->GetCurrent())->GetRemaining(), 700);
    // One frame runs the call key with s as self, starts the play-and-wait sound and builds the
    // child named spark.
    Frame();
    EXPECT_EQ(Number("return seen"), 100);
    EXPECT_EQ(sound->plays, 1); // "bell" without a section names no sound
    EXPECT_TRUE(s->FindChild("spark", false));

    // A polling function, and an obsolete step.
    state->DoString("polls = 0");
    // A function given as delay is polled once per frame until it returns false. It returns true
    // on polls 1 and 2 and false on the third, so the fourth frame polls no more. obsolete = true
    // marks s obsolete when the step ends.
    Animate("{delay = function() polls = polls + 1 return polls < 3 end, obsolete = true}");
    Frames(4);
    EXPECT_EQ(Number("return polls"), 3);
    EXPECT_TRUE(s->IsObsolete());
}

TEST_F(AnimationScript, CommandsGoToTheirTargetFromTheSprite)
{
    // A sprite that records the last command it receives and its sender.
    struct Receiver : Sprite
    {
        void OnCommand(const std::string& command, GameNode* sender) override
        {
            got = command;
            from = sender;
        }
        std::string got;
        GameNode* from = nullptr;
    };
    auto* receiver = new Receiver();
    AddSprite("r", receiver);
    // The command goes to r, but the sender it reports is s, the sprite the step was added on.
    Animate("{command = 'open', target = r}");
    Frame();
    EXPECT_EQ(receiver->got, "open");
    EXPECT_EQ(receiver->from, s);
}

TEST_F(AnimationScript, CancelAnimationsAndDestroyedSprites)
{
    // After one 100 ms frame of a 1000 ms move to 100, x is 10. Cancelling holds it there and
    // removes the group.
    Animate("{x = 100, duration = 1000}");
    Frame();
    state->DoString("s:cancelAnimations()");
    Frames(2);
    EXPECT_FLOAT_EQ(s->GetX(), 10.0f);
    EXPECT_FALSE(Group());

    // A sprite that goes away takes its steps with it.
    auto* doomed = AddSprite("d");
    // Two chained steps on d, so both the running step and the waiting step must go with the
    // sprite.
    EXPECT_EQ(Error("d:beginAnimation('test') d:addSequentialAnimation(1, {x = 100, duration = 1000})"
                    "d:addSequentialAnimation(2, {alpha = 0, duration = 1000})"),
              "");
    Frame();
    // The Lua global d is cleared before the sprite is destroyed.
    state->DoString("d = nil");
    nodes.pop_back(); // destroys the sprite
    Frames(2);
    // Once the destroyed sprite's steps are cancelled and purged, the group has nothing left and
    // goes.
    EXPECT_FALSE(Group());
    (void)doomed;
}

TEST_F(AnimationScript, TheDemoRoomIsBuiltOnItsFirstFrameAndMoves)
{
    // Images resolve by name: the flame gets 6 frames, the firefly 8, and every other name a
    // single frame.
    SceneServices::Get().getImage = [](const std::string& name) {
        return test::MakeFrames(name == "demo_objects:flame" ? 6 : name == "demo_effects:firefly" ? 8 : 1);
    };
    // The script log is printed if loading or attaching fails.
    ASSERT_EQ(Error("dofile('script/DemoRoom.lua') DemoRoom.attach(s)"), "") << log;
    EXPECT_FALSE(s->FindChild("book", false)) << "nothing is built before the first frame";
    // One 16 ms tick builds the room.
    GameNode::Tick(s, 16);

    const struct {
        const char* name;
        float x, y;
    } places[] = {{"room_left", 0, 0},   {"room_right", 512, 0}, {"moonlight", 10, 372},
                  {"key", 780, 640},     {"book", 540, 374},     {"cup", 180, 275},
                  {"candle", 438, 306},  {"glow", 406, 236},     {"flame", 454, 278}};
    for (const auto& place : places) {
        auto* sprite = static_cast<Sprite*>(s->FindChild(place.name, false));
        ASSERT_TRUE(sprite) << place.name;
        EXPECT_EQ(sprite->GetPosition(), PointF(place.x, place.y)) << place.name;
        EXPECT_TRUE(sprite->GetImage()) << place.name;
    }
    // The candle's glow: tinted warm, added to what lies below.
    auto* glow = static_cast<Sprite*>(s->FindChild("glow", false));
    EXPECT_FLOAT_EQ(glow->GetColor().GetRed(), 1.0f);
    EXPECT_FLOAT_EQ(glow->GetColor().GetGreen(), 0.7f);
    EXPECT_FLOAT_EQ(glow->GetColor().GetBlue(), 0.35f);
    EXPECT_STREQ(GraphicsSettings::s_BlendModeNames[glow->GetBlendMode()], "additive");

    auto* flame = static_cast<Sprite*>(s->FindChild("flame", false));
    auto* firefly = static_cast<Sprite*>(s->FindChild("firefly", false));
    ASSERT_TRUE(firefly);
    const PointF start = firefly->GetPosition();
    const float glowAlpha = glow->GetAlpha();
    // Ten more ticks bring the total time to 176 ms.
    for (int i = 0; i < 10; ++i)
        GameNode::Tick(s, 16);
    EXPECT_NE(firefly->GetPosition(), start);
    // Worked: 11 ticks of 16 ms make 176 ms, and 176 / 80 in integer division is 2. The flame
    // should therefore show frame 2 if it steps every 80 ms from the first tick.
    EXPECT_EQ(flame->GetFrame(), 176 / 80);
    EXPECT_NE(glow->GetAlpha(), glowAlpha);
    int children = 0;
    for (GameNode* child = s->GetFirstChild(); child; child = child->GetNextSibling())
        ++children;
    // Nine placed sprites plus the firefly make ten; a higher count would mean the room was built
    // again on a later tick.
    EXPECT_EQ(children, 10) << "built once";
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
}
