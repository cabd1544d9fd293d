#pragma once
// The running level: its entry of the level list, its rooms, objects and
// goals, the play clocks, sparkles and the frame step.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/scene/Modifier.h"
#include "game/GoalMessage.h"
#include "game/Layout.h"
#include "game/MapList.h"
#include "game/TarnwoodObject.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace Ov2 {
class GameNode;
class ModifierGroup;
class PropertyNode;
} // namespace Ov2

class CursorSelection;
class Event;
class Goal;
class Inventory;
class InventoryController;
class ShoppingList;

// One entry of the level list.
class LevelData : public Ov2::BaseObject
{
public:
    // Takes "level"/"inventory"/"name" of a listed level file when present.
    void Load(const std::shared_ptr<Ov2::PropertyNode>& root);

    std::string inventoryName;
};

class Level : public LevelData
{
public:
    // The firefly meter's places: the fireflies a level holds at most.
    static constexpr int kMaxFlies = 5;

    explicit Level(const LevelData& entry);
    ~Level() override;

    // Builds the rooms of the layout-data list (they add their objects),
    // then the shopping list, the inventory and its controller when the
    // inventory data exists.
    void InitModel();
    void Tick(int ms);
    void OnEvent(Event& event);

    std::shared_ptr<ShoppingList> GetShoppingList() const { return shoppingList; }
    std::shared_ptr<Inventory> GetInventory() const { return inventory; }

    // The layout at currentLayoutIndex when it is not suspended, else the
    // first layout that is not (remembered); null when all are suspended.
    Layout* GetCurrentLayout();
    // Tips the player has bought, by puzzle name.
    bool IsTipUnlocked(int tip, const std::string& puzzle) const;
    void UnlockTip(const std::string& puzzle, int tip);
    // The puzzle's tips: the texts "TEXT_PUZZLEHINT_TEXT_TIP<n>_<puzzle>" of
    // the text table, counted from 0 while they are there and not empty.
    static int TipCount(const std::string& puzzle);
    // Null for an absent name.
    TarnwoodObject* GetObject(const std::string& name) const { return objects.Get(name).Get(); }
    Layout* GetLayout(const std::string& name) const { return layouts.Get(name).Get(); }
    std::shared_ptr<CursorSelection> GetCursorSelection() const { return cursorSelection; }
    std::shared_ptr<GameMessage> GetGameMessage() const { return gameMessage; }
    std::shared_ptr<GoalMessage> GetGoalMessage() const { return goalMessage; }

    // Goals; null for an absent name or position.
    std::shared_ptr<Goal> GetGoalAt(int position) const;
    bool HasGoal(const std::string& name) const { return goals.Contains(name); }
    std::shared_ptr<Goal> GetGoal(const std::string& name) const { return goals.Get(name); }

    // On the current level (false, 0 or null without one).
    static bool IsSingleLayoutActive();
    static int CountFoundObjects();
    static bool IsQueuedForShoppingList(const TarnwoodObject& object);
    static std::shared_ptr<Goal> GetOrCreateGoal(const std::string& name);
    static void RemoveSparkle(const std::string& name);
    // Drops every sparkle effect; every sparkling object sparkles at the next step.
    static void CancelHintSparkle();

    // First node of that name below the sprite.
    static Ov2::GameNode* GetShoppingListNode(Ov2::GameNode* sprite);
    static Ov2::GameNode* GetSparklesNode(Ov2::GameNode* sprite);

    void StartHintSparkle(const std::string& name, int ms);
    // The firefly reached the hint button.
    void OnFireflyCollected();

    // Object animations (LevelAnimation.cpp). Each returns the last step it
    // built (the use feedback its scene group).
    Ov2::ModifierPtr AnimObjectsToShoppingList();
    Ov2::ModifierPtr AnimObjectToInventory(TarnwoodObject* object);
    Ov2::ModifierPtr AnimObjectToHintButton(TarnwoodObject* object);
    std::shared_ptr<Ov2::ModifierGroup> AnimObjectUsedCorrect(TarnwoodObject* object, const std::string& function);
    std::shared_ptr<Ov2::ModifierGroup> AnimObjectUsedIncorrect(TarnwoodObject* object, const std::string& function);
    static Ov2::ModifierPtr AddSparkleParticle(const Ov2::ModifierPtr& parent, Ov2::GameNode* node, int duration,
                                               float x, float y, const std::string& name);
    // The next Tick posts "EVENT_VIEW_UPDATE".
    void RequestViewUpdate() { viewUpdatePending = true; }

    // Saved state.
    static void Save(Ov2::PropertyNode& root, Level& level);
    // Take, then FinishRestore.
    static void Load(const Ov2::PropertyNode& root, Level& level);
    // Takes what of the saved state names the level's own things, a running
    // scroll and a puzzle's steps as saved: what a Save right after does not
    // write as it was read is what the restore left out.
    static void Take(const Ov2::PropertyNode& root, Level& level);
    // Runs on what the save caught running (the layouts' FinishRestore):
    // ends their scrolls and runs the puzzles' steps on, which may play a
    // film or end the story.
    static void FinishRestore(Level& level);

    std::shared_ptr<ShoppingList> shoppingList;
    std::shared_ptr<Inventory> inventory;
    Ov2::SmartPtr<InventoryController> inventoryController;
    // Made by the cursor manager's service; empty without it.
    std::shared_ptr<CursorSelection> cursorSelection;
    std::shared_ptr<GameMessage> gameMessage;
    std::shared_ptr<GoalMessage> goalMessage;
    MapList<Ov2::SmartPtr<TarnwoodObject>> objects;
    MapList<Ov2::SmartPtr<Layout>> layouts;
    MapList<std::shared_ptr<Goal>> goals;
    std::map<std::string, std::set<int>> unlockedTips;
    std::unordered_map<std::string, int> sparkles;
    MapList<Ov2::SmartPtr<TarnwoodObject>> flyQueue;
    bool loading = false;
    bool saving = false;
    bool started = false;
    bool ended = false;
    bool allowScrolling = true;
    bool allowHints = true;
    int currentLayoutIndex = 0;
    int timePlayed = 0;
    int timeGoal = 0;
    int flies = 0;
    bool viewUpdatePending = false;

private:
    void ApplyFireflyRule(TarnwoodObject& object);
    void ApplyInventoryRule(TarnwoodObject& object);
    void CreateViews();
};
