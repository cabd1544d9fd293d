// The level as the game runs it: built from the layout list, fed events
// through the bus, stepped per frame, saved and restored.
#include "game/GameFixture.h"

#include "engine/core/app/Application.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/StringUtils.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/core/base/UserData.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/Goal.h"
#include "game/Inventory.h"
#include "game/InventoryBaseView.h"
#include "game/InventoryController.h"
#include "game/ShoppingList.h"
#include "game/Level.h"
#include "game/GameStarter.h"
#include "game/UntrustedLua.h"
#include "tests/game/AnnsSavedGames.h"
#include "tests/game/InventoryFixture.h"
#include "tests/script/PersistenceTestSupport.h"
#include "tests/support/CollidingLua.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyFiles.h"
#include "tests/support/UnreadableFiles.h"
#include "engine/platform/Log.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <lua.hpp>

#include <gtest/gtest.h>

using namespace Ov2;

namespace {

// Records the type and parameters of the events it receives, leaving out
// the state switches of layouts and objects.
class EventLog : public iEventListener
{
public:
    // Builds one line per event: the event's type name, then the values of the "object", "goal"
    // and "message" parameters in that fixed order, each after a space. For example, a new-goal
    // event for GOAL_a logs "EVENT_GOAL_NEW GOAL_a". An event with none of the three logs its bare
    // name, as EVENT_VIEW_UPDATE does.
    void OnEvent(Event& event) override
    {
        // Every Switch in the tests posts these two kinds, so keeping them would put them between
        // the lines that the tests compare exactly with Seen().
        if (event.GetType() == EVENT_LAYOUT_STATESWITCHED || event.GetType() == EVENT_OBJECT_STATESWITCHED)
            return;
        std::string line = Event::NameOf(event.GetType());
        // The key order is fixed, so an event that carries both an object and a goal logs the
        // object first, whatever order the event stores them in.
        for (const char* key : {"object", "goal", "message"})
            if (Event::HasParameter(event, key))
                line += std::string(" ") + Event::GetParameter(event, key);
        seen.push_back(line);
    }
    // Grows until Seen() swaps it out. Tests call Seen() and drop the result to clear what earlier
    // steps posted before the step they check.
    std::vector<std::string> seen;
};

// Builds one level of three rooms and a "bag" inventory from the game's static lists, with fresh
// event, view and game singletons for each test. TearDown releases all of them, so no test sees
// another's level.
class LevelFixture : public test::GameFixture
{
protected:
    // Order matters here. The base fixture comes first, since gameScene and the Lua state come
    // from it. The managers and the Game instance are set before CreateLevel, and the layout,
    // inventory and level lists are filled before CreateLevel(0) reads entry 0.
    void SetUp() override
    {
        // Stops SetUp at once if the base fixture failed, because every later step uses its scene,
        // state and tables.
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        // A fixed seed makes any random choice made during these tests repeat from run to run.
        SetRandomSource(std::make_shared<Random>(7));
        // The node is named NODE_SPARKLES and hung under the scene, presumably where the level
        // looks for a host for its sparkle effect.
        sparkles = new GameNode("NODE_SPARKLES");
        GameNode::AddChild(sparkles, gameScene.Get());
        // The lambda reads the fixture's flag on each call, so a test can pause or resume ticks
        // just by setting `paused` between Tick calls.
        GameServices::Get().isGamePaused = [this] { return paused; };
        EventManager::SetInstance(std::make_shared<EventManager>());
        ViewManager::SetInstance(std::make_shared<ViewManager>());
        Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
        // The log takes the kCursorManager receiver slot, which is how the events the tests post
        // reach EventLog::OnEvent.
        EventManager::GetInstance()->SetReceiver(EventManager::kCursorManager, log);
        Goal::RegisterLuaClass();

        // Room holds three objects, Closeup one and Shelf three, seven in all.
        // InitModelBuildsRoomsAndObjectsInListOrder checks for exactly seven.
        AddLayoutData("Room", {{"objectCup", 10, 10, 20, 20}, {"FIREFLY1", 40, 10, 20, 20},
                               {"objectKey", 70, 10, 20, 20}});
        AddLayoutData("Closeup", {{"objectCoin", 10, 10, 20, 20}});
        AddLayoutData("Shelf", {{"objectBox", 10, 10, 20, 20}, {"objectLid", 40, 10, 20, 20},
                                {"objectBase", 70, 10, 20, 20}});
        // Added in this order, so the level's first layout is Room.
        for (const char* name : {"Room", "Closeup", "Shelf"})
            Game::LayoutList().Add(name, layoutData[name]);
        // The bag has records for five objects only. objectCoin and FIREFLY1 have none, which is
        // why finding the coin leaves the inventory unchanged.
        auto bag = std::make_shared<InventoryData>();
        bag->name = "bag";
        for (const char* name : {"objectCup", "objectKey", "objectBox", "objectLid", "objectBase"}) {
            auto record = std::make_shared<ObjectLocationData>();
            record->name = name;
            bag->locations.Add(name, record);
        }
        Game::InventoryList().Add("bag", bag);
        // CreateLevel(0) builds the level from this first LevelData. Its inventoryName ties the
        // level to the bag added just above.
        auto entry = std::make_shared<LevelData>();
        entry->inventoryName = "bag";
        Game::LevelList().PushBack(entry);
        Game::GetInstance()->CreateLevel(0);
        level = Game::GetCurrentLevel();
        ASSERT_NE(level, nullptr);
        // Each layout node of the new level is attached under the fixture's layout node. Tests
        // that build a fresh level repeat this step.
        for (const auto& item : level->layouts.Items())
            GameNode::AddChild(item.second.Get(), nodeLayout);
        // These give a sparkle 100 ms on screen and 50 ms after it, so a sparkling object's
        // countdown restarts at 100 + 50 = 150.
        constants["HINT_SPARKLE_DURATION"] = "100";
        constants["HINT_SPARKLE_DELAY_AFTER"] = "50";
    }

    // Releases in the reverse of SetUp. The level pointer goes first, since the Game instance
    // released next holds the level.
    void TearDown() override
    {
        level = nullptr;
        Game::SetInstance(nullptr);
        ViewManager::SetInstance(nullptr);
        EventManager::SetInstance(nullptr);
        // These lists are reached through static calls, not through the instance released above.
        // Clearing them lets the next SetUp's Add and PushBack start from empty lists.
        Game::LevelList().Clear();
        Game::LayoutList().Clear();
        Game::InventoryList().Clear();
        SetRandomSource(nullptr);
        GameFixture::TearDown();
    }

    // Looks the name up in the current level. Tests re-read through this after CreateLevel,
    // because `level` then names a new level.
    TarnwoodObject* Object(const std::string& name) { return level->GetObject(name); }

    // Every event is tagged with the source "test" and with this helper's own file and line, not
    // the caller's.
    void Post(std::shared_ptr<Event> event)
    {
        EventManager::GetInstance()->Post(std::move(event), "test", __FILE__, __LINE__);
    }
    // CreateForObject puts the object's name under the "object" parameter, which the level reads
    // to find the object. EventsWithoutTheirObjectChangeNothing posts bare events for contrast.
    void PostFor(int type, const std::string& name) { Post(Event::CreateForObject(type, *Object(name))); }
    // An object switched from one state to another (the event as the object posts it).
    void Switch(const std::string& name, int from, int to)
    {
        // The object must exist in the current level, since it is dereferenced without a check.
        TarnwoodObject* object = Object(name);
        // The first switch only sets the state. The second then leaves `from` as the previous
        // state, which rules such as "found from ACTIVE" versus "found from HIDDEN" read.
        object->SwitchState(from);
        object->SwitchState(to);
    }
    std::vector<std::string> Seen()
    {
        // Swapping with an empty vector hands back everything logged and leaves the log empty in
        // one step.
        std::vector<std::string> taken;
        taken.swap(log->seen);
        return taken;
    }

