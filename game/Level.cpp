/*
 * Runs one level's model. The constructor copies the level-list entry's inventory name and makes
 * the two message models. InitModel builds the layouts, the shopping list, the inventory and its
 * controller. OnEvent passes an event to those models first and then applies the level's own
 * rules. Tick advances the message views and play clocks, counts down hint sparkles while the
 * current layout takes input, flushes queued shopping-list flights into one animation, and posts a
 * deferred view update. The viewUpdatePending and flyQueue fields carry work from OnEvent and the
 * animations to the next Tick. The static helpers act on Game's current level and return false,
 * zero or null when there is none.
 */
#include "game/Level.h"

#include "engine/core/base/Rand.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Goal.h"
#include "game/HintManager.h"
#include "engine/platform/Log.h"
#include "game/Inventory.h"
#include "game/InventoryBaseView.h"
#include "game/InventoryController.h"
#include "game/ShoppingList.h"

#include <vector>

using namespace Ov2;

namespace {

// Null when there is no game scene or it holds no "NODE_SPARKLES" node; RemoveSparkle,
// CancelHintSparkle and StartHintSparkle all reach the sparkle effects through this node.
GameNode* SceneSparklesNode()
{
    GameNode* scene = GameServices::GameScene();
    return scene ? Level::GetSparklesNode(scene) : nullptr;
}

// Falls back to low when there is no random source, so Jitter then always yields 0 (sign 0, amount
// 0).
int RandomInt(int low, int high)
{
    const std::shared_ptr<Random>& source = GetRandomSource();
    return source ? source->RandomInt(low, high) : low;
}

// -r2 when r1 is not 0, else +r2.
float Jitter()
{
    // The result is a whole-pixel offset that StartHintSparkle adds to each sparkle coordinate,
    // which spreads repeated sparkles of one object around its sparkle point.
    const int sign = RandomInt(0, 2);
    const int amount = RandomInt(0, 10);
    return static_cast<float>(sign != 0 ? -amount : amount);
}

} // namespace

// Leaves inventoryName untouched when the root, the "level" node, its "inventory" node or the
// "name" value is absent, so any name set before survives.
void LevelData::Load(const std::shared_ptr<PropertyNode>& root)
{
    std::shared_ptr<PropertyNode> levelNode = root ? root->GetNode("level") : nullptr;
    std::shared_ptr<PropertyNode> inventory = levelNode ? levelNode->GetNode("inventory") : nullptr;
    if (inventory && inventory->GetValue("name"))
        inventoryName = inventory->GetString("name");
}

// Only the inventory name is copied from the entry. The cursor selection exists only when its
// service is set, but both message models are always made, and CreateViews relies on that when it
// reads gameMessage's view.
Level::Level(const LevelData& entry)
{
    inventoryName = entry.inventoryName;
    const GameServices& services = GameServices::Get();
    if (services.createCursorSelection)
        cursorSelection = services.createCursorSelection();
    gameMessage = std::make_shared<GameMessage>();
    goalMessage = std::make_shared<GoalMessage>();
}

// Clears the lists and releases the models in this order, before the members' own destruction
// runs; the controller is released by assigning an empty SmartPtr.
Level::~Level()
{
    layouts.Clear();
    objects.Clear();
    flyQueue.Clear();
    sparkles.clear();
    unlockedTips.clear();
    goals.Clear();
    goalMessage.reset();
    gameMessage.reset();
    cursorSelection.reset();
    inventoryController = SmartPtr<InventoryController>();
    inventory.reset();
    shoppingList.reset();
}

// Layouts are added under their list keys in the list's order, and currentLayoutIndex indexes that
// order. When no inventory data is named by inventoryName, shoppingList, inventory and
// inventoryController stay empty, and CreateViews and OnEvent then skip them.
void Level::InitModel()
{
    for (const auto& item : Game::LayoutList().Items()) {
        SmartPtr<Layout> layout(new Layout(item.first));
        layout->construct();
        layouts.Add(item.first, layout);
    }
    if (std::shared_ptr<InventoryData> data = Game::InventoryList().Get(inventoryName)) {
        shoppingList = ShoppingList::Create(*data, this);
        inventory = Inventory::Create(*data, this);
        inventoryController = SmartPtr<InventoryController>(new InventoryController(inventory));
    }
}

