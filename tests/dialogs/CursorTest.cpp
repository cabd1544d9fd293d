// The cursor file, the scripts' cursor requests and the wrong-click history.
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "game/GameServices.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

#include "tests/script/LuaTestSupport.h"
#include "tests/support/TestFiles.h"

using namespace Ov2;

namespace {

// Each test gets a fresh Lua state from LuaTest, one cursor manager created on it, and that
// manager's properties as the Lua global C, so the scripts below send requests with colon calls
// such as C:setCursor.
class CursorTest : public LuaTest
{
protected:
    // The order matters: LuaTest::SetUp makes the state first, and the cursor factory is
    // registered before any LoadCursors call so that file elements of that type can be built. The
    // state is also published to SceneServices before the manager is created on it.
    void SetUp() override
    {
        LuaTest::SetUp();
        // Only elements of this name become cursors. That is why the "Other" element in
        // CursorFileValues is not counted.
        factory.RegisterSharedFactory("TarnwoodCustomCursor", std::make_shared<TarnwoodCustomCursor::_Factory>());
        SceneServices::Get().luaState = state;
        manager = TarnwoodCursorManager::CreateInstance(state);
        state->Global("C").Set(manager->GetProperties().GetLuaSelf());
    }

    // Teardown runs in reverse: the fixture's own reference goes first, then the single instance,
    // then the SceneServices reference to the Lua state, and only then the state itself.
    void TearDown() override
    {
        manager.reset();
        TarnwoodCursorManager::DestroyInstance();
        SceneServices::Get().luaState.reset();
        LuaTest::TearDown();
    }

    // Wraps the given elements in a root holding a Vector with id "cursors".
    // MissingFileOrListLeavesNoCursors shows that a Vector with any other id yields no cursors.
    void Load(const std::string& entries)
    {
        const std::string path = test::TempPath("cursors.xml");
        // Each call overwrites the same temporary file, so a test that loads twice sees only the
        // second list.
        test::WriteText(path, "<root><Vector id=\"cursors\">" + entries + "</Vector></root>");
        manager->LoadCursors(factory, nullptr, path);
    }

    // The factory that LoadCursors builds cursor objects from. It knows only the type registered
    // in SetUp.
    ObjectFactory factory;
    std::shared_ptr<TarnwoodCursorManager> manager;
};

} // namespace

// Traced expectations: "0x20" reads as 32 and "#10" as 16; an empty frametime gives 0. The second
// "PLAIN" with frametime 5 is ignored, so the first keeps the default of 75.
TEST_F(CursorTest, CursorFileValues)
{
    Load(R"(<TarnwoodCustomCursor name="PLAIN"/>
            <TarnwoodCustomCursor name="FULL" image="glass" section="cursors" frametime="0x20"
                                  sparks="false" hotspotx="3.5" hotspoty="7"/>
            <TarnwoodCustomCursor name="HALFSPOT" hotspotx="9" sparks="False" frametime=""/>
            <TarnwoodCustomCursor><String id="name">CHILD</String><Integer id="frametime">#10</Integer></TarnwoodCustomCursor>
            <TarnwoodCustomCursor name="PLAIN" frametime="5"/>
            <Other name="STRANGER"/>)");
    // The expected field values for one cursor name. Missing attributes give empty strings, a 0
    // hotspot and sparks on.
    struct Case
    {
        const char* name;
        std::string image, section;
        float x, y;
        int frameTime;
        bool sparks;
    };
    const Case cases[] = {
        {"PLAIN", "", "", 0, 0, 75, true},           // defaults; the first "PLAIN" wins
        {"FULL", "glass", "cursors", 3.5f, 7, 32, false},
        {"HALFSPOT", "", "", 0, 0, 0, true},         // one coordinate only; "False" is true
        {"CHILD", "", "", 0, 0, 16, true},           // typed child elements
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cursor = manager->GetCursors().Get(c.name);
        // An ASSERT inside the loop ends the whole test, not only this case, which keeps the reads
        // below from going through a null cursor.
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->m_Image, c.image);
        EXPECT_EQ(cursor->m_Section, c.section);
        EXPECT_FLOAT_EQ(cursor->m_HotspotX, c.x);
        EXPECT_FLOAT_EQ(cursor->m_HotspotY, c.y);
        EXPECT_EQ(cursor->m_FrameTime, c.frameTime);
        EXPECT_EQ(cursor->m_Sparks, c.sparks);
    }
    // Five cursor elements, less the duplicate "PLAIN", give 4. The "Other" element adds nothing.
    EXPECT_EQ(manager->GetCursors().Size(), 4u);
}

