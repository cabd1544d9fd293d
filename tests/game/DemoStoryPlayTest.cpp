// The hint firefly and the clock in the demo story on a real level: at every
// step of the story, from every room and close-up in front, a hint sends the
// firefly into the layout in front or gives a line (the puzzle's only in the
// puzzle), whichever of the shown layouts the game asks; an empty meter
// answers a click; the clock answers its own parts. A game saved at any
// point of the story and continued at once is restored whole.
#include "game/StoryOnDemoDataFixture.h"
#include "game/AnnsSavedGames.h"
#include "game/Inventory.h"
#include "game/Level.h"

#include "engine/core/base/UserData.h"
#include "engine/gui/Button.h"
#include "engine/scene/Sprite.h"
#include "tests/script/PersistenceTestSupport.h"
#include "tests/support/LogLines.h"
#include "tests/support/UnreadableFiles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

using namespace Ov2;

namespace {

// The hand as the cursor gives it to the scripts; "hold" takes an object
// out of the inventory into it.
const char* const kHand = R"(
hand = {}
function hand:hasSelection() return self.held ~= nil end
function hand:getSelection() return self.held end
function hand:green() end
function hand:red() end
function getCursor() return hand end
function hold(name) getObject(name):ss(STATE_SELECTED) hand.held = getObject(name) end
function found(...)
  for _, name in ipairs({...}) do getObject(name):ss(STATE_FOUND) end
  storyAdvance()
end
)";

class DemoPlayTest : public test::DemoStoryStart
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoStoryStart::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartDemoStory());
        level = Game::GetCurrentLevel();
        // The game scene appends the rooms in list order.
        for (const auto& entry : level->layouts.Items())
            GameNode::AddChild(entry.second.Get(), nodeLayout);
        // The meter as the game scene's interface holds it: its case, then
        // per window its light and its firefly.
        meterCase = new Sprite(860, 709, 160, 50);
        meterCase->SetName("FIREFLY_CASE");
        GameNode::AddChild(meterCase, gameScene.Get());
        for (int i = 0; i < 5; ++i) {
            auto* light = new Sprite(866.0f + 30 * i, 722, 20, 20);
            light->SetName("FIREFLY_METER" + std::to_string(i));
            GameNode::AddChild(light, gameScene.Get());
            auto* firefly = new Button();
            firefly->SetName("FIREFLY" + std::to_string(i));
            GameNode::AddChild(firefly, gameScene.Get());
        }
        GameServices& services = GameServices::Get();
        services.sendFireflyToObject = [this](TarnwoodObject& object) { sentTo.push_back(object.GetID()); };
        services.isInsideGui = [this](float x, float y) { return meterCase->IsInside(x, y); };
        state->DoString(kHand);
        Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
        Settle();
    }

    Layout* Get(const std::string& name) { return level->GetLayout(name); }

    void Settle()
    {
        for (int i = 0; i < 30; ++i)
            Step(16);
    }

    // The meter with that many fireflies lit, as the game scene shows it.
    void FillMeter(int flies)
    {
        level->flies = flies;
        for (int i = 0; i < 5; ++i) {
            auto* button = dynamic_cast<Button*>(gameScene->FindChild("FIREFLY" + std::to_string(i), true));
            button->SetEnabled(i < flies);
            button->SetVisible(i < flies);
            gameScene->FindChild("FIREFLY_METER" + std::to_string(i), true)->SetVisible(i < flies);
        }
    }

    // Only these layouts shown, from back to front.
    void ShowOnly(const std::vector<std::string>& shown)
    {
        for (const auto& entry : level->layouts.Items())
            if (std::find(shown.begin(), shown.end(), entry.first) == shown.end())
                entry.second->hide();
        Settle();
        for (const std::string& name : shown) {
            Get(name)->show();
            Settle();
        }
        for (const auto& entry : level->layouts.Items()) {
            const bool wanted = std::find(shown.begin(), shown.end(), entry.first) != shown.end();
            ASSERT_EQ(entry.second->GetLayoutState() == Layout::ACTIVE, wanted) << entry.first;
            ASSERT_EQ(entry.second->IsVisible(), wanted) << entry.first;
        }
    }

    // The layout the player looks at: the last visible one.
    Layout* Front() const
    {
        Layout* front = nullptr;
        for (GameNode* child = nodeLayout->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->IsVisible())
                front = dynamic_cast<Layout*>(child);
        return front;
    }

    // Every layout the game may ask for the hint: those not suspended.
    std::vector<Layout*> Receivers() const
    {
        std::vector<Layout*> receivers;
        for (const auto& entry : level->layouts.Items())
            if (!entry.second->IsSuspended())
                receivers.push_back(entry.second.Get());
        return receivers;
    }

    // The thoughts posted since the last look.
    std::vector<std::string> Thoughts()
    {
        const std::string posted = "EVENT_MESSAGE_NEW ";
        std::vector<std::string> thoughts;
        for (const std::string& event : events->seen)
            if (event.rfind(posted, 0) == 0)
                thoughts.push_back(event.substr(posted.size()));
        events->seen.clear();
        return thoughts;
    }

    // A hint asked of the layout with a full meter: where the firefly was
    // sent, the lines given and the fireflies that the lines spent.
    std::string Hint(Layout& receiver)
    {
        FillMeter(5);
        sentTo.clear();
        events->seen.clear();
        receiver.OnHint();
        std::string outcome;
        auto add = [&outcome](const std::string& part) { outcome += (outcome.empty() ? "" : ", ") + part; };
        for (const std::string& object : sentTo)
            add("firefly " + object);
        for (const std::string& thought : Thoughts())
            add("line " + thought);
        if (level->flies != 5)
            add("spent " + std::to_string(5 - level->flies));
        return outcome;
    }

    // A left click on the object's centre as the layout takes it.
    void ClickOn(Layout& layout, const std::string& object)
    {
        TarnwoodObject* target = level->GetObject(object);
        layout.OnMouseDown(target->GetGlobalX() + target->GetWidth() / 2,
                           target->GetGlobalY() + target->GetHeight() / 2);
    }

    Level* level = nullptr;
    Sprite* meterCase = nullptr;
    std::vector<std::string> sentTo;
};

