// The story start: its order of scripts and folders, what it tolerates, and
// the global story functions over a real level.
#include "game/StoryOnDemoDataFixture.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/GameStarter.h"
#include "game/Goal.h"
#include "game/Level.h"
#include "game/HintManager.h"
#include "game/TarnwoodPlayer.h"

#include "engine/gui/Button.h"
#include "engine/platform/MessageBox.h"
#include "engine/scene/Image.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/PropertyStore.h"
#include "tests/render/ImageFixtures.h"
#include "tests/support/TestFiles.h"

#include <filesystem>

using namespace Ov2;
using test::GameFixture;

namespace {

namespace fs = std::filesystem;

// Each test gets an empty temporary data folder, a fresh event manager whose cursor-manager
// receiver records events, a new Game, and eight empty level entries. Stories 0 to 7 therefore
// have a level and higher ones do not.
class StoryStartTest : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        root = test::TempPath("storystart");
        fs::remove_all(root);
        fs::create_directories(root);
        UseDataFolder(root);
        EventManager::SetInstance(std::make_shared<EventManager>());
        EventManager::GetInstance()->SetReceiver(EventManager::kCursorManager, events);
        Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
        for (int i = 0; i < 8; ++i)
            Game::LevelList().PushBack(std::make_shared<LevelData>());
        // Every script appends to this global table, and Order reads it back.
        state->DoString("order = {}");
    }

    void TearDown() override
    {
        // The instances and static lists are cleared before the base TearDown runs, and the folder
        // is removed last.
        Game::SetInstance(nullptr);
        EventManager::SetInstance(nullptr);
        Game::LevelList().Clear();
        Game::LayoutList().Clear();
        GameFixture::TearDown();
        fs::remove_all(root);
    }

    // A script that appends its own path to "order", plus extra code.
    void Script(const std::string& path, const std::string& extra = std::string())
    {
        // Parent folders are created first. The file's first line appends its own path inside
        // single quotes, so a path must not contain a quote.
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        test::WriteText(root + "/" + path, "order[#order + 1] = '" + path + "'\n" + extra);
    }

    void AddLayouts(std::initializer_list<const char*> names)
    {
        // Each name gets empty layout data, both in the fixture's map and in the game's static
        // layout list.
        for (const char* name : names) {
            AddLayoutData(name, {});
            Game::LayoutList().Add(name, layoutData[name]);
        }
    }

    std::vector<std::string> Order()
    {
        std::vector<std::string> order;
        LuaVar list = state->Global("order").Value();
        // Reads order[1], order[2] and onward until the first non-string entry, so a gap ends the
        // list.
        for (int i = 1; list.GetAt(i).IsString(); ++i)
            order.push_back(list.GetAt(i).ToString());
        return order;
    }

    std::string root;
    std::shared_ptr<test::EventRecorder> events = std::make_shared<test::EventRecorder>();
};

// kCommon is the run order of the shared scripts under script/levels, and kStory that of the story
// folder's named scripts. RunsEveryStepInOrder expects exactly these orders.
const char* const kCommon[] = {"print", "animation", "support", "loadsave", "string", "layout",
                               "goal", "goalStack", "fireFlies", "cursor", "object", "graph"};
const char* const kStory[] = {"movies", "layouts", "objects", "goals", "graph", "audio", "animations", "puzzles"};