// Neither a missing file nor a wrong Vector id raises a failure; both simply leave the cursor set
// empty.
TEST_F(CursorTest, MissingFileOrListLeavesNoCursors)
{
    manager->LoadCursors(factory, nullptr, test::TempPath("absent.xml"));
    EXPECT_EQ(manager->GetCursors().Size(), 0u);
    const std::string path = test::TempPath("nolist.xml");
    test::WriteText(path, "<root><Vector id=\"other\"><TarnwoodCustomCursor name=\"A\"/></Vector></root>");
    manager->LoadCursors(factory, nullptr, path);
    EXPECT_EQ(manager->GetCursors().Size(), 0u);
}

// The second lookup of the same unknown name must add no log entry. Only the first miss is
// written.
TEST_F(CursorTest, UnknownCursorNameIsLoggedOnce)
{
    Load(R"(<TarnwoodCustomCursor name="DEFAULT"/>)");
    EXPECT_TRUE(manager->FindCursor("DEFAULT"));
    EXPECT_FALSE(manager->FindCursor("NOPE"));
    EXPECT_FALSE(manager->FindCursor("NOPE"));
    size_t mentions = 0;
    for (const std::string& entry : log)
        mentions += entry.find("NOPE") != std::string::npos;
    EXPECT_EQ(mentions, 1u);
}

