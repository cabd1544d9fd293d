/*
 * Provides POSIX file helpers for data and save files. Paths are normalised into resource keys.
 * Files written in another letter case are found segment by segment, and the results are cached.
 * Names from outside are checked before they may name data files, and reading opens only regular
 * files. A save writes a temporary with WriteTemporaryFileAt and then renames it with
 * ReplaceWithTemporaryAt. FinishReplacementAt syncs the folder and deletes the temporaries left by
 * ended processes. Each thread remembers its own last write failure through NoteWriteFailure.
 */
#include "engine/core/base/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "engine/core/base/KeyedHash.h"
#include "engine/core/base/StringUtils.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Log.h"

namespace Ov2 {
namespace {

// Only ASCII letters change; the bytes of multi-byte UTF-8 text pass through unchanged.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Paths may come from data written with "\" separators.
std::string SystemPath(const std::string& path)
{
    // Only separators change here; doubled slashes and "./" stay, unlike NormalizePath.
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    // lstat does not follow a final link, so a link to nothing still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

// Resolved names of files that were not found as written. Small: cleared
// when full. An entry is used only while its file still exists.
class CaseCache {
public:
    // The cached name may be stale; FindFileIgnoringCase checks that it still exists before using
    // it.
    bool Find(const std::string& path, std::string& found)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto it = m_Entries.find(path);
        if (it == m_Entries.end())
            return false;
        found = it->second;
        return true;
    }

    void Store(const std::string& path, const std::string& found)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Clearing the whole map instead of evicting one entry keeps it at no more than 256
        // entries.
        if (m_Entries.size() >= kMaxEntries)
            m_Entries.clear();
        m_Entries[path] = found;
    }

private:
    static constexpr size_t kMaxEntries = 256;
    std::mutex m_Mutex;
    std::unordered_map<std::string, std::string> m_Entries;
};

CaseCache& GetCaseCache()
{
    static CaseCache cache;
    return cache;
}

// The entry of folder whose name equals name without regard to ASCII case;
// the smallest such name when there are several. Empty when none matches.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name)
{
    // An empty folder stands for the current folder, which is where relative paths start.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        const std::string candidate = entry->d_name;
        // Taking the smallest name makes the result independent of readdir order. Of "Data" and
        // "DATA", "DATA" wins because 'A' sorts before 'a'.
        if (EqualsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(dir);
    return best;
}

std::string ResolveIgnoringCase(const std::string& path)
{
    // Each segment is first tried as written, and only a miss lists its folder. For
    // "Data/Maps/a.map" with "data/maps/A.map" on disk, the current folder yields "data", then
    // "data" yields "maps", then "data/maps" yields "A.map". One segment with no match in any case
    // makes the whole result empty. A leading "/" is kept, and empty segments are skipped.
    std::string resolved = (!path.empty() && path[0] == '/') ? "/" : "";
    size_t start = 0;
    // Using <= lets the segment after the last slash be handled; start then moves past the end.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty())
            continue;
        // The prefix adds no second slash after a root "/".
        const std::string prefix =
            (resolved.empty() || resolved.back() == '/') ? resolved : resolved + "/";
        if (PathExists(prefix + segment)) {
            resolved = prefix + segment;
            continue;
        }
        const std::string match = FindEntryIgnoringCase(resolved, segment);
        if (match.empty())
            return std::string();
        resolved = prefix + match;
    }
    return resolved;
}

// A name equal to a device name, or starting with one followed by a dot, counts as reserved.
// "COM1.log" is reserved, but "COM10" is not.
bool IsReservedDeviceName(const std::string& text)
{
    static const char* const kNames[] = {
        "CON",  "PRN",  "AUX",  "CLOCK$", "NUL",  "COM0", "COM1", "COM2", "COM3",
        "COM4", "COM5", "COM6", "COM7",   "COM8", "COM9", "LPT0", "LPT1", "LPT2",
        "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7", "LPT8", "LPT9"};
    for (const char* name : kNames) {
        const std::string reserved = name;
        if (text == reserved || text.compare(0, reserved.size() + 1, reserved + ".") == 0)
            return true;
    }
    return false;
}

// Every byte outside printable ASCII is escaped. The escape sign "#" is in the set itself, so an
// escaped name can always be read back.
bool IsUnsafeInFileName(unsigned char c)
{
    if (c < 32 || c > 126)
        return true;
    static const std::string kUnsafe = "*+#:?[]|<>/\\\"";
    return kUnsafe.find(static_cast<char>(c)) != std::string::npos;
}

} // namespace

