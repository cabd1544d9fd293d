/*
 * Checks the Layout class inside the game fixture: building objects from layout records, the show
 * and hide life cycle with its posted events and script callbacks, script overrides of the class
 * defaults, bounds and close buttons, input gating, page scrolling, and exit arrows and labels.
 * SetUp registers a Room whose 2000 px background spans several 800 px screens, and a Closeup
 * whose background sits at (200, 150), plus the close-button offsets. Tests build layouts with
 * MakeLayout, which also points the script global L at the newest one. Results are read from the
 * native journal through Take, from script globals and from node queries. Events drains both
 * journals, so calling it between steps keeps each expectation to one step's output.
 */
#include "game/GameFixture.h"

#include "engine/gui/Button.h"
#include "engine/gui/Label.h"

using namespace Ov2;
using test::GameFixture;

namespace {

// A journal in script: every callback named in the list appends its name.
const char* const kRecorder = R"(
journal = {}
for _, name in ipairs({'onInitialize', 'onShow', 'onActivate', 'onHide', 'onDeactivate', 'onStartAudio',
                       'onStopAudio', 'onStart', 'onStartStart', 'onStartFinish', 'onSolve', 'onSolveStart',
                       'onSolveFinish', 'onScrollStart', 'onScrollFinish'}) do
  L[name] = function(self, ...)
    journal[#journal + 1] = name
    return Layout[name](self, ...)
  end
end
)";

class LayoutFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        AddImage("layout_room", "BACKGROUND", 2000, 600);
        AddImage("layout_room", "DOOR", 100, 200);
        AddImage("layout_room", "WINDOW", 100, 100);
        // Each record gives name, x, y, width and height, listed door, window, background;
        // construction reverses this order.
        AddLayoutData("Room", {{"DOOR", 1500, 100, 100, 200}, {"WINDOW", 300, 50, 100, 100},
                               {"BACKGROUND", 0, 0, 2000, 600}});
        AddImage("layout_closeup", "BACKGROUND_CLOSEUP", 400, 300);
        AddImage("layout_closeup", "LETTER", 50, 50);
        AddLayoutData("Closeup", {{"LETTER", 250, 200, 50, 50}, {"BACKGROUND_CLOSEUP", 200, 150, 400, 300}});
        // The close button lands at the background's width plus the x offset, and at the y offset:
        // (395, 7) for the 400 px close-up.
        constants["POI_CLOSE_X_OFFSET"] = "-5";
        constants["POI_CLOSE_Y_OFFSET"] = "7";
    }

    // The native journal and the script journal, one after the other.
    std::vector<std::string> Events()
    {
        // Native entries come first, then the script entries in the order the callbacks ran.
        std::vector<std::string> events = Take();
        LuaVar list = state->Global("journal").Value();
        // Script tables are 1-based, so the loop runs from 1 to Length inclusive.
        for (int i = 1; i <= list.Length(); ++i)
            events.push_back(list.GetAt(i).ToString());
        // Clearing the script table makes the next call report only what happened since this one.
        state->DoString("journal = {}");
        return events;
    }

    // Wraps a mouse position in a message of the given id and returns whether Dispatch reports it
    // handled.
    bool Send(Layout* layout, int id, float x = 0, float y = 0)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        return layout->Dispatch(Message(id, data));
    }
};

// Records each press and release that the layout passes to the script, with its coordinates; the
// press handler returns true and the release handler returns nothing.
const char* const kClickRecorder = R"(
clicks = {}
L._onMouseDown = function(self, x, y) clicks[#clicks + 1] = 'down ' .. x .. ' ' .. y return true end
L._onMouseUp = function(self, x, y) clicks[#clicks + 1] = 'up ' .. x .. ' ' .. y end
)";

} // namespace

