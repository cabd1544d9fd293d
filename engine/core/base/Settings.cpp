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

// The line of a value as a write gives it.
std::string FileLine(const SettingsValues::value_type& entry)
{
    return Escape(entry.first) + "=" + Escape(entry.second) + "\n";
}

// The file a write gives of values.
std::string Render(const SettingsValues& values)
{
    std::string text;
    for (const auto& entry : values)
        text += FileLine(entry);
    return text;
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
    // Replaces the value of a name in its place, or appends it.
    void Set(const std::string& name, const std::string& value)
    {
        const auto found = m_Positions.emplace(name, m_Values.size());
        if (found.second)
            m_Values.emplace_back(name, value);
        else
            m_Values[found.first->second].second = value;
    }

    SettingsValues& Values() { return m_Values; }
    // The value of a name that was set.
    const SettingsValues::value_type& Entry(const std::string& name) const { return m_Values[m_Positions.at(name)]; }

private:
    SettingsValues m_Values;
    std::unordered_map<std::string, size_t, KeyedHash> m_Positions;
};

// What a read of a settings file found.
enum class SettingsFileFound {
    kNone,   // no regular file: missing, or an entry of another kind
    kBytes,  // a regular file, read whole
    kUnread, // a regular file past the bound, or one that could not be read
};

// The whole file into text. A file that is not a regular file (a link is
// not followed) is logged; one of more than kSettingsFileMaxBytes is
// refused unread (logged).
SettingsFileFound ReadValuesText(const std::string& path, std::string& text)
{
    const auto notRegular = [&path] {
        LogPrintf("Passed over the settings file '%s': it is not a regular file.\n", path.c_str());
        return SettingsFileFound::kNone;
    };
    const auto missing = [] {
        return errno == ENOENT || errno == ENOTDIR ? SettingsFileFound::kNone : SettingsFileFound::kUnread;
    };
    text.clear();
    struct stat info;
    const int file = OpenRegularFileAt(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, info);
    if (file < 0)
        return errno == EINVAL ? notRegular() : missing();
    SettingsFileFound found = SettingsFileFound::kBytes;
    if (static_cast<uint64_t>(info.st_size) > kSettingsFileMaxBytes) {
        LogPrintf("Refused the settings file '%s': it holds more than %zu bytes.\n", path.c_str(),
                  kSettingsFileMaxBytes);
        found = SettingsFileFound::kUnread;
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
            found = SettingsFileFound::kUnread;
        }
    }
    close(file);
    return found;
}

// The values of a file's text, each name once at its first place with its
// last value. A line may end in "\r\n"; empty lines, comments ("#") and
// lines without "=" give no value.
SettingsValues ParseValues(const std::string& text)
{
    ValueList values;
    std::string name;
    std::string value;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#' && ParseLine(line, name, value))
            values.Set(name, value);
    }
    return std::move(values.Values());
}

// The values a write gives a file of the values read: those read in their
// order, the written replacing them, then the other written ones in order.
ValueList Merge(const SettingsValues& read, const SettingsValues& written)
{
    ValueList merged;
    for (const auto& value : read)
        merged.Set(value.first, value.second);
    for (const auto& value : written)
        merged.Set(value.first, value.second);
    return merged;
}

// Where the bytes of a file first differ from the file the writer gives
// in their place, as "line <l>, column <c>" (from 1); empty where they
// are the same.
std::string FirstDifference(const std::string& bytes, const SettingsWriter& writer)
{
    const SettingsValues read = ParseValues(bytes);
    const std::string written = Render(Merge(read, writer ? writer(read) : SettingsValues()).Values());
    const auto differ = std::mismatch(bytes.begin(), bytes.end(), written.begin(), written.end());
    if (differ.first == bytes.end() && differ.second == written.end())
        return "";
    const size_t at = static_cast<size_t>(differ.first - bytes.begin());
    // Past the last line end before it (none: npos + 1 is 0).
    const size_t lineStart = at == 0 ? 0 : bytes.rfind('\n', at - 1) + 1;
    const size_t line = static_cast<size_t>(std::count(bytes.begin(), differ.first, '\n')) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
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
    std::string text;
    ReadValuesText(SettingsFilePath(root, keyPath), text);
    return ParseValues(text);
}

bool IsOwnSettingsFile(const std::string& bytes, const SettingsWriter& writer)
{
    return bytes.size() <= kSettingsFileMaxBytes && FirstDifference(bytes, writer).empty();
}

SettingsValues ReadUserSettingsValues(const std::string& keyPath, const SettingsWriter& writer)
{
    const std::string path = SettingsFilePath(kSettingsUser, keyPath);
    std::string text;
    const SettingsFileFound found = ReadValuesText(path, text);
    if (found == SettingsFileFound::kNone)
        return {};
    const std::string difference = found == SettingsFileFound::kBytes ? FirstDifference(text, writer) : "";
    if (!difference.empty())
        LogPrintf("The settings file '%s' is not as the game writes it from %s on; the file is kept whole at its "
                  "next write.\n",
                  path.c_str(), difference.c_str());
    if (found == SettingsFileFound::kUnread || !difference.empty())
        ProfileFolder::ForSettings(GetParentFolder(path))
            .MarkToKeep(kFileName, "settings file",
                        found == SettingsFileFound::kUnread ? ProfileFolder::KeepReason::kNotReadWhole
                                                            : ProfileFolder::KeepReason::kNotAsWritten);
    return ParseValues(text);
}

bool WriteSettingsValues(const std::string& keyPath, const SettingsValues& values, const SettingsWriter& writer)
{
    const std::string path = SettingsFilePath(kSettingsUser, keyPath);
    std::string read;
    ReadValuesText(path, read);
    ValueList merged = Merge(ParseValues(read), values);
    // The file stays within what the next read takes (escapes and formats
    // make a value longer than it was read): the values written now must
    // all fit, then the file's others are kept while they have room.
    std::unordered_set<std::string, KeyedHash> kept;
    size_t room = kSettingsFileMaxBytes;
    const auto keep = [&](const SettingsValues::value_type& entry) {
        const size_t bytes = FileLine(entry).size();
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
    SettingsValues written;
    for (const auto& entry : merged.Values())
        if (kept.count(entry.first))
            written.push_back(entry);
    const std::string text = Render(written);
    const ProfileFolder folder = ProfileFolder::ForSettings(GetParentFolder(path));
    // Values of the file it has no room for live on in its kept copy.
    if (const size_t leftOut = merged.Values().size() - kept.size()) {
        LogPrintf("Settings: left out %zu values of '%s' that the file has no room for.\n", leftOut, path.c_str());
        folder.MarkToKeep(kFileName, "settings file", ProfileFolder::KeepReason::kNotAsWritten);
    }
    return folder.WriteAtomic(kFileName, text.data(), text.size(),
                              [&writer](const std::string& stored) { return IsOwnSettingsFile(stored, writer); });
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
