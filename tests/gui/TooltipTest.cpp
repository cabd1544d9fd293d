// The tooltip service over a small tree, with a simulated clock.
#include "engine/gui/Dialog.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/Tooltip.h"

#include <gtest/gtest.h>

using namespace Ov2;

namespace {

class TooltipFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiServices::Get().getGameAreaSize = [](int& width, int& height) {
            width = 640;
            height = 480;
            return true;
        };
        root = SmartPtr<GameNode>(new GameNode("root"));
        tipped = new Sprite(100.0f, 100.0f, 50.0f, 20.0f);
        tipped->SetTooltip("first");
        GameNode::AddChild(tipped, root.Get());
        other = new Sprite(200.0f, 100.0f, 50.0f, 20.0f);
        other->SetTooltip("second");
        GameNode::AddChild(other, root.Get());
        tooltip = std::make_shared<Tooltip>(root.Get());
        renderer = new Sprite(0.0f, 0.0f, 40.0f, 10.0f);
        tooltip->SetRenderer(renderer);
        tooltip->Start();
    }
    void TearDown() override
    {
        tooltip.reset();
        root = SmartPtr<GameNode>();
        GuiServices::Get() = GuiServices();
    }
    void Move(float x, float y)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        EXPECT_FALSE(tooltip->Dispatch(Message(kMsgMouseMove, data)));
    }
    // Frames of 100 ms until the renderer shows; the time it took, or -1.
    int ShownAfter(int limit = 3000)
    {
        for (int t = 100; t <= limit; t += 100) {
            tooltip->Update(100);
            if (renderer->IsVisible())
                return t;
        }
        return -1;
    }
    std::string Text() const { return renderer->GetTooltip() ? std::string(*renderer->GetTooltip()) : ""; }

    SmartPtr<GameNode> root;
    Sprite* tipped = nullptr;
    Sprite* other = nullptr;
    Sprite* renderer = nullptr;
    std::shared_ptr<Tooltip> tooltip;
};

} // namespace

TEST_F(TooltipFixture, RestingShowsTheTipAfterTheDelayAndHidesItLater)
{
    EXPECT_EQ(renderer->GetParent(), root.Get());
    Move(110.0f, 105.0f);
    tooltip->Update(100); // found: the delay starts
    Move(120.0f, 106.0f); // moving within the sprite does not restart it
    EXPECT_EQ(ShownAfter(), 1000);
    EXPECT_EQ(Text(), "first");
    EXPECT_EQ(renderer->GetPosition(), PointF(120.0f, 130.0f));
    Move(140.0f, 110.0f); // it does not follow the pointer
    int shownFor = 0;
    while (renderer->IsVisible() && shownFor < 20000) {
        tooltip->Update(100);
        shownFor += 100;
    }
    EXPECT_EQ(shownFor, 10000);
    EXPECT_EQ(ShownAfter(2000), -1); // stays hidden on the same sprite

    // Another sprite: a new delay with its text.
    Move(210.0f, 105.0f);
    tooltip->Update(100);
    EXPECT_FALSE(renderer->IsVisible());
    EXPECT_EQ(Text(), "second");
    EXPECT_EQ(ShownAfter(), 1000);
}

TEST_F(TooltipFixture, TheTipStaysInsideTheGameArea)
{
    struct Case {
        PointF sprite, mouse, placed;
    } cases[] = {
        {{100, 100}, {110, 105}, {110, 129}},
        {{100, 460}, {110, 470}, {126, 467}}, // bottom: right of the pointer, lifted inside
        {{600, 440}, {630, 445}, {585, 445}}, // bottom right: left of the pointer
        {{600, 100}, {630, 105}, {597, 129}}, // right: against the edge
    };
    for (const Case& c : cases) {
        tipped->SetPosition(c.sprite.x, c.sprite.y);
        Move(c.mouse.x, c.mouse.y);
        tooltip->Update(100);
        ASSERT_EQ(ShownAfter(), 1000);
        EXPECT_EQ(renderer->GetPosition(), c.placed) << c.mouse.x << "," << c.mouse.y;
        Move(0.0f, 0.0f);
        tooltip->Update(100);
    }
}

TEST_F(TooltipFixture, DialogsHiddenAndRemovedNodesSuppressTips)
{
    // A dialog later in tree order cancels what lies before it, pointer
    // over it or not; a tip inside the dialog still shows.
    SmartPtr<Dialog> dialog(new Dialog());
    GameNode::AddChild(dialog.Get(), root.Get());
    Move(110.0f, 105.0f);
    EXPECT_EQ(ShownAfter(), -1);
    Sprite* inside = new Sprite(300.0f, 300.0f, 20.0f, 20.0f);
    inside->SetTooltip("inside");
    GameNode::AddChild(inside, dialog.Get());
    Move(305.0f, 305.0f);
    EXPECT_EQ(ShownAfter(), 1100); // found in the first frame, shown 1000 ms later
    EXPECT_EQ(Text(), "inside");
    dialog->SetObsolete(true);
    Move(110.0f, 105.0f);
    EXPECT_EQ(ShownAfter(), 1100);
    tipped->SetVisible(false);
    Move(110.0f, 106.0f);
    tooltip->Update(100);
    EXPECT_FALSE(renderer->IsVisible());
}

TEST(ToolTipLabelTest, SetupReadsColoursAndThePadding)
{
    SmartPtr<ToolTipLabel> label(new ToolTipLabel());
    EXPECT_EQ(label->GetBackgroundColor().ToARGB(), 0xFFFFFFE1u);
    EXPECT_EQ(label->GetPadStyle(), Label::PadNone);
    EXPECT_FLOAT_EQ(label->GetPadding(), 3.0f);
}
