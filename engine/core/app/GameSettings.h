// The player's settings: one Lua table that scripts read and change
// directly, loaded from the settings store at start-up and written back at
// shut-down and whenever the full-screen mode changes.
#pragma once

#include "engine/core/base/MessageSender.h"
#include "engine/core/base/Settings.h"
#include "engine/script/LuaVar.h"

#include <memory>
#include <string>

namespace Ov2 {

class GameSettings : public iMessageListener {
public:
    // The settings of the named application, with the defaults set.
    GameSettings(const std::shared_ptr<LuaState>& lua, const std::string& applicationName);
    ~GameSettings() override;

    // Machine-wide values first, then the user's, which win; then the
    // start-up marker: a previous run that did not shut down cleanly makes
    // this run start windowed.
    void Load();
    void Save();

    // Message 514 (full screen changed): stores the new mode and saves.
    void OnMessage(const Message& message) override;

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
    // The key of enciphered files: the setting "cipherkey" (not saved; set
    // by hand in the machine's or the user's file) when it is a text that is
    // not empty, else the built-in key.
    std::string GetCipherKey() const;

    // The table scripts see as "ovx.settings".
    const LuaVar& GetTable() const { return m_Table; }
    // "Software\Vellumark\Games\" and the application's name.
    const std::string& GetKeyPath() const { return m_KeyPath; }

protected:
    LuaVar m_Table;

private:
    std::string m_KeyPath;
};

// Reads the values of a key into the table, replacing what was there; a
// missing key changes nothing.
void LoadLuaTableFromRegistry(eSettingsRoot root, const LuaVar& table, const std::string& keyPath);
// Writes the table's booleans, numbers and strings under the user's key,
// except the keys that its sub-table "volatile" marks true.
void SaveLuaTableToRegistry(const LuaVar& table, const std::string& keyPath);

} // namespace Ov2
