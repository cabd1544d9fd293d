// One "EVENT_OBJECT_STATESWITCHED" through the game's event bus on a level
// with 200 objects in the inventory and 200 in the shopping list: the level,
// both models and both views (their full update pass over the slots). The
// time column is the time per event.
#include "engine/gui/Label.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/Inventory.h"
#include "game/InventoryButton.h"
#include "game/InventoryController.h"
#include "game/InventoryData.h"
#include "game/Level.h"
#include "game/ShoppingList.h"
#include "game/TarnwoodObject.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace Ov2;

namespace {

// Objects per list: 400 objects in all, with the first 200 found and the last 200 active.
constexpr int kPerList = 200;

// One 50 x 50 slot at the origin, inside a 400 x 50 area.
std::shared_ptr<PropertyNode> ListLayout(const std::string& name)
{
    auto node = std::make_shared<PropertyNode>(name, "Node");
    auto slot = node->AddNode("slot", "Node");
    slot->AddValue(PropertyValue::FromFloat("x", 0));
    slot->AddValue(PropertyValue::FromFloat("y", 0));
    slot->AddValue(PropertyValue::FromFloat("width", 50));
    slot->AddValue(PropertyValue::FromFloat("height", 50));
    auto size = node->AddNode("dimensions", "Node");
    size->AddValue(PropertyValue::FromFloat("width", 400));
    size->AddValue(PropertyValue::FromFloat("height", 50));
    return node;
}

// Stands in for createObject. The two panel names get a background sprite and an empty
// NODE_OBJECTS; the two slot names get a SLOT with four named children; any other name gets an
// empty pointer.
SmartPtr<GameNode> MakeBlueprint(const std::string& name)
{
    if (name == "DEFAULT_INVENTORY" || name == "DEFAULT_SHOPPINGLIST") {
        SmartPtr<GameNode> panel(new GameNode(name));
        auto* background = new Sprite(0.0f, 0.0f, 400.0f, 50.0f);
        background->SetName("SPRITE_BACKGROUND");
        GameNode::AddChild(background, panel.Get());
        GameNode::AddChild(new GameNode("NODE_OBJECTS"), panel.Get());
        return panel;
    }
    if (name != "DEFAULT_INVENTORYOBJECT" && name != "DEFAULT_SHOPPINGLISTOBJECT")
        return SmartPtr<GameNode>();
    SmartPtr<GameNode> slot(new GameNode("SLOT"));
    auto add = [&slot](GameNode* node, const char* nodeName) {
        node->SetName(nodeName);
        GameNode::AddChild(node, slot.Get());
    };
    add(new Sprite(0.0f, 0.0f, 50.0f, 50.0f), "SPRITE_BACK_NORMAL");
    add(new Sprite(0.0f, 0.0f, 50.0f, 50.0f), "SPRITE_BACK_LIGHT");
    // Only inventory slots show their object through an InventoryButton; shopping-list slots use a
    // plain Sprite.
    if (name == "DEFAULT_INVENTORYOBJECT")
        add(new InventoryButton(), "SPRITE_OBJECT");
    else
        add(new Sprite(), "SPRITE_OBJECT");
    add(new Label(), "LABEL_NUM");
    return slot;
}

void BM_StateSwitchedThroughBusAndViews(benchmark::State& state)
{
    // getGameScene returns this node, whose three children carry the names given below.
    SmartPtr<GameNode> scene(new GameNode("SCENE_GAME"));
    for (const char* name : {"NODE_INVENTORY", "NODE_SHOPPINGLIST", "NODE_FLOATERS"})
        GameNode::AddChild(new GameNode(name), scene.Get());
    std::map<std::string, std::shared_ptr<PropertyNode>> layouts = {
        {"DEFAULT_INVENTORY", ListLayout("DEFAULT_INVENTORY")},
        {"DEFAULT_SHOPPINGLIST", ListLayout("DEFAULT_SHOPPINGLIST")}};
    GameServices& services = GameServices::Get();
    // These lambdas capture locals by reference, so the services are reset before the function
    // returns.
    services.getGameScene = [&scene] { return scene.Get(); };
    services.createObject = &MakeBlueprint;
    services.getPropertyNode = [&layouts](const std::string& name) -> std::shared_ptr<PropertyNode> {
        auto found = layouts.find(name);
        return found == layouts.end() ? nullptr : found->second;
    };

    // The event, view and game singletons are set, in that order, before the level is created from
    // the single LevelData added next.
    const auto events = std::make_shared<EventManager>();
    EventManager::SetInstance(events);
    ViewManager::SetInstance(std::make_shared<ViewManager>());
    Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
    Game::LevelList().PushBack(std::make_shared<LevelData>());
    Game::GetInstance()->CreateLevel(0);
    Level& level = *Game::GetCurrentLevel();

    InventoryData description;
    description.name = "INV";
    std::vector<TarnwoodObject*> objects;
    // Every object goes both into the level and into the one description that both lists are
    // created from, each record with section "inventory".
    for (int i = 0; i < 2 * kPerList; ++i) {
        const std::string id = "object" + std::to_string(i);
        SmartPtr<TarnwoodObject> object(new TarnwoodObject(id));
        level.objects.Add(id, object);
        objects.push_back(object.Get());
        auto record = std::make_shared<ObjectLocationData>();
        record->name = id;
        record->section = "inventory";
        description.locations.Add(id, record);
    }
    level.shoppingList = ShoppingList::Create(description, &level);
    level.inventory = Inventory::Create(description, &level);
    level.inventoryController = SmartPtr<InventoryController>(new InventoryController(level.inventory));
    // The model is initialised before the view.
    for (int type : {EVENT_LEVEL_INITMODEL, EVENT_LEVEL_INITVIEW})
        events->PostTypedEvent(type, "bench", __FILE__, __LINE__);
    for (int i = 0; i < 2 * kPerList; ++i)
        objects[i]->SwitchState(i < kPerList ? FOUND : ACTIVE);
    events->PostTypedEvent(EVENT_VIEW_UPDATE, "bench", __FILE__, __LINE__);
    // After SkipWithError the state loop runs no iterations, but the teardown below still runs.
    if (level.inventory->objects.Size() != kPerList || level.shoppingList->objects.Size() != kPerList)
        state.SkipWithError("the lists are not filled");

    // Each pass posts the switch for object 100, one of the found objects.
    for (auto _ : state)
        events->Post(Event::CreateForObject(EVENT_OBJECT_STATESWITCHED, *objects[kPerList / 2]), "bench", __FILE__,
                     __LINE__);

    // Teardown runs in the reverse order of setup.
    Game::SetInstance(nullptr);
    Game::LevelList().Clear();
    ViewManager::SetInstance(nullptr);
    EventManager::SetInstance(nullptr);
    services = GameServices();
}
BENCHMARK(BM_StateSwitchedThroughBusAndViews)->Unit(benchmark::kMicrosecond);

} // namespace