    // Shared, because the event manager holds it as its receiver for the whole test.
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    Level* level = nullptr;
    GameNode* sparkles = nullptr;
    // Read through GameServices::isGamePaused on each tick. False by default, so ticks advance the
    // clocks.
    bool paused = false;
};

TEST_F(LevelFixture, InitModelBuildsRoomsAndObjectsInListOrder)
{
    // Exactly the three layouts named in SetUp, with Room first as it was added first.
    ASSERT_EQ(level->layouts.Size(), 3u);
    EXPECT_EQ(level->layouts.Items()[0].first, "Room");
    EXPECT_EQ(level->objects.Size(), 7u);
    ASSERT_TRUE(level->GetInventory() && level->GetShoppingList());
    EXPECT_TRUE(Object("objectKey")->GetInventoryData());
    // The inventory starts at mode -1. The INITMODEL event moves both lists to mode 2.
    EXPECT_EQ(level->GetInventory()->mode, -1);
    Post(Event::Create(EVENT_LEVEL_INITMODEL));
    EXPECT_EQ(level->GetInventory()->mode, 2);
    EXPECT_EQ(level->GetShoppingList()->mode, 2);
    // The coin belongs to Closeup because that layout's data lists it.
    EXPECT_EQ(Object("objectCoin")->GetLayout(), level->GetLayout("Closeup"));
    // The level's services reach the current level.
    EXPECT_EQ(GameServices::Get().findObject("objectCup"), Object("objectCup"));
    // GameServices::Loading reports the current level's `loading` flag.
    level->loading = true;
    EXPECT_TRUE(GameServices::Loading());
}

TEST_F(LevelFixture, InitViewHostsTheViewsAndTheController)
{
    // The views look for their host nodes by these two names, so the nodes must be in the scene
    // before INITVIEW is posted.
    GameNode* inventoryNode = new GameNode("NODE_INVENTORY");
    GameNode::AddChild(inventoryNode, gameScene.Get());
    GameNode* shoppingNode = new GameNode("NODE_SHOPPINGLIST");
    GameNode::AddChild(shoppingNode, gameScene.Get());
    Post(Event::Create(EVENT_LEVEL_INITVIEW));
    ASSERT_TRUE(level->GetInventory()->GetView() && level->GetShoppingList()->GetView());
    EXPECT_EQ(level->GetInventory()->GetView()->GetHost(), inventoryNode);
    EXPECT_EQ(level->GetShoppingList()->GetView()->GetHost(), shoppingNode);
    // The inventory controller is parented to the same host node as the inventory view, and it
    // takes input on its own.
    EXPECT_EQ(level->inventoryController->GetParent(), inventoryNode);
    EXPECT_TRUE(level->inventoryController->IsSelfInputActive());
}

TEST_F(LevelFixture, ViewsMadeAfterTheListsFilledCatchUpAtTheNextStep)
{
    // The cup becomes ACTIVE before any view exists, so the shopping list already holds it when
    // the views are made.
    Switch("objectCup", HIDDEN, ACTIVE);
    ASSERT_TRUE(level->GetShoppingList()->Contains(*Object("objectCup")));
    Post(Event::Create(EVENT_LEVEL_INITVIEW));
    // Drops the events of the switch and of INITVIEW, so that only what the first tick posts is
    // compared.
    Seen();
    // The first tick lets the new view catch up. It posts one view update, then the cup's
    // shopping-list addition, which queues the cup to fly.
    level->Tick(10);
    // The shopping-list view makes the cup's slot, and the cup flies in.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EVENT_VIEW_UPDATE", "EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED objectCup"}));
    EXPECT_TRUE(Level::IsQueuedForShoppingList(*Object("objectCup")));
    // The second tick flies the queued cup, empties the queue and posts nothing new.
    level->Tick(10);
    EXPECT_FALSE(Level::IsQueuedForShoppingList(*Object("objectCup")));
    EXPECT_EQ(Seen(), std::vector<std::string>());
}

TEST_F(LevelFixture, EventsWithoutTheirObjectChangeNothing)
{
    // Each of the four types is posted twice: once with no parameters and once naming an object
    // the level lacks. Neither post may start a sparkle, queue a flight, flag a view update or
    // count a firefly.
    for (int type : {EVENT_OBJECT_STATESWITCHED, EVENT_INVENTORYVIEW_OBJECT_ADDED,
                     EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, EVENT_SPARKLE}) {
        Post(Event::Create(type));
        Post(std::make_shared<Event>(type, Event::Parameters{{"object", "nothing"}}));
    }
    EXPECT_TRUE(level->sparkles.empty());
    EXPECT_EQ(level->flyQueue.Size(), 0u);
    EXPECT_FALSE(level->viewUpdatePending);
    EXPECT_EQ(level->flies, 0);
}

TEST_F(LevelFixture, SparkleCountdownRestsOffScreenUntilTheLayoutChanges)
{
    // Room is shown and becomes the current layout, while Closeup, which holds the coin, stays off
    // screen.
    level->GetLayout("Room")->show();
    ASSERT_EQ(level->GetCurrentLayout(), level->GetLayout("Room"));
    PostFor(EVENT_SPARKLE, "objectCup");
    PostFor(EVENT_SPARKLE, "objectCoin");
    // The first sparkle event for an object starts its countdown at 1.
    EXPECT_EQ(level->sparkles["objectCup"], 1);
    // Set to 20 directly, so the next line shows that a repeat sparkle event leaves a running
    // countdown alone.
    level->sparkles["objectCup"] = 20;
    // A second sparkle event does not restart the countdown.
    PostFor(EVENT_SPARKLE, "objectCup");
    EXPECT_EQ(level->sparkles["objectCup"], 20);

    // Cup: 20 - 30 passes zero, so it sparkles and restarts at 150. Coin: 1 - 30 = -29.
    level->Tick(30);
    EXPECT_EQ(level->sparkles["objectCup"], 150);  // sparkled: duration + delay
    EXPECT_EQ(level->sparkles["objectCoin"], -29); // its room is not on screen
    // Cup: 150 - 30 = 120. The coin stays at -29, because a countdown below zero waits while its
    // room is off screen.
    level->Tick(30);
    EXPECT_EQ(level->sparkles["objectCup"], 120);
    EXPECT_EQ(level->sparkles["objectCoin"], -29);

    // Cancelling puts every countdown back to 1, whether it is running or waiting.
    Level::CancelHintSparkle();
    EXPECT_EQ(level->sparkles["objectCup"], 1);
    EXPECT_EQ(level->sparkles["objectCoin"], 1);
    // Removal drops the map entry itself, not just its count.
    Level::RemoveSparkle("objectCup");
    EXPECT_EQ(level->sparkles.count("objectCup"), 0u);
}

TEST_F(LevelFixture, PausedTickLeavesClocksAndSparklesAlone)
{
    // The cup's room is on screen, so only the pause can keep its countdown from moving.
    level->GetLayout("Room")->show();
    PostFor(EVENT_SPARKLE, "objectCup");
    level->viewUpdatePending = true;
    paused = true;
    // A paused tick of 40 ms moves neither clock. It leaves the sparkle countdown at 1 and the
    // pending view update still pending.
    level->Tick(40);
    EXPECT_EQ(level->timePlayed, 0);
    EXPECT_EQ(level->timeGoal, 0);
    EXPECT_EQ(level->sparkles["objectCup"], 1);
    EXPECT_TRUE(level->viewUpdatePending);
    paused = false;
    // Unpaused, the same 40 ms reaches both clocks.
    level->Tick(40);
    EXPECT_EQ(level->timePlayed, 40);
    EXPECT_EQ(level->timeGoal, 40);
    // A new goal restarts only the per-goal clock. Play time keeps its 40.
    Post(std::make_shared<Event>(EVENT_GOAL_NEW, Event::Parameters{{"goal", "g"}}));
    EXPECT_EQ(level->timeGoal, 0);
    EXPECT_EQ(level->timePlayed, 40);
}

TEST_F(LevelFixture, ShoppingListEntriesFlyTogetherInEventOrder)
{
    // Key, cup, key: the repeated key adds no second entry, so the queue holds two, in order of
    // first arrival, with the key first.
    PostFor(EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, "objectKey");
    PostFor(EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, "objectCup");
    PostFor(EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, "objectKey");
    ASSERT_EQ(level->flyQueue.Size(), 2u);
    EXPECT_EQ(level->flyQueue.Items()[0].first, "objectKey");
    EXPECT_TRUE(Level::IsQueuedForShoppingList(*Object("objectCup")));
    // One tick flies every queued entry together and empties the queue.
    level->Tick(10);
    EXPECT_EQ(level->flyQueue.Size(), 0u);
    EXPECT_FALSE(Level::IsQueuedForShoppingList(*Object("objectCup")));

    // While a save is loading, a shopping-list addition is not queued to fly.
    level->loading = true;
    PostFor(EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, "objectCup");
    EXPECT_EQ(level->flyQueue.Size(), 0u);
}

TEST_F(LevelFixture, InventoryViewAdditionDuringLoadRefreshesAtTheNextStep)
{
    // The cup's previous state is HIDDEN, so the inventory addition happens without a flight.
    Object("objectCup")->SetStatePrevious(HIDDEN);
    level->loading = true;
    // During a load the level only marks the view for refresh. It does not update it at once.
    PostFor(EVENT_INVENTORYVIEW_OBJECT_ADDED, "objectCup");
    EXPECT_TRUE(level->viewUpdatePending);
    Seen();
    // The next tick clears the mark and posts exactly one EVENT_VIEW_UPDATE.
    level->Tick(10);
    EXPECT_FALSE(level->viewUpdatePending);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EVENT_VIEW_UPDATE"}));
}

// Object names in the list's own order, which is the order the inventory rows show.
std::vector<std::string> Names(const InventoryBase& list)
{
    std::vector<std::string> names;
    for (const auto& item : list.objects.Items())
        names.push_back(item.first);
    return names;
}

TEST_F(LevelFixture, InventoryFollowsTheObjectsStates)
{
    // These globals let the Lua line below make the box a group of two parts, the lid and the
    // base, shown as one inventory entry.
    state->Global("box").Set(Object("objectBox")->GetLuaSelf());
    state->Global("lid").Set(Object("objectLid")->GetLuaSelf());
    state->Global("base").Set(Object("objectBase")->GetLuaSelf());
    state->DoString("box.groupChildren = {lid, base} lid.groupParent = box base.groupParent = box "
                    "box.showAsGroupInInventory = true");
    const struct {
        const char* object;
        int from;
        int to;
        // The inventory's names expected after the switch in this row.
        std::vector<std::string> inventory;
    } steps[] = {
        {"objectCup", HIDDEN, FOUND, {"objectCup"}},
        {"objectKey", ACTIVE, FOUND, {"objectKey", "objectCup"}},
        {"objectKey", FOUND, SELECTED, {"objectCup"}},
        {"objectKey", SELECTED, FOUND, {"objectCup", "objectKey"}},
        {"objectCoin", ACTIVE, FOUND, {"objectCup", "objectKey"}}, // no inventory record
        // A part found from ACTIVE: its group parent takes its place, in front.
        {"objectLid", ACTIVE, FOUND, {"objectBox", "objectCup", "objectKey"}},
        // The last part found from HIDDEN: the parent moves to the end.
        {"objectBase", HIDDEN, FOUND, {"objectCup", "objectKey", "objectBox"}},
    };
    // The steps run in order on one inventory, so each expected row builds on the rows before it.
    // For example, the key found from ACTIVE goes in front of the cup, while the key given back
    // from SELECTED goes after it.
    for (const auto& step : steps) {
        Switch(step.object, step.from, step.to);
        // Names the object and the target state, so a failure shows which step broke.
        EXPECT_EQ(Names(*level->GetInventory()), step.inventory) << step.object << " " << step.to;
    }
}

// A continued game's inventory is the saved row: restoring the found part
// of a group does not move the group's entry to the front.
TEST_F(LevelFixture, AContinuedInventoryKeepsTheSavedRow)
{
    // Makes the group and switches the four objects to ACTIVE, so each later switch to FOUND has
    // ACTIVE as its previous state.
    auto makeGroup = [this] {
        state->Global("box").Set(Object("objectBox")->GetLuaSelf());
        state->Global("lid").Set(Object("objectLid")->GetLuaSelf());
        state->Global("base").Set(Object("objectBase")->GetLuaSelf());
        state->DoString("box.groupChildren = {lid, base} lid.groupParent = box base.groupParent = box "
                        "box.showAsGroupInInventory = true");
        for (const char* name : {"objectCup", "objectKey", "objectLid", "objectBase"})
            Object(name)->SwitchState(ACTIVE);
    };
    makeGroup();
    // Each part found from ACTIVE goes to the front. The lid brings {box}, the cup gives {cup,
    // box} and the key gives {key, cup, box}.
    for (const char* name : {"objectLid", "objectCup", "objectKey"})
        Object(name)->SwitchState(FOUND);
    // The key taken and given back: to the end.
    Switch("objectKey", SELECTED, FOUND);
    const std::vector<std::string> row = {"objectCup", "objectBox", "objectKey"};
    ASSERT_EQ(Names(*level->GetInventory()), row);
    PropertyNode saved("root", "Node");
    Level::Save(saved, *level);

    // Builds a new level over the same lists. The group is set up again on the new level's objects
    // before Load.
    Game::GetInstance()->CreateLevel(0);
    level = Game::GetCurrentLevel();
    makeGroup();
    Level::Load(saved, *level);
    EXPECT_EQ(Names(*level->GetInventory()), row);
    // Play goes on as before: a part found from ACTIVE brings the group to the front.
    Switch("objectBase", ACTIVE, FOUND);
    EXPECT_EQ(Names(*level->GetInventory()), (std::vector<std::string>{"objectBox", "objectCup", "objectKey"}));
}

// The box is one inventory entry of two parts, the lid and the base.
TEST_F(LevelFixture, AGroupsFirstPartFliesAloneAndItsSlotCountsItWhenItLands)
{
    // The views build their slots from objects that this service creates, so each slot is made
    // from a list blueprint.
    GameServices::Get().createObject = [](const std::string& name) { return test::MakeListBlueprint(name); };
    for (const char* name : {"NODE_INVENTORY", "NODE_SHOPPINGLIST", "NODE_FLOATERS"})
        GameNode::AddChild(new GameNode(name), gameScene.Get());
    // Constants for the flight speed and the inventory scale that the flying objects read.
    constants["LAYOUT_OBJECT_SPEED"] = "0.5";
    constants["INVENTORY_OBJECT_SCALE"] = "1";
    state->Global("box").Set(Object("objectBox")->GetLuaSelf());
    state->Global("lid").Set(Object("objectLid")->GetLuaSelf());
    state->Global("base").Set(Object("objectBase")->GetLuaSelf());
    state->DoString("box.groupChildren = {lid, base} lid.groupParent = box base.groupParent = box "
                    "box.showAsGroupInInventory = true");
    // INITMODEL, INITVIEW, then one tick, so both lists have their views and slots before anything
    // is found. It runs again for the restored level.
    auto makeViews = [this] {
        Post(Event::Create(EVENT_LEVEL_INITMODEL));
        Post(Event::Create(EVENT_LEVEL_INITVIEW));
        level->Tick(10);
    };
    makeViews();
    // As a story starts it: the parts, then the box.
    Switch("objectLid", HIDDEN, ACTIVE);
    Switch("objectBase", HIDDEN, ACTIVE);
    Object("objectBox")->SwitchState(ACTIVE);
    ASSERT_EQ(Object("objectBox")->GetStatePrevious(), ACTIVE);

    // The found lid flies into the box's slot; the box, in no room, does not fly.
    Object("objectLid")->SwitchState(FOUND);
    // The lid, which lies in a room, flies and blocks inventory updates until it lands. The box
    // lies in no room, so it gets no such modifier.
    EXPECT_TRUE(AnimTree::FindModifier("blockInventoryUpdate_objectLid"));
    EXPECT_FALSE(AnimTree::FindModifier("blockInventoryUpdate_objectBox"));
    InventoryBaseView* view = level->GetInventory()->GetView().get();
    GameNode* slot = view->GetSlot(*Object("objectBox"));
    Label* count = view->GetSlotCountLabel(*Object("objectBox"));
    ASSERT_TRUE(slot && count);
    // The box's slot stays hidden while the lid is still in flight.
    EXPECT_FALSE(slot->IsVisible());
    int shown = 0;
    // 500 steps of 10 ms, five seconds of level ticks and scene frames. On every step where the
    // slot and its count label show, the count must read "1/2": one of the two parts.
    for (int ms = 0; ms < 5000; ms += 10) {
        level->Tick(10);
        Frame(10);
        if (slot->IsVisible() && count->GetAlpha() > 0.0f) {
            ++shown;
            EXPECT_EQ(static_cast<const std::string&>(count->GetText()), "1/2") << ms << " ms";
        }
    }
    // The slot must have shown at least once, and the lid's flight modifier must be gone by the
    // end.
    EXPECT_GT(shown, 0);
    EXPECT_FALSE(AnimTree::FindModifier("animObjectToInventory_" + Object("objectLid")->GetName()));

    // A save of this state restores the count.
    PropertyNode saved("root", "Node");
    // Saved with the lid found and the base still ACTIVE, so the restored slot must show the same
    // one of two.
    Level::Save(saved, *level);
    Game::GetInstance()->CreateLevel(0);
    level = Game::GetCurrentLevel();
    state->Global("box").Set(Object("objectBox")->GetLuaSelf());
    state->Global("lid").Set(Object("objectLid")->GetLuaSelf());
    state->Global("base").Set(Object("objectBase")->GetLuaSelf());
    state->DoString("box.groupChildren = {lid, base} lid.groupParent = box base.groupParent = box "
                    "box.showAsGroupInInventory = true");
    // The views are made before Load, and the tick after Load lets the restored slot update its
    // count.
    makeViews();
    Level::Load(saved, *level);
    level->Tick(10);
    view = level->GetInventory()->GetView().get();
    ASSERT_TRUE(view->GetSlot(*Object("objectBox")));
    EXPECT_TRUE(view->GetSlot(*Object("objectBox"))->IsVisible());
    EXPECT_EQ(static_cast<const std::string&>(view->GetSlotCountLabel(*Object("objectBox"))->GetText()), "1/2");
}

TEST_F(LevelFixture, FireflyFliesOnlyAfterTheStoryStarted)
{
    // Before the story has started, using the firefly counts nothing.
    Switch("FIREFLY1", ACTIVE, USED);
    EXPECT_EQ(level->flies, 0);
    level->started = true;
    // Hints are turned off here, so the check at the end shows that collecting a firefly turns
    // them on.
    level->allowHints = false;
    // A firefly used from HIDDEN does not fly. Only one used from ACTIVE counts, as the next
    // switch shows.
    Switch("FIREFLY1", HIDDEN, USED);
    EXPECT_EQ(level->flies, 0);
    Switch("FIREFLY1", ACTIVE, USED);
    EXPECT_EQ(level->flies, 1);
    // USED counts only for fireflies. The cup's USED leaves the count at 1.
    Switch("objectCup", ACTIVE, USED);
    EXPECT_EQ(level->flies, 1);
    level->OnFireflyCollected();
    EXPECT_TRUE(level->allowHints);
}

TEST_F(LevelFixture, CurrentLevelQueries)
{
    EXPECT_EQ(Level::CountFoundObjects(), 0);
    // One object found from ACTIVE and one from HIDDEN, and both count.
    Switch("objectCup", ACTIVE, FOUND);
    Switch("objectKey", HIDDEN, FOUND);
    EXPECT_EQ(Level::CountFoundObjects(), 2);
    EXPECT_FALSE(Level::IsSingleLayoutActive()); // nothing shown
    level->GetLayout("Room")->show();
    EXPECT_TRUE(Level::IsSingleLayoutActive());
    // Unsuspending Closeup while Room is shown makes two layouts active, so the single-layout
    // check fails.
    level->GetLayout("Closeup")->SetSuspended(false);
    EXPECT_FALSE(Level::IsSingleLayoutActive());

    EXPECT_FALSE(level->HasGoal("goal_a"));
    EXPECT_EQ(level->GetGoal("goal_a"), nullptr);
    // A second call with the same name returns the same goal, not a new one.
    std::shared_ptr<Goal> goal = Level::GetOrCreateGoal("goal_a");
    EXPECT_EQ(Level::GetOrCreateGoal("goal_a"), goal);
    EXPECT_EQ(level->GetGoalAt(0), goal);
    // Goals are indexed from 0. Index 1 with one goal, and -1, both give null.
    EXPECT_EQ(level->GetGoalAt(1), nullptr);
    EXPECT_EQ(level->GetGoalAt(-1), nullptr);
}

// A node that records the texts its member receives.
class Listener : public GameNode
{
public:
    // Hear records every text in order, so a test can compare the calls and their texts as one
    // vector.
    Listener() : GameNode("listener") {}
    void Hear(const std::string& text) { heard.push_back(text); }
    std::vector<std::string> heard;
};

TEST_F(LevelFixture, StepMakersAppendCallsWithTheirText)
{
    // The SmartPtr keeps the node alive while the scene holds it too.
    SmartPtr<Listener> node(new Listener());
    GameNode::AddChild(node.Get(), gameScene.Get());
    using Step = ModifierMethodParamRef<Listener, std::string>;
    // The modifier group named "steps" is created in the fixture's animation tree, so the frames
    // below run it.
    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(tree, "steps");
    std::string text = "first";
    // The text is changed after this call, and Hear still receives "first". The step keeps the
    // text it was given when made.
    ModifierPtr withText = Step::CreateWithText(node.Get(), &Listener::Hear, text, group);
    text = "changed";
    // The highlight step goes after withText and calls Hear with a fixed playTrack text.
    Step::CreateHighlightTrack(node.Get(), &Listener::Hear, withText);
    // Three frames of 10 ms are enough to run both steps in order.
    Frames(3, 10);
    EXPECT_EQ(node->heard, (std::vector<std::string>{"first", "playTrack track=OBJECT_HIGHLIGHT"}));
}

std::vector<std::string> ChildIds(const PropertyNode& node)
{
    std::vector<std::string> ids;
    // Child ids in order. The save tests compare these lists exactly, so the order of the parts is
    // part of the save format.
    for (const PropertyPtr& child : node.GetChildren())
        ids.push_back(child->GetId());
    return ids;
}

TEST_F(LevelFixture, SaveWritesItsPartsInOrderAndRoundTrips)
{
    // The save writes whatever this service returns under "version".
    GameServices::Get().getSaveVersion = [] { return "v7"; };
    // The stubs append their names to `calls`. The save must call reset, then level, and the load
    // must run the level's text and then loadAnimations.
    state->DoString("calls = '' function luaSerializeReset() calls = calls .. 'reset ' end "
                    "function luaSerializeLevel() calls = calls .. 'level ' return 'storyState = {restored = 5}' end "
                    "function loadAnimations() calls = calls .. 'anims ' end");
    level->GetLayout("Room")->show();
    Level::GetOrCreateGoal("goal_b")->start();
    level->timePlayed = 1234;
    level->timeGoal = 56;
    level->flies = 3;
    level->allowScrolling = false;
    level->started = true;
    // Tip texts that exist: three for Shelf and two for Room. UnlockTip unlocks only tips whose
    // texts exist.
    for (const char* key : {"TEXT_PUZZLEHINT_TEXT_TIP0_Shelf", "TEXT_PUZZLEHINT_TEXT_TIP1_Shelf",
                            "TEXT_PUZZLEHINT_TEXT_TIP2_Shelf", "TEXT_PUZZLEHINT_TEXT_TIP0_Room",
                            "TEXT_PUZZLEHINT_TEXT_TIP1_Room"})
        texts[key] = "a tip";
    // Unlocked out of order: Shelf 2, then Shelf 0. The saved list still gives Shelf's indexes as
    // 0 then 2.
    level->UnlockTip("Shelf", 2);
    level->UnlockTip("Shelf", 0);
    level->UnlockTip("Room", 1);

    PropertyNode root("root", "Node");
    Level::Save(root, *level);
    // The saving flag is raised only while Save runs.
    EXPECT_FALSE(level->saving);
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"version", "shoppinglist", "inventory", "layoutsVisible",
                                                        "layouts", "objects", "goals", "level"}));
    EXPECT_EQ(root.GetString("version"), "v7");
    // A visible layout is saved by its id alone, with no children.
    EXPECT_EQ(ChildIds(*root.GetVector("layoutsVisible")->GetNode(0)), std::vector<std::string>{});
    EXPECT_EQ(root.GetVector("layoutsVisible")->GetNode(0)->GetId(), "Room");
    EXPECT_EQ(root.GetVector("objects")->GetCount(), 7);
    std::shared_ptr<PropertyNode> fields = root.GetNode("level");
    EXPECT_EQ(ChildIds(*fields), (std::vector<std::string>{"luaString", "timePlayed", "timeGoal", "flies",
                                                           "allowScrolling", "allowHints", "started", "ended",
                                                           "unlockedTips"}));
    std::shared_ptr<PropertyVector> tips = fields->GetVector("unlockedTips");
    ASSERT_EQ(tips->GetCount(), 2);
    // Rooms are saved sorted by name, so Room comes before Shelf whatever order the tips were
    // unlocked in.
    EXPECT_EQ(tips->GetNode(0)->GetString("name"), "Room");
    EXPECT_EQ(tips->GetNode(1)->GetVector("indexes")->GetNode(1)->GetString("index"), "2");
    EXPECT_EQ(state->Global("calls").ToString(), "reset level ");

    // Into a fresh level of the same story.
    Game::GetInstance()->CreateLevel(0);
    level = Game::GetCurrentLevel();
    for (const auto& item : level->layouts.Items())
        GameNode::AddChild(item.second.Get(), nodeLayout);
    // goal_b is made in the fresh level before Load, which restores it as started.
    Level::GetOrCreateGoal("goal_b");
    Seen();
    Level::Load(root, *level);
    EXPECT_FALSE(level->loading);
    EXPECT_EQ(level->timePlayed, 1234);
    EXPECT_EQ(level->timeGoal, 56);
    EXPECT_EQ(level->flies, 3);
    EXPECT_FALSE(level->allowScrolling);
    EXPECT_TRUE(level->started);
    EXPECT_TRUE(level->IsTipUnlocked(0, "Shelf") && level->IsTipUnlocked(2, "Shelf"));
    EXPECT_TRUE(level->IsTipUnlocked(1, "Room"));
    EXPECT_TRUE(level->GetGoal("goal_b")->isStarted());
    EXPECT_EQ(level->GetLayout("Room")->GetLayoutState(), Layout::ACTIVE);
    EXPECT_EQ(state->DoString("return storyState.restored").ToInt(), 5);
    // The load adds "anims " to the "reset level " that the save wrote.
    EXPECT_EQ(state->Global("calls").ToString(), "reset level anims ");
    // Restoring a started goal posts EVENT_GOAL_PLAY, then the load posts EVENT_MESSAGE_CLEAR.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EVENT_GOAL_PLAY", "EVENT_MESSAGE_CLEAR"}));
}