// The position is set from C++ and read back through getX and getY. All the other values arrive
// through the script's setters.
TEST_F(CursorTest, ScriptRequestsLastUntilReset)
{
    TarnwoodCursorProperties& p = manager->GetProperties();
    p.m_X = 12;
    p.m_Y = 34;
    // The test's SmartPtr keeps the object alive for the whole test.
    // HeldObjectThatIsGoneIsNoHeldObject shows that the selection alone does not.
    SmartPtr<TarnwoodObject> held(new TarnwoodObject("KEY"));
    state->Global("key").Set(held->GetLuaSelf());
    Run(R"(
        C:setCursorOffset(5, -3)
        C:setSelectionOffsetX(2); C:setSelectionOffsetY(4)
        C:setWindowsCursorVisible(true); C:setTarnwoodCursorVisible(false); C:setSelectionVisible(false)
        C:setCursor("HAND"); C:green(); C:red()
        C:setSelection(key)
        seen = { C:getX(), C:getY(), C:getCursorOffsetX(), C:getCursorOffsetY(),
                 C:getSelectionOffsetX(), C:getSelectionOffsetY(), C:getCursor(),
                 C:isWindowsCursorVisible(), C:isTarnwoodCursorVisible(), C:isSelectionVisible(),
                 C:hasSelection(), C:getSelection() == key })");
    // Lua tables start at index 1, so GetAt(1) holds getX's result and GetAt(12) holds the
    // comparison with key.
    LuaVar seen = state->Global("seen").Value();
    EXPECT_EQ(seen.GetAt(1).ToNumber(), 12);
    EXPECT_EQ(seen.GetAt(2).ToNumber(), 34);
    EXPECT_EQ(seen.GetAt(3).ToNumber(), 5);
    EXPECT_EQ(seen.GetAt(4).ToNumber(), -3);
    EXPECT_EQ(seen.GetAt(5).ToNumber(), 2);
    EXPECT_EQ(seen.GetAt(6).ToNumber(), 4);
    EXPECT_EQ(seen.GetAt(7).ToString(), "HAND");
    EXPECT_TRUE(seen.GetAt(8).ToBool());
    EXPECT_FALSE(seen.GetAt(9).ToBool());
    EXPECT_FALSE(seen.GetAt(10).ToBool());
    EXPECT_TRUE(seen.GetAt(11).ToBool());
    EXPECT_TRUE(seen.GetAt(12).ToBool());
    EXPECT_TRUE(p.m_Green && p.m_Red);

    // "reset" keeps the held object and the position.
    p.m_Dragged = true;
    // Checked below: reset restores cursor "DEFAULT", zero offsets, a hidden system cursor, both
    // colours off, and the Tarnwood cursor and selection shown. It leaves m_Dragged alone.
    Run("C:reset()");
    EXPECT_EQ(p.m_Cursor, "DEFAULT");
    EXPECT_EQ(p.m_CursorOffsetX, 0);
    EXPECT_EQ(p.m_SelectionOffsetY, 0);
    EXPECT_FALSE(p.m_WindowsCursorVisible || p.m_Green || p.m_Red);
    EXPECT_TRUE(p.m_TarnwoodCursorVisible && p.m_SelectionVisible);
    EXPECT_EQ(p.GetSelection(), held.Get());
    EXPECT_TRUE(p.m_Dragged);
    EXPECT_EQ(p.m_X, 12);

    // "delSelection" keeps the other requests and clears the drag flag.
    Run("C:setCursor('HAND'); C:delSelection()");
    EXPECT_EQ(p.GetSelection(), nullptr);
    EXPECT_FALSE(p.m_Dragged);
    EXPECT_EQ(p.m_Cursor, "HAND");

    // Passing nil clears the held object, and getSelection then returns nil rather than a stale
    // value.
    Run("C:setSelection(key); C:setSelection(nil); gone = C:getSelection()");
    EXPECT_EQ(p.GetSelection(), nullptr);
    EXPECT_TRUE(state->Global("gone").Value().IsNil());
}

TEST_F(CursorTest, HeldObjectThatIsGoneIsNoHeldObject)
{
    TarnwoodCursorProperties& p = manager->GetProperties();
    {
        SmartPtr<TarnwoodObject> held(new TarnwoodObject("KEY"));
        p.SetSelection(held.Get());
        EXPECT_EQ(p.GetSelection(), held.Get());
    }
    // The object died at the closing brace above. The selection now reads null, and hasSelection
    // from Lua agrees.
    EXPECT_EQ(p.GetSelection(), nullptr);
    EXPECT_FALSE(Run("return C:hasSelection()").ToBool());
}

