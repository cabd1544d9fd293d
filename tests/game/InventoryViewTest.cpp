/*
 * Tests for the panel views of the inventory and the shopping list. They cover the slot grid read
 * from a layout and how slots follow their model: slots are made, moved and removed on view
 * updates and state-switch events, with added and removed events announced after the event that
 * caused them. They also check how a slot's sprites and count label reflect the object's state,
 * and how a running block animation or a queued flight holds a slot. The remaining tests cover the
 * game-wide hooks for sprites, hit tests and view roots, and the open/close toggle. Most tests use
 * `InventoryListsFixture`, which supplies an inventory and a shopping list with views, an event
 * recorder and helpers to post events.
 */
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/scene/Sprite.h"
#include "game/Event.h"
#include "game/Game.h"
#include "game/Inventory.h"
#include "game/InventoryView.h"
#include "game/ShoppingList.h"
#include "game/ShoppingListView.h"
#include "tests/game/InventoryFixture.h"

using namespace Ov2;

namespace test {
namespace {

TEST_F(InventoryFixture, GridFromTheLayout)
{
    // Each case gives a layout (x, y, slot w and h, area dw and dh), the expected grid, and some
    // slot positions. With horizontal scrolling, slots fill a column first and are centred across
    // the slot width. Slot 0 is at (10 + 25, 20), and slot 1 is one slot lower at y 80. With
    // vertical scrolling, slots fill a row first and are centred down the slot height. Slot 5 is
    // row 1, column 1, at (10 + 50, 20 + 30 + 60).
    const struct {
        const char* label;
        float x, y, w, h, dw, dh;
        bool verticalScrolling;
        int rows, columns, visible;
        std::vector<std::pair<int, PointF>> slots;
    } cases[] = {
        {"horizontal", 10, 20, 50, 60, 200, 120, false, 2, 4, 8, {{0, {35, 20}}, {1, {35, 80}}, {2, {85, 20}}}},
        {"vertical", 10, 20, 50, 60, 200, 120, true, 2, 4, 8, {{0, {10, 50}}, {5, {60, 110}}}},
        {"vertical, slot height 0", 10, 20, 50, 0, 200, 120, true, 1, 4, 1, {}},
        {"horizontal, slot width 0", 10, 20, 0, 60, 200, 120, false, 2, 1, 1, {}},
        {"no layout", 0, 0, 0, 0, 0, 0, false, 1, 1, 1, {{0, {0, 0}}, {7, {0, 0}}}},
        // Slots that round to 0 pixels stay finite.
        {"tiny slots", 0, 0, 0.25f, 0.25f, 1e30f, 1e30f, false, 10000, 10000, 100000000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        properties.clear();
        // In the "no layout" case nothing is registered after the clear, so `ReadLayout` finds no
        // "GRID".
        if (c.w != 0 || c.h != 0 || c.dw != 0)
            AddLayout("GRID", c.x, c.y, c.w, c.h, c.dw, c.dh, c.verticalScrolling);
        // The view is built with no model, since these checks only read its grid.
        PanelView view(nullptr);
        view.ReadLayout("GRID");
        EXPECT_EQ(view.IsVertical(), c.verticalScrolling);
        EXPECT_EQ(view.GetRowCount(), c.rows);
        EXPECT_EQ(view.GetColumnCount(), c.columns);
        EXPECT_EQ(view.GetVisibleSlotCount(), c.visible);
        for (const auto& slot : c.slots) {
            EXPECT_FLOAT_EQ(view.GetSlotX(slot.first), slot.second.x) << "slot " << slot.first;
            EXPECT_FLOAT_EQ(view.GetSlotY(slot.first), slot.second.y) << "slot " << slot.first;
        }
    }
}

using InventoryViewTest = InventoryListsFixture;

TEST_F(InventoryViewTest, SlotsFollowTheModelAndAnnounceThemselvesAfterTheEvent)
{
    constants["INVENTORY_SCROLLITEM_SPEED"] = "1";
    constants["INVENTORY_OBJECT_SCALE"] = "0.5";
    InventoryBaseView& view = *inventory->view;
    EXPECT_EQ(view.GetName(), "INVENTORY");
    EXPECT_EQ(list->view->GetName(), "SHOPPINGLIST");

    // Events other than 12 and 19 only attach and show the panel.
    inventory->mode = -1;
    inventory->AddObject(Object("A"), false);
    Post(EVENT_SPARKLE);
    EXPECT_EQ(view.GetRoot()->GetParent(), nodeInventory);
    EXPECT_FALSE(view.GetRoot()->IsVisible());
    EXPECT_EQ(view.GetSlot(*Object("A")), nullptr);
    inventory->mode = 1;
    Post(EVENT_SPARKLE);
    EXPECT_TRUE(view.GetRoot()->IsVisible());
    // Empties the recorder so the next check sees only the events of the update.
    recorder->Take();

    inventory->AddObject(Object("B"), false);
    Post(EVENT_VIEW_UPDATE);
    // The added events come after the view update, one per new slot in list order. "A", added
    // before, is announced here as well.
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"EVENT_VIEW_UPDATE", "EVENT_INVENTORYVIEW_OBJECT_ADDED A",
                                                          "EVENT_INVENTORYVIEW_OBJECT_ADDED B"}));
    GameNode* slotB = view.GetSlot(*Object("B"));
    ASSERT_NE(slotB, nullptr);
    EXPECT_EQ(slotB->GetName(), "B");
    EXPECT_FALSE(slotB->IsVisible()); // the fly animation brings it in
    // "B" is in the second slot. It moves to 25 once "A" is removed, so the slots are 50 apart.
    EXPECT_FLOAT_EQ(slotB->GetX(), 75.0f);
    auto* sprite = dynamic_cast<Sprite*>(view.GetSlotObjectSprite(*Object("B")));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetImage(), images["inventory:B"]);
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), inventory->objectScale);

    // Removing A moves B to the first place; two removals give two events.
    inventory->RemoveObject(Object("A"));
    Post(EVENT_VIEW_UPDATE);
    EXPECT_EQ(recorder->Take(),
              (std::vector<std::string>{"EVENT_VIEW_UPDATE", "EVENT_INVENTORYVIEW_OBJECT_REMOVED A"}));
    EXPECT_TRUE(slotB->IsVisible());
    // 60 ms at `INVENTORY_SCROLLITEM_SPEED` 1 covers the 50 units to the first slot.
    Frames(2, 30);
    EXPECT_FLOAT_EQ(slotB->GetX(), 25.0f);
    inventory->AddObject(Object("C"), false);
    Post(EVENT_VIEW_UPDATE);
    recorder->Take();
    inventory->RemoveObject(Object("B"));
    inventory->RemoveObject(Object("C"));
    // A state-switch event also triggers the removals. The order of the two removals is not fixed,
    // so they are sorted before the check.
    PostFor(EVENT_OBJECT_STATESWITCHED, "B");
    std::vector<std::string> seen = recorder->Take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "EVENT_OBJECT_STATESWITCHED B");
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen[1], "EVENT_INVENTORYVIEW_OBJECT_REMOVED B");
    EXPECT_EQ(seen[2], "EVENT_INVENTORYVIEW_OBJECT_REMOVED C");
    // A zero-length frame lets the removed slots finish. The purge then deletes the nodes marked
    // obsolete, which leaves the strip empty.
    Frame(0);
    GameNode::PurgeObsolete(gameScene.Get());
    EXPECT_EQ(view.GetObjectsNode()->GetFirstChild(), nullptr);

    // Mode 0 takes the panel away.
    inventory->mode = 0;
    Post(EVENT_SPARKLE);
    GameNode::PurgeObsolete(gameScene.Get());
    EXPECT_EQ(nodeInventory->GetFirstChild(), nullptr);
}