// Turns backslashes into slashes, collapses runs of slashes and drops "./" segments; ".." segments
// are not resolved. For example ".\a\\.\b" first becomes "./a/./b" and then "a/b". A trailing "."
// with no slash after it stays.
std::string NormalizePath(const std::string& path)
{
    std::string slashes;
    slashes.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !slashes.empty() && slashes.back() == '/')
            continue;
        slashes += c;
    }
    // "./" goes only where it is a whole segment, so "../" is kept.
    std::string result;
    result.reserve(slashes.size());
    for (size_t i = 0; i < slashes.size(); ++i) {
        if (slashes[i] == '.' && i + 1 < slashes.size() && slashes[i + 1] == '/' &&
            (i == 0 || slashes[i - 1] == '/')) {
            ++i;
            continue;
        }
        result += slashes[i];
    }
    return result;
}

// Keys ignore separator style, a leading slash and ASCII case, so "\Data\Img.PNG" and
// "data/img.png" give the same key.
std::string MakeResourceKey(const std::string& path)
{
    std::string key = NormalizePath(path);
    if (!key.empty() && key[0] == '/')
        key.erase(0, 1);
    std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
    return key;
}

std::string GetParentFolder(const std::string& path)
{
    const std::string normalized = NormalizePath(path);
    // "a/b/c" gives "a/b"; "c" and "/c" both give an empty string.
    const size_t slash = normalized.rfind('/');
    return slash == std::string::npos ? std::string() : normalized.substr(0, slash);
}

std::string GetFileExtension(const std::string& name)
{
    // With no dot the name comes back whole and in its own case; otherwise "Pic.PNG" gives "png".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), AsciiLower);
    return extension;
}

// Each unsafe byte becomes "#" and two upper-case hex digits, so "a:b" gives "a#3Ab". The first
// byte is also escaped when it is "." or a space, or when the text is a reserved device name, so
// "CON" gives "#43ON".
std::string EscapeFileName(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const bool reserved = IsReservedDeviceName(text);
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool escapeFirst = i == 0 && (reserved || c == '.' || c == ' ');
        if (escapeFirst || IsUnsafeInFileName(c)) {
            result += '#';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}

// Decodes the escapes, escapes the text again and compares, so the result is true only for names
// EscapeFileName could produce. "a#3Ab" passes, but "a#3ab" does not, because a lower-case digit
// is not decoded and its "#" would be escaped again as "#23".
bool IsEscapedFileName(const std::string& name)
{
    // The text the escapes stand for, every other byte as it is.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string text;
    text.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // A "#" without two upper-case hex digits after it is taken literally.
        const int high = name[i] == '#' && i + 2 < name.size() ? digit(name[i + 1]) : -1;
        const int low = high >= 0 ? digit(name[i + 2]) : -1;
        if (low >= 0) {
            text += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            text += name[i];
        }
    }
    return EscapeFileName(text) == name;
}

// Gives the path as written when it exists or cannot be resolved, so a later open reports the
// usual error. Only resolved names are cached.
std::string FindFileIgnoringCase(const std::string& path)
{
    const std::string system = SystemPath(path);
    if (system.empty() || PathExists(system))
        return system;
    std::string found;
    if (GetCaseCache().Find(system, found) && PathExists(found))
        return found;
    found = ResolveIgnoringCase(system);
    if (found.empty())
        return system;
    GetCaseCache().Store(system, found);
    return found;
}

