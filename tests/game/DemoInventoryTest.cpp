// The demo inventory through its data: the list, the constants, the panels
// and slots of the blueprints and the grid of the property nodes.
#include "engine/core/app/ClassRegistration.h"
#include "engine/gui/Label.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/PropertyStore.h"
#include "game/Game.h"
#include "game/InventoryButton.h"
#include "game/SpriteExt.h"
#include "tests/game/InventoryFixture.h"

#include <set>

using namespace Ov2;

namespace test {
namespace {

// Loads the real game data for the demo inventory on top of InventoryFixture: the constants, the
// object factories, inventory.xml, and a Game that reads its inventory list. The service hooks
// installed here capture this, so they are tied to the fixture's lifetime.
class DemoInventoryTest : public InventoryFixture
{
protected:
    void SetUp() override
    {
        // Setup stops on a fatal failure in the base so it never goes on with a half-built
        // fixture.
        ASSERT_NO_FATAL_FAILURE(InventoryFixture::SetUp());
        PropertyStore table;
        ASSERT_TRUE(table.LoadFile("properties/constants.xml", 1));
        tables = std::make_shared<BasicProperties>();
        for (const PropertyPtr& child : table.GetChildren())
            tables->CreateFromProperties(child);
        // Game constant lookups go through this table; the tests below query it through
        // ConstantFloat and ConstantInt.
        GameServices::Get().getConstant = GameServices::ConstantTable(tables);

        // The data manager supplier given here returns an empty pointer; the DataManager is made a
        // few lines later from the same factory.
        RegisterEngineClasses(factory, [] { return std::shared_ptr<DataManager>(); }, nullptr);
        RegisterGameFactories(*factory);
        factory->RegisterFactory("InventoryButton", std::make_shared<InventoryButton::_Factory>());
        data = std::make_shared<DataManager>(factory);
        data->GetFiles().PushBack("properties/inventory.xml");
        data->Load();
        GameServices::Get().getPropertyNode = [this](const std::string& name) { return data->GetPropertyNode(name); };
        GameServices::Get().createObject = [this](const std::string& name) { return data->CreateObject(name.c_str()); };

        game = std::make_shared<Game>(data, tables);
        // Fills the static list that Game::InventoryList() returns; both tests read INVENTORY_DEMO
        // from it.
        game->LoadInventoryList();
    }

    void TearDown() override
    {
        // The inventory list is static, so it is cleared here, or its entries would outlive this
        // fixture and leak into later tests.
        Game::InventoryList().Clear();
        // The members are released in the reverse order of their creation before the base fixture
        // is torn down.
        game.reset();
        data.reset();
        tables.reset();
        InventoryFixture::TearDown();
    }