TEST_F(InventoryViewTest, SlotLookFollowsTheObjectState)
{
    list->AddObject(Object("A"), false);
    Post(EVENT_VIEW_UPDATE);
    // For each state the row says which of the object sprite, the normal back and the light back
    // are visible. HIDDEN and ACTIVE show the object on the light back. SELECTED shows only the
    // normal back. FOUND, USED and LOCKED show the object on the normal back.
    const struct {
        int state;
        bool object, normal, light;
    } looks[] = {
        {HIDDEN, true, false, true},  {ACTIVE, true, false, true}, {SELECTED, false, true, false},
        {FOUND, true, true, false},   {USED, true, true, false},   {LOCKED, true, true, false},
    };
    for (const auto& look : looks) {
        Object("A")->SwitchState(look.state);
        Post(EVENT_VIEW_UPDATE);
        SCOPED_TRACE(TarnwoodObject::GetStateName(look.state));
        EXPECT_EQ(list->view->GetSlotObjectSprite(*Object("A"))->IsVisible(), look.object);
        EXPECT_EQ(list->view->GetSlotBackNormal(*Object("A"))->IsVisible(), look.normal);
        EXPECT_EQ(list->view->GetSlotBackLight(*Object("A"))->IsVisible(), look.light);
    }
}

TEST_F(InventoryViewTest, GroupCountsAndABlockAnimationHoldsTheSlot)
{
    state->DoString("G.groupChildren = {G1, G2, G3, G4, G5} "
                    "for _, p in ipairs(G.groupChildren) do p.groupParent = G end "
                    "G.showAsGroupInInventory = true");
    for (const char* id : {"G1", "G2"})
        Object(id)->SwitchState(FOUND);
    Object("G3")->SwitchState(USED);
    list->AddObject(Object("G"), false);
    inventory->AddObject(Object("G"), false);
    Post(EVENT_VIEW_UPDATE);
    Post(EVENT_VIEW_UPDATE);
    // G1 and G2 are FOUND and G3 is USED. The inventory counts the 3 collected parts of 5, and the
    // list counts the 2 still to find.
    EXPECT_EQ(static_cast<const std::string&>(inventory->view->GetSlotCountLabel(*Object("G"))->GetText()), "3/5");
    EXPECT_EQ(static_cast<const std::string&>(list->view->GetSlotCountLabel(*Object("G"))->GetText()), "2/5");

    // A found part of a group shown as one is announced to the inventory.
    recorder->Take();
    PostFor(EVENT_OBJECT_STATESWITCHED, "G1");
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"EVENT_OBJECT_STATESWITCHED G1",
                                                          "EVENT_INVENTORYVIEW_OBJECT_ADDED G1"}));
    // Thrown without parameters: nothing breaks.
    Post(EVENT_OBJECT_STATESWITCHED);

    // While "blockInventoryUpdate_G" runs, the slot keeps its look.
    std::shared_ptr<ModifierGroup> block = ModifierGroup::CreateIn(scene, "blockInventoryUpdate_G");
    block->AddChild(MakeProbe("fly", 100));
    Object("G")->SwitchState(SELECTED);
    Post(EVENT_VIEW_UPDATE);
    EXPECT_TRUE(inventory->view->GetSlotObjectSprite(*Object("G"))->IsVisible());
    // The block holds only the inventory slot. The list slot already takes the SELECTED look, with
    // its sprite hidden.
    EXPECT_FALSE(list->view->GetSlotObjectSprite(*Object("G"))->IsVisible());
    Frames(2);
    EXPECT_TRUE(inventory->view->GetSlotObjectSprite(*Object("G"))->IsVisible());
    Post(EVENT_VIEW_UPDATE);
    // The block has ended, but the look changes only at the next view update, not when the block
    // ends.
    EXPECT_FALSE(inventory->view->GetSlotObjectSprite(*Object("G"))->IsVisible());
}