// The views a player may stand in, from back to front.
const std::pair<const char*, std::vector<std::string>> kViews[] = {
    {"workshop", {"layoutWorkshop"}},
    {"courtyard", {"layoutCourtyard"}},
    {"cabinet", {"layoutWorkshop", "layoutCabinet"}},
    {"wheels", {"layoutGears"}},
};

TEST_F(DemoPlayTest, EveryHintFromEveryPlaceAtEveryStepShowsTheWayInFront)
{
    struct StoryStep
    {
        const char* name;
        const char* reach;
        // The outcome per view; a view left out cannot be reached then.
        std::map<std::string, std::string> hints;
    };
    const std::string toCabinet = "line LAYOUTHINT_layoutCabinet, spent 1";
    const std::string toWorkshop = "line LAYOUTHINT_layoutWorkshop, spent 1";
    const StoryStep steps[] = {
        {"the opening film is over", "",
         {{"workshop", "firefly objectGearHalfA"}, {"courtyard", "firefly objectBrassKey"}, {"cabinet", toWorkshop}}},
        {"the workshop is searched", "found('objectSpring', 'objectGearHalfA', 'objectGearHalfB', 'objectOilcan')",
         {{"workshop", "line LAYOUTHINT_layoutCourtyard, spent 1"},
          {"courtyard", "firefly objectBrassKey"},
          {"cabinet", "line LAYOUTHINT_layoutCourtyard, spent 1"}}},
        {"the key and the weight are found", "found('objectBrassKey', 'objectWeight')",
         {{"workshop", toCabinet}, {"courtyard", toCabinet}, {"cabinet", "firefly objectDrawerLock"}}},
        {"the key is in the hand", "hold('objectBrassKey')",
         {{"workshop", toCabinet}, {"courtyard", toCabinet}, {"cabinet", "firefly objectDrawerLock"}}},
        {"the drawer is open",
         "hand.held = nil getObject('objectBrassKey'):ss(STATE_USED) getLayout('layoutCabinet'):onDrawerOpened()",
         {{"workshop", toCabinet}, {"courtyard", toCabinet}, {"cabinet", "firefly objectPendulum"}}},
        {"every part is found", "found('objectPendulum')",
         {{"workshop", "firefly objectClock"}, {"courtyard", toWorkshop}, {"cabinet", toWorkshop}}},
        {"the clock is open", "getLayout('layoutWorkshop'):onObjectClicked(getObject('objectClock'), 0, 0)",
         {{"wheels", "line LAYOUTHINT_PUZZLE"},
          {"workshop", "firefly objectClock"},
          {"courtyard", toWorkshop},
          {"cabinet", toWorkshop}}},
        // Odd saved data: the drawer shut again on its pendulum, the key gone.
        {"the drawer is shut without its key",
         "storyState.drawerOpen = false getObject('objectDrawerLock'):ss(STATE_LOCKED) "
         "getObject('objectPendulum'):ss(STATE_INACTIVE) getObject('objectBrassKey'):ss(STATE_INACTIVE)",
         {{"workshop", "line LAYOUTHINT_NOTHING"},
          {"courtyard", "line LAYOUTHINT_NOTHING"},
          {"cabinet", "line LAYOUTHINT_NOTHING"}}},
    };
    for (const StoryStep& step : steps) {
        state->DoString(step.reach);
        for (const auto& [view, shown] : kViews) {
            const auto expected = step.hints.find(view);
            if (expected == step.hints.end())
                continue;
            const std::string where = std::string(step.name) + ", in the " + view;
            ASSERT_NO_FATAL_FAILURE(ShowOnly(shown)) << where;
            Layout* front = Front();
            ASSERT_EQ(front, Get(shown.back())) << where;
            const std::vector<Layout*> receivers = Receivers();
            EXPECT_EQ(receivers.size(), shown.size()) << where;
            for (Layout* receiver : receivers) {
                const std::string asked = where + ", asked of " + receiver->GetLayoutID();
                const std::string outcome = Hint(*receiver);
                EXPECT_EQ(outcome, expected->second) << asked;
                // Never nothing, the puzzle's line only in the puzzle, the
                // firefly only into the layout in front.
                EXPECT_FALSE(outcome.empty()) << asked;
                EXPECT_TRUE(outcome.find("LAYOUTHINT_PUZZLE") == std::string::npos || front->isPuzzle()) << asked;
                for (const std::string& object : sentTo)
                    EXPECT_EQ(level->GetObject(object)->GetLayout(), front) << asked << ": " << object;
            }
        }
    }
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
}