TEST_F(StoryStartTest, RunsEveryStepInOrder)
{
    AddLayouts({"roomA", "roomB"});
    std::vector<std::string> expected;
    for (const char* name : kCommon) {
        Script(std::string("script/levels/") + name + ".lua");
        expected.push_back(std::string("script/levels/") + name + ".lua");
    }
    // The common scripts run before the level exists.
    Script("script/levels/print.lua", "order[#order + 1] = tostring(hasLayout('roomA'))");
    // print.lua runs first, so its hasLayout result lands second in the list. It reads false
    // because no level exists yet.
    expected.insert(expected.begin() + 1, "false");
    const std::string story = "script/levels/story7";
    for (const char* name : kStory) {
        Script(story + "/" + name + ".lua");
        expected.push_back(story + "/" + name + ".lua");
    }
    // In the abstract folder, the .lua.bak file runs, the .txt file does not, and a folder named
    // folder.lua is skipped.
    Script(story + "/abstract/old.lua.bak");
    Script(story + "/abstract/readme.txt");
    fs::create_directories(root + "/" + story + "/abstract/folder.lua");
    // This one script sets the handlers for both rooms.
    Script(story + "/layouts/roomA.lua",
           "getLayout('roomA').onConstruct = function(self) order[#order + 1] = 'construct roomA' end\n"
           "getLayout('roomB').onConstruct = function(self) order[#order + 1] = 'construct roomB' end");
    Script(story + "/goals/chain.lua", "order[#order + 1] = tostring(hasLayout('roomB'))");
    // After the eight named story scripts come the abstract folder, then the layouts folder, then
    // each layout's onConstruct, then the goals folder, whose hasLayout check now sees the level.
    expected.insert(expected.end(), {story + "/abstract/old.lua.bak", story + "/layouts/roomA.lua", "construct roomA",
                                     "construct roomB", story + "/goals/chain.lua", "true"});

    StartStory(7);
    EXPECT_EQ(Order(), expected);
    ASSERT_NE(Game::GetCurrentLevel(), nullptr);
    EXPECT_EQ(Game::GetInstance()->GetStoryIndex(), 7);
    // The layout is marked as Lua-constructed once its handler has run.
    EXPECT_TRUE(Game::GetCurrentLevel()->GetLayout("roomA")->IsLuaConstructed());
}

TEST_F(StoryStartTest, StartsWithoutFoldersScriptsOrLevel)
{
    AddLayouts({"roomA"});
    // With no common scripts and only movies.lua present, the start still runs that script and
    // constructs roomA.
    Script("script/levels/story2/movies.lua", "getLayout('roomA').onConstruct = function() order[#order + 1] = 'c' end");
    StartStory(2);
    EXPECT_EQ(Order(), (std::vector<std::string>{"script/levels/story2/movies.lua", "c"}));
    EXPECT_TRUE(Game::GetCurrentLevel()->GetLayout("roomA")->IsLuaConstructed());

    // A story outside the level list makes no level; the scripts still run.
    Game::GetInstance()->ReleaseLevel();
    state->DoString("order = {}");
    Script("script/levels/story40/movies.lua", "order[#order + 1] = tostring(hasLayout('roomA'))");
    StartStory(40);
    // hasLayout reads false because story 40 makes no level.
    EXPECT_EQ(Order(), (std::vector<std::string>{"script/levels/story40/movies.lua", "false"}));
    EXPECT_EQ(Game::GetCurrentLevel(), nullptr);
}

TEST_F(StoryStartTest, MissesGiveOneEmptyTablePerStart)
{
    // Within one start, a miss from getLayout, getObject, getGoal or child returns one shared
    // empty table. The next start hands out a new one, so a table kept from before no longer
    // compares equal.
    StartStory(0);
    state->DoString("first = getLayout('none')");
    EXPECT_TRUE(Truth("return first == getObject('none') and first == getGoal('x') and first == child('x')"));
    EXPECT_TRUE(Truth("return next(first) == nil"));
    StartStory(0);
    EXPECT_TRUE(Truth("return first ~= getLayout('none')"));
}

