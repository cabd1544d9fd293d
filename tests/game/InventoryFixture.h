#pragma once
// Shared by the inventory tests: a level holding objects, an inventory
// description of records, layouts of the data's property nodes and a view
// whose panel is made in the test.

#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/scene/GameNode.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/InventoryButton.h"
#include "game/InventoryBaseView.h"
#include "game/Inventory.h"
#include "game/InventoryData.h"
#include "game/Level.h"
#include "game/ShoppingList.h"
#include "tests/game/GameFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// A base view with a bare panel: the root holding "NODE_OBJECTS".
class PanelView : public InventoryBaseView
{
public:
    explicit PanelView(InventoryBase* model) : InventoryBaseView(model)
    {
        root = Ov2::SmartPtr<Ov2::GameNode>(new Ov2::GameNode("ROOT"));
        Ov2::GameNode::AddChild(new Ov2::GameNode("NODE_OBJECTS"), root.Get());
    }
};

// The panels and slots of the lists' data; null for any other name. A panel
// at (x, 500) (x 300 for the inventory, 0 for the shopping list) with
// "NODE_OBJECTS" and a 200 x 50 "SPRITE_BACKGROUND"; a slot with a 40 x 40
// "SPRITE_OBJECT" (an InventoryButton in the inventory), a "LABEL_NUM" and
// both slot backgrounds.
inline Ov2::SmartPtr<Ov2::GameNode> MakeListBlueprint(const std::string& name)
{
    if (name == "DEFAULT_INVENTORY" || name == "DEFAULT_SHOPPINGLIST") {
        Ov2::SmartPtr<Ov2::GameNode> panel(new Ov2::GameNode(name));
        panel->SetPosition(name == "DEFAULT_INVENTORY" ? 300.0f : 0.0f, 500.0f);
        Ov2::GameNode::AddChild(new Ov2::Sprite(0.0f, 0.0f, 200.0f, 50.0f), panel.Get());
        panel->GetFirstChild()->SetName("SPRITE_BACKGROUND");
        Ov2::GameNode::AddChild(new Ov2::GameNode("NODE_OBJECTS"), panel.Get());
        return panel;
    }
    if (name != "DEFAULT_INVENTORYOBJECT" && name != "DEFAULT_SHOPPINGLISTOBJECT")
        return Ov2::SmartPtr<Ov2::GameNode>();
    Ov2::SmartPtr<Ov2::GameNode> slot(new Ov2::GameNode("SLOT"));
    auto add = [&slot](Ov2::GameNode* node, const char* nodeName) {
        node->SetName(nodeName);
        Ov2::GameNode::AddChild(node, slot.Get());
    };
    add(new Ov2::Sprite(0.0f, 0.0f, 50.0f, 50.0f), "SPRITE_BACK_NORMAL");
    add(new Ov2::Sprite(0.0f, 0.0f, 50.0f, 50.0f), "SPRITE_BACK_LIGHT");
    if (name == "DEFAULT_INVENTORYOBJECT")
        add(new InventoryButton(), "SPRITE_OBJECT");
    else
        add(new Ov2::Sprite(), "SPRITE_OBJECT");
    add(new Ov2::Label(), "LABEL_NUM");
    return slot;
}

class InventoryFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        currentLevel = std::make_shared<Level>(LevelData());
        GameServices::Get().getPropertyNode = [this](const std::string& name) -> std::shared_ptr<Ov2::PropertyNode> {
            auto found = properties.find(name);
            return found == properties.end() ? nullptr : found->second;
        };
        views = std::make_shared<ViewManager>();
        ViewManager::SetInstance(views);
    }

    void TearDown() override
    {
        ViewManager::SetInstance(nullptr);
        views.reset();
        currentLevel.reset();
        GameFixture::TearDown();
    }

    // An object of the level.
    TarnwoodObject* AddLevelObject(const std::string& id)
    {
        Ov2::SmartPtr<TarnwoodObject> object(new TarnwoodObject(id));
        currentLevel->objects.Add(id, object);
        return object.Get();
    }

    // A description named "INV" with one record per name (image = name,
    // section "inventory").
    static InventoryData Description(const std::vector<std::string>& names)
    {
        InventoryData data;
        data.name = "INV";
        for (const std::string& name : names) {
            auto record = std::make_shared<ObjectLocationData>();
            record->name = name;
            record->image = name;
            record->section = "inventory";
            data.locations.Add(name, record);
        }
        return data;
    }

    // A layout property node: "slot" {x, y, w, h}, "dimensions" {w, h}.
    void AddLayout(const std::string& name, float x, float y, float w, float h, float dw, float dh,
                   bool verticalScrolling)
    {
        auto node = std::make_shared<Ov2::PropertyNode>(name, "Node");
        if (verticalScrolling)
            node->AddValue(Ov2::PropertyValue::FromString("scrolling", "vertical", true));
        auto slot = node->AddNode("slot", "Node");
        slot->AddValue(Ov2::PropertyValue::FromFloat("x", x));
        slot->AddValue(Ov2::PropertyValue::FromFloat("y", y));
        slot->AddValue(Ov2::PropertyValue::FromFloat("width", w));
        slot->AddValue(Ov2::PropertyValue::FromFloat("height", h));
        auto size = node->AddNode("dimensions", "Node");
        size->AddValue(Ov2::PropertyValue::FromFloat("width", dw));
        size->AddValue(Ov2::PropertyValue::FromFloat("height", dh));
        properties[name] = node;
    }

    // The panels and slots of MakeListBlueprint, and the hosts of the
    // panels. Layouts: one row of 50 x 50 slots in 200 x 50.
    void UseListBlueprints()
    {
        AddLayout("DEFAULT_INVENTORY", 0, 0, 50, 50, 200, 50, false);
        AddLayout("DEFAULT_SHOPPINGLIST", 0, 0, 50, 50, 200, 50, false);
        nodeInventory = new Ov2::GameNode("NODE_INVENTORY");
        Ov2::GameNode::AddChild(nodeInventory, gameScene.Get());
        nodeShoppingList = new Ov2::GameNode("NODE_SHOPPINGLIST");
        Ov2::GameNode::AddChild(nodeShoppingList, gameScene.Get());
        GameServices::Get().createObject = [this](const std::string& name) -> Ov2::SmartPtr<Ov2::GameNode> {
            ++made[name];
            return blueprints ? MakeListBlueprint(name) : Ov2::SmartPtr<Ov2::GameNode>();
        };
    }

    // Records the events that reach the views, with their object.
    class Recorder : public iView
    {
    public:
        bool IsInterested(Event&) override { return true; }
        void Update(Event& event) override
        {
            std::string line = Event::NameOf(event.GetType());
            if (Event::HasParameter(event, "object"))
                line += " " + Event::GetParameter(event, "object");
            seen.push_back(line);
        }
        std::string GetName() const override { return "RECORDER"; }
        std::vector<std::string> Take()
        {
            std::vector<std::string> taken;
            taken.swap(seen);
            return taken;
        }
        std::vector<std::string> seen;
    };

    std::shared_ptr<Level> currentLevel;
    Ov2::GameNode* nodeInventory = nullptr;
    Ov2::GameNode* nodeShoppingList = nullptr;
    std::map<std::string, int> made;
    std::shared_ptr<ViewManager> views;
    std::map<std::string, std::shared_ptr<Ov2::PropertyNode>> properties;
};

// Both lists of the level over the objects A, B, C and the group G of
// G1 .. G5 with their views, hosted and shown, and a recorder after them.
class InventoryListsFixture : public InventoryFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InventoryFixture::SetUp());
        UseListBlueprints();
        constants["INVENTORY_OBJECT_SCALE"] = "1";
        constants["SHOPPINGLIST_OBJECT_SCALE"] = "1";
        for (const char* id : {"A", "B", "C", "G", "G1", "G2", "G3", "G4", "G5"})
            AddImage("inventory", id, 40, 40);
        events = std::make_shared<EventManager>();
        EventManager::SetInstance(events);
        // The game scene's toggle button, bound when the inventory's view is made.
        auto* front = new Ov2::GameNode("NODE_UI_FRONT");
        Ov2::GameNode::AddChild(front, gameScene.Get());
        toggle = new Ov2::Button(700.0f, 550.0f);
        toggle->SetName("BUTTON_TOGGLE");
        toggle->SetImage(AddImage("ui", "TOGGLE", 50, 50));
        Ov2::GameNode::AddChild(toggle, front);
        description = std::make_shared<InventoryData>(Description({"A", "B", "C", "G", "G1", "G2", "G3", "G4", "G5"}));
        list = ShoppingList::Create(*description, currentLevel.get());
        inventory = Inventory::Create(*description, currentLevel.get());
        list->CreateView();
        inventory->CreateView();
        list->view->SetHost(nodeShoppingList);
        inventory->view->SetHost(nodeInventory);
        list->mode = 2;
        inventory->mode = 2;
        views->AddView(recorder);
        for (const auto& item : currentLevel->objects.Items())
            state->Global(item.first).Set(item.second->GetLuaSelf());
    }

    void TearDown() override
    {
        EventManager::SetInstance(nullptr);
        events.reset();
        inventory.reset();
        list.reset();
        InventoryFixture::TearDown();
    }

    TarnwoodObject* Object(const char* id) { return currentLevel->GetObject(id); }
    void Post(int type) { events->PostTypedEvent(type, "test", __FILE__, __LINE__); }
    void PostFor(int type, const char* id) { events->Post(Event::CreateForObject(type, *Object(id)), "test", "", 0); }

    std::shared_ptr<InventoryData> description;
    std::shared_ptr<EventManager> events;
    std::shared_ptr<ShoppingList> list;
    std::shared_ptr<Inventory> inventory;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    Ov2::Button* toggle = nullptr;
};

} // namespace test
