/*
 * Runs the game layer's top object. It owns the current level and keeps a static pointer to it
 * that the GameServices hooks read. It also drives a small state machine from game events and
 * forwards them as level events. CreateLevel builds a level from an entry of the program-wide
 * level list, and ReleaseLevel drops it. LoadGame, SaveGame and DeleteSaveGame move the level's
 * state through the current player's saved game named by the story index. At start-up,
 * LoadLevelList, LoadInventoryList and LoadLayoutList fill the static lists from property files
 * whose folders come from the string table.
 */
#include "game/Game.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/app/Application.h"
#include "engine/platform/Log.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/PropertyStore.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/GameServices.h"
#include "game/Goal.h"
#include "game/InventoryBase.h"
#include "game/Inventory.h"
#include "game/InventoryBaseView.h"
#include "game/ShoppingList.h"
#include "game/TooltipLabel.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"
#include "game/UntrustedLua.h"

#include <cerrno>

namespace {
// The current level's inventory or shopping list; null without either.
const InventoryBase* CurrentModel(InventoryModel which)
{
    // Reads the static pointer, so it follows whichever level SetInstance, CreateLevel or
    // ReleaseLevel last made current.
    const Level* level = Game::GetCurrentLevel();
    if (!level)
        return nullptr;
    if (which == InventoryModel::Inventory)
        return level->inventory.get();
    // Any value other than Inventory selects the shopping list.
    return level->shoppingList.get();
}
} // namespace

std::shared_ptr<Game> Game::s_Instance;
// Kept apart from s_Instance so that the capture-less service lambdas can reach it; it stays valid
// only while the owning Game's level member holds the level.
Level* Game::s_CurrentLevel = nullptr;

Game::Game(const std::weak_ptr<Ov2::DataManager>& dataManager, const std::weak_ptr<Ov2::BasicProperties>& tables)
    : m_DataManager(dataManager), m_Tables(tables)
{
}

Game::~Game()
{
    // Clears the pointer only when it still names this Game's level, so destroying a Game that is
    // no longer current leaves another Game's level in place.
    if (s_CurrentLevel == level.get())
        s_CurrentLevel = nullptr;
}

