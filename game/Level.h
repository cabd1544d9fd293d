#pragma once
// The running level: its entry of the level list, its rooms and objects.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "game/GoalMessage.h"
#include "game/Layout.h"
#include "game/MapList.h"
#include "game/TarnwoodObject.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Ov2 {
class PropertyNode;
} // namespace Ov2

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
    explicit Level(const LevelData& entry) { inventoryName = entry.inventoryName; }

    // The layout at currentLayoutIndex when it is not suspended, else the
    // first layout that is not (remembered); null when all are suspended.
    Layout* GetCurrentLayout();
    // Tips the player has bought, by puzzle name.
    bool IsTipUnlocked(int tip, const std::string& puzzle) const;
    void UnlockTip(const std::string& puzzle, int tip);
    // Null for an absent name.
    TarnwoodObject* GetObject(const std::string& name) const { return objects.Get(name).Get(); }
    Layout* GetLayout(const std::string& name) const { return layouts.Get(name).Get(); }
    std::shared_ptr<GameMessage> GetGameMessage() const { return gameMessage; }
    std::shared_ptr<GoalMessage> GetGoalMessage() const { return goalMessage; }

    MapList<Ov2::SmartPtr<TarnwoodObject>> objects;
    MapList<Ov2::SmartPtr<Layout>> layouts;
    std::map<std::string, std::set<int>> unlockedTips;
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
    std::shared_ptr<GameMessage> gameMessage = std::make_shared<GameMessage>();
    std::shared_ptr<GoalMessage> goalMessage = std::make_shared<GoalMessage>();
};