// The functions over a level of two rooms, with the game scene's interface
// nodes and a hint manager.
class StoryFunctionsTest : public StoryStartTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StoryStartTest::SetUp());
        HintManager::CreateInstance();
        AddLayouts({"roomA", "roomB"});
        // Empties the fixture's object map before the story starts.
        level.clear();
        // Story 0 starts over roomA and roomB. Its layouts are then attached under NODE_LAYOUT, so
        // sibling-order checks can see them.
        StartStory(0);
        Level* current = Game::GetCurrentLevel();
        ASSERT_NE(current, nullptr);
        for (const auto& entry : current->layouts.Items())
            GameNode::AddChild(entry.second.Get(), nodeLayout);
        // Five FIREFLY buttons with meters, plus an inventory node holding one 50 x 50 sprite at
        // (100, 500), give the interface lookups something to find.
        for (int i = 0; i < 5; ++i) {
            auto* button = new Button();
            button->SetName("FIREFLY" + std::to_string(i));
            GameNode::AddChild(button, gameScene.Get());
            auto* meter = new Sprite(0, 0, 4, 4);
            meter->SetName("FIREFLY_METER" + std::to_string(i));
            GameNode::AddChild(meter, gameScene.Get());
        }
        auto* inventory = new GameNode("NODE_INVENTORY");
        GameNode::AddChild(inventory, gameScene.Get());
        GameNode::AddChild(new Sprite(100, 500, 50, 50), inventory);
        GameServices& services = GameServices::Get();
        services.startCutscene = [this](const std::string& name, float volume) {
            journal.push_back("cutscene " + name + " " + std::to_string(volume));
        };
        services.sendFireflyToObject = [this](TarnwoodObject& object) { journal.push_back("firefly " + object.GetID()); };
        services.endGame = [this] { journal.push_back("endGame"); };
        services.getCurrentPlayer = [this] { return player; };
        // Events and log lines from the start itself are cleared, so each test sees only its own.
        events->seen.clear();
        log.clear();
    }

    void TearDown() override
    {
        HintManager::DestroyInstance();
        StoryStartTest::TearDown();
    }

    std::shared_ptr<TarnwoodPlayer> player = std::make_shared<TarnwoodPlayer>();

    Button* FireflyButton(int i)
    {
        // Searches below the game scene at any depth. Returns nullptr if the node is missing or is
        // not a Button.
        return dynamic_cast<Button*>(gameScene->FindChild("FIREFLY" + std::to_string(i), true));
    }
};

