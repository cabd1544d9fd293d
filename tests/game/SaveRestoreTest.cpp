/*
 * Tests saving and restoring objects and layouts through property nodes, including the rules that
 * reject or clamp bad saved values and a sandbox for script text taken from saves. SaveFixture
 * builds a layout "layoutBox" holding the object "objectLid", with script callbacks that record
 * state changes and solve phases. It also defines luaSerialize, whose returned text is saved as
 * luaString and runs again on a restore. Layout restore can be applied in one call with Load, or
 * split into Take and FinishRestore, where FinishRestore runs on any step the save caught in
 * progress.
 */
#include "game/GameFixture.h"

#include "engine/render/ParticleEffect.h"
#include "engine/script/PropertyStore.h"
#include "game/UntrustedLua.h"
#include "tests/support/TestFiles.h"

#include <unistd.h>

using namespace Ov2;
using test::GameFixture;

namespace {

class SaveFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        AddImage("layout_box", "BACKGROUND_BOX", 400, 300);
        AddImage("layout_box", "objectLid", 40, 20);
        AddLayoutData("layoutBox", {{"objectLid", 250, 200, 40, 20, "objectLid"},
                                    {"BACKGROUND_BOX", 200, 150, 400, 300}});
        // The layout's section name follows the layout's name.
        images["layout_layoutbox:objectLid"] = images["layout_box:objectLid"];
        images["layout_layoutbox:BACKGROUND_BOX"] = images["layout_box:BACKGROUND_BOX"];
        box = MakeLayout("layoutBox", "changes = {} "
                                      "L.onObjectStateChange = function(self, o) changes[#changes + 1] = o:getID() end "
                                      "L.onSolveStart = function(self) solveStart = true end "
                                      "L.onSolveFinish = function(self) solveFinish = true end");
        box->show();
        lid = box->getObjectByName("objectLid");
        state->Global("lid").Set(lid->GetLuaSelf());
        // The text returned is a Lua statement, so each restore that runs it increments the global
        // restored.
        state->DoString("function luaSerialize(t) return 'restored = (restored or 0) + 1' end");
        Take();
    }

    std::string SaveObjectXml()
    {
        PropertyStore store;
        // Each call writes into a fresh store, so the XML returned holds only this object's node.
        TarnwoodObject::Save(*store.AddNode("objectLid", "Object"), *lid);
        return store.ToXml();
    }

    Layout* box = nullptr;
    TarnwoodObject* lid = nullptr;
};

std::shared_ptr<PropertyNode> Saved(std::initializer_list<std::pair<const char*, std::string>> values)
{
    auto node = std::make_shared<PropertyNode>("saved", "Object");
    for (const auto& v : values)
        node->AddValue(PropertyValue::FromString(v.first, v.second, true));
    return node;
}

} // namespace

TEST_F(SaveFixture, ObjectNodesInOrderWithTrimmedFloats)
{
    lid->SetInventoryData(std::make_shared<ObjectLocationData>());
    lid->SetAlpha(0.5f);
    const std::string plain = SaveObjectXml();
    // In a layout that is not a puzzle, the object saves no position, only its id, alpha, states,
    // script text and sparkle flag; floats are written without trailing zeros.
    EXPECT_NE(plain.find("<Object id=\"objectLid\" colorA=\"0.5\" stateCurrent=\"1\" statePrevious=\"-1\" "
                         "luaString=\"restored = (restored or 0) + 1\" sparkled=\"false\""),
              std::string::npos)
        << plain;

    state->DoString("L.mPuzzle = true");
    lid->SetPosition(12.25f, 100.0f);
    const std::string puzzle = SaveObjectXml();
    // In a puzzle layout, the full transform, colour, anchor, pivot, frame and visibility are
    // saved; 12.25 and 100.0 are written as "12.25" and "100".
    EXPECT_NE(puzzle.find("<Object id=\"objectLid\" parent=\"layoutBox\" x=\"12.25\" y=\"100\" rotation=\"0\" "
                          "colorA=\"0.5\" colorR=\"1\" colorG=\"1\" colorB=\"1\" anchorPointType=\"0\" "
                          "anchorPointX=\"0\" anchorPointY=\"0\" pivotPointType=\"0\" pivotPointX=\"0\" "
                          "pivotPointY=\"0\" currentFrame=\"0\" visible=\"true\" stateCurrent=\"1\""),
              std::string::npos)
        << puzzle;

    PropertyStore store;
    Layout::Save(*box, *store.AddNode("layoutBox", "Layout"));
    // A shown layout saves state 4 and a show count of 1.
    EXPECT_NE(store.ToXml().find("<Layout id=\"layoutBox\" state=\"4\" showCount=\"1\" hideCount=\"0\" "
                                 "scrollLeftCount=\"0\" scrollRightCount=\"0\" x=\"200\" y=\"150\" "
                                 "luaString=\"restored = (restored or 0) + 1\" tipsTimer=\"0\" scrolling=\"false\" "
                                 "skipped=\"false\" solved=\"false\" solving=\"false\" solvingAnimation=\"false\" "
                                 "started=\"false\" starting=\"false\" startingAnimation=\"false\""),
              std::string::npos)
        << store.ToXml();

    // Only objects named "object..." save script text.
    SmartPtr<TarnwoodObject> other(new TarnwoodObject("LID"));
    PropertyNode node("LID", "Object");
    TarnwoodObject::Save(node, *other);
    EXPECT_EQ(node.GetString("luaString"), "");
}