TEST_F(DemoPlayTest, AClickOnTheEmptyMeterSaysSo)
{
    const float x = meterCase->GetX() + 40;
    const float y = meterCase->GetY() + 20;
    struct Case
    {
        const char* view;
        int flies;
        float x, y;
        std::vector<std::string> thoughts;
    };
    const std::vector<std::string> empty = {"MESSAGE_METER_EMPTY"};
    const Case cases[] = {
        {"workshop", 0, x, y, empty},
        {"cabinet", 0, x, y, empty},
        // A lit window: its firefly answers, not the meter.
        {"workshop", 1, x, y, {}},
        {"cabinet", 2, x, y, {}},
        // Beside the meter, a click on the room.
        {"workshop", 0, 10, 600, {}},
    };
    for (const Case& c : cases) {
        const auto view = std::find_if(std::begin(kViews), std::end(kViews),
                                       [&c](const auto& entry) { return c.view == std::string(entry.first); });
        ASSERT_NO_FATAL_FAILURE(ShowOnly(view->second)) << c.view;
        FillMeter(c.flies);
        // Whichever shown layout takes the click.
        for (Layout* receiver : Receivers()) {
            events->seen.clear();
            receiver->OnMouseDown(c.x, c.y);
            EXPECT_EQ(Thoughts(), c.thoughts) << c.view << ", " << c.flies << " lit, at " << c.x << ", " << c.y
                                             << ", taken by " << receiver->GetLayoutID();
        }
    }
}

