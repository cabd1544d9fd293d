// The story start: its order of scripts and folders, what it tolerates, and
// the global story functions over a real level.
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/GameStarter.h"
#include "game/Goal.h"
#include "game/Level.h"

#include "tests/support/TestFiles.h"

#include <filesystem>

using namespace Ov2;
using test::GameFixture;

namespace {

namespace fs = std::filesystem;

// Records the events it is given, by name and "message" parameter.
class EventRecorder : public iEventListener
{
public:
    void OnEvent(Event& event) override
    {
        std::string entry = Event::NameOf(event.GetType());
        if (Event::HasParameter(event, "message"))
            entry += " " + Event::GetParameter(event, "message");
        seen.push_back(entry);
    }
    std::vector<std::string> seen;
};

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
        state->DoString("order = {}");
    }

    void TearDown() override
    {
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
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        test::WriteText(root + "/" + path, "order[#order + 1] = '" + path + "'\n" + extra);
    }

    void AddLayouts(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            AddLayoutData(name, {});
            Game::LayoutList().Add(name, layoutData[name]);
        }
    }

    std::vector<std::string> Order()
    {
        std::vector<std::string> order;
        LuaVar list = state->Global("order").Value();
        for (int i = 1; list.GetAt(i).IsString(); ++i)
            order.push_back(list.GetAt(i).ToString());
        return order;
    }

    std::string root;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
};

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
    expected.insert(expected.begin() + 1, "false");
    const std::string story = "script/levels/story7";
    for (const char* name : kStory) {
        Script(story + "/" + name + ".lua");
        expected.push_back(story + "/" + name + ".lua");
    }
    Script(story + "/abstract/old.lua.bak");
    Script(story + "/abstract/readme.txt");
    fs::create_directories(root + "/" + story + "/abstract/folder.lua");
    Script(story + "/layouts/roomA.lua",
           "getLayout('roomA').onConstruct = function(self) order[#order + 1] = 'construct roomA' end\n"
           "getLayout('roomB').onConstruct = function(self) order[#order + 1] = 'construct roomB' end");
    Script(story + "/goals/chain.lua", "order[#order + 1] = tostring(hasLayout('roomB'))");
    expected.insert(expected.end(), {story + "/abstract/old.lua.bak", story + "/layouts/roomA.lua", "construct roomA",
                                     "construct roomB", story + "/goals/chain.lua", "true"});

    StartStory(7);
    EXPECT_EQ(Order(), expected);
    ASSERT_NE(Game::GetCurrentLevel(), nullptr);
    EXPECT_EQ(Game::GetInstance()->GetStoryIndex(), 7);
    EXPECT_TRUE(Game::GetCurrentLevel()->GetLayout("roomA")->IsLuaConstructed());
}

TEST_F(StoryStartTest, StartsWithoutFoldersScriptsOrLevel)
{
    AddLayouts({"roomA"});
    Script("script/levels/story2/movies.lua", "getLayout('roomA').onConstruct = function() order[#order + 1] = 'c' end");
    StartStory(2);
    EXPECT_EQ(Order(), (std::vector<std::string>{"script/levels/story2/movies.lua", "c"}));
    EXPECT_TRUE(Game::GetCurrentLevel()->GetLayout("roomA")->IsLuaConstructed());

    // A story outside the level list makes no level; the scripts still run.
    Game::GetInstance()->ReleaseLevel();
    state->DoString("order = {}");
    Script("script/levels/story40/movies.lua", "order[#order + 1] = tostring(hasLayout('roomA'))");
    StartStory(40);
    EXPECT_EQ(Order(), (std::vector<std::string>{"script/levels/story40/movies.lua", "false"}));
    EXPECT_EQ(Game::GetCurrentLevel(), nullptr);
}

TEST_F(StoryStartTest, MissesGiveOneEmptyTablePerStart)
{
    StartStory(0);
    state->DoString("first = getLayout('none')");
    EXPECT_TRUE(Truth("return first == getObject('none') and first == getGoal('x') and first == child('x')"));
    EXPECT_TRUE(Truth("return next(first) == nil"));
    StartStory(0);
    EXPECT_TRUE(Truth("return first ~= getLayout('none')"));
}

} // namespace
