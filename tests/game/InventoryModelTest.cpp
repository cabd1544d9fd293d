/*
 * Tests for the inventory and shopping list models, without drawing anything: how they bind level
 * objects when created, how the scroll position follows list changes, how the strip and panel
 * animate, how the shopping list picks objects by state, and how models save and load. The tests
 * use `InventoryFixture` for the level, constants, layouts and frame stepping. This class adds
 * three helpers. `Order` reads a model's list as a string. `GiveView` gives a model a 2 x 4 panel.
 * `Deliver` switches an object's state and hands the matching event to a shopping list.
 */
#include "engine/scene/Sprite.h"
#include "game/Event.h"
#include "game/Inventory.h"
#include "game/ShoppingList.h"
#include "tests/game/InventoryFixture.h"

#include <climits>
#include <cmath>
#include <limits>

using namespace Ov2;

namespace test {
namespace {

class InventoryModelTest : public InventoryFixture
{
protected:
    // Joins the ids of the model's objects in their stored order, with single spaces between them.
    // An empty list gives "", so whole orders can be compared as strings.
    std::string Order(const InventoryBase& model)
    {
        std::string text;
        for (const auto& item : model.objects.Items())
            text += (text.empty() ? "" : " ") + item.first;
        return text;
    }

    // A panel view of 2 rows x 4 visible columns (slot 50 x 60 in 200 x 120).
    void GiveView(InventoryBase& model, bool verticalScrolling)
    {
        AddLayout("GRID", 10, 20, 50, 60, 200, 120, verticalScrolling);
        // The view keeps a pointer back to its model. `ReadLayout` then takes its grid from the
        // layout named "GRID", so the layout has to be registered before this runs.
        model.view = std::make_shared<PanelView>(&model);
        model.view->ReadLayout("GRID");
    }