TEST_F(DemoPlayTest, TheClockAnswersItsOwnParts)
{
    Layout& workshop = *Get("layoutWorkshop");
    state->DoString("found('objectSpring', 'objectGearHalfA', 'objectGearHalfB', 'objectOilcan', 'objectBrassKey', "
                    "'objectWeight')");
    events->seen.clear();

    // Before every part is there, a part used on the clock belongs there and
    // goes back to the inventory; anything else does not fit.
    struct Case
    {
        const char* held;
        std::vector<std::string> thoughts;
    };
    const Case cases[] = {
        {"objectSpring", {"MESSAGE_CLOCK_PART"}},
        {"objectGear", {"MESSAGE_CLOCK_PART"}},
        {"objectOilcan", {"MESSAGE_CLOCK_PART"}},
        {"objectWeight", {"MESSAGE_CLOCK_PART"}},
        {"objectBrassKey", {"MESSAGE_WRONG_USE"}},
        {nullptr, {"CLOCK_LOCKED"}},
    };
    for (const Case& c : cases) {
        const std::string held = c.held ? c.held : "nothing";
        if (c.held)
            state->DoString("hold('" + held + "')");
        ClickOn(workshop, "objectClock");
        EXPECT_EQ(Thoughts(), c.thoughts) << held;
        if (c.held) {
            EXPECT_EQ(level->GetObject(c.held)->GetState(), FOUND) << held;
        }
        EXPECT_NE(Get("layoutGears")->GetLayoutState(), Layout::ACTIVE) << held;
        state->DoString("hand.held = nil");
    }

    // With the last part found, any part in the hand takes them all in.
    state->DoString("found('objectPendulum') hold('objectGear')");
    ClickOn(workshop, "objectClock");
    Settle();
    EXPECT_EQ(Get("layoutGears")->GetLayoutState(), Layout::ACTIVE);
    for (const char* part : {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectPendulum"})
        EXPECT_EQ(level->GetObject(part)->GetState(), USED) << part;
}

// The lines of the one text that the other lacks, each marked with the
// text it comes from.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after)
{
    const auto lines = [](const std::string& text) {
        std::multiset<std::string> all;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            all.insert(line);
        return all;
    };
    const std::multiset<std::string> was = lines(before);
    const std::multiset<std::string> is = lines(after);
    std::vector<std::string> changed;
    std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(changed));
    for (std::string& line : changed)
        line = "before: " + line;
    std::vector<std::string> added;
    std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(added));
    for (const std::string& line : added)
        changed.push_back("after: " + line);
    return changed;
}