void Game::SetInstance(const std::shared_ptr<Game>& instance)
{
    s_Instance = instance;
    // The current level follows the new instance, so replacing the instance also switches which
    // level the services see.
    s_CurrentLevel = instance ? instance->level.get() : nullptr;
    GameServices& services = GameServices::Get();
    // With no instance every level hook is emptied, so a caller finds them unset rather than bound
    // to a level that is gone.
    if (!instance) {
        services.findObject = nullptr;
        services.addObject = nullptr;
        services.isLoading = nullptr;
        services.removeSparkle = nullptr;
        services.cancelHintSparkle = nullptr;
        services.notifyGoal = nullptr;
        services.getLayoutData = nullptr;
        services.getSlotSprite = nullptr;
        services.getSlotCountLabel = nullptr;
        services.getGoals = nullptr;
        services.getViewRoot = nullptr;
        services.getViewScrollOffset = nullptr;
        services.objectAtPoint = nullptr;
        services.setupObjectLabel = nullptr;
        return;
    }
    // The hooks capture nothing and read s_CurrentLevel on each call, so they follow later
    // CreateLevel and ReleaseLevel calls without being set again.
    services.findObject = [](const std::string& id) -> TarnwoodObject* {
        return s_CurrentLevel ? s_CurrentLevel->GetObject(id) : nullptr;
    };
    services.addObject = [](const Ov2::SmartPtr<TarnwoodObject>& object) {
        // A null object or a missing level is ignored; the object is keyed by its own ID.
        if (s_CurrentLevel && object)
            s_CurrentLevel->objects.Add(object->GetID(), object);
    };
    services.isLoading = [] { return s_CurrentLevel && s_CurrentLevel->loading; };
    // These two are bound straight to Level's static functions and do not go through
    // s_CurrentLevel here.
    services.removeSparkle = &Level::RemoveSparkle;
    services.cancelHintSparkle = &Level::CancelHintSparkle;
    services.notifyGoal = [](const std::string& name) {
        // HasGoal is checked first, so an unknown goal name does nothing.
        if (s_CurrentLevel && s_CurrentLevel->HasGoal(name))
            s_CurrentLevel->GetGoal(name)->Notify();
    };
    services.getLayoutData = [](const std::string& name) { return LayoutList().Get(name); };
    services.getSlotSprite = [](TarnwoodObject& object, InventoryModel which) -> Ov2::Sprite* {
        const InventoryBaseView* view = InventoryBase::ViewHolding(object, which);
        return view ? view->GetSlotObjectSprite(object) : nullptr;
    };
    services.getSlotCountLabel = [](TarnwoodObject& object) -> Ov2::Label* {
        const InventoryBaseView* view = InventoryBase::ViewHolding(object, InventoryModel::Inventory);
        return view ? view->GetSlotCountLabel(object) : nullptr;
    };
    // Builds a snapshot of each goal's IDs and flags in the goals list's order; it is empty
    // without a level.
    services.getGoals = [] {
        std::vector<GoalInfo> goals;
        if (!s_CurrentLevel)
            return goals;
        for (const auto& item : s_CurrentLevel->goals.Items()) {
            const Goal& goal = *item.second;
            goals.push_back({goal.getGoalID(), goal.getStartID(), goal.isStarted(), goal.isFinished(),
                             goal.isNotified()});
        }
        return goals;
    };
    services.getViewRoot = [](InventoryModel which) -> Ov2::GameNode* {
        const InventoryBase* model = CurrentModel(which);
        return model && model->view ? model->view->GetRoot() : nullptr;
    };
    services.getViewScrollOffset = [](InventoryModel which) {
        const InventoryBase* model = CurrentModel(which);
        // Without a model or a view the offset is the origin.
        return model && model->view ? model->view->GetScrollOffset() : Ov2::PointF(0.0f, 0.0f);
    };
    services.objectAtPoint = [](float x, float y, InventoryModel which) -> TarnwoodObject* {
        const InventoryBase* model = CurrentModel(which);
        // A point outside the whole view is rejected before any object is tested.
        if (!model || !model->view || !model->view->HitTest(x, y))
            return nullptr;
        // A closed inventory reports no object even when the point falls on its view.
        if (which == InventoryModel::Inventory && !static_cast<const Inventory*>(model)->IsOpened())
            return nullptr;
        // The first object in list order whose hit test passes wins, so overlapping objects
        // resolve by list order; null entries are skipped.
        for (const auto& item : model->objects.Items())
            if (item.second && model->view->HitTestObject(x, y, *item.second))
                return item.second;
        return nullptr;
    };
    services.setupObjectLabel = [](Ov2::GameNode& label, Ov2::Sprite& slot, const std::string& textKey) {
        // A label node of any other type is only logged and left untouched.
        if (auto* objectLabel = dynamic_cast<ObjectLabel*>(&label)) {
            objectLabel->SetObject(&slot);
            objectLabel->SetTextKey(textKey);
        } else {
            Ov2::LogPrintf("Game: the object label is no ObjectLabel\n");
        }
    };
}

Ov2::OvVector<std::shared_ptr<LevelData>>& Game::LevelList()
{
    // Function-local statics are built on first use, so the lists exist before any Game is made.
    static Ov2::OvVector<std::shared_ptr<LevelData>> list;
    return list;
}

MapList<std::shared_ptr<InventoryData>>& Game::InventoryList()
{
    static MapList<std::shared_ptr<InventoryData>> list;
    return list;
}

MapList<std::shared_ptr<LayoutData>>& Game::LayoutList()
{
    static MapList<std::shared_ptr<LayoutData>> list;
    return list;
}

void Game::CreateLevel(int index)
{
    // Rejects a negative index, an index past the end and an empty entry; in each case the current
    // level and story index stay as they were.
    if (index < 0 || index >= LevelList().Size() || !LevelList()[index]) {
        Ov2::LogPrintf("Game: no level %d in the level list\n", index);
        return;
    }
    // The new level replaces any old one. s_CurrentLevel is set before InitModel, so any service
    // hook reached while the model is built already sees the new level.
    level = std::make_shared<Level>(*LevelList()[index]);
    s_CurrentLevel = level.get();
    level->InitModel();
    storyIndex = index;
    // A new level starts with the flag clear; ReleaseLevel records whether it ended.
    lastLevelEnded = false;
}

void Game::ReleaseLevel()
{
    // The ended flag is taken before the level is dropped, so GetLastLevelEnded still answers
    // after release.
    if (level)
        lastLevelEnded = level->ended;
    // A story index of -1 makes LoadGame, SaveGame and DeleteSaveGame do nothing.
    storyIndex = -1;
    s_CurrentLevel = nullptr;
    level.reset();
}

