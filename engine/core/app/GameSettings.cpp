#include "engine/core/app/GameSettings.h"

#include "engine/core/base/FileUtils.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

void Store(const LuaTableEntry& field, const SettingValue& value)
{
    switch (value.type) {
    case SettingValue::kBoolean: field.SetBool(value.boolean); break;
    case SettingValue::kNumber: field.SetFloat(value.number); break;
    case SettingValue::kString: field.SetString(value.text); break;
    }
}

} // namespace

void LoadLuaTableFromRegistry(eSettingsRoot root, const LuaVar& table, const std::string& keyPath,
                              const SettingKinds& kinds)
{
    if (!table.IsTable())
        return;
    for (const auto& entry : ReadSettingsValues(root, keyPath)) {
        const auto kind = kinds.find(entry.first);
        SettingValue value;
        if (kind == kinds.end() || !ParseSettingValue(entry.second, value) || value.type != kind->second)
            continue;
        if (value.type == SettingValue::kNumber) {
            // A volume, as the game writes it.
            if (!std::isfinite(value.number))
                continue;
            value.number = std::clamp(value.number, 0.0, 1.0);
        }
        Store(table.FieldKey(entry.first), value);
    }
}

bool SaveLuaTableToRegistry(const LuaVar& table, const std::string& keyPath)
{
    if (!table.IsTable()) {
        NoteWriteFailure(SettingsFilePath(kSettingsUser, keyPath), "the game holds no settings to write");
        return false;
    }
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
    return WriteSettingsValues(keyPath, named);
}

GameSettings::GameSettings(const std::shared_ptr<LuaState>& lua, const std::string& applicationName)
    : m_Table(lua ? lua->NewTable() : LuaVar())
    , m_KeyPath("Software\\Vellumark\\Games\\" + applicationName)
{
    const struct {
        const char* name;
        SettingValue value;
        bool kept;
    } defaults[] = {
        {"fullscreen", SettingValue::Boolean(true), true},
        {"usehints", SettingValue::Boolean(true), true},
        {"customcursors", SettingValue::Boolean(true), true},
        {"soundvolume", SettingValue::Number(1.0), true},
        {"musicvolume", SettingValue::Number(1.0), true},
        {"onlinescores", SettingValue::Boolean(true), true},
        {"showmoregames", SettingValue::Boolean(true), false},
        {"moregamesurl", SettingValue::String(""), false},
        {"shutdowncorrect", SettingValue::Boolean(true), true},
    };
    const LuaTableEntry skip = m_Table.Field("volatile");
    skip.SetNewTable();
    for (const auto& setting : defaults) {
        Store(m_Table.Field(setting.name), setting.value);
        skip[setting.name].SetBool(!setting.kept);
        DefineSetting(setting.name, setting.value.type);
    }
    skip["volatile"].SetBool(true);
}

GameSettings::~GameSettings() = default;

void GameSettings::Load()
{
    LoadLuaTableFromRegistry(kSettingsMachine, m_Table, m_KeyPath, m_Kinds);
    LoadLuaTableFromRegistry(kSettingsUser, m_Table, m_KeyPath, m_Kinds);
    if (IsShutdownCorrect()) {
        // Stays false in the store unless this run shuts down cleanly.
        SetShutdownCorrect(false);
        Save();
    } else {
        SetFullscreen(false);
    }
}

bool GameSettings::Save()
{
    return SaveLuaTableToRegistry(m_Table, m_KeyPath);
}

void GameSettings::OnMessage(const Message& message)
{
    if (message.id != kMsgFullscreenChanged)
        return;
    const auto* fullscreen = message.PayloadAs<TemplateMessageData<bool>>();
    if (!fullscreen)
        return;
    SetFullscreen(fullscreen->value);
    ClearLastWriteFailure();
    if (!Save() && m_SaveFailed)
        m_SaveFailed();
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

void GameSettings::DefineSetting(const std::string& name, SettingValue::eType type)
{
    m_Kinds[name] = type;
}

} // namespace Ov2