// A slot made while a flight already blocks its object's updates (the
// flight's own view update comes while the block still runs) shows its
// object and count from the start.
TEST_F(InventoryViewTest, ANewSlotShowsItsObjectAsItIsAtOnce)
{
    state->DoString("G.groupChildren = {G1, G2, G3} "
                    "for _, p in ipairs(G.groupChildren) do p.groupParent = G end");
    Object("G1")->SwitchState(FOUND);
    Object("G")->SwitchState(ACTIVE);
    Object("A")->SwitchState(FOUND);
    Object("B")->SwitchState(SELECTED);
    for (const char* id : {"G", "A", "B"})
        inventory->AddObject(Object(id), false);
    list->AddObject(Object("G"), false);
    for (const char* id : {"G", "A", "B"})
        ModifierGroup::CreateIn(scene, std::string("blockInventoryUpdate_") + id)->AddChild(MakeProbe("fly", 100));
    Post(EVENT_VIEW_UPDATE);

    const struct {
        InventoryBase* model;
        const char* id;
        bool object, normal, light;
        const char* count;
    } slots[] = {
        {inventory.get(), "G", true, false, true, "1/3"}, // parts collected
        {list.get(), "G", true, false, true, "2/3"},      // parts still to find
        {inventory.get(), "A", true, true, false, ""},
        {inventory.get(), "B", false, true, false, ""},
    };
    for (const auto& slot : slots) {
        SCOPED_TRACE(std::string(slot.id) + (slot.model == list.get() ? " on the list" : " in the inventory"));
        InventoryBaseView& view = *slot.model->view;
        TarnwoodObject& object = *Object(slot.id);
        // Every slot exists right after the one update, even though its object's block is still
        // running.
        ASSERT_NE(view.GetSlot(object), nullptr);
        EXPECT_EQ(view.GetSlotObjectSprite(object)->IsVisible(), slot.object);
        EXPECT_EQ(view.GetSlotBackNormal(object)->IsVisible(), slot.normal);
        EXPECT_EQ(view.GetSlotBackLight(object)->IsVisible(), slot.light);
        EXPECT_EQ(static_cast<const std::string&>(view.GetSlotCountLabel(object)->GetText()), slot.count);
    }
}