TEST_F(LayoutFixture, ConstructOrdersObjectsAndPostsNothingBeforeOnConstruct)
{
    SmartPtr<Layout> layout(new Layout("Room"));
    layouts.push_back(layout);
    GameNode::AddChild(layout.Get(), nodeLayout);
    // construct builds the children but posts no event, and leaves the state CONSTRUCTED.
    layout->construct();
    EXPECT_EQ(layout->GetLayoutState(), Layout::CONSTRUCTED);
    EXPECT_TRUE(Take().empty());
    std::vector<std::string> children, names(layout->GetObjectNames().begin(), layout->GetObjectNames().end());
    for (GameNode* c = layout->GetFirstChild(); c; c = c->GetNextSibling())
        children.push_back(c->GetName());
    // Children come out in reverse record order, so the background, listed last, comes first.
    EXPECT_EQ(children, (std::vector<std::string>{"BACKGROUND", "WINDOW", "DOOR"}));
    EXPECT_EQ(names, children);
    EXPECT_EQ(layout->getObjectCount(), 3);
    // Indices are zero-based: 2 is the third object, while 3 lies past the end and -1 lies before
    // the start, and both give null.
    EXPECT_EQ(layout->getObjectByIdx(2)->GetID(), "DOOR");
    EXPECT_EQ(layout->getObjectByIdx(3), nullptr);
    EXPECT_EQ(layout->getObjectByIdx(-1), nullptr);
    // Until it is shown, a constructed layout is hidden, suspended and takes no input.
    EXPECT_FALSE(layout->IsVisible());
    EXPECT_TRUE(layout->IsSuspended());
    EXPECT_FALSE(layout->IsSelfInputActive());

    // An object placed by a second layout is taken over, not made twice.
    AddLayoutData("Hall", {{"WINDOW", 10, 10, 100, 100}});
    // Hall's record reuses WINDOW, so the existing object is moved under hall instead of a second
    // one being made.
    Layout* hall = MakeLayout("Hall");
    EXPECT_EQ(hall->getObjectByName("WINDOW"), layout->getObjectByName("WINDOW"));
    EXPECT_EQ(layout->getObjectByName("WINDOW")->GetParent(), hall);

    // Without a record the layout stays NONE.
    SmartPtr<Layout> missing(new Layout("Nowhere"));
    missing->construct();
    // A name with no layout record leaves the state NONE and writes the name to the log.
    EXPECT_EQ(missing->GetLayoutState(), Layout::NONE);
    EXPECT_NE(log.find("Nowhere"), std::string::npos);
}

TEST_F(LayoutFixture, LifeCycleEventsAndCallbacksInOrder)
{
    Layout* room = MakeLayout("Room", kRecorder);
    room->show();
    // All three state switches are posted before any script callback runs; the callbacks then
    // follow in the order onInitialize, onShow, onActivate, onStartAudio.
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "EVENT_LAYOUT_STATESWITCHED Room 2", "EVENT_LAYOUT_STATESWITCHED Room 3",
                            "EVENT_LAYOUT_STATESWITCHED Room 4", "onInitialize", "onShow", "onActivate",
                            "onStartAudio"}));
    EXPECT_EQ(room->GetLayoutState(), Layout::ACTIVE);
    EXPECT_TRUE(room->IsVisible() && !room->IsSuspended() && room->IsSelfInputActive());
    EXPECT_EQ(room->GetShowCount(), 1);
    // A show on an active layout is ignored: no events are posted and the show count stays at 1.
    room->show();
    EXPECT_EQ(room->GetShowCount(), 1);
    EXPECT_TRUE(Events().empty());

    room->hide();
    // Hiding walks the state back down through two switches, then runs onHide, onDeactivate and
    // onStopAudio.
    EXPECT_EQ(Events(), (std::vector<std::string>{"EVENT_LAYOUT_STATESWITCHED Room 3",
                                                  "EVENT_LAYOUT_STATESWITCHED Room 2", "onHide", "onDeactivate",
                                                  "onStopAudio"}));
    room->hide();
    EXPECT_EQ(room->GetHideCount(), 1);
    EXPECT_FALSE(room->IsVisible());

    // A layout outside the tree still shows.
    SmartPtr<Layout> loose(new Layout("Closeup"));
    loose->construct();
    loose->show();
    EXPECT_EQ(loose->GetLayoutState(), Layout::ACTIVE);
    EXPECT_EQ(loose->GetParent(), nullptr);
    // With no parent, the layout is not the top one, even though it is active.
    EXPECT_FALSE(loose->isTop());
    Take();

    // The first QuickShow counts as a show and the second does not, so the count reaches 2.
    room->QuickShow();
    room->QuickShow();
    EXPECT_EQ(room->GetShowCount(), 2);
    EXPECT_TRUE(room->IsQuickPlay());
    // Hiding clears the quick-play flag.
    room->hide();
    EXPECT_FALSE(room->IsQuickPlay());
}

