/*
 * Tests DataManager, which reads its listed XML files in order into value tables, property nodes,
 * setups and groups of blueprints, dialogs and scenes, and builds objects from them through an
 * ObjectFactory. The fixture wires one factory to the shared tables, to a RecordingFactory for
 * sprites, dialogs and scenes, and to a GroupFactory that expands children. Blueprint elements
 * call back into the manager. The tests cover later files overriding earlier ones, setups filling
 * in missing children, the guards against self-containing or overly deep and wide instance trees,
 * reloads, and error reporting.
 */
#include "engine/script/DataManager.h"
#include "engine/script/HighScore.h"

#include "ScriptTestSupport.h"
#include "engine/platform/Log.h"
#include "engine/script/BasicProperties.h"

#include <gtest/gtest.h>

using namespace Ov2;
using test::BoxCatcher;
using test::RecordingFactory;
using test::TempPath;
using test::WriteText;

namespace {

// Makes a node and its child nodes through the object factory, as scene
// nodes set themselves up from their descriptions.
class GroupFactory : public Factory
{
public:
    // The pointer is weak because this factory is itself registered in that ObjectFactory.
    explicit GroupFactory(std::weak_ptr<ObjectFactory> objects) : m_Objects(std::move(objects)) {}
    SmartPtr<GameNode> CreateFromLua(const LuaVar&) override { return nullptr; }
    SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) override
    {
        SmartPtr<GameNode> node(new GameNode(property->GetType(), property->GetId()));
        node->description = property;
        // The description is assumed to be a node. Each child node, and each element of a child
        // vector, goes back through the object factory, so a Blueprint element becomes an instance
        // of its entry.
        for (const PropertyPtr& child : static_cast<const PropertyNode&>(*property).GetChildren()) {
            if (child->IsNode())
                Make(child);
            else if (child->IsVector()) // a list may name one entry several times
                for (const PropertyPtr& element : static_cast<const PropertyVector&>(*child).GetElements())
                    Make(element);
        }
        return node;
    }
    void Make(const PropertyPtr& description)
    {
        // The fixture keeps the ObjectFactory alive for the whole test, so the lock succeeds. Ids
        // are recorded in creation order so tests can see what was made.
        if (SmartPtr<GameNode> made = m_Objects.lock()->CreateNode(description))
            children.push_back(made->id);
    }
    // Ids of all nodes made for children, in order, across every CreateFromProperties call until a
    // test clears it.
    std::vector<std::string> children;

private:
    std::weak_ptr<ObjectFactory> m_Objects;
};

// Holds loose values at the root, a value and a node under "properties", and the groups
// "blueprints", "dialogs" and "scenes". DOOR takes setup BASE from the second file, LOST names a
// setup that does not exist, ROOM holds an instance of CHEST, and MIRROR holds one of itself.
const char* const kFirstFile = R"(<root>
  <Integer id="SPEED">3</Integer>
  <String id="TEXT_HELLO">Hello</String>
  <!-- a comment is no entry -->
  <Node id="properties">
    <Float id="SCALE">0.5</Float>
    <Node id="DEFAULT_INVENTORY"><Node id="slot" x="1"/></Node>
  </Node>
  <Node id="blueprints">
    <Sprite id="DOOR" image="door.png" setup="BASE"/>
    <Sprite id="CHEST" x="1"/>
    <Sprite id="LOST" setup="NO_SUCH_SETUP"><Sprite id="inner" setup="BASE"/></Sprite>
    <Group id="ROOM"><Blueprint id="CHEST"/><Sprite id="lamp"/></Group>
    <Group id="MIRROR"><Blueprint id="MIRROR"/></Group>
  </Node>
  <Node id="dialogs"><Dialog id="MENU"/></Node>
  <Node id="scenes"><Scene id="TITLE"/></Node>
</root>)";

// Listed after kFirstFile, so its SPEED and CHEST replace the first file's. Its setups cover a
// plain template (BASE), one that names itself (LOOP), one whose child names it (OUTER), and a
// pair that name each other (A, B).
const char* const kSecondFile = R"(<root>
  <Integer id="SPEED">5</Integer>
  <Node id="setups">
    <Sprite id="BASE" alpha="1" image="base.png"><Node id="shadow" size="2"/></Sprite>
    <Sprite id="LOOP" setup="LOOP" a="1"/>
    <Sprite id="OUTER"><Sprite id="inner" setup="OUTER"/><Sprite id="other" b="2"/></Sprite>
    <Sprite id="A"><Sprite id="toB" setup="B"/></Sprite>
    <Sprite id="B"><Sprite id="toA" setup="A"/></Sprite>
  </Node>
  <Node id="blueprints">
    <Sprite id="CHEST" x="2"/>
  </Node>