    void Deliver(ShoppingList& list, const std::string& id, int state)
    {
        // The id must name an object of the current level, because the result is dereferenced
        // without a check. The list gets the state-switched event directly, so its rules run with
        // no event loop.
        TarnwoodObject* object = currentLevel->GetObject(id);
        object->SwitchState(state);
        list.OnEvent(*Event::CreateForObject(EVENT_OBJECT_STATESWITCHED, *object));
    }
};

TEST_F(InventoryModelTest, ConstructionCreatesMissingObjectsAndBindsOwners)
{
    // "A" exists before either model is made, so creation must reuse it (checked below) and create
    // only "B" and "C", giving three objects in all.
    TarnwoodObject* existing = AddLevelObject("A");
    constants["INVENTORY_OBJECT_SCALE"] = "0.5";
    constants["SHOPPINGLIST_OBJECT_SCALE"] = "0.75";
    const InventoryData description = Description({"A", "B", "C"});

    // Both models come from the same description, so each object ends up bound to both of them and
    // carries its own inventory record.
    std::shared_ptr<ShoppingList> list = ShoppingList::Create(description, currentLevel.get());
    std::shared_ptr<Inventory> inventory = Inventory::Create(description, currentLevel.get());

    ASSERT_EQ(currentLevel->objects.Size(), 3u);
    EXPECT_EQ(currentLevel->GetObject("A"), existing);
    for (const char* id : {"A", "B", "C"}) {
        TarnwoodObject* object = currentLevel->GetObject(id);
        ASSERT_NE(object, nullptr) << id;
        EXPECT_EQ(object->GetInventory(), inventory.get());
        EXPECT_EQ(object->GetShoppingList(), list.get());
        EXPECT_EQ(object->GetName(), id);
        ASSERT_NE(object->GetInventoryData(), nullptr);
        EXPECT_EQ(object->GetInventoryData()->image, id);
        // Each holder has its own copy of the record.
        EXPECT_NE(object->GetInventoryData(), inventory->locations.Get(id));
        EXPECT_NE(inventory->locations.Get(id), description.locations.Get(id));
    }
    EXPECT_FLOAT_EQ(inventory->objectScale, 0.5f);
    EXPECT_FLOAT_EQ(list->objectScale, 0.75f);
    // A fresh inventory has mode -1, is scrolled to 0 and is closed. Its list is empty even though
    // all three objects are bound to it: binding does not add them.
    EXPECT_EQ(inventory->mode, -1);
    EXPECT_EQ(inventory->scrollPosition, 0);
    EXPECT_FALSE(inventory->opened);
    EXPECT_EQ(inventory->objects.Size(), 0u);
    // An event built for an object bound to the inventory carries an "inventory" parameter.
    EXPECT_EQ(Event::CreateForObject(EVENT_OBJECT_STATESWITCHED, *existing)->GetParameters().at("inventory"), "INV");

    // Releasing a model takes its view off the view list and its objects
    // forget it.
    inventory->view = std::make_shared<PanelView>(inventory.get());
    views->AddView(inventory->view);
    // This drops the last owner of the inventory. Its view has to leave the view list, and its
    // objects have to lose their inventory binding but keep their shopping list binding.
    inventory.reset();
    EXPECT_TRUE(views->GetViews().IsEmpty());
    EXPECT_EQ(existing->GetInventory(), nullptr);
    EXPECT_EQ(existing->GetShoppingList(), list.get());
}

TEST_F(InventoryModelTest, ListChangesKeepTheScrollPositionInRange)
{
    const InventoryData description = Description({"O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8", "O9", "O10"});
    std::shared_ptr<Inventory> inventory = Inventory::Create(description, currentLevel.get());
    GiveView(*inventory, false);
    // 200 x 120 with 50 x 60 slots gives 2 rows of 4 columns, so 8 slots are visible.
    ASSERT_EQ(inventory->view->GetVisibleSlotCount(), 8);
    for (int i = 2; i <= 8; ++i)
        inventory->AddObject(currentLevel->GetObject("O" + std::to_string(i)), false);
    EXPECT_EQ(inventory->scrollPosition, 0);

    auto object = [this](const char* id) { return currentLevel->GetObject(id); };
    // Each row applies one change and then gives the expected order and scroll position. The
    // positions fit a maximum of the object count minus the 8 visible slots, with a floor of 0.
    // For example, 9 objects give 1 and 10 give 2. An addition scrolls to that maximum, and a
    // removal pulls a position above the new maximum down to it.
    const struct {
        std::function<void()> change;
        const char* order;
        int position;
    } steps[] = {
        // At the front, the list now over the visible slots: to the end.
        {[&] { inventory->AddObject(object("O1"), true); }, "O1 O2 O3 O4 O5 O6 O7 O8", 0},
        {[&] { inventory->AddObject(object("O9"), true); }, "O9 O1 O2 O3 O4 O5 O6 O7 O8", 1},
        {[&] { inventory->AddObject(object("O9"), false); }, "O9 O1 O2 O3 O4 O5 O6 O7 O8", 1},
        {[&] { inventory->InsertObjectAt(object("O10"), 2); }, "O9 O1 O10 O2 O3 O4 O5 O6 O7 O8", 2},
        {[&] { inventory->ScrollInc(); }, "O9 O1 O10 O2 O3 O4 O5 O6 O7 O8", 2},
        {[&] { inventory->ScrollDec(); }, "O9 O1 O10 O2 O3 O4 O5 O6 O7 O8", 1},
        {[&] { inventory->ScrollDec(); }, "O9 O1 O10 O2 O3 O4 O5 O6 O7 O8", 0},
        {[&] { inventory->ScrollDec(); }, "O9 O1 O10 O2 O3 O4 O5 O6 O7 O8", 0},
        // Scrolled to the start, an addition still goes to the end.
        {[&] { inventory->RemoveObject(object("O10")); }, "O9 O1 O2 O3 O4 O5 O6 O7 O8", 0},
        {[&] { inventory->AddObject(object("O10"), false); }, "O9 O1 O2 O3 O4 O5 O6 O7 O8 O10", 2},
        {[&] { inventory->RemoveObject(object("O10")); }, "O9 O1 O2 O3 O4 O5 O6 O7 O8", 1},
        {[&] { inventory->RemoveObject(object("O10")); }, "O9 O1 O2 O3 O4 O5 O6 O7 O8", 1},
        {[&] { inventory->RemoveObject(object("O9")); }, "O1 O2 O3 O4 O5 O6 O7 O8", 0},
        {[&] { inventory->RemoveObject(object("O1")); }, "O2 O3 O4 O5 O6 O7 O8", 0},
        {[&] { inventory->AddObject(nullptr, false); }, "O2 O3 O4 O5 O6 O7 O8", 0},
    };
    // The row index goes into each failure message, so a failing step can be found in the table.
    int row = 0;
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(Order(*inventory), step.order) << "row " << row;
        EXPECT_EQ(inventory->scrollPosition, step.position) << "row " << row;
        ++row;
    }
    // With 7 objects in 8 slots the maximum is 0, so there is nothing left to scroll towards.
    EXPECT_FALSE(inventory->CanScrollInc());
}

TEST_F(InventoryModelTest, MaximumCountsObjectsAndTheStripMovesByRowsOrColumns)
{
    // At speed 1 the strip moves one unit per millisecond, which makes the offsets after
    // `Frame(60)` easy to predict.
    constants["INVENTORY_SCROLL_SPEED"] = "1";
    const InventoryData description = Description({"O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8", "O9", "O10"});
    for (bool verticalScrolling : {true, false}) {
        SCOPED_TRACE(verticalScrolling ? "vertical" : "horizontal");
        // Each pass starts from a new level, so the second list creates and binds its own objects.
        currentLevel = std::make_shared<Level>(LevelData());
        std::shared_ptr<ShoppingList> list = ShoppingList::Create(description, currentLevel.get());
        // Without a view: nothing scrolls.
        EXPECT_EQ(list->MaxScrollPosition(), 0);
        EXPECT_FALSE(list->IsVertical());
        // With no view this has nothing to move, and it must just return.
        list->AnimateScroll();

        GiveView(*list, verticalScrolling);
        EXPECT_EQ(list->IsVertical(), verticalScrolling);
        EXPECT_EQ(list->IsHorizontal(), !verticalScrolling);
        for (const auto& item : description.locations.Items())
            list->AddObject(currentLevel->GetObject(item.first), false);
        // 10 objects in 8 visible slots give a maximum of 2. Adding at the end scrolls there, so
        // the position is already 2.
        EXPECT_EQ(list->MaxScrollPosition(), 2);
        EXPECT_EQ(list->scrollPosition, 2);

        // An unrelated event still starts the scroll animation.
        list->OnEvent(*Event::Create(EVENT_SPARKLE));
        GameNode* strip = list->view->GetObjectsNode();
        // The target is 2 rows of 60 (-120) when scrolling vertically, or 2 columns of 50 (-100)
        // when scrolling horizontally. After 60 ms at speed 1 the strip is at -60, which leaves 60
        // or 40 units to go.
        Frame(60);
        // Mid-scroll, the offset is what the strip still has to travel.
        const PointF offset = list->view->GetScrollOffset();
        if (verticalScrolling) {
            EXPECT_FLOAT_EQ(strip->GetY(), -60.0f);
            EXPECT_FLOAT_EQ(offset.x, 0.0f);
            EXPECT_FLOAT_EQ(offset.y, 60.0f);
        } else {
            EXPECT_NEAR(strip->GetX(), -60.0f, 0.001f);
            EXPECT_NEAR(offset.x, 40.0f, 0.001f);
            EXPECT_FLOAT_EQ(offset.y, 0.0f);
        }
        // Two more frames finish the move, and the remaining offset drops to zero.
        Frames(2);
        EXPECT_FLOAT_EQ(strip->GetX(), verticalScrolling ? 0.0f : -100.0f);
        EXPECT_FLOAT_EQ(strip->GetY(), verticalScrolling ? -120.0f : 0.0f);
        EXPECT_FLOAT_EQ(list->view->GetScrollOffset().x, 0.0f);
        EXPECT_FLOAT_EQ(list->view->GetScrollOffset().y, 0.0f);

        list->OnEvent(*Event::Create(EVENT_SHOPPINGLIST_SCROLLDEC));
        EXPECT_EQ(list->scrollPosition, 1);
        Frames(2);
        // Position 1 is one slot from the start: one row of 60 when vertical, or one column of 50
        // when horizontal.
        EXPECT_FLOAT_EQ(verticalScrolling ? strip->GetY() : strip->GetX(), verticalScrolling ? -60.0f : -50.0f);
        list->OnEvent(*Event::Create(EVENT_SHOPPINGLIST_SCROLLINC));
        // The second increase would pass the maximum of 2, so the position stays at 2.
        list->OnEvent(*Event::Create(EVENT_SHOPPINGLIST_SCROLLINC));
        EXPECT_EQ(list->scrollPosition, 2);
    }
}

TEST_F(InventoryModelTest, DurationsAtSpeedsOfZeroOrBelowAreZero)
{
    // The cases fit duration = |distance| / speed in milliseconds. For example, 100 / 0.5 = 200
    // and -100 / 2 = 50. A speed of zero or below, or a missing one, gives 0. So does a NaN
    // distance. Results beyond int range, such as 1e30 / 1e-30 or infinity, stop at INT_MAX.
    const struct {
        float distance;
        const char* speed;
        int duration;
    } cases[] = {
        {100.0f, "0.5", 200},  {-100.0f, "2", 50},       {1.4f, "1", 1},
        {100.0f, "0", 0},      {100.0f, "-1", 0},        {100.0f, nullptr, 0},
        {1e30f, "1e-30", INT_MAX}, {std::numeric_limits<float>::quiet_NaN(), "1", 0},
        {std::numeric_limits<float>::infinity(), "1", INT_MAX},
    };
    for (const auto& c : cases) {
        // A null speed removes the constant, to test the case where it is absent.
        if (c.speed)
            constants["SPEED"] = c.speed;
        else
            constants.erase("SPEED");
        EXPECT_EQ(GameServices::DurationAtSpeed(c.distance, "SPEED"), c.duration)
            << c.distance << " at " << (c.speed ? c.speed : "(none)");
    }

    // A scroll at speed 0 adds no animation.
    std::shared_ptr<Inventory> inventory = Inventory::Create(Description({"O1", "O2"}), currentLevel.get());
    // One slot fills the whole area, so one slot is visible and two objects leave one step to
    // scroll.
    AddLayout("ONE", 0, 0, 50, 60, 50, 60, false);
    inventory->view = std::make_shared<PanelView>(inventory.get());
    inventory->view->ReadLayout("ONE");
    inventory->AddObject(currentLevel->GetObject("O1"), false);
    inventory->AddObject(currentLevel->GetObject("O2"), false);
    inventory->AnimateScroll();
    // No modifier was added to the scene, so the scroll did not start an animation.
    EXPECT_TRUE(scene->GetMembers().empty());
}

TEST_F(InventoryModelTest, ShoppingListRulesAsStateChanges)
{
    const InventoryData description = Description({"A", "B", "P", "P1", "P2", "G", "G1", "G2"});
    std::shared_ptr<ShoppingList> list = ShoppingList::Create(description, currentLevel.get());
    std::shared_ptr<Inventory> inventory = Inventory::Create(description, currentLevel.get());
    // "NOREC" is a level object with no record in the description.
    AddLevelObject("NOREC");
    // Each level object is made a Lua global under its id, so the script below can link groups by
    // name.
    for (const auto& item : currentLevel->objects.Items())
        state->Global(item.first).Set(item.second->GetLuaSelf());
    state->DoString("P.groupChildren = {P1, P2} P1.groupParent = P P2.groupParent = P "
                    "G.groupChildren = {G1, G2} G1.groupParent = G G2.groupParent = G "
                    "G.showAsGroupInShoppingList = true");

    // Each row switches one object and gives the list afterwards. ACTIVE and HIDDEN put an object
    // on the end of the list. FOUND, USED and SELECTED take it off. A repeat changes nothing. A
    // child of a parent shown as a group, a parent not shown as a group, and an object with no
    // record never appear.
    const struct {
        const char* id;
        int state;
        const char* order;
    } steps[] = {
        {"A", ACTIVE, "A"},
        {"A", HIDDEN, "A"},
        {"B", HIDDEN, "A B"},
        {"A", FOUND, "B"},
        {"A", FOUND, "B"},
        {"P1", ACTIVE, "B P1"},  // the parent does not show as a group
        {"P", ACTIVE, "B P1"},   // so the parent stays off the list
        {"G", ACTIVE, "B P1 G"}, // a parent shown as a group
        {"G1", ACTIVE, "B P1 G"},
        {"NOREC", ACTIVE, "B P1 G"}, // no inventory record
        {"P1", USED, "B G"},
        {"B", SELECTED, "G"},
        {"B", ACTIVE, "G B"},
    };
    int row = 0;
    for (const auto& step : steps) {
        Deliver(*list, step.id, step.state);
        EXPECT_EQ(Order(*list), step.order) << "row " << row;
        ++row;
    }

    // Thrown by a script: no object, an unknown one, another list's name.
    list->OnEvent(*Event::Create(EVENT_OBJECT_STATESWITCHED));
    list->OnEvent(*std::make_shared<Event>(EVENT_OBJECT_STATESWITCHED, Event::Parameters{{"object", "NOPE"}}));
    list->OnEvent(*std::make_shared<Event>(EVENT_OBJECT_STATESWITCHED, Event::Parameters{{"object", ""}}));
    // None of the three malformed events changes the list.
    EXPECT_EQ(Order(*list), "G B");
}

TEST_F(InventoryModelTest, HeadingFadesInOnceOrShowsAtOnceWhileLoading)
{
    // The fade lasts 200 ms, so after `Frame(100)` the alpha is about half of 1.
    constants["DIALOG_FADE_TIME"] = "200";
    // The list finds the heading by this name under the layout node and raises its alpha from 0.
    Sprite* heading = new Sprite(0, 0, 10, 10);
    heading->SetName("LABEL_ITEMSTOFIND");
    heading->SetAlpha(0.0f);
    GameNode::AddChild(heading, nodeLayout);
    std::shared_ptr<ShoppingList> list = ShoppingList::Create(Description({"A", "B"}), currentLevel.get());
    Inventory::Create(Description({"A", "B"}), currentLevel.get());

    // While the level loads, the heading gets full alpha at once and no modifier is added.
    currentLevel->loading = true;
    Deliver(*list, "A", ACTIVE);
    EXPECT_FLOAT_EQ(heading->GetAlpha(), 1.0f);
    EXPECT_TRUE(scene->GetMembers().empty());

    heading->SetAlpha(0.0f);
    currentLevel->loading = false;
    Deliver(*list, "A", HIDDEN);
    Deliver(*list, "B", ACTIVE);
    // After these two deliveries the scene holds exactly one fade modifier.
    ASSERT_EQ(scene->GetMembers().size(), 1u);
    EXPECT_EQ(scene->GetMembers()[0]->GetName(), "FadeInItemsToFindLabel");
    Frame(100);
    EXPECT_NEAR(heading->GetAlpha(), 0.5f, 0.01f);
    Frames(2);
    EXPECT_FLOAT_EQ(heading->GetAlpha(), 1.0f);
    // A shown heading is left alone.
    Deliver(*list, "B", HIDDEN);
    EXPECT_TRUE(scene->GetMembers().empty());
}

TEST_F(InventoryModelTest, SavedListsKeepOrderAndSkipUnknownObjects)
{
    const InventoryData description = Description({"A", "B", "C"});
    std::shared_ptr<Inventory> inventory = Inventory::Create(description, currentLevel.get());
    inventory->AddObject(currentLevel->GetObject("B"), false);
    inventory->AddObject(currentLevel->GetObject("A"), false);
    // The mode is written under "state", and it is read back from there below.
    inventory->mode = 2;
    inventory->opened = true;
    PropertyNode saved("inventory", "Node");
    inventory->Save(saved);

    std::vector<std::string> written;
    for (const PropertyPtr& child : saved.GetChildren())
        written.push_back(child->GetId() + ":" + child->GetType());
    // The children are written in a fixed order: opened, state, position, objects.
    EXPECT_EQ(written,
              (std::vector<std::string>{"opened:Boolean", "state:Integer", "position:Integer", "objects:Vector"}));
    ASSERT_TRUE(saved.GetVector("objects"));
    std::vector<std::string> elements;
    for (const PropertyPtr& element : saved.GetVector("objects")->GetElements())
        elements.push_back(element->GetId() + ":" + element->GetType());
    // The vector keeps the list order "B A", not the order of the description.
    EXPECT_EQ(elements, (std::vector<std::string>{"B:Object", "A:Object"}));

    std::shared_ptr<Inventory> restored = Inventory::Create(description, currentLevel.get());
    restored->AddObject(currentLevel->GetObject("C"), false);
    // `Load` replaces what the list held, so "C", added before, is gone afterwards.
    restored->Load(saved);
    EXPECT_EQ(Order(*restored), "B A");
    EXPECT_EQ(restored->mode, 2);
    EXPECT_TRUE(restored->opened);

    // The shopping list writes no "opened"; unknown ids are skipped, numbers
    // may be hexadecimal, absent values stay.
    std::shared_ptr<ShoppingList> list = ShoppingList::Create(description, currentLevel.get());
    PropertyNode plain("shoppinglist", "Node");
    list->Save(plain);
    EXPECT_FALSE(plain.HasChild("opened"));
    PropertyNode edited("shoppinglist", "Node");
    edited.AddValue(PropertyValue::FromString("state", "0x1", true));
    auto objects = edited.AddVector("objects");
    for (const char* id : {"C", "GONE", "A"})
        objects->AddNode(id, "Object");
    list->scrollPosition = 1;
    list->Load(edited);
    EXPECT_EQ(Order(*list), "C A");
    EXPECT_EQ(list->mode, 1);
    // No "position" was saved, so the scroll position set before the load is kept.
    EXPECT_EQ(list->scrollPosition, 1);

    // "opened": absent keeps the state; any text but "false" opens.
    const struct {
        const char* text;
        bool before;
        bool after;
    } opened[] = {{nullptr, true, true}, {nullptr, false, false}, {"false", true, false}, {"no", false, true}};
    for (const auto& c : opened) {
        PropertyNode node("inventory", "Node");
        if (c.text)
            node.AddValue(PropertyValue::FromString("opened", c.text, true));
        restored->opened = c.before;
        restored->Load(node);
        EXPECT_EQ(restored->opened, c.after) << (c.text ? c.text : "(none)") << " " << c.before;
    }
}

// A saved row comes back in its order, scrolled as it was left; a position
// past its end is its end, an absent one stays as it is.
TEST_F(InventoryModelTest, ASavedRowComesBackScrolledAsItWasLeft)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i)
        names.push_back("O" + std::to_string(i));
    const InventoryData description = Description(names);
    const struct {
        const char* position;
        int restored;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"5", 2}, {nullptr, 0}};
    for (const auto& c : cases) {
        const std::string name = c.position ? c.position : "(none)";
        std::shared_ptr<Inventory> inventory = Inventory::Create(description, currentLevel.get());
        GiveView(*inventory, false);
        ASSERT_EQ(inventory->view->GetVisibleSlotCount(), 8);
        PropertyNode saved("inventory", "Node");
        if (c.position)
            saved.AddValue(PropertyValue::FromString("position", c.position, true));
        std::shared_ptr<PropertyVector> objects = saved.AddVector("objects");
        // The objects are written in reverse, so the order loaded back proves that `Load` follows
        // the saved order rather than the description's.
        for (auto id = names.rbegin(); id != names.rend(); ++id)
            objects->AddNode(*id, "Object");
        inventory->Load(saved);
        EXPECT_EQ(Order(*inventory), "O10 O9 O8 O7 O6 O5 O4 O3 O2 O1") << name;
        // Loading restores the saved position, such as 1. It does not jump to the end the way
        // `AddObject` does.
        EXPECT_EQ(inventory->scrollPosition, c.restored) << name;
    }
}