namespace {

std::shared_ptr<Ov2::PlayerManager> Players()
{
    // Copies the global application pointer so it stays alive for the call; no application means
    // no player manager.
    const std::shared_ptr<Ov2::Application> app = Ov2::gApplication;
    return app ? app->GetPlayerManager() : nullptr;
}

std::string CurrentPlayerName(const std::shared_ptr<Ov2::PlayerManager>& players)
{
    const std::shared_ptr<Ov2::AbstractPlayer> player = players ? players->GetCurrentPlayer() : nullptr;
    // An empty name when there is no manager or no current player.
    return player ? player->GetName() : std::string();
}

} // namespace

void Game::LoadGame()
{
    if (storyIndex == -1 || !level)
        return;
    Ov2::PropertyStore store;
    const std::shared_ptr<Ov2::PlayerManager> players = Players();
    const std::string player = CurrentPlayerName(players);
    // The save is named by the story index; for example, story 2 reads the save named "2".
    const std::string saveName = std::to_string(storyIndex);
    // Even when nothing is read, the level still goes through Take and FinishRestore below, with
    // whatever the store holds.
    const bool read = players && players->LoadSaveGameOfVersion(player, store, saveName);
    {
        // Scoped to the block, so it is in force only while Level::Take reads the store.
        const UntrustedLuaSource source(store.GetPath());
        Level::Take(store, *level);
    }
    // The file is judged by what the level, as taken, saves, before the
    // level runs on: that may end the story, whose end deletes the saved
    // game, keeping a copy of one not the game's own.
    if (read) {
        // A fresh store, so what is judged is only what the taken level writes.
        Ov2::PropertyStore taken;
        Level::Save(taken, *level);
        players->JudgeRestoredSaveGame(player, saveName, taken);
    }
    Level::FinishRestore(*level);
}

bool Game::SaveGame()
{
    // Nothing to save counts as success and leaves saveFailed as it was.
    if (storyIndex == -1 || !level)
        return true;
    Ov2::PropertyStore store;
    Level::Save(store, *level);
    const std::shared_ptr<Ov2::PlayerManager> players = Players();
    // With no player manager the expression is false, so saveFailed clears and true is returned; a
    // successful save also clears an earlier failure.
    saveFailed = players && !players->SaveSaveGame(CurrentPlayerName(players), store, std::to_string(storyIndex));
    return !saveFailed;
}

bool Game::DeleteSaveGame()
{
    const std::shared_ptr<Ov2::PlayerManager> players = Players();
    if (storyIndex == -1 || !players)
        return true;
    const std::string player = CurrentPlayerName(players);
    const std::string saveName = std::to_string(storyIndex);
    // errno is cleared first so that a value left by earlier calls is not blamed on this delete.
    errno = 0;
    const bool deleted = players->DeleteSaveGame(player, saveName);
    // Read at once, before the following calls can change it.
    const int error = errno;
    // One that stays would be offered again at the next Play.
    saveFailed = !deleted && players->SaveGameExists(player, saveName);
    // A failed delete counts only when the file is still there; when errno stayed zero, a generic
    // reason is noted.
    if (saveFailed)
        Ov2::NoteWriteFailure(players->GetSaveGameFile(player, saveName),
                              error ? Ov2::WriteFailureReason(error) : "it could not be deleted");
    return !saveFailed;
}

void Game::OnEvent(Event& event)
{
    // A local copy keeps the level alive for the call, even if handling the event releases the
    // member.
    if (std::shared_ptr<Level> held = level)
        held->OnEvent(event);
    // With no event manager the state still changes, but nothing is posted.
    std::shared_ptr<EventManager> events = EventManager::GetInstance();
    auto post = [&events](int type) {
        if (events)
            events->PostTypedEvent(type, "Game::OnEvent", __FILE__, __LINE__);
    };
    switch (event.GetType()) {
    // The state moves through kModelBuilt, kViewsBuilt and kRunning as the game events arrive;
    // CLEAN and END both return to kNoLevel, but only CLEAN releases the level.
    case EVENT_GAME_INITMODEL:
        state = kModelBuilt;
        post(EVENT_LEVEL_INITMODEL);
        break;
    case EVENT_GAME_INITVIEW:
        state = kViewsBuilt;
        post(EVENT_LEVEL_INITVIEW);
        break;
    case EVENT_GAME_CLEAN:
        state = kNoLevel;
        ReleaseLevel();
        break;
    case EVENT_GAME_START:
        state = kRunning;
        post(EVENT_LEVEL_START);
        break;
    case EVENT_GAME_END:
        state = kNoLevel;
        break;
    case EVENT_STORY_START:
    case EVENT_STORY_END: {
        // Holds the level and, below, the layout so neither is freed while the movie callback
        // runs.
        std::shared_ptr<Level> held = level;
        Layout* layout = held ? held->GetCurrentLayout() : nullptr;
        // Story events without a "name" parameter or without a current layout are ignored.
        if (!layout || !Event::HasParameter(event, "name"))
            break;
        Ov2::SmartPtr<Layout> holdLayout(layout);
        if (event.GetType() == EVENT_STORY_START)
            layout->OnMovieStart(Event::GetParameter(event, "name"));
        else
            layout->OnMovieFinish(Event::GetParameter(event, "name"));
        break;
    }
    default:
        break;
    }
}