// Ann plays the demo story; the game scene's film is a stand-in that holds
// the film started and its volume.
class DemoContinueTest : public DemoPlayTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoPlayTest::SetUp());
        SetUserDataApplicationName("DemoContinueTest");
        DeleteFolderContents(GetUserDataFolder());
        test::UseAnnsPlayers();
        GameServices& services = GameServices::Get();
        services.getCutsceneName = [this] { return film; };
        services.getCutsceneVolume = [this] { return filmVolume; };
        services.startCutscene = [this](const std::string& name, float volume) {
            film = name;
            filmVolume = volume;
        };
    }

    void TearDown() override
    {
        gApplication.reset();
        DemoPlayTest::TearDown();
    }

    // The story anew, as the game scene starts it after a stop, and its
    // saved game restored: the rooms in list order, the film gone.
    void Continue()
    {
        film.clear();
        GameNode::RemoveAllChildren(nodeLayout);
        GameNode::RemoveAllChildren(nodePuzzles);
        StartStory(0);
        // The story's start gives the scripts their cursor again.
        state->DoString(kHand);
        level = Game::GetCurrentLevel();
        for (const auto& entry : level->layouts.Items())
            GameNode::AddChild(entry.second.Get(), nodeLayout);
        game->LoadGame();
    }

    // The saved game as the next save writes it.
    std::string Saved()
    {
        Ov2::PropertyStore store;
        Level::Save(store, *level);
        return store.ToXml();
    }

    std::string film;
    float filmVolume = 0.0f;

    // A point of the story: reached by the script text, with the layouts
    // shown and what set does; what a continue of a game saved there runs on
    // (a scroll, a solve) is looked at by ranOn, else the next save writes
    // what was read.
    struct Point
    {
        const char* name;
        const char* reach;
        std::vector<std::string> shown;
        std::function<void()> set;
        std::function<void()> ranOn;
    };

    // At each point in turn, the game saved and continued at once takes its
    // whole saved game: no part is left out, no copy kept.
    void ExpectTakenWhole(const std::vector<Point>& points)
    {
        for (const Point& point : points) {
            SCOPED_TRACE(point.name);
            state->DoString(point.reach);
            ASSERT_NO_FATAL_FAILURE(ShowOnly(point.shown));
            if (point.set)
                point.set();
            const std::string saved = Saved();
            const std::string folder = GetUserDataFolder() + "/savegames/Ann";
            DeleteFolderContents(folder);
            ASSERT_TRUE(game->SaveGame());
            test::LogLines lines;
            ASSERT_NO_FATAL_FAILURE(Continue());
            for (const std::string& line : lines.lines)
                EXPECT_FALSE(test::IsRewrittenLine(line)) << line;
            if (point.ranOn)
                point.ranOn();
            else
                EXPECT_EQ(ChangedLines(saved, Saved()), std::vector<std::string>{});
            ASSERT_TRUE(game->SaveGame());
            EXPECT_TRUE(test::KeptAside(folder).empty());
            Settle();
        }
    }

    // The wheels' solve asked, skipped or by turning the wheels from right
    // to left, its banner still showing.
    Point WheelsSolving(const char* name, bool skip)
    {
        return {name,
                skip ? "" : "local g = getLayout('layoutGears') for _, w in ipairs({'R', 'M', 'L'}) do "
                            "g:onObjectClicked(g:getObjectByName('WHEEL_' .. w .. '_0'), 0, 0) end",
                {"layoutGears"},
                [this, skip] {
                    Layout* gears = Get("layoutGears");
                    if (skip) {
                        gears->SetSkipped(true);
                        gears->solve();
                    }
                    Step(16);
                    ASSERT_TRUE(gears->IsSolvedOrSolving());
                    ASSERT_FALSE(gears->IsSolved()) << "the banner still shows";
                    // No film before the solve's end.
                    film.clear();
                },
                [this, skip] {
                    // The solve ends as its banner's end ends it: the clock
                    // mended, the end film on.
                    Layout* gears = Get("layoutGears");
                    EXPECT_TRUE(gears->IsSolved());
                    EXPECT_EQ(gears->IsSkipped(), skip);
                    EXPECT_EQ(film, "movies/end");
                    EXPECT_TRUE(state->DoString("return storyState.clockMended").ToBool());
                }};
    }

    // The clock open, its tips bought, its wheels as they start.
    static constexpr const char* kClockOpen =
        "found('objectSpring', 'objectGearHalfA', 'objectGearHalfB', 'objectOilcan', 'objectBrassKey', "
        "'objectWeight', 'objectPendulum') getObject('objectBrassKey'):ss(STATE_USED) "
        "getLayout('layoutCabinet'):onDrawerOpened() "
        "getLayout('layoutWorkshop'):onObjectClicked(getObject('objectClock'), 0, 0)";
};

