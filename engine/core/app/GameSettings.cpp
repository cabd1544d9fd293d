#include "engine/core/app/GameSettings.h"

#include "engine/core/base/Cipher.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

void LoadLuaTableFromRegistry(eSettingsRoot root, const LuaVar& table, const std::string& keyPath)
{
    if (!table.IsTable())
        return;
    for (const auto& entry : ReadSettingsValues(root, keyPath)) {
        SettingValue value;
        if (!ParseSettingValue(entry.second, value))
            continue;
        const LuaTableEntry field = table.FieldKey(entry.first);
        switch (value.type) {
        case SettingValue::kBoolean: field.SetBool(value.boolean); break;
        case SettingValue::kNumber:
            // The game writes finite numbers only.
            if (std::isfinite(value.number))
                field.SetFloat(value.number);
            break;
        case SettingValue::kString: field.SetString(value.text); break;
        }
    }
}

void SaveLuaTableToRegistry(const LuaVar& table, const std::string& keyPath)
{
    if (!table.IsTable())
        return;
    const LuaVar skip = table.Get("volatile");
    // The keys that "volatile" names come first: they are written before any
    // other when the file has no room for all.
    SettingsValues named;
    SettingsValues values;
    for (LuaTableIterator it = table.Begin(); it != table.End(); ++it) {
        if (!it.key.IsString() && !it.key.IsNumber())
            continue;
        const std::string name = it.key.ToString();
        const LuaVar mark = skip.IsTable() ? skip.Get(name) : LuaVar();
        const bool listed = !mark.IsNil();
        if (listed && mark.ToBool())
            continue;
        SettingsValues& into = listed ? named : values;
        const LuaVar& v = it.value;
        if (v.IsBoolean())
            into.emplace_back(name, FormatSettingValue(SettingValue::Boolean(v.ToBool())));
        else if (v.IsNumber())
            into.emplace_back(name, FormatSettingValue(SettingValue::Number(v.ToNumber())));
        else if (v.IsString())
            into.emplace_back(name, FormatSettingValue(SettingValue::String(v.ToString())));
    }
    named.insert(named.end(), values.begin(), values.end());
    WriteSettingsValues(keyPath, named);
}

GameSettings::GameSettings(const std::shared_ptr<LuaState>& lua, const std::string& applicationName)
    : m_Table(lua ? lua->NewTable() : LuaVar())
    , m_KeyPath("Software\\Vellumark\\Games\\" + applicationName)
{
    const LuaVar& t = m_Table;
    t.Field("fullscreen").SetBool(true);
    t.Field("usehints").SetBool(true);
    t.Field("customcursors").SetBool(true);
    t.Field("soundvolume").SetFloat(1.0);
    t.Field("musicvolume").SetFloat(1.0);
    t.Field("onlinescores").SetBool(true);
    t.Field("showmoregames").SetBool(true);
    t.Field("moregamesurl").SetString("");
    t.Field("shutdowncorrect").SetBool(true);
    t.Field("cipherkey").SetString(GetDefaultCipherKey());
    const LuaTableEntry skip = t.Field("volatile");
    skip.SetNewTable();
    for (const char* kept :
         {"fullscreen", "usehints", "customcursors", "soundvolume", "musicvolume", "onlinescores", "shutdowncorrect"})
        skip[kept].SetBool(false);
    for (const char* dropped : {"showmoregames", "moregamesurl", "cipherkey", "volatile"})
        skip[dropped].SetBool(true);
}

GameSettings::~GameSettings() = default;

void GameSettings::Load()
{
    LoadLuaTableFromRegistry(kSettingsMachine, m_Table, m_KeyPath);
    LoadLuaTableFromRegistry(kSettingsUser, m_Table, m_KeyPath);
    // Volumes are fractions, as the game writes them.
    for (const char* volume : {"soundvolume", "musicvolume"}) {
        const LuaTableEntry field = m_Table.Field(volume);
        const double value = m_Table.Get(volume).ToNumber();
        field.SetFloat(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0);
    }
    if (IsShutdownCorrect()) {
        // Stays false in the store unless this run shuts down cleanly.
        SetShutdownCorrect(false);
        Save();
    } else {
        SetFullscreen(false);
    }
}

void GameSettings::Save()
{
    SaveLuaTableToRegistry(m_Table, m_KeyPath);
}

void GameSettings::OnMessage(const Message& message)
{
    if (message.id != kMsgFullscreenChanged)
        return;
    const auto* fullscreen = message.PayloadAs<TemplateMessageData<bool>>();
    if (!fullscreen)
        return;
    SetFullscreen(fullscreen->value);
    Save();
}

bool GameSettings::IsFullscreen() const { return m_Table.Get("fullscreen").ToBool(); }
void GameSettings::SetFullscreen(bool fullscreen) { m_Table.Field("fullscreen").SetBool(fullscreen); }
bool GameSettings::UsesCustomCursors() const { return m_Table.Get("customcursors").ToBool(); }
float GameSettings::GetMusicVolume() const { return static_cast<float>(m_Table.Get("musicvolume").ToNumber()); }
void GameSettings::SetMusicVolume(float volume) { m_Table.Field("musicvolume").SetFloat(volume); }
float GameSettings::GetSoundVolume() const { return static_cast<float>(m_Table.Get("soundvolume").ToNumber()); }
void GameSettings::SetSoundVolume(float volume) { m_Table.Field("soundvolume").SetFloat(volume); }
bool GameSettings::IsShutdownCorrect() const { return m_Table.Get("shutdowncorrect").ToBool(); }
void GameSettings::SetShutdownCorrect(bool correct) { m_Table.Field("shutdowncorrect").SetBool(correct); }
bool GameSettings::IsShowMoreGames() const { return m_Table.Get("showmoregames").ToBool(); }
std::string GameSettings::GetMoreGamesUrl() const { return m_Table.Get("moregamesurl").ToString(); }

std::string GameSettings::GetCipherKey() const
{
    const LuaVar key = m_Table.Get("cipherkey");
    if (key.IsString() && !key.ToString().empty())
        return key.ToString();
    return GetDefaultCipherKey();
}

} // namespace Ov2
