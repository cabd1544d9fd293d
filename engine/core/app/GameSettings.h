// The player's settings: one Lua table that scripts read and change
// directly, loaded from the settings store at start-up and written back at
// shut-down and whenever the full-screen mode changes.
#pragma once

#include "engine/core/base/MessageSender.h"
#include "engine/core/base/Settings.h"
#include "engine/script/LuaVar.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Ov2 {

// The settings that a settings file may set, each with the kind of its
// values. Every number setting is a volume: a fraction from 0 to 1.
using SettingKinds = std::map<std::string, SettingValue::eType>;

class GameSettings : public iMessageListener {
public:
    // The settings of the named application, with the defaults set.
    GameSettings(const std::shared_ptr<LuaState>& lua, const std::string& applicationName);
    ~GameSettings() override;

    // Machine-wide values first, then the user's, which win, each setting
    // only in its kind and a volume within 0 to 1; other values change
    // nothing. A user's file that is not as the game writes it (see
    // Writer) is kept whole at its first write. Then the start-up marker: a
    // previous run that did not shut down cleanly makes this run start
    // windowed.
    void Load();
    // Writes the table's booleans, numbers and strings, except the keys
    // that its sub-table "volatile" marks true, each setting of the game
    // only as a start-up takes it. False when the file could not be written
    // or there is no table (noted: NoteWriteFailure).
    bool Save();
    // What the game writes over the values read from a user's settings
    // file, were no setting changed since they were read at start-up: the
    // table as it was before the user's values, with those it takes of
    // them. It refers to this object.
    SettingsWriter Writer() const;

    // Message 514 (full screen changed): stores the new mode and saves; a
    // failed save calls the handler set for it.
    void OnMessage(const Message& message) override;
    // Called when a save of the settings that nobody asked for fails.
    void SetSaveFailedHandler(std::function<void()> handler) { m_SaveFailed = std::move(handler); }

    bool IsFullscreen() const;
    void SetFullscreen(bool fullscreen);
    bool UsesCustomCursors() const;
    float GetMusicVolume() const;
    void SetMusicVolume(float volume);
    float GetSoundVolume() const;
    void SetSoundVolume(float volume);
    bool IsShutdownCorrect() const;
    void SetShutdownCorrect(bool correct);
    bool IsShowMoreGames() const;
    std::string GetMoreGamesUrl() const;

    // The table scripts see as "ovx.settings".
    const LuaVar& GetTable() const { return m_Table; }
    // "Software\Vellumark\Games\" and the application's name.
    const std::string& GetKeyPath() const { return m_KeyPath; }

protected:
    // Makes a setting of the game's own one that the settings files may set,
    // in values of that kind.
    void DefineSetting(const std::string& name, SettingValue::eType type);

    LuaVar m_Table;

private:
    std::string m_KeyPath;
    SettingKinds m_Kinds;
    // The table before the user's values (defaults and the machine's),
    // kept at Load.
    LuaVar m_StartTable;
    std::function<void()> m_SaveFailed;
};

// Reads the values of a key into the table, replacing what was there, for
// the settings that kinds names and only in their kinds, a volume within 0
// to 1. The key's other values change nothing, nor does a missing key or a
// value that is no table.
void LoadLuaTableFromRegistry(eSettingsRoot root, const LuaVar& table, const std::string& keyPath,
                              const SettingKinds& kinds);
// Writes the table's booleans, numbers and strings under the user's key,
// except the keys that its sub-table "volatile" marks true, a setting kinds
// names only as LoadLuaTableFromRegistry takes it, through
// WriteSettingsValues with writer (a file there that is not the writer's
// own is kept whole first). False when they could not be written or the
// value is no table (noted: NoteWriteFailure).
bool SaveLuaTableToRegistry(const LuaVar& table, const std::string& keyPath, const SettingKinds& kinds = {},
                            const SettingsWriter& writer = {});

} // namespace Ov2
