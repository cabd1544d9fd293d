// The level's object animations on a fake clock: flights into the shopping
// list, the inventory and the hint button, the use feedback, the sparkle.
#include "game/GameFixture.h"

#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/render/ParticleEffect.h"
#include "game/Level.h"
#include "game/Trail.h"

#include <algorithm>

using namespace Ov2;
using test::GameFixture;

namespace {

// Children that the purge would keep.
int ChildCount(GameNode* node)
{
    // Obsolete nodes stay linked until a purge, so they are skipped here.
    int count = 0;
    for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        count += !child->IsObsolete();
    return count;
}

GameNode* ChildAt(GameNode* node, int index)
{
    // Walks index siblings forward, counting obsolete ones too, and returns null when the index
    // runs past the last child.
    GameNode* child = node->GetFirstChild();
    while (child && index-- > 0)
        child = child->GetNextSibling();
    return child;
}

class LevelAnimationFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        // Flight copies are built under the floaters layer, and the hint meters are looked up
        // under the front layer.
        floaters = AddNode(gameScene.Get(), new GameNode("NODE_FLOATERS"));
        front = AddNode(gameScene.Get(), new GameNode("NODE_UI_FRONT"));
        AddImage("layout_room", "BACKGROUND", 800, 600);
        AddImage("layout_room", "KEY", 20, 20);
        AddImage("layout_room", "CUP", 20, 20);
        AddImage("layout_room", "BOOK", 20, 20);
        AddImage("layout_room", "FIREFLY1", 20, 20);
        // Records give name, x, y, width and height; each small object is 20 px square.
        AddLayoutData("Room", {{"KEY", 100, 100, 20, 20},
                               {"CUP", 200, 100, 20, 20},
                               {"BOOK", 300, 100, 20, 20},
                               {"FIREFLY1", 290, 290, 20, 20},
                               {"BACKGROUND", 0, 0, 800, 600}});
        room = MakeLayout("Room");
        // The room is initialized and shown so that its objects have screen positions to fly from.
        room->initialize();
        room->show();
        level = std::make_shared<Level>(LevelData());
        GameServices& services = GameServices::Get();
        // Finds a slot by object id in the inventory map or the list map. An id with no added slot
        // gives null, and the slotless cases rely on this.
        services.getSlotSprite = [this](TarnwoodObject& object, InventoryModel model) -> Sprite* {
            auto& slots = model == InventoryModel::Inventory ? inventorySlots : listSlots;
            auto found = slots.find(object.GetID());
            return found == slots.end() ? nullptr : found->second;
        };
        // These hooks read the fixture fields at call time, so tests can set countLabel,
        // inventoryView and scroll after SetUp.
        services.getSlotCountLabel = [this](TarnwoodObject&) { return countLabel; };
        services.getViewRoot = [this](InventoryModel) { return inventoryView; };
        services.getViewScrollOffset = [this](InventoryModel) { return scroll; };
        // Each sound request goes into the journal, and Take later returns it as "sound " followed
        // by the name.
        services.playSound = [this](const std::string& definition) {
            journal.push_back("sound " + definition);
            return true;
        };
        // The mouse stays at (400, 300) for every call.
        services.getMousePosition = [] { return PointF(400.0f, 300.0f); };
        // Log lines are gathered in logs so tests can count them; the earlier sink is kept for
        // TearDown.
        previousSink = Platform::SetLogSink([this](const std::string& line) { logs.push_back(line); });
    }

    void TearDown() override
    {
        // Restores the sink captured in SetUp, and drops the level before the base fixture tears
        // the scene down.
        Platform::SetLogSink(previousSink);
        level.reset();
        GameFixture::TearDown();
    }

    template <class T>
    T* AddNode(GameNode* parent, T* node)
    {
        GameNode::AddChild(node, parent);
        return node;
    }

    TarnwoodObject* Object(const char* name) { return room->getObjectByName(name); }

    Sprite* AddSlot(std::map<std::string, Sprite*>& slots, const char* id, float x, float y)
    {
        // A slot is a 20 px sprite at x, y with the key image, placed directly under the game
        // scene.
        auto* slot = AddNode(gameScene.Get(), new Sprite(x, y, 20, 20));
        slot->SetImage(images["layout_room:KEY"]);
        slots[id] = slot;
        return slot;
    }

    // The shopping-list flight's timings and sizes, in round numbers.
    void UseFlightConstants()
    {
        // Assignment replaces the whole constants map, so no constant from an earlier step
        // survives.
        constants = {{"SHOPPINGLIST_ANIM_POPDELAY", "100"},     {"SHOPPINGLIST_ANIM_WAITDELAY", "200"},
                     {"SHOPPINGLIST_ANIM_PATHDELAY", "150"},    {"SHOPPINGLIST_ANIM_POPDURATION", "50"},
                     {"SHOPPINGLIST_ANIM_PATHDURATION", "400"}, {"SHOPPINGLIST_ANIM_SHINEDELAY", "100"},
                     {"SHOPPINGLIST_ANIM_TRAILALPHAOUT", "50"}, {"SHOPPINGLIST_ANIM_OBJECTWIDTH", "60"},
                     {"SHOPPINGLIST_ANIM_PATHDX", "100"},       {"SHOPPINGLIST_ANIM_OBJECTSCALE", "1"},
                     {"SHOPPINGLIST_OBJECT_SCALE", "0.5"},      {"SHOPPINGLIST_ANIM_NONPOISTARTX", "400"},
                     {"SHOPPINGLIST_ANIM_NONPOISTARTY", "500"}};
    }

    // Steps the clock in 10 ms frames until ms, calling probe after each.
    template <class Probe>
    void RunUntil(int ms, Probe probe)
    {
        // now persists across calls, so each call resumes where the last one stopped, and a target
        // at or below now runs no frame. The probe receives the time at the end of each 10 ms
        // frame.
        for (; now < ms; now += 10) {
            Frame(10);
            probe(now + 10);
        }
    }

    GameNode* floaters = nullptr;
    GameNode* front = nullptr;
    GameNode* inventoryView = nullptr;
    Label* countLabel = nullptr;
    Layout* room = nullptr;
    std::shared_ptr<Level> level;
    std::map<std::string, Sprite*> listSlots;
    std::map<std::string, Sprite*> inventorySlots;
    PointF scroll;
    std::vector<std::string> logs;
    Platform::LogSink previousSink;
    int now = 0;
};

} // namespace

