#include "engine/core/app/GameSettings.h"

#include "engine/core/base/Cipher.h"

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
        case SettingValue::kNumber: field.SetFloat(value.number); break;
        case SettingValue::kString: field.SetString(value.text); break;
        }
    }
}

void SaveLuaTableToRegistry(const LuaVar& table, const std::string& keyPath)
{
    if (!table.IsTable())
        return;
    const LuaVar skip = table.Get("volatile");
    SettingsValues values;
    for (LuaTableIterator it = table.Begin(); it != table.End(); ++it) {
        if (!it.key.IsString() && !it.key.IsNumber())
            continue;
        const std::string name = it.key.ToString();
        if (skip.IsTable() && skip.FieldKey(name).ToBool())
            continue;
        const LuaVar& v = it.value;
        if (v.IsBoolean())
            values.emplace_back(name, FormatSettingValue(SettingValue::Boolean(v.ToBool())));
        else if (v.IsNumber())
            values.emplace_back(name, FormatSettingValue(SettingValue::Number(v.ToNumber())));
        else if (v.IsString())
            values.emplace_back(name, FormatSettingValue(SettingValue::String(v.ToString())));
    }
    WriteSettingsValues(keyPath, values);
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