// Returns at once while the pause service reports a pause, so the clocks and sparkle countdowns
// stop with the game.
void Level::Tick(int ms)
{
    const GameServices& services = GameServices::Get();
    if (services.isGamePaused && services.isGamePaused())
        return;
    const std::shared_ptr<GameMessage> models[] = {gameMessage, goalMessage};
    for (const std::shared_ptr<GameMessage>& model : models)
        if (std::shared_ptr<GameMessageView> view = model ? model->GetView() : nullptr)
            view->Step(ms);
    // Both clocks grow by the step's milliseconds; timeGoal restarts at 0 on EVENT_GOAL_NEW.
    timePlayed = AddClamped(timePlayed, ms);
    timeGoal = AddClamped(timeGoal, ms);
    Layout* current = GetCurrentLayout();
    if (current && current->IsSelfInputActive()) {
        // The keys are copied before stepping. StartHintSparkle looks its entry up again after
        // adding a particle, so the sparkles map may change during this loop without disturbing
        // the iteration.
        std::vector<std::string> names;
        names.reserve(sparkles.size());
        for (const auto& entry : sparkles)
            names.push_back(entry.first);
        for (const std::string& name : names)
            StartHintSparkle(name, ms);
    }
    // Objects queued by EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED during the frame fly together in one
    // batch, and then the queue is emptied. AnimObjectsToShoppingList has already copied the items
    // by then.
    if (flyQueue.Size() != 0) {
        AnimObjectsToShoppingList();
        flyQueue.Clear();
    }
    if (viewUpdatePending) {
        // Cleared first: a request made during the delivery stays for the next frame.
        viewUpdatePending = false;
        if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
            events->PostTypedEvent(EVENT_VIEW_UPDATE, "Level::Tick", __FILE__, __LINE__);
    }
}

// Every event reaches both message models and the shopping list. The controller gets it only while
// an inventory exists. All of this happens before the level's own switch. The "object" parameter,
// when present, is looked up by ID in objects and is null for an unknown ID.
void Level::OnEvent(Event& event)
{
    const std::shared_ptr<GameMessage> models[] = {gameMessage, goalMessage};
    for (const std::shared_ptr<GameMessage>& model : models)
        if (model)
            model->OnEvent(event);
    // Held in a local copy so the list stays alive through its own handler.
    if (std::shared_ptr<ShoppingList> held = shoppingList)
        held->OnEvent(event);
    if (SmartPtr<InventoryController> controller = inventoryController; controller && inventory)
        controller->OnEvent(event);
    SmartPtr<TarnwoodObject> object;
    if (Event::HasParameter(event, "object"))
        object = objects.Get(Event::GetParameter(event, "object"));

    switch (event.GetType()) {
    case EVENT_LEVEL_INITMODEL:
        if (shoppingList)
            shoppingList->mode = 2;
        if (inventory)
            inventory->mode = 2;
        break;
    case EVENT_LEVEL_INITVIEW:
        CreateViews();
        // The rooms filled the lists before their views existed: the next
        // step lets the new views catch up.
        viewUpdatePending = true;
        break;
    case EVENT_OBJECT_STATESWITCHED:
        if (object) {
            ApplyFireflyRule(*object);
            ApplyInventoryRule(*object);
        }
        break;
    // An object arriving from ACTIVE or HIDDEN while no save is loading flies to its slot. A
    // restored object, or one coming from any other state, only schedules a view update.
    case EVENT_INVENTORYVIEW_OBJECT_ADDED:
        if (!object)
            break;
        if ((object->GetStatePrevious() == HIDDEN || object->GetStatePrevious() == ACTIVE) && !loading) {
            // A group shown as one entry has no place in a room: its found
            // part flies to its slot.
            if (!object->IsShownAsGroupInInventory() || object->CountCollectedChildren() == 0)
                AnimObjectToInventory(object.Get());
        } else {
            viewUpdatePending = true;
        }
        break;
    // Nothing is queued while loading. Otherwise the entry's sprite stays hidden until the
    // flight's arrival step shows it again.
    case EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED:
        if (!object || loading)
            break;
        flyQueue.Add(object->GetID(), object);
        if (Sprite* sprite = object->GetShoppingListSprite())
            sprite->SetVisible(false);
        break;
    // A new sparkle starts with 1 ms left, so its countdown ends at the next Tick that steps it.
    // An entry that already exists keeps its current countdown.
    case EVENT_SPARKLE:
        if (object && !sparkles.count(object->GetID()))
            sparkles[object->GetID()] = 1;
        break;
    case EVENT_GOAL_NEW:
        timeGoal = 0;
        break;
    default:
        break;
    }
}