TEST_F(LevelAnimationFixture, ShoppingListFlightsPopLastFirstAndFlyFirstFirst)
{
    UseFlightConstants();
    const char* ids[] = {"KEY", "CUP", "BOOK"};
    // None is drawn: all fly in from the row.
    for (const char* id : ids)
        Object(id)->SetVisible(false);
    AddSlot(listSlots, "KEY", 770, 40);
    AddSlot(listSlots, "CUP", 700, 100);
    AddSlot(listSlots, "BOOK", 700, 160);
    // The list view is still 40 px scrolled.
    scroll = PointF(0.0f, 40.0f); // the list still scrolls 40 px
    for (const char* id : ids)
        level->flyQueue.Add(id, SmartPtr<TarnwoodObject>(Object(id)));
    Take();
    // One call starts all three flights and plays the swoosh sound once.
    ASSERT_TRUE(level->AnimObjectsToShoppingList());
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound OBJECT_SWOOSH"}));
    // Each queued id gets a modifier, named after it, that holds back its list entry's update
    // until its flight lands.
    for (const char* id : ids)
        EXPECT_TRUE(AnimTree::FindModifier(std::string("blockShoppingListUpdate_") + id)) << id;

    // The copies, the fourth child of each container; they start centred on
    // the row, the first queued rightmost.
    ASSERT_EQ(ChildCount(floaters), 3);
    std::vector<Sprite*> copies;
    for (GameNode* c = floaters->GetFirstChild(); c; c = c->GetNextSibling()) {
        ASSERT_EQ(ChildCount(c), 4);
        EXPECT_NE(dynamic_cast<Trail*>(c->GetFirstChild()), nullptr);
        copies.push_back(static_cast<Sprite*>(ChildAt(c, 3)));
    }
    for (int i = 0; i < 3; ++i) {
        // The first queued copy stands at 490 and each later one sits 60 px, the OBJECTWIDTH,
        // further left, all at y 490.
        EXPECT_EQ(copies[i]->GetX(), 490.0f - 60.0f * i) << i;
        EXPECT_EQ(copies[i]->GetY(), 490.0f);
        EXPECT_FALSE(copies[i]->IsVisible());
        EXPECT_FALSE(listSlots[ids[i]]->IsVisible());
    }

    std::vector<int> shown(3, -1), moved(3, -1);
    float rightmost = 0.0f;
    // Records the first probe time at which each copy is visible, and the first at which it has
    // left its start, plus the largest x any copy reaches.
    RunUntil(1500, [&](int t) {
        for (int i = 0; i < 3; ++i) {
            if (shown[i] < 0 && copies[i]->IsVisible())
                shown[i] = t;
            if (moved[i] < 0 && copies[i]->GetX() != 490.0f - 60.0f * i)
                moved[i] = t;
            rightmost = std::max(rightmost, copies[i]->GetX());
        }
    });
    // Pops at 300, 200, 100 (third first); flights from 500, 650, 800.
    EXPECT_EQ(shown, (std::vector<int>{310, 210, 110}));
    // Each event is seen at the probe after the frame that contains it, 10 ms later: a pop at 300
    // reads 310. The 100 and 150 ms gaps equal POPDELAY and PATHDELAY.
    EXPECT_EQ(moved, (std::vector<int>{510, 660, 810}));
    EXPECT_LE(rightmost, 800.0f); // the bulge stops at the game area's edge
    // The copies are gone, the slots shown, the slots free again, and the
    // next level step posts a view update.
    EXPECT_EQ(ChildCount(floaters), 0);
    for (const char* id : ids) {
        EXPECT_TRUE(listSlots[id]->IsVisible());
        EXPECT_FALSE(AnimTree::FindModifier(std::string("blockShoppingListUpdate_") + id));
    }
    // Landing the last copy flags a view update for the next level step.
    EXPECT_TRUE(level->viewUpdatePending);
}