TEST_F(InventoryViewTest, TheGameFindsSlotsOnlyWhileTheListHoldsTheObject)
{
    // The object's sprite and label lookups go through the game instance, so one is set for this
    // test and cleared at the end.
    Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
    state->DoString("G.groupChildren = {G1}");
    inventory->AddObject(Object("G"), false);
    Post(EVENT_VIEW_UPDATE);
    EXPECT_EQ(Object("G")->GetInventorySprite(), inventory->view->GetSlotObjectSprite(*Object("G")));
    EXPECT_EQ(Object("G")->GetInventoryCountLabel(), inventory->view->GetSlotCountLabel(*Object("G")));
    // "G" is only in the inventory, so no shopping list sprite is found for it.
    EXPECT_EQ(Object("G")->GetShoppingListSprite(), nullptr);
    inventory->RemoveObject(Object("G"));
    // Removal clears the lookup at once, with no view update in between.
    EXPECT_EQ(Object("G")->GetInventorySprite(), nullptr);
    Game::SetInstance(nullptr);
}

TEST_F(InventoryViewTest, CreateViewPlacesThePanelAndBindsTheToggle)
{
    // The fixture's layout places the panel closed at (300, 500) and open 50 units higher.
    EXPECT_FLOAT_EQ(inventory->closedX, 300.0f);
    EXPECT_FLOAT_EQ(inventory->closedY, 500.0f);
    EXPECT_FLOAT_EQ(inventory->openX, 300.0f);
    EXPECT_FLOAT_EQ(inventory->openY, 450.0f);
    EXPECT_EQ(views->GetViews().Size(), 3u);
    EXPECT_EQ(toggle->GetTarget(), inventory.get());

    // The toggle is ignored while the firefly flies (states other than idle,
    // shake and movement).
    int firefly = -1;
    GameServices::Get().getFireflyState = [&firefly] { return firefly; };
    for (int value : {-1, 0, 1, 2, 3, 4, 5}) {
        firefly = value;
        recorder->Take();
        toggle->CallNative(toggle);
        // For the values in this loop, a toggle event is posted only for -1 and for 1 through 3.
        // Any other value posts nothing.
        const bool toggled = value == -1 || (value >= 1 && value <= 3);
        EXPECT_EQ(recorder->Take(), toggled ? std::vector<std::string>{"EVENT_INVENTORY_TOGGLE"}
                                            : std::vector<std::string>{})
            << value;
    }
}

TEST_F(InventoryViewTest, MissingBlueprintsDrawNothing)
{
    // With no blueprints, `CreateView` makes no panel. Every call below has to work without a
    // root.
    blueprints = false;
    inventory = Inventory::Create(*description, currentLevel.get());
    list = ShoppingList::Create(*description, currentLevel.get());
    inventory->CreateView();
    list->CreateView();
    inventory->mode = 2;
    inventory->AddObject(Object("A"), false);
    list->AddObject(Object("A"), false);
    Post(EVENT_VIEW_UPDATE);
    PostFor(EVENT_OBJECT_STATESWITCHED, "A");
    inventory->SetOpened(0, true);
    inventory->AnimateScroll();
    EXPECT_EQ(inventory->view->GetRoot(), nullptr);
    EXPECT_FALSE(inventory->view->HitTest(0, 0));
}