// A saved "level" node from XML-like pieces.
std::shared_ptr<PropertyNode> LevelNode(PropertyNode& root,
                                        std::initializer_list<std::pair<const char*, const char*>> values)
{
    // A "level" node of type Level holding the given string values. An empty list gives a node
    // with no values.
    std::shared_ptr<PropertyNode> node = root.AddNode("level", "Level");
    for (const auto& value : values)
        node->AddValue(PropertyValue::FromString(value.first, value.second, true));
    return node;
}

// Given as the source of every text run under LoadSavedGame, and matched in the refusal lines.
const char* const kSavedFile = "/saves/Ann/0.sav";

// Level::Load of the saved game's root as "Continue" runs it, from the file
// kSavedFile; the lines it logged.
std::vector<std::string> LoadSavedGame(const PropertyNode& root, Level& level)
{
    std::vector<std::string> logged;
    // Swaps in a sink that collects every log line, and keeps the previous sink to put back.
    const Platform::LogSink previous =
        Platform::SetLogSink([&logged](const std::string& entry) { logged.push_back(entry); });
    {
        // The source lives only while Load runs, so the texts of this load are the ones counted as
        // coming from kSavedFile.
        const UntrustedLuaSource source(kSavedFile);
        Level::Load(root, level);
    }
    Platform::SetLogSink(previous);
    return logged;
}

// How many of the lines refuse a text of kSavedFile.
long Refusals(const std::vector<std::string>& lines)
{
    // Counts a line only if it holds the refusal prefix followed by kSavedFile. A refusal that
    // names another file does not count.
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(std::string("Refused the Lua text luaString of the saved game ") + kSavedFile) !=
               std::string::npos;
    });
}

// A save or a load run by a script's call, where looking up the story's
// function raises a Lua error (a strict table of globals): the error unwinds
// through Level::Save and Level::Load, and the flag each raises is down
// again afterwards.
TEST_F(LevelFixture, ASaveOrLoadThatALuaErrorEndsLowersItsFlag)
{
    // Saved before the metatable is set, since from then on any save or load raises as soon as it
    // reaches for the story's functions.
    PropertyNode saved("root", "Node");
    Level::Save(saved, *level);
    // Reading either of these two global names now raises a Lua error instead of giving nil.
    state->DoString("setmetatable(_G, {__index = function(_, name) "
                    "if name == 'luaSerializeReset' or name == 'loadAnimations' then error('no ' .. name) end "
                    "end})");
    const struct {
        const char* name;
        std::function<void()> run;
        // Bound by reference to the level's own flag, so each check reads the value after the run.
        const bool& flag;
    } cases[] = {
        {"save", [&] { PropertyNode root("root", "Node"); Level::Save(root, *level); }, level->saving},
        {"load", [&] { Level::Load(saved, *level); }, level->loading},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool reached = false;
        // Running through a Lua function called from pcall makes the save or load a script's call.
        // The Lua error then unwinds out of Level::Save or Level::Load into pcall.
        state->Global("run").SetFunction(std::function<void()>([&] {
            reached = true;
            c.run();
        }));
        state->DoString("ranThrough = pcall(run)");
        EXPECT_TRUE(reached);
        // pcall gives false, so the error did end the run, and the flag was still lowered.
        EXPECT_FALSE(state->Global("ranThrough").ToBool());
        EXPECT_FALSE(c.flag);
    }
}