TEST_F(LayoutFixture, ScriptOverridesCallTheClassDefaultAndErrorsAreDropped)
{
    // The override skips Layout.onShow and the layout stays INACTIVE and invisible, so the class
    // default is what activates and shows it.
    Layout* room = MakeLayout("Room", "L.onShow = function(self) end");
    room->show();
    EXPECT_EQ(room->GetLayoutState(), Layout::INACTIVE);
    EXPECT_FALSE(room->IsVisible());

    // Chaining to Layout.onShow keeps the default behaviour, and the onStartAudio override runs in
    // place of the default.
    Layout* closeup =
        MakeLayout("Closeup", "L.onShow = function(self) shown = true; Layout.onShow(self) end "
                              "L.onStartAudio = function(self) audio = true end");
    closeup->show();
    EXPECT_EQ(closeup->GetLayoutState(), Layout::ACTIVE);
    EXPECT_TRUE(Truth("return shown and audio"));

    // An empty record list still yields a layout, one with no objects.
    AddLayoutData("Broken", {});
    Layout* broken = MakeLayout("Broken", "L.onShow = function(self) error('boom') end "
                                          "L.onStartAudio = function(self) audio2 = true end");
    // The error in onShow is caught and logged. The show still counts and onStartAudio still runs,
    // but the state never reaches ACTIVE.
    broken->show();
    EXPECT_EQ(broken->GetLayoutState(), Layout::INACTIVE);
    EXPECT_EQ(broken->GetShowCount(), 1);
    EXPECT_TRUE(Truth("return audio2"));
    EXPECT_NE(log.find("boom"), std::string::npos);

    // Class methods and queries reach the layout; a gone layout raises.
    state->DoString("L2 = getmetatable(L) == Layout");
    // L is the script self of Broken, the latest MakeLayout, and its metatable is the Layout class
    // table.
    EXPECT_TRUE(Truth("return L2"));
    EXPECT_TRUE(Truth("return L:getObjectByName('nothing') == nil and L:getLayoutID() == 'Broken'"));
    EXPECT_TRUE(Truth("return Layout.isPuzzle(L) == false"));
    // isPuzzle is true only when mPuzzle is the boolean true; the number 1 gives false.
    state->DoString("L.mPuzzle = 1");
    EXPECT_FALSE(broken->isPuzzle());
    state->DoString("L.mPuzzle = true");
    EXPECT_TRUE(broken->isPuzzle());
    // A global keeps the script self after the native layout is dropped from the list and purged.
    state->Global("kept").Set(broken->GetLuaSelf());
    layouts.pop_back();
    broken->SetObsolete(true);
    GameNode::PurgeObsolete(gameScene.Get());
    // A method called through the kept self after the purge raises a script error.
    EXPECT_FALSE(Error("kept:show()").empty());
}

TEST_F(LayoutFixture, BoundsAndTheBackgroundRule)
{
    Layout* room = MakeLayout("Room");
    room->show();
    // A fullscreen layout gets a tips button and no close button; the 2000 px room is also
    // scrollable.
    EXPECT_TRUE(room->isFullscreen());
    EXPECT_EQ(room->GetWidth(), 2000.0f);
    EXPECT_EQ(room->GetCloseButton(), nullptr);
    EXPECT_NE(room->GetTipsButton(), nullptr);
    EXPECT_TRUE(room->isScrollable());

    // A close-up takes its position and size from its background: (200, 150), 400 wide.
    Layout* closeup = MakeLayout("Closeup");
    closeup->show();
    EXPECT_FALSE(closeup->isFullscreen());
    EXPECT_EQ(closeup->GetX(), 200.0f);
    EXPECT_EQ(closeup->GetY(), 150.0f);
    EXPECT_EQ(closeup->GetWidth(), 400.0f);
    TarnwoodObject* letter = closeup->getObjectByName("LETTER");
    // Children are moved into the close-up's space, so the letter at 250 on screen sits at 250 -
    // 200 = 50 within it.
    EXPECT_EQ(letter->GetX(), 50.0f); // kept in place on screen
    EXPECT_EQ(letter->GetGlobalX(), 250.0f);
    Button* close = closeup->GetCloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetName(), "BUTTON_LAYOUT_CLOSE");
    // 400 + (-5) = 395 and 0 + 7 = 7, from the offsets set in SetUp.
    EXPECT_EQ(close->GetX(), 395.0f);
    EXPECT_EQ(close->GetY(), 7.0f);
    EXPECT_TRUE(closeup->isTop());
    EXPECT_EQ(Layout::GetTopLayout(), closeup);
    EXPECT_EQ(Layout::GetNodeLayout(), nodeLayout);
    // Running the close button's native action hides the close-up.
    close->InvokeNative(close);
    EXPECT_EQ(closeup->GetLayoutState(), Layout::HIDDEN);

    // A close-up whose first child is no background takes the whole bounds.
    AddImage("layout_other", "A", 10, 10);
    // Only A has an image. The bounds span both records, from A's left at 100 to B's right at 300
    // + 50 = 350, which gives x 100 and width 250.
    AddLayoutData("Other", {{"B", 300, 300, 50, 50}, {"A", 100, 100, 10, 10}});
    Layout* other = MakeLayout("Other");
    // initialize alone computes the bounds; no show is needed.
    other->initialize();
    EXPECT_EQ(other->GetX(), 100.0f);
    EXPECT_EQ(other->GetWidth(), 250.0f);
}