// At every point of the story, in a room or a close-up, with things found,
// in the hand or in the open inventory, tips bought, a film running, a room
// scrolling or the wheels' solve skipped, the game saved and continued at
// once takes its whole saved game.
TEST_F(DemoContinueTest, AGameSavedAndContinuedAtOnceIsTakenWhole)
{
    ExpectTakenWhole({
        {"the story's start", "", {"layoutWorkshop"}, nullptr, nullptr},
        {"parts found", "found('objectSpring', 'objectGearHalfA')", {"layoutWorkshop"}, nullptr, nullptr},
        // Back at the first page at -0.
        {"the workshop scrolled there and back", "", {"layoutWorkshop"},
         [this] {
             for (int page : {1, 0}) {
                 Get("layoutWorkshop")->ScrollToPage(page);
                 for (int frame = 0; frame < 100 && Get("layoutWorkshop")->IsScrolling(); ++frame)
                     Step(16);
             }
             ASSERT_FALSE(Get("layoutWorkshop")->IsScrolling());
             ASSERT_TRUE(std::signbit(Get("layoutWorkshop")->GetX()));
         },
         nullptr},
        // The scroll ends at once where it was going.
        {"the workshop scrolling", "", {"layoutWorkshop"},
         [this] {
             Get("layoutWorkshop")->ScrollToPage(1);
             Step(16);
             ASSERT_TRUE(Get("layoutWorkshop")->IsScrolling());
         },
         [this] {
             EXPECT_FALSE(Get("layoutWorkshop")->IsScrolling());
             EXPECT_EQ(Get("layoutWorkshop")->GetCurrentPage(), 1);
             EXPECT_TRUE(Get("layoutWorkshop")->CanAcceptInput());
         }},
        {"the inventory open in the courtyard", "found('objectGearHalfB', 'objectOilcan')", {"layoutCourtyard"},
         [this] { level->GetInventory()->SetOpened(0, true); }, nullptr},
        {"the key in the hand in the cabinet", "found('objectBrassKey', 'objectWeight') hold('objectBrassKey')",
         {"layoutWorkshop", "layoutCabinet"}, nullptr, nullptr},
        {"the drawer open",
         "hand.held = nil getObject('objectBrassKey'):ss(STATE_USED) getLayout('layoutCabinet'):onDrawerOpened()",
         {"layoutWorkshop", "layoutCabinet"}, nullptr, nullptr},
        {"the inventory shut in the cabinet", "", {"layoutWorkshop", "layoutCabinet"},
         [this] { level->GetInventory()->SetOpened(0, false); }, nullptr},
        {"tips bought in the open clock",
         "found('objectPendulum') getLayout('layoutWorkshop'):onObjectClicked(getObject('objectClock'), 0, 0)",
         {"layoutGears"},
         [this] {
             level->UnlockTip("layoutGears", 1);
             level->UnlockTip("layoutGears", 0);
         },
         nullptr},
        // Each is written as 0, which reads back as 0.
        {"a wheel placed, turned and a film played a hair below zero", "", {"layoutGears"},
         [this] {
             TarnwoodObject* wheel = level->GetObject("WHEEL_R_0");
             ASSERT_TRUE(wheel);
             wheel->SetPosition(-0.0000001f, -0.0000004f);
             wheel->SetRotation(-0.0000001f);
             GameServices::Get().startCutscene("movies/end", -0.0000001f);
         },
         nullptr},
        {"a film running", "", {"layoutGears"}, [this] { GameServices::Get().startCutscene("movies/end", 0.7f); },
         nullptr},
        WheelsSolving("the wheels skipped, the banner showing", true),
    });
}

// The wheels solved by hand: saved while the banner shows, then while the
// end film runs.
TEST_F(DemoContinueTest, AGameSavedDuringTheWheelsSolveIsTakenWholeAndEndsTheSolve)
{
    ExpectTakenWhole({
        {"the clock open", kClockOpen, {"layoutGears"}, nullptr, nullptr},
        WheelsSolving("the wheels turned right, the banner showing", false),
        {"the end film running", "", {"layoutGears"}, nullptr, nullptr},
    });
}

} // namespace