TEST_F(InventoryModelTest, PanelSlidesOpenAfterTheDelayNeverBackwards)
{
    constants["INVENTORY_OPENCLOSE_SPEED"] = "1";
    std::shared_ptr<Inventory> inventory = Inventory::Create(Description({"A"}), currentLevel.get());
    // Without a view only the flag changes.
    inventory->SetOpened(0, true);
    EXPECT_TRUE(inventory->opened);
    inventory->SetOpened(0, false);

    inventory->view = std::make_shared<PanelView>(inventory.get());
    GameNode* panel = inventory->view->GetRoot();
    // The closed and open places are 120 units apart on y: 500 and 380.
    panel->SetPosition(100.0f, 500.0f);
    inventory->closedX = 100.0f;
    inventory->closedY = 500.0f;
    inventory->openX = 100.0f;
    inventory->openY = 380.0f;

    // The first argument is a delay in milliseconds. For the first 100 ms the panel stays at 500.
    inventory->SetOpened(100, true);
    EXPECT_TRUE(inventory->opened);
    Frame(100);
    EXPECT_FLOAT_EQ(panel->GetY(), 500.0f);
    Frames(3, 50);
    // After 150 ms, of which 100 are delay, the panel has moved about 50 of its 120 units, near
    // 400. The tolerance is wide because the exact frame timing differs.
    EXPECT_NEAR(panel->GetY(), 380.0f + 120.0f - 100.0f, 50.0f);
    Frames(4, 50);
    // Four more 50 ms frames are more than enough to cover the rest, and the panel stops exactly
    // at 380.
    EXPECT_FLOAT_EQ(panel->GetY(), 380.0f);

    // Past the open place, opening does not pull it back.
    panel->SetPosition(100.0f, 350.0f);
    inventory->SetOpened(0, true);
    Frames(3);
    EXPECT_FLOAT_EQ(panel->GetY(), 350.0f);

    // A close right after an open wins; the close has no clamp.
    inventory->SetOpened(0, true);
    inventory->SetOpened(0, false);
    EXPECT_FALSE(inventory->opened);
    Frames(3);
    EXPECT_FLOAT_EQ(panel->GetY(), 500.0f);
    // A null object has no inventory node.
    EXPECT_EQ(Inventory::GetInventoryNode(nullptr), nullptr);
}

} // namespace
} // namespace test
