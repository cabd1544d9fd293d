/*
 * Exercises the game object class inside a shown room layout, calling it both from C++ and through
 * Lua strings run on the shared state. SetUp builds a room with three images and their layout
 * records and gives the layout an onObjectStateChange handler that appends "callback ID old new"
 * to a script journal. It binds vase and key as Lua globals. Events merges the fixture's native
 * journal from Take with that script journal, so a test can check which native events and script
 * callbacks a single call produced, and in what order.
 */
#include "game/GameFixture.h"

using namespace Ov2;
using test::GameFixture;
using test::Record;

namespace {

class ObjectFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        // The fifth argument to AddImage sets up the single visible column that the hit-test cases
        // later rely on, at x = 20 of the 41 px frame.
        AddImage("layout_room", "VASE", 41, 30, 20);
        AddImage("layout_room", "KEY", 20, 20);
        AddImage("layout_room", "BACKGROUND", 800, 600);
        // Each record gives name, x, y, width and height, so the vase's frame starts at (100,
        // 100).
        AddLayoutData("Room", {{"VASE", 100, 100, 41, 30}, {"KEY", 300, 200, 20, 20}, {"BACKGROUND", 0, 0, 800, 600}});
        // The handler receives numeric states, so a switch from LOCKED (1) to ACTIVE (3) is logged
        // as "callback VASE 1 3".
        room = MakeLayout("Room", "L.onObjectStateChange = function(self, o, old, new) "
                                  "  journal[#journal + 1] = 'callback ' .. o:getID() .. ' ' .. old .. ' ' .. new end");
        state->DoString("journal = {}");
        room->show();
        vase = room->getObjectByName("VASE");
        key = room->getObjectByName("KEY");
        // Binding the Lua selves as globals lets the script snippets in each test refer to vase
        // and key by name.
        state->Global("vase").Set(vase->GetLuaSelf());
        state->Global("key").Set(key->GetLuaSelf());
        // Discards the native entries that setup recorded, so every test starts from an empty
        // native journal.
        Take();
    }

    // The native journal with the script journal's entries appended.
    std::vector<std::string> Events()
    {
        // Native entries come first and script entries after them, so the order is not interleaved
        // across the two journals; the script journal is reset on each call.
        std::vector<std::string> events = Take();
        LuaVar list = state->Global("journal").Value();
        for (int i = 1; i <= list.Length(); ++i)
            events.push_back(list.GetAt(i).ToString());
        state->DoString("journal = {}");
        return events;
    }

    Layout* room = nullptr;
    TarnwoodObject* vase = nullptr;
    TarnwoodObject* key = nullptr;
};

} // namespace

TEST_F(ObjectFixture, ScriptInterfaceOfStates)
{
    SmartPtr<TarnwoodObject> fresh(new TarnwoodObject("FRESH"));
    state->Global("o").Set(fresh->GetLuaSelf());
    // A new object with no layout starts LOCKED (1) and reports -1 with an empty name as its
    // previous state.
    EXPECT_EQ(Number("return o:getState()"), 1);
    EXPECT_EQ(Text("return o:getStateString()"), "LOCKED");
    EXPECT_EQ(Number("return o:getStatePrev()"), -1);
    EXPECT_EQ(Text("return o:getStateStringPrev()"), "");
    EXPECT_TRUE(Truth("return o:isLocked() and o:isClickable() and not o:isSparkled()"));
    // With no layout data, the hit-mask threshold defaults to 0.2.
    EXPECT_FLOAT_EQ(fresh->GetThreshold(), 0.2f);

    state->DoString("o:ss(4)");
    EXPECT_EQ(Number("return o:getStatePrev()"), 1);
    EXPECT_EQ(Text("return o:getStateStringPrev()"), "LOCKED");
    // is() compares the state name case-sensitively and does not accept a number.
    EXPECT_TRUE(Truth("return o:is('FOUND') and not o:is('found') and not o:isClickable() and o:isFound()"));
    EXPECT_FALSE(Truth("return o:is(4)"));
    // A fractional state is truncated, so 3.7 selects state 3, ACTIVE.
    state->DoString("o:switchState(3.7)");
    EXPECT_EQ(fresh->GetState(), ACTIVE);
    // A state name given as a string does not select that state by name; the object ends up
    // INACTIVE.
    state->DoString("o:switchState('FOUND')");
    EXPECT_EQ(fresh->GetState(), INACTIVE);
    // Both out-of-range values are ignored, so the state and the previous state stay as the last
    // valid switch left them.
    state->DoString("o:switchState(9) o:switchState(-1)");
    EXPECT_EQ(fresh->GetState(), INACTIVE);
    EXPECT_EQ(fresh->GetStatePrevious(), ACTIVE);

    // An object only the inventory names.
    EXPECT_TRUE(Truth("return o:getLayout() == nil and not o:hasLayoutData()"));
    fresh->SetInventoryData(std::make_shared<ObjectLocationData>());
    EXPECT_TRUE(Truth("return o:hasInventoryData()"));
    EXPECT_TRUE(Truth("return vase:getLayout() == L and vase:getImageName() == 'VASE'"));
    EXPECT_EQ(Text("return vase:getSectionName()"), "layout_room");
}