TEST_F(LevelFixture, VisibleRoomsAreInitialisedFirstAndShownAfterObjectsAndGoals)
{
    Level::GetOrCreateGoal("goal_a");
    state->Global("R").Set(level->GetLayout("Room")->GetLuaSelf());
    // Room's onInitialize and onShow append to the order. onShow then calls the Layout.onShow it
    // replaced, so the room still shows.
    state->DoString("storyState = {order = ''} local show = Layout.onShow "
                    "function R:onInitialize() storyState.order = storyState.order .. 'init ' end "
                    "function R:onShow() storyState.order = storyState.order .. 'show ' show(self) end");
    PropertyNode root("root", "Node");
    // Builds a saved luaString that appends its part's name to the recorded order.
    auto append = [](const std::string& part) {
        return PropertyValue::FromString("luaString", "storyState.order = storyState.order .. '" + part + " '", true);
    };
    root.AddVector("layoutsVisible")->AddNode("Room", "Layout");
    root.AddVector("layouts")->AddNode("Room", "Layout")->AddValue(append("layout"));
    root.AddVector("objects")->AddNode("objectCup", "Object")->AddValue(append("object"));
    root.AddVector("goals")->AddNode("goal_a", "Goal")->AddValue(append("goal"));
    LevelNode(root, {{"luaString", "storyState.order = storyState.order .. 'level '"}});
    Level::Load(root, *level);
    // The visible room is initialised before any saved text runs. The texts of the room, the
    // object and the goal follow, the room is shown, and the level's text runs last.
    EXPECT_EQ(state->DoString("return storyState.order").ToString(), "init layout object goal show level ");
    EXPECT_EQ(level->GetLayout("Room")->GetLayoutState(), Layout::ACTIVE);
}

TEST_F(LevelFixture, CutsceneIsSavedOnlyWhileOneRunsAndRestartsOnLoad)
{
    std::string running;
    std::vector<std::string> started;
    // The level reads the running cutscene's name and volume through these services. A test's
    // `running` string stands for the cutscene now playing.
    GameServices::Get().getCutsceneName = [&running] { return running; };
    GameServices::Get().getCutsceneVolume = [] { return 0.5f; };
    // Each start is recorded as "name volume", with the volume in std::to_string's six decimals.
    GameServices::Get().startCutscene = [&started](const std::string& name, float volume) {
        started.push_back(name + " " + std::to_string(volume));
    };
    PropertyNode quiet("root", "Node");
    // With no cutscene running, the save has no "cutscene" node, and its load starts none.
    Level::Save(quiet, *level);
    EXPECT_FALSE(quiet.HasChild("cutscene"));
    Level::Load(quiet, *level);
    EXPECT_TRUE(started.empty());

    running = "movies/intro";
    PropertyNode playing("root", "Node");
    Level::Save(playing, *level);
    // The cutscene node is the second child, right after "version".
    EXPECT_EQ(ChildIds(playing)[1], "cutscene");
    Level::Load(playing, *level);
    // The load restarts the saved cutscene at the saved volume of 0.5.
    EXPECT_EQ(started, (std::vector<std::string>{"movies/intro 0.500000"}));

    // Only a film of the data, named as the story names its films, starts
    // again; the tests run in the demo's data folder.
    const struct {
        std::string name;
        bool starts;
    } cases[] = {
        {"movies/end", true},
        {"movies/INTRO", false},
        {"movies//intro", false},
        {"./movies/intro", false},
        {"movies\\intro", false},
        {"movies/missing", false},
        {"movies/../movies/intro", false},
        {GetCurrentDirectory() + "/movies/intro", false},
        {"file:movies/intro", false},
        {"http://127.0.0.1:9/movies/intro", false},
        {"movies/intro\x01", false},
        {"movies/" + std::string(4096, '\''), false},
        {"", false},
    };
    // Each case loads only a cutscene node with volume "1". Of these names, only "movies/end" may
    // start. Names in another case or with other separators, paths that climb or begin elsewhere,
    // schemes, URLs, control bytes, very long names and the empty name start nothing.
    for (const auto& c : cases) {
        started.clear();
        PropertyNode root("root", "Node");
        std::shared_ptr<PropertyNode> cutscene = root.AddNode("cutscene", "Cutscene");
        cutscene->AddValue(PropertyValue::FromString("cutsceneName", c.name, true));
        cutscene->AddValue(PropertyValue::FromString("cutsceneVolume", "1", true));
        Level::Load(root, *level);
        EXPECT_EQ(started.size(), c.starts ? 1u : 0u) << c.name;
    }
}

TEST_F(LevelFixture, LoadReadsOnlyWhatTheSaveHolds)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Each case first sets the opposite of the expected value, so the check shows what the load
    // wrote. "0" and "true" read as true, while "" and "false" read as false.
    for (const Case& c : {Case{"0", true}, Case{"", false}, Case{"false", false}, Case{"true", true}}) {
        level->allowScrolling = !c.expected;
        PropertyNode root("root", "Node");
        LevelNode(root, {{"allowScrolling", c.text}});
        level->flies = 4;
        Level::Load(root, *level);
        EXPECT_EQ(level->allowScrolling, c.expected) << c.text;
        // flies is not in the node, so the load leaves it at 4.
        EXPECT_EQ(level->flies, 4); // absent: kept
    }

    // Tips: absent keeps, present clears; then only the tips of the level's
    // rooms are taken, each room from its first entry and each index below
    // its count of tips once.
    level->UnlockTip("Room", 1);
    // A level node with no unlockedTips list keeps the tips unlocked before.
    PropertyNode none("root", "Node");
    LevelNode(none, {});
    Level::Load(none, *level);
    EXPECT_TRUE(level->IsTipUnlocked(1, "Room"));
    for (int tip = 0; tip < 3; ++tip)
        texts["TEXT_PUZZLEHINT_TEXT_TIP" + std::to_string(tip) + "_Shelf"] = "a tip";
    texts["TEXT_PUZZLEHINT_TEXT_TIP0_Room"] = "a tip";
    // Room's second tip text is empty, so Room counts one tip and Shelf three. Room's index 1 is
    // then out of range, as the case of indexes the room lacks shows.
    texts["TEXT_PUZZLEHINT_TEXT_TIP1_Room"] = "";
    using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
    using Tips = std::map<std::string, std::set<int>>;
    Entries many;
    // 2000 entries for rooms the level lacks, then Shelf with 2000 copies of index 1. Only {Shelf:
    // {1}} may come out.
    for (int i = 0; i < 2000; ++i)
        many.push_back({"layout" + std::to_string(i), {"0"}});
    many.push_back({"Shelf", std::vector<std::string>(2000, "1")});
    const struct {
        const char* what;
        Entries entries;
        Tips taken;
    } tipCases[] = {
        {"none", {}, {}},
        {"bought tips", {{"Shelf", {"2", "0"}}, {"Room", {"0"}}}, {{"Shelf", {0, 2}}, {"Room", {0}}}},
        {"no such room", {{"puzzleZ", {"0"}}, {"", {"0"}}}, {}},
        {"a room without tips", {{"Closeup", {"0"}}}, {}},
        {"indexes the room lacks", {{"Shelf", {"3", "-1", "2147483647", "-2147483648"}}, {"Room", {"1"}}}, {}},
        {"a room twice", {{"Shelf", {"1"}}, {"Shelf", {"0", "2"}}}, {{"Shelf", {1}}}},
        {"an index twice", {{"Shelf", {"1", "1", "01"}}}, {{"Shelf", {1}}}},
        {"names of quotes and control bytes",
         {{std::string(10000, '\''), {"0"}}, {"Shelf\x01\x02", {"0"}}, {"Shelf ", {"0"}}},
         {}},
        {"thousands of entries", many, {{"Shelf", {1}}}},
    };
    // Every case loads a present list, which first clears the tips. So the result is exactly the
    // set the case expects, and an empty map when nothing is taken.
    for (const auto& c : tipCases) {
        PropertyNode root("root", "Node");
        std::shared_ptr<PropertyVector> tips = LevelNode(root, {})->AddVector("unlockedTips");
        for (const auto& entry : c.entries) {
            std::shared_ptr<PropertyNode> node = tips->AddNode("", "Layout");
            node->AddValue(PropertyValue::FromString("name", entry.first, true));
            std::shared_ptr<PropertyVector> indexes = node->AddVector("indexes");
            for (const std::string& index : entry.second)
                indexes->AddNode("", "Index")->AddValue(PropertyValue::FromString("index", index, true));
        }
        // An entry without a name is left out.
        std::shared_ptr<PropertyNode> nameless = tips->AddNode("", "Layout");
        nameless->AddVector("indexes")->AddNode("", "Index")->AddValue(PropertyValue::FromInt("index", 0, true));
        Level::Load(root, *level);
        EXPECT_EQ(level->unlockedTips, c.taken) << c.what;
    }

    // Unknown objects are skipped; the others load in the saved order.
    PropertyNode objects("root", "Node");
    std::shared_ptr<PropertyVector> list = objects.AddVector("objects");
    // objectGone names no object of the level, so its node is skipped. The cup's node, saved by
    // TarnwoodObject::Save, loads after it.
    list->AddNode("objectGone", "Object")->AddValue(PropertyValue::FromInt("state", FOUND, true));
    TarnwoodObject::Save(*list->AddNode("objectCup", "Object"), *Object("objectCup"));
    Level::Load(objects, *level);
    // Skipping the unknown entry adds no object, so the level still has seven.
    EXPECT_EQ(level->objects.Size(), 7u);
}

TEST_F(LevelFixture, HostileSavedScriptTextIsRefusedAndTheLoadGoesOn)
{
    // Texts that reach for os, io, loadstring, getfenv, require, dofile or load, or that are not
    // plain text. None may set `hacked`.
    const char* hostile[] = {
        "os.execute('touch /tmp/tw_hostile')",
        "if os and os.execute then hacked = 1 end",
        "local f = io.open('/tmp/tw_hostile', 'w') hacked = 2",
        "hacked = loadstring and loadstring('return 3')()",
        "\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00",
        "if getfenv then hacked = getfenv(0) end",
        "if require or dofile or load then hacked = 4 end",
    };
    Level::GetOrCreateGoal("goal_a");
    // Each text goes into both the goal's and the level's luaString. The other values beside it
    // must still load.
    for (const char* text : hostile) {
        PropertyNode root("root", "Node");
        std::shared_ptr<PropertyNode> goal = root.AddVector("goals")->AddNode("goal_a", "Goal");
        goal->AddValue(PropertyValue::FromString("luaString", text, true));
        goal->AddValue(PropertyValue::FromString("started", "true", true));
        LevelNode(root, {{"luaString", text}, {"timePlayed", "77"}});
        level->timePlayed = 0;
        Level::Load(root, *level);
        // timePlayed comes from the same node as the refused text, and still loads.
        EXPECT_EQ(level->timePlayed, 77) << text;
        EXPECT_TRUE(level->GetGoal("goal_a")->isStarted()) << text;
        EXPECT_TRUE(state->Global("hacked").IsNil()) << text;
        // The loading flag is down after every load, refused text or not.
        EXPECT_FALSE(level->loading);
    }
    // The story state goes through.
    PropertyNode root("root", "Node");
    // A plain assignment of the story state runs and takes effect.
    LevelNode(root, {{"luaString", "storyState = {doorOpen = true}"}});
    Level::Load(root, *level);
    EXPECT_TRUE(state->DoString("return storyState.doorOpen").ToBool());
}

