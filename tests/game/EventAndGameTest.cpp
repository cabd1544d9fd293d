/*
 * Tests how event names and parameters are read, how the event bus delivers events, and how the
 * game and level react to them, plus the name-keyed list and the reading of level, inventory and
 * layout lists from property files. The bus tests install fresh event manager, view manager and
 * game singletons and attach two recorders as the cursor and hint receivers. Each post then
 * reaches the receivers, and also any view interested in that type. The list tests write XML into
 * a scratch folder and point the game's folder constants at it, so the loaders read only those
 * files.
 */
#include "engine/script/BasicProperties.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Only an exact, case-sensitive full name maps to its type. A lower-case name, a trailing space,
// the empty string and EVENT_COUNT all give 0, the same value as EVENT_UNDEFINED. The loop then
// checks that NameOf and IdFromName round-trip for every type below EVENT_COUNT.
TEST(EventTest, IdFromNameMatchesWholeNamesOnly)
{
    const struct {
        const char* text;
        int type;
    } cases[] = {
        {"EVENT_UNDEFINED", 0},
        {"EVENT_GAME_START", 4},
        {"EVENT_OBJECT_STATESWITCHED", 12},
        {"EVENT_SCROLLING_DISALLOWED", 39},
        {"EVENT_COUNT", 0},
        {"event_game_start", 0},
        {"EVENT_GAME_START ", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Event::IdFromName(c.text), c.type) << c.text;
    for (int type = 0; type < EVENT_COUNT; ++type)
        EXPECT_EQ(Event::IdFromName(Event::NameOf(type)), type);
}

// An absent parameter reads as the empty string rather than failing, and GetObject without an
// "object" parameter gives nullptr. CreateNamed stores its text under "name". CreateForInventory
// sets exactly one parameter, "inventory".
TEST(EventTest, MissingParameterReadsEmpty)
{
    std::shared_ptr<Event> plain = Event::Create(EVENT_SPARKLE);
    EXPECT_FALSE(Event::HasParameter(*plain, "object"));
    EXPECT_EQ(Event::GetParameter(*plain, "object"), "");
    EXPECT_EQ(Event::GetObject(*plain), nullptr);

    std::shared_ptr<Event> named = Event::CreateNamed(EVENT_STORY_START, "intro");
    EXPECT_TRUE(Event::HasParameter(*named, "name"));
    EXPECT_EQ(Event::GetParameter(*named, "name"), "intro");
    EXPECT_EQ(Event::CreateForInventory(EVENT_INVENTORY_TOGGLE, "bag")->GetParameters(),
              (Event::Parameters{{"inventory", "bag"}}));
}

// Records what reaches it; may post further events while receiving one.
class Recorder : public iEventListener
{
public:
    // The type is recorded before any reaction is posted, so the list shows the triggering event
    // ahead of the events it causes.
    void OnEvent(Event& event) override
    {
        seen.push_back(event.GetType());
        auto follow = reactions.find(event.GetType());
        if (follow != reactions.end())
            for (int type : follow->second)
                EventManager::GetInstance()->PostTypedEvent(type, "Recorder", __FILE__, __LINE__);
    }
    std::vector<int> seen;
    // Maps an event type to the types this recorder posts each time that type arrives.
    std::map<int, std::vector<int>> reactions;
};

class RecordingView : public iView
{
public:
    explicit RecordingView(int interest) : interest(interest) {}
    // Each view accepts one type only, so its updates show which posts the view manager passed to
    // it.
    bool IsInterested(Event& event) override { return event.GetType() == interest; }
    void Update(Event& event) override { updates.push_back(event.GetType()); }
    std::string GetName() const override { return "RECORDER"; }
    int interest;
    std::vector<int> updates;
};

class EventBusTest : public ::testing::Test
{
protected:
    // The game gets empty weak pointers, so it has no data manager and no tables. It still answers
    // game events by changing its state.
    void SetUp() override
    {
        EventManager::SetInstance(std::make_shared<EventManager>());
        ViewManager::SetInstance(std::make_shared<ViewManager>());
        Game::SetInstance(std::make_shared<Game>(std::weak_ptr<Ov2::DataManager>(),
                                                 std::weak_ptr<Ov2::BasicProperties>()));
        EventManager::GetInstance()->SetReceiver(EventManager::kCursorManager, cursor);
        EventManager::GetInstance()->SetReceiver(EventManager::kHintManager, hints);
    }
    // The level list is static, so it is cleared here, or entries pushed by one test would still
    // be there in the next.
    void TearDown() override
    {
        Game::SetInstance(nullptr);
        ViewManager::SetInstance(nullptr);
        EventManager::SetInstance(nullptr);
        Game::LevelList().Clear();
    }
    void Post(int type) { EventManager::GetInstance()->PostTypedEvent(type, "test", __FILE__, __LINE__); }

    std::shared_ptr<Recorder> cursor = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> hints = std::make_shared<Recorder>();
};

// Each posted game event is followed at once by one event the game answers with, giving six
// entries for three posts. The view interested only in EVENT_LEVEL_INITVIEW receives just type 7.
TEST_F(EventBusTest, GameStatesInterleaveLevelEvents)
{
    auto view = std::make_shared<RecordingView>(EVENT_LEVEL_INITVIEW);
    ViewManager::GetInstance()->AddView(view);
    Post(EVENT_GAME_INITMODEL);
    EXPECT_EQ(Game::GetInstance()->GetState(), Game::kModelBuilt);
    Post(EVENT_GAME_INITVIEW);
    Post(EVENT_GAME_START);
    EXPECT_EQ(Game::GetInstance()->GetState(), Game::kRunning);
    EXPECT_EQ(cursor->seen, (std::vector<int>{1, 6, 2, 7, 4, 8}));
    // Both receivers get every event in the same order.
    EXPECT_EQ(hints->seen, cursor->seen);
    EXPECT_EQ(view->updates, (std::vector<int>{7}));
    Post(EVENT_GAME_END);
    EXPECT_EQ(Game::GetInstance()->GetState(), Game::kNoLevel);
}

// The cursor receiver posts two events while the sparkle is still being delivered. Those posts are
// queued until the sparkle has reached every receiver. The whole queue is drained before Post
// returns, so delivery has ended afterwards.
TEST_F(EventBusTest, PostsDuringDeliveryComeAfterIt)
{
    cursor->reactions[EVENT_SPARKLE] = {EVENT_GOAL_SHOW, EVENT_GOAL_HIDE};
    Post(EVENT_SPARKLE);
    // The hint manager, after the cursor manager, still sees the sparkle first.
    EXPECT_EQ(hints->seen, (std::vector<int>{EVENT_SPARKLE, EVENT_GOAL_SHOW, EVENT_GOAL_HIDE}));
    EXPECT_FALSE(EventManager::GetInstance()->IsDelivering());
}

// With the hint recorder released and no game or view manager installed, a post still reaches the
// cursor receiver.
TEST_F(EventBusTest, MissingReceiversAreSkipped)
{
    hints.reset();
    Game::SetInstance(nullptr);
    ViewManager::SetInstance(nullptr);
    Post(EVENT_GAME_INITMODEL);
    EXPECT_EQ(cursor->seen, (std::vector<int>{EVENT_GAME_INITMODEL}));
}

// Adding the same view twice keeps two entries, so one post updates it twice. Removing a view that
// was never added changes nothing. Removing the sparkle view takes out a single entry, so the next
// post raises its count from 2 to 3, not to 2.
TEST_F(EventBusTest, ViewListAddRemoveAndInterest)
{
    auto sparkle = std::make_shared<RecordingView>(EVENT_SPARKLE);
    auto other = std::make_shared<RecordingView>(EVENT_GOAL_NEW);
    ViewManager& views = *ViewManager::GetInstance();
    views.AddView(sparkle);
    views.AddView(sparkle);
    views.AddView(other);
    RecordingView stranger(EVENT_SPARKLE);
    views.RemoveView(&stranger);
    EXPECT_EQ(views.GetViews().Size(), 3);
    Post(EVENT_SPARKLE);
    EXPECT_EQ(sparkle->updates.size(), 2u);
    EXPECT_TRUE(other->updates.empty());
    views.RemoveView(sparkle.get());
    Post(EVENT_SPARKLE);
    EXPECT_EQ(sparkle->updates.size(), 3u);
}

// With an empty level list, indexes -1, 0 and 5 all leave the game without a level. Once one entry
// exists, CreateLevel(0) builds the current level from it and records index 0.
TEST_F(EventBusTest, LevelLifeAndBadIndexes)
{
    Game& game = *Game::GetInstance();
    game.ReleaseLevel(); // no level: only index and pointer reset
    EXPECT_EQ(game.GetStoryIndex(), -1);
    for (int index : {-1, 0, 5})
        game.CreateLevel(index);
    EXPECT_EQ(game.GetLevel(), nullptr);

    auto entry = std::make_shared<LevelData>();
    entry->inventoryName = "bag";
    Game::LevelList().PushBack(entry);
    game.CreateLevel(0);
    ASSERT_NE(game.GetLevel(), nullptr);
    EXPECT_EQ(Game::GetCurrentLevel(), game.GetLevel().get());
    EXPECT_EQ(game.GetLevel()->inventoryName, "bag");
    EXPECT_EQ(game.GetStoryIndex(), 0);
    // Set so that GetLastLevelEnded can be checked after EVENT_GAME_CLEAN releases the level.
    game.GetLevel()->ended = true;

    // A story event without "name" and without a current layout is ignored.
    Post(EVENT_STORY_START);
    EventManager::GetInstance()->Post(Event::CreateNamed(EVENT_STORY_END, "intro"), "test", __FILE__, __LINE__);

    // EVENT_GAME_CLEAN releases the level and resets the story index to -1, but the game keeps
    // whether that level had ended.
    Post(EVENT_GAME_CLEAN);
    EXPECT_EQ(game.GetLevel(), nullptr);
    EXPECT_EQ(Game::GetCurrentLevel(), nullptr);
    EXPECT_EQ(game.GetStoryIndex(), -1);
    EXPECT_TRUE(game.GetLastLevelEnded());
}

// An object event carries the object's name and state name as parameters. The object is found
// again later only by looking that name up in the current level.
TEST_F(EventBusTest, ObjectEventsReachTheBusWithTheObjectSet)
{
    Ov2::SmartPtr<TarnwoodObject> loose(new TarnwoodObject("KEY"));
    Ov2::SmartPtr<Layout> room(new Layout("hall"));
    Ov2::SmartPtr<TarnwoodObject> placed(new TarnwoodObject("CUP"));
    placed->SetLayout(room.Get());

    std::shared_ptr<Event> looseEvent = Event::CreateForObject(EVENT_SPARKLE, *loose);
    EXPECT_EQ(looseEvent->GetParameters(),
              (Event::Parameters{{"object", "KEY"}, {"state", TarnwoodObject::GetStateName(loose->GetState())}}));

    auto objects = std::make_shared<RecordingView>(EVENT_OBJECT_STATESWITCHED);
    auto layouts = std::make_shared<RecordingView>(EVENT_LAYOUT_STATESWITCHED);
    ViewManager::GetInstance()->AddView(objects);
    ViewManager::GetInstance()->AddView(layouts);
    // The event is given by its name text and reaches the interested view under the matching type.
    GameServices::Get().postObjectEvent("EVENT_OBJECT_STATESWITCHED", *placed);
    GameServices::Get().postLayoutStateSwitched(*room);
    EXPECT_EQ(objects->updates, (std::vector<int>{EVENT_OBJECT_STATESWITCHED}));
    EXPECT_EQ(layouts->updates, (std::vector<int>{EVENT_LAYOUT_STATESWITCHED}));

    // The level's object named by the event.
    auto entry = std::make_shared<LevelData>();
    // "CUP" is added to a level made from an empty entry, so its event resolves to it. "KEY" is
    // never added, so its event resolves to nullptr.
    Game::LevelList().PushBack(entry);
    Game::GetInstance()->CreateLevel(0);
    Game::GetCurrentLevel()->objects.Add("CUP", placed);
    EXPECT_EQ(Event::GetObject(*Event::CreateForObject(EVENT_SPARKLE, *placed)), placed.Get());
    EXPECT_EQ(Event::GetObject(*looseEvent), nullptr);
}

// GetCurrentLayout returns the layout at currentLayoutIndex if it is not suspended. Otherwise it
// falls back to an unsuspended one and stores that index: desk at 1 is suspended, so hall is
// returned and the index becomes 0. With both suspended, or with index 7 out of range, it returns
// nullptr.
TEST(LevelTest, CurrentLayoutSkipsSuspendedOnesAndTipsAreKept)
{
    Level level{LevelData()};
    EXPECT_EQ(level.GetCurrentLayout(), nullptr);
    Ov2::SmartPtr<Layout> hall(new Layout("hall")), desk(new Layout("desk"));
    level.layouts.Add("hall", hall);
    level.layouts.Add("desk", desk);
    hall->SetSuspended(false); // a layout starts suspended until shown
    desk->SetSuspended(false);
    level.currentLayoutIndex = 1;
    EXPECT_EQ(level.GetCurrentLayout(), desk.Get());
    desk->SetSuspended(true);
    EXPECT_EQ(level.GetCurrentLayout(), hall.Get());
    EXPECT_EQ(level.currentLayoutIndex, 0);
    hall->SetSuspended(true);
    EXPECT_EQ(level.GetCurrentLayout(), nullptr);
    level.currentLayoutIndex = 7;
    EXPECT_EQ(level.GetCurrentLayout(), nullptr);

    // UnlockTip takes the name first but IsTipUnlocked takes the number first. A tip counts as
    // unlocked only for that exact number and name.
    level.UnlockTip("clock", 2);
    EXPECT_TRUE(level.IsTipUnlocked(2, "clock"));
    EXPECT_FALSE(level.IsTipUnlocked(1, "clock"));
    EXPECT_FALSE(level.IsTipUnlocked(2, "safe"));
}

// Add refuses a name already present and keeps the first value. Insert places an entry by
// position, so index 0 puts C at the front. Remove works by value and ignores unknown values.
// Clear also forgets the names, so "A" can be added again.
TEST(MapListTest, OrderAndNames)
{
    MapList<std::shared_ptr<int>> list;
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
    EXPECT_TRUE(list.Add("A", a));
    EXPECT_TRUE(list.Add("B", b));
    EXPECT_FALSE(list.Add("A", c));
    EXPECT_EQ(list.Get("A"), a);
    EXPECT_EQ(list.Get("missing"), nullptr);
    list.Insert(0, "C", c);
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Items()[0].first, "C");
    list.Remove(b);
    list.Remove(std::make_shared<int>(9));
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_FALSE(list.Contains("B"));
    list.Clear();
    EXPECT_FALSE(list.Contains("A"));
    EXPECT_TRUE(list.Add("A", b));

    MapList<std::shared_ptr<int>> empty;
    // An index past the end of an empty list still adds the entry.
    empty.Insert(3, "X", a);
    EXPECT_EQ(empty.Size(), 1u);
}