// Arguments convert as the global story functions' do: numeric strings are
// numbers, other values 0; flags take Lua truth; a value without an object
// behind it clears the held object.
TEST_F(CursorTest, ArgumentsConvertAsStoryFunctionArguments)
{
    // Each case first resets the properties and then holds key, so a true `holds` means the call
    // left the held object in place. Each call runs in pcall, so a Lua error shows up as a failed
    // expectation carrying its message.
    TarnwoodCursorProperties& p = manager->GetProperties();
    SmartPtr<TarnwoodObject> held(new TarnwoodObject("KEY"));
    state->Global("key").Set(held->GetLuaSelf());
    const struct {
        const char* call;
        float cursorX, cursorY, selectionX;
        bool windowsCursor;
        bool holds;
    } cases[] = {
        {"C:setCursorOffset('3', '4')", 3, 4, 0, false, true},
        {"C:setCursorOffset(1, {})", 1, 0, 0, false, true},
        {"C:setSelectionOffsetX('x')", 0, 0, 0, false, true},
        {"C:setSelectionOffsetX(' 2.5 ')", 0, 0, 2.5f, false, true},
        {"C:setWindowsCursorVisible({})", 0, 0, 0, true, true},
        {"C:setWindowsCursorVisible(nil)", 0, 0, 0, false, true},
        {"C:setSelection({})", 0, 0, 0, false, false},
        {"C:setSelection(7)", 0, 0, 0, false, false},
        {"C:setSelection(getObject('missing'))", 0, 0, 0, false, false},
    };
    // getObject returns a plain table, so the last case passes a value with no object behind it.
    Run("function getObject(name) return {} end");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.Reset();
        p.SetSelection(held.Get());
        LuaVar result = Run(std::string("local ok, err = pcall(function() ") + c.call +
                            " end) return {ok, tostring(err)}");
        EXPECT_TRUE(result.GetAt(1).ToBool()) << result.GetAt(2).ToString();
        EXPECT_FLOAT_EQ(p.m_CursorOffsetX, c.cursorX);
        EXPECT_FLOAT_EQ(p.m_CursorOffsetY, c.cursorY);
        EXPECT_FLOAT_EQ(p.m_SelectionOffsetX, c.selectionX);
        EXPECT_EQ(p.m_WindowsCursorVisible, c.windowsCursor);
        EXPECT_EQ(p.GetSelection() != nullptr, c.holds);
    }
    // A number given to setCursor is stored as its decimal text: 12 becomes "12".
    Run("C:setCursor(12)");
    EXPECT_EQ(p.m_Cursor, "12");
}

// Green stands for the answer that counts as right and red for the wrong one.
TEST_F(CursorTest, WrongClicksStartAFrenzyOnlyWithinThreeSeconds)
{
    Load(R"(<TarnwoodCustomCursor name="DEFAULT"/><TarnwoodCustomCursor name="DEFAULT_NEGATIVE"/>
            <TarnwoodCustomCursor name="DEFAULT_POSITIVE"/><TarnwoodCustomCursor name="PLAIN"/>)");
    TarnwoodCursorProperties& p = manager->GetProperties();
    manager->m_CurrentCursor = "DEFAULT";
    auto click = [&](bool green, bool red, uint64_t now) {
        p.m_Green = green;
        p.m_Red = red;
        // The clock is replaced by a lambda that returns the fixed time, captured by value, so
        // each click sees exactly its own time.
        manager->m_Clock = [now] { return now; };
        const auto feedback = manager->RunClickFeedback();
        // Reset after every click keeps one click's colours from leaking into the next.
        p.Reset();
        return feedback;
    };
    using F = TarnwoodCursorManager::Feedback;
    struct Case
    {
        uint32_t lastAt;
        F expected;
    };
    // Five wrong clicks, the last one 2999 or 3000 ms after the first.
    for (const Case& c : {Case{2999, F::Frenzy}, Case{3000, F::Negative}}) {
        SCOPED_TRACE(c.lastAt);
        // EndFrenzy clears the previous case's frenzy, and the green click at time 0 clears its
        // history.
        manager->EndFrenzy();
        click(true, false, 0); // a right click empties the history
        for (uint32_t t : {1000u, 1500u, 2000u, 2500u})
            EXPECT_EQ(click(false, true, t), F::Negative);
        EXPECT_EQ(click(false, true, 1000 + c.lastAt), c.expected);
        EXPECT_EQ(manager->m_Frenzy, c.expected == F::Frenzy);
        EXPECT_EQ(manager->GetWrongClicks().Size(), c.expected == F::Frenzy ? 0 : 5);
    }
    // Across the 32-bit wrap of the clock.
    manager->EndFrenzy();
    click(true, false, 0);
    F last = F::None;
    // Counted modulo 2^32, the spread is 0x100 - 0xFFFFFF00 = 0x200, that is 512 ms. The five
    // clicks therefore fall inside the window even though the last times are numerically smaller.
    for (uint32_t t : {0xFFFFFF00u, 0xFFFFFF80u, 0xFFFFFFF0u, 0x10u, 0x100u})
        last = click(false, true, t);
    EXPECT_EQ(last, F::Frenzy);

    // Green wins over red; a cursor without variants does not count, and its
    // wrong clicks empty the history.
    manager->EndFrenzy();
    // With both colours set, the result is Positive and the history stays empty. The red click at
    // 20 then adds one entry.
    EXPECT_EQ(click(true, true, 10), F::Positive);
    EXPECT_EQ(manager->GetWrongClicks().Size(), 0);
    click(false, true, 20);
    EXPECT_EQ(manager->GetWrongClicks().Size(), 1);
    // Six red clicks within 6 ms still give no frenzy here, and they also drop the entry made
    // under "DEFAULT".
    manager->m_CurrentCursor = "PLAIN";
    for (uint32_t t = 30; t < 36; ++t)
        EXPECT_EQ(click(false, true, t), F::Negative);
    EXPECT_EQ(manager->GetWrongClicks().Size(), 0);
    EXPECT_FALSE(manager->m_Frenzy);
}

