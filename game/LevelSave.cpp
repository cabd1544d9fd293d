// Level: saved state.
#include "engine/core/base/FileUtils.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaState.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Goal.h"
#include "game/Inventory.h"
#include "game/ShoppingList.h"
#include "game/Level.h"

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Ov2;

namespace {

// Holds a flag of the level raised for as long as it lives, also when an
// error (a Lua error too) unwinds through its scope.
class RaisedFlag {
public:
    explicit RaisedFlag(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~RaisedFlag() { m_Flag = false; }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

private:
    bool& m_Flag;
};

// A method call on the globals table; a missing function calls nothing.
LuaVar CallGlobal(const char* name)
{
    std::shared_ptr<LuaState> state = SceneServices::Get().luaState.lock();
    if (!state || !state->Global(name).IsFunction())
        return LuaVar();
    return state->Global(name).CallMethod();
}

template <class Item, class Write>
void WriteList(PropertyNode& root, const char* id, const char* type, const MapList<Item>& list, Write write)
{
    std::shared_ptr<PropertyVector> vector = root.AddVector(id);
    for (const auto& item : list.Items())
        write(*vector->AddNode(item.first, type), item.second);
}

// Each element of the vector whose id names an item of the list, the first
// one of each id (a damaged file may list an item twice); the others are
// left out.
template <class Item, class Apply>
void ForEachNamed(const PropertyNode& root, const char* id, const MapList<Item>& list, Apply apply)
{
    std::shared_ptr<PropertyVector> vector = root.GetVector(id);
    if (!vector)
        return;
    std::set<std::string> done;
    for (const PropertyPtr& element : vector->GetElements()) {
        auto node = std::dynamic_pointer_cast<PropertyNode>(element);
        if (node && list.Contains(node->GetId()) && done.insert(node->GetId()).second)
            apply(*node, list.Get(node->GetId()));
    }
}

// The tips bought in the level's rooms: the first entry of each room that
// has tips, with the indexes below its count of tips, each once. Any other
// name, index or entry is left out.
void ReadUnlockedTips(const PropertyVector& tips, Level& level)
{
    level.unlockedTips.clear();
    std::set<std::string> done;
    for (const PropertyPtr& element : tips.GetElements()) {
        auto entry = std::dynamic_pointer_cast<PropertyNode>(element);
        const std::string name = entry ? entry->GetString("name") : std::string();
        if (!entry || !entry->GetValue("name") || !level.layouts.Contains(name) || !done.insert(name).second)
            continue;
        const int count = Level::TipCount(name);
        std::shared_ptr<PropertyVector> list = entry->GetVector("indexes");
        if (!list || count == 0)
            continue;
        std::set<int> indexes;
        for (const PropertyPtr& item : list->GetElements()) {
            int index = 0;
            if (auto node = std::dynamic_pointer_cast<PropertyNode>(item);
                node && ReadSavedChoice(*node, "index", index, 0, count - 1))
                indexes.insert(index);
        }
        if (!indexes.empty())
            level.unlockedTips[name] = std::move(indexes);
    }
}

// The rooms a saved game shows, initialised, as the game saves them: one of
// the whole screen first, then the close-ups over it as listed. Of several
// whole-screen rooms the first listed stays; without one, the level's first
// room is shown.
std::vector<Layout*> RoomsToShow(const PropertyNode& root, const Level& level)
{
    std::vector<Layout*> shown;
    Layout* whole = nullptr;
    ForEachNamed(root, "layoutsVisible", level.layouts, [&](const PropertyNode&, const SmartPtr<Layout>& layout) {
        layout->initialize();
        if (!layout->isFullscreen())
            shown.push_back(layout.Get());
        else if (!whole)
            whole = layout.Get();
    });
    if (!whole && !level.layouts.Items().empty()) {
        Layout* first = level.layouts.Items().front().second.Get();
        first->initialize();
        if (first->isFullscreen())
            whole = first;
    }
    if (whole)
        shown.insert(shown.begin(), whole);
    return shown;
}

// Whether a saved cutscene names a film of the game's data as the story
// names its films: in normal form, with the case of the file on disk (the
// file is the name with the ".avi" that Video::Create adds). The story
// knows its films by these names alone. A refused name is logged once.
bool IsFilmOfTheData(const std::string& name)
{
    const std::string file = name + ".avi";
    if (!AcceptDataFileName(file, "Level"))
        return false;
    if (NormalizePath(name) != name || FindFileIgnoringCase(file) != file || !FileExists(file)) {
        LogRefusedName(file, "Level", "it is not a film of the data as the story names it");
        return false;
    }
    return true;
}

void Post(int type)
{
    if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->PostTypedEvent(type, "Level::Load", __FILE__, __LINE__);
}

// What Level::Load restores while the level's loading flag is up: lists,
// rooms, objects, goals and the level's own fields, then the story's
// animations.
void RestoreSavedState(const PropertyNode& root, Level& level)
{
    std::shared_ptr<PropertyNode> shoppingList = root.GetNode("shoppinglist");
    if (shoppingList && level.shoppingList)
        level.shoppingList->Load(*shoppingList);
    std::shared_ptr<PropertyNode> inventory = root.GetNode("inventory");
    if (inventory && level.inventory)
        level.inventory->Load(*inventory);
    const std::vector<Layout*> shown = RoomsToShow(root, level);
    ForEachNamed(root, "layouts", level.layouts,
                 [](const PropertyNode& node, const SmartPtr<Layout>& layout) { Layout::Take(*layout, node); });
    ForEachNamed(root, "objects", level.objects, [](const PropertyNode& node, const SmartPtr<TarnwoodObject>& object) {
        TarnwoodObject::Load(node, *object);
    });
    ForEachNamed(root, "goals", level.goals,
                 [](const PropertyNode& node, const std::shared_ptr<Goal>& goal) { Goal::Load(node, *goal); });
    for (Layout* layout : shown)
        layout->show();

    if (std::shared_ptr<PropertyNode> fields = root.GetNode("level")) {
        // Outside text: only through the restricted runner.
        RunLuaString(fields->GetString("luaString"));
        ReadSavedInt(*fields, "timePlayed", level.timePlayed, 0, INT_MAX);
        ReadSavedInt(*fields, "timeGoal", level.timeGoal, 0, INT_MAX);
        ReadSavedInt(*fields, "flies", level.flies, 0, Level::kMaxFlies);
        ReadSavedBool(*fields, "allowScrolling", level.allowScrolling);
        ReadSavedBool(*fields, "allowHints", level.allowHints);
        ReadSavedBool(*fields, "started", level.started);
        // "ended" is left as it is: an ended level's saved game is deleted,
        // so the game saves only levels that go on.
        if (std::shared_ptr<PropertyVector> tips = fields->GetVector("unlockedTips"))
            ReadUnlockedTips(*tips, level);
    }

    Post(EVENT_GOAL_PLAY);
    Post(EVENT_MESSAGE_CLEAR);
    CallGlobal("loadAnimations");
}

} // namespace

void Level::Save(PropertyNode& root, Level& level)
{
    const GameServices& services = GameServices::Get();
    const RaisedFlag saving(level.saving);
    root.AddValue(PropertyValue::FromString(
        "version", services.getSaveVersion ? services.getSaveVersion() : std::string(), false));
    const std::string cutscene = services.getCutsceneName ? services.getCutsceneName() : std::string();
    if (!cutscene.empty()) {
        std::shared_ptr<PropertyNode> node = root.AddNode("cutscene", "Cutscene");
        node->AddValue(PropertyValue::FromString("cutsceneName", cutscene, true));
        const float volume = services.getCutsceneVolume ? services.getCutsceneVolume() : 1.0f;
        node->AddValue(PropertyValue::FromFloat("cutsceneVolume", volume));
    }
    CallGlobal("luaSerializeReset");
    if (level.shoppingList)
        level.shoppingList->Save(*root.AddNode("shoppinglist", "ShoppingList"));
    if (level.inventory)
        level.inventory->Save(*root.AddNode("inventory", "Inventory"));

    std::shared_ptr<PropertyVector> visible = root.AddVector("layoutsVisible");
    if (GameNode* nodeLayout = Layout::GetNodeLayout())
        for (GameNode* child = nodeLayout->GetFirstChild(); child; child = child->GetNextSibling())
            if (auto* layout = dynamic_cast<Layout*>(child); layout && layout->IsVisible())
                visible->AddNode(layout->GetLayoutID(), "Layout");
    WriteList(root, "layouts", "Layout", level.layouts,
              [](PropertyNode& node, const SmartPtr<Layout>& layout) { Layout::Save(*layout, node); });
    WriteList(root, "objects", "Object", level.objects,
              [](PropertyNode& node, const SmartPtr<TarnwoodObject>& object) { TarnwoodObject::Save(node, *object); });
    WriteList(root, "goals", "Goal", level.goals,
              [](PropertyNode& node, const std::shared_ptr<Goal>& goal) { Goal::Save(node, *goal); });

    std::shared_ptr<PropertyNode> fields = root.AddNode("level", "Level");
    fields->AddValue(PropertyValue::FromString("luaString", CallGlobal("luaSerializeLevel").ToString(), true));
    fields->AddValue(PropertyValue::FromInt("timePlayed", level.timePlayed, true));
    fields->AddValue(PropertyValue::FromInt("timeGoal", level.timeGoal, true));
    fields->AddValue(PropertyValue::FromInt("flies", level.flies, true));
    fields->AddBool("allowScrolling", level.allowScrolling, true);
    fields->AddBool("allowHints", level.allowHints, true);
    fields->AddBool("started", level.started, true);
    fields->AddBool("ended", level.ended, true);
    std::shared_ptr<PropertyVector> tips = fields->AddVector("unlockedTips");
    for (const auto& puzzle : level.unlockedTips) {
        std::shared_ptr<PropertyNode> entry = tips->AddNode("", "Layout");
        entry->AddValue(PropertyValue::FromString("name", puzzle.first, true));
        std::shared_ptr<PropertyVector> indexes = entry->AddVector("indexes");
        for (int index : puzzle.second)
            indexes->AddNode("", "Index")->AddValue(PropertyValue::FromInt("index", index, true));
    }
}

void Level::Load(const PropertyNode& root, Level& level)
{
    Take(root, level);
    FinishRestore(level);
}

void Level::Take(const PropertyNode& root, Level& level)
{
    {
        const RaisedFlag loading(level.loading);
        RestoreSavedState(root, level);
    }
    for (const auto& item : level.layouts.Items())
        if (item.second->GetLayoutState() == Layout::ACTIVE)
            item.second->LoadObjectImages();

    if (std::shared_ptr<PropertyNode> cutscene = root.GetNode("cutscene")) {
        const GameServices& services = GameServices::Get();
        if (cutscene->GetValue("cutsceneName") && cutscene->GetValue("cutsceneVolume") && services.startCutscene &&
            IsFilmOfTheData(cutscene->GetString("cutsceneName"))) {
            // A damaged volume plays the film at full volume.
            float volume = 1.0f;
            ReadSavedFloat(*cutscene, "cutsceneVolume", volume, 0.0f, 1.0f);
            services.startCutscene(cutscene->GetString("cutsceneName"), volume);
        }
    }
}

void Level::FinishRestore(Level& level)
{
    for (const auto& item : level.layouts.Items())
        item.second->FinishRestore();
}
