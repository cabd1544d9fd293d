// The demo story's data: its lists, layouts, inventory, resources, sounds,
// films, texts and scripts fit together, and its scripts play the story from
// the opening film to its end on the real layouts, with the story functions
// standing in as recorders.
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/InventoryData.h"
#include "game/UntrustedLua.h"

#include "engine/core/base/FileUtils.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/PropertyStore.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace Ov2;
using test::GameFixture;

namespace {

const char* const kCommonScripts[] = {"print", "animation", "support", "loadsave", "string", "layout",
                                      "goal", "goalStack", "fireFlies", "cursor", "object", "graph"};
const char* const kStoryScripts[] = {"movies", "layouts", "objects", "goals", "graph", "audio", "animations",
                                     "puzzles"};
const std::string kStoryFolder = "script/levels/story0";

std::shared_ptr<PropertyStore> LoadStore(const std::string& path)
{
    auto store = std::make_shared<PropertyStore>();
    EXPECT_TRUE(store->LoadFile(path, 1)) << path;
    return store;
}

// The texts of a "filenames" list, as the game reads its lists.
std::vector<std::string> FileNames(const std::string& path)
{
    std::vector<std::string> names;
    if (std::shared_ptr<PropertyVector> list = LoadStore(path)->GetVector("filenames"))
        for (const PropertyPtr& element : list->GetElements())
            if (auto value = std::dynamic_pointer_cast<PropertyValue>(element))
                names.push_back(value->GetString());
    return names;
}

// The files a manifest command lists in its vector "files".
std::vector<std::string> ManifestFiles(const std::string& command)
{
    std::vector<std::string> files;
    auto commands = LoadStore("properties/application.xml")->GetVector("commands");
    for (int i = 0; commands && i < commands->GetCount(); ++i) {
        std::shared_ptr<PropertyNode> node = commands->GetNode(i);
        if (!node || node->GetString("name") != command)
            continue;
        if (std::shared_ptr<PropertyVector> list = node->GetVector("files"))
            for (int j = 0; j < list->GetCount(); ++j)
                files.push_back(list->GetNode(j)->GetString("file"));
    }
    return files;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lua files below a folder, by path.
std::vector<std::string> LuaFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".lua")
            files.push_back(entry.path().generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// The text of the non-empty double-quoted literal that opens at at, or "".
std::string QuotedAt(const std::string& text, size_t at)
{
    if (at >= text.size() || text[at] != '"')
        return {};
    const size_t end = text.find('"', at + 1);
    return end == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
}

// Every string literal passed to the Lua function name in the text.
std::set<std::string> CalledWith(const std::string& text, const std::string& function)
{
    std::set<std::string> found;
    const std::string call = function + "(";
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
        const std::string literal = QuotedAt(text, text.find_first_not_of(" \t\r\n", at + call.size()));
        if (!literal.empty())
            found.insert(literal);
    }
    return found;
}

// Every double-quoted literal in the text that is one of the prefixes
// followed by at least one of the characters of rest.
std::set<std::string> QuotedNames(const std::string& text, const std::vector<std::string>& prefixes,
                                  const std::string& rest)
{
    std::set<std::string> found;
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        const std::string literal = QuotedAt(text, at);
        for (const std::string& prefix : prefixes)
            if (literal.size() > prefix.size() && literal.compare(0, prefix.size(), prefix) == 0 &&
                literal.find_first_not_of(rest, prefix.size()) == std::string::npos)
                found.insert(literal);
    }
    return found;
}

// Everything the data manager and the resource manager are given.
struct StoryData
{
    StoryData()
    {
        for (const std::string& file : ManifestFiles("datamanager")) {
            std::shared_ptr<PropertyStore> store = LoadStore(file);
            for (const PropertyPtr& child : store->GetChildren())
                if (auto value = std::dynamic_pointer_cast<PropertyValue>(child))
                    texts[value->GetId()] = value->GetString();
        }
        for (const std::string& file : ManifestFiles("resourcemanager")) {
            auto sections = LoadStore(file)->GetVector("Sections");
            for (int i = 0; sections && i < sections->GetCount(); ++i) {
                std::shared_ptr<PropertyNode> section = sections->GetNode(i);
                for (const PropertyPtr& child : section->GetChildren()) {
                    auto item = std::dynamic_pointer_cast<PropertyNode>(child);
                    if (!item)
                        continue;
                    const std::string key = section->GetString("name") + ":" + item->GetId();
                    resources[key] = item->GetType();
                    for (const char* field : {"file", "mask", "bitmask"})
                        if (item->HasChild(field))
                            files[key].push_back(item->GetString(field));
                }
            }
        }
    }

    bool HasText(const std::string& key) const { return texts.count(key) > 0; }