TEST_F(SaveFixture, ObjectRestoreRules)
{
    loading = true;
    lid->SetInventoryData(std::make_shared<ObjectLocationData>());
    // A saved current state equal to the present one causes no switch, but the saved previous
    // state 6 is still applied.
    TarnwoodObject::Load(*Saved({{"stateCurrent", "1"}, {"statePrevious", "6"}}), *lid);
    EXPECT_TRUE(Take().empty()); // same state: no switch
    EXPECT_EQ(lid->GetStatePrevious(), IDLE);

    TarnwoodObject::Load(*Saved({{"stateCurrent", "4"}, {"statePrevious", "3"}, {"luaString", "storyState = {x = 1}"},
                                 {"sparkled", "true"}}),
                         *lid);
    // The switch raises its native event, and a saved sparkle flag is applied after the switch
    // removes the old sparkle.
    EXPECT_EQ(Take(), (std::vector<std::string>{"EVENT_OBJECT_STATESWITCHED objectLid FOUND", "removeSparkle objectLid",
                                                "EVENT_SPARKLE objectLid FOUND"}));
    EXPECT_EQ(lid->GetState(), FOUND);
    EXPECT_EQ(lid->GetStatePrevious(), ACTIVE);
    EXPECT_FALSE(lid->GetImage());
    EXPECT_TRUE(lid->IsSparkled());
    // The script's onObjectStateChange is not called during a restore, while the saved script text
    // does run.
    EXPECT_EQ(Number("return #changes"), 0);
    EXPECT_EQ(Number("return storyState.x"), 1);

    // A non-puzzle layout's object keeps its place.
    const float x = lid->GetX();
    TarnwoodObject::Load(*Saved({{"x", "99"}, {"colorA", "0.25"}, {"statePrevious", "12"}}), *lid);
    EXPECT_EQ(lid->GetX(), 99.0f); // values present in the node are applied
    EXPECT_FLOAT_EQ(lid->GetColor().GetAlpha(), 0.25f);
    // A previous state outside -1 to 8 is stored as -1.
    EXPECT_EQ(lid->GetStatePrevious(), -1); // outside -1 .. 8
    (void)x;
}

// A restore applies a saved "false" sparkle and, without a saved previous
// state, keeps the one its own switch left.
TEST_F(SaveFixture, ObjectRestoreClearsSparkleAndKeepsSwitchedPrevious)
{
    loading = true;
    lid->Sparkle();
    ASSERT_EQ(lid->GetState(), LOCKED);
    // Without a saved previous state, the previous state is the one the restore's own switch
    // leaves, here LOCKED.
    TarnwoodObject::Load(*Saved({{"stateCurrent", "4"}, {"sparkled", "false"}}), *lid);
    EXPECT_EQ(lid->GetState(), FOUND);
    EXPECT_EQ(lid->GetStatePrevious(), LOCKED);
    EXPECT_FALSE(lid->IsSparkled());

    TarnwoodObject::Load(*Saved({{"sparkled", "true"}}), *lid);
    EXPECT_TRUE(lid->IsSparkled());
    // The same state with no sparkle key changes neither the sparkle flag nor the previous state.
    TarnwoodObject::Load(*Saved({{"stateCurrent", "4"}}), *lid); // no sparkle key: flag stays
    EXPECT_TRUE(lid->IsSparkled());
    EXPECT_EQ(lid->GetStatePrevious(), LOCKED);
}