namespace {

// Longest part of a refused name that its log line quotes.
constexpr size_t kMaxLoggedNameBytes = 200;

// Only a whole segment of exactly ".." counts; "..a" and "a.." do not.
bool HasParentSegment(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The path on disk with every link followed; empty when it cannot be found.
std::string RealPath(const std::string& path)
{
    // With a null buffer, realpath allocates the result, which is freed here.
    char* real = realpath(path.c_str(), nullptr);
    const std::string result = real ? real : "";
    std::free(real);
    return result;
}

// Why a name from outside the data may not name a data file; null when it may.
const char* DataFileNameFault(const std::string& name)
{
    // The checks run in this order: empty, control character or DEL, any ':', absolute, "..", then
    // links. Only a file that already exists, found by case-insensitive lookup, is checked for
    // leading out.
    const std::string path = NormalizePath(name);
    if (path.empty())
        return "it is empty";
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            return "it holds a control character";
        if (c == ':')
            return "it names a protocol or a drive";
    }
    if (path[0] == '/')
        return "it is absolute";
    if (HasParentSegment(path))
        return "it has a \"..\" segment";
    const std::string found = FindFileIgnoringCase(path);
    if (!PathExists(found))
        return nullptr;
    const std::string real = RealPath(found);
    const std::string folder = RealPath(".");
    // The real path must start with the real current folder followed by a slash. With the folder
    // "/game", "/game/data/a.png" is inside, but "/gamedata/a.png" is not.
    const bool inside = !real.empty() && !folder.empty() && real.compare(0, folder.size(), folder) == 0 &&
                        (folder.back() == '/' || (real.size() > folder.size() && real[folder.size()] == '/'));
    return inside ? nullptr : "it leads outside the data folder";
}

} // namespace

void LogRefusedName(const std::string& name, const char* what, const char* why)
{
    // The name is escaped and cut to 200 bytes, so that it fits on one log line.
    LogPrintf("%s: refused the name \"%s\": %s\n", what, EscapeForLogLine(name, kMaxLoggedNameBytes).c_str(), why);
}

bool AcceptDataFileName(const std::string& name, const char* what)
{
    // what names the caller in the log line; a name that is refused gives false.
    const char* fault = DataFileNameFault(name);
    if (fault)
        LogRefusedName(name, what, fault);
    return !fault;
}

