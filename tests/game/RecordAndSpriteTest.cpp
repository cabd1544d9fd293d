/*
 * Checks how in-memory property trees are parsed into ObjectLocationData and LayoutData records,
 * and tests SpriteExt's coordinate conversions, rotation, clipping, hit-mask testing and creation
 * by the factory. RecordNode builds an unnamed "Node" whose values are all given as text, so the
 * record constructors do their own number parsing.
 */
#include "game/GameFixture.h"

#include "engine/core/base/Quad.h"
#include "engine/script/ObjectFactory.h"

#include <cmath>

using namespace Ov2;
using test::GameFixture;

namespace {

std::shared_ptr<PropertyNode> RecordNode(std::initializer_list<std::pair<const char*, const char*>> values)
{
    auto node = std::make_shared<PropertyNode>("", "Node");
    for (const auto& v : values)
        node->AddValue(PropertyValue::FromString(v.first, v.second, true));
    return node;
}

} // namespace

TEST(ObjectLocationData, KeysAndNumberTexts)
{
    // A record that has only a name gets x 0, alpha 1, width 0 and empty image and section names.
    ObjectLocationData bare(RecordNode({{"name", "VASE"}}));
    EXPECT_EQ(bare.GetName(), "VASE");
    EXPECT_EQ(bare.x, 0.0f);
    EXPECT_EQ(bare.alpha, 1.0f);
    EXPECT_EQ(bare.width, 0);
    EXPECT_TRUE(bare.GetImageName().empty() && bare.GetSectionName().empty());

    struct Case {
        const char* text;
        int value;
    } widths[] = {{"#40", 64}, {"0x40", 64}, {"0X40", 64}, {"40.9", 40}, {"12px", 12}, {"", 0}, {"abc", 0}};
    for (const Case& c : widths) {
        ObjectLocationData record(RecordNode({{"width", c.text}, {"height", c.text}}));
        EXPECT_EQ(record.width, c.value) << c.text;
        EXPECT_EQ(record.height, c.value) << c.text;
    }
    ObjectLocationData full(
        RecordNode({{"image", "img"}, {"section", "sec"}, {"x", "12.5"}, {"y", "-3"}, {"alpha", "0.25"}}));
    EXPECT_EQ(full.image, "img");
    EXPECT_EQ(full.section, "sec");
    EXPECT_FLOAT_EQ(full.x, 12.5f);
    EXPECT_FLOAT_EQ(full.y, -3.0f);
    EXPECT_FLOAT_EQ(full.alpha, 0.25f);

    // A copy is independent of its source.
    auto source = std::make_shared<ObjectLocationData>(full);
    ObjectLocationData copy(*source);
    source->x = 99.0f;
    EXPECT_FLOAT_EQ(copy.x, 12.5f);
}

TEST(LayoutData, ListsRecordsInReverseFileOrderFirstNameWins)
{
    auto node = std::make_shared<PropertyNode>("layout", "Node");
    node->AddValue(PropertyValue::FromString("name", "Attic_Puzzle", true));
    auto list = node->AddVector("objects");
    // The file lists A twice; the result keeps one entry per name.
    for (const char* name : {"A", "B", "A", "C"}) {
        auto element = list->AddNode("", "Node");
        element->AddValue(PropertyValue::FromString("name", name, true));
        element->AddValue(PropertyValue::FromString("image", std::string(name) + "1", true));
    }
    LayoutData data(node);
    std::vector<std::string> names;
    for (const auto& item : data.GetObjects().Items())
        names.push_back(item.first);
    // The records come back in reverse file order: A, B, A, C gives C, B, A.
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(data.GetObjects().Get("A")->image, "A1");
    // The section name is "layout_" followed by the layout's name in lower case, so an empty name
    // gives "layout_".
    EXPECT_EQ(GetLayoutSectionName(data.GetName()), "layout_attic_puzzle");

    LayoutData empty(std::make_shared<PropertyNode>("layout", "Node"));
    EXPECT_EQ(empty.GetObjects().Size(), 0u);
    EXPECT_EQ(GetLayoutSectionName(empty.GetName()), "layout_");
}