    // A declared resource of that type whose files all exist.
    ::testing::AssertionResult Declared(const std::string& section, const std::string& id,
                                        const std::string& type) const
    {
        const std::string key = section + ":" + id;
        auto found = resources.find(key);
        if (found == resources.end())
            return ::testing::AssertionFailure() << key << " is not declared";
        if (found->second != type)
            return ::testing::AssertionFailure() << key << " is a " << found->second << ", not a " << type;
        auto paths = files.find(key);
        if (paths == files.end())
            return ::testing::AssertionFailure() << key << " names no file";
        for (const std::string& path : paths->second)
            if (!FileExists(path))
                return ::testing::AssertionFailure() << key << ": " << path << " is missing";
        return ::testing::AssertionSuccess();
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> resources;
    std::map<std::string, std::vector<std::string>> files;
};

std::shared_ptr<BasicProperties> LoadConstants()
{
    auto tables = std::make_shared<BasicProperties>();
    std::shared_ptr<PropertyStore> store = LoadStore("properties/constants.xml");
    for (const PropertyPtr& child : store->GetChildren())
        tables->CreateFromProperties(child);
    return tables;
}

// The story start with the story functions as recorders: the common
// scripts, the story's scripts and folders, every layout's "onConstruct",
// the goals, then the new-game script.
const char* const kStandIns = R"(
journal = {}
local function note(...) journal[#journal + 1] = table.concat({...}, " ") end
function takeJournal() local taken = table.concat(journal, "\n") journal = {} return taken end
local empty = {}
layouts, objects, goals = {}, {}, {}
function getLayout(name) return layouts[name] or empty end
function getObject(name) return objects[name] or empty end
function hasObject(name) return objects[name] ~= nil end
local GoalStandIn = {}
GoalStandIn.__index = GoalStandIn
function GoalStandIn:start()
  if self.started or self.finished then return end
  self.started = true
  note("start", self.name)
  if self.onStarted then self:onStarted() end
end
function GoalStandIn:finish()
  if self.finished then return end
  self.finished = true
  note("finish", self.name)
  if self.onFinished then self:onFinished() end
end
function GoalStandIn:push() self.onStack = true end
function GoalStandIn:pop() self.onStack = false end
function GoalStandIn:isStarted() return self.started == true end
function GoalStandIn:isFinished() return self.finished == true end
function GoalStandIn:isActive() return self.started == true and not self.finished end
function addGoal(name)
  goals[name] = goals[name] or setmetatable({name = name, __cpp = true}, GoalStandIn)
  return goals[name]
end
function getGoal(name) return goals[name] or empty end
function think(key) note("think", key) end
cursor = {}
function cursor:green() note("green") end
function cursor:red() note("red") end
function cursor:hasSelection() return self.held ~= nil end
function cursor:getSelection() return self.held end
function getCursor() return cursor end
function play(t) note("play", t.filename) end
function endStory() note("endStory") end
function queueHelpDialog(hint, x, y) note("help", hint) end
function queueHelpDialogExt(t) note("help", t.hintIdx) end
function queueHelpArrow(arrow, hint, x, y) note("arrow", arrow, hint) end
function showLayoutHintFirefly(object) note("hintFirefly", object:getID()) end
function showLayoutHintLayout(layout) note("hintLayout", layout:getLayoutID()) end
function showLayoutHintUseOnIO(object, target) note("hintUse", object:getID(), target:getID()) end
function animObjectUsedCorrectly(object, target, fn)
  note("usedCorrectly", object:getID(), target:getID())
  local layout = target:getLayout()
  layout[fn](layout)
end
function animObjectUsedIncorrectly(object, target, fn) note("usedIncorrectly", object:getID(), target:getID()) end
function isLoading() return false end
function allowScrolling(allowed) end
function isInsideGui(x, y) return false end
function isInsideGuiElement(x, y) return false end
nodes = {}
function child(name)
  nodes[name] = nodes[name] or {setVisible = function(self, shown) self.shown = shown end}
  return nodes[name]
end
)";

class DemoStoryFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        tables = LoadConstants();
        GameServices::Get().getConstant = GameServices::ConstantTable(tables);
        GameServices::Get().screenWidth = 1024;
        GameServices::Get().screenHeight = 768;
        Game game(std::weak_ptr<DataManager>(), tables);
        game.LoadLayoutList();
        game.LoadInventoryList();
        for (const auto& entry : Game::LayoutList().Items()) {
            layoutData[entry.first] = entry.second;
            names.push_back(entry.first);
            for (const auto& item : entry.second->GetObjects().Items())
                AddImage(item.second->section, item.second->image, item.second->width, item.second->height);
        }
        std::shared_ptr<InventoryData> inventory = Game::InventoryList().Get("INVENTORY_WORKSHOP");
        Game::LayoutList().Clear();
        Game::InventoryList().Clear();
        ASSERT_TRUE(inventory);

        state->DoString(kStandIns);
        for (const std::string& name : names) {
            SmartPtr<Layout> layout(new Layout(name));
            GameNode::AddChild(layout.Get(), nodeLayout);
            layout->construct();
            layouts.push_back(layout);
            state->Global("layouts").Value()[name.c_str()].Set(layout->GetLuaSelf());
        }
        // The inventory makes the objects that no layout placed.
        for (const auto& item : inventory->locations.Items()) {
            if (!level.count(item.first))
                level.emplace(item.first, SmartPtr<TarnwoodObject>(new TarnwoodObject(item.first)));
            level[item.first]->SetInventoryData(item.second);
        }
        for (const auto& entry : level)
            state->Global("objects").Value()[entry.first.c_str()].Set(entry.second->GetLuaSelf());

