/*
 * Checks how a sprite's anchor, pivot, rotation, scale and skew turn into the matrix it is drawn
 * and hit-tested with, plus the GraphicsSettings rules behind them. The helpers build side-by-side
 * frame images and map a frame-local point through the local-to-global matrix followed by the
 * sprite's own draw transform. Further tests cover children of a scaled parent, autosizing from
 * image frames, anchor and pivot relocation, copies, drawing through a recording iDrawContext, and
 * clip rects.
 */
#include "engine/core/base/Quad.h"
#include "engine/scene/DrawContext.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ov2;

namespace {

// Rotations are in radians, so kPi / 2 is a quarter turn; the float rounding is absorbed by the
// 0.001 tolerance used for points.
const float kPi = 3.14159265f;

// Frame i starts at x = i * width on one strip, and every frame gets the same offset on both axes
// and the whole strip size; e.g. MakeImage(120, 80, 3, 2.0f) gives frames at x 0, 120 and 240 on a
// 360 by 80 strip with offset 2.
std::shared_ptr<Image> MakeImage(int width, int height, int frames = 1, float offset = 0.0f)
{
    std::vector<std::shared_ptr<ImageFrame>> list;
    for (int i = 0; i < frames; ++i)
        list.push_back(std::make_shared<ImageFrame>(i * width, 0, width, height, offset, offset, nullptr,
                                                    unsigned(width * frames), unsigned(height)));
    return std::make_shared<Image>(list);
}

// Matrix products in float rarely land exactly, so points are compared within 0.001.
void ExpectPoint(const PointF& p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 0.001f);
    EXPECT_NEAR(p.y, y, 0.001f);
}

// Where a local point of the sprite's frame lands in root space when drawn.
PointF Drawn(Sprite& sprite, float x, float y)
{
    Matrix3x3 m;
    // Only the chain up to the root is filled in here; the sprite's own anchor, pivot, rotation
    // and scale are not in it yet.
    sprite.GetLocalToGlobalMatrix(m, nullptr, false);
    // Appending the draw transform second makes the point go through the sprite's frame placement
    // first and its parents second.
    sprite.ApplyDrawTransform(m);
    return m.Apply(PointF(x, y));
}

} // namespace

// A 101 by 51 frame has odd sides, so rounding shows: Center and the edge midpoints land on 50 and
// 25, not 50.5 and 25.5. The 7, 7 passed to named types is replaced by Set.
TEST(AnchorPoint, NamedPointsArePlacedOnTheFrame)
{
    struct Case
    {
        int type;
        float x, y;
    } cases[] = {{AnchorPoint::TopLeft, 0, 0},     {AnchorPoint::Top, 50, 0},      {AnchorPoint::TopRight, 101, 0},
                 {AnchorPoint::Left, 0, 25},       {AnchorPoint::Center, 50, 25},  {AnchorPoint::Right, 101, 25},
                 {AnchorPoint::BottomLeft, 0, 51}, {AnchorPoint::Bottom, 50, 51},  {AnchorPoint::BottomRight, 101, 51}};
    for (const Case& c : cases) {
        AnchorPoint point(c.type, 7, 7);
        point.Set(101, 51);
        EXPECT_FLOAT_EQ(point.x, c.x) << c.type;
        EXPECT_FLOAT_EQ(point.y, c.y) << c.type;
    }
    // Passing false turns rounding off, so the centre of 101 stays 50.5.
    AnchorPoint unrounded(AnchorPoint::Center, 0, 0, false);
    unrounded.Set(101, 51);
    EXPECT_FLOAT_EQ(unrounded.x, 50.5f);
    // A Custom point keeps its own coordinates whatever frame size Set is given.
    AnchorPoint custom(AnchorPoint::Custom, 3, 4);
    custom.Set(101, 51);
    EXPECT_FLOAT_EQ(custom.x, 3);
    EXPECT_FLOAT_EQ(custom.y, 4);
}

// 6.2831855 is a full turn and counts as no rotation. A scale 0.0005 from 1 counts as none, while
// 0.002 from 1, or any skew of 0.01, counts as a transform.
TEST(GraphicsSettings, TransformToleranceAndFullTurns)
{
    GraphicsSettings state;
    EXPECT_FALSE(state.HasTransform());
    state.SetRotation(6.2831855f);
    EXPECT_FALSE(state.HasTransform());
    state.SetRotation(0);
    state.SetScale(1.0005f);
    EXPECT_FALSE(state.HasTransform());
    state.SetScale(1.002f);
    EXPECT_TRUE(state.HasTransform());
    state.SetScale(1);
    state.SetSkewY(0.01f);
    EXPECT_TRUE(state.HasTransform());
}

