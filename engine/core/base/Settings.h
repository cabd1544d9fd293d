// The settings store: our stand-in for the registry. A key such as
// "Software\Vellumark\Games\<name>" is a folder under a root, and its values
// live in the file "settings.cfg" there, one "name=typed text" per line:
//   user root:    $XDG_CONFIG_HOME (default ~/.config), read and written;
//   machine root: the first folder of $XDG_CONFIG_DIRS (default /etc/xdg),
//                 read only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ov2 {

enum eSettingsRoot { kSettingsMachine, kSettingsUser };

// One value as the settings keep it: "boolean:true", "number:0.750000",
// "string:text".
struct SettingValue {
    enum eType { kBoolean, kNumber, kString };

    static SettingValue Boolean(bool b);
    static SettingValue Number(double n);
    static SettingValue String(std::string s);

    eType type = kString;
    bool boolean = false;
    double number = 0.0;
    std::string text;
};

// The typed text of a value; numbers with six decimals in the C form,
// whatever the locale.
std::string FormatSettingValue(const SettingValue& value);
// Reads a typed text. After "boolean:" only "false" is false; after
// "number:" the leading number counts (none gives 0). False for texts
// without a known prefix.
bool ParseSettingValue(const std::string& typed, SettingValue& value);

// The file that holds the values of a key under a root.
std::string SettingsFilePath(eSettingsRoot root, const std::string& keyPath);

using SettingsValues = std::vector<std::pair<std::string, std::string>>;

// A settings file larger than this is refused unread (one log line) and
// reads as one without values (a write keeps a copy of it); the game
// writes a few hundred bytes.
constexpr size_t kSettingsFileMaxBytes = 64u << 10;

// The values of a key as (name, typed text), in file order; empty when the
// key does not exist. A file that is not a regular file (a symbolic link
// is not followed, nor a FIFO or device opened) reads as one without
// values, with one log line.
SettingsValues ReadSettingsValues(eSettingsRoot root, const std::string& keyPath);
// Stores values under the user root, replacing those of the same name and
// keeping the others, through the settings file's folder
// (ProfileFolder::ForSettings, made where missing): the file is replaced in
// one step, and a link in its place is replaced, never written through. A
// file the write would not give back whole (past the bound, a comment, a
// line without "=", a name given twice, values it has no room for) or that
// cannot be opened or read is kept beside the new one as
// "settings.cfg.unreadable-<n>" (ProfileFolder::MarkToKeep); where it cannot
// be, it stays whole and no settings file is written there for the rest of
// the run. False when no file is written, which is noted (NoteWriteFailure):
// also when the values given do not all fit within kSettingsFileMaxBytes.
bool WriteSettingsValues(const std::string& keyPath, const SettingsValues& values);

// A 32-bit number at "key path\value name" ("/" also separates, a trailing
// separator is ignored); 0 when missing.
uint32_t ReadRegistryDword(eSettingsRoot root, const std::string& valuePath);

} // namespace Ov2