</root>)";

class DataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objects = std::make_shared<ObjectFactory>();
        tables = std::make_shared<BasicProperties>();
        // The tables are registered first so that the value types and the Node and Vector types
        // land in them.
        BasicProperties::RegisterTypes(*objects, tables);
        sprites = std::make_shared<RecordingFactory>();
        groups = std::make_shared<GroupFactory>(objects);
        for (const char* type : {"Sprite", "Dialog", "Scene"})
            objects->RegisterFactory(type, sprites);
        objects->RegisterFactory("Group", groups);
        data = std::make_shared<DataManager>(objects);
        std::weak_ptr<DataManager> weakData = data;
        // The Blueprint factory reaches the manager through a weak pointer, so it does not keep
        // the manager alive from inside the manager's own factory.
        objects->RegisterFactory("Blueprint",
                                 std::make_shared<Blueprint::_Factory>([weakData] { return weakData.lock(); }));

        // Both files go to temporary paths and are listed in this order; Reload reads them in list
        // order, which is why the second file's values win.
        first = TempPath("data1.xml");
        second = TempPath("data2.xml");
        WriteText(first, kFirstFile);
        WriteText(second, kSecondFile);
        data->GetFiles().PushBack(first);
        data->GetFiles().PushBack(second);
    }

    // Gives the description that made the node, or null when no node was made, so a failed
    // creation fails the test's check rather than crashing.
    std::shared_ptr<PropertyNode> Description(const SmartPtr<GameNode>& node)
    {
        return node ? std::static_pointer_cast<PropertyNode>(node->description) : nullptr;
    }

    std::shared_ptr<ObjectFactory> objects;
    std::shared_ptr<BasicProperties> tables;
    std::shared_ptr<RecordingFactory> sprites;
    std::shared_ptr<GroupFactory> groups;
    std::shared_ptr<DataManager> data;
    std::string first;
    std::string second;
};

} // namespace

TEST_F(DataManagerTest, FillsTheValueTablesFromLooseValuesAndProperties)
{
    BoxCatcher boxes;
    data->Reload();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(tables->Integer()["SPEED"], 5); // the later file wins
    EXPECT_EQ(tables->getString("TEXT_HELLO"), "Hello");
    EXPECT_FLOAT_EQ(tables->Float()["SCALE"], 0.5f);
    // A node under "properties" is filed in the Node table as well as being served by
    // GetPropertyNode.
    EXPECT_TRUE(tables->Node()["DEFAULT_INVENTORY"]);

    auto layout = data->GetPropertyNode("DEFAULT_INVENTORY");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->GetNode("slot")->GetString("x"), "1");
    EXPECT_FALSE(data->GetPropertyNode("SCALE")); // a value, not a node
    EXPECT_FALSE(data->GetPropertyNode("MISSING"));
}

TEST_F(DataManagerTest, CreatesObjectsFromTheirGroupsByName)
{
    data->Reload();
    EXPECT_EQ(Description(data->CreateObject("CHEST"))->GetString("x"), "2"); // the later file wins
    EXPECT_TRUE(data->CreateDialog("MENU"));
    // Each group is searched on its own: MENU is a dialog, so CreateScene finds nothing, and
    // GetBlueprint does not see scenes.
    EXPECT_FALSE(data->CreateScene("MENU"));
    EXPECT_TRUE(data->CreateScene("TITLE"));
    EXPECT_FALSE(data->CreateObject("NOTHING"));
    EXPECT_FALSE(data->CreateObject(nullptr));
    EXPECT_NE(data->GetBlueprint("DOOR"), nullptr);
    EXPECT_EQ(data->GetBlueprint("TITLE"), nullptr);

    // A setup serves as a template too.
    EXPECT_EQ(Description(data->CreateObject("BASE"))->GetString("image"), "base.png");
}