// Hostile texts in a saved game, restored the way "Continue" restores it:
// each is stopped (budget, memory cap or a missing function) and refused
// with one log line naming the saved file; the rest of the saved game is
// restored and nothing of the game's globals, library tables or string
// metatable has changed.
TEST_F(LevelFixture, HostileSavedTextsAreStoppedAndLeaveTheGameAsItWas)
{
    // What stops each case. kBudget, kTime and kMemory each expect their own flag in the stats.
    // kRefused expects a failed run with none of the three flags. kRunsHarmlessly expects a run
    // that succeeds.
    enum Stop { kBudget, kTime, kMemory, kRefused, kRunsHarmlessly };
    struct Case {
        const char* what;
        const char* text;
        Stop stop;
    } cases[] = {
        {"budget caught by pcall", "while true do pcall(function() while true do end end) end", kRefused},
        {"looping error handler", "xpcall(function() error('x') end, function() while true do end end)", kRefused},
        {"endless loop", "while true do end", kBudget},
        {"endless tail calls", "local function f() return f() end f()", kBudget},
        {"loop over an error", "while true do local ok = tostring(nil) end", kBudget},
        {"endless reads of the game's globals", "while true do local x = undefinedName end", kBudget},
        {"coroutine", "coroutine.wrap(function() while true do end end)()", kRefused},
        {"game function replaced", "loadAnimations = function() while true do end end", kRunsHarmlessly},
        {"string.format replaced", "string.format = function() while true do end end", kRunsHarmlessly},
        {"library table replaced", "_G.string = 5 table = nil type = 1", kRunsHarmlessly},
        {"string metatable", "getmetatable('').__index = {}", kRefused},
        {"finalizer", "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end", kRefused},
        {"collector stopped", "collectgarbage('stop')", kRefused},
        {"collector pause", "collectgarbage('setpause', 100000)", kRefused},
        {"doubled string", "local s = 'x' for i = 1, 33 do s = s .. s end", kMemory},
        {"huge table", "local t = {} for i = 1, 10000000 do t[i] = i end", kMemory},
        {"huge string.rep", "local s = string.rep('x', 2^31)", kRefused},
        {"huge rep as a method", "local s = ('xy'):rep(1e9)", kRefused},
        {"backtracking pattern", "string.find(string.rep('a', 40), '(a*)*b')", kRefused},
        {"pattern as a method", "local s = ('aaaa'):match('(a*)*b')", kRefused},
        {"getfenv", "getfenv(0).os.execute('true')", kRefused},
        {"setfenv", "setfenv(1, {})", kRefused},
        {"debug", "debug.sethook()", kRefused},
        {"string.dump", "local d = string.dump(function() end)", kRefused},
        {"load", "load(function() return nil end)", kRefused},
        {"loadstring", "loadstring('x = 1')()", kRefused},
        {"setmetatable", "setmetatable(_G, {__index = function() while true do end end})", kRefused},
        {"node handle and method", "getObject('objectCup').__cpp = 5 getObject('objectCup').switchState = 1", kRunsHarmlessly},
        // Work inside single calls and operators counts, however it is spent.
        {"upper of a long string", "local s = string.rep('x', 2^15) while true do local y = s:upper() end", kBudget},
        {"long string.rep", "while true do local s = string.rep('ab', 2^14) end", kBudget},
        {"quoted long string", "local s = string.rep('\\n', 2^14) while true do local y = string.format('%q', s) end",
         kBudget},
        {"reverse, lower and sub", "local s = string.rep('x', 2^15) while true do local a, b, c = s:reverse(), s:lower(), s:sub(2) end",
         kBudget},
        {"number of a long text", "local s = string.rep('0', 2^15) while true do local n = tonumber(s) end", kBudget},
        {"text of the game's long global", "while true do local s = longGlobal longGlobal = nil end", kBudget},
        {"a game global over the block cap", "local s = hugeGlobal", kMemory},
        {"a string over the block cap", "local s = string.rep('x', 2^15) .. string.rep('y', 2^15)", kMemory},
        {"concatenation of long strings", "local s = string.rep('x', 2^14) while true do local y = s .. s end", kTime},
        {"comparison of long strings", "local s, t = string.rep('\\0', 2^15), string.rep('\\0', 2^15 - 1) .. 'y' "
                                       "while true do local less = s < t end", kTime},
        {"arithmetic on a long numeric string", "local s = string.rep('0', 2^15) while true do local n = s + 1 end", kTime},
        // Keys that collide in Lua's hash make a table's work grow with the
        // square of its keys: the block cap keeps any table small.
        {"a resize of colliding number keys", test::CollidingNumberKeysText(), kMemory},
        {"colliding keys set and cleared", "local t, d = {}, 1023 * 2^-51 for m = 0, 1021 do t[2 + m * d] = 1 end "
                                           "local k = 2 + 5000 * d while true do t[k] = 1 t[k] = nil k = k + d end", kTime},
        {"more strings than the string table holds", "local t = {} for i = 1, 200 do local u = {} "
                                                     "for j = 1, 200 do u[j] = 'k' .. i .. '_' .. j end t[i] = u end",
         kMemory},
    };
    Level::GetOrCreateGoal("goal_a");
    RegisterStoryFunctions();
    // The fingerprint lists every function and table in the named libraries by name and by
    // tostring, sorted, plus the string metatable's __index. A replaced or removed member changes
    // the fingerprint.
    state->DoString("function loadAnimations() end "
                    "function fingerprint() "
                    "  local names = {} "
                    "  for _, lib in ipairs({'_G', 'string', 'table', 'math', 'os', 'io', 'coroutine', 'debug'}) do "
                    "    for key, value in pairs(_G[lib]) do "
                    "      local kind = type(value) "
                    "      if kind == 'function' or kind == 'table' then "
                    "        names[#names + 1] = lib .. '.' .. tostring(key) .. '=' .. tostring(value) "
                    "      end "
                    "    end "
                    "  end "
                    "  table.sort(names) "
                    "  return table.concat(names, ' ') .. tostring(getmetatable('').__index) "
                    "end");
    // The cup's Lua object is kept, so each case can check that the game still has the same one.
    const LuaVar cup = Object("objectCup")->GetLuaSelf();
    state->Global("CUP").Set(cup);
    // A global of 2^15 bytes and one of 2^17 bytes for the cases that read the game's long
    // globals.
    state->DoString("longGlobal = string.rep('y', 2^15) hugeGlobal = string.rep('z', 2^17)");
    const std::string before = state->DoString("return fingerprint()").ToString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UntrustedLuaStats stats;
        // Run on its own first: only kRunsHarmlessly succeeds, and the stats name the one limit
        // hit, if any. Peak bytes never pass the memory cap.
        EXPECT_EQ(RunUntrustedLua(*state, c.text, "=luaString", &stats), c.stop == kRunsHarmlessly);
        EXPECT_EQ(stats.overBudget, c.stop == kBudget);
        EXPECT_EQ(stats.overTime, c.stop == kTime);
        EXPECT_EQ(stats.overMemory, c.stop == kMemory);
        EXPECT_LE(stats.peakBytes, kUntrustedLuaMemoryCap);

        PropertyNode root("root", "Node");
        std::shared_ptr<PropertyNode> goal = root.AddVector("goals")->AddNode("goal_a", "Goal");
        goal->AddValue(PropertyValue::FromString("started", "true", true));
        LevelNode(root, {{"luaString", c.text}, {"timePlayed", "77"}});
        level->timePlayed = 0;
        // Then run as Continue runs it: exactly one refusal line for each stopped text, and none
        // for a text that runs harmlessly.
        EXPECT_EQ(Refusals(LoadSavedGame(root, *level)), c.stop == kRunsHarmlessly ? 0 : 1);
        EXPECT_EQ(level->timePlayed, 77);
        EXPECT_TRUE(level->GetGoal("goal_a")->isStarted());
        EXPECT_FALSE(level->loading);
        // The game's libraries, globals and string metatable are as they were before the text ran.
        EXPECT_EQ(state->DoString("return fingerprint()").ToString(), before);
        EXPECT_TRUE(Object("objectCup")->GetLuaSelf() == cup);
        // The cup keeps its switchState function, and its __cpp is not a number, whatever the text
        // assigned to them.
        EXPECT_TRUE(state->DoString("return type(CUP.switchState) == 'function' and type(rawget(CUP, '__cpp')) ~= 'number'")
                        .ToBool());
    }
}

// What the game's saver writes is taken back: the story state, and the
// saved table of a room or object through the stand-ins (a layout's object
// too), with reads of the game's plain globals and tables shared between
// them staying shared. Every other global and field stays the game's, and
// so does a saved name given anything but a plain table.
TEST_F(LevelFixture, OnlyWhatTheSaverWritesIsTakenBack)
{
    // Game state that the left-out texts try to change: a plain global, a function, a table of
    // rooms and the old story state.
    state->DoString("order = 'a' storyState = {old = true} keep = function() return 'kept' end "
                    "STORY_ROOMS = {'Room'}");
    RegisterStoryFunctions();
    const LuaVar cup = Object("objectCup")->GetLuaSelf();
    state->Global("CUP").Set(cup);
    state->Global("ROOM").Set(level->GetLayout("Room")->GetLuaSelf());
    state->Global("KEY").Set(Object("objectKey")->GetLuaSelf());
    const char* const texts[] = {
        "storyState = {[\"drawerOpen\"] = true, [\"tries\"] = 3, [\"nested\"] = {[1] = \"x\", [2] = {[\"deep\"] = 0.5}}}",
        "storyState.extra = order .. 'b'",
        "getObject(\"objectCup\").mSaved = {[\"n\"] = 1}",
        "getLayout(\"Room\").mSaved = {[\"visited\"] = true}",
        "getLayout(\"Room\"):getObjectByName(\"objectKey\").mSaved = {[\"turned\"] = 2}",
        "getLayout(\"Gone\").mSaved = {} getObject(\"objectGone\").mSaved = {}",
        "local t = {1, 2, 3} storyState.shared = {a = t, b = t} getObject('objectCup').mSaved = {x = t}",
        // Left out.
        "order = 'z' keep = 5 STORY_ROOMS = true helper = function() end fresh = {}",
        "getLayout('Room').mAmbience = 'x' getObject('objectCup').mProps = {} getObject('objectCup').__cpp = 1",
        "storyState = 0 getObject('objectKey').mSaved = 'x' getLayout('Room').mSaved = nil",
        "storyState = {ring = {}} storyState.ring.self = storyState.ring",
        "local t = {} for i = 1, 40 do t = {t} end storyState = {deep = t}",
        "storyState = {f = type}",
    };
    // Every text succeeds as a run. What each one leaves out is dropped quietly, not refused.
    for (const char* text : texts)
        EXPECT_TRUE(RunUntrustedLua(*state, text, "=luaString")) << text;
    // Taken back: the new story fields, merged with storyState.old, which no text cleared; one
    // table still shared between storyState.shared and the cup's mSaved; and the saved tables of
    // the room and of the key reached through the room.
    EXPECT_TRUE(Truth("return storyState.drawerOpen == true and storyState.tries == 3 "
                      "and storyState.nested[1] == 'x' and storyState.nested[2].deep == 0.5 "
                      "and storyState.extra == 'ab' and storyState.old == true "
                      "and storyState.shared.a == storyState.shared.b and CUP.mSaved.x == storyState.shared.a "
                      "and CUP.mSaved.n == 1 and ROOM.mSaved.visited == true and KEY.mSaved.turned == 2 "
                      "and getmetatable(storyState) == nil"));
    // Left out: the plain globals, fields other than mSaved, mSaved set to anything but a table, a
    // cyclic table, a table nested 40 deep, and a table holding a function.
    EXPECT_TRUE(Truth("return order == 'a' and keep() == 'kept' and STORY_ROOMS[1] == 'Room' and helper == nil "
                      "and fresh == nil and rawget(ROOM, 'mAmbience') == nil and rawget(CUP, 'mProps') == nil "
                      "and type(rawget(CUP, '__cpp')) ~= 'number' and storyState.ring == nil "
                      "and storyState.deep == nil and storyState.f == nil"));
    EXPECT_TRUE(Object("objectCup")->GetLuaSelf() == cup);
}

// Kilobytes the game's Lua state holds after a full collection.
int GameLuaKilobytes(LuaState& state)
{
    // A full collection first, so the count holds only live data, not garbage the text left.
    lua_State* L = state.GetInterpreter();
    lua_gc(L, LUA_GCCOLLECT, 0);
    return lua_gc(L, LUA_GCCOUNT, 0);
}

// Level::Load with the text as the level's saved Lua, as "Continue" runs it;
// true when it was taken back (no refusal logged).
bool LoadLevelText(Level& level, const std::string& text)
{
    PropertyNode root("root", "Node");
    // The text goes into the level node with timePlayed 77. The check below shows that the rest of
    // the node loaded either way.
    LevelNode(root, {{"luaString", text.c_str()}, {"timePlayed", "77"}});
    level.timePlayed = 0;
    const long refusals = Refusals(LoadSavedGame(root, level));
    EXPECT_EQ(level.timePlayed, 77) << text;
    // True only when no refusal line was logged for kSavedFile.
    return refusals == 0;
}

// What a text takes back is bounded as a whole and written whole: data
// shared by many names counts once per name (as the saver would write it
// out), and data over the bound refuses the text before any of it reaches
// the game; below the bound, a table shared between names stays shared.
TEST_F(LevelFixture, SavedDataIsTakenBackWithinItsBoundAndWhole)
{
    RegisterStoryFunctions();
    state->DoString("storyState = {kept = true}");
    const LuaVar cup = Object("objectCup")->GetLuaSelf();
    state->Global("CUP").Set(cup);
    state->DoString("CUP.mSaved = {old = 1}");
    // The state that every refused case must leave: the old story and cup fields, and none of the
    // text's own.
    const char* const kUnchanged = "return storyState.kept == true and storyState.early == nil "
                                   "and storyState.g1 == nil and CUP.mSaved.old == 1 and CUP.mSaved.a == nil";
    struct Case {
        const char* what;
        const char* text;
        bool takenBack;
        const char* check;
    } cases[] = {
        {"a table in many places",
         "local t = {} for i = 1, 200 do t[i] = i end local s = {} for i = 1, 200 do s[i] = t end storyState.g1 = s",
         false, kUnchanged},
        {"a long string held many times",
         "local s = string.rep('x', 60000) local t = {} for i = 1, 100 do t[i] = s end storyState.g1 = t", false,
         kUnchanged},
        {"a table under many fields of an object",
         "local s = string.rep('\\0', 60000) local t = {s, s} "
         "getObject('objectCup').mSaved = {a = t, b = t, c = t, d = t, e = t}",
         false, kUnchanged},
        {"names before the one over the bound",
         "storyState.early = true getObject('objectCup').mSaved = {a = 1} "
         "local s = string.rep('x', 60000) local t = {} for i = 1, 20 do t[i] = s end getLayout('Room').mSaved = t",
         false, kUnchanged},
        {"a table of more keys than a saved text holds",
         "local t = {} for i = 1, 257 do t[i] = true end storyState.g1 = t", false, kUnchanged},
        {"more fields than a saved text holds",
         "local t = {} for i = 1, 9 do local u = {} for j = 1, 230 do u[j] = true end t[i] = u end storyState.g1 = t",
         false, kUnchanged},
        {"more constants than a saved text holds",
         "local t = {} for i = 1, 5 do local u = {} for j = 1, 210 do u[j] = i .. '.' .. j end t[i] = u end "
         "storyState.g1 = t",
         false, kUnchanged},
        {"a table shared within the bound",
         "local t = {1, 2, 3} storyState.a = t storyState.b = {t, t} getObject('objectCup').mSaved = {x = t} "
         "storyState.fresh = 'yes'",
         true,
         "return storyState.a == storyState.b[1] and storyState.b[1] == storyState.b[2] "
         "and CUP.mSaved.x == storyState.a and #storyState.a == 3 and storyState.fresh == 'yes' "
         "and storyState.kept == true and CUP.mSaved.old == 1"},
    };
    // For each case, the growth of the game's Lua heap is checked against the memory cap in
    // kilobytes. A refused text must leave the whole state as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Measured after a full collection, so only data the load kept counts.
        const int before = GameLuaKilobytes(*state);
        EXPECT_EQ(LoadLevelText(*level, c.text), c.takenBack);
        // Growth stays within the cap even when the text was taken back.
        EXPECT_LE(GameLuaKilobytes(*state) - before, static_cast<int>(kUntrustedLuaMemoryCap / 1024));
        EXPECT_TRUE(state->DoString(c.check).ToBool());
    }
}