TEST_F(LevelAnimationFixture, AScrollingListIsAimedAtItsRestingPlaceAndASlotlessObjectIsSkipped)
{
    // Only the flight length and the scales are set; every other constant is left out of the map.
    constants = {{"SHOPPINGLIST_ANIM_PATHDURATION", "100"}, {"SHOPPINGLIST_ANIM_OBJECTSCALE", "1"},
                 {"SHOPPINGLIST_OBJECT_SCALE", "1"}};
    AddSlot(listSlots, "KEY", 700, 100);
    scroll = PointF(0.0f, 40.0f);
    // CUP has no list slot and is skipped, which leaves one container.
    level->flyQueue.Add("CUP", SmartPtr<TarnwoodObject>(Object("CUP"))); // no slot
    level->flyQueue.Add("KEY", SmartPtr<TarnwoodObject>(Object("KEY")));
    level->AnimObjectsToShoppingList();
    ASSERT_EQ(ChildCount(floaters), 1);
    auto* copy = static_cast<Sprite*>(ChildAt(floaters->GetFirstChild(), 3));
    // 200 ms outlasts the 100 ms flight.
    RunUntil(200, [](int) {});
    // The slot's centre (710, 110), 40 px higher.
    EXPECT_FLOAT_EQ(copy->GetX(), 710.0f);
    EXPECT_FLOAT_EQ(copy->GetY(), 70.0f);
}

