#include "AnimTestSupport.h"

#include "engine/core/base/Polygon.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierRotation.h"

#include <cmath>

using namespace Ov2;

namespace {

using TimedModifier = test::AnimFixture;

const float kPiRadians = 3.14159265f;

// Records its loops.
class LoopProbe : public ModifierFraction
{
public:
    LoopProbe(int duration, int loops) : ModifierFraction(duration, loops, EasingPair()) {}
    void OnLoop(bool last) override { loopsSeen.push_back(last); }
    std::vector<bool> loopsSeen;
};

// Updates a step that takes nothing from its target at its start.
void Drive(Modifier& step, int ms, int times = 1)
{
    for (int i = 0; i < times; ++i)
        step.Update(ms);
}

} // namespace

TEST(Easing, ProgressAtChosenTimes)
{
    struct Case
    {
        int kind;
        float x;
        float expected;
    } cases[] = {
        {0, 0.3f, 0.3f},   {1, 0.5f, 0.5f},  {1, 0.25f, 0.15625f}, {2, 0.5f, 0.25f},  {3, 0.5f, 0.75f},
        {4, 0.5f, 0.3125f}, {6, 0.5f, 0.5f}, {99, 0.3f, 0.3f},     {-1, 0.7f, 0.7f}, {8, 0.0f, 0.0f},
        {5, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Ease(GetEasingCurves(c.kind), c.x), c.expected, 1e-6f) << "kind " << c.kind << " at " << c.x;
    // Back at both ends overshoots near either end.
    EXPECT_LT(Ease(GetEasingCurves(6), 0.1f), 0.0f);
    EXPECT_GT(Ease(GetEasingCurves(6), 0.9f), 1.0f);
}

TEST(ModifierFraction, LoopsAndFinishing)
{
    LoopProbe three(100, 3);
    for (int i = 0; i < 3; ++i)
        three.Update(100);
    EXPECT_EQ(three.loopsSeen, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(three.IsFinished());
    EXPECT_FLOAT_EQ(three.GetProgress(), 1.0f);

    for (int loops : {0, -1}) {
        LoopProbe endless(100, loops);
        for (int i = 0; i < 20; ++i)
            endless.Update(70);
        EXPECT_FALSE(endless.IsFinished()) << loops;
    }

    // A long frame passes several loops in one update.
    LoopProbe two(100, 2);
    two.Update(250);
    EXPECT_EQ(two.loopsSeen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(two.IsFinished());

    for (int duration : {0, -20}) {
        LoopProbe empty(duration, 1);
        empty.Update(10);
        EXPECT_TRUE(empty.IsFinished()) << duration;
    }
}

TEST_F(TimedModifier, AlphaFadesFromTheValueAtItsStart)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    sprite->SetAlpha(0.8f);
    auto fade = ModifierAlpha::Create(sprite.Get(), 0.0f, 400);
    scene->AddChild(fade);
    Frame();
    EXPECT_NEAR(sprite->GetAlpha(), 0.6f, 1e-5f);
    AnimTree::Complete(scene);
    EXPECT_FLOAT_EQ(sprite->GetAlpha(), 0.0f);

    auto between = MakeAlphaModifier(sprite.Get(), 0.2f, 1.0f, 200);
    scene->AddChild(between);
    Frame();
    EXPECT_NEAR(sprite->GetAlpha(), 0.6f, 1e-5f);

    // A node without a drawing state: no target, but the time still runs.
    SmartPtr<GameNode> plain(new GameNode("plain"));
    auto blind = std::make_shared<ModifierAlpha>(0.5f, 100);
    blind->SetTarget(plain.Get());
    EXPECT_FALSE(blind->GetTarget());
    scene->AddChild(blind);
    Frame();
    EXPECT_FALSE(blind->GetParent()); // finished and purged
}

TEST_F(TimedModifier, ScaleAndSkewChangeOnlyTheirAxes)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    scene->AddChild(ModifierScale::Create(sprite.Get(), 1.0f, 3.0f, 200, 2));
    Frame();
    EXPECT_NEAR(sprite->GetScaleX(), 1.5f, 1e-5f); // ease in: a quarter of the way at half time
    EXPECT_NEAR(sprite->GetScaleY(), 1.5f, 1e-5f);
    Frame();
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 3.0f);

    auto onlyY = ModifierScale::CreateTo(sprite.Get(), 9.0f, 5.0f, 100, 0);
    onlyY->SetAxes(false, true);
    scene->AddChild(onlyY);
    Frame();
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(sprite->GetScaleY(), 5.0f);

    sprite->SetSkewX(0.5f);
    scene->AddChild(ModifierSkew::CreateTo(sprite.Get(), 1.5f, 2.0f, 200, 0));
    Frame();
    EXPECT_NEAR(sprite->GetSkewX(), 1.0f, 1e-5f); // from the skew at the start
    Frame();
    EXPECT_FLOAT_EQ(sprite->GetSkewY(), 2.0f);
}