TEST_F(LayoutFixture, InputGateAndOnePressPerFrame)
{
    Layout* room = MakeLayout("Room", kClickRecorder);
    room->show();
    // Two presses and two releases arrive in one frame. Each returns handled, but only the first
    // press and the first release reach the script.
    EXPECT_TRUE(Send(room, kMsgLeftDown, 10, 20));
    EXPECT_TRUE(Send(room, kMsgLeftDown, 11, 21));
    EXPECT_TRUE(Send(room, kMsgLeftUp, 12, 22));
    EXPECT_TRUE(Send(room, kMsgLeftUp, 13, 23));
    Step(16);
    EXPECT_TRUE(Send(room, kMsgLeftDown, 14, 24));
    // Under frenzy the press never reaches the script, yet it uses up this frame's press, so the
    // next press in the same frame is dropped as well.
    frenzy = true;
    Step(16);
    EXPECT_TRUE(Send(room, kMsgLeftDown, 15, 25)); // penalty: no script, still armed off
    frenzy = false;
    EXPECT_TRUE(Send(room, kMsgLeftDown, 16, 26));
    Step(16);
    // With dragPickup set, a release reaches the script as a press followed by a release at the
    // same point.
    dragPickup = true;
    EXPECT_TRUE(Send(room, kMsgLeftUp, 17, 27));
    EXPECT_EQ(Text("return table.concat(clicks, ',')"), "down 10 20,up 12 22,down 14 24,down 17 27,up 17 27");
    // A wheel message is reported as not handled.
    EXPECT_FALSE(Send(room, kMsgMouseWheel));

    struct Gate {
        const char* what;
        std::function<void()> block, unblock;
    } gates[] = {
        {"cutscene", [&] { cutscene = true; }, [&] { cutscene = false; }},
        {"blocking animation", [&] { room->animationStart("use_blocking"); },
         [&] { room->animationFinish("use_blocking"); }},
    };
    // Each gate must turn input off on the next UpdateInput, and give it back once it is lifted.
    for (const Gate& gate : gates) {
        gate.block();
        room->UpdateInput();
        EXPECT_FALSE(room->IsSelfInputActive()) << gate.what;
        gate.unblock();
        room->UpdateInput();
        EXPECT_TRUE(room->IsSelfInputActive()) << gate.what;
    }
    // walk does not block. Finishing a blocking name that was never started does not take the
    // count below zero, as the count of 1 further down proves.
    room->animationStart("walk");
    room->animationFinish("never_blocking");
    EXPECT_TRUE(room->IsSelfInputActive());
    // Each start of a blocking name is counted, so two starts need two finishes before input
    // returns.
    room->animationStart("a_blocking");
    room->animationStart("a_blocking");
    room->animationFinish("a_blocking");
    EXPECT_FALSE(room->IsSelfInputActive());
    EXPECT_EQ(room->GetBlockingAnimationCount(), 1);
    room->animationFinish("a_blocking");
    EXPECT_TRUE(room->IsSelfInputActive());

    // Keys go to the script and to the game scene.
    Take();
    auto key = std::make_shared<KeyboardMessageData>();
    key->key = 27;
    state->DoString("L._onKeyDown = function(self, k) keyed = k return true end");
    EXPECT_TRUE(room->Dispatch(Message(kMsgKeyDown, key)));
    EXPECT_EQ(Number("return keyed"), 27);
    // The same key also goes to the game scene, which writes it to the native journal.
    EXPECT_EQ(Take(), (std::vector<std::string>{"scene key down 27"}));
}