TEST_F(GameFixture, SpriteExtCoordinatesAndRotation)
{
    SmartPtr<GameNode> parent(new GameNode("parent"));
    SmartPtr<SpriteExt> sprite(new SpriteExt(100.0f, 50.0f));
    sprite->SetSize(40.0f, 20.0f);
    // With anchor 4, the sprite's position (100, 50) is the centre of its 40 x 20 frame.
    sprite->SetAnchorPoint(4); // center
    GameNode::AddChild(sprite.Get(), parent.Get());
    state->Global("s").Set(sprite->GetLuaSelf());
    EXPECT_EQ(Number("return s:screenX()"), 100.0);
    EXPECT_EQ(Number("return s:screenY()"), 50.0);
    EXPECT_EQ(Number("return s:centerX()"), 100.0);
    EXPECT_EQ(Number("return s:centerY()"), 50.0);
    // A point at the anchor maps to the middle of the local box: 100 - 100 + 40 / 2 = 20, and 50 -
    // 50 + 20 / 2 = 10.
    EXPECT_EQ(Number("return s:localX(100, 50)"), 20.0);
    EXPECT_EQ(Number("return s:localY(100, 50)"), 10.0);
    EXPECT_EQ(Number("return s:globalX(20, 10)"), 100.0);
    EXPECT_EQ(Number("return s:globalY(20, 10)"), 50.0);
    // Arguments that are not numbers are read as 0, so the result is 0 - 100 + 20 = -80.
    EXPECT_EQ(Number("return s:localX('a', 'b')"), -80.0); // (0, 0) converted

    state->DoString("s:rotate(1.9)");
    // The argument is truncated to whole degrees (1.9 becomes 1), and the rotation is stored in
    // radians, where 1 degree is 0.017453292.
    EXPECT_NEAR(sprite->GetRotation(), 0.017453292f, 1e-7);
    state->DoString("s:rotate(-1.9) s:rotate(-1.9) s:rotate('a')");
    EXPECT_NEAR(sprite->GetRotation(), -0.017453292f, 1e-7);

    // The second clip rectangle replaces the first.
    state->DoString("s:setClipRect(1, 2, 30, 40) s:setClipRect(5, 6, 7, 8)");
    const RectangleF clip = sprite->GetClipQuad()->GetBoundingRect();
    EXPECT_EQ(clip.x, 5.0f);
    EXPECT_EQ(clip.y, 6.0f);
    EXPECT_EQ(clip.width, 7.0f);
    EXPECT_EQ(clip.height, 8.0f);

    // Dot syntax has no object: a Lua error, nothing acts.
    EXPECT_FALSE(Error("s.centerX()").empty());
}

TEST_F(GameFixture, SpriteExtHitTestFollowsVisiblePixelsAboveThreshold)
{
    SmartPtr<GameNode> parent(new GameNode("parent"));
    SmartPtr<SpriteExt> sprite(new SpriteExt(0.0f, 0.0f, AddImage("s", "line", 41, 10, 20)));
    GameNode::AddChild(sprite.Get(), parent.Get());
    state->Global("s").Set(sprite->GetLuaSelf());
    // Without a threshold, or with a threshold of 0, any point inside the quad hits.
    EXPECT_TRUE(sprite->IsInside(5, 5)); // no threshold: the quad
    state->DoString("s:setHitmaskThreshold(0)");
    EXPECT_TRUE(sprite->IsInside(5, 5));
    SmartPtr<SpriteExt> masked(new SpriteExt(0.0f, 0.0f, images["s:line"]));
    GameNode::AddChild(masked.Get(), parent.Get());
    state->Global("m").Set(masked->GetLuaSelf());
    state->DoString("m:setHitmaskThreshold(0.2)");
    // With a threshold of 0.2, only the visible column at x = 20 hits; x = 60 lies beyond the 41
    // px frame.
    EXPECT_FALSE(masked->IsInside(5, 5));
    EXPECT_TRUE(masked->IsInside(20, 5));
    EXPECT_FALSE(masked->IsInside(60, 5));
}

TEST_F(GameFixture, SpriteExtIsAFactoryClass)
{
    // The factory creates a SpriteExt only after the game factories have been registered on it.
    RegisterGameFactories(*factory);
    auto node = std::make_shared<PropertyNode>("thing", "SpriteExt");
    // The key is read in lower case, as "hitmaskthreshold".
    node->AddValue(PropertyValue::FromString("hitmaskthreshold", "0.5", true));
    SmartPtr<GameNode> made = factory->CreateNode(node);
    auto* sprite = dynamic_cast<SpriteExt*>(made.Get());
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->GetThreshold(), 0.5f);
    EXPECT_EQ(sprite->GetX(), 0.0f);
    EXPECT_FALSE(sprite->GetImage());
}
