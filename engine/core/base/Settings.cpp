#include "engine/core/base/Settings.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/KeyedHash.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace Ov2 {

namespace {

const char kBooleanPrefix[] = "boolean:";
const char kNumberPrefix[] = "number:";
const char kStringPrefix[] = "string:";
const char kFileName[] = "settings.cfg";

bool StartsWith(const std::string& text, const char* prefix, size_t& rest)
{
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0)
        return false;
    rest = p.size();
    return true;
}

// The leading number of a text, as "%lf" reads it; 0 when there is none.
double ParseLeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

std::string MachineBase()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs && *dirs) {
        std::string first(dirs);
        first = first.substr(0, first.find(':'));
        if (!first.empty() && first[0] == '/')
            return first;
    }
    return "/etc/xdg";
}

// Splits at "\" and "/", dropping empty parts.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Names and texts may hold any byte; "\", "=", line ends and a leading "#"
// (the line would read as a comment) are escaped.
std::string Escape(const std::string& text)
{
    std::string out;
    if (!text.empty() && text[0] == '#')
        out += '\\';
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '=': out += "\\="; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The line of a value as a write gives it, without its line end.
std::string ValueLine(const std::string& name, const std::string& value)
{
    return Escape(name) + "=" + Escape(value);
}

// Reads one line into name and value; false for lines without "=".
bool ParseLine(const std::string& line, std::string& name, std::string& value)
{
    std::string* out = &name;
    bool split = false;
    name.clear();
    value.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            c = line[++i];
            *out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else if (c == '=' && !split) {
            split = true;
            out = &value;
        } else {
            *out += c;
        }
    }
    return split;
}

// Values in the order their names first came, each name once.
class ValueList {
public:
    // Replaces the value of a name in its place, or appends it; false when
    // the name had a value.
    bool Set(const std::string& name, const std::string& value)
    {
        const auto found = m_Positions.emplace(name, m_Values.size());
        if (found.second)
            m_Values.emplace_back(name, value);
        else
            m_Values[found.first->second].second = value;
        return found.second;
    }

    SettingsValues& Values() { return m_Values; }
    // The value of a name that was set.
    const SettingsValues::value_type& Entry(const std::string& name) const { return m_Values[m_Positions.at(name)]; }

private:
    SettingsValues m_Values;
    std::unordered_map<std::string, size_t, KeyedHash> m_Positions;
};

// How much of a settings file a read took.
enum class SettingsFileRead {
    kWhole,  // every line, or there is no regular file to read
    kInPart, // not all: past the bound, or lines that give no value
    kFailed, // a regular file that could not be opened or read
};

// The whole file into text. A file that is missing or is not a regular file
// (a link is not followed: one log line) reads empty and whole; one of more
// than kSettingsFileMaxBytes reads empty and in part (logged).
SettingsFileRead ReadValuesText(const std::string& path, std::string& text)
{
    const auto notRegular = [&path] {
        LogPrintf("Passed over the settings file '%s': it is not a regular file.\n", path.c_str());
        return SettingsFileRead::kWhole;
    };
    const auto missing = [] {
        return errno == ENOENT || errno == ENOTDIR ? SettingsFileRead::kWhole : SettingsFileRead::kFailed;
    };
    text.clear();
    // Nothing but a regular file is opened: opening a device may act.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return missing();
    if (!S_ISREG(info.st_mode))
        return notRegular();
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return missing();
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(file);
        return notRegular();
    }
    SettingsFileRead result = SettingsFileRead::kWhole;
    if (static_cast<uint64_t>(info.st_size) > kSettingsFileMaxBytes) {
        LogPrintf("Refused the settings file '%s': it holds more than %zu bytes.\n", path.c_str(),
                  kSettingsFileMaxBytes);
        result = SettingsFileRead::kInPart;
    } else {
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = read(file, &text[done], text.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        if (done != text.size()) {
            text.clear();
            result = SettingsFileRead::kFailed;
        }
    }
    close(file);
    return result;
}

struct ValuesFile {
    ValueList values;
    SettingsFileRead read = SettingsFileRead::kWhole;
};

// The file's values; any line that a write would not give back as it was
// makes the read one in part: a line end of "\r\n", an empty line, a
// comment, a line without "=", escapes other than a write's, and a name
// given again (its earlier value).
ValuesFile ReadValuesFile(const std::string& path)
{
    ValuesFile file;
    std::string text;
    file.read = ReadValuesText(path, text);
    bool skipped = false;
    std::string name;
    std::string value;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            skipped = true;
        }
        if (line.empty() || line[0] == '#' || !ParseLine(line, name, value) || !file.values.Set(name, value) ||
            ValueLine(name, value) != line)
            skipped = true;
    }
    if (skipped && file.read == SettingsFileRead::kWhole)
        file.read = SettingsFileRead::kInPart;
    return file;
}

} // namespace

SettingValue SettingValue::Boolean(bool b)
{
    SettingValue v;
    v.type = kBoolean;
    v.boolean = b;
    return v;
}

SettingValue SettingValue::Number(double n)
{
    SettingValue v;
    v.type = kNumber;
    v.number = n;
    return v;
}