TEST_F(StoryFunctionsTest, EdgeCasesOfTheFunctions)
{
    texts["TEXT_HELLO"] = "Hello";
    texts["TEXT_LAYOUTHINT_PUZZLE"] = "A puzzle";
    struct Case {
        const char* code;
        std::vector<std::string> events;
    };
    // think('DOOR') posts nothing and writes the single missing-text warning checked below. In
    // throw, a lower-case name and EVENT_COUNT both post EVENT_UNDEFINED. allowScrolling(nil)
    // counts as disallowing.
    const Case cases[] = {
        {"think('DOOR_LOCKED')", {"EVENT_MESSAGE_NEW DOOR_LOCKED"}},
        {"think('HELLO')", {"EVENT_MESSAGE_NEW HELLO"}},
        {"think('DOOR')", {}},
        {"throw('EVENT_GOAL_SHOW')", {"EVENT_GOAL_SHOW"}},
        {"throw('goal_show')", {"EVENT_UNDEFINED"}},
        {"throw('EVENT_COUNT')", {"EVENT_UNDEFINED"}},
        {"allowScrolling(nil)", {"EVENT_SCROLLING_DISALLOWED"}},
        {"allowScrolling(true)", {"EVENT_SCROLLING_ALLOWED"}},
        {"logClick('a', 'b', 'c')", {}},
    };
    for (const Case& c : cases) {
        events->seen.clear();
        // Error returns the Lua error text, which is empty when the code ran without one.
        EXPECT_EQ(Error(c.code), "") << c.code;
        EXPECT_EQ(events->seen, c.events) << c.code;
    }
    EXPECT_EQ(log, "WARNING: missing text: DOOR\n");

    Level& current = *Game::GetCurrentLevel();
    // canFindHint holds with 4 flies and not with 5.
    current.flies = 4;
    EXPECT_TRUE(Truth("return canFindHint()"));
    current.flies = 5;
    EXPECT_FALSE(Truth("return canFindHint()"));
    EXPECT_FALSE(Truth("return isDebug()"));
    EXPECT_TRUE(Truth("return hasLayout('roomA') and not hasLayout('roomC') and not hasObject('x')"));
    EXPECT_TRUE(Truth("return getLayout('roomA') == getLayout('roomA') and getLayout('roomA'):getLayoutID() == 'roomA'"));
    // addGoal with an ID that already exists returns the goal already there.
    EXPECT_TRUE(Truth("local g = addGoal('GOAL_X') return hasGoal('GOAL_X') and getGoal('GOAL_X') == g and addGoal('GOAL_X') == g"));
    // child returns the same table for the same node, and an empty table for a name with no node.
    EXPECT_TRUE(Truth("return child('FIREFLY3') == child('FIREFLY3') and next(child('FIREFLY9')) == nil"));

    // Many-parameter functions spread a lone table; "play" reads its table.
    state->DoString("queueHelpDialog({3, 100, 200}) play({filename = 'movies/end'})");
    ASSERT_EQ(HintManager::GetInstance()->GetQueue().Size(), 1);
    const HelpDialogEntry& entry = HintManager::GetInstance()->GetQueue()[0];
    EXPECT_EQ(entry.hintIdx, 3);
    EXPECT_EQ(entry.x, 100.0f);
    EXPECT_EQ(entry.y, 200.0f);
    // play passes its filename and a volume of 0 to startCutscene, as the journal line shows.
    EXPECT_EQ(Take(), (std::vector<std::string>{"cutscene movies/end 0.000000"}));

    // The inventory sprite spans 100 to 150 by 500 to 550, so (120, 520) lies inside it and (20,
    // 20) does not. The point does not count as the shopping list.
    EXPECT_TRUE(Truth("return isInsideInventory(120, 520) and isInsideGuiElement(120, 520)"));
    EXPECT_FALSE(Truth("return isInsideInventory(20, 20) or isInsideShoppingList(120, 520)"));
    // The result is true only with roomA passed first.
    EXPECT_TRUE(Truth("return isSiblingAfter(getLayout('roomA'), getLayout('roomB'))"));
    EXPECT_FALSE(Truth("return isSiblingAfter(getLayout('roomB'), getLayout('roomA'))"));
    state->DoString("endStory()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"endGame"}));
}

TEST_F(StoryFunctionsTest, LayoutHintsSpendFirefliesButNeverBelowNone)
{
    texts["TEXT_LAYOUTHINT_PUZZLE"] = "A puzzle";
    texts["TEXT_LAYOUTHINT_roomA"] = "Look in room A";
    Level& current = *Game::GetCurrentLevel();
    current.flies = 1;
    // FIREFLY4 starts disabled, so the next button to go is FIREFLY3, the highest one still
    // enabled.
    FireflyButton(4)->SetEnabled(false);
    current.GetLayout("roomA")->SetVisible(true);
    current.GetLayout("roomB")->SetVisible(true);

    // roomB is the front-most visible layout: a puzzle hint, free.
    state->DoString("showLayoutHintLayout(getLayout('roomB'))");
    EXPECT_EQ(events->seen, (std::vector<std::string>{"EVENT_MESSAGE_NEW LAYOUTHINT_PUZZLE"}));
    EXPECT_EQ(current.flies, 1);

    // roomA is behind it: its own hint, and the last enabled firefly goes.
    state->DoString("showLayoutHintLayout(getLayout('roomA'))");
    EXPECT_EQ(current.flies, 0);
    EXPECT_FALSE(FireflyButton(3)->IsEnabled());
    EXPECT_FALSE(FireflyButton(3)->IsVisible());
    EXPECT_FALSE(gameScene->FindChild("FIREFLY_METER3", true)->IsVisible());
    EXPECT_TRUE(FireflyButton(2)->IsEnabled());
    // With no flies left the count stays at 0, yet one more button, FIREFLY2, is still disabled.
    state->DoString("showLayoutHintLayout(getLayout('roomA'))");
    EXPECT_EQ(current.flies, 0);
    EXPECT_FALSE(FireflyButton(2)->IsEnabled());

}

TEST_F(StoryFunctionsTest, WrongArgumentKindsRaiseErrorsNamingTheFunction)
{
    state->DoString("sprite = child('FIREFLY_METER0') room = getLayout('roomA') node = child('NODE_INVENTORY')");
    // Each call passes a wrong kind of argument: nil, a table, a number, a boolean, a function, or
    // an object of another class. The error text must name the function that was called.
    const char* const calls[][2] = {
        {"showLayoutHintFirefly(nil)", "showLayoutHintFirefly"},
        {"showLayoutHintFirefly({})", "showLayoutHintFirefly"},
        {"showLayoutHintFirefly(room)", "showLayoutHintFirefly"},
        {"showLayoutHintLayout(nil)", "showLayoutHintLayout"},
        {"showLayoutHintLayout(sprite)", "showLayoutHintLayout"},
        {"showLayoutHintUseOnIO(nil, nil)", "showLayoutHintUseOnIO"},
        {"animObjectUsedCorrectly(nil, nil, 'f')", "animObjectUsedCorrectly"},
        {"animObjectUsedIncorrectly({}, nil, 'f')", "animObjectUsedIncorrectly"},
        {"isInsideAlpha({}, 1, 2, 0.5)", "isInsideAlpha"},
        {"intersection(sprite, nil)", "intersection"},
        {"intersection(nil, sprite)", "intersection"},
        {"intersectsAlpha(sprite, {})", "intersectsAlpha"},
        {"isSiblingAfter(node, 5)", "isSiblingAfter"},
        {"newChildParticle(nil, {})", "newChildParticle"},
        {"newChildParticle(sprite, 5)", "newChildParticle"},
        {"animParticleEmitterLocationLine(sprite, {})", "animParticleEmitterLocationLine"},
        {"play(nil)", "play"},
        {"play({volume = 1})", "play"},
        {"queueHelpDialogExt(5)", "queueHelpDialogExt"},
        {"getLayout({})", "getLayout"},
        {"hasObject(true)", "hasObject"},
        {"getGoal(print)", "getGoal"},
        {"addGoal({})", "addGoal"},
        {"think({})", "think"},
        {"throw({})", "throw"},
        {"messageBox({})", "messageBox"},
        {"child({})", "child"},
        {"isDialogActive({})", "isDialogActive"},
        {"logClick('a', {}, 'c')", "logClick"},
    };
    for (const auto& call : calls) {
        const std::string error = Error(call[0]);
        EXPECT_NE(error.find(call[1]), std::string::npos) << call[0] << ": " << error;
    }
    // None of the failing calls may post an event or write a journal line.
    EXPECT_TRUE(events->seen.empty());
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(Truth("return hasGoal('')"));
}

// A sprite of one frame whose alpha is opaque in the given columns; counts
// the hit tests asked of it.
class AlphaSprite : public Sprite
{
public:
    AlphaSprite(float x, float y, int w, int h, int opaqueFrom, int opaqueTo)
        : Sprite(x, y), data(std::make_shared<Test::MemoryImageData>(w, h))
    {
        // Columns in [opaqueFrom, opaqueTo) get the opaque value and the rest get 0. With equal
        // bounds, the sprite is clear everywhere.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                data->Set(i, j, i >= opaqueFrom && i < opaqueTo ? 0xFF000000u : 0u);
        SetImage(std::make_shared<Image>(
            std::vector{std::make_shared<ImageFrame>(0, 0, w, h, 0.0f, 0.0f, data, w, h)}));
    }
    // Counts every hit test, including those the alpha checks make, then defers to the normal
    // test.
    bool IsInside(float x, float y) override
    {
        ++tests;
        return Sprite::IsInside(x, y);
    }
    std::shared_ptr<Test::MemoryImageData> data;
    int tests = 0;
};

TEST_F(StoryFunctionsTest, IntersectionsByRelationAndPixels)
{
    struct Case {
        const char* name;
        float ax, ay;
        int aw, ah, aFrom, aTo;
        float bx, by;
        int bw, bh, bFrom, bTo;
        int relation;
        bool opaque;
        float bRotation = 0.0f;
    };
    const Case cases[] = {
        {"crossing, both opaque", 0, 0, 20, 20, 0, 20, 10, 10, 20, 20, 0, 20, 2, true},
        {"crossing, a clear there", 0, 0, 20, 20, 0, 5, 10, 10, 20, 20, 0, 20, 2, false},
        {"b inside a, clear", 0, 0, 20, 20, 0, 0, 5, 5, 5, 5, 0, 0, 0, true},
        // b, turned by 45 degrees about its corner, holds a whole.
        {"b contains a", 5, 5, 5, 5, 0, 5, 10, -20, 40, 40, 0, 40, 3, false, 0.7853982f},
        {"disjoint", 0, 0, 10, 10, 0, 10, 30, 0, 10, 10, 0, 10, 1, false},
        {"b of no width", 0, 0, 10, 10, 0, 10, 2, 2, 0, 5, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SmartPtr<AlphaSprite> a(new AlphaSprite(c.ax, c.ay, c.aw, c.ah, c.aFrom, c.aTo));
        SmartPtr<AlphaSprite> b(new AlphaSprite(c.bx, c.by, c.bw, c.bh, c.bFrom, c.bTo));
        b->SetRotation(c.bRotation);
        state->Global("a").Set(a->GetLuaSelf());
        state->Global("b").Set(b->GetLuaSelf());
        // Each case checks the relation number that intersection reports, whether intersectsAlpha
        // finds an opaque overlap, and that a's image data is unlocked afterwards.
        EXPECT_EQ(Number("return intersection(a, b)"), c.relation) << c.name;
        EXPECT_EQ(Truth("return intersectsAlpha(a, b)"), c.opaque) << c.name;
        EXPECT_EQ(a->data->IsLocked(), false) << c.name;
    }

    // Crossing with no opaque overlap: only the overlap of the boxes (10 x
    // 10 of a's 20 x 20, with a border of one) is scanned.
    SmartPtr<AlphaSprite> a(new AlphaSprite(0, 0, 20, 20, 0, 5));
    SmartPtr<AlphaSprite> b(new AlphaSprite(10, 10, 20, 20, 0, 20));
    state->Global("a").Set(a->GetLuaSelf());
    state->Global("b").Set(b->GetLuaSelf());
    EXPECT_FALSE(Truth("return intersectsAlpha(a, b)"));
    EXPECT_GT(a->tests, 0);
    // 12 x 12 is the 10 x 10 overlap plus a one-pixel border on each side.
    EXPECT_LE(a->tests, 12 * 12);
}

TEST_F(StoryFunctionsTest, DeveloperBoxesFollowTheMachineSetting)
{
    std::vector<std::string> boxes;
    // The hook collects "caption|text" for each box, and the previous hook is put back at the end.
    Platform::MessageBoxHook previous = Platform::SetMessageBoxHook(
        [&boxes](const std::string& text, const std::string& caption) { boxes.push_back(caption + "|" + text); });
    const std::string machine = root + "/machine";
    // Points the machine configuration lookup at a folder under the test root, where the settings
    // file is written below.
    setenv("XDG_CONFIG_DIRS", machine.c_str(), 1);

    // Without the value only "messageBox" shows.
    state->DoString("messageBox('plain') devMessageBox('hidden')");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "|plain");

    fs::create_directories(machine + "/Vellumark");
    // Both a numeric 0 and a boolean false keep devMessageBox silent.
    for (const char* value : {"number:0.000000", "boolean:false"}) {
        test::WriteText(machine + "/Vellumark/settings.cfg", std::string("dev_output=") + value + "\n");
        state->DoString("devMessageBox('hidden')");
        EXPECT_EQ(boxes.size(), 1u) << value;
    }
    test::WriteText(machine + "/Vellumark/settings.cfg", "dev_output=number:1.000000\n");
    // A numeric 1 lets it show. The box is captioned "Lua message", with the value turned to text
    // and a traceback appended.
    state->DoString("devMessageBox(42)");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("Lua message|42\n", 0), 0u) << boxes[1];
    EXPECT_NE(boxes[1].find("traceback"), std::string::npos) << boxes[1];

    unsetenv("XDG_CONFIG_DIRS");
    Platform::SetMessageBoxHook(previous);
}

} // namespace

// The demo story started by the real story start on the demo data, with the
// real story functions: every room is built, the goals exist, no script fails.
using DemoStoryStartTest = test::DemoStoryStart;

TEST_F(DemoStoryStartTest, StoryZeroStartsOnTheDemoData)
{
    ASSERT_NO_FATAL_FAILURE(StartDemoStory());
    Level* level = Game::GetCurrentLevel();
    // Every layout in the game's list must be in the level and Lua-constructed, and the three
    // goals must exist.
    EXPECT_EQ(level->layouts.Size(), Game::LayoutList().Size());
    for (const auto& entry : level->layouts.Items())
        EXPECT_TRUE(entry.second->IsLuaConstructed()) << entry.first;
    for (const char* goal : {"GOAL_FIND_PARTS", "GOAL_OPEN_DRAWER", "GOAL_MEND_CLOCK"})
        EXPECT_TRUE(level->HasGoal(goal)) << goal;
    EXPECT_TRUE(Truth("return getLayout('layoutWorkshop') == getLayout('layoutWorkshop') and "
                      "getLayout('layoutWorkshop'):getLayoutID() == 'layoutWorkshop'"));
    // "rror" matches both "Error" and "error", so the log must hold neither, nor "failed".
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
}