// Setting the anchor by coordinates makes the following pivot a Custom copy of it. An explicit
// SetPivotPoint cuts that link, so the later Center anchor leaves the pivot at (5, 5).
TEST(GraphicsSettings, PivotFollowsTheAnchorUntilSetItself)
{
    GraphicsSettings state;
    state.SetAnchorPoint(10, 20);
    EXPECT_EQ(state.GetPivotPoint().type, AnchorPoint::Custom);
    EXPECT_FLOAT_EQ(state.GetPivotPoint().x, 10);
    state.SetPivotPoint(5, 5);
    EXPECT_FALSE(state.PivotFollowsAnchor());
    state.SetAnchorPoint(AnchorPoint::Center);
    EXPECT_EQ(state.GetAnchorPoint().type, AnchorPoint::Center);
    EXPECT_EQ(state.GetPivotPoint().type, AnchorPoint::Custom);
    EXPECT_FLOAT_EQ(state.GetPivotPoint().x, 5);
}

// A 64 by 64 frame centred on (200, 100) has its top left at 200 - 32 = 168 and 100 - 32 = 68.
TEST(Sprite, CenterAnchorPutsTheFrameAroundThePositionAndRotatesAboutIt)
{
    SmartPtr<Sprite> sprite(new Sprite(200, 100, MakeImage(64, 64)));
    sprite->SetAnchorPoint(AnchorPoint::Center);
    ExpectPoint(Drawn(*sprite, 0, 0), 168, 68);
    ExpectPoint(Drawn(*sprite, 32, 32), 200, 100);
    sprite->SetRotation(kPi / 2);
    // The frame turns about its centre: the top-left corner goes to the top right.
    ExpectPoint(Drawn(*sprite, 32, 32), 200, 100);
    // The corner sits at (-32, -32) from the centre; a quarter turn takes it to (32, -32), which
    // is (232, 68).
    ExpectPoint(Drawn(*sprite, 0, 0), 232, 68);
}

// The pivot is (140, 120). A half turn maps the corner offset (-40, -20) to (40, 20), giving (180,
// 140).
TEST(Sprite, PivotOtherThanTheAnchor)
{
    // Anchor top left at (100, 100), pivot at the frame's bottom right: a half
    // turn swings the frame up and left around that corner.
    SmartPtr<Sprite> sprite(new Sprite(100, 100, 40, 20));
    sprite->SetPivotPoint(AnchorPoint::BottomRight);
    sprite->SetRotation(kPi);
    ExpectPoint(Drawn(*sprite, 40, 20), 140, 120);
    ExpectPoint(Drawn(*sprite, 0, 0), 180, 140);
    // Scale about the pivot.
    sprite->SetRotation(0);
    // Scaling by 2 about the pivot doubles the corner offset to (-80, -40), so the corner lands at
    // (60, 80). Halving it gives (-20, -10), which is (120, 110).
    sprite->SetScale(2);
    ExpectPoint(Drawn(*sprite, 40, 20), 140, 120);
    ExpectPoint(Drawn(*sprite, 0, 0), 60, 80);
    sprite->SetScale(0.5f);
    ExpectPoint(Drawn(*sprite, 0, 0), 120, 110);
}

// The child's (10, 5) is measured from the parent's position (100, 50) and doubled by the parent's
// scale: 100 + 20 = 120 and 50 + 10 = 60. One local unit then covers two global ones.
TEST(Sprite, ChildrenHangFromTheParentsAnchorThroughScaledParents)
{
    SmartPtr<GameNode> root(new GameTree(nullptr));
    auto* parent = new Sprite(100, 50, 100, 50);
    GameNode::AddChild(parent, root.Get());
    parent->SetAnchorPoint(AnchorPoint::Center);
    parent->SetScale(2);
    auto* child = new Sprite(10, 5, 4, 4);
    GameNode::AddChild(child, parent);
    EXPECT_NEAR(child->GetGlobalX(), 120, 0.001f);
    EXPECT_NEAR(child->GetGlobalY(), 60, 0.001f);
    ExpectPoint(child->GlobalToLocal(120, 60), 0, 0);
    ExpectPoint(child->LocalToGlobal(1, 1), 122, 62);
    // The parent's 100 by 50 frame, doubled and centred on (100, 50), spans 0 to 200 and 0 to 100.
    const BoxF box = parent->GetGlobalBoundingRect();
    EXPECT_NEAR(box.left, 0, 0.001f);
    EXPECT_NEAR(box.top, 0, 0.001f);
    EXPECT_NEAR(box.right, 200, 0.001f);
    EXPECT_NEAR(box.bottom, 100, 0.001f);
}