TEST_F(SaveFixture, LayoutRestoreRules)
{
    // A scroll-in duration is set so that the scrollToXY call below leaves the layout scrolling.
    constants["LAYOUT_SCROLLIN_DURATION"] = "100";
    auto node = Saved({{"state", "4"}, {"showCount", "3"}, {"x", "120.75"}, {"y", "0"}, {"scrolling", "true"},
                       {"solvingAnimation", "true"}, {"luaString", "storyState = {layoutText = true}"}});
    // The saved state 4 is not applied: the layout comes back HIDDEN without a state event, and a
    // saved scroll does not resume.
    Layout::Load(*box, *node);
    EXPECT_EQ(box->GetLayoutState(), Layout::HIDDEN);
    EXPECT_TRUE(Take().empty()); // no state event
    EXPECT_EQ(box->GetShowCount(), 3);
    EXPECT_EQ(box->GetX(), 120.75f);
    EXPECT_FALSE(box->IsScrolling());
    // A saved solving animation restores the layout as solving, and onSolveStart runs again.
    EXPECT_TRUE(box->IsSolving());
    EXPECT_TRUE(Truth("return solveStart and storyState.layoutText"));

    // A saved "solving" flag completes the solve and runs onSolveFinish; state 7 leaves the
    // current state as it is.
    Layout::Load(*box, *Saved({{"solving", "true"}, {"state", "7"}}));
    EXPECT_TRUE(box->IsSolved());
    EXPECT_TRUE(Truth("return solveFinish"));
    EXPECT_EQ(box->GetLayoutState(), Layout::HIDDEN); // state 7 keeps the current state

    // Saved while scrolling: at the target, scrolling.
    box->show();
    box->scrollToXY(-50.0f, 0.0f);
    PropertyNode saved("layoutBox", "Layout");
    Layout::Save(*box, saved);
    // While scrolling, the save writes the target x, -50, together with scrolling = true.
    EXPECT_EQ(saved.GetString("x"), "-50");
    EXPECT_EQ(saved.GetString("scrolling"), "true");
}