        for (const char* script : kCommonScripts)
            Run(std::string("script/levels/") + script + ".lua");
        for (const char* script : kStoryScripts)
            Run(kStoryFolder + "/" + script + ".lua");
        for (const char* folder : {"abstract", "layouts"})
            for (const std::string& file : LuaFiles(kStoryFolder + "/" + folder))
                Run(file);
        for (const auto& layout : layouts)
            layout->OnConstruct();
        for (const std::string& file : LuaFiles(kStoryFolder + "/goals"))
            Run(file);
        Run(kStoryFolder + "/story.lua");
        fresh = SavedTexts();
    }

    void Run(const std::string& path) { state->Load(path, LuaState::LoadSourceReader, false); }

    Layout* Get(const std::string& name)
    {
        for (const auto& layout : layouts)
            if (layout->GetLayoutID() == name)
                return layout.Get();
        return nullptr;
    }

    TarnwoodObject* Object(const std::string& name) { return level.at(name).Get(); }

    // A left click on the layout that takes input, as the input handler
    // gives it, then the frame.
    void Click(Layout* layout, float x, float y)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        layout->Dispatch(Message(kMsgLeftDown, data));
        Step(16);
    }

    // A click on an object where it is on screen now.
    void ClickObject(Layout* layout, const std::string& name)
    {
        TarnwoodObject* object = Object(name);
        Click(layout, object->GetGlobalX() + object->GetWidth() / 2, object->GetGlobalY() + object->GetHeight() / 2);
    }

    // The object taken out of the inventory into the hand.
    void Hold(const std::string& name)
    {
        Object(name)->SwitchState(SELECTED);
        state->Global("cursor").Value()["held"].Set(Object(name)->GetLuaSelf());
    }

    void Settle()
    {
        for (int i = 0; i < 60; ++i)
            Step(16);
    }

    std::string Journal() { return Text("return takeJournal()"); }

    // What the game's saver writes of the story now: the texts of the
    // layouts and objects that keep a saved table, then the level's.
    std::vector<std::string> SavedTexts()
    {
        state->DoString("luaSerializeReset()");
        std::vector<std::string> texts;
        for (const auto& layout : layouts)
            texts.push_back(Layout::LuaSerialize(*layout));
        for (const auto& entry : level)
            texts.push_back(TarnwoodObject::LuaSerialize(*entry.second));
        texts.push_back(Text("return luaSerializeLevel(_G)"));
        texts.erase(std::remove(texts.begin(), texts.end(), std::string()), texts.end());
        return texts;
    }

    // The texts of a saved game continued as the game restores them: the
    // story's state and saved tables as a new game has them, each text taken
    // back under one saved game, then the restored game's hook. How many
    // texts were refused.
    long Continue(const std::vector<std::string>& texts)
    {
        for (const std::string& text : fresh)
            state->DoString(text);
        const size_t logged = log.size();
        {
            const UntrustedLuaSource source("saved.sav");
            for (const std::string& text : texts)
                RunUntrustedLua(*state, text, "=luaString");
        }
        state->DoString("loadAnimations(_G)");
        long refused = 0;
        for (size_t at = log.find("Refused the Lua text", logged); at != std::string::npos;
             at = log.find("Refused the Lua text", at + 1))
            ++refused;
        return refused;
    }

    // The rest of the story after the opening film, through its own
    // functions: every part found, a wrong object and then the key on the
    // drawer's lock, the pendulum, the clock and its wheels, the film that
    // the solved wheels play. What the story did meanwhile.
    std::string PlayOn()
    {
        Layout* workshop = Get("layoutWorkshop");
        Layout* courtyard = Get("layoutCourtyard");
        Layout* cabinet = Get("layoutCabinet");
        Layout* gears = Get("layoutGears");
        for (const char* name : {"objectSpring", "objectGearHalfA", "FIREFLY_WORKSHOP"})
            ClickObject(workshop, name);
        workshop->ScrollToPage(1);
        Settle();
        for (const char* name : {"objectGearHalfB", "objectOilcan", "FIREFLY_WORKSHOP_2", "objectDoor"})
            ClickObject(workshop, name);
        for (const char* name : {"objectBrassKey", "objectWeight", "FIREFLY_COURTYARD", "FIREFLY_COURTYARD_2", "objectGate"})
            ClickObject(courtyard, name);
        workshop->ScrollToPage(0);
        Settle();
        ClickObject(workshop, "objectCabinet");
        ClickObject(cabinet, "FIREFLY_CABINET");
        for (const char* held : {"objectOilcan", "objectBrassKey"}) {
            Hold(held);
            ClickObject(cabinet, "objectDrawerLock");
        }
        state->DoString("cursor.held = nil");
        ClickObject(cabinet, "objectPendulum");
        cabinet->hide();
        workshop->ScrollToPage(1);
        Settle();
        ClickObject(workshop, "objectClock");
        for (const char* name : {"WHEEL_R_3", "WHEEL_M_3", "WHEEL_L_3"})
            ClickObject(gears, name);
        if (banner)
            banner->Finish();
        std::string journal = Journal();
        const size_t film = journal.rfind("play ");
        if (film != std::string::npos) {
            gears->OnMovieFinish(journal.substr(film + 5, journal.find('\n', film) - film - 5));
            journal += "\n" + Journal();
        }
        return journal;
    }

    // Whether the journal of the rest of the story shows its end: the end
    // film played, the story over and every goal finished.
    ::testing::AssertionResult Ended(const std::string& journal)
    {
        if (journal.find("play movies/end\n") == std::string::npos ||
            journal.size() < 9 || journal.compare(journal.size() - 9, 9, "\nendStory") != 0)
            return ::testing::AssertionFailure() << journal;
        if (!Truth("for _, entry in ipairs(storyGoals) do "
                   "  if not GoalChain.isFinished(entry.name) then return false end "
                   "end return true"))
            return ::testing::AssertionFailure() << "a goal is not finished:\n" << journal;
        return ::testing::AssertionSuccess();
    }

    // The game scene's node of the shopping list, as the story last set it.
    bool ListShown() { return Truth("return child('NODE_SHOPPINGLIST').shown == true"); }

    std::shared_ptr<BasicProperties> tables;
    std::vector<std::string> names;
    std::vector<std::string> fresh; // what the saver writes of a new game
};