void Level::CreateViews()
{
    // A script's second "EVENT_LEVEL_INITVIEW" would register every view again.
    if (gameMessage->GetView()) {
        LogPrintf("Level: the views exist; EVENT_LEVEL_INITVIEW ignored\n");
        return;
    }
    // The shopping-list host is found below the game scene; the inventory controller is attached
    // under the inventory node and given input only when that node exists.
    GameNode* scene = GameServices::GameScene();
    if (shoppingList) {
        shoppingList->CreateView();
        if (shoppingList->view)
            shoppingList->view->SetHost(GetShoppingListNode(scene));
    }
    if (inventory) {
        inventory->CreateView();
        GameNode* node = Inventory::GetInventoryNode(scene);
        if (inventory->view)
            inventory->view->SetHost(node);
        if (node) {
            // The controller is used without a check: InitModel makes it together with inventory.
            GameNode::AddChild(inventoryController.Get(), node);
            inventoryController->SetSelfInputActive(true);
            inventoryController->SetChildrenInputActive(true);
        } else {
            LogPrintf("Level: no NODE_INVENTORY for the inventory controller\n");
        }
    }
    const GameServices& services = GameServices::Get();
    if (cursorSelection && services.createCursorSelectionView)
        services.createCursorSelectionView(*cursorSelection);
    // The message views come last; gameMessage's view is what the guard above checks on a repeated
    // call.
    gameMessage->CreateView();
    goalMessage->CreateView();
}

// Only a firefly that goes from ACTIVE to USED after the level has started flies to the hint
// button, and AnimObjectToHintButton counts it in flies.
void Level::ApplyFireflyRule(TarnwoodObject& object)
{
    if (started && object.IsFirefly() && object.GetStatePrevious() == ACTIVE && object.GetState() == USED)
        AnimObjectToHintButton(&object);
}

// Only objects that have inventory data take part. Any state other than FOUND takes the object out
// of the inventory if it is held there.
void Level::ApplyInventoryRule(TarnwoodObject& object)
{
    if (!inventory || !object.GetInventoryData())
        return;
    if (object.GetState() != FOUND) {
        if (inventory->Contains(object))
            inventory->RemoveObject(&object);
        return;
    }
    // atFront is true only for an object found straight from ACTIVE, such as one just clicked in a
    // room.
    const bool atFront = object.GetStatePrevious() == ACTIVE;
    bool addSelf = !inventory->Contains(object);
    if (object.IsPartOfGroup()) {
        if (TarnwoodObject* parent = object.GetGroupParent()) {
            const bool asGroup = parent->IsShownAsGroupInInventory();
            const bool held = inventory->Contains(*parent);
            // A grouped entry replaces its parts: addSelf stays true only when the part is not
            // held and its parent is not shown as a group.
            addSelf = addSelf && !asGroup;
            // A saved game's row keeps the order it was saved in.
            if (asGroup && parent->CountCollectedChildren() > 0 && !(loading && held)) {
                // Removing before adding moves a parent that is already held instead of listing it
                // twice.
                if (held)
                    inventory->RemoveObject(parent);
                inventory->AddObject(parent, atFront);
            }
        }
    }
    if (addSelf)
        inventory->AddObject(&object, atFront);
}

// The index is range-checked first, so an out-of-range or negative index falls back to the scan.
// When every layout is suspended, the old index is kept and null is returned.
Layout* Level::GetCurrentLayout()
{
    const auto& items = layouts.Items();
    if (currentLayoutIndex >= 0 && static_cast<size_t>(currentLayoutIndex) < items.size() &&
        !items[currentLayoutIndex].second->IsSuspended())
        return items[currentLayoutIndex].second.Get();
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].second->IsSuspended()) {
            currentLayoutIndex = static_cast<int>(i);
            return items[i].second.Get();
        }
    }
    return nullptr;
}

// An unknown puzzle reads as locked without adding an entry to the map.
bool Level::IsTipUnlocked(int tip, const std::string& puzzle) const
{
    auto found = unlockedTips.find(puzzle);
    return found != unlockedTips.end() && found->second.count(tip) != 0;
}

void Level::UnlockTip(const std::string& puzzle, int tip)
{
    // operator[] creates the puzzle's set on its first unlock; unlocking the same tip twice leaves
    // a single entry.
    unlockedTips[puzzle].insert(tip);
}

// Probes TIP0, TIP1 and so on until the text service returns an empty string, so a gap ends the
// count. With only TIP0 and TIP2 present the result is 1. Without the text service it is 0.
int Level::TipCount(const std::string& puzzle)
{
    const SceneServices& services = SceneServices::Get();
    if (!services.getText)
        return 0;
    int count = 0;
    while (!services.getText("TEXT_PUZZLEHINT_TEXT_TIP" + std::to_string(count) + "_" + puzzle).empty())
        ++count;
    return count;
}

// Positions follow the goals' order in the list; a negative or past-the-end position gives null.
std::shared_ptr<Goal> Level::GetGoalAt(int position) const
{
    const auto& items = goals.Items();
    if (position < 0 || static_cast<size_t>(position) >= items.size())
        return nullptr;
    return items[position].second;
}

// Counts the layouts that are not suspended. The result is true only for exactly one, so zero open
// layouts also give false.
bool Level::IsSingleLayoutActive()
{
    Level* level = Game::GetCurrentLevel();
    if (!level)
        return false;
    int open = 0;
    for (const auto& item : level->layouts.Items())
        if (!item.second->IsSuspended())
            ++open;
    return open == 1;
}