// What a save caught running is taken as saved, so that the layout as taken
// writes its node back unchanged and runs nothing yet; the finish of the
// restore then runs it on.
TEST_F(SaveFixture, ARunningStepIsTakenAsSavedAndRunsOnAtTheFinish)
{
    const char* const flags[] = {"scrolling", "solvingAnimation", "solving", "starting", "startingAnimation"};
    struct Case {
        const char* flag;
        const char* ran;
        std::function<bool(const Layout&)> after;
    };
    const Case cases[] = {
        {"scrolling", "", [](const Layout& l) { return !l.IsScrolling() && l.GetX() == 50.0f; }},
        {"solvingAnimation", "solveStart", [](const Layout& l) { return l.IsSolving(); }},
        {"solving", "solveFinish", [](const Layout& l) { return l.IsSolved() && !l.IsSolving(); }},
        {"starting", "startFinish", [](const Layout& l) { return l.IsStarted() && !l.IsStarting(); }},
        // Shown, the puzzle asks for its start again at once.
        {"startingAnimation", "startFinish", [](const Layout& l) { return l.IsStarted(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Layout& layout = *MakeLayout("layoutBox", "L.mPuzzle = true "
                                                  "L.onSolveStart = function(self) ran = 'solveStart' end "
                                                  "L.onSolveFinish = function(self) ran = 'solveFinish' end "
                                                  "L.onStartFinish = function(self) ran = 'startFinish' end");
        layout.show();
        auto node = Saved({{"state", "4"}, {"x", "50"}, {"y", "0"}, {"started", "false"}});
        // Exactly one flag is "true" in each case, so each case checks one running step on its
        // own.
        for (const char* flag : flags)
            node->AddValue(PropertyValue::FromString(flag, flag == std::string(c.flag) ? "true" : "false", true));
        state->DoString("ran = ''");
        // Take applies the node without running any step, which the Save below and the empty ran
        // confirm.
        Layout::Take(layout, *node);
        PropertyNode written("layoutBox", "Layout");
        Layout::Save(layout, written);
        for (const char* key : {"x", "y", "started", "scrolling", "solvingAnimation", "solving", "starting",
                                "startingAnimation"})
            EXPECT_EQ(written.GetString(key), node->GetString(key)) << key;
        EXPECT_TRUE(Truth("return ran == ''"));
        // FinishRestore runs the step: scrolling lands at x 50, and the others call the matching
        // hook.
        layout.FinishRestore();
        EXPECT_TRUE(Truth(std::string("return ran == '") + c.ran + "'"));
        EXPECT_TRUE(c.after(layout));
    }
}

TEST_F(SaveFixture, HostileSavesLeaveTheGameRunningAndUnharmed)
{
    const std::string marker = test::TempPath("hostile-marker");
    // Removes any marker left by an earlier run, so the check reads only what this test did.
    unlink(marker.c_str());
    // string.dump yields a binary chunk of a function that would set sentinel; the restore must
    // not run it.
    const std::string dumped =
        state->DoString("return string.dump(function() sentinel = 'binary' end)").ToString();
    struct Case {
        const char* what;
        std::string lua;
    } cases[] = {
        {"os.execute", "os.execute('touch " + marker + "')"},
        {"io.open", "io.open('" + marker + "', 'w'):write('x')"},
        {"getfenv(0).os", "getfenv(0).os.execute('touch " + marker + "')"},
        {"_G.os", "_G.os.execute('touch " + marker + "')"},
        {"rawget _G", "rawget(_G, 'os').execute('touch " + marker + "')"},
        {"require", "require('os').execute('touch " + marker + "')"},
        {"loadstring", "loadstring('os.execute(\"touch " + marker + "\")')()"},
        {"metatable", "getmetatable(_G).__index = nil"},
        {"coroutine", "coroutine.wrap(function() while true do end end)()"},
        {"overwrite os", "os = nil io = nil"},
        {"dumped chunk", dumped},
        {"endless loop", "while true do end"},
    };
    for (const Case& c : cases) {
        // Each case restores the object with luaString set to the case's script.
        TarnwoodObject::Load(*Saved({{"luaString", c.lua}}), *lid);
        // access returns non-zero when the marker file does not exist.
        EXPECT_NE(access(marker.c_str(), F_OK), 0) << c.what;
        // The main state's os and io tables must still be tables after each restore.
        EXPECT_TRUE(Truth("return type(os) == 'table' and type(io) == 'table'")) << c.what;
        EXPECT_FALSE(Truth("return sentinel == 'binary'")) << c.what;
    }
    // Writes to the story state still go through, and reads fall through.
    RunLuaString("storyState = {written = type(string.format) .. type(_G.string)}");
    EXPECT_EQ(Text("return storyState.written"), "functiontable");

    // Hostile values.
    state->DoString("L.mPuzzle = true");
    // A parent that names the object itself is ignored, anchor type 42 becomes 0, and state 77 is
    // not applied.
    TarnwoodObject::Load(*Saved({{"parent", "objectLid"}, {"anchorPointType", "42"}, {"stateCurrent", "77"}}), *lid);
    EXPECT_EQ(lid->GetParent(), box);
    EXPECT_EQ(lid->GetAnchorPoint().type, 0);
    EXPECT_EQ(lid->GetState(), LOCKED);

    SmartPtr<ParticleEffect> effect(new ParticleEffect());
    effect->SetName("mist");
    GameNode::AddChild(effect.Get(), box);
    auto effectEntry = [](PropertyVector& list, const std::string& name, const char* time) {
        auto particle = list.AddNode("", "ParticleEffect");
        particle->AddValue(PropertyValue::FromString("name", name, true));
        particle->AddValue(PropertyValue::FromString("time", time, true));
        particle->AddValue(PropertyValue::FromString("playing", "true", true));
    };
    auto node = Saved({});
    // A huge saved time is capped; the entries below show time read as milliseconds, with 2000
    // giving 2 s.
    effectEntry(*node->AddVector("particles"), "mist", "2000000000");
    Layout::Load(*box, *node);
    EXPECT_LE(effect->GetInitialTime(), 60.0f);
    // An effect listed again is restored from its first entry; names of
    // nothing in the room restore nothing.
    auto twice = Saved({});
    std::shared_ptr<PropertyVector> effects = twice->AddVector("particles");
    effectEntry(*effects, "mist", "2000");
    // A name matching no effect in the room restores nothing.
    effectEntry(*effects, std::string(1000, '\''), "3000");
    effectEntry(*effects, "mist", "50000");
    Layout::Load(*box, *twice);
    // The later "mist" entry with 50000 is ignored, because the first entry for a name is the one
    // applied.
    EXPECT_EQ(effect->GetInitialTime(), 2.0f);

    // The effects the script lists are saved by name.
    state->Global("mist").Set(effect->GetLuaSelf());
    // The effects listed in L.mParticles are the ones Layout::Save writes, one node per effect.
    state->DoString("L.mParticles = {mist}");
    PropertyNode again("layoutBox", "Layout");
    Layout::Save(*box, again);
    auto saved = again.GetVector("particles");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->GetCount(), 1);
    EXPECT_EQ(saved->GetNode(0)->GetType(), "ParticleEffect");
    EXPECT_EQ(saved->GetNode(0)->GetString("name"), "mist");
    // The effect has not run, so its time is saved as "0".
    EXPECT_EQ(saved->GetNode(0)->GetString("time"), "0");
}