// The entry is checked before it is opened, so a FIFO or device is never opened. The opened file's
// device and inode must then match that check, which refuses an entry swapped in between. On
// success, info holds the file's status.
int OpenRegularFileAt(int folder, const std::string& name, int flags, struct stat& info)
{
    const int lookFlags = (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
    if (fstatat(folder, name.c_str(), &info, lookFlags) != 0) {
        const int error = errno;
        // A failed lookup leaves no file type in info and keeps fstatat's errno.
        info.st_mode = 0;
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps an open from hanging, O_NOCTTY keeps a terminal from becoming the
    // controlling one, and O_CLOEXEC keeps the descriptor out of child programs.
    const int file = openat(folder, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return -1;
    struct stat opened;
    if (fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
        close(file);
        errno = EINVAL;
        return -1;
    }
    return file;
}

int OpenRegularFile(const std::string& path)
{
    struct stat info;
    return OpenRegularFileAt(AT_FDCWD, FindFileIgnoringCase(path), O_RDONLY, info);
}

FILE* OpenFile(const std::string& path, const std::string& mode)
{
    // Only pure read modes such as "r" or "rb" take the regular-file path. Writing and "+" modes
    // open the path as written, without case lookup.
    const bool reading = !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
    if (!reading)
        return std::fopen(SystemPath(path).c_str(), mode.c_str());
    const int descriptor = OpenRegularFile(path);
    if (descriptor < 0)
        return nullptr;
    FILE* file = fdopen(descriptor, mode.c_str());
    // The descriptor is closed when fdopen fails, so none is left open.
    if (!file)
        close(descriptor);
    return file;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    // stat follows links, and a folder does not count as a file.
    return stat(FindFileIgnoringCase(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& path)
{
    return unlink(SystemPath(path).c_str()) == 0;
}

bool CreateDirectories(const std::string& path)
{
    const std::string folder = SystemPath(path);
    // Any existing entry, even a file, counts as success. The parents are made first by recursion,
    // which stops at the root.
    if (folder.empty() || PathExists(folder))
        return true;
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash != 0 && !CreateDirectories(folder.substr(0, slash)))
        return false;
    // EEXIST counts as success, for a folder made meanwhile.
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

bool DeleteFolderContents(const std::string& path)
{
    // Removes the folder itself along with everything under it. Paths shorter than two characters,
    // such as "/" or ".", are refused, both before and after trailing slashes are trimmed.
    if (path.size() < 2)
        return false;
    std::string folder = SystemPath(path);
    // A trailing "/" would make the last link be followed.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.size() < 2)
        return false;
    return DeleteTreeAt(AT_FDCWD, folder);
}

namespace {

const char kTemporaryMark[] = ".tmp-";

// Whether the text is a number as the game writes it, 1 to 10 decimal
// digits without a leading zero; its value goes to number.
bool ReadDigits(std::string_view text, uint64_t& number)
{
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return false;
    // from_chars must take every character, so signs and other characters are refused; ten digits
    // always fit in 64 bits.
    return std::from_chars(text.data(), text.data() + text.size(), number).ptr == text.data() + text.size();
}

// A temporary file of ours, "<target>.tmp-<owner>-<n>", made to replace the
// file target; false for any other name.
bool ParseTemporaryName(std::string_view name, std::string_view& target, pid_t& owner)
{
    // The last mark is taken, so a target that itself holds ".tmp-" still parses.
    // "save.dat.tmp-4242-7" gives the target "save.dat" and the owner 4242. A mark at the start
    // leaves no target and is refused.
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0)
        return false;
    const std::string_view numbers = name.substr(mark + sizeof(kTemporaryMark) - 1);
    const size_t dash = numbers.find('-');
    uint64_t pid = 0;
    uint64_t counter = 0;
    if (dash == std::string_view::npos || !ReadDigits(numbers.substr(0, dash), pid) ||
        !ReadDigits(numbers.substr(dash + 1), counter) || pid == 0 ||
        pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max()))
        return false;
    target = name.substr(0, mark);
    owner = static_cast<pid_t>(pid);
    return true;
}

// Whether the process that made a temporary file has ended.
bool HasEnded(pid_t owner)
{
    // Signal 0 only probes. Only ESRCH counts as ended; EPERM means the process is alive under
    // another user, and this process never counts as ended.
    return owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH;
}

// The temporary files that saves into a folder left when their process
// ended between writing and renaming (the saved files were kept). A folder
// is listed once in a run, at the first write into it; each write of a file
// then removes only that file's own temporaries, and only those of ended
// processes: files of a running process, which may still be saving, stay,
// and so does every other name.
class StaleTemporaries {
public:
    void RemoveFor(int folder, const std::string& name)
    {
        FileIdentity id;
        // Folders are keyed by identity rather than path. A folder that cannot be identified is
        // left alone.
        if (!IdentifyAt(folder, std::string(), id))
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto listed = m_Folders.find(id);
        if (listed == m_Folders.end()) {
            // Past 256 folders, all are forgotten and later listed again.
            if (m_Folders.size() >= kMaxFolders)
                m_Folders.clear();
            listed = m_Folders.emplace(id, List(folder)).first;
        }
        const auto found = listed->second.find(name);
        if (found == listed->second.end())
            return;
        std::vector<Temporary>& temporaries = found->second;
        // Temporaries of processes that are still running stay listed and are looked at again on
        // the next write of that name.
        temporaries.erase(std::remove_if(temporaries.begin(), temporaries.end(),
                                         [folder](const Temporary& t) { return RemoveIfStale(folder, t); }),
                          temporaries.end());
        if (temporaries.empty())
            listed->second.erase(found);
    }

private:
    struct Temporary {
        std::string name;
        pid_t owner;
    };

    // Temporaries by the name of the file they were to replace.
    using Found = std::unordered_map<std::string, std::vector<Temporary>, KeyedHash>;

    // Folders remembered at once; past that they are listed again.
    static constexpr size_t kMaxFolders = 256;
    // Temporaries remembered of one folder.
    static constexpr size_t kMaxTemporaries = 1024;

    // The folder's temporaries, read from its entries by name alone.
    static Found List(int folder)
    {
        Found found;
        DIR* dir = OpenListingAt(folder);
        if (!dir)
            return found;
        size_t count = 0;
        while (const dirent* entry = readdir(dir)) {
            std::string_view target;
            pid_t owner = 0;
            // DT_UNKNOWN is let through for file systems that give no type; RemoveIfStale checks
            // the type again before unlinking.
            if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) ||
                !ParseTemporaryName(entry->d_name, target, owner))
                continue;
            found[std::string(target)].push_back({entry->d_name, owner});
            if (++count == kMaxTemporaries)
                break;
        }
        closedir(dir);
        return found;
    }

    // Removes a temporary whose process has ended when it is still a
    // regular file; true when it no longer needs to be remembered.
    static bool RemoveIfStale(int folder, const Temporary& temporary)
    {
        if (!HasEnded(temporary.owner))
            return false;
        struct stat info;
        // Links and folders are never unlinked. An ended owner makes the entry forgotten whether
        // or not anything was removed.
        if (fstatat(folder, temporary.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(folder, temporary.name.c_str(), 0);
        return true;
    }

    std::mutex m_Mutex;
    std::map<FileIdentity, Found> m_Folders;
};

StaleTemporaries& GetStaleTemporaries()
{
    static StaleTemporaries temporaries;
    return temporaries;
}

} // namespace

bool FileIdentity::operator<(const FileIdentity& other) const
{
    // Orders lexicographically over all four fields, as a std::map key needs.
    return std::tie(device, inode, bornSeconds, bornNanoseconds) <
           std::tie(other.device, other.inode, other.bornSeconds, other.bornNanoseconds);
}

bool IdentifyAt(int folder, const std::string& name, FileIdentity& id)
{
    uint64_t size = 0;
    return IdentifyAt(folder, name, id, size);
}

bool IdentifyAt(int folder, const std::string& name, FileIdentity& id, uint64_t& size)
{
    // An empty name with AT_EMPTY_PATH identifies the descriptor itself, a folder or an open file.
    // Final links are never followed.
    const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
    struct statx info;
    if (statx(folder, name.c_str(), flags, STATX_INO | STATX_SIZE | STATX_BTIME, &info) == 0) {
        // Without a birth time, both birth fields are 0, and identities then differ only by device
        // and inode.
        const bool born = (info.stx_mask & STATX_BTIME) != 0;
        id = {makedev(info.stx_dev_major, info.stx_dev_minor), static_cast<ino_t>(info.stx_ino),
              born ? info.stx_btime.tv_sec : 0, born ? info.stx_btime.tv_nsec : 0};
        size = info.stx_size;
        return true;
    }
    // Some sandboxes refuse statx: the status then has no birth time.
    struct stat status;
    // Only EPERM and ENOSYS lead to the fallback; any other error gives false.
    if ((errno != EPERM && errno != ENOSYS) || fstatat(folder, name.c_str(), &status, flags) != 0)
        return false;
    id = {status.st_dev, status.st_ino, 0, 0};
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

std::string EndedTemporaryFileTarget(const std::string& name)
{
    std::string_view target;
    pid_t owner = 0;
    // Empty unless the name is one of these temporaries and its process has ended.
    return ParseTemporaryName(name, target, owner) && HasEnded(owner) ? std::string(target) : std::string();
}

DIR* OpenListingAt(int folder)
{
    // Reopening "." gives the listing its own descriptor, so closedir never closes the caller's
    // folder.
    const int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = own >= 0 ? fdopendir(own) : nullptr;
    if (!dir && own >= 0)
        close(own);
    return dir;
}

std::vector<std::string> ListFolderAt(int folder)
{
    std::vector<std::string> names;
    DIR* dir = OpenListingAt(folder);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // "." and ".." are dropped; the rest keep readdir's order.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool DeleteTreeAt(int parent, const std::string& name)
{
    // O_NOFOLLOW refuses a link in place of the folder, and children are examined without
    // following links. A link is unlinked itself, never its target.
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const std::string& child : ListFolderAt(fd)) {
        struct stat info;
        if (fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            ok = false;
        else if (S_ISDIR(info.st_mode))
            ok = DeleteTreeAt(fd, child) && ok;
        else
            ok = unlinkat(fd, child.c_str(), 0) == 0 && ok;
    }
    close(fd);
    return ok && unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

namespace {
// Each thread sees only its own last failure.
thread_local std::string t_LastWriteFailure;
} // namespace

void NoteWriteFailure(const std::string& path, const std::string& reason)
{
    t_LastWriteFailure = reason;
    LogPrintf("Could not save '%s': %s.\n", path.c_str(), reason.c_str());
}

// Turns errno values into the sentences NoteWriteFailure logs; any unlisted value gets the general
// sentence.
std::string WriteFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "no room is left on the disk";
    case EFBIG:
        return "the file is larger than the system allows";
    case EACCES:
    case EPERM:
        return "the folder may not be written to";
    case EROFS:
        return "the disk may only be read";
    case EIO:
        return "the disk could not be written";
    case EISDIR:
    case ENOTEMPTY:
        return "a folder stands where the file should be";
    case ENOTDIR:
        return "something else stands where it is kept";
    case EEXIST:
        return "every name for its temporary file is taken";
    case ENOENT:
        // A folder removed meanwhile, or one the file system does not make
        // (under /proc).
        return "its folder is not there and cannot be made";
    case ELOOP:
        return "a link stands where the file should be";
    case ENAMETOOLONG:
        return "its name is too long for the disk";
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return "the system has no room left to write it";
    case EXDEV:
    case EBUSY:
    case ETXTBSY:
        return "the file is in use";
    default:
        return "the file could not be written";
    }
}

std::string LastWriteFailure()
{
    return t_LastWriteFailure;
}

void ClearLastWriteFailure()
{
    t_LastWriteFailure.clear();
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        // An interrupted write is retried, and short writes continue from where they stopped.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Nothing written and no error: the disk takes no more.
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool WriteTemporaryFileAt(int folder, const std::string& name, const void* data, size_t size,
                          std::string& temporary, FileIdentity& id, bool& identified)
{
    // The counter is shared by all threads, so names in one process do not repeat. O_EXCL never
    // reuses or overwrites an existing file. Up to 100 names are tried while they are taken, and
    // then errno stays EEXIST. Any other error stops at once.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = name + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    uint64_t written = 0;
    // identified is true only when the file's identity could be read and its size equals the data
    // size.
    identified = ok && IdentifyAt(fd, std::string(), id, written) && written == size;
    // A close error counts only when nothing failed earlier, so errno keeps the first error.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // On failure the temporary is removed, and errno is restored afterwards.
    if (!ok) {
        unlinkat(folder, temporary.c_str(), 0);
        errno = error;
    }
    return ok;
}

Replaced ReplaceWithTemporaryAt(int folder, const std::string& temporary, const std::string& name)
{
    // The rename replaces the target in one step. On failure the temporary is removed and the
    // rename's errno is kept.
    if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        unlinkat(folder, temporary.c_str(), 0);
        errno = error;
        return Replaced::kRefused;
    }
    return FinishReplacementAt(folder, name);
}

Replaced FinishReplacementAt(int folder, const std::string& name)
{
    // Makes the rename itself durable.
    const bool synced = fsync(folder) == 0;
    // errno is saved around the removal, so callers see fsync's error. The removal runs even when
    // the sync did not succeed. kNotSynced means the file was replaced, but the rename may not be
    // on disk yet.
    const int error = errno;
    GetStaleTemporaries().RemoveFor(folder, name);
    errno = error;
    return synced ? Replaced::kDone : Replaced::kNotSynced;
}

std::string GetCurrentDirectory()
{
    // The buffer starts at 256 bytes and doubles on each ERANGE; any other error gives an empty
    // string.
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetModuleFilePath()
{
    return Platform::GetExecutablePath();
}

std::string GetModuleFolder()
{
    const std::string path = GetModuleFilePath();
    // An executable path with no slash gives an empty folder.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace Ov2
