/*
 * Tests that building nodes from property trees sets node and sprite fields, replaces children,
 * resolves images and texts through scene-service hooks and starts or cancels frame animations
 * through an animator double. The fixture registers the "Sprite" and "GameNode" factories and
 * fills the process-wide SceneServices in SetUp, then restores a default SceneServices in TearDown
 * so no hook or factory leaks into other tests. Each test builds input with Node, calls
 * SetupFromProperties and checks getters or the calls FakeAnimator recorded.
 */
#include "engine/scene/GameTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <gtest/gtest.h>

#include <map>

using namespace Ov2;

namespace {

// Builds a property node of the given type holding one value per map entry, each parsed from its
// text; std::map iterates by key, so values are added in sorted key order rather than the order
// written.
std::shared_ptr<PropertyNode> Node(const std::string& type, const std::map<std::string, std::string>& values)
{
    auto node = std::make_shared<PropertyNode>("", type);
    for (const auto& [id, text] : values)
        node->AddValue(PropertyValue::FromString(id, text, true));
    return node;
}

// Animation-tree double: records what nodes ask of it.
struct FakeAnimator : iSceneAnimator
{
    void OnNodeRemoved(GameNode* node) override { removed.push_back(node); }
    std::shared_ptr<Modifier> StartFrameAnimation(Sprite&, int frameTime, int direction) override
    {
        started.push_back({frameTime, direction});
        // An opaque token: the sprite only holds and compares it.
        auto token = std::make_shared<int>(0);
        // The aliasing constructor keeps the int alive through the returned pointer, and every
        // call yields a fresh address, so a later cancel can be matched to the exact animation
        // that was started.
        return std::shared_ptr<Modifier>(token, reinterpret_cast<Modifier*>(token.get()));
    }
    void CancelModifier(const std::shared_ptr<Modifier>& modifier) override { cancelled.push_back(modifier); }

    // Each vector records its calls in arrival order, so tests can check both counts and which
    // call came first.
    std::vector<GameNode*> removed;
    std::vector<std::pair<int, int>> started;
    std::vector<std::shared_ptr<Modifier>> cancelled;
};

class PropertySetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory = std::make_shared<ObjectFactory>();
        factory->RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
        factory->RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
        animator = std::make_shared<FakeAnimator>();
        SceneServices& services = SceneServices::Get();
        services.objectFactory = factory;
        services.animationTree = animator;
        // Captures this so the hook hands out the fixture's image only for section "LEVEL" and
        // name "DOOR"; any other pair gets nullptr.
        services.getSectionImage = [this](const std::string& section, const std::string& name) {
            return section == "LEVEL" && name == "DOOR" ? image : nullptr;
        };
        // Both branches are string literals, converted to std::string on return; every key except
        // "TEXT_DOOR" yields empty text.
        services.getText = [](const std::string& key) { return key == "TEXT_DOOR" ? "Door" : ""; };
    }
    // Assigning a default SceneServices drops the factory, animator and both hooks set in SetUp.
    void TearDown() override { SceneServices::Get() = SceneServices(); }

    std::shared_ptr<ObjectFactory> factory;
    std::shared_ptr<FakeAnimator> animator;
    // Two frames of 30 by 20; a sprite showing either frame takes width 30 from it.
    std::shared_ptr<Image> image = std::make_shared<Image>(std::vector<std::shared_ptr<ImageFrame>>{
        std::make_shared<ImageFrame>(0, 0, 30, 20, 0.0f, 0.0f, nullptr, 60, 20),
        std::make_shared<ImageFrame>(30, 0, 30, 20, 0.0f, 0.0f, nullptr, 60, 20)});
};

} // namespace

TEST_F(PropertySetup, NodeKeysAndChildrenReplaceExistingChildren)
{
    SmartPtr<GameNode> node(new GameNode("old"));
    GameNode::AddChild(new GameNode("previous"), node.Get());
    auto data = Node("GameNode", {{"name", "NODE_A"}, {"tag", "#1F"}, {"x", "1.5"}, {"y", ""},
                                  {"suspended", "0"}, {"visible", "false"}});
    auto children = data->AddVector("children");
    children->Add(Node("Sprite", {{"name", "kid"}}));
    // A plain text entry among the children creates no node: the result has only "kid" followed by
    // "plain".
    children->Add(PropertyValue::FromString("loose", "text", false));
    children->Add(Node("GameNode", {{"name", "plain"}}));
    node->SetupFromProperties(data);
    EXPECT_EQ(node->GetName(), "NODE_A");
    // The tag text is read as hexadecimal: 0x1F is 31.
    EXPECT_EQ(node->GetTag(), 31);
    EXPECT_FLOAT_EQ(node->GetX(), 1.5f);
    EXPECT_TRUE(node->IsSuspended()); // any text but "" and "false"
    EXPECT_FALSE(node->IsVisible());
    EXPECT_EQ(node->FindChild("previous", false), nullptr);
    ASSERT_NE(node->FindChild("kid", false), nullptr);
    EXPECT_NE(dynamic_cast<Sprite*>(node->FindChild("kid", false)), nullptr);
    EXPECT_EQ(node->GetFirstChild()->GetNextSibling()->GetName(), "plain");
    // Null data changes nothing, so the name set above survives.
    node->SetupFromProperties(nullptr); // nothing
    EXPECT_EQ(node->GetName(), "NODE_A");
}