TEST_F(ObjectFixture, NameTests)
{
    struct Case {
        const char* id;
        bool blur, firefly;
    } cases[] = {{"BLUR_VASE", true, false}, {"OLD_BLUR", true, false}, {"FIREFLY", false, true},
                 {"FIREFLY_3", false, true}, {"MY_FIREFLY", false, false}, {"firefly", false, false}};
    for (const Case& c : cases) {
        SmartPtr<TarnwoodObject> object(new TarnwoodObject(c.id));
        state->Global("o").Set(object->GetLuaSelf());
        // The cases show that "BLUR" matches at either end of the id, while "FIREFLY" matches only
        // as a prefix; both checks are case-sensitive.
        EXPECT_EQ(Truth("return o:isBlur()"), c.blur) << c.id;
        EXPECT_EQ(Truth("return o:isFirefly()"), c.firefly) << c.id;
    }
    // Exits and points of interest are read from the layout script's tables, keyed by the object's
    // Lua self.
    state->DoString("L.mExits = {[vase] = {}} L.mPOIs = {[key] = true}");
    EXPECT_TRUE(Truth("return vase:isExit() and not vase:isPOI() and key:isPOI() and not key:isExit()"));
}

TEST_F(ObjectFixture, EventBeforeCallbackAndWhoQualifies)
{
    vase->SwitchState(ACTIVE);
    EXPECT_EQ(Events(), (std::vector<std::string>{"callback VASE 1 3"})); // a plain decoration: no event
    // Once the object has inventory data, a switch also raises the native event.
    vase->SetInventoryData(std::make_shared<ObjectLocationData>());
    vase->SwitchState(ACTIVE);
    // The native event comes before the script callback, and a switch to the current state still
    // fires both, with old and new equal.
    EXPECT_EQ(Events(), (std::vector<std::string>{"EVENT_OBJECT_STATESWITCHED VASE ACTIVE", "callback VASE 3 3"}));
    EXPECT_EQ(vase->GetStatePrevious(), ACTIVE);
    EXPECT_TRUE(vase->IsVisible());
    vase->SwitchState(HIDDEN);
    EXPECT_FALSE(vase->IsVisible());
}

TEST_F(ObjectFixture, GroupRule)
{
    state->DoString("parts = {}");
    // The children are kept in the fixture's level map so that their native objects outlive this
    // loop.
    for (const char* name : {"P1", "P2", "P3"})
        level.emplace(name, SmartPtr<TarnwoodObject>(new TarnwoodObject(name)));
    state->Global("p1").Set(level["P1"]->GetLuaSelf());
    state->Global("p2").Set(level["P2"]->GetLuaSelf());
    state->Global("p3").Set(level["P3"]->GetLuaSelf());
    // Each child is linked to vase through groupParent and set ACTIVE (3) before the parent's
    // state is checked.
    state->DoString("vase.groupChildren = {p1, p2, p3} "
                    "for _, p in ipairs(vase.groupChildren) do p.groupParent = vase; p:ss(3) end");
    vase->SwitchState(ACTIVE);
    state->DoString("p1:ss(4) p2:ss(4)");
    EXPECT_EQ(vase->GetState(), ACTIVE);
    // The parent turns FOUND only once every child is in state 4 or 5.
    state->DoString("p3:ss(5)");
    EXPECT_EQ(vase->GetState(), FOUND);
    // One child going back to ACTIVE reverts the parent to ACTIVE.
    state->DoString("p3:ss(3)");
    EXPECT_EQ(vase->GetState(), ACTIVE);
    state->DoString("p3:ss(1)");
    EXPECT_EQ(vase->GetState(), ACTIVE); // 2 collected of 3, none active: kept

    // A group whose children list is empty never counts as complete.
    state->DoString("key.groupChildren = {} p1.groupParent = key");
    key->SwitchState(ACTIVE);
    state->DoString("p1:ss(1)");
    EXPECT_EQ(key->GetState(), ACTIVE);
    // A parent that names the object itself makes no member.
    state->DoString("key.groupParent = key");
    EXPECT_FALSE(Truth("return key:isPartOfGroup()"));
}

