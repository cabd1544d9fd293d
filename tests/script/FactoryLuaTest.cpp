// The object factory and the text tables as scripts reach them.
#include "engine/script/BasicProperties.h"
#include "engine/script/ObjectFactory.h"

#include "LuaTestSupport.h"
#include "ScriptTestSupport.h"

using namespace Ov2;
using test::BoxCatcher;
using test::RecordingFactory;

namespace {

// Counts Lua creations and answers each with a new node of type "Thing"; from properties it makes
// nothing.
class CountingSharedFactory : public SharedFactory
{
public:
    std::shared_ptr<BaseObject> CreateFromLua(const LuaVar&) override
    {
        ++made;
        return std::make_shared<PropertyNode>("lua", "Thing");
    }
    std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr&) override { return nullptr; }
    int made = 0;
};

class FactoryLuaTest : public LuaTest
{
protected:
    // Sprite and Button get separate RecordingFactory instances so each test can count which one a
    // table reached; Sound is registered as a shared factory.
    void SetUp() override
    {
        LuaTest::SetUp();
        sprites = std::make_shared<RecordingFactory>();
        buttons = std::make_shared<RecordingFactory>();
        sounds = std::make_shared<CountingSharedFactory>();
        factory.RegisterFactory("Sprite", sprites);
        factory.RegisterFactory("Button", buttons);
        factory.RegisterSharedFactory("Sound", sounds);
    }

    ObjectFactory factory;
    std::shared_ptr<RecordingFactory> sprites;
    std::shared_ptr<RecordingFactory> buttons;
    std::shared_ptr<CountingSharedFactory> sounds;
};

} // namespace

TEST_F(FactoryLuaTest, ANodeTableNamesItsClassOrIsASprite)
{
    BoxCatcher boxes;
    // Worked through: {x = 1}, {class = 7} and the plain string go to Sprite (3); {class =
    // 'Button'} and the explicit Button call go to Button (2).
    EXPECT_TRUE(factory.CreateNodeFromLua(Run("return {x = 1}")));
    EXPECT_TRUE(factory.CreateNodeFromLua(Run("return {class = 7}"))); // not a string: absent
    EXPECT_TRUE(factory.CreateNodeFromLua(Run("return {class = 'Button'}")));
    EXPECT_TRUE(factory.CreateNodeFromLua(Run("return 'not a table'")));
    EXPECT_TRUE(factory.CreateNodeByTypeFromLua("Button", Run("return {}")));
    EXPECT_EQ(sprites->made.size(), 3u);
    EXPECT_EQ(buttons->made.size(), 2u);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FactoryLuaTest, AnUnknownClassIsReportedWithTheTable)
{
    BoxCatcher boxes;
    // The box text gives the class and a dump of the table; the caption is left empty.
    EXPECT_FALSE(factory.CreateNodeFromLua(Run("return {class = 'Widget'}")));
    EXPECT_FALSE(factory.CreateSharedFromLua(Run("return {class = 'Image'}")));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "Type not found: Widget in Lua {\n\t\"class\" = \"Widget\"\n}\n");
    EXPECT_EQ(boxes.boxes[0].caption, "");
    EXPECT_EQ(boxes.boxes[1].text, "Type not found: Image in Lua {\n\t\"class\" = \"Image\"\n}\n");
}

TEST_F(FactoryLuaTest, ASharedTableWithoutClassMakesNothingSilently)
{
    BoxCatcher boxes;
    // A shared table with no string class, with class false, or an empty LuaVar yields null
    // without a box, whereas node tables fall back to Sprite.
    EXPECT_FALSE(factory.CreateSharedFromLua(Run("return {file = 'a.ogg'}")));
    EXPECT_FALSE(factory.CreateSharedFromLua(Run("return {class = false}")));
    EXPECT_FALSE(factory.CreateSharedFromLua(LuaVar()));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(factory.CreateSharedFromLua(Run("return {class = 'Sound'}")));
    EXPECT_TRUE(factory.CreateSharedByTypeFromLua("Sound", Run("return {}")));
    // One count for the class-named table and one for the call given a type.
    EXPECT_EQ(sounds->made, 2);
}

TEST_F(FactoryLuaTest, ScriptsLookTextsUpWhileTheTablesLive)
{
    auto tables = std::make_shared<BasicProperties>();
    tables->String()["A"] = "x";
    tables->String()["B_WIN"] = "y";
    LuaVar ovx = Run("ovx = ovx or {}; return ovx");
    // Installs getString and hasString on ovx. They use the same "_WIN" fallback as the C++
    // lookup.
    BasicProperties::BindToLua(tables, ovx);

    EXPECT_EQ(Run("return ovx.getString('A')").ToString(), "x");
    EXPECT_EQ(Run("return ovx.getString('B')").ToString(), "y");
    EXPECT_TRUE(Run("return ovx.hasString('A')").ToBool());
    EXPECT_FALSE(Run("return ovx.hasString('B')").ToBool());
    // Called with no argument, getString returns an empty text.
    EXPECT_TRUE(Run("return ovx.getString() == ''").ToBool());

    // Once the tables are released, both functions return nil, so binding them does not keep the
    // tables alive.
    tables.reset();
    EXPECT_TRUE(Run("return ovx.getString('A') == nil").ToBool());
    EXPECT_TRUE(Run("return ovx.hasString('A') == nil").ToBool());
}