std::string Game::FolderText(const std::string& key) const
{
    std::shared_ptr<Ov2::BasicProperties> tables = m_Tables.lock();
    // An expired table yields an empty string.
    return tables ? tables->getString(key) : std::string();
}

std::shared_ptr<Ov2::PropertyNode> Game::LoadProperties(const std::string& path) const
{
    auto store = std::make_shared<Ov2::PropertyStore>(path);
    store->Load();
    // Set-ups apply only while the data manager is alive; otherwise the store is returned as
    // loaded.
    if (std::shared_ptr<Ov2::DataManager> data = m_DataManager.lock())
        store->ApplySetups(*data);
    return store;
}

void Game::ReadFileNames(const std::string& path, std::vector<std::string>& out) const
{
    std::shared_ptr<Ov2::PropertyNode> root = LoadProperties(path);
    // root is never null, because LoadProperties always returns the store it made.
    std::shared_ptr<Ov2::PropertyVector> names = root->GetVector("filenames");
    if (!names)
        return;
    for (const Ov2::PropertyPtr& element : names->GetElements()) {
        // Elements that are not plain values are skipped; out is appended to, never cleared.
        if (auto value = std::dynamic_pointer_cast<Ov2::PropertyValue>(element))
            out.push_back(value->GetString());
    }
}

void Game::LoadLevelList()
{
    // Description files are numbered from 0 upward, and the first missing number ends the loop, so
    // a gap hides every later level.
    const std::string folder = FolderText("DATA_LEVEL_FOLDER") + "/";
    for (int number = 0;; ++number) {
        const std::string description = folder + "list_level_" + std::to_string(number) + "_description.xml";
        // A file counts as present under its own name or with ".!" appended.
        if (!Ov2::FileExists(description) && !Ov2::FileExists(description + ".!"))
            return;
        auto entry = std::make_shared<LevelData>();
        // The entry is pushed before its files are read, so when the list starts empty a level's
        // index equals its number; list_level_3_description.xml becomes entry 3 even if it names
        // no files.
        LevelList().PushBack(entry);
        std::vector<std::string> names;
        ReadFileNames(description, names);
        for (const std::string& name : names)
            entry->Load(LoadProperties(folder + name));
    }
}

namespace {
// Loads each file named by the list file and builds a record from its nodeName child, adding it
// under the record's own name; files without that node are skipped. The loader is passed in
// because LoadProperties is private to Game.
template <class Record>
void LoadDataList(const Game& game, const std::string& folder, const std::string& listFile,
                  const std::string& nodeName, MapList<std::shared_ptr<Record>>& list,
                  const std::function<std::shared_ptr<Ov2::PropertyNode>(const std::string&)>& load)
{
    std::vector<std::string> names;
    game.ReadFileNames(folder + listFile, names);
    for (const std::string& name : names) {
        // Relies on load returning a store; the loaders given below return LoadProperties' result,
        // which is never null.
        std::shared_ptr<Ov2::PropertyNode> node = load(folder + name)->GetNode(nodeName);
        if (!node)
            continue;
        auto record = std::make_shared<Record>(node);
        list.Add(record->GetName(), record);
    }
}
} // namespace

void Game::LoadInventoryList()
{
    // Records come from each listed file's "inventory" node.
    LoadDataList(*this, FolderText("DATA_INVENTORY_FOLDER") + "/", "list_inventories.xml", "inventory",
                 InventoryList(), [this](const std::string& path) { return LoadProperties(path); });
}

void Game::LoadLayoutList()
{
    // Records come from each listed file's "layout" node, and getLayoutData reads this list.
    LoadDataList(*this, FolderText("DATA_LAYOUT_FOLDER") + "/", "list_layouts.xml", "layout", LayoutList(),
                 [this](const std::string& path) { return LoadProperties(path); });
}