TEST_F(DataManagerTest, SetupsFromLaterFilesFillInWhatANodeLacks)
{
    data->Reload();
    // DOOR keeps its own image and takes from BASE only what it lacks: alpha and the shadow node.
    PropertyNode* door = data->GetBlueprint("DOOR");
    ASSERT_TRUE(door);
    EXPECT_EQ(door->GetString("image"), "door.png");
    EXPECT_EQ(door->GetString("alpha"), "1");
    EXPECT_EQ(door->GetNode("shadow"), data->FindSetup("BASE")->GetNode("shadow")); // shared, not copied
    // Lookups no longer see the setup value, but it keeps its place among the children.
    EXPECT_FALSE(door->HasChild("setup"));
    EXPECT_EQ(door->GetChildren()[0]->GetId(), "image"); // still in the order, so still saved
    EXPECT_EQ(door->GetChildren()[1]->GetId(), "setup");
    // A setup value given after that is the one that a removal takes.
    const int children = door->GetChildren().Size();
    door->AddValue(PropertyValue::FromString("setup", "OTHER", true));
    door->Remove("setup");
    // The count is unchanged and the original setup is still second, so Remove dropped the value
    // added later.
    EXPECT_EQ(door->GetChildren().Size(), children);
    EXPECT_EQ(door->GetChildren()[1]->GetId(), "setup");
    for (const PropertyPtr& child : door->GetChildren())
        EXPECT_NE(child->ToString(), "OTHER");

    // An unknown setup stops there: the node's children are left as they are.
    PropertyNode* lost = data->GetBlueprint("LOST");
    ASSERT_TRUE(lost);
    // The unknown setup's value is hidden as an applied one would be, but "inner" keeps its own
    // setup unapplied and gains nothing from BASE.
    EXPECT_FALSE(lost->HasChild("setup"));
    EXPECT_TRUE(lost->GetNode("inner")->HasChild("setup"));
    EXPECT_FALSE(lost->GetNode("inner")->HasChild("alpha"));
}

TEST_F(DataManagerTest, SetupsThatReferToThemselvesMakeNoCycle)
{
    data->Reload();
    // LOOP names itself; it keeps its own values and takes nothing from itself.
    PropertyNode* loop = data->FindSetup("LOOP");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->GetString("a"), "1");

    PropertyNode* outer = data->FindSetup("OUTER");
    ASSERT_TRUE(outer);
    // "inner" names OUTER, so it shares OUTER's "other" node but does not take "inner", which
    // would make it contain itself.
    auto inner = outer->GetNode("inner");
    EXPECT_FALSE(inner->HasChild("inner"));
    EXPECT_EQ(inner->GetNode("other"), outer->GetNode("other"));

    PropertyNode* a = data->FindSetup("A");
    PropertyNode* b = data->FindSetup("B");
    ASSERT_TRUE(a && b);
    // A and B name each other; at most one of the two directions is followed.
    EXPECT_FALSE(a->Reaches(b) && b->Reaches(a));
}

TEST_F(DataManagerTest, BlueprintElementsStandForInstancesAndMayNotContainThemselves)
{
    data->Reload();
    // ROOM's Blueprint element makes a CHEST instance, and its Sprite child "lamp" is made
    // directly.
    SmartPtr<GameNode> room = data->CreateObject("ROOM");
    ASSERT_TRUE(room);
    EXPECT_EQ(groups->children, (std::vector<std::string>{"CHEST", "lamp"}));

    groups->children.clear();
    // While MIRROR is being made, its own Blueprint element is refused, so no child is recorded;
    // the object itself is still made.
    EXPECT_TRUE(data->CreateObject("MIRROR"));
    EXPECT_TRUE(groups->children.empty());
    EXPECT_TRUE(data->CreateObject("MIRROR")); // the guard is released afterwards
}

TEST_F(DataManagerTest, AChainOfInstancesEndsAtASafeDepth)
{
    // Blueprint LINKi holds an instance of LINKi+1, a chain far longer than
    // the native stack could follow.
    std::string text = "<root><Node id=\"blueprints\">";
    const int length = 100000;
    for (int i = 0; i < length; ++i)
        text += "<Group id=\"LINK" + std::to_string(i) + "\"><Blueprint id=\"LINK" + std::to_string(i + 1) +
                "\"/></Group>";
    text += "</Node></root>";
    WriteText(first, text);
    data->GetFiles().Clear();
    data->GetFiles().PushBack(first);
    data->Reload();

    std::vector<std::string> lines;
    // Log lines are captured only around the creation, and the previous sink is restored before
    // the checks.
    const Platform::LogSink previous = Platform::SetLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(data->CreateObject("LINK0"));
    Platform::SetLogSink(previous);
    EXPECT_EQ(groups->children.size(), 63u); // every level but the one turned away
    ASSERT_EQ(lines.size(), 1u);
    // LINK0 through LINK63 form 64 nested levels; LINK64 would be the 65th and is refused with
    // this single message.
    EXPECT_EQ(lines[0], "The data entry 'LINK64' is nested too deeply in instances of other entries.\n");
    EXPECT_TRUE(data->CreateObject("LINK99000")); // the count is released afterwards
}

