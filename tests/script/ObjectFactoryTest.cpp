/*
 * Tests ObjectFactory, which keeps two separate registries keyed by type name: node factories used
 * by CreateNode and CreateNodeByType, and shared factories used by CreateShared and
 * CreateSharedByType. A node takes its type from its element, unless the type is given explicitly.
 * Unknown types give null and a message box, caught by BoxCatcher, and registering a name again
 * replaces the factory. Nodes made this way are released once their last SmartPtr goes.
 */
#include "engine/script/ObjectFactory.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

using namespace Ov2;
using test::BoxCatcher;
using test::RecordingFactory;

namespace {

// A shared factory that keeps the property it was given and returns a fresh PropertyNode, so the
// test can see what CreateShared passed on.
class RecordingSharedFactory : public SharedFactory
{
public:
    std::shared_ptr<BaseObject> CreateFromLua(const LuaVar&) override { return nullptr; }
    std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override
    {
        seen = property;
        return std::make_shared<PropertyNode>("made", "Thing");
    }
    PropertyPtr seen;
};

} // namespace

TEST(ObjectFactory, CreatesANodeThroughTheFactoryOfTheElementType)
{
    ObjectFactory factory;
    auto sprites = std::make_shared<RecordingFactory>();
    factory.RegisterFactory("Sprite", sprites);
    auto element = std::make_shared<PropertyNode>("hero", "Sprite");

    // The element's type "Sprite" selects the factory; the node takes its id from the element's
    // name and keeps the element as its description.
    SmartPtr<GameNode> node = factory.CreateNode(element);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->id, "hero");
    EXPECT_EQ(node->description, element);

    SmartPtr<GameNode> byType = factory.CreateNodeByType(element, "Sprite");
    EXPECT_TRUE(byType);
    // Both CreateNode and CreateNodeByType went through the same recording factory, so it made two
    // nodes.
    EXPECT_EQ(sprites->made.size(), 2u);
}

TEST(ObjectFactory, ReleasesNodesMadeFromTheScriptLayer)
{
    ObjectFactory factory;
    factory.RegisterFactory("Sprite", std::make_shared<RecordingFactory>());
    const int before = GameNode::alive;
    {
        SmartPtr<GameNode> node = factory.CreateNode(std::make_shared<PropertyNode>("a", "Sprite"));
        SmartPtr<GameNode> copy = node;
        // The copy shares the one node, so the live count rises by one only.
        EXPECT_EQ(GameNode::alive, before + 1);
    }
    // Dropping both pointers destroys the node, so the count returns to where it was.
    EXPECT_EQ(GameNode::alive, before);
}

TEST(ObjectFactory, ReportsAnUnknownTypeAndGivesNull)
{
    ObjectFactory factory;
    factory.RegisterFactory("Sprite", std::make_shared<RecordingFactory>());
    BoxCatcher boxes;

    // Type names are matched by case, so "sprite" finds no factory.
    EXPECT_FALSE(factory.CreateNode(std::make_shared<PropertyNode>("door", "sprite")));
    EXPECT_FALSE(factory.CreateNodeByType(nullptr, "Widget"));
    EXPECT_FALSE(factory.CreateNode(nullptr)); // no message for a null node
    EXPECT_FALSE(factory.CreateShared(std::make_shared<PropertyNode>("img", "Image")));
    EXPECT_FALSE(factory.CreateShared(nullptr));

    // Only the three calls with a non-null element or an explicit type report; the two null calls
    // stay silent.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "Type not found: sprite in door (Check: sprite)");
    EXPECT_EQ(boxes.boxes[0].caption, "");
    EXPECT_EQ(boxes.boxes[1].text, "Type not found: Widget");
    EXPECT_EQ(boxes.boxes[2].text, "Type not found: Image in img (Check: Image)");
}

TEST(ObjectFactory, ALaterRegistrationReplacesTheFactory)
{
    ObjectFactory factory;
    auto first = std::make_shared<RecordingFactory>();
    auto second = std::make_shared<RecordingFactory>();
    factory.RegisterFactory("Sprite", first);
    factory.RegisterFactory("Sprite", second);
    factory.CreateNode(std::make_shared<PropertyNode>("a", "Sprite"));
    EXPECT_TRUE(first->made.empty());
    EXPECT_EQ(second->made.size(), 1u);
}

TEST(ObjectFactory, CreatesSharedObjectsFromTheirOwnRegistry)
{
    ObjectFactory factory;
    auto sections = std::make_shared<RecordingSharedFactory>();
    factory.RegisterSharedFactory("Section", sections);
    factory.RegisterFactory("Sprite", std::make_shared<RecordingFactory>());
    BoxCatcher boxes;

    auto element = std::make_shared<PropertyNode>("level1", "Section");
    EXPECT_TRUE(factory.CreateShared(element));
    EXPECT_EQ(sections->seen, element);
    // With a null property the recording factory still returns an object, so the call succeeds.
    EXPECT_TRUE(factory.CreateSharedByType("Section", nullptr));
    // The registries are apart: a node class is no shared class.
    EXPECT_FALSE(factory.CreateShared(std::make_shared<PropertyNode>("s", "Sprite")));
    EXPECT_FALSE(factory.CreateNode(element));
    // The two cross-registry calls each add one message.
    EXPECT_EQ(boxes.boxes.size(), 2u);
}