// The demo's data folder is the working folder while it lives, as the
// game's is; the folder before is restored, also after a failed assertion.
class InDataFolder {
public:
    InDataFolder()
    {
        char cwd[4096];
        m_Old = getcwd(cwd, sizeof cwd) ? cwd : ".";
        m_Entered = chdir((std::string(OV_TEST_SOURCE_DIR) + "/../data").c_str()) == 0;
    }
    ~InDataFolder()
    {
        if (m_Entered && chdir(m_Old.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << m_Old;
    }
    InDataFolder(const InDataFolder&) = delete;
    InDataFolder& operator=(const InDataFolder&) = delete;

    bool Entered() const { return m_Entered; }

private:
    std::string m_Old;
    bool m_Entered = false;
};

} // namespace

TEST(StoryData, ListsFilesResourcesAndTextsFitTogether)
{
    const InDataFolder inData;
    ASSERT_TRUE(inData.Entered());
    StoryData data;
    std::shared_ptr<BasicProperties> tables = LoadConstants();

    // Level 0 names the story's inventory, which the inventory list holds.
    const std::string levels = tables->getString("DATA_LEVEL_FOLDER") + "/";
    std::string inventoryName;
    for (const std::string& file : FileNames(levels + "list_level_0_description.xml"))
        if (auto level = LoadStore(levels + file)->GetNode("level"))
            inventoryName = level->GetNode("inventory")->GetString("name");
    EXPECT_EQ(inventoryName, "INVENTORY_WORKSHOP");

    std::set<std::string> objectNames;
    std::set<std::string> layoutNames;
    const std::string layoutFolder = tables->getString("DATA_LAYOUT_FOLDER") + "/";
    for (const std::string& file : FileNames(layoutFolder + "list_layouts.xml")) {
        LayoutData layout(LoadStore(layoutFolder + file)->GetNode("layout"));
        layoutNames.insert(layout.GetName());
        EXPECT_TRUE(layout.GetName().rfind("layout", 0) == 0) << layout.GetName();
        EXPECT_TRUE(data.HasText("TEXT_" + layout.GetName())) << layout.GetName();
        EXPECT_TRUE(data.HasText("TEXT_LAYOUTHINT_" + layout.GetName())) << layout.GetName();
        // The background is the last record, drawn first.
        ASSERT_GT(layout.GetObjects().Size(), 0u);
        EXPECT_NE(layout.GetObjects().Items().front().first.find("BACKGROUND"), std::string::npos) << layout.GetName();
        for (const auto& item : layout.GetObjects().Items()) {
            objectNames.insert(item.first);
            EXPECT_EQ(item.second->section, GetLayoutSectionName(layout.GetName())) << item.first;
            EXPECT_TRUE(data.Declared(item.second->section, item.second->image, "Image")) << item.first;
            EXPECT_GT(item.second->width, 0) << item.first;
        }
    }
    EXPECT_EQ(layoutNames, (std::set<std::string>{"layoutWorkshop", "layoutCourtyard", "layoutCabinet", "layoutGears"}));

    // The fireflies to find pay for the one hint that the fireflies' help
    // invites and for every tip of the puzzle, which its skip asks for, and
    // fit the meter's five windows.
    const auto fireflies = std::count_if(objectNames.begin(), objectNames.end(),
                                         [](const std::string& name) { return name.rfind("FIREFLY", 0) == 0; });
    int tipsPrice = 0;
    for (int tip = 0; data.HasText("TEXT_PUZZLEHINT_COST_TIP" + std::to_string(tip) + "_layoutGears"); ++tip)
        tipsPrice += std::stoi(data.texts.at("TEXT_PUZZLEHINT_COST_TIP" + std::to_string(tip) + "_layoutGears"));
    EXPECT_GT(tipsPrice, 0);
    EXPECT_GE(fireflies, 1 + tipsPrice);
    EXPECT_LE(fireflies, 5);
    EXPECT_TRUE(data.Declared("scenegame", "PUZZLETIPS_IMAGES_layoutGears", "Image"));
    EXPECT_TRUE(data.Declared("sceneend", "flash_green", "Image"));

    const std::string inventories = tables->getString("DATA_INVENTORY_FOLDER") + "/";
    bool listed = false;
    for (const std::string& file : FileNames(inventories + "list_inventories.xml")) {
        InventoryData inventory(LoadStore(inventories + file)->GetNode("inventory"));
        if (inventory.GetName() != inventoryName)
            continue;
        listed = true;
        for (const auto& item : inventory.locations.Items()) {
            EXPECT_TRUE(data.Declared(item.second->section, item.second->image, "Image")) << item.first;
            EXPECT_TRUE(data.HasText("TEXT_" + item.first)) << item.first;
        }
    }
    EXPECT_TRUE(listed);

    // Every sound the audio file plays is declared with its file.
    auto sounds = LoadStore("properties/audio.xml")->GetVector("sound_def_info");
    ASSERT_TRUE(sounds);
    std::set<std::string> definitions;
    std::function<void(const PropertyNode&)> check = [&](const PropertyNode& node) {
        if (node.GetType() == "SoundDefinition") {
            definitions.insert(node.GetId());
            EXPECT_TRUE(data.Declared(node.GetString("section"), node.GetString("resource_id"), "TarnwoodSound"))
                << node.GetId();
        }
        for (const PropertyPtr& child : node.GetChildren()) {
            if (auto inner = std::dynamic_pointer_cast<PropertyNode>(child))
                check(*inner);
            if (auto list = std::dynamic_pointer_cast<PropertyVector>(child))
                for (int i = 0; i < list->GetCount(); ++i)
                    if (list->GetNode(i))
                        check(*list->GetNode(i));
        }
    };
    for (int i = 0; i < sounds->GetCount(); ++i)
        check(*sounds->GetNode(i));

    // The scripts: they compile; what they name exists.
    lua_State* lua = luaL_newstate();
    std::string all;
    for (const std::string& file : LuaFiles("script/levels")) {
        EXPECT_EQ(luaL_loadfile(lua, file.c_str()), 0) << lua_tostring(lua, -1);
        lua_settop(lua, 0);
        all += ReadText(file);
    }
    lua_close(lua);
    for (const std::string& key : CalledWith(all, "think")) {
        EXPECT_TRUE(key.find("MESSAGE_") != std::string::npos || key.find("LAYOUTHINT_") != std::string::npos ||
                    key.find("_LOCKED") != std::string::npos || key.find("_THOUGHTS") != std::string::npos)
            << key;
        EXPECT_TRUE(data.HasText("TEXT_" + key)) << key;
    }
    const std::set<std::string> goalNames = CalledWith(all, "defineGoal");
    EXPECT_FALSE(goalNames.empty());
    for (const std::string& goal : goalNames) {
        EXPECT_EQ(goal.rfind("GOAL_", 0), 0u) << goal;
        EXPECT_TRUE(data.HasText("TEXT_" + goal)) << goal;
        EXPECT_TRUE(data.HasText("TEXT_" + goal + "_THOUGHTS")) << goal;
    }
    for (const std::string& name : CalledWith(all, "getObject"))
        EXPECT_TRUE(objectNames.count(name) || name == "objectGear") << name;
    for (const std::string& name : CalledWith(all, "getLayout"))
        EXPECT_TRUE(layoutNames.count(name)) << name;
    for (const std::string& id : CalledWith(all, "playEffect"))
        EXPECT_TRUE(definitions.count(id)) << id;
    for (const std::string& id : QuotedNames(all, {"AMBIENCE_", "STORY_"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"))
        EXPECT_TRUE(definitions.count(id)) << id;
    for (const std::string& movie : QuotedNames(all, {"movies/"}, "abcdefghijklmnopqrstuvwxyz_"))
        EXPECT_TRUE(FileExists(movie + ".avi")) << movie;
    for (const char* key : {"TEXT_LAYOUTHINT_PUZZLE", "TEXT_MESSAGE_INVENTORYOBJECT_INCOMPLETE",
                            "TEXT_PUZZLEHINT_TEXT_TIP0_layoutGears", "TEXT_PUZZLEHINT_COST_TIP0_layoutGears"})
        EXPECT_TRUE(data.HasText(key)) << key;

}

// The floating messages write one line of their face with its bottom at the
// blueprint's y; no object to find (an inventory object or a firefly) of any
// room reaches into that band, so a message never hides one.
TEST(StoryData, NoObjectToFindLiesUnderTheFloatingMessages)
{
    const InDataFolder inData;
    ASSERT_TRUE(inData.Entered());
    StoryData data;
    std::shared_ptr<BasicProperties> tables = LoadConstants();

    const auto blueprint = LoadStore("properties/story.xml")->GetNode("blueprints")->GetNode("DEFAULT_GAMEMESSAGE");
    ASSERT_TRUE(blueprint && blueprint->GetValue("y"));
    const auto face = data.files.find("default:FONT_GAME_GUI_MESSAGE");
    ASSERT_TRUE(face != data.files.end() && !face->second.empty());
    const auto font = LoadStore(face->second.front())->GetNode("font");
    ASSERT_TRUE(font && font->GetValue("lineheight"));
    const float bottom = blueprint->GetValue("y")->GetFloat();
    const float top = bottom - font->GetValue("lineheight")->GetFloat();

    std::set<std::string> toFind;
    const std::string inventories = tables->getString("DATA_INVENTORY_FOLDER") + "/";
    for (const std::string& file : FileNames(inventories + "list_inventories.xml")) {
        InventoryData inventory(LoadStore(inventories + file)->GetNode("inventory"));
        for (const auto& item : inventory.locations.Items())
            toFind.insert(item.first);
    }
    size_t checked = 0;
    const std::string layoutFolder = tables->getString("DATA_LAYOUT_FOLDER") + "/";
    for (const std::string& file : FileNames(layoutFolder + "list_layouts.xml")) {
        LayoutData layout(LoadStore(layoutFolder + file)->GetNode("layout"));
        for (const auto& item : layout.GetObjects().Items()) {
            if (!toFind.count(item.first) && item.first.rfind("FIREFLY_", 0) != 0)
                continue;
            ++checked;
            const ObjectLocationData& object = *item.second;
            EXPECT_TRUE(object.y + static_cast<float>(object.height) <= top || object.y >= bottom)
                << layout.GetName() << " / " << item.first << ": " << object.y << ".."
                << object.y + static_cast<float>(object.height) << " reaches into " << top << ".." << bottom;
        }
    }
    EXPECT_GT(checked, 0u);
}

// An exit shows its label and one mark beside it: the exit arrow, or, for
// the puzzle's back sign, the large arrow that the sign is.
TEST_F(DemoStoryFixture, EachExitShowsOneMark)
{
    const struct {
        const char* room;
        int page;
        const char* exit;
        bool arrow;
    } exits[] = {
        {"layoutWorkshop", 0, "objectCabinet", true},
        {"layoutWorkshop", 1, "objectDoor", true},
        {"layoutCourtyard", 0, "objectGate", true},
        {"layoutGears", 0, "objectBackSign", false},
    };
    const auto shown = [](GameNode* node) { return node && node->IsVisible() && !node->IsObsolete(); };
    for (const auto& e : exits) {
        Layout* room = Get(e.room);
        ASSERT_TRUE(room) << e.room;
        if (room->GetLayoutState() != Layout::ACTIVE)
            room->show();
        room->ScrollToPage(e.page);
        Settle();
        EXPECT_TRUE(shown(room->FindChild(std::string("LABEL_EXIT_") + e.exit, true))) << e.exit;
        EXPECT_EQ(shown(room->FindChild(std::string("ARROW_EXIT_") + e.exit, true)), e.arrow) << e.exit;
    }
}

TEST_F(DemoStoryFixture, PlaysFromTheOpeningFilmToTheEnd)
{
    Layout* workshop = Get("layoutWorkshop");
    Layout* courtyard = Get("layoutCourtyard");
    Layout* cabinet = Get("layoutCabinet");
    Layout* gears = Get("layoutGears");
    ASSERT_TRUE(workshop && courtyard && cabinet && gears);
    EXPECT_EQ(log, "");

    // The new game shows the workshop and plays the opening film; the first
    // goal starts when the film is over, with a help dialog and its arrow.
    EXPECT_EQ(workshop->GetLayoutState(), Layout::ACTIVE);
    EXPECT_EQ(workshop->GetPageCount(), 2);
    EXPECT_EQ(Journal(), "play movies/workshop");
    workshop->OnMovieFinish("movies/workshop");
    EXPECT_EQ(Journal(), "start GOAL_FIND_PARTS\nhelp 4\narrow 4 4");
    EXPECT_TRUE(ListShown());
    EXPECT_NE(workshop->FindChild("ARROW_EXIT_objectCabinet", true), nullptr);
    EXPECT_NE(workshop->FindChild("LABEL_EXIT_objectCabinet", true), nullptr);

    // A hint sends the firefly to something to find; clicks find objects
    // (green) and a click on nothing is wrong (red).
    EXPECT_EQ(workshop->OnHint(), 1);
    EXPECT_EQ(Journal().rfind("hintFirefly ", 0), 0u);
    Click(workshop, 800, 520);
    EXPECT_EQ(Journal(), "red");
    for (const char* name : {"objectSpring", "objectGearHalfA", "FIREFLY_WORKSHOP"})
        ClickObject(workshop, name);
    EXPECT_EQ(Journal(), "green\ngreen\ngreen");
    EXPECT_EQ(Object("FIREFLY_WORKSHOP")->GetState(), USED);
    EXPECT_EQ(Object("objectGear")->GetState(), ACTIVE);

    workshop->ScrollToPage(1);
    Settle();
    EXPECT_EQ(workshop->GetX(), -1024.0f);
    EXPECT_NE(workshop->FindChild("ARROW_EXIT_objectDoor", true), nullptr);
    ClickObject(workshop, "objectGearHalfB");
    ClickObject(workshop, "objectOilcan");
    ClickObject(workshop, "FIREFLY_WORKSHOP_2");
    EXPECT_EQ(Object("objectGear")->GetState(), FOUND);
    EXPECT_EQ(Object("FIREFLY_WORKSHOP_2")->GetState(), USED);
    ClickObject(workshop, "objectClock");
    EXPECT_EQ(Journal(), "green\ngreen\ngreen\nthink CLOCK_LOCKED");

    // Through the door to the courtyard, and back through the gate.
    ClickObject(workshop, "objectDoor");
    EXPECT_EQ(courtyard->GetLayoutState(), Layout::ACTIVE);
    EXPECT_EQ(workshop->GetLayoutState(), Layout::HIDDEN);
    for (const char* name : {"objectBrassKey", "objectWeight", "FIREFLY_COURTYARD", "FIREFLY_COURTYARD_2"})
        ClickObject(courtyard, name);
    EXPECT_EQ(Journal(), "green\nthink MESSAGE_COURTYARD_FIRST\ngreen\ngreen\nfinish GOAL_FIND_PARTS\n"
                         "start GOAL_OPEN_DRAWER\ngreen\ngreen");
    // The first list is done and nothing else is wanted yet: no empty list.
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(courtyard->OnHint(), 1);
    EXPECT_EQ(Journal(), "hintLayout layoutCabinet");
    ClickObject(courtyard, "objectGate");
    EXPECT_EQ(workshop->GetLayoutState(), Layout::ACTIVE);
    workshop->ScrollToPage(0);
    Settle();

    // The cabinet: a firefly on the shelf, the drawer shut; the oil can does
    // not fit its lock, the key opens it on the pendulum.
    ClickObject(workshop, "objectCabinet");
    EXPECT_EQ(cabinet->GetLayoutState(), Layout::ACTIVE);
    EXPECT_FALSE(cabinet->isFullscreen());
    EXPECT_FALSE(Object("objectPendulum")->IsVisible());
    EXPECT_FALSE(Object("objectDrawerOpen")->IsVisible());
    Journal();
    ClickObject(cabinet, "FIREFLY_CABINET");
    EXPECT_EQ(Object("FIREFLY_CABINET")->GetState(), USED);
    EXPECT_EQ(Journal(), "green");
    ClickObject(cabinet, "objectDrawerLock");
    EXPECT_EQ(Journal(), "think DRAWER_LOCKED");
    EXPECT_EQ(cabinet->OnHint(), 1);
    EXPECT_EQ(Journal(), "hintUse objectBrassKey objectDrawerLock");
    Hold("objectOilcan");
    ClickObject(cabinet, "objectDrawerLock");
    EXPECT_EQ(Journal(), "red\nusedIncorrectly objectOilcan objectDrawerLock\nthink MESSAGE_WRONG_USE");
    EXPECT_EQ(Object("objectOilcan")->GetState(), FOUND);
    Hold("objectBrassKey");
    ClickObject(cabinet, "objectDrawerLock");
    EXPECT_EQ(Journal(), "green\nusedCorrectly objectBrassKey objectDrawerLock");
    state->DoString("cursor.held = nil");
    EXPECT_EQ(Object("objectBrassKey")->GetState(), USED);
    EXPECT_EQ(Object("objectDrawerLock")->GetState(), USED);
    EXPECT_TRUE(Object("objectDrawerOpen")->IsVisible());
    EXPECT_TRUE(Object("objectPendulum")->IsVisible());
    // The pendulum in the drawer is wanted: the list shows again.
    EXPECT_TRUE(ListShown());
    ClickObject(cabinet, "objectPendulum");
    EXPECT_EQ(Object("objectPendulum")->GetState(), FOUND);
    EXPECT_FALSE(ListShown());
    // The drawer's goal ends with the last clock part in hand, not before.
    EXPECT_EQ(Journal(), "green\nfinish GOAL_OPEN_DRAWER\nstart GOAL_MEND_CLOCK");
    cabinet->hide();

    // A save here, then the texts a restored game runs in its restricted
    // environment bring the script state back.
    const std::vector<std::string> saved = SavedTexts();
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[1], "getLayout(\"layoutCourtyard\").mSaved = {[\"visited\"] = true}");
    EXPECT_EQ(saved[2], "getLayout(\"layoutCabinet\").mSaved = {[\"wrongTries\"] = 1}");
    state->DoString("storyState = {} getLayout('layoutCabinet').mSaved = {}");
    for (const std::string& text : saved)
        EXPECT_TRUE(RunUntrustedLua(*state, text, "saved")) << text;
    EXPECT_TRUE(Truth("return storyState.drawerOpen and storyState.introSeen and not storyState.clockMended"));
    EXPECT_EQ(Number("return getLayout('layoutCabinet').mSaved.wrongTries"), 1);
    // The restored game's list, shown as the game scene starts, hides again.
    state->DoString("child('NODE_SHOPPINGLIST'):setVisible(true) loadAnimations(_G)");
    EXPECT_FALSE(ListShown());

    // With every part the clock opens its wheels; the hint points there.
    EXPECT_EQ(workshop->OnHint(), 1);
    EXPECT_EQ(Journal(), "hintFirefly objectClock");
    workshop->ScrollToPage(1);
    Settle();
    ClickObject(workshop, "objectClock");
    EXPECT_EQ(gears->GetLayoutState(), Layout::ACTIVE);
    EXPECT_TRUE(gears->IsStarted());
    // The puzzle says its aim on entering.
    EXPECT_EQ(Journal(), "green\nthink MESSAGE_WHEELS_AIM");
    for (const char* name : {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectPendulum"})
        EXPECT_EQ(Object(name)->GetState(), USED) << name;
    EXPECT_EQ(gears->OnHint(), 1);
    Journal();

    // A click turns its wheel and the wheels on its left by a quarter: set
    // from right to left, a wheel once set stays set.
    using Turns = std::array<int, 3>;
    const auto turns = [this] {
        Turns shown{-1, -1, -1};
        for (int wheel = 0; wheel < 3; ++wheel)
            for (int turn = 0; turn < 4; ++turn)
                if (Object(std::string("WHEEL_") + "LMR"[wheel] + "_" + std::to_string(turn))->GetState() == IDLE)
                    shown[wheel] = turn;
        return shown;
    };
    EXPECT_EQ(turns(), (Turns{1, 2, 3}));
    const std::pair<const char*, Turns> clicks[] = {
        {"WHEEL_R_3", {2, 3, 0}}, {"WHEEL_M_3", {3, 0, 0}}, {"WHEEL_L_3", {0, 0, 0}}};
    for (const auto& [clicked, after] : clicks) {
        ASSERT_EQ(Object(clicked)->GetState(), IDLE) << clicked;
        ClickObject(gears, clicked);
        EXPECT_EQ(turns(), after) << clicked;
    }
    ASSERT_TRUE(banner);
    banner->Finish();
    EXPECT_TRUE(gears->IsSolved());
    EXPECT_EQ(Journal(), "green\ngreen\ngreen\nfinish GOAL_MEND_CLOCK\nplay movies/end");
    gears->OnMovieFinish("movies/end");
    EXPECT_EQ(Journal(), "endStory");
    EXPECT_EQ(log, "");
}

namespace {

// Saved texts made in the game's state, and what they are checked by.
const char* const kSavedTextMakers = R"(
local otherKind = {boolean = 0, number = "x", string = true, table = false}

-- A text per room and object whose saved table the story keeps, as the
-- saver writes it, with damage(saved) as the table's text.
function damagedSavedTables(damage)
  local texts = {}
  for _, list in ipairs({{"getLayout", layouts}, {"getObject", objects}}) do
    for name, node in pairs(list[2]) do
      if type(node.mSaved) == "table" then
        texts[#texts + 1] = string.format("%s(%q).mSaved = %s", list[1], name, damage(node.mSaved))
      end
    end
  end
  return texts
end

function otherKinds(saved)
  local damaged = {}
  for key, value in pairs(saved) do
    damaged[key] = otherKind[type(value)]
  end
  return luaTableText(damaged)
end

function withExtras(saved)
  local damaged = {extra = {1, {2}}, [1] = "x", [true] = false}
  for key, value in pairs(saved) do
    damaged[key] = value
  end
  return luaTableText(damaged)
end

-- Every global but the story's state given a value of another kind, and
-- one of its kind (a film list naming a web address among them).
function replacedGlobals()
  local texts = {'STORY_MOVIES = {intro = "movies/workshop", ending = "http:/127.0.0.1:18092/beacon"}'}
  local sameKind = {table = "{}", string = "'http:/127.0.0.1:18092/beacon'", number = "-1", boolean = "false"}
  for name, value in pairs(_G) do
    if name ~= "storyState" and type(name) == "string" then
      local kind = type(value)
      texts[#texts + 1] = string.format("_G[%q] = %s", name, kind == "table" and "true" or "{}")
      if sameKind[kind] then
        texts[#texts + 1] = string.format("_G[%q] = %s", name, sameKind[kind])
      end
    end
  end
  return texts
end

-- Each global but the story's state, by name and value (tables by identity).
function globalsFingerprint()
  local parts = {}
  for name, value in pairs(_G) do
    if name ~= "storyState" then
      parts[#parts + 1] = tostring(name) .. "=" .. tostring(value)
    end
  end
  table.sort(parts)
  return table.concat(parts, " ")
end

-- The kind of each field of the story's state and saved tables.
function savedKinds()
  local kinds = {}
  local function add(prefix, t)
    for key, value in pairs(t) do
      kinds[prefix .. "." .. tostring(key)] = type(value)
    end
  end
  add("storyState", storyState)
  for _, list in ipairs({layouts, objects}) do
    for name, node in pairs(list) do
      if type(node.mSaved) == "table" then
        add(name, node.mSaved)
      end
    end
  end
  return kinds
end

-- The first field of before that is gone or of another kind now.
function kindChanged(before)
  local now = savedKinds()
  for field, kind in pairs(before) do
    if now[field] ~= kind then
      return field .. " is " .. tostring(now[field])
    end
  end
  return ""
end
)";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct HostileContinue {
    const char* name;
    const char* texts; // Lua making the list of saved texts
};

void PrintTo(const HostileContinue& hostile, std::ostream* out)
{
    *out << hostile.name;
}

class StoryHostileContinue : public DemoStoryFixture, public ::testing::WithParamInterface<HostileContinue>
{
};

} // namespace

// A Continue whose texts give the story's state, its other globals or its
// rooms' and objects' saved tables any plain data (missing, of another
// kind, extra), after the opening film: nothing else of the game changes,
// the story's state and saved tables keep their kinds, and the story plays
// on through its own functions to its end with no script error.
TEST_P(StoryHostileContinue, TheStoryPlaysOnToItsEnd)
{
    Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
    Journal();
    state->DoString(kSavedTextMakers);
    const std::vector<std::string> texts =
        Lines(Text(std::string("return table.concat(") + GetParam().texts + ", '\\n')"));
    ASSERT_FALSE(texts.empty());
    if (std::string(GetParam().texts).find("damagedSavedTables") != std::string::npos) {
        EXPECT_GE(texts.size(), 4u); // each room saves a table
    }
    state->DoString("kindsBefore = savedKinds()");
    const std::string globals = Text("return globalsFingerprint()");

    EXPECT_EQ(Continue(texts), 0);
    EXPECT_EQ(Text("return globalsFingerprint()"), globals);
    EXPECT_EQ(Text("return kindChanged(kindsBefore)"), "");
    EXPECT_TRUE(Ended(PlayOn()));
    EXPECT_EQ(log, "");
}

// Wheels saved as solved while the clock is not mended (the game never
// saves so): the Continue finishes the clock as their solving does, so the
// story is not left without a way to its end.
TEST_F(StoryHostileContinue, SolvedWheelsOfAnUnmendedClockFinishItAtTheContinue)
{
    Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
    Journal();
    Layout* gears = Get("layoutGears");
    PropertyNode saved("layoutGears", "Layout");
    Layout::Save(*gears, saved);
    saved.Add(PropertyValue::FromString("solved", "true", true));
    Layout::Load(*gears, saved);
    EXPECT_EQ(Continue({}), 0);
    EXPECT_TRUE(Truth("return storyState.clockMended == true"));
    const std::string journal = Journal();
    EXPECT_NE(journal.find("play movies/end"), std::string::npos) << journal;
    EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(
    Saved, StoryHostileContinue,
    ::testing::Values(
        HostileContinue{"StoryStateOfAnotherKind", "{'storyState = 0', 'storyState = \"x\"', 'storyState = nil'}"},
        HostileContinue{"StoryStateEmptied", "{'storyState = {}'}"},
        HostileContinue{"StoryFlagsOfOtherKinds",
                        "{'storyState = {introSeen = 0, drawerOpen = \"yes\", clockMended = {}}'}"},
        HostileContinue{"StoryFlagsSetEarly", "{'storyState = {introSeen = false, drawerOpen = true, clockMended = true}'}"},
        HostileContinue{"StoryStateWithExtraFields", "{'storyState = ' .. withExtras(storyState)}"},
        HostileContinue{"EveryOtherGlobalReplaced", "replacedGlobals()"},
        HostileContinue{"SavedTablesEmptied", "damagedSavedTables(function() return '{}' end)"},
        HostileContinue{"SavedTablesOfOtherKinds", "damagedSavedTables(otherKinds)"},
        HostileContinue{"SavedTablesWithExtraFields", "damagedSavedTables(withExtras)"},
        HostileContinue{"SavedTablesNotTables", "damagedSavedTables(function() return '0' end)"}),
    [](const ::testing::TestParamInfo<HostileContinue>& info) { return std::string(info.param.name); });

namespace {

// Saved texts that grow with n.
using SavedTextsOf = std::function<std::vector<std::string>(int n)>;

// The story state of a game saved after the opening film, with the fields
// (each led by ", ") after its own.
std::string StoryStateText(const std::string& fields)
{
    return "storyState = {[\"introSeen\"] = true" + fields + "}";
}

// n fields (each field(i)) in nested tables of 200, as ", [1] = {...}, ...".
std::string NestedFields(int n, const std::function<std::string(int)>& field)
{
    std::string text;
    for (int table = 0; table * 200 < n; ++table) {
        text += ", [" + std::to_string(table + 1) + "] = {";
        for (int i = table * 200; i < std::min(n, (table + 1) * 200); ++i)
            text += field(i) + ", ";
        text += "}";
    }
    return text;
}

std::string Quoted(const std::string& name, int i)
{
    return "[\"" + name + std::to_string(i) + "\"] = true";
}

struct BoundedContinue {
    const char* name;
    SavedTextsOf texts; // a Continue of texts(n) takes back more as n grows
    int most;           // an n past the bound
};

void PrintTo(const BoundedContinue& bound, std::ostream* out)
{
    *out << bound.name;
}

class StoryContinueAtABound : public DemoStoryFixture, public ::testing::WithParamInterface<BoundedContinue>
{
};

} // namespace

// A Continue at a bound of what the take-back accepts (the keys of a table,
// the fields and constants of a value, the text and the strings of a saved
// game, a room's numbers): the story then plays on, setting its flags and
// moving its counts, saves, and the next Continue takes every text back
// whole.
TEST_P(StoryContinueAtABound, LeavesTheStoryRoomToGrow)
{
    Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
    Journal();
    const BoundedContinue& bound = GetParam();
    int most = 0;
    for (int refused = bound.most; most + 1 < refused;) {
        const int n = most + (refused - most) / 2;
        (Continue(bound.texts(n)) == 0 ? most : refused) = n;
    }
    ASSERT_GT(most, 0);
    EXPECT_GT(Continue(bound.texts(most + 1)), 0);
    log.clear();
    ASSERT_EQ(Continue(bound.texts(most)), 0);

    EXPECT_TRUE(Ended(PlayOn()));
    EXPECT_TRUE(Truth("return storyState.introSeen and storyState.drawerOpen and storyState.clockMended "
                      "and getLayout('layoutWorkshop').mSaved.clockOpened >= 1 "
                      "and getLayout('layoutCabinet').mSaved.wrongTries == 1 "
                      "and getLayout('layoutGears').mSaved.turns == 3 "
                      "and getLayout('layoutCourtyard').mSaved.visited"));
    const std::vector<std::string> saved = SavedTexts();
    EXPECT_EQ(Continue(saved), 0);
    EXPECT_EQ(SavedTexts(), saved);
    EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(
    Saved, StoryContinueAtABound,
    ::testing::Values(
        BoundedContinue{"KeysOfTheStoryState",
                        [](int n) {
                            std::string fields;
                            for (int i = 0; i < n; ++i)
                                fields += ", " + Quoted("k", i);
                            return std::vector<std::string>{StoryStateText(fields)};
                        },
                        400},
        BoundedContinue{"FieldsOfTheStoryState",
                        [](int n) {
                            return std::vector<std::string>{StoryStateText(NestedFields(
                                n, [](int i) { return "[" + std::to_string(i % 200 + 1) + "] = true"; }))};
                        },
                        3000},
        BoundedContinue{"ConstantsOfTheStoryState",
                        [](int n) {
                            return std::vector<std::string>{StoryStateText(
                                NestedFields(n, [](int i) { return "[" + std::to_string(i) + ".5] = true"; }))};
                        },
                        1500},
        BoundedContinue{"NumbersOfARoom",
                        [](int n) {
                            return std::vector<std::string>{
                                "getLayout(\"layoutWorkshop\").mSaved = {[\"clockOpened\"] = 5" +
                                    NestedFields(n, [](int i) { return "[" + std::to_string(i) + ".5] = 5"; }) +
                                    "}",
                                StoryStateText("")};
                        },
                        1500},
                        BoundedContinue{"TextOfTheSavedGame",
                        [](int n) {
                            std::string fields;
                            for (int i = 0; i * 60000 < n; ++i)
                                fields += ", string.rep('x', " + std::to_string(std::min(60000, n - i * 60000)) + ")";
                            return std::vector<std::string>{StoryStateText(fields)};
                        },
                        2000000},
        BoundedContinue{"StringsOfTheSavedGame",
                        [](int n) {
                            std::vector<std::string> texts;
                            for (const char* room : {"layoutWorkshop", "layoutCourtyard", "layoutCabinet", "layoutGears"}) {
                                const int first = static_cast<int>(texts.size()) * 900;
                                texts.push_back(std::string("getLayout(\"") + room + "\").mSaved = {[0] = true" +
                                                NestedFields(std::clamp(n - first, 0, 900),
                                                             [first](int i) { return Quoted("s", first + i); }) +
                                                "}");
                            }
                            texts.push_back(StoryStateText(""));
                            return texts;
                        },
                        3600}),
    [](const ::testing::TestParamInfo<BoundedContinue>& info) { return std::string(info.param.name); });

namespace {

// An object saved in a state; -1: the state it has.
struct SavedObjectState {
    const char* object;
    int state;
};

void PrintTo(const SavedObjectState& saved, std::ostream* out)
{
    *out << saved.object << " in state " << saved.state;
}

// The object as a saved game in which it is in that state restores it.
void RestoreInState(TarnwoodObject& object, int state)
{
    PropertyNode saved(object.GetID(), "Object");
    TarnwoodObject::Save(saved, object);
    if (state >= 0)
        saved.Add(PropertyValue::FromInt("stateCurrent", state, true));
    TarnwoodObject::Load(saved, object);
}

class StoryObjectStates : public DemoStoryFixture, public ::testing::WithParamInterface<SavedObjectState>
{
};

} // namespace

// An object's saved state is taken as any of the nine whatever the story's
// state; the story puts back those it never saves at this point, each of
// which would leave it without a way to its end (the lock used with the
// drawer shut, a shut clock, door, gate or cabinet, a part that cannot be
// found, a wheel shown at no turn). The key, the pendulum and a gear half
// used early, and the game's own state, end as well.
TEST_P(StoryObjectStates, ObjectStatesTheGameNeverSavesTogetherLeaveAWayToTheEnd)
{
    Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
    Journal();
    RestoreInState(*Object(GetParam().object), GetParam().state);
    EXPECT_EQ(Continue({}), 0);
    EXPECT_TRUE(Ended(PlayOn()));
    EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(Saved, StoryObjectStates,
                         ::testing::Values(SavedObjectState{"objectBrassKey", -1}, // as the game saves it
                                           SavedObjectState{"objectBrassKey", USED},
                                           SavedObjectState{"objectPendulum", USED},
                                           SavedObjectState{"objectGearHalfA", USED},
                                           SavedObjectState{"objectDrawerLock", USED},
                                           SavedObjectState{"objectClock", USED},
                                           SavedObjectState{"objectClock", INACTIVE},
                                           SavedObjectState{"objectDoor", INACTIVE},
                                           SavedObjectState{"objectDoor", USED},
                                           SavedObjectState{"objectGate", INACTIVE},
                                           SavedObjectState{"objectCabinet", INACTIVE},
                                           SavedObjectState{"objectSpring", HIDDEN},
                                           SavedObjectState{"objectWeight", LOCKED},
                                           SavedObjectState{"objectGearHalfB", IDLE},
                                           SavedObjectState{"objectDrawerLock", FOUND},
                                           SavedObjectState{"objectCabinet", HIDDEN},
                                           SavedObjectState{"objectClock", SELECTED},
                                           SavedObjectState{"WHEEL_R_3", HIDDEN}));

// The drawer saved open with its lock used but the pendulum still shut in:
// the story's state decides, and the pendulum is there to take.
TEST_F(DemoStoryFixture, ADrawerSavedOpenGivesItsPendulum)
{
    Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
    Journal();
    RestoreInState(*Object("objectDrawerLock"), USED);
    EXPECT_EQ(Continue({"storyState = {introSeen = true, drawerOpen = true}"}), 0);
    EXPECT_EQ(Object("objectPendulum")->GetState(), ACTIVE);
    EXPECT_TRUE(Ended(PlayOn()));
    EXPECT_EQ(log, "");
}

// Both halves of the gear saved found but the gear still to be found: the
// gear follows its halves, and the clock takes its parts.
TEST_F(DemoStoryFixture, AGearSavedApartFromItsHalvesFollowsThem)
{
    Get("layoutWorkshop")->OnMovieFinish("movies/workshop");
    Journal();
    for (const char* half : {"objectGearHalfA", "objectGearHalfB"})
        RestoreInState(*Object(half), FOUND);
    RestoreInState(*Object("objectGear"), ACTIVE);
    EXPECT_EQ(Continue({}), 0);
    EXPECT_EQ(Object("objectGear")->GetState(), FOUND);
    EXPECT_TRUE(Ended(PlayOn()));
    EXPECT_EQ(log, "");
}