// Property files in a scratch folder; the folder texts point into it.
class ListReaderTest : public ::testing::Test
{
protected:
    // The random seed and test name make a separate folder for each test. Removing it first clears
    // files left from an earlier run. The game is built with these tables but is not set as the
    // instance.
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("tw_lists_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        tables->String()["DATA_LEVEL_FOLDER"] = root.string();
        tables->String()["DATA_INVENTORY_FOLDER"] = root.string();
        tables->String()["DATA_LAYOUT_FOLDER"] = root.string();
        game = std::make_shared<Game>(std::weak_ptr<Ov2::DataManager>(), tables);
    }
    void TearDown() override
    {
        Game::LevelList().Clear();
        Game::InventoryList().Clear();
        Game::LayoutList().Clear();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& name, const std::string& body)
    {
        // Wraps the body in an XML header and a root element, the layout PropertyStore files are
        // read in.
        std::ofstream(root / name) << "<?xml version=\"1.0\"?>\n<root>" << body << "</root>\n";
    }
    static std::string List(std::initializer_list<const char*> names)
    {
        // Builds the "filenames" vector that each list file holds.
        std::string xml = "<Vector id=\"filenames\">";
        for (const char* name : names)
            xml += std::string("<String>") + name + "</String>";
        return xml + "</Vector>";
    }