    std::shared_ptr<BasicProperties> tables;
    std::shared_ptr<DataManager> data;
    std::shared_ptr<Game> game;
};

TEST_F(DemoInventoryTest, TheDemoInventoryListsObjectsOfTheRoomsWithPicturesOfItsSection)
{
    std::shared_ptr<InventoryData> demo = Game::InventoryList().Get("INVENTORY_DEMO");
    ASSERT_TRUE(demo);
    std::vector<std::string> names;
    for (const auto& item : demo->locations.Items())
        names.push_back(item.first);
    // The expected order is the order of the data's locations, so reordering the XML entries
    // changes this test.
    EXPECT_EQ(names, (std::vector<std::string>{"objectKey", "objectDeskDoor", "objectCandleGroup", "objectCandlePart1",
                                               "objectCandlePart2", "objectLetter"}));

    // The first demo rooms, which the demo inventory serves.
    std::set<std::string> roomObjects;
    // Every demo item must belong to one of these rooms; the objects of each room are only
    // collected and are not all required.
    for (const char* name : {"layoutHall.xml", "layoutDesk.xml", "layoutClock.xml"}) {
        PropertyStore file;
        ASSERT_TRUE(file.LoadFile(std::string("layouts/") + name, 1)) << name;
        LayoutData layout(file.GetNode("layout"));
        for (const auto& item : layout.GetObjects().Items())
            roomObjects.insert(item.first);
    }
    std::set<std::string> pictures;
    PropertyStore resources;
    ASSERT_TRUE(resources.LoadFile("properties/resources.xml", 1));
    for (const PropertyPtr& section : resources.GetVector("Sections")->GetElements()) {
        auto node = std::static_pointer_cast<PropertyNode>(section);
        // Only the section named inventory supplies pictures, and the ids of its children are the
        // image names.
        if (node->GetString("name") == "inventory")
            for (const PropertyPtr& image : node->GetChildren())
                pictures.insert(image->GetId());
    }
    for (const auto& item : demo->locations.Items()) {
        EXPECT_TRUE(roomObjects.count(item.first)) << item.first;
        EXPECT_EQ(item.second->section, "inventory") << item.first;
        EXPECT_TRUE(pictures.count(item.second->image)) << item.first;
    }
    // The panel and slot art that the views use must live in the same section as the item
    // pictures.
    for (const char* art : {"list_panel", "slot_normal", "slot_light"})
        EXPECT_TRUE(pictures.count(art)) << art;

    // The scales and speeds must be positive; the delays below are integers and are checked the
    // same way.
    for (const char* key : {"INVENTORY_OBJECT_SCALE", "SHOPPINGLIST_OBJECT_SCALE", "INVENTORY_SCROLL_SPEED",
                            "INVENTORY_OPENCLOSE_SPEED", "INVENTORY_SCROLLITEM_SPEED"})
        EXPECT_GT(GameServices::ConstantFloat(key), 0.0f) << key;
    for (const char* key : {"INVENTORY_ANIMPOI_OPEN_DELAY", "INVENTORY_ANIMPOI_CLOSE_DELAY", "DIALOG_FADE_TIME"})
        EXPECT_GT(GameServices::ConstantInt(key), 0) << key;
}

TEST_F(DemoInventoryTest, ThePanelsAndSlotsOfTheData)
{
    std::shared_ptr<InventoryData> demo = Game::InventoryList().Get("INVENTORY_DEMO");
    ASSERT_TRUE(demo);
    // The list and the inventory are both built from the same INVENTORY_DEMO data in the current
    // level.
    std::shared_ptr<ShoppingList> list = ShoppingList::Create(*demo, currentLevel.get());
    std::shared_ptr<Inventory> inventory = Inventory::Create(*demo, currentLevel.get());
    list->CreateView();
    inventory->CreateView();
    // The open position lies 100 units above the closed one.
    EXPECT_FLOAT_EQ(inventory->closedY, 768.0f);
    EXPECT_FLOAT_EQ(inventory->openY, 668.0f);

    // The same checks run for both models through their shared base class.
    for (InventoryBase* model : {static_cast<InventoryBase*>(list.get()), static_cast<InventoryBase*>(inventory.get())}) {
        InventoryBaseView& view = *model->view;
        SCOPED_TRACE(view.GetName());
        ASSERT_NE(view.GetRoot(), nullptr);
        EXPECT_TRUE(view.HasBackground());
        ASSERT_NE(view.GetObjectsNode(), nullptr);
        EXPECT_EQ(view.GetRowCount(), 1);
        // Each view shows one row of seven visible slots, and slot 1 starts at x 140.
        EXPECT_EQ(view.GetVisibleSlotCount(), 7);
        EXPECT_FLOAT_EQ(view.GetSlotX(1), 140.0f);

        TarnwoodObject* key = currentLevel->GetObject("objectKey");
        model->AddObject(key, false);
        // With mode set to 2, the view update event builds the key's slot, which the following
        // checks need.
        model->mode = 2;
        view.Update(*Event::Create(EVENT_VIEW_UPDATE));
        ASSERT_NE(view.GetSlot(*key), nullptr);
        EXPECT_TRUE(view.HasSlotBackNormal(*key));
        EXPECT_TRUE(view.HasSlotBackLight(*key));
        EXPECT_TRUE(view.HasSlotCountLabel(*key));
        ASSERT_TRUE(view.HasSlotObjectSprite(*key));
        // Only the inventory puts an InventoryButton in the slot; the shopping list's sprite must
        // not be one.
        EXPECT_EQ(dynamic_cast<InventoryButton*>(view.GetSlotObjectSprite(*key)) != nullptr,
                  model == inventory.get());
    }
}

} // namespace
} // namespace test