SettingValue SettingValue::String(std::string s)
{
    SettingValue v;
    v.type = kString;
    v.text = std::move(s);
    return v;
}

std::string FormatSettingValue(const SettingValue& value)
{
    switch (value.type) {
    case SettingValue::kBoolean:
        return std::string(kBooleanPrefix) + (value.boolean ? "true" : "false");
    case SettingValue::kNumber: {
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.number, std::chars_format::fixed, 6);
        return std::string(kNumberPrefix) + std::string(buffer, result.ptr);
    }
    case SettingValue::kString:
        break;
    }
    return std::string(kStringPrefix) + value.text;
}

bool ParseSettingValue(const std::string& typed, SettingValue& value)
{
    size_t rest = 0;
    if (StartsWith(typed, kBooleanPrefix, rest)) {
        value = SettingValue::Boolean(typed.compare(rest, std::string::npos, "false") != 0);
        return true;
    }
    if (StartsWith(typed, kNumberPrefix, rest)) {
        value = SettingValue::Number(ParseLeadingNumber(typed.substr(rest)));
        return true;
    }
    if (StartsWith(typed, kStringPrefix, rest)) {
        value = SettingValue::String(typed.substr(rest));
        return true;
    }
    return false;
}

std::string SettingsFilePath(eSettingsRoot root, const std::string& keyPath)
{
    std::string path = root == kSettingsUser ? Platform::GetConfigHome() : MachineBase();
    std::vector<std::string> parts = SplitPath(keyPath);
    // The registry's top key has no folder of its own.
    if (!parts.empty() && parts.front() == "Software")
        parts.erase(parts.begin());
    for (const std::string& part : parts)
        path += "/" + EscapeFileName(part);
    return path + "/" + kFileName;
}

SettingsValues ReadSettingsValues(eSettingsRoot root, const std::string& keyPath)
{
    return std::move(ReadValuesFile(SettingsFilePath(root, keyPath)).values.Values());
}

bool WriteSettingsValues(const std::string& keyPath, const SettingsValues& values)
{
    const std::string path = SettingsFilePath(kSettingsUser, keyPath);
    ValuesFile file = ReadValuesFile(path);
    ValueList& merged = file.values;
    // The file's own names come first in the merged list.
    const size_t fileNames = merged.Values().size();
    for (const auto& value : values)
        merged.Set(value.first, value.second);
    const auto line = [](const SettingsValues::value_type& entry) {
        return ValueLine(entry.first, entry.second) + "\n";
    };
    // The file stays within what the next read takes (escapes and formats
    // make a value longer than it was read): the values written now must
    // all fit, then the file's others are kept while they have room.
    std::unordered_set<std::string, KeyedHash> kept;
    size_t room = kSettingsFileMaxBytes;
    const auto keep = [&](const SettingsValues::value_type& entry) {
        const size_t bytes = line(entry).size();
        if (!kept.count(entry.first) && bytes <= room) {
            kept.insert(entry.first);
            room -= bytes;
        }
        return kept.count(entry.first) != 0;
    };
    for (const auto& value : values) {
        if (!keep(merged.Entry(value.first))) {
            NoteWriteFailure(path, "the settings would be larger than the game reads back");
            return false;
        }
    }
    for (const auto& entry : merged.Values())
        keep(entry);
    std::string text;
    for (const auto& entry : merged.Values())
        if (kept.count(entry.first))
            text += line(entry);
    if (const size_t leftOut = merged.Values().size() - kept.size())
        LogPrintf("Settings: left out %zu values of '%s' that the file has no room for.\n", leftOut, path.c_str());
    const ProfileFolder folder = ProfileFolder::ForSettings(GetParentFolder(path));
    if (!folder.IsOpen()) {
        NoteWriteFailure(path, "its folder could not be made or opened");
        return false;
    }
    const auto fileValueLeftOut = [&] {
        for (size_t i = 0; i < fileNames; ++i)
            if (!kept.count(merged.Values()[i].first))
                return true;
        return false;
    };
    // A file the write would not give back whole is kept beside the new one.
    if (file.read != SettingsFileRead::kWhole || fileValueLeftOut())
        folder.MarkToKeep(kFileName, "settings file");
    return folder.WriteAtomic(kFileName, text.data(), text.size(), {});
}

uint32_t ReadRegistryDword(eSettingsRoot root, const std::string& valuePath)
{
    std::vector<std::string> parts = SplitPath(valuePath);
    if (parts.empty())
        return 0;
    const std::string name = parts.back();
    parts.pop_back();
    std::string keyPath;
    for (const std::string& part : parts)
        keyPath += part + "\\";
    for (const auto& entry : ReadSettingsValues(root, keyPath)) {
        if (entry.first != name)
            continue;
        SettingValue value;
        if (!ParseSettingValue(entry.second, value))
            value = SettingValue::Number(ParseLeadingNumber(entry.second)); // a bare number
        if (value.type == SettingValue::kBoolean)
            return value.boolean ? 1u : 0u;
        // Like a 32-bit registry number: the low 32 bits of the integer part.
        if (value.type == SettingValue::kNumber && std::fabs(value.number) < 9.0e18)
            return static_cast<uint32_t>(static_cast<int64_t>(value.number));
        return 0;
    }
    return 0;
}

} // namespace Ov2