// The size comes from the first frame. The anchor setter centres on the 120 by 80 quad, while the
// autosize run by SetFrame centres on the size plus the offset on each side: (120 + 4) / 2 = 62
// and (80 + 4) / 2 = 42.
TEST(Sprite, AutosizeFollowsTheFrameAndPlacesAnchorsOnThePaddedSize)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, MakeImage(120, 80, 3, 2.0f)));
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 120);
    EXPECT_FLOAT_EQ(sprite->GetHeight(), 80);
    sprite->SetAnchorPoint(AnchorPoint::Center);
    // The anchor setter places on the quad; the autosize step on the padded size.
    EXPECT_FLOAT_EQ(sprite->GetAnchorPoint().x, 60);
    sprite->SetFrame(1);
    EXPECT_FLOAT_EQ(sprite->GetAnchorPoint().x, 62);
    EXPECT_FLOAT_EQ(sprite->GetAnchorPoint().y, 42);
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 120);
    // A frame outside the image: nothing drawn, size 0, index kept.
    sprite->SetFrame(5);
    EXPECT_EQ(sprite->GetFrame(), 5);
    EXPECT_EQ(sprite->GetImageFrame(), nullptr);
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 0);
    EXPECT_FALSE(sprite->IsInside(0, 0));
}

// Passing the image the sprite already has keeps frame 2. Removing the image resets the frame to 0
// and the width to 0, yet the frame count is still reported as 1.
TEST(Sprite, SameImageOrFrameChangesNothing)
{
    auto image = MakeImage(10, 10, 4);
    SmartPtr<Sprite> sprite(new Sprite(0, 0, image));
    sprite->SetFrame(2);
    sprite->SetImage(image);
    EXPECT_EQ(sprite->GetFrame(), 2);
    sprite->SetImage(nullptr);
    EXPECT_EQ(sprite->GetFrame(), 0);
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 0);
    EXPECT_EQ(sprite->GetFrameCount(), 1);
}

TEST(Sprite, TinySizeEmptiesTheQuad)
{
    // A side of 0.0005 is small enough that the quad counts as empty, and then neither hit tests
    // nor bounds see anything.
    SmartPtr<Sprite> sprite(new Sprite(5, 5, 0.0005f, 0.0005f));
    EXPECT_TRUE(sprite->GetQuad()->IsEmpty());
    EXPECT_FALSE(sprite->IsInside(5, 5));
    EXPECT_TRUE(sprite->GetBoundingRect(Matrix3x3()).IsEmpty());
}

// The centred 100 by 50 frame at (200, 100) has its top left at (150, 75). Relocating the anchor
// moves the position there, so nothing moves on screen.
TEST(Sprite, RelocateAnchorKeepsThePicture)
{
    SmartPtr<Sprite> sprite(new Sprite(200, 100, 100, 50));
    sprite->SetAnchorPoint(AnchorPoint::Center);
    ExpectPoint(Drawn(*sprite, 0, 0), 150, 75);
    sprite->RelocateAnchorPoint(AnchorPoint::TopLeft);
    EXPECT_FLOAT_EQ(sprite->GetX(), 150);
    EXPECT_FLOAT_EQ(sprite->GetY(), 75);
    ExpectPoint(Drawn(*sprite, 0, 0), 150, 75);
}

// Relocating the pivot while the sprite is rotated by kPi / 3 must shift the position so that the
// drawn corner stays put.
TEST(Sprite, RelocatePivotKeepsARotatedPicture)
{
    SmartPtr<Sprite> sprite(new Sprite(100, 100, 40, 20));
    sprite->SetRotation(kPi / 3);
    const PointF before = Drawn(*sprite, 40, 20);
    sprite->RelocatePivotPoint(AnchorPoint::Center);
    ExpectPoint(Drawn(*sprite, 40, 20), before.x, before.y);
    EXPECT_EQ(sprite->GetPivotPoint().type, AnchorPoint::Center);
}