TEST_F(ObjectFixture, ImageLoadReleaseAndRestoreMode)
{
    // The object's image is loaded while it is LOCKED.
    EXPECT_EQ(vase->GetImage(), images["layout_room:VASE"]); // shown while LOCKED
    vase->SwitchState(FOUND);
    // Switching to FOUND releases the image, and switching to HIDDEN loads it again even though
    // the object is then invisible.
    EXPECT_FALSE(vase->GetImage());
    vase->SwitchState(HIDDEN);
    EXPECT_EQ(vase->GetImage(), images["layout_room:VASE"]);
    EXPECT_FALSE(vase->IsVisible());
    Events();

    // With the fixture's loading flag set, the switches below still raise their events but load no
    // image.
    loading = true;
    vase->SetInventoryData(std::make_shared<ObjectLocationData>());
    vase->SwitchState(FOUND);
    vase->SwitchState(ACTIVE);
    EXPECT_FALSE(vase->GetImage()); // no loads while a saved game is applied
    // The switch to FOUND also removes the sparkle, which is logged between the two state events.
    EXPECT_EQ(Events(), (std::vector<std::string>{"EVENT_OBJECT_STATESWITCHED VASE FOUND", "removeSparkle VASE",
                                                  "EVENT_OBJECT_STATESWITCHED VASE ACTIVE"}));
}

TEST_F(ObjectFixture, SparkleAndSparklePoint)
{
    state->DoString("vase:sparkle()");
    EXPECT_TRUE(vase->IsSparkled());
    state->DoString("vase:sparkleFinish()");
    EXPECT_FALSE(vase->IsSparkled());
    // The sparkle event carries the object's current state name, and finishing the sparkle logs a
    // removeSparkle entry.
    EXPECT_EQ(Take(), (std::vector<std::string>{"EVENT_SPARKLE VASE LOCKED", "removeSparkle VASE"}));
    EXPECT_FLOAT_EQ(vase->GetSparkleX(), vase->CenterX());
    // A per-object sparkleX in L.mProps overrides only X; Y stays at the frame's centre.
    state->DoString("L.mProps = {[vase] = {sparkleX = 7}}");
    EXPECT_FLOAT_EQ(vase->GetSparkleX(), 7.0f);
    EXPECT_FLOAT_EQ(vase->GetSparkleY(), vase->CenterY());
}

TEST_F(ObjectFixture, LooseTestForgivesFourPixelsStrictDoesNot)
{
    // The vase shows one visible column at x = 20 of its 41 x 30 frame.
    const float top = vase->GetGlobalY() + 10.0f;
    // Each dx is an offset from the frame's left edge, so dx = 20 hits the visible column exactly.
    const float left = vase->GetGlobalX();
    struct Case {
        float dx;
        bool loose, strict;
    } cases[] = {{20, true, true}, {16, true, false}, {24, true, false}, {15, false, false}, {25, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(vase->isInsideLoose(left + c.dx, top), c.loose) << c.dx;
        EXPECT_EQ(vase->isInsideStrict(left + c.dx, top), c.strict) << c.dx;
    }
    EXPECT_FALSE(vase->isInsideLoose(left - 2, top)); // outside the quad
    SmartPtr<TarnwoodObject> loose(new TarnwoodObject("LOOSE"));
    // An object with no parent has no placement, so even the loose test fails.
    EXPECT_FALSE(loose->isInsideLoose(0, 0)); // no parent
}