// Counts objects whose current state is FOUND; objects that were found earlier and have changed
// state since are not counted.
int Level::CountFoundObjects()
{
    Level* level = Game::GetCurrentLevel();
    if (!level)
        return 0;
    int found = 0;
    for (const auto& item : level->objects.Items())
        if (item.second->GetState() == FOUND)
            ++found;
    return found;
}

// True from the EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED that queued the object until the Tick that
// starts its flight.
bool Level::IsQueuedForShoppingList(const TarnwoodObject& object)
{
    Level* level = Game::GetCurrentLevel();
    return level && level->flyQueue.Contains(object.GetID());
}

std::shared_ptr<Goal> Level::GetOrCreateGoal(const std::string& name)
{
    Level* level = Game::GetCurrentLevel();
    if (!level)
        return nullptr;
    if (!level->goals.Contains(name)) {
        // The node's own count keeps the goal alive while the list holds it.
        Goal* goal = new Goal(name);
        // The shared pointer's deleter calls Release instead of delete, which pairs with this
        // AddRef.
        goal->AddRef();
        level->goals.Add(name, std::shared_ptr<Goal>(goal, [](Goal* held) { held->Release(); }));
    }
    return level->goals.Get(name);
}

// A name that is not sparkling is ignored. Otherwise its effect node, found by the name
// AddSparkleParticle gave it, is marked obsolete, and the entry is erased so Tick stops sparkling
// it.
void Level::RemoveSparkle(const std::string& name)
{
    Level* level = Game::GetCurrentLevel();
    if (!level || !level->sparkles.count(name))
        return;
    if (GameNode* node = SceneSparklesNode())
        if (GameNode* effect = node->FindChild(name, true))
            effect->SetObsolete(true);
    level->sparkles.erase(name);
}

void Level::CancelHintSparkle()
{
    Level* level = Game::GetCurrentLevel();
    if (!level)
        return;
    // Unlike RemoveSparkle, the entries stay in sparkles; only their countdowns are reset.
    if (GameNode* node = SceneSparklesNode())
        if (GameNode* first = node->GetFirstChild())
            GameNode::ReleaseSiblingChain(first);
    for (auto& entry : level->sparkles)
        entry.second = 1;
}

GameNode* Level::GetShoppingListNode(GameNode* sprite)
{
    return sprite ? sprite->FindChild("NODE_SHOPPINGLIST", true) : nullptr;
}

GameNode* Level::GetSparklesNode(GameNode* sprite)
{
    return sprite ? sprite->FindChild("NODE_SPARKLES", true) : nullptr;
}

// Worked countdown: an entry at 1 stepped by 16 ms drops to -15 and fires, while an entry already
// at 0 or below is skipped untouched. After firing, the countdown becomes the effect's duration
// plus HINT_SPARKLE_DELAY_AFTER, so the next sparkle waits for this one to end and for the pause
// to pass.
void Level::StartHintSparkle(const std::string& name, int ms)
{
    auto entry = sparkles.find(name);
    if (entry == sparkles.end() || entry->second <= 0)
        return;
    entry->second -= ms;
    if (entry->second > 0)
        return;
    TarnwoodObject* object = objects.Get(name).Get();
    Layout* current = GetCurrentLayout();
    // No sparkle is shown for an object in another layout, or on a page of the current layout
    // other than the one shown.
    if (!object || !current || object->GetLayout() != current ||
        current->GetObjectPage(object) != current->GetCurrentPage())
        return;
    const float x = object->GetSparkleX() + Jitter();
    const float y = object->GetSparkleY() + Jitter();
    const int duration = GameServices::ConstantInt("HINT_SPARKLE_DURATION");
    AddSparkleParticle(GameServices::GameSceneGroup(), SceneSparklesNode(), duration, x, y, name);
    // Looked up again after the particle is added; a name erased in between gets no new countdown.
    entry = sparkles.find(name);
    if (entry != sparkles.end())
        entry->second = duration + GameServices::ConstantInt("HINT_SPARKLE_DELAY_AFTER");
}

// Turns hints back on, then queues the hint-button help dialog and an arrow tied to the same help
// index that is shown only once; without a hint manager only the flag changes.
void Level::OnFireflyCollected()
{
    allowHints = true;
    const std::shared_ptr<HintManager> hints = HintManager::GetInstance();
    if (!hints)
        return;
    constexpr int kHintButtonHelp = 23;
    hints->QueueHelpDialog(kHintButtonHelp, 458.0f, 360.0f);
    HelpArrow arrow;
    arrow.index = 24;
    arrow.x = 880.0f;
    arrow.y = 680.0f;
    arrow.shown = false;
    arrow.onlyonce = true;
    hints->QueueHelpArrow(arrow, kHintButtonHelp);
}