TEST_F(LayoutFixture, ScrollsByPagesZeroLegsMoveAtOnce)
{
    Layout* room = MakeLayout("Room", kRecorder);
    room->show();
    Events();
    // Three pages: 2000 px of room over an 800 px screen, rounded up.
    EXPECT_EQ(room->GetPageCount(), 3);
    EXPECT_EQ(room->GetCurrentPage(), 0);
    constants["LAYOUT_SCROLLIN_DURATION"] = "100";
    constants["LAYOUT_SCROLLOUT_DURATION"] = "100";
    room->ScrollToPage(2);
    EXPECT_TRUE(room->IsScrolling());
    EXPECT_FALSE(room->IsSelfInputActive());
    // Ten 50 ms frames, 500 ms in all, outlast both 100 ms legs.
    Frames(10, 50);
    EXPECT_FALSE(room->IsScrolling());
    // Page 2 would start at -1600, but the scroll stops at 800 - 2000 = -1200, so no empty space
    // is shown.
    EXPECT_EQ(room->GetX(), -1200.0f); // right edge at the screen's right edge
    EXPECT_EQ(room->GetCurrentPage(), 2);
    EXPECT_EQ(room->GetScrollRightCount(), 1);
    EXPECT_TRUE(room->IsSelfInputActive());
    // A scroll posts only its own two callbacks.
    EXPECT_EQ(Events(), (std::vector<std::string>{"onScrollStart", "onScrollFinish"}));

    // Scrolling to the current position does nothing, not even the callbacks.
    room->scrollToXY(room->GetX(), room->GetY());
    EXPECT_TRUE(Events().empty());

    struct Legs {
        const char* in;
        const char* out;
    } legs[] = {{"0", "0"}, {"0", "100"}, {"100", "0"}};
    for (const Legs& l : legs) {
        constants["LAYOUT_SCROLLIN_DURATION"] = l.in;
        constants["LAYOUT_SCROLLOUT_DURATION"] = l.out;
        // The target alternates: from -1200 to 0, then to -400, then back to 0.
        const float target = room->GetX() == 0.0f ? -400.0f : 0.0f;
        room->scrollToXY(target, 0.0f);
        Frames(10, 50);
        EXPECT_EQ(room->GetX(), target) << l.in << "/" << l.out;
        EXPECT_FALSE(room->IsScrolling());
        EXPECT_TRUE(room->IsSelfInputActive());
    }
    // The page scroll plus the three leg cases make four scrolls.
    EXPECT_EQ(room->GetScrollLeftCount() + room->GetScrollRightCount(), 4);
    room->scrollToXY(-400.0f, 0.0f);
    Frames(2, 20);
    EXPECT_EQ(room->GetCurrentPage(), 1); // between two pages: the later one

    TarnwoodObject* door = room->getObjectByName("DOOR");
    // The door at x 1500 lies on page 1, since 1500 / 800 rounds down to 1, and on vertical page
    // 0.
    EXPECT_EQ(room->GetObjectPage(door), 1);
    EXPECT_EQ(room->GetObjectVerticalPage(door), 0);
    Layout* closeup = MakeLayout("Closeup");
    closeup->show();
    // Scrolling to the letter in the 400 px close-up starts no scroll.
    closeup->scrollToObject(closeup->getObjectByName("LETTER"));
    EXPECT_FALSE(closeup->IsScrolling());
    // The letter's global x of 250 falls on page 0.
    EXPECT_EQ(room->GetObjectPage(closeup->getObjectByName("LETTER")), 0);

    // With a screen width of 0, every page query returns 0.
    GameServices::Get().screenWidth = 0;
    EXPECT_EQ(room->GetPageCount(), 0);
    EXPECT_EQ(room->GetCurrentPage(), 0);
    EXPECT_EQ(room->GetObjectPage(door), 0);
}