    std::filesystem::path root;
    std::shared_ptr<Ov2::BasicProperties> tables = std::make_shared<Ov2::BasicProperties>();
    std::shared_ptr<Game> game;
};

// Level description files are read for N = 0, 1, … and reading stops at the first missing N. File
// 1 exists in its ".xml.!" form only, so reading continues. File 2 is absent, so file 3 is never
// read and the list has 2 levels. Level 0 lists a.xml then b.xml and ends with "bag", the name
// from b.xml. Level 1's file is empty, so its inventory name stays "".
TEST_F(ListReaderTest, LevelListStopsAtFirstGapAndReadsInventoryNames)
{
    Write("list_level_0_description.xml", List({"a.xml", "b.xml"}));
    Write("a.xml", "<Node id=\"level\"><Node id=\"inventory\"><String id=\"name\">first</String></Node></Node>");
    Write("b.xml", "<Node id=\"level\"><Node id=\"inventory\"><String id=\"name\">bag</String></Node></Node>");
    // Enciphered form only: still counts as present.
    Write("list_level_1_description.xml.!", "");
    Write("list_level_3_description.xml", List({"a.xml"}));
    game->LoadLevelList();
    ASSERT_EQ(Game::LevelList().Size(), 2);
    EXPECT_EQ(Game::LevelList()[0]->inventoryName, "bag");
    EXPECT_EQ(Game::LevelList()[1]->inventoryName, "");
}