// A saved table taken back keeps the kinds of the game's own: a field the
// game's table holds that the text leaves out, or gives a value of another
// kind, keeps the game's value, in nested tables too; fields the game's
// table lacks are taken as they are.
TEST_F(LevelFixture, ASavedTableKeepsTheKindsOfTheGamesOwnFields)
{
    RegisterStoryFunctions();
    // The game's own story state, reset before each case, with fields of a boolean, a number, a
    // string and a nested table.
    const char* const kGame = "storyState = {flag = false, count = 0, name = 'n', sub = {inner = 1, list = {1, 2}}}";
    const char* const kAsTheGameHadIt = "storyState.flag == false and storyState.count == 0 and storyState.name == 'n' "
                                        "and storyState.sub.inner == 1 and storyState.sub.list[2] == 2";
    struct Case {
        const char* what;
        const char* text;
        std::string check;
    } const cases[] = {
        {"emptied", "storyState = {}", kAsTheGameHadIt},
        {"fields of other kinds", "storyState = {flag = 0, count = 'x', name = {}, sub = true}", kAsTheGameHadIt},
        {"nested fields of other kinds", "storyState = {flag = true, sub = {inner = 'x', list = false}}",
         "storyState.flag == true and storyState.count == 0 and storyState.sub.inner == 1 "
         "and #storyState.sub.list == 2"},
        {"extra fields", "storyState = {extra = {1}, [7] = true, sub = {more = 'y'}}",
         std::string("storyState.extra[1] == 1 and storyState[7] == true and storyState.sub.more == 'y' and ") +
             kAsTheGameHadIt},
        {"fields of the game's kinds", "storyState = {flag = true, count = 0/0, name = '', sub = {inner = -1, list = {5}}}",
         "storyState.flag == true and storyState.count ~= storyState.count and storyState.name == '' "
         "and storyState.sub.inner == -1 and storyState.sub.list[1] == 5 and storyState.sub.list[2] == 2"},
        {"one table in places the game fills differently", "local t = {} storyState = {sub = t, other = t}",
         "storyState.sub.inner == 1 and next(storyState.other) == nil"},
        {"not a table", "storyState = 'text'", kAsTheGameHadIt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->DoString(kGame);
        EXPECT_TRUE(LoadLevelText(*level, c.text));
        EXPECT_TRUE(Truth("return " + c.check));
    }
    // A game's table that holds itself: fitted to it, the text's would too,
    // and is left out.
    state->DoString("storyState = {a = {}} storyState.a.a = storyState.a");
    // Filled to match the game's cyclic table, the text's table would become cyclic, so the whole
    // text is left out. It is still not refused.
    EXPECT_TRUE(LoadLevelText(*level, "storyState = {a = {a = {}}, b = 1}"));
    EXPECT_TRUE(Truth("return storyState.b == nil and storyState.a.a == storyState.a"));
}

// The texts of one saved game share one bound of what they take back and
// one processor time: a second text over what the first left is refused,
// and once the time is spent, every text that needs more than a moment is.
TEST_F(LevelFixture, TheTextsOfOneSavedGameShareTheirAllowance)
{
    RegisterStoryFunctions();
    PropertyNode root("root", "Node");
    std::shared_ptr<PropertyVector> objects = root.AddVector("objects");
    // Two object texts, each storing ten strings of about 60000 bytes. One fits within the shared
    // bound, and the second goes over what the first left.
    for (const char* name : {"objectCup", "objectKey"})
        objects->AddNode(name, "Object")
            ->AddValue(PropertyValue::FromString(
                "luaString",
                std::string("local s, t = string.rep('y', 60000), {} for i = 1, 10 do t[i] = s .. i end getObject('") +
                    name + "').mSaved = t",
                true));
    const std::vector<std::string> logged = LoadSavedGame(root, *level);
    // Exactly one log line, and it names the bound. So one text was refused and the other taken
    // back whole.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("the data taken back is over its bound"), std::string::npos) << logged[0];
    auto count = [this](const char* name) {
        state->Global("N").Set(Object(name)->GetLuaSelf());
        return state->DoString("return type(N.mSaved) == 'table' and #N.mSaved or 0").ToInt();
    };
    // 10 in all: one object has all ten strings and the other none.
    EXPECT_EQ(count("objectCup") + count("objectKey"), 10);

    const char* const endless = "local s = string.rep('x', 2^14) while true do local y = s .. s end";
    const char* const sum = "local n = 0 for i = 1, 1000 do n = n + i end storyState = {total = n}";
    UntrustedLuaStats stats;
    {
        // One source for all the runs below, so they share one allowance of processor time.
        const UntrustedLuaSource source(kSavedFile);
        // Each endless run spends the time left, and the second finds none to spend.
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(RunUntrustedLua(*state, endless, "=luaString", &stats));
            EXPECT_TRUE(stats.overTime);
        }
        // Once the time is spent, even the short sum is stopped by time.
        EXPECT_FALSE(RunUntrustedLua(*state, sum, "=luaString", &stats));
        EXPECT_TRUE(stats.overTime);
    }
    // Outside the source's scope, the sum runs in full: 1 + 2 + ... + 1000 = 500500.
    EXPECT_TRUE(RunUntrustedLua(*state, sum, "=luaString"));
    EXPECT_EQ(state->DoString("return storyState.total").ToInt(), 500500);
}

// The level with the demo's saver (string.lua and loadsave.lua).
class SavedStoryFixture : public LevelFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LevelFixture::SetUp());
        // The data's two scripts, loaded from the source tree's data folder, so the story state is
        // saved by the game's own saver.
        const std::string scripts = std::string(OV_TEST_SOURCE_DIR) + "/../data/script/levels/";
        for (const char* script : {"string.lua", "loadsave.lua"})
            state->Load(scripts + script, LuaState::LoadSourceReader, false);
        RegisterStoryFunctions();
    }

    // The level saved as the game saves it, written to XML and read back.
    PropertyStore Save()
    {
        // Saved, written as XML and parsed back, so the tests see only what a saved file would
        // hold.
        PropertyStore saved;
        Level::Save(saved, *level);
        PropertyStore store;
        EXPECT_TRUE(PropertyStore::LoadText(store, saved.ToXml()));
        return store;
    }

    static std::string StoryText(const PropertyNode& root)
    {
        std::shared_ptr<PropertyNode> fields = root.GetNode("level");
        // Empty when the save has no level node.
        return fields ? fields->GetString("luaString") : std::string();
    }

    static std::string ObjectText(const PropertyNode& root, const std::string& name)
    {
        // The luaString of the first node with that id. Empty when no such object was saved.
        if (std::shared_ptr<PropertyVector> objects = root.GetVector("objects"))
            for (const PropertyPtr& object : objects->GetElements())
                if (object->GetId() == name && object->IsNode())
                    return static_cast<const PropertyNode&>(*object).GetString("luaString");
        return std::string();
    }

    // Saves, then continues that save with the story state cleared first;
    // the saved story text and the lines the restore logged.
    std::pair<std::string, std::vector<std::string>> SaveAndContinue()
    {
        const PropertyStore store = Save();
        // Cleared before the load, so any story state afterwards came from the saved text.
        state->DoString("storyState = nil");
        return {StoryText(store), LoadSavedGame(store, *level)};
    }
};

