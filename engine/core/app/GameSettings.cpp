/*
 * Keeps every setting in one live Lua table, with a map of the settings that files may set and
 * their kinds (m_Kinds). Load applies the machine's values, snapshots the table as m_StartTable,
 * then applies the user's values, so the user's win. Save and Writer both pass the table through
 * WrittenSettings, which honours the "volatile" sub-table's marks. The constructor must run its
 * defaults and DefineSetting calls before Load, because values of undefined settings are never
 * taken.
 */
#include "engine/core/app/GameSettings.h"

#include "engine/core/base/FileUtils.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

// Writes the value through the field setter that matches its type.
void Store(const LuaTableEntry& field, const SettingValue& value)
{
    switch (value.type) {
    case SettingValue::kBoolean: field.SetBool(value.boolean); break;
    case SettingValue::kNumber: field.SetFloat(value.number); break;
    case SettingValue::kString: field.SetString(value.text); break;
    }
}

// A setting's typed text as the game takes it: in the setting's kind, a
// number (a volume) when finite, within 0 to 1. False when not taken.
bool TakeSetting(SettingValue::eType kind, const std::string& typed, SettingValue& value)
{
    // A value whose parsed type is not the setting's kind is refused whole, never converted.
    if (!ParseSettingValue(typed, value) || value.type != kind)
        return false;
    // Non-finite numbers are refused before clamping, so NaN never reaches std::clamp. A finite
    // 1.7 becomes 1.0 and -0.2 becomes 0.0.
    if (value.type == SettingValue::kNumber) {
        if (!std::isfinite(value.number))
            return false;
        value.number = std::clamp(value.number, 0.0, 1.0);
    }
    return true;
}

// Sets the table's settings that kinds names from values, only as taken
// (TakeSetting); other values change nothing.
void TakeSettings(const LuaVar& table, const SettingsValues& values, const SettingKinds& kinds)
{
    for (const auto& entry : values) {
        // Names missing from kinds are skipped, so a settings file cannot add new keys to the
        // table.
        const auto kind = kinds.find(entry.first);
        SettingValue value;
        if (kind != kinds.end() && TakeSetting(kind->second, entry.second, value))
            Store(table.FieldKey(entry.first), value);
    }
}

// A copy of a table whose sub-table "volatile" is copied too: what later
// changes to the table leave as it was.
LuaVar CopySettingsTable(const LuaVar& table)
{
    // Values are set as they are, so nested tables other than "volatile" stay shared with the
    // source table.
    const auto copy = [](const LuaVar& from) {
        LuaVar to = from.NewTable();
        for (LuaTableIterator it = from.Begin(); it != from.End(); ++it)
            to[it.key].Set(it.value);
        return to;
    };
    LuaVar result = copy(table);
    // Giving "volatile" its own copy keeps the snapshot's marks from following later changes to
    // the live table's marks.
    const LuaVar skip = table.Get("volatile");
    if (skip.IsTable())
        result.Field("volatile").Set(copy(skip));
    return result;
}

// The values the game writes of a settings table: its booleans, numbers
// and strings, except the keys that its sub-table "volatile" marks true; a
// setting kinds names only as a start-up takes it (TakeSetting), so that
// it reads back as written. The keys that "volatile" names come first:
// they are written before any other when the file has no room for all.
SettingsValues WrittenSettings(const LuaVar& table, const SettingKinds& kinds)
{
    const LuaVar skip = table.Get("volatile");
    SettingsValues named;
    SettingsValues values;
    for (LuaTableIterator it = table.Begin(); it != table.End(); ++it) {
        // Only string and number keys can be named in a file. Number keys are written by their
        // ToString text.
        if (!it.key.IsString() && !it.key.IsNumber())
            continue;
        const std::string name = it.key.ToString();
        const LuaVar mark = skip.IsTable() ? skip.Get(name) : LuaVar();
        // A key present in "volatile" but marked false is listed and written first. The defaults
        // mark kept settings such as "fullscreen" false, while "showmoregames" and "moregamesurl"
        // are marked true and never written.
        const bool listed = !mark.IsNil();
        if (listed && mark.ToBool())
            continue;
        const LuaVar& v = it.value;
        SettingValue value;
        if (v.IsBoolean())
            value = SettingValue::Boolean(v.ToBool());
        else if (v.IsNumber())
            value = SettingValue::Number(v.ToNumber());
        else if (v.IsString())
            value = SettingValue::String(v.ToString());
        else
            continue;
        const auto kind = kinds.find(name);
        // The formatted value is run through TakeSetting again, and value is replaced by its
        // result. A script's soundvolume of 1.5 is therefore written as the text of 1.0, and a
        // value of the wrong kind is dropped.
        if (kind != kinds.end() && !TakeSetting(kind->second, FormatSettingValue(value), value))
            continue;
        (listed ? named : values).emplace_back(name, FormatSettingValue(value));
    }
    // Within each group, the order follows the table's iteration order.
    named.insert(named.end(), values.begin(), values.end());
    return named;
}

} // namespace