TEST_F(ListReaderTest, DataListsKeepFirstOfANameAndSkipBadFiles)
{
    // Of the five listed files, only the first "bag" inventory is kept. The duplicate name, the
    // file without an inventory node, the unclosed file and the absent file are all skipped
    // without stopping the load.
    Write("list_inventories.xml", List({"one.xml", "two.xml", "none.xml", "broken.xml", "missing.xml"}));
    Write("one.xml", "<Node id=\"inventory\"><String id=\"name\">bag</String><Vector id=\"objects\">"
                     "<Node name=\"key\" image=\"k\"/><Node name=\"cup\" image=\"c\"/></Vector></Node>");
    Write("two.xml", "<Node id=\"inventory\"><String id=\"name\">bag</String><Vector id=\"objects\">"
                     "<Node name=\"other\"/></Vector></Node>");
    Write("none.xml", "<Node id=\"layout\"/>");
    std::ofstream(root / "broken.xml") << "<root><Node id=\"inventory\">";
    game->LoadInventoryList();
    ASSERT_EQ(Game::InventoryList().Size(), 1u);
    const InventoryData& bag = *Game::InventoryList().Get("bag");
    ASSERT_EQ(bag.locations.Size(), 2u);
    EXPECT_EQ(bag.locations.Items()[0].first, "key");
    // Copying inventory data makes new location objects, so the pointers differ while the image
    // stays "k".
    InventoryData copy(bag);
    EXPECT_NE(copy.locations.Get("key"), bag.locations.Get("key"));
    EXPECT_EQ(copy.locations.Get("key")->image, "k");

    // Layouts are read from the single list_layouts.xml and stored under the name each file gives.
    Write("list_layouts.xml", List({"room.xml"}));
    Write("room.xml", "<Node id=\"layout\"><String id=\"name\">hall</String></Node>");
    game->LoadLayoutList();
    EXPECT_TRUE(Game::LayoutList().Contains("hall"));
}

} // namespace