// The hooks exist only while the manager does and read its m_Frenzy and m_Dragged. After
// DestroyInstance they answer false rather than failing.
TEST_F(CursorTest, GameServicesAskTheManager)
{
    GameServices& services = GameServices::Get();
    ASSERT_TRUE(services.isClickFrenzy && services.isDragPickup);
    EXPECT_FALSE(services.isClickFrenzy());
    manager->m_Frenzy = true;
    manager->GetProperties().m_Dragged = true;
    EXPECT_TRUE(services.isClickFrenzy());
    EXPECT_TRUE(services.isDragPickup());
    manager.reset();
    TarnwoodCursorManager::DestroyInstance();
    EXPECT_FALSE(services.isClickFrenzy());
    EXPECT_FALSE(services.isDragPickup());
}

TEST_F(CursorTest, DemoCursorFileHasTheGameCursors)
{
    // OV_TEST_SOURCE_DIR points into the source tree, so this reads the demo's real cursor file.
    manager->LoadCursors(factory, nullptr, std::string(OV_TEST_SOURCE_DIR) + "/../data/properties/cursors.xml");
    for (const char* name : {"DEFAULT", "DEFAULT_POSITIVE", "DEFAULT_NEGATIVE", "SELECT", "MAGNIFYINGGLASS"}) {
        SCOPED_TRACE(name);
        auto cursor = manager->GetCursors().Get(name);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->m_Section, "cursors");
        EXPECT_FALSE(cursor->m_Image.empty());
    }
}

// Only a switch to SELECTED by an object with an inventory record takes it as the held object, and
// doing so clears the drag flag. Only the held object's own switch away releases it, and a null
// object is accepted.
TEST_F(CursorTest, StateSwitchesTakeAndReleaseTheHeldObject)
{
    TarnwoodCursorProperties& p = manager->GetProperties();
    SmartPtr<TarnwoodObject> key(new TarnwoodObject("KEY"));
    SmartPtr<TarnwoodObject> loose(new TarnwoodObject("LOOSE"));
    // Only key gets an inventory record; loose stays without one.
    key->SetInventoryData(std::make_shared<ObjectLocationData>());

    // Selected without an inventory record: not held.
    loose->SwitchState(SELECTED);
    manager->OnObjectStateSwitched(loose.Get());
    EXPECT_EQ(p.GetSelection(), nullptr);

    p.m_Dragged = true;
    key->SwitchState(SELECTED);
    manager->OnObjectStateSwitched(key.Get());
    EXPECT_EQ(p.GetSelection(), key.Get());
    EXPECT_FALSE(p.m_Dragged);

    // Another object's switch leaves the held object; its own releases it.
    loose->SwitchState(ACTIVE);
    manager->OnObjectStateSwitched(loose.Get());
    EXPECT_EQ(p.GetSelection(), key.Get());
    key->SwitchState(ACTIVE);
    manager->OnObjectStateSwitched(key.Get());
    EXPECT_EQ(p.GetSelection(), nullptr);
    manager->OnObjectStateSwitched(nullptr);
}