TEST_F(DataManagerTest, EntriesThatEachHoldTheNextTwiceMakeNoMoreThanTheCap)
{
    // LEVELi holds two instances of LEVELi+1: 2^40 instances uncapped.
    std::string text = "<root><Node id=\"blueprints\">";
    for (int i = 0; i < 40; ++i)
        text += "<Group id=\"LEVEL" + std::to_string(i) + "\"><Vector id=\"children\"><Blueprint id=\"LEVEL" +
                std::to_string(i + 1) + "\"/><Blueprint id=\"LEVEL" + std::to_string(i + 1) + "\"/></Vector></Group>";
    text += "</Node></root>";
    WriteText(first, text);
    data->GetFiles().Clear();
    data->GetFiles().PushBack(first);
    data->Reload();

    std::vector<std::string> lines;
    const Platform::LogSink previous = Platform::SetLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(data->CreateObject("LEVEL0"));
    Platform::SetLogSink(previous);
    // 40 levels of doubling would give 2^40 instances; creation stops at 20000 children, logs one
    // message, and still returns the top object.
    EXPECT_EQ(groups->children.size(), 20000u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("at most 20000 instances"), std::string::npos) << lines[0];

    // The count starts again with the next object.
    groups->children.clear();
    // Worked through: LEVEL30 makes 2 LEVEL31, which make 4 LEVEL32, and so on up to 512 LEVEL39,
    // giving 2+4+…+512 = 1022.
    EXPECT_TRUE(data->CreateObject("LEVEL30"));
    EXPECT_EQ(groups->children.size(), (1u << 10) - 2); // LEVEL31 to LEVEL39; LEVEL40 is none
}

TEST_F(DataManagerTest, AReloadRebuildsTheGroupsButKeepsSetups)
{
    data->Reload();
    // The new list holds a single file with one blueprint and no setups.
    WriteText(first, "<root><Node id='blueprints'><Sprite id='NEW'/></Node></root>");
    data->GetFiles().Clear();
    data->GetFiles().PushBack(first);
    data->Reload();
    EXPECT_FALSE(data->CreateObject("CHEST"));
    EXPECT_FALSE(data->CreateDialog("MENU"));
    EXPECT_TRUE(data->CreateObject("NEW"));
    // Setups from earlier loads survive a reload whose files name none, while the property nodes
    // are rebuilt and DEFAULT_INVENTORY is gone.
    EXPECT_TRUE(data->FindSetup("BASE"));
    EXPECT_FALSE(data->GetPropertyNode("DEFAULT_INVENTORY"));
    EXPECT_EQ(tables->Integer()["SPEED"], 5); // the tables are never emptied
}

TEST_F(DataManagerTest, ReportsUnknownClassesAndBrokenFilesAndGoesOn)
{
    // An entry of a class made by a shared factory is known, not reported.
    objects->RegisterSharedFactory("Tip", std::make_shared<HighScoreEntry::_Factory>());
    const std::string broken = TempPath("broken-data.xml");
    const std::string unknown = TempPath("unknown-data.xml");
    // The root element is never closed, so parsing fails and the file is reported under the
    // caption checked below.
    WriteText(broken, "<root><Integer id='X'>1</Integer>");
    // Widget sits at the root, Gadget in "setups" and Gizmo in "properties". Tip appears in two
    // places but has a shared factory, so it is not reported.
    WriteText(unknown, "<root><Widget id='w'/><Node id='setups'><Gadget id='g'/><Tip id='t'/></Node>"
                       "<Node id='properties'><Gizmo id='p'/><Tip id='q'/></Node></root>");
    data->GetFiles().PushBack(broken);
    data->GetFiles().PushBack(unknown);
    data->GetFiles().PushBack(TempPath("absent-data.xml"));

    BoxCatcher boxes;
    data->Reload();
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes)
        texts.push_back(box.text);
    // The boxes appear in file order: the broken file, the absent file (whose box text is its
    // path), then one per unknown type.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(boxes.boxes[0].caption, "Error loading XML file.");
    EXPECT_EQ(texts[1], TempPath("absent-data.xml"));
    EXPECT_EQ(texts[2], "Type not found: Widget in w (Check: Widget)");
    EXPECT_EQ(texts[3], "Type not found: Gadget in g (Check: Gadget)");
    EXPECT_EQ(texts[4], "Type not found: Gizmo in p (Check: Gizmo)");
    EXPECT_TRUE(data->CreateObject("CHEST")); // the good files still count
}