// A wanted object drawn on the screen lifts off as a copy that covers its
// picture, turned and scaled as drawn, and turns and shrinks to its entry on
// the way; one that is not drawn, off the screen or hidden, flies in from the
// row.
TEST_F(LevelAnimationFixture, AWantedObjectOnTheScreenFliesFromItsPicture)
{
    UseFlightConstants();
    // The key is drawn turned by 0.5 and at twice its size.
    TarnwoodObject* key = Object("KEY");
    key->SetRotation(0.5f);
    key->SetScale(2.0f);
    // x 900 lies past the 800 px screen, so the cup is off the screen.
    Object("CUP")->SetPosition(900.0f, 100.0f);
    Object("BOOK")->SetVisible(false);
    const char* ids[] = {"KEY", "CUP", "BOOK"};
    AddSlot(listSlots, "KEY", 700, 40);
    AddSlot(listSlots, "CUP", 640, 40);
    AddSlot(listSlots, "BOOK", 580, 40);
    for (const char* id : ids)
        level->flyQueue.Add(id, SmartPtr<TarnwoodObject>(Object(id)));
    ASSERT_TRUE(level->AnimObjectsToShoppingList());
    std::vector<Sprite*> copies;
    for (GameNode* c = floaters->GetFirstChild(); c; c = c->GetNextSibling())
        copies.push_back(static_cast<Sprite*>(ChildAt(c, 3)));
    ASSERT_EQ(copies.size(), 3u);

    // The copy's global rectangle matches the drawn key's to within 0.01 on every side, and its
    // rotation and image match too.
    const BoxF drawn = key->GetGlobalBoundingRect(), lifted = copies[0]->GetGlobalBoundingRect();
    EXPECT_NEAR(lifted.left, drawn.left, 0.01f);
    EXPECT_NEAR(lifted.top, drawn.top, 0.01f);
    EXPECT_NEAR(lifted.right, drawn.right, 0.01f);
    EXPECT_NEAR(lifted.bottom, drawn.bottom, 0.01f);
    EXPECT_NEAR(copies[0]->GetRotation(), 0.5f, 0.0001f);
    EXPECT_EQ(copies[0]->GetImage(), key->GetImage());
    for (int i = 1; i < 3; ++i) {
        // The cup and the book are not lifted and take their row places at 430 and 370.
        EXPECT_EQ(copies[i]->GetX(), 490.0f - 60.0f * i) << ids[i];
        EXPECT_EQ(copies[i]->GetY(), 490.0f) << ids[i];
    }

    // The key's flight runs from 500 to 900 ms; it ends upright, at its
    // entry's size, on its entry.
    RunUntil(920, [](int) {});
    // The probe stops 20 ms past the flight's end.
    EXPECT_NEAR(copies[0]->GetRotation(), 0.0f, 0.0001f);
    // 0.5 is SHOPPINGLIST_OBJECT_SCALE, the entry's size.
    EXPECT_NEAR(copies[0]->GetScaleX(), 0.5f, 0.0001f);
    // The slot placed at (700, 40) is reached at (710, 50), 10 px in on each axis of its 20 px
    // square.
    EXPECT_NEAR(copies[0]->GetX(), 710.0f, 0.5f);
    EXPECT_NEAR(copies[0]->GetY(), 50.0f, 0.5f);
}