TEST_F(TimedModifier, LinesMoveOnlyTheAxesThatChange)
{
    SmartPtr<Sprite> sprite(new Sprite(10, 10, 10, 10));
    scene->AddChild(ModifierLocationLine::Create(sprite.Get(), 10.0f, 10.0f, 10.0f, 50.0f, 400));
    scene->AddChild(ModifierLocationLine::Create(sprite.Get(), 10.0f, 10.0f, 90.0f, 10.0f, 400));
    Frame();
    EXPECT_FLOAT_EQ(sprite->GetX(), 30.0f);
    EXPECT_FLOAT_EQ(sprite->GetY(), 20.0f);
    Frames(3);
    EXPECT_FLOAT_EQ(sprite->GetX(), 90.0f);
    EXPECT_FLOAT_EQ(sprite->GetY(), 50.0f);

    // Relative: by (10, -20) from where the node stands when the step starts.
    scene->AddChild(ModifierLocationLine::Create(sprite.Get(), 10.0f, -20.0f, 200, true, 0));
    sprite->SetPosition(100.0f, 100.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(sprite->GetX(), 110.0f);
    EXPECT_FLOAT_EQ(sprite->GetY(), 80.0f);

    // Completed before it ever ran, a relative move ends at its offset from (0, 0).
    auto vertical = ModifierLocationLine::CreateVertical(sprite.Get(), 7.0f, 200);
    scene->AddChild(vertical);
    AnimTree::CompleteAll();
    EXPECT_FLOAT_EQ(sprite->GetX(), 110.0f);
    EXPECT_FLOAT_EQ(sprite->GetY(), 7.0f);
}

TEST_F(TimedModifier, ALocationSetterTakesThePlaceOfTheNodesPosition)
{
    SmartPtr<Sprite> sprite(new Sprite(5, 5, 10, 10));
    std::vector<PointF> placed;
    std::vector<std::pair<bool, bool>> axes;
    auto setter = [&](GameNode& node, float x, float y, bool setX, bool setY) {
        EXPECT_EQ(&node, sprite.Get());
        placed.push_back(PointF(x, y));
        axes.emplace_back(setX, setY);
    };
    auto line = ModifierLocationLine::Create(sprite.Get(), 0.0f, 0.0f, 100.0f, 40.0f, 200);
    line->SetPositionSetter(setter);
    scene->AddChild(line);
    Frames(2);
    EXPECT_EQ(placed, (std::vector<PointF>{PointF(50, 20), PointF(100, 40)}));
    EXPECT_FLOAT_EQ(sprite->GetX(), 5.0f);

    // A move along one axis tells the setter to leave the other alone, also
    // when its start was read from the node.
    placed.clear();
    axes.clear();
    auto down = ModifierLocationLine::CreateVertical(sprite.Get(), 30.0f, 100);
    down->SetPositionSetter(setter);
    scene->AddChild(down);
    Frame();
    ASSERT_EQ(axes.size(), 1u);
    EXPECT_EQ(axes[0], std::make_pair(false, true));
    EXPECT_FLOAT_EQ(placed[0].y, 35.0f);
    EXPECT_FLOAT_EQ(sprite->GetY(), 5.0f);
}

TEST_F(TimedModifier, PathsPassCornersAtEvenSpeed)
{
    auto square = std::make_shared<PolygonF>();
    for (const PointF& p : {PointF(0, 0), PointF(100, 0), PointF(100, 100), PointF(0, 100)})
        square->AddPoint(VertexPoint(p.x, p.y));
    square->SetClosed(true);

    for (int step : {250, 50}) {
        SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
        auto path = ModifierLocationPolygonicPath::Create(sprite.Get(), square, 400, 1, 0);
        scene->AddChild(path);
        for (int t = 0; t < 250; t += step)
            Frame(step);
        EXPECT_NEAR(sprite->GetX(), 50.0f, 1e-3f) << step;
        EXPECT_NEAR(sprite->GetY(), 100.0f, 1e-3f) << step;
        AnimTree::Complete(scene);
        EXPECT_FLOAT_EQ(sprite->GetX(), 0.0f); // closed: back on the first point
        EXPECT_FLOAT_EQ(sprite->GetY(), 0.0f);
        Frame();
    }

    // Open, twice: the second loop starts again from the first point.
    auto open = std::make_shared<PolygonF>();
    for (const PointF& p : {PointF(0, 0), PointF(100, 0), PointF(100, 100)})
        open->AddPoint(VertexPoint(p.x, p.y));
    open->SetClosed(false);
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    scene->AddChild(ModifierLocationPolygonicPath::Create(sprite.Get(), open, 200, 2, 0));
    Frames(3);
    EXPECT_NEAR(sprite->GetX(), 100.0f, 1e-3f);
    EXPECT_NEAR(sprite->GetY(), 0.0f, 1e-3f);
    Frame();
    EXPECT_FLOAT_EQ(sprite->GetX(), 100.0f);
    EXPECT_FLOAT_EQ(sprite->GetY(), 100.0f);

    // A path without points moves nothing.
    sprite->SetPosition(3, 4);
    scene->AddChild(ModifierLocationPolygonicPath::Create(sprite.Get(), std::make_shared<PolygonF>(), 100, 1, 0));
    Frames(2);
    EXPECT_FLOAT_EQ(sprite->GetX(), 3.0f);
}

TEST_F(TimedModifier, RotationsShowTheirStartFirst)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    auto turn = ModifierRotation::Create(sprite.Get(), 0.0f, kPiRadians, 400, EasingPair());
    Drive(*turn, 100);
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 0.0f);
    Drive(*turn, 100);
    EXPECT_NEAR(sprite->GetRotation(), kPiRadians / 4, 1e-5f);
    Drive(*turn, 100, 3);
    EXPECT_TRUE(turn->IsFinished());
    EXPECT_FLOAT_EQ(sprite->GetRotation(), kPiRadians);

    // Relative: by -pi/2 from the rotation at the start.
    auto back = ModifierRotation::Create(sprite.Get(), -kPiRadians / 2, 200, true, EasingPair());
    scene->AddChild(back);
    Frames(4);
    EXPECT_NEAR(sprite->GetRotation(), kPiRadians / 2, 1e-5f);

    // Continuous: a quarter turn after a quarter period, never finished;
    // completing it returns to the start angle.
    auto spin = ModifierRotation::CreateContinuous(sprite.Get(), 1000, true, 0.0f, EasingPair());
    scene->AddChild(spin);
    Frames(4, 250);
    EXPECT_NEAR(sprite->GetRotation(), 3 * kPiRadians / 2, 1e-4f);
    Frames(20, 250);
    EXPECT_FALSE(spin->IsFinished());
    AnimTree::Complete(scene);
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 0.0f);

    // Its clock does not run over however long it turns.
    auto endless = ModifierRotation::CreateContinuous(sprite.Get(), 1000, true, 0.0f, EasingPair());
    Drive(*endless, 2000000000, 2);
    Drive(*endless, 250);
    EXPECT_NEAR(sprite->GetRotation(), 0.0f, 1e-4f); // 4e9 ms: whole turns
    Drive(*endless, 250);
    EXPECT_NEAR(sprite->GetRotation(), kPiRadians / 2, 1e-4f);

    // Without a period it does not turn.
    sprite->SetRotation(1.0f);
    auto still = ModifierRotation::CreateContinuous(sprite.Get(), 0, false, 0.5f, EasingPair());
    Drive(*still, 100, 3);
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 0.5f);
}