TEST(DataManager, WorksWithoutAnObjectFactory)
{
    auto data = std::make_shared<DataManager>(nullptr);
    const std::string file = TempPath("nofactory.xml");
    WriteText(file, kSecondFile);
    data->GetFiles().PushBack(file);
    data->Reload();
    EXPECT_TRUE(data->FindSetup("BASE"));
    EXPECT_TRUE(data->GetBlueprint("CHEST"));
    // Without a factory, files are still read, so the setup and blueprint exist, but nothing can
    // be created.
    EXPECT_FALSE(data->CreateObject("CHEST"));
}

TEST(DataManager, SetupsNeverNestTheDataDeeperThanAFileMay)
{
    // Each setup is a chain of 450 nodes whose last node takes the next
    // setup: applied in full they would nest 90000 levels deep.
    std::string text = "<root><Node id='setups'>";
    const int setups = 200;
    const int length = 450;
    // 200 setups of 450 nested nodes each; the "last" node of each setup takes the next setup.
    for (int s = 0; s < setups; ++s)
    {
        text += "<Node id='S" + std::to_string(s) + "'>";
        for (int i = 0; i < length; ++i)
            text += "<Node id='n'>";
        if (s + 1 < setups)
            text += "<Node id='last' setup='S" + std::to_string(s + 1) + "'/>";
        for (int i = 0; i < length; ++i)
            text += "</Node>";
        text += "</Node>";
    }
    text += "</Node></root>";
    const std::string file = TempPath("deep-setups.xml");
    WriteText(file, text);

    std::vector<std::string> lines;
    const Platform::LogSink previous = Platform::SetLogSink([&](const std::string& line) { lines.push_back(line); });
    auto data = std::make_shared<DataManager>(nullptr);
    data->GetFiles().PushBack(file);
    data->Reload();
    Platform::SetLogSink(previous);

    // S0 takes in S1 (905 levels deep from the file's root); S1's own "last"
    // would reach beyond 1000 levels there and stays without S2.
    auto levels = [](const PropertyNode* node) {
        // Counts nodes down the chain, following "n" while there is one and "last" after that.
        int count = 0;
        for (; node; node = node->GetNode(node->HasChild("n") ? "n" : "last").get())
            ++count;
        return count;
    };
    // Worked through: S0 (1) plus its 450 "n" plus "last" (1), then S1's 450 "n" plus S1's "last"
    // (1), which gives 903 = 2*450+3.
    EXPECT_EQ(levels(data->FindSetup("S0")), 2 * length + 3);
    EXPECT_FALSE(lines.empty());
    // The first message names S2, the setup that was left out at the depth bound.
    EXPECT_EQ(lines[0], "The setup 'S2' of 'last' nests too deeply: its parts that would lie deeper than 1000 "
                        "levels are left out.\n");
}

TEST(DataManager, AppliesSetupsSharedManyTimesOverInOnePass)
{
    // Every setup holds two nodes that take the next setup: walking every
    // path through the shared nodes would take 2^24 steps.
    std::string text = "<root><Node id='setups'>";
    const int levels = 24;
    for (int i = 0; i < levels; ++i)
    {
        const std::string next = "S" + std::to_string(i + 1);
        text += "<Node id='S" + std::to_string(i) + "'>";
        if (i + 1 < levels)
            text += "<Node id='a' setup='" + next + "'/><Node id='b' setup='" + next + "'/>";
        // Every setup also holds "shade", whose setup is unknown, with a "deep" node below it that
        // names the last setup.
        text += "<Node id='shade' setup='MISSING'><Node id='deep' setup='S" + std::to_string(levels - 1) + "'/></Node>";
        text += "</Node>";
    }
    text += "</Node></root>";
    const std::string file = TempPath("shared-setups.xml");
    WriteText(file, text);

    auto data = std::make_shared<DataManager>(nullptr);
    data->GetFiles().PushBack(file);
    data->Reload();
    PropertyNode* node = data->FindSetup("S0");
    // The walk alternates between "a" and "b" down 23 levels; each node reached holds "shade", so
    // the setups were applied along the whole chain.
    for (int i = 1; i < levels && node; ++i)
    {
        node = node->GetNode(i % 2 ? "a" : "b").get();
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->HasChild("shade"));
    }
    // Below a node whose setup is unknown nothing is applied.
    EXPECT_TRUE(data->FindSetup("S0")->GetNode("shade")->GetNode("deep")->HasChild("setup"));
}