void LoadLuaTableFromRegistry(eSettingsRoot root, const LuaVar& table, const std::string& keyPath,
                              const SettingKinds& kinds)
{
    // A nil table, as made when there is no Lua state, takes nothing.
    if (table.IsTable())
        TakeSettings(table, ReadSettingsValues(root, keyPath), kinds);
}

bool SaveLuaTableToRegistry(const LuaVar& table, const std::string& keyPath, const SettingKinds& kinds,
                            const SettingsWriter& writer)
{
    if (!table.IsTable()) {
        // The failure is noted against the user's settings file for this key path.
        NoteWriteFailure(SettingsFilePath(kSettingsUser, keyPath), "the game holds no settings to write");
        return false;
    }
    return WriteSettingsValues(keyPath, WrittenSettings(table, kinds), writer);
}

GameSettings::GameSettings(const std::shared_ptr<LuaState>& lua, const std::string& applicationName)
    : m_Table(lua ? lua->NewTable() : LuaVar())
    , m_KeyPath("Software\\Vellumark\\Games\\" + applicationName)
{
    // Every default is defined as settable (DefineSetting), so files may set even the unkept ones.
    // Being unkept only marks them true in "volatile", so Save never writes them.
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
    // "volatile" marks itself, so its own key is always skipped when settings are written.
    skip["volatile"].SetBool(true);
}

GameSettings::~GameSettings() = default;

void GameSettings::Load()
{
    // The snapshot is taken between the two reads, so it holds the defaults plus the machine's
    // values, without the user's.
    LoadLuaTableFromRegistry(kSettingsMachine, m_Table, m_KeyPath, m_Kinds);
    m_StartTable = CopySettingsTable(m_Table);
    TakeSettings(m_Table, ReadUserSettingsValues(m_KeyPath, Writer()), m_Kinds);
    // When the previous run left the marker true, it is stored false at once, so a crash leaves it
    // false for the next start. When it was already false, only the live table goes windowed; that
    // value is stored at the next Save.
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
    // m_Kinds makes every written setting pass TakeSetting, so it reads back as written.
    return SaveLuaTableToRegistry(m_Table, m_KeyPath, m_Kinds, Writer());
}

SettingsWriter GameSettings::Writer() const
{
    // Rebuilds from the snapshot, applies the values read from the file as a load would, and
    // returns what the game would write for them.
    return [this](const SettingsValues& read) {
        // Before Load, m_StartTable is nil, so the live table stands in.
        LuaVar table = CopySettingsTable(m_StartTable.IsTable() ? m_StartTable : m_Table);
        TakeSettings(table, read, m_Kinds);
        return WrittenSettings(table, m_Kinds);
    };
}

void GameSettings::OnMessage(const Message& message)
{
    if (message.id != kMsgFullscreenChanged)
        return;
    // Only a bool payload is taken; any other message with this id is ignored.
    const auto* fullscreen = message.PayloadAs<TemplateMessageData<bool>>();
    if (!fullscreen)
        return;
    SetFullscreen(fullscreen->value);
    // Clearing first means a write failure noted afterwards comes from this save.
    ClearLastWriteFailure();
    // The handler is optional; without one, a failed save is silent here apart from its note.
    if (!Save() && m_SaveFailed)
        m_SaveFailed();
}

// The accessors read and write the live table, so they see scripts' changes at once, and setters
// reach the store only at the next Save.
bool GameSettings::IsFullscreen() const { return m_Table.Get("fullscreen").ToBool(); }
void GameSettings::SetFullscreen(bool fullscreen) { m_Table.Field("fullscreen").SetBool(fullscreen); }
bool GameSettings::UsesCustomCursors() const { return m_Table.Get("customcursors").ToBool(); }
// Volumes are stored as Lua numbers and narrowed to float on read.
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
    // Defining a name again replaces its kind.
    m_Kinds[name] = type;
}

} // namespace Ov2