TEST_F(PropertySetup, SpriteKeys)
{
    SmartPtr<Sprite> sprite(new Sprite());
    sprite->SetupFromProperties(Node("Sprite", {{"width", "100"},
                                                {"height", "50"},
                                                {"alpha", "0.5"},
                                                {"color", "#80FF0000"},
                                                {"rotation", "0.25"},
                                                {"scalex", "2"},
                                                {"flip", "vertical"},
                                                {"blendmode", "multiply"},
                                                {"anchorpoint", "center"},
                                                {"pivotpointx", "3"},
                                                {"tooltip", "TEXT_DOOR"},
                                                {"command", "OPEN"},
                                                {"roundpos", "true"}}));
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 100);
    EXPECT_FLOAT_EQ(sprite->GetAlpha(), 0.5f); // "color" keeps the alpha
    EXPECT_FLOAT_EQ(sprite->GetColor().GetRed(), 1);
    EXPECT_FLOAT_EQ(sprite->GetColor().GetGreen(), 0);
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 0.25f); // radians in property files
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 2);
    // Only "scalex" was given, so the y scale keeps its default of 1.
    EXPECT_FLOAT_EQ(sprite->GetScaleY(), 1);
    EXPECT_EQ(sprite->GetFlip(), GraphicsSettings::FlipVertical);
    EXPECT_EQ(sprite->GetBlendMode(), 2);
    EXPECT_EQ(sprite->GetAnchorPoint().type, AnchorPoint::Center);
    // A centre anchor is resolved against the width of 100, giving x = 50.
    EXPECT_FLOAT_EQ(sprite->GetAnchorPoint().x, 50);
    EXPECT_EQ(sprite->GetPivotPoint().type, AnchorPoint::Custom);
    EXPECT_FLOAT_EQ(sprite->GetPivotPoint().x, 3);
    // Giving only "pivotpointx" switches the pivot to Custom and leaves y at 0.
    EXPECT_FLOAT_EQ(sprite->GetPivotPoint().y, 0);
    EXPECT_EQ(*sprite->GetTooltip(), "Door");
    EXPECT_EQ(sprite->GetCommand(), "OPEN");
    EXPECT_TRUE(sprite->GetFlags() & GraphicsSettings::RoundPos);

    // Unknown names keep what was there.
    sprite->SetupFromProperties(Node("Sprite", {{"blendmode", "glow"}, {"anchorpoint", "middle"}, {"flip", "x"}}));
    EXPECT_EQ(sprite->GetBlendMode(), 2);
    EXPECT_EQ(sprite->GetAnchorPoint().type, AnchorPoint::Center);
    EXPECT_EQ(sprite->GetFlip(), GraphicsSettings::FlipVertical);
}

TEST_F(PropertySetup, ImagesNeedTheirSectionAndFrameTimesStartAnimations)
{
    SmartPtr<Sprite> sprite(new Sprite());
    // Without a "section" key the lookup misses, so no image is set.
    sprite->SetupFromProperties(Node("Sprite", {{"image", "DOOR"}}));
    EXPECT_EQ(sprite->GetImage(), nullptr);
    sprite->SetupFromProperties(
        Node("Sprite", {{"image", "DOOR"}, {"section", "LEVEL"}, {"currentframe", "1"}, {"frametime", "80"},
                        {"framedirection", "backward"}}));
    EXPECT_EQ(sprite->GetImage(), image);
    EXPECT_EQ(sprite->GetFrame(), 1);
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 30);
    ASSERT_EQ(animator->started.size(), 1u);
    // "backward" reaches the animator as direction 1, and "sideways" below as -1.
    EXPECT_EQ(animator->started[0], std::make_pair(80, 1));
    const auto first = sprite->GetFrameAnimation();
    ASSERT_NE(first, nullptr);
    // A new frame time replaces (and cancels) the running animation.
    sprite->SetupFromProperties(Node("Sprite", {{"frametime", "40"}, {"framedirection", "sideways"}}));
    EXPECT_EQ(animator->started.back(), std::make_pair(40, -1));
    ASSERT_EQ(animator->cancelled.size(), 1u);
    EXPECT_EQ(animator->cancelled[0], first);
    // A frame time of 0 starts no animation, so the count stays at 2.
    sprite->SetupFromProperties(Node("Sprite", {{"frametime", "0"}}));
    EXPECT_EQ(animator->started.size(), 2u);
}

TEST_F(PropertySetup, DestroyedNodesAreReportedToTheAnimationTree)
{
    SmartPtr<Sprite> sprite(new Sprite());
    // The address is kept because sprite.Reset() destroys the object and clears the pointer.
    GameNode* address = sprite.Get();
    sprite->SetupFromProperties(Node("Sprite", {{"frametime", "50"}}));
    sprite.Reset();
    ASSERT_FALSE(animator->removed.empty());
    EXPECT_EQ(animator->removed.front(), address);
    // The animation started from "frametime" is cancelled once, as part of the sprite's
    // destruction.
    EXPECT_EQ(animator->cancelled.size(), 1u);
}