TEST_F(LevelAnimationFixture, InventoryFlightTimings)
{
    // At 0.5 px per ms, the 600 px distance takes 1200 ms.
    constants = {{"LAYOUT_OBJECT_SPEED", "0.5"}, {"INVENTORY_ANIM_TRAILALPHAIN", "100"},
                 {"INVENTORY_ANIM_TRAILALPHAOUT", "100"}, {"INVENTORY_OBJECT_SCALE", "0.8"}};
    inventoryView = AddNode(gameScene.Get(), new GameNode("INVENTORY"));
    // The shine is put into the view child named SPRITE_BACKGROUND.
    auto* background = AddNode(inventoryView, new Sprite(600, 0, 200, 200));
    background->SetName("SPRITE_BACKGROUND");
    // The copy stands centred at (110, 110); the slot 600 px to the right.
    Sprite* slot = AddSlot(inventorySlots, "KEY", 710, 110);
    TarnwoodObject* key = Object("KEY");
    ASSERT_TRUE(level->AnimObjectToInventory(key));
    // One modifier runs the flight and is keyed by the object's name; the other holds back the
    // slot's update and is keyed by its id.
    EXPECT_TRUE(AnimTree::FindModifier("animObjectToInventory_" + key->GetName()));
    EXPECT_TRUE(AnimTree::FindModifier("blockInventoryUpdate_KEY"));
    // The copy is named after the object with _COPY added, and sits directly under the floaters
    // layer.
    auto* copy = dynamic_cast<Sprite*>(floaters->FindChild(key->GetName() + "_COPY", false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPosition(), PointF(110.0f, 110.0f));
    auto* shine = dynamic_cast<ParticleEffect*>(background->GetFirstChild());
    ASSERT_NE(shine, nullptr);
    // The slot stays hidden by alpha until the shine reaches it.
    EXPECT_EQ(slot->GetAlpha(), 0.0f);

    // P, the end of the pop, is at 1100 ms; the flight lasts 1200 ms.
    int fadeStart = -1, gone = -1, shineStart = -1, slotStart = -1, arrived = -1, viewUpdate = -1;
    // A weak reference lets the probe notice when the copy is removed.
    WeakPtr<GameNode> copyRef(copy);
    RunUntil(1100 + 1900, [&](int t) {
        SmartPtr<GameNode> alive = copyRef.Lock();
        auto* c = static_cast<Sprite*>(alive.Get());
        // Every probe time is stored relative to P, 1100 ms.
        if (fadeStart < 0 && c && c->GetAlpha() < 1.0f)
            fadeStart = t - 1100;
        if (gone < 0 && (!c || c->IsObsolete()))
            gone = t - 1100;
        if (arrived < 0 && c && !c->IsObsolete() && c->GetX() == 710.0f)
            arrived = t - 1100;
        if (shineStart < 0 && shine->GetAlpha() > 0.0f)
            shineStart = t - 1100;
        if (slotStart < 0 && slot->GetAlpha() > 0.0f)
            slotStart = t - 1100;
        if (viewUpdate < 0 && level->viewUpdatePending)
            viewUpdate = t - 1100;
    });
    EXPECT_EQ(fadeStart, 370); // fades from 360 ...
    EXPECT_EQ(gone, 720);      // ... to 720, then it is removed
    EXPECT_EQ(shineStart, 810);
    EXPECT_EQ(slotStart, 810);
    EXPECT_EQ(viewUpdate, 1210); // the frame after the inventory button's wait
    EXPECT_EQ(arrived, -1);      // gone before it arrives
    // The slot ends fully shown at 0.8, the INVENTORY_OBJECT_SCALE.
    EXPECT_FLOAT_EQ(slot->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(slot->GetScaleX(), 0.8f);
    // If the block modifier is still present, the scene is printed.
    EXPECT_FALSE(AnimTree::FindModifier("blockInventoryUpdate_KEY")) << scene->ToString();
    EXPECT_EQ(ChildCount(floaters), 0);
    // The shine has left the view background.
    EXPECT_EQ(ChildCount(background), 0);
}

TEST_F(LevelAnimationFixture, InventoryFlightFaults)
{
    // No slot: the copy pops and fades in place; no view: the update follows P.
    constants = {{"LAYOUT_OBJECT_SPEED", "0"}};
    // There is no view, no slot for the cup, and the speed is 0.
    TarnwoodObject* cup = Object("CUP");
    level->AnimObjectToInventory(cup);
    EXPECT_EQ(ChildCount(floaters), 1); // the copy; the trail, never shown, is gone
    // 1110 is P plus one frame.
    RunUntil(1110, [](int) {});
    EXPECT_TRUE(level->viewUpdatePending);
    RunUntil(1500, [](int) {});
    // By 1500 the copy has faded and is gone.
    EXPECT_EQ(ChildCount(floaters), 0);

    // A speed of 0 makes a flight of 0 ms; a view without "SPRITE_BACKGROUND"
    // skips the shine with a log line.
    level->viewUpdatePending = false;
    // The pending flag is cleared first so that the next flight's update can be seen.
    inventoryView = AddNode(gameScene.Get(), new GameNode("INVENTORY"));
    Sprite* slot = AddSlot(inventorySlots, "KEY", 710, 110);
    // Only lines from the next flight are counted: one, for the missing SPRITE_BACKGROUND.
    logs.clear();
    level->AnimObjectToInventory(Object("KEY"));
    EXPECT_EQ(logs.size(), 1u);
    // RunUntil takes absolute times, so each target adds now.
    RunUntil(now + 1120, [](int) {});
    EXPECT_TRUE(level->viewUpdatePending);
    // Another 700 ms lets the slot fade in fully.
    RunUntil(now + 700, [](int) {});
    EXPECT_FLOAT_EQ(slot->GetAlpha(), 1.0f);
    EXPECT_EQ(ChildCount(floaters), 0);

    // Without the floaters layer nothing is built, once logged.
    floaters->SetObsolete(true);
    // Marking the layer obsolete and detaching it removes the node the flights are built under.
    GameNode::Detach(floaters);
    logs.clear();
    EXPECT_FALSE(level->AnimObjectToInventory(Object("BOOK")));
    EXPECT_FALSE(level->AnimObjectToHintButton(Object("FIREFLY1")));
    level->flyQueue.Add("KEY", SmartPtr<TarnwoodObject>(Object("KEY")));
    EXPECT_FALSE(level->AnimObjectsToShoppingList());
    EXPECT_FALSE(level->AnimObjectUsedCorrect(Object("KEY"), "done"));
    // Each of the four starts logs one line and returns false.
    EXPECT_EQ(logs.size(), 4u);
    // No modifier was left in the scene.
    EXPECT_TRUE(scene->GetMembers().empty());
}

namespace {

// Five meter places below the front layer; the buttons start hidden.
void AddMeter(LevelAnimationFixture& f, GameNode* front, int withoutButton = -1)
{
    // Place i gets a hidden meter sprite at x 500 + 40 i and, unless i is withoutButton, a
    // disabled button named FIREFLY and i at the same point.
    for (int i = 0; i < 5; ++i) {
        auto* meter = new Sprite(500.0f + 40 * i, 0, 30, 30);
        meter->SetName("FIREFLY_METER" + std::to_string(i));
        meter->SetVisible(false);
        GameNode::AddChild(meter, front);
        if (i == withoutButton)
            continue;
        auto* button = new Button();
        button->SetPosition(500.0f + 40 * i, 0.0f);
        button->SetName("FIREFLY" + std::to_string(i));
        button->SetEnabled(false);
        GameNode::AddChild(button, front);
    }
    (void)f;
}

} // namespace

TEST_F(LevelAnimationFixture, HintFlightArrivesAndEnablesItsButton)
{
    // Flights move at 0.5 px per ms; the hint trail fades over 100 ms.
    constants = {{"LAYOUT_OBJECT_SPEED", "0.5"}, {"HINT_ANIM_TRAILALPHA_DURATION", "100"}};
    AddMeter(*this, front);
    // The first button is moved to (300, 0), 300 px above the copy, which makes a 600 ms flight.
    TarnwoodObject* firefly = Object("FIREFLY1");
    // The copy stands centred at (300, 300); the first button 300 px above.
    front->FindChild("FIREFLY0", false)->SetPosition(300.0f, 0.0f);
    // Starts false so that arrival can be seen turning it on.
    level->allowHints = false;
    ASSERT_TRUE(level->AnimObjectToHintButton(firefly));
    EXPECT_EQ(level->flies, 1); // counted at once
    auto* button = static_cast<Button*>(front->FindChild("FIREFLY0", false));
    auto* meter = static_cast<Sprite*>(front->FindChild("FIREFLY_METER0", false));
    // The button and the meter are shown at once, the button at alpha 0 until the flight lands.
    EXPECT_TRUE(button->IsVisible() && meter->IsVisible());
    EXPECT_EQ(button->GetAlpha(), 0.0f);
    GameNode* container = floaters->GetFirstChild();
    ASSERT_NE(container, nullptr);
    auto* copy = static_cast<Sprite*>(container->FindChild(firefly->GetName() + "_COPY", false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPosition(), PointF(300.0f, 300.0f));

    // P at 600 ms; the flight lasts 600 ms.
    int enabled = -1, faded = -1;
    RunUntil(1300, [&](int t) {
        if (enabled < 0 && button->IsEnabled())
            enabled = t - 600;
        // The copy counts as faded once its alpha is 0 while the container holds three live
        // children.
        if (faded < 0 && ChildCount(container) == 3 && copy->GetAlpha() == 0.0f)
            faded = t - 600;
    });
    EXPECT_EQ(faded, 600);
    EXPECT_EQ(enabled, 620); // after the arrival and the copy's hiding, one frame each
    // The button and the meter end fully shown, and hints are allowed again.
    EXPECT_EQ(button->GetAlpha(), 1.0f);
    EXPECT_EQ(meter->GetAlpha(), 1.0f);
    EXPECT_TRUE(level->allowHints);
    EXPECT_EQ(ChildCount(floaters), 0);
}

TEST_F(LevelAnimationFixture, MeterPlacesFillUpAndFallBackToTheFifth)
{
    struct Case
    {
        const char* name;
        int withoutButton;
        std::vector<int> places;
    };
    // Places fill from left to right, and once all five meters are shown a further flight reuses
    // place 4. A missing button at place 2 ends the search there, so flights after places 0 and 1
    // go to place 4.
    const Case cases[] = {
        {"five then the fifth again", -1, {0, 1, 2, 3, 4, 4}},
        {"a place without its button stops the search", 2, {0, 1, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node for each case, so each case starts with five hidden meters.
        GameNode* meters = AddNode(front, new GameNode("METERS"));
        AddMeter(*this, meters, c.withoutButton);
        std::vector<int> places;
        for (size_t n = 0; n < c.places.size(); ++n) {
            // A snapshot of meter visibility, so the place that changes is the one newly shown.
            std::vector<bool> before;
            for (int i = 0; i < 5; ++i) {
                GameNode* m = meters->FindChild("FIREFLY_METER" + std::to_string(i), false);
                before.push_back(m->IsVisible());
            }
            level->AnimObjectToHintButton(Object("FIREFLY1"));
            // If no hidden meter became visible, the flight reused place 4.
            int place = 4;
            for (int i = 0; i < 5; ++i)
                if (!before[i] && meters->FindChild("FIREFLY_METER" + std::to_string(i), false)->IsVisible())
                    place = i;
            places.push_back(place);
        }
        EXPECT_EQ(places, c.places);
        // Lets the flights end before the meters are removed.
        Frames(30, 100);
        meters->SetObsolete(true);
        GameNode::Detach(meters);
    }
}

TEST_F(LevelAnimationFixture, UseFeedbackOrdersTheScriptAndTheLayoutAnimation)
{
    // The callbacks record animation starts and finishes by name; done records whether it was
    // called on L.
    state->DoString(R"(
        journal = {}
        L.onAnimationFinish = function(self, name) table.insert(journal, "finish " .. name) end
        L.onAnimationStart = function(self, name) table.insert(journal, "start " .. name) end
        L.done = function(self) table.insert(journal, "done " .. tostring(self == L)) end
    )");
    // Reads the script journal, then clears it.
    const auto journalOf = [this] {
        std::vector<std::string> out;
        LuaVar list = state->Global("journal").Value();
        for (int i = 1; i <= list.Length(); ++i)
            out.push_back(list.GetAt(i).ToString());
        state->DoString("journal = {}");
        return out;
    };
    TarnwoodObject* key = Object("KEY");
    TarnwoodObject* cup = Object("CUP");
    const std::string keyName = key->GetName(), cupName = cup->GetName();

    // Two used-correctly animations at once each finish their own name.
    ASSERT_TRUE(level->AnimObjectUsedCorrect(key, "done"));
    // The key starts at 0 ms and the cup 500 ms later; each blocking name holds input off.
    Frames(50, 10);
    ASSERT_TRUE(level->AnimObjectUsedCorrect(cup, "done"));
    EXPECT_FALSE(room->IsSelfInputActive());
    const std::vector<std::string> started = journalOf();
    EXPECT_EQ(started, (std::vector<std::string>{"start UsedCorrectly_" + keyName + "_blocking",
                                                 "start UsedCorrectly_" + cupName + "_blocking"}));
    // The first ends after 150 + 800 + 350 ms, the script first.
    Frames(83, 10);
    EXPECT_EQ(journalOf(), (std::vector<std::string>{"done true", "finish UsedCorrectly_" + keyName + "_blocking"}));
    EXPECT_FALSE(room->IsSelfInputActive()); // the second still blocks
    // Another 500 ms reaches 1830, past the cup's end at 1800.
    Frames(50, 10);
    EXPECT_EQ(journalOf(), (std::vector<std::string>{"done true", "finish UsedCorrectly_" + cupName + "_blocking"}));
    EXPECT_TRUE(room->IsSelfInputActive());
    // The emptied containers go two frames later.
    Frames(2, 10);
    EXPECT_EQ(ChildCount(floaters), 0);

    // Used incorrectly: the container goes before the script runs.
    int containers = -1;
    // A native function for the script to call; it captures how many live containers remain at
    // that moment.
    state->Global("countContainers").SetFunction(std::function<void()>([&] {
        containers = ChildCount(floaters);
    }));
    state->DoString("L.wrong = function(self) countContainers(); table.insert(journal, 'wrong') end");
    // A wrong use does not block input, and its animation name has no _blocking suffix.
    ASSERT_TRUE(level->AnimObjectUsedIncorrect(key, "wrong"));
    EXPECT_TRUE(room->IsSelfInputActive());
    EXPECT_EQ(ChildCount(floaters), 1);
    for (GameNode* c = floaters->GetFirstChild(); c; c = c->GetNextSibling())
        if (!c->IsObsolete()) {
            EXPECT_TRUE(c->IsVisible());
        }
    // 1500 ms covers the whole incorrect-use animation and its script.
    Frames(150, 10);
    EXPECT_EQ(journalOf(), (std::vector<std::string>{"start UsedIncorrectly_" + keyName,
                                                     "finish UsedIncorrectly_" + keyName, "wrong"}));
    // The container was already gone when the script ran.
    EXPECT_EQ(containers, 0);

    // No such script function, no inventory record: the rest runs, with a
    // log line each.
    logs.clear();
    // Both faults are logged, the inventory record first and then the missing function's name in
    // quotes, and input is still free at the end.
    level->AnimObjectUsedCorrect(key, "missing");
    Frames(150, 10);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find("no inventory record"), std::string::npos);
    EXPECT_NE(logs[1].find("\"missing\""), std::string::npos);
    EXPECT_TRUE(room->IsSelfInputActive());
    EXPECT_EQ(ChildCount(floaters), 0);
}

TEST_F(LevelAnimationFixture, ASparkleShowsForItsDurationThenGoes)
{
    GameNode* sparkles = AddNode(gameScene.Get(), new GameNode("NODE_SPARKLES"));
    // The sparkle is added to this group, and the call returns the same group.
    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(scene, "sparkle");
    EXPECT_EQ(Level::AddSparkleParticle(group, sparkles, 300, 40.0f, 50.0f, "KEY"), group);
    auto* effect = dynamic_cast<ParticleEffect*>(sparkles->FindChild("KEY", false));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPosition(), PointF(40.0f, 50.0f));
    // The effect stays hidden until the first frame runs.
    EXPECT_FALSE(effect->IsVisible());
    Frame(10);
    EXPECT_TRUE(effect->IsVisible());
    // At 300 ms it is still there; two more frames remove it.
    Frames(29, 10);
    EXPECT_NE(sparkles->FindChild("KEY", false), nullptr);
    Frames(2, 10);
    EXPECT_EQ(sparkles->FindChild("KEY", false), nullptr);
}

TEST_F(LevelAnimationFixture, TheSecondPartOfAGroupShrinksTheCountAndPopsItInAfterMidFlight)
{
    constants = {{"LAYOUT_OBJECT_SPEED", "0.5"}};
    TarnwoodObject* key = Object("KEY");
    TarnwoodObject* cup = Object("CUP");
    state->Global("key").Set(key->GetLuaSelf());
    state->Global("cup").Set(cup->GetLuaSelf());
    state->Global("book").Set(Object("BOOK")->GetLuaSelf());
    // The book is shown as one group in the inventory, with the key and the cup as its children,
    // each pointing back to it.
    state->DoString("book.showAsGroupInInventory = true; book.groupChildren = {key, cup}; "
                    "key.groupParent = book; cup.groupParent = book");
    key->SwitchState(4);
    cup->SwitchState(4);
    // The group's slot is 600 px right of the key's copy: a 1200 ms flight.
    AddSlot(inventorySlots, "BOOK", 710, 110);
    auto* label = AddNode(gameScene.Get(), new Label());
    // This label is returned as the count label for any object.
    countLabel = label;
    ASSERT_TRUE(level->AnimObjectToInventory(key));
    EXPECT_TRUE(AnimTree::FindModifier("blockInventoryUpdate_KEY"));

    // Entry k holds the alpha at (k + 1) × 100 ms.
    std::vector<float> alphas; // at 100, 200, ... ms
    RunUntil(1100 + 1300, [&](int t) {
        if (t % 100 == 0)
            alphas.push_back(label->GetAlpha());
    });
    // 1 - 100 / 300 = 2/3 after the first 100 ms.
    EXPECT_FLOAT_EQ(alphas[0], 2.0f / 3.0f); // shrinking at once, over 300 ms
    EXPECT_FLOAT_EQ(alphas[2], 0.0f);
    EXPECT_FLOAT_EQ(alphas[17], 0.0f); // P + 700
    EXPECT_FLOAT_EQ(alphas[18], 0.0f); // P + 800: the pop-in starts
    EXPECT_GT(alphas[19], 0.25f);
    // The count ends fully shown at its normal scale.
    EXPECT_FLOAT_EQ(alphas.back(), 1.0f);
    EXPECT_FLOAT_EQ(label->GetScaleX(), 1.0f);
}
