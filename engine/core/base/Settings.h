// The settings store: our stand-in for the registry. A key such as
// "Software\Vellumark\Games\<name>" is a folder under a root, and its values
// live in the file "settings.cfg" there, one "name=typed text" per line:
//   user root:    $XDG_CONFIG_HOME (default ~/.config), read and written;
//   machine root: the first folder of $XDG_CONFIG_DIRS (default /etc/xdg),
//                 read only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// reads as one without values; the game writes a few hundred bytes.
constexpr size_t kSettingsFileMaxBytes = 64u << 10;

// The values of a key as (name, typed text), in file order; empty when the
// key does not exist. A file that is not a regular file (a symbolic link
// is not followed, nor a FIFO or device opened) reads as one without
// values, with one log line.
SettingsValues ReadSettingsValues(eSettingsRoot root, const std::string& keyPath);

// What a writer of settings puts over the values it read from a settings
// file were none of its settings changed: the values it would write (see
// WriteSettingsValues), each name once. Empty: it writes none, keeping
// every value of the file as it is.
using SettingsWriter = std::function<SettingsValues(const SettingsValues& read)>;

// Whether the bytes of a settings file are the writer's own: within the
// bound, and the file a write gives in their place from the values read of
// them, with the writer's over them, is the same bytes.
bool IsOwnSettingsFile(const std::string& bytes, const SettingsWriter& writer);

// The user's values of a key, as ReadSettingsValues reads them. A file
// that is not the writer's own (IsOwnSettingsFile, with one log line that
// names the line and column where it first differs), or past the bound, or
// that cannot be opened or read, is marked to be kept whole at its next
// write (ProfileFolder::MarkToKeep): where no copy of it can be made, no
// settings file is written in its place for the rest of the run.
SettingsValues ReadUserSettingsValues(const std::string& keyPath, const SettingsWriter& writer);

// Stores values under the user root, replacing those of the same name and
// keeping the others, through the settings file's folder
// (ProfileFolder::ForSettings, made where missing): the file is replaced in
// one step, and a link in its place is replaced, never written through;
// a file there that this process has not written is written over without
// a copy only when it is the writer's own (IsOwnSettingsFile). The values
// given are always kept, the file's others while the file stays within the
// bound (each left out is logged). False when no file is written, which is
// noted (NoteWriteFailure): also when the values given do not all fit
// within kSettingsFileMaxBytes.
bool WriteSettingsValues(const std::string& keyPath, const SettingsValues& values, const SettingsWriter& writer = {});

// A 32-bit number at "key path\value name" ("/" also separates, a trailing
// separator is ignored); 0 when missing.
uint32_t ReadRegistryDword(eSettingsRoot root, const std::string& valuePath);

} // namespace Ov2