TEST_F(InventoryViewTest, TheObjectUnderThePointIsTheFirstHitOfAnOpenList)
{
    // The point and root hooks look up the current level's models, so a game with one level
    // holding both models is set up.
    Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
    Game::LevelList().PushBack(std::make_shared<LevelData>());
    Game::GetInstance()->CreateLevel(0);
    Game::GetCurrentLevel()->inventory = inventory;
    Game::GetCurrentLevel()->shoppingList = list;
    inventory->AddObject(Object("A"), false);
    inventory->AddObject(Object("B"), false);
    list->AddObject(Object("C"), false);
    Post(EVENT_VIEW_UPDATE);
    // Gives a slot sprite's centre in global coordinates, or (-1, -1) when the object has no
    // sprite.
    const auto centre = [](InventoryBaseView& view, TarnwoodObject& object) {
        Sprite* sprite = view.GetSlotObjectSprite(object);
        return sprite ? sprite->LocalToGlobal(sprite->GetWidth() / 2, sprite->GetHeight() / 2) : PointF(-1, -1);
    };
    const PointF a = centre(*inventory->view, *Object("A"));
    const PointF b = centre(*inventory->view, *Object("B"));
    const PointF c = centre(*list->view, *Object("C"));
    ASSERT_TRUE(inventory->view->HitTestObject(a.x, a.y, *Object("A")));
    const auto& at = GameServices::Get().objectAtPoint;
    ASSERT_TRUE(at);
    // An inventory slot counts only while the inventory is open, and the shopping list is searched
    // whatever the inventory's state. Searching the list at an inventory slot's point finds
    // nothing. So does a point in the open panel that is off the slots.
    const struct {
        const char* what;
        PointF point;
        InventoryModel model;
        bool open;
        const char* found;
    } cases[] = {
        {"closed inventory", a, InventoryModel::Inventory, false, nullptr},
        {"open inventory, A", a, InventoryModel::Inventory, true, "A"},
        {"open inventory, B", b, InventoryModel::Inventory, true, "B"},
        {"panel beside the slots", PointF(490, 545), InventoryModel::Inventory, true, nullptr},
        {"outside the panel", PointF(a.x, 10), InventoryModel::Inventory, true, nullptr},
        {"shopping list, closed inventory", c, InventoryModel::ShoppingList, false, "C"},
        {"shopping list at an inventory slot", a, InventoryModel::ShoppingList, false, nullptr},
    };
    for (const auto& k : cases) {
        inventory->opened = k.open;
        TarnwoodObject* found = at(k.point.x, k.point.y, k.model);
        EXPECT_EQ(found ? found->GetID() : std::string("none"), k.found ? k.found : "none") << k.what;
    }
    // The roots and the views' rest.
    EXPECT_EQ(GameServices::Get().getViewRoot(InventoryModel::Inventory), inventory->view->GetRoot());
    EXPECT_EQ(GameServices::Get().getViewRoot(InventoryModel::ShoppingList), list->view->GetRoot());
    EXPECT_FLOAT_EQ(GameServices::Get().getViewScrollOffset(InventoryModel::Inventory).y, 0.0f);
    Game::SetInstance(nullptr);
    Game::LevelList().Clear();
    // Once the game instance is cleared, the point hook is empty.
    EXPECT_FALSE(GameServices::Get().objectAtPoint);
}

TEST_F(InventoryViewTest, AnObjectWaitingToFlyHoldsItsShoppingListSlot)
{
    Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
    Game::LevelList().PushBack(std::make_shared<LevelData>());
    Game::GetInstance()->CreateLevel(0);
    list->AddObject(Object("A"), false);
    Post(EVENT_VIEW_UPDATE);
    EXPECT_FALSE(list->view->IsUpdateBlocked(*Object("A")));
    // An object in the level's fly queue blocks updates to its shopping list slot, but not to its
    // inventory slot.
    Game::GetCurrentLevel()->flyQueue.Add("A", SmartPtr<TarnwoodObject>(Object("A")));
    EXPECT_TRUE(list->view->IsUpdateBlocked(*Object("A")));
    EXPECT_FALSE(inventory->view->IsUpdateBlocked(*Object("A")));
    Game::SetInstance(nullptr);
    Game::LevelList().Clear();
}

} // namespace
} // namespace test