// The saver writes the story state so that it reads back as it was: every
// number exactly, non-finite ones too, both zeros as one, boolean keys,
// every byte of a text, and a table inside itself left out where it comes
// again.
TEST_F(SavedStoryFixture, TheStoryStateSavesAndRestoresAsItWas)
{
    // Numbers that need care to write back exactly, boolean and non-integer keys, and texts with
    // NUL, control, quote and high bytes.
    state->DoString("storyState = {negzero = math.ceil(-0.5), zero = 0, "
                    "nan = 0/0, inf = 1/0, ninf = -1/0, big = 2^63, third = 1/3, tenth = 0.1, "
                    "tiny = 5e-324, huge = 1.7976931348623157e308, int = 42, [1/0] = 'key', "
                    "[0.1] = 'tenth', text = 'a\\0b\\r\\n\\1\"\\\\', nested = {x = 2/3, [2^53 + 1] = true}, "
                    "[true] = 'yes', [false] = {no = true}, bytes = '\\255\\254\\128 caf\\195\\169 \\127'}");
    // The state must come back with no refusal, and each value equal to what it was.
    const auto [first, firstLogged] = SaveAndContinue();
    EXPECT_EQ(Refusals(firstLogged), 0);
    EXPECT_TRUE(state->DoString("local s = storyState "
                                "return s.negzero == 0 and s.zero == 0 "
                                "and s.nan ~= s.nan and s.inf == 1/0 and s.ninf == -1/0 and s.big == 2^63 "
                                "and s.third == 1/3 and s.tenth == 0.1 and s.tiny == 5e-324 "
                                "and s.huge == 1.7976931348623157e308 and s.int == 42 "
                                "and s[1/0] == 'key' and s[0.1] == 'tenth' and s.text == 'a\\0b\\r\\n\\1\"\\\\' "
                                "and s.nested.x == 2/3 and s.nested[2^53] == true "
                                "and s[true] == 'yes' and s[false].no == true "
                                "and s.bytes == '\\255\\254\\128 caf\\195\\169 \\127'")
                    .ToBool())
        << first;
    // Every byte of the saved text lies between space and tilde, so the saver writes every other
    // byte as an escape.
    EXPECT_EQ(first.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                      "abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string::npos)
        << first;
    // Saving what was restored gives the same text, so the output is stable across save and
    // Continue.
    EXPECT_EQ(SaveAndContinue().first, first);

    // A story state that contains itself still saves; the cycle is left out.
    state->DoString("storyState = {a = 1, sub = {b = 2}} storyState.me = storyState storyState.sub.up = storyState");
    const std::string cyclic = SaveAndContinue().first;
    EXPECT_TRUE(state->DoString("return storyState.a == 1 and storyState.sub.b == 2 and storyState.me == nil "
                                "and storyState.sub.up == nil")
                    .ToBool())
        << cyclic;
    // A saved text that makes one is left out, and the next save holds the
    // state the game had.
    state->DoString("storyState = {drawerOpen = true}");
    EXPECT_TRUE(LoadLevelText(*level, "storyState = {drawerOpen = false} storyState.me = storyState"));
    // The left-out text changed nothing, so the next save writes only the game's drawerOpen =
    // true.
    EXPECT_EQ(SaveAndContinue().first, "storyState = {[\"drawerOpen\"] = true}");

    // A state of many small tables, as the saver writes it.
    state->DoString("storyState = {} for i = 1, 200 do storyState[i] = {x = i, name = 'n' .. i, on = i % 2 == 0} end");
    const auto [many, manyLogged] = SaveAndContinue();
    EXPECT_EQ(Refusals(manyLogged), 0);
    // 200 tables of three fields each write out to more than 8000 characters, and the text is
    // still taken back whole.
    EXPECT_GT(many.size(), 8000u);
    EXPECT_TRUE(state->DoString("return #storyState == 200 and storyState[123].x == 123 "
                                "and storyState[123].name == 'n123' and storyState[124].on == true")
                    .ToBool());
    EXPECT_EQ(SaveAndContinue().first, many);
}

// Whatever a saved game's text leaves in the story state saves into a text
// that the next Continue restores as it was: what the saver could not write
// so that it reads back within the caps is refused when it comes in.
TEST_F(SavedStoryFixture, WhatIsTakenBackSavesIntoATextTheNextContinueRestores)
{
    enum Outcome { kTakenBack, kLeftOut, kRefused };
    struct Case {
        const char* what;
        const char* text;
        Outcome outcome;
    } cases[] = {
        {"numbers over a table's keys", "for i = 1, 4^8 do storyState[i] = i end", kRefused},
        {"a long string of NUL bytes", "storyState = {('\\0'):rep(4^10)}", kRefused},
        {"NUL bytes within the block cap", "storyState = {('\\0'):rep(60000)}", kTakenBack},
        {"every byte", "local s = '' for b = 0, 255 do s = s .. string.char(b) end storyState = {all = s}", kTakenBack},
        {"boolean keys", "storyState = {[true] = 1, [false] = {[true] = false}}", kTakenBack},
        {"a table key", "storyState = {[{}] = 1}", kLeftOut},
        {"the most keys of a table", "storyState = {} for i = 1, 256 do storyState[i] = i + 0.5 end", kTakenBack},
        {"keys that collide in the hash", "storyState = {} for m = 0, 255 do storyState[2 + m * 255 * 2^-51] = m end",
         kTakenBack},
        {"close to the most fields",
         "storyState = {} for i = 1, 8 do local t = {} for j = 1, 240 do t[j] = j % 2 == 0 end storyState[i] = t end",
         kTakenBack},
        {"close to the most constants",
         "storyState = {} for i = 1, 3 do local t = {} for j = 1, 240 do t[j] = i .. '.' .. j end "
         "storyState[i] = t end",
         kTakenBack},
        {"the most constants",
         "storyState = {} for i = 1, 4 do local t = {} for j = 1, i < 4 and 250 or 244 do t[j + i / 8] = true end "
         "storyState[i] = t end",
         kTakenBack},
        {"the most fields, past the first 256 constants",
         "local k = {} for j = 1, 249 do k[j] = 'key' .. j end storyState = {} "
         "for i = 1, 8 do local t = {} for j = 1, 249 do t[k[j]] = 'value' .. j end storyState[i] = t end",
         kTakenBack},
        {"more constants than a text compiles",
         "storyState = {} for i = 1, 5 do local t = {} for j = 1, 240 do t[j] = i .. '.' .. j end "
         "storyState[i] = t end",
         kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty story state, so "storyState = {}" in the save means
        // nothing was taken.
        state->DoString("storyState = {}");
        // Only a refused text logs a refusal. A left-out key is dropped without one.
        EXPECT_EQ(LoadLevelText(*level, c.text), c.outcome != kRefused);
        const auto [saved, logged] = SaveAndContinue();
        // Whatever the first load took back, its save loads with no refusal.
        EXPECT_EQ(Refusals(logged), 0) << (logged.empty() ? "" : logged[0]);
        // The save holds the story only when the text was taken back. A left-out or refused text
        // leaves it empty.
        EXPECT_EQ(saved == "storyState = {}", c.outcome != kTakenBack) << saved.substr(0, 200);
        EXPECT_EQ(SaveAndContinue().first, saved);
    }
}

// A saved game restores or is refused whatever its texts hold (keys and
// strings that collide in Lua's hash, endless texts, one object listed many
// times), and so do the next save and the next Continue, which refuses
// nothing the first one took back.
TEST_F(SavedStoryFixture, ASavedGameRestoresOrIsRefusedWhateverItsTextsHold)
{
    const std::string colliding = test::CollidingStringConstantsText();
    const std::string collidingTable = "local t = {} for m = 0, 255 do t[2 + m * 255 * 2^-51] = m end ";
    struct Case {
        const char* what;
        // Gives the text for each entry by its number, so entries in one saved game can differ.
        std::function<std::string(int entry)> text;
    } cases[] = {
        {"a resize of colliding number keys", [](int) { return std::string(test::CollidingNumberKeysText()); }},
        {"colliding string constants", [&](int) { return colliding; }},
        {"colliding tables taken back in many places",
         [&](int) { return collidingTable + "storyState = {t, t, t, t, t, t, t}"; }},
        {"reads of a colliding story state",
         [&](int entry) {
             // The first three entries store colliding tables under g0, g1 and g2. Every later
             // entry reads the story state in an endless loop.
             return entry < 3 ? collidingTable + "storyState.g" + std::to_string(entry) + " = t"
                              : "while true do local s = storyState storyState = nil end";
         }},
        {"endless texts, then short ones",
         [](int entry) {
             // Entries 0 and 1 spend the shared time. The rest are short sums that run only while
             // time is left.
             return entry < 2 ? "local s = string.rep('x', 2^14) while true do local y = s .. s end"
                              : "local n = 0 for i = 1, 1000 do n = n + i end storyState = {total = n}";
         }},
    };
    Level::GetOrCreateGoal("goal_a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->DoString("storyState = {}");
        PropertyNode root("root", "Node");
        int entry = 0;
        auto add = [&](PropertyVector& list, const std::string& id, const char* type) {
            list.AddNode(id, type)->AddValue(PropertyValue::FromString("luaString", c.text(entry++), true));
        };
        std::shared_ptr<PropertyVector> objects = root.AddVector("objects");
        // Each of the seven objects is listed four times, entries 0 to 27. The three layouts take
        // 28 to 30, goal_a takes 31, and the level takes 32.
        for (int copy = 0; copy < 4; ++copy)
            for (const auto& item : level->objects.Items())
                add(*objects, item.first, "Object");
        std::shared_ptr<PropertyVector> layouts = root.AddVector("layouts");
        for (const auto& item : level->layouts.Items())
            add(*layouts, item.first, "Layout");
        add(*root.AddVector("goals"), "goal_a", "Goal");
        LevelNode(root, {{"luaString", c.text(entry++).c_str()}});

        const std::vector<std::string> logged = LoadSavedGame(root, *level);
        // Every log line ends in exactly one newline, whatever the text raised.
        for (const std::string& line : logged)
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

        const PropertyStore saved = Save();
        const std::string story = StoryText(saved);
        // Whatever the first restore took back saves into a text that the next Continue takes with
        // no refusal, and that saves the same again.
        EXPECT_EQ(Refusals(LoadSavedGame(saved, *level)), 0);
        EXPECT_EQ(StoryText(Save()), story);
    }
}

// Game::LoadGame restores only a saved game of the players' version; one of
// another version is kept at the story's next save and the level goes on as
// without a save.
TEST_F(SavedStoryFixture, LoadGameRestoresOnlyASavedGameOfThePlayersVersion)
{
    // Keeps this test's user data in a folder of its own, emptied at the start of each case.
    SetUserDataApplicationName("SavedStoryFixture-LoadGameVersion");
    const std::shared_ptr<PlayerManager> players = test::UseAnnsPlayers();
    level->GetLayout("Room")->show();

    const struct {
        const char* version;
        bool restored;
    } cases[] = {{"1.0", true}, {"0.9", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        DeleteFolderContents(GetUserDataFolder());
        level->timePlayed = 4321;
        PropertyStore saved;
        // The save writes version "1.0", the players' version. The second case overwrites it with
        // "0.9" before storing.
        Level::Save(saved, *level);
        ASSERT_EQ(saved.GetString("version"), "1.0");
        if (!c.restored)
            saved.AddValue(PropertyValue::FromString("version", c.version, false));
        ASSERT_TRUE(players->SaveSaveGame("Ann", "0", saved));
        level->timePlayed = 0;
        Game::GetInstance()->LoadGame();
        // Only the save of the players' version restores its play time of 4321.
        EXPECT_EQ(level->timePlayed, c.restored ? 4321 : 0);
        // One of another version stays where it is until the next save of
        // the story, which keeps it beside the new one.
        EXPECT_TRUE(players->SaveGameExists("Ann", "0"));
        EXPECT_TRUE(test::KeptAside(GetUserDataFolder() + "/savegames/Ann").empty());
        // The next save of the story keeps the other version's file aside beside the new one. The
        // matching version keeps nothing aside.
        ASSERT_TRUE(players->SaveSaveGame("Ann", "0", saved));
        EXPECT_EQ(test::KeptAside(GetUserDataFolder() + "/savegames/Ann").size(), c.restored ? 0u : 1u);
    }
    gApplication.reset();
}

// Right after a saved game is restored, what the level as taken saves is
// compared with the file: wherever the restore does not take something (at
// its top, in its lists, inside the level's, an object's, a room's, a
// goal's or a list's node), one log line names the place where the file
// first differs, and the whole file is kept before the game saves in its
// place; the restore takes the rest. A saved game the game wrote is taken
// whole.
TEST_F(SavedStoryFixture, ASavedGameNotAsTheRestoreWritesItIsNamedWhereItDiffersAndKeptWhole)
{
    SetUserDataApplicationName("SavedStoryFixture-LeftOut");
    const std::shared_ptr<PlayerManager> players = test::UseAnnsPlayers();
    // The game always shows a room; a goal has begun.
    level->GetLayout("Room")->show();
    Level::GetOrCreateGoal("goal_a")->start();
    using Edit = std::function<void(PropertyStore&)>;
    // Adds a string value to a saved node.
    const auto set = [](const std::shared_ptr<PropertyNode>& node, const char* id, const char* text) {
        node->AddValue(PropertyValue::FromString(id, text, true));
    };
    // The first node of a saved list, for edits to one object, room or goal.
    const auto first = [](PropertyStore& saved, const char* list) { return saved.GetVector(list)->GetNode(0); };
    const struct {
        const char* what;
        // Markup at the top of the saved game, and a change of its tree.
        std::string top;
        Edit edit;
    } cases[] = {
        {"a saved game the game wrote", "", nullptr},
        {"a node of another kind", "<Bogus id=\"x\"/>", nullptr},
        {"a known part of another kind", "<Node id=\"goals\"/><Vector id=\"level\"/>", nullptr},
        {"the level's node twice", "<Level id=\"level\" timePlayed=\"1\"/>", nullptr},
        {"a text at the top", "text", nullptr},
        {"an object twice", "", [](PropertyStore& saved) { saved.GetVector("objects")->AddNode("objectCup", "Object"); }},
        {"entries naming nothing", "",
         [](PropertyStore& saved) {
             saved.GetVector("objects")->AddNode("objectNone", "Object");
             saved.GetVector("objects")->AddNode("", "Node");
         }},
        {"values of the level it does not take", "",
         [&](PropertyStore& saved) {
             set(saved.GetNode("level"), "bogus", "1");
             set(saved.GetNode("level"), "ended", "true");
             set(saved.GetNode("level"), "flies", "9");
         }},
        {"bought tips of no room", "",
         [&](PropertyStore& saved) {
             set(saved.GetNode("level")->GetVector("unlockedTips")->AddNode("", "Layout"), "name", "nowhere");
         }},
        {"values of an object it does not take", "",
         [&](PropertyStore& saved) {
             set(first(saved, "objects"), "bogus", "1");
             set(first(saved, "objects"), "stateCurrent", "77");
         }},
        {"values of a room, a goal and the lists", "",
         [&](PropertyStore& saved) {
             set(first(saved, "layouts"), "bogus", "1");
             set(first(saved, "goals"), "bogus", "1");
             set(saved.GetNode("inventory"), "bogus", "1");
             set(saved.GetNode("shoppinglist"), "bogus", "1");
         }},
        {"a room's place and a goal's start order out of range", "",
         [&](PropertyStore& saved) {
             set(first(saved, "layouts"), "showCount", "-3");
             set(first(saved, "goals"), "startID", "x");
         }},
        {"all of them", "<Bogus id=\"x\"/><Level id=\"level\" timePlayed=\"1\"/>",
         [&](PropertyStore& saved) {
             saved.GetVector("objects")->AddNode("objectCup", "Object");
             saved.GetVector("objects")->AddNode("objectNone", "Object");
             set(first(saved, "objects"), "bogus", "1");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(GetUserDataFolder());
        level->timePlayed = 4321;
        PropertyStore saved;
        Level::Save(saved, *level);
        // The game's own XML for this state, before any edit. A file that differs from it is
        // expected to log and be kept aside.
        const std::string own = saved.ToXml();
        if (c.edit)
            c.edit(saved);
        std::string text = saved.ToXml();
        // The markup goes in just after "<root>", whose six characters end at root + 6.
        const size_t root = text.find("<root>");
        ASSERT_NE(root, std::string::npos);
        text.insert(root + 6, c.top);
        const std::string file = players->GetSaveGameFile("Ann", "0");
        CreateDirectories(GetParentFolder(file));
        test::WriteEnciphered(file, text);
        // The stored bytes before the load, compared with the copy kept aside after the save.
        const std::string before = test::ReadText(file + ".!");

        level->timePlayed = 0;
        test::LogLines log;
        Game::GetInstance()->LoadGame();
        // Whatever the file adds or alters, the restore still takes the play time.
        EXPECT_EQ(level->timePlayed, 4321);
        std::vector<std::string> lines;
        std::copy_if(log.lines.begin(), log.lines.end(), std::back_inserter(lines), test::IsRewrittenLine);
        // What the level as taken saves is the saved game the game wrote.
        std::vector<std::string> expected, kept;
        // A file the game wrote matches `own`, so it logs nothing and keeps nothing aside. Any
        // other file logs one line naming where it first differs.
        if (text != own) {
            expected.push_back(test::RewrittenLineOf("saved game", file, own, text));
            kept.push_back("0.sav.!.unreadable-1");
        }
        EXPECT_EQ(lines, expected);
        ASSERT_TRUE(Game::GetInstance()->SaveGame());
        // The save keeps the unmatched file aside under one name, "0.sav.!.unreadable-1", holding
        // exactly the bytes that were read before the load.
        EXPECT_EQ(test::KeptAside(GetParentFolder(file)), kept);
        if (!kept.empty()) {
            EXPECT_EQ(test::ReadText(file + ".!.unreadable-1"), before);
        }
    }
    gApplication.reset();
}

// A failed save of the story counts until a later save of it succeeds or
// the story ends, whose end deletes its saved game: nothing of it is left to
// save then.
TEST_F(SavedStoryFixture, AFailedSaveCountsUntilALaterSaveOrTheStorysEnd)
{
    SetUserDataApplicationName("SavedStoryFixture-FailedSave");
    const std::shared_ptr<PlayerManager> players = test::UseAnnsPlayers();
    level->GetLayout("Room")->show();
    Game& game = *Game::GetInstance();
    const struct {
        const char* what;
        std::function<void()> then;
        bool savedGameStays;
    } cases[] = {
        {"a later save", [&] { EXPECT_TRUE(game.SaveGame()); }, true},
        {"the story's end", [&] { game.DeleteSaveGame(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a save that succeeds, so the failure below is the only one.
        ASSERT_TRUE(game.SaveGame());
        // Inside WithTinyFiles the save fails, and the game records the failure.
        EXPECT_FALSE(test::WithTinyFiles([&] { return game.SaveGame(); }));
        EXPECT_TRUE(game.IsSaveFailed());
        c.then();
        // Either a later save or the story's end lowers the failure flag. The end also deletes the
        // saved game, so nothing of it is left.
        EXPECT_FALSE(game.IsSaveFailed());
        EXPECT_EQ(players->SaveGameExists("Ann", "0"), c.savedGameStays);
    }
    gApplication.reset();
}

// The largest saved games the game writes are read back whole through the
// player's file, as Continue reads them: with the most that a Continue takes
// back (which restores as it was) and with the most Lua text that a
// Continue reads, in the character that XML escapes the longest (which
// restores but for the texts that their own caps refuse).
TEST_F(SavedStoryFixture, TheLargestSavedGamesAreReadBackFromTheirFile)
{
    SetUserDataApplicationName("SavedStoryFixture-TheLargestSavedGames");
    auto factory = std::make_shared<ObjectFactory>();
    PlayerManager players("1.0", factory);
    players.GetPlayers().PushBack(std::make_shared<Player>("Ann"));
    players.SetCurrentPlayerDirect(players.GetPlayers()[0]);
    // Strings below the cap on a single block of a saved text, each byte
    // written as the six of "&apos;".
    const size_t stringBytes = 65000;
    // Lua that builds a table of `strings` strings, each of 65000 apostrophes. Each apostrophe is
    // written as the six bytes of "&apos;".
    const auto fill = [&](int strings) {
        return StringFormat("local t = {} for i = 1, %d do t[i] = string.rep(\"'\", %zu) end ", strings, stringBytes);
    };
    struct Case {
        const char* what;
        std::string story;
        bool takenBack;
        int strings;
    } cases[] = {
        {"the most a Continue takes back", fill(16) + "storyState = t", true, 16},
        {"the most Lua text a Continue reads",
         fill(63) + "storyState = t " + fill(63) + "getObject('objectCup').mSaved = t", false, 2 * 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->DoString(c.story);
        level->timePlayed = 4321;
        PropertyStore saved;
        Level::Save(saved, *level);
        ASSERT_TRUE(players.SaveSaveGame("Ann", "0", saved));
        const std::string file = GetStorageFileName(players.GetSaveGameFile("Ann", "0"), kStorageEnciphered);
        const size_t fileBytes = test::ReadText(file).size();
        // The file holds at least six bytes for each apostrophe. For 16 strings that is 6 × 65000
        // × 16 = 6,240,000 bytes, still within the file bound.
        EXPECT_GE(fileBytes, 6 * stringBytes * c.strings);
        EXPECT_LE(fileBytes, PlayerManager::kSavedGameBounds.fileBytes);

        level->timePlayed = 0;
        state->DoString("storyState = nil getObject('objectCup').mSaved = nil");
        PropertyStore store;
        bool read = false;
        // Reading the file must peak at no more than twice its size in MiB, plus 16. For 6,240,000
        // bytes, 6,240,000 >> 20 = 5, so the limit is 26 MiB.
        const long peakMiB = test::PeakMiBOfWork([&] { read = players.LoadSaveGame("Ann", "0", store); });
        ASSERT_TRUE(read);
        if (test::kMemoryMeasured) {
            EXPECT_LE(peakMiB, 2 * static_cast<long>(fileBytes >> 20) + 16);
        }
        // The texts read back from the file equal the saved ones byte for byte.
        EXPECT_EQ(StoryText(store), StoryText(saved));
        EXPECT_EQ(ObjectText(store, "objectCup"), ObjectText(saved, "objectCup"));
        const std::vector<std::string> logged = LoadSavedGame(store, *level);
        // The second case's texts are refused, but the rest of the saved game still restores its
        // play time.
        EXPECT_EQ(Refusals(logged) == 0, c.takenBack);
        EXPECT_EQ(level->timePlayed, 4321);
        if (c.takenBack) {
            // A text taken back saves to the same text again.
            EXPECT_EQ(StoryText(Save()), StoryText(saved));
        }
    }
}

// A refusal is one log line, whatever the text's error message holds.
TEST_F(LevelFixture, ARefusalIsOneLogLine)
{
    const std::vector<std::string> logged = LoadSavedGame(
        [] {
            PropertyNode root("root", "Node");
            // The error message holds newlines, a forged refusal line that names another file, and
            // 5000 more bytes.
            LevelNode(root, {{"luaString", "error('\\nRefused the Lua text luaString of the saved game other.sav: "
                                           "forged\\nanother line' .. string.rep('x', 5000), 0)"}});
            return root;
        }(),
        *level);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(Refusals(logged), 1);
    // The newlines are escaped as \010 within the line, so the forged text cannot start a line of
    // its own.
    EXPECT_EQ(std::count(logged[0].begin(), logged[0].end(), '\n'), 1) << logged[0];
    EXPECT_NE(logged[0].find("\\010Refused the Lua text luaString of the saved game other.sav: forged\\010another"),
              std::string::npos)
        << logged[0];
    // The message is cut short, so 5000 extra bytes still give a line of under 400 characters.
    EXPECT_LT(logged[0].size(), 400u);
}

TEST_F(LevelFixture, GoalsStartOnceInOrderAndAnnounceAfterTheirThoughts)
{
    texts["TEXT_GOAL_c_THOUGHTS"] = "hmm";
    // Counts onPushed calls across every goal, which shows that a goal already on the stack is not
    // pushed again.
    state->DoString("pushes = 0 function Goal:onPushed() pushes = pushes + 1 end");
    std::shared_ptr<Goal> a = Level::GetOrCreateGoal("GOAL_a");
    std::shared_ptr<Goal> b = Level::GetOrCreateGoal("GOAL_b");
    std::shared_ptr<Goal> c = Level::GetOrCreateGoal("GOAL_c");
    level->timePlayed = 900;
    Seen();
    a->start();
    // A second start of a started goal changes nothing and posts nothing.
    a->start();
    b->start();
    c->start();
    // Start IDs follow the order of first starts, one apart. The start time is the play time at
    // the start.
    EXPECT_EQ(b->getStartID(), a->getStartID() + 1);
    EXPECT_EQ(c->getStartID(), a->getStartID() + 2);
    EXPECT_EQ(a->getStartTime(), 900);
    // GOAL_c has a thoughts text, so its start clears the goal line and shows the thoughts
    // message. Its new-goal event waits for that message to end.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EVENT_GOAL_NEW GOAL_a", "EVENT_GOAL_NEW GOAL_b",
                                                "EVENT_GOAL_CLEAR", "EVENT_MESSAGE_NEW GOAL_c_THOUGHTS"}));
    // The thoughts message ends: the layouts' text hook notifies the goal.
    GameServices::Get().notifyGoal("GOAL_c");
    // Only the first notification announces GOAL_c. A repeat, or a name that is no goal, posts
    // nothing.
    GameServices::Get().notifyGoal("GOAL_c");
    GameServices::Get().notifyGoal("goal_none");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EVENT_GOAL_NEW GOAL_c"}));

    a->push();
    a->push();
    // Popping a goal that was never pushed leaves the stack and the counter alone.
    b->pop();
    EXPECT_EQ(state->Global("pushes").ToInt(), 1);
    EXPECT_TRUE(a->isOnStack() && !b->isOnStack());

    // A name that is no goal key gives its events no parameter.
    std::shared_ptr<Goal> early = Level::GetOrCreateGoal("early");
    early->finish();
    // A finished goal does not start, so it keeps start ID -1.
    early->start();
    EXPECT_TRUE(early->isFinished() && !early->isStarted());
    EXPECT_EQ(early->getStartID(), -1);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"EVENT_GOAL_ACHIEVED"}));
}

TEST_F(LevelFixture, GoalScriptMethodsAndTexts)
{
    texts["TEXT_goal_a"] = "Find the key";
    texts["TEXT_GOAL_MISSING_LOCKED"] = "locked";
    Level::GetOrCreateGoal("goal_a");
    state->Global("g").Set(level->GetGoal("goal_a")->GetLuaSelf());
    // Runs the goal's script methods after start and collects their results in order in the global
    // table r.
    state->DoString("g:start() r = {g:isStarted(), g:isActive(), g:getGoalText(), g:getLockText(), "
                    "g:getLockID(), g:shouldStart(), g:shouldFinish(), g:getStartID() >= 0}");
    LuaVar r = state->Global("r").Value();
    EXPECT_TRUE(r.GetAt(1).ToBool() && r.GetAt(2).ToBool());
    EXPECT_EQ(r.GetAt(3).ToString(), "Find the key");
    EXPECT_EQ(r.GetAt(4).ToString(), "locked");
    // The lock ID is the goal's name followed by "_LOCKED". The lock text comes from
    // TEXT_GOAL_MISSING_LOCKED.
    EXPECT_EQ(r.GetAt(5).ToString(), "goal_a_LOCKED");
    EXPECT_TRUE(r.GetAt(6).ToBool() && !r.GetAt(7).ToBool() && r.GetAt(8).ToBool());
}

TEST_F(LevelFixture, GoalSaveAndLoad)
{
    // A stub serializer, so only goals whose saved luaString is non-empty show that it was called.
    state->DoString("function luaSerialize(t) return 'serialized = true' end");
    struct Case {
        const char* name;
        const char* luaString;
    };
    // Only "goal_key", with a lowercase goal prefix, gets serialized. "GOAL_KEY" and "key" save an
    // empty luaString.
    for (const Case& c : {Case{"goal_key", "serialized = true"}, Case{"GOAL_KEY", ""}, Case{"key", ""}}) {
        PropertyNode node("g", "Goal");
        Goal::Save(node, *Level::GetOrCreateGoal(c.name));
        EXPECT_EQ(node.GetString("luaString"), c.luaString) << c.name;
        if (std::string(c.name) == "key") {
            // The full order of a saved goal's values, checked once on the plain name.
            EXPECT_EQ(ChildIds(node), (std::vector<std::string>{"goalID", "lockID", "startID", "startTime",
                                                                "finishTime", "luaString", "onstack", "started",
                                                                "finished", "notified"}));
        }
    }

    std::shared_ptr<Goal> goal = Level::GetOrCreateGoal("goal_door");
    PropertyNode node("g", "Goal");
    // onstack "0" loads as true, startTime "0x10" loads as 16, and lockID is absent, so it keeps
    // the value made from the name.
    for (const auto& value : std::vector<std::pair<const char*, const char*>>{
             {"onstack", "0"}, {"started", "true"}, {"startID", "41"}, {"startTime", "0x10"}, {"notified", "false"}})
        node.AddValue(PropertyValue::FromString(value.first, value.second, true));
    Seen();
    Goal::Load(node, *goal);
    EXPECT_TRUE(goal->isOnStack());
    EXPECT_TRUE(goal->isStarted());
    EXPECT_EQ(goal->getStartID(), 41);
    EXPECT_EQ(goal->getStartTime(), 16);
    EXPECT_EQ(goal->getLockID(), "goal_door_LOCKED"); // absent: kept
    // Starting a loaded, started goal keeps its start ID of 41 and posts no event.
    goal->start();
    EXPECT_EQ(goal->getStartID(), 41);
    EXPECT_TRUE(Seen().empty());
}

} // namespace
