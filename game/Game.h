#pragma once
// The game layer's top object: the running level, the story it belongs to,
// the game state driven by events, and the program-wide data lists read at
// start-up.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "game/InventoryData.h"
#include "game/Level.h"
#include "game/MapList.h"
#include "game/ObjectLocationData.h"

#include <memory>
#include <string>
#include <vector>

namespace Ov2 {
class BasicProperties;
class DataManager;
} // namespace Ov2

class Event;

class Game : public Ov2::BaseObject
{
public:
    enum State
    {
        kNoLevel = 0,
        kModelBuilt = 1,
        kViewsBuilt = 2,
        kRunning = 3
    };

    // Reads folder names from the String table and applies set-ups through
    // the data manager; both are held weakly and may be missing.
    Game(const std::weak_ptr<Ov2::DataManager>& dataManager, const std::weak_ptr<Ov2::BasicProperties>& tables);
    ~Game() override;

    static std::shared_ptr<Game> GetInstance() { return s_Instance; }
    // Also fills the game services' level members (or empties them).
    static void SetInstance(const std::shared_ptr<Game>& instance);
    // The level the Game holds; null when there is none.
    static Level* GetCurrentLevel() { return s_CurrentLevel; }

    // Makes the level of that entry of the level list current; an index
    // outside the list makes no level and logs.
    void CreateLevel(int index);
    void ReleaseLevel();
    // The level's state in the current player's saved game named by the
    // story index; nothing without a level. The file is judged by what the
    // level as taken (Level::Take) saves (PlayerManager::
    // JudgeRestoredSaveGame), before the level runs on
    // (Level::FinishRestore).
    void LoadGame();
    // False when the saved game could not be written (noted:
    // NoteWriteFailure); true when written or when there is nothing to save.
    bool SaveGame();
    // The story has ended: deletes the current player's saved game of it.
    // Nothing of the story is left to save then, so a failed save of it no
    // longer counts; a saved game that stays (noted: NoteWriteFailure) is a
    // failed save, and the result is false.
    bool DeleteSaveGame();
    // The last save of a story failed, and no later save of one succeeded
    // nor was that story's saved game deleted at its end.
    bool IsSaveFailed() const { return saveFailed; }
    std::shared_ptr<Level> GetLevel() const { return level; }
    void OnEvent(Event& event);

    void LoadLevelList();
    void LoadInventoryList();
    void LoadLayoutList();
    // Appends the texts of the vector "filenames" of the property file.
    void ReadFileNames(const std::string& path, std::vector<std::string>& out) const;

    int GetState() const { return state; }
    int GetStoryIndex() const { return storyIndex; }
    bool GetLastLevelEnded() const { return lastLevelEnded; }

    // The program-wide lists.
    static Ov2::OvVector<std::shared_ptr<LevelData>>& LevelList();
    static MapList<std::shared_ptr<InventoryData>>& InventoryList();
    static MapList<std::shared_ptr<LayoutData>>& LayoutList();

private:
    std::string FolderText(const std::string& key) const;
    std::shared_ptr<Ov2::PropertyNode> LoadProperties(const std::string& path) const;

    static std::shared_ptr<Game> s_Instance;
    static Level* s_CurrentLevel;

    int storyIndex = -1;
    std::shared_ptr<Level> level;
    int state = kNoLevel;
    bool lastLevelEnded = false;
    bool saveFailed = false;
    std::weak_ptr<Ov2::DataManager> m_DataManager;
    std::weak_ptr<Ov2::BasicProperties> m_Tables;
};