TEST_F(LayoutFixture, ExitArrowsAndLabelsInAScrolledRoomAndACloseup)
{
    Layout* room = MakeLayout("Room", "L.mExits = {}");
    Layout* closeup = MakeLayout("Closeup");
    // MakeLayout pointed L at the close-up, so L is set back to the room.
    state->Global("L").Set(room->GetLuaSelf());
    // An exit whose target is a layout takes its label text from TEXT_ followed by that layout's
    // id.
    texts["TEXT_Closeup"] = "To the desk";
    room->show();
    state->Global("door").Set(room->getObjectByName("DOOR")->GetLuaSelf());
    state->Global("window").Set(room->getObjectByName("WINDOW")->GetLuaSelf());
    state->Global("C").Set(closeup->GetLuaSelf());
    // The door leads to the close-up with a fractional alignment; the window names itself, not a
    // layout, as its target.
    state->DoString("L.mExits[door] = {target = C, labelAlignH = 2.7} L.mExits[window] = {target = window}");
    room->showExitArrows();
    EXPECT_EQ(room->GetExitArrowCount(), 1); // the door lies on page 1
    // Zero legs let the scroll finish within the two frames below.
    constants["LAYOUT_SCROLLIN_DURATION"] = "0";
    constants["LAYOUT_SCROLLOUT_DURATION"] = "0";
    room->ScrollToPage(1);
    Frames(2, 20);
    EXPECT_EQ(room->GetX(), -800.0f);
    EXPECT_EQ(room->GetExitArrowCount(), 0); // the scroll removed it
    // Showing the arrows twice adds no second arrow.
    room->showExitArrows();
    room->showExitArrows();
    room->showExitLabels();
    ASSERT_EQ(room->GetExitArrowCount(), 1);
    auto* arrow = dynamic_cast<Sprite*>(room->FindChild("ARROW_EXIT_DOOR", true));
    ASSERT_NE(arrow, nullptr);
    // The door's centre on screen is (1550 - 800, 200); in the room's space 1550.
    EXPECT_EQ(arrow->GetX(), 1550.0f);
    EXPECT_EQ(arrow->GetY(), 200.0f);
    EXPECT_EQ(arrow->GetGlobalX(), 750.0f);
    auto* label = dynamic_cast<Label*>(room->FindChild("LABEL_EXIT_DOOR", true)->FindChild("LABEL_TEXT", true));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->GetText()), "To the desk");
    // The script's alignment of 2.7 is kept as the integer 2.
    EXPECT_EQ(label->GetAlignH(), 2);
    EXPECT_EQ(label->GetAnchorPoint().type, 4);

    // A target that is no layout names no text.
    room->showExitLabel(room->getObjectByName("WINDOW"));
    GameNode* windowExit = room->FindChild("LABEL_EXIT_WINDOW", true);
    ASSERT_NE(windowExit, nullptr);
    auto* windowLabel = dynamic_cast<Label*>(windowExit->FindChild("LABEL_TEXT", true));
    // The window's target is not a layout, so its label shows ERROR.
    EXPECT_EQ(std::string(windowLabel->GetText()), "ERROR");
    // Removes every exit label except the window's.
    room->removeExitLabelsExcept(room->getObjectByName("WINDOW"));
    EXPECT_EQ(room->GetExitLabelCount(), 1);
    EXPECT_EQ(room->FindChild("LABEL_EXIT_DOOR", true), nullptr);

    // A close-up's exit: the arrow stands on the object in the close-up's space.
    closeup->show();
    state->Global("letter").Set(closeup->getObjectByName("LETTER")->GetLuaSelf());
    state->DoString("C.mExits = {[letter] = true}");
    closeup->showExitArrows();
    auto* closeArrow = dynamic_cast<Sprite*>(closeup->FindChild("ARROW_EXIT_LETTER", true));
    ASSERT_NE(closeArrow, nullptr);
    // The letter spans 250 to 300 and 200 to 250 on screen, so its centre is (275, 225).
    EXPECT_EQ(closeArrow->GetGlobalX(), 275.0f);
    EXPECT_EQ(closeArrow->GetGlobalY(), 225.0f);

    // Without blueprints nothing is made.
    blueprints = false;
    // With blueprints cleared, showExitArrows builds nothing once the old arrows are gone.
    closeup->removeExitArrows();
    closeup->showExitArrows();
    EXPECT_EQ(closeup->GetExitArrowCount(), 0);
}