TEST(Sprite, InsideTestsUndoTheTransform)
{
    SmartPtr<Sprite> sprite(new Sprite(200, 100, 100, 50));
    sprite->SetAnchorPoint(AnchorPoint::Center);
    // The global anchor point maps back to the middle of the frame, (50, 25).
    ExpectPoint(sprite->GlobalToLocal(200, 100), 50, 25);
    // Unrotated, the frame spans x 150 to 250 and y 75 to 125, so 151 is inside and 149 is just
    // outside.
    EXPECT_TRUE(sprite->IsInside(151, 76));
    EXPECT_FALSE(sprite->IsInside(149, 76));
    sprite->SetRotation(kPi / 2); // now 50 wide and 100 high around (200, 100)
    EXPECT_TRUE(sprite->IsInside(200, 145));
    EXPECT_FALSE(sprite->IsInside(240, 100));
    // Drawn between changes (the matrix updated, the inverse left for
    // later), then tested: each test follows the latest change.
    Matrix3x3 drawn;
    // Back at no rotation, (240, 100) lies inside x 150 to 250 again.
    sprite->SetRotation(0.0f);
    sprite->ApplyDrawTransform(drawn);
    EXPECT_TRUE(sprite->IsInside(240, 100));
    EXPECT_FALSE(sprite->IsInside(200, 145));
    sprite->SetX(400);
    sprite->ApplyDrawTransform(drawn);
    // Around (400, 100) the turned frame spans x 375 to 425 and y 50 to 150: (400, 145) is inside,
    // while (440, 100) and the old spot are outside.
    sprite->SetRotation(kPi / 2);
    sprite->ApplyDrawTransform(drawn);
    EXPECT_TRUE(sprite->IsInside(400, 145));
    EXPECT_FALSE(sprite->IsInside(200, 145));
    EXPECT_FALSE(sprite->IsInside(440, 100));
}

TEST(Sprite, TooltipsAreSharedByCopies)
{
    SmartPtr<Sprite> sprite(new Sprite(1, 2, MakeImage(8, 8, 2)));
    sprite->SetTooltip("first");
    sprite->SetCommand("go");
    sprite->SetFrame(1);
    // The copy shares the shown image frame but gets its own quad and no command. The tooltip is
    // shared, so setting it on the copy changes the original.
    SmartPtr<Sprite> copy(new Sprite(*sprite));
    EXPECT_EQ(copy->GetImageFrame(), sprite->GetImageFrame());
    EXPECT_EQ(copy->GetCommand(), "");
    EXPECT_NE(copy->GetQuad(), sprite->GetQuad());
    copy->SetTooltip("second");
    EXPECT_EQ(*sprite->GetTooltip(), "second");
    // Clearing with an empty string affects only the sprite it is called on; the copy still has
    // its tooltip.
    sprite->SetTooltip("");
    EXPECT_FALSE(sprite->HasTooltip());
    EXPECT_TRUE(copy->HasTooltip());
}

namespace {

// Records the order of the draw calls and what was handed over. owned starts as true, so the test
// proves that Draw passes false.
struct RecordingContext : iDrawContext
{
    void TakeNodeState(const GraphicsSettings& state, float x, float y) override
    {
        alpha = state.GetAlpha();
        this->x = x;
        this->y = y;
        steps += "state ";
    }
    void SetCurrentQuad(const std::shared_ptr<Quad>& q, bool isOwned) override
    {
        quad = q;
        owned = isOwned;
        steps += "quad ";
    }
    void Draw() override { steps += "draw "; }
    // No trailing space, so the expected string ends on "changed".
    void SetChangedByNode() override { steps += "changed"; }

    std::string steps;
    float alpha = 0, x = 0, y = 0;
    std::shared_ptr<Quad> quad;
    bool owned = true;
};

} // namespace

TEST(Sprite, DrawLendsItsStateAndQuad)
{
    SmartPtr<Sprite> sprite(new Sprite(3, 4, 10, 10));
    sprite->SetAlpha(0.5f);
    RecordingContext context;
    sprite->Draw(context);
    // The sprite hands over its state and position first, then lends its own quad without
    // ownership, draws, and marks the context as changed.
    EXPECT_EQ(context.steps, "state quad draw changed");
    EXPECT_FLOAT_EQ(context.alpha, 0.5f);
    EXPECT_FLOAT_EQ(context.x, 3);
    EXPECT_EQ(context.quad, sprite->GetQuad());
    EXPECT_FALSE(context.owned);
}

// No clip by default. SetClipRect builds a clip quad whose bounds equal the rectangle, and
// SetClip(nullptr) removes it.
TEST(Sprite, ClipRectIsHandedOut)
{
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 10, 10));
    EXPECT_EQ(sprite->GetClipQuad(), nullptr);
    sprite->SetClipRect(RectangleF(1, 2, 3, 4));
    ASSERT_NE(sprite->GetClipQuad(), nullptr);
    EXPECT_EQ(sprite->GetClipQuad()->GetBoundingRect(), RectangleF(1, 2, 3, 4));
    sprite->SetClip(nullptr);
    EXPECT_EQ(sprite->GetClipQuad(), nullptr);
}
