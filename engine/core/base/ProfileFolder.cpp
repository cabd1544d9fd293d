#include "engine/core/base/ProfileFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/KeyedHash.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"

// A player file is in one of four states:
//   own        the game's: written or read whole by this process and
//              unchanged since (its record), or, under a name the process
//              has not met (read, written, deleted or marked), its bytes
//              pass the reading rule of its kind (checked): written over
//              and deleted at will;
//   marked     the game could not read it whole (MarkToKeep): its next
//              write or deletion keeps it first, whatever its bytes;
//   kept       that write or deletion made a copy of it,
//              "<file>.unreadable-<n>", and replaced or removed it: the
//              copy is a file of a kept name, pruned to the newest few at
//              later keeps;
//   held back  no copy could be made: it stays whole under its name, and
//              nothing is written in its place nor is it deleted until the
//              process ends.
// Any other file under a name is kept first, as a marked one is. Records
// (own, marked, held back) are known by the file's identity, whatever path
// reaches them, and hold only while its size and digest (for a file marked
// unread, its change times) are those recorded: a record of one file does
// not hold for another put in its place.

namespace Ov2 {
namespace {

// Closes its descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_Fd(fd) {}
    ~Descriptor()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

const char* KindName(mode_t kind)
{
    if (S_ISLNK(kind))
        return "a link";
    if (S_ISFIFO(kind))
        return "a FIFO";
    if (S_ISCHR(kind) || S_ISBLK(kind))
        return "a device";
    if (S_ISSOCK(kind))
        return "a socket";
    if (S_ISDIR(kind))
        return "a folder";
    return "a file";
}

// One line for each entry the game leaves alone, the first time it meets it.
void LogLeftAlone(const std::string& path, mode_t kind, const char* wanted)
{
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Bounded: a profile names few entries.
        if (logged.size() >= 256)
            logged.clear();
        if (!logged.insert(path + '\n' + KindName(kind)).second)
            return;
    }
    LogPrintf("Profile folder: left alone '%s', which is %s, not the game's own %s.\n", path.c_str(), KindName(kind),
              wanted);
}

enum class Entry { kMissing, kWanted, kOther };

// What the entry of the folder is, for an entry that should be of the wanted
// kind (S_IFREG or S_IFDIR); its status goes to info (a kind of 0 when there
// is none).
Entry Look(int folder, const std::string& name, mode_t wanted, struct stat& info)
{
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        info.st_mode = 0;
        return errno == ENOENT ? Entry::kMissing : Entry::kOther;
    }
    return (info.st_mode & S_IFMT) == wanted ? Entry::kWanted : Entry::kOther;
}

// The same; an entry of another kind is logged under path.
Entry Classify(int folder, const std::string& name, mode_t wanted, const std::string& path, struct stat& info)
{
    const Entry entry = Look(folder, name, wanted, info);
    if (entry == Entry::kOther && info.st_mode != 0)
        LogLeftAlone(path, info.st_mode & S_IFMT, wanted == S_IFDIR ? "folder" : "file");
    return entry;
}

Entry Classify(int folder, const std::string& name, mode_t wanted, const std::string& path)
{
    struct stat info;
    return Classify(folder, name, wanted, path, info);
}

const char kKeptMark[] = ".unreadable-";

// Whether the text is the number of a kept copy: decimal digits without a
// leading zero.
bool IsKeptNumber(std::string_view text)
{
    if (text.empty() || text[0] == '0')
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The name of the file of which the name is a kept copy; empty for any
// other name.
std::string KeptCopyOf(const std::string& name)
{
    const size_t mark = name.rfind(kKeptMark);
    if (mark == std::string::npos || mark == 0 ||
        !IsKeptNumber(std::string_view(name).substr(mark + sizeof(kKeptMark) - 1)))
        return std::string();
    return name.substr(0, mark);
}

// Orders kept numbers by their value.
bool IsLowerNumber(std::string_view a, std::string_view b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The number one above; it grows by a digit rather than wrap.
std::string NextNumber(std::string number)
{
    size_t i = number.size();
    while (i > 0 && number[i - 1] == '9')
        number[--i] = '0';
    if (i == 0)
        return '1' + number;
    ++number[i - 1];
    return number;
}

// What a record knows of a file's bytes: their count and, for a file of at
// most kLargestCopiedFile, a keyed digest of them (0 for a larger one,
// which is never read); or, for a file marked or held back unread (one
// refused by its size costs no read), a keyed digest of its change times.
struct Content {
    uint64_t size = 0;
    uint64_t digest = 0;
    bool stamped = false;

    bool operator==(const Content& other) const
    {
        return size == other.size && digest == other.digest && stamped == other.stamped;
    }
};

// The keyed digest of bytes taken in pieces of kPiece in turn (the last may
// be shorter): the keyed hash of the pieces' keyed hashes, so that a file is
// digested as it is read, in little memory.
class Digest {
public:
    static constexpr size_t kPiece = size_t(64) << 10;

    void Add(const void* piece, size_t size) { m_Pieces.push_back(KeyedHashBytes(piece, size)); }
    uint64_t Get() const { return KeyedHashBytes(m_Pieces.data(), m_Pieces.size() * sizeof(uint64_t)); }

private:
    std::vector<uint64_t> m_Pieces;
};

Content ContentOfBytes(const void* data, size_t size)
{
    if (size > ProfileFolder::kLargestCopiedFile)
        return {size, 0};
    Digest digest;
    for (size_t done = 0; done < size; done += Digest::kPiece)
        digest.Add(static_cast<const char*>(data) + done, std::min(Digest::kPiece, size - done));
    return {size, digest.Get()};
}

// Reads size bytes from the descriptor at offset, again where the system
// gives fewer; false when they are not there.
bool ReadWholeAt(int fd, char* into, size_t size, uint64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// What the game knows of a file: it wrote it, it read it only in part
// (MarkToKeep), or it could not keep it (held back).
enum class Known { kOwn, kMarked, kHeldBack };

struct Record {
    Known known;
    Content content;
    // What the file is, as MarkToKeep names it; empty for a file the game
    // neither wrote nor marked.
    std::string what;
};

// The game's records of files, by identity. A record holds only while the
// file of that identity has the content recorded: another file that takes
// its number (its birth time unknown) is never taken for it. Records go
// with their files, so they stay few.
class Records {
public:
    static Records& Get()
    {
        static Records records;
        return records;
    }
    std::optional<Record> Find(const FileIdentity& id) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Files.find(id);
        return found == m_Files.end() ? std::nullopt : std::optional<Record>(found->second);
    }
    void Set(const FileIdentity& id, const Record& record)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files[id] = record;
    }
    // A file held back stays so: a later mark of it changes nothing.
    void Mark(const FileIdentity& id, const Content& content, const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Record& record = m_Files[id];
        if (record.known != Known::kHeldBack || !(record.content == content))
            record = {Known::kMarked, content, what};
    }
    void Forget(const FileIdentity& id)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files.erase(id);
    }
    // A file read whole is the game's own unless a record of it as it is
    // says otherwise.
    void NoteRead(const FileIdentity& id, const Content& content)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Files.find(id);
        if (found == m_Files.end() || !(found->second.content == content))
            m_Files[id] = {Known::kOwn, content, std::string()};
    }
    // Names (a folder's identity and a name in it) under which the game
    // read, wrote or deleted a file in this process: any file it finds
    // there without a record is another program's.
    void Touch(const FileIdentity& folder, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Bounded: the game names few files; past that, a name is judged
        // by its reading rule.
        if (m_Touched.size() >= 4096)
            m_Touched.clear();
        m_Touched.emplace(folder, name);
    }
    bool IsTouched(const FileIdentity& folder, const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Touched.count({folder, name}) != 0;
    }

private:
    mutable std::mutex m_Mutex;
    std::map<FileIdentity, Record> m_Files;
    std::set<std::pair<FileIdentity, std::string>> m_Touched;
};

// The name's key among touched names; false where the folder cannot be
// identified.
bool TouchKey(int folder, FileIdentity& key)
{
    return IdentifyAt(folder, std::string(), key);
}

void TouchName(int folder, const std::string& last)
{
    FileIdentity key{};
    if (TouchKey(folder, key))
        Records::Get().Touch(key, last);
}

bool IsTouchedName(int folder, const std::string& last)
{
    FileIdentity key{};
    return TouchKey(folder, key) && Records::Get().IsTouched(key, last);
}

// The regular file under a name as a write, deletion or mark finds it,
// opened for reading without following a link or waiting; identified by
// its descriptor, and its bytes read from that same descriptor when asked.
class StoredFile {
public:
    // A folder of -1 finds none.
    StoredFile(int folder, const std::string& name)
        : m_File(folder < 0 ? -1
                            : openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
        m_Missing = folder < 0 || (m_File.Get() < 0 && errno == ENOENT);
        m_Identified = m_File.Get() >= 0 && fstat(m_File.Get(), &m_Status) == 0 && S_ISREG(m_Status.st_mode) &&
                       IdentifyAt(m_File.Get(), std::string(), m_Id, m_Size);
    }

    bool IsMissing() const { return m_Missing; }
    bool IsIdentified() const { return m_Identified; }
    const FileIdentity& Id() const { return m_Id; }
    uint64_t Size() const { return m_Size; }

    // Its bytes, read once; null for a file larger than kLargestCopiedFile
    // and for one that cannot be read whole.
    const std::string* Bytes()
    {
        if (!m_Identified || m_Size > ProfileFolder::kLargestCopiedFile)
            return nullptr;
        if (!m_Read) {
            m_Read = true;
            m_Bytes.resize(static_cast<size_t>(m_Size));
            m_Whole = ReadWholeAt(m_File.Get(), &m_Bytes[0], m_Bytes.size(), 0);
        }
        return m_Whole ? &m_Bytes : nullptr;
    }

    // Its content as a record of an unread file keeps it: its change times,
    // which any write, rename or new link changes.
    Content Stamp() const
    {
        const int64_t times[] = {m_Status.st_ctim.tv_sec, m_Status.st_ctim.tv_nsec, m_Status.st_mtim.tv_sec,
                                 m_Status.st_mtim.tv_nsec};
        return {m_Size, KeyedHashBytes(times, sizeof times), true};
    }

    // Its content in the form of the recorded one; false where it cannot be
    // had.
    bool ContentLike(const Content& recorded, Content& content)
    {
        if (!m_Identified)
            return false;
        if (recorded.stamped)
            content = Stamp();
        return recorded.stamped || ContentOf(content);
    }

    // Its content as a record keeps it, digested piece by piece as it is
    // read unless its bytes are at hand; false where it cannot be had.
    bool ContentOf(Content& content)
    {
        if (!m_Identified)
            return false;
        if (m_Size > ProfileFolder::kLargestCopiedFile || (m_Read && m_Whole)) {
            content = ContentOfBytes(m_Bytes.data(), static_cast<size_t>(m_Size));
            return true;
        }
        Digest digest;
        std::vector<char> piece(std::min<uint64_t>(Digest::kPiece, m_Size));
        for (uint64_t done = 0; done < m_Size; done += piece.size()) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), m_Size - done));
            if (!ReadWholeAt(m_File.Get(), piece.data(), size, done))
                return false;
            digest.Add(piece.data(), size);
        }
        content = {m_Size, digest.Get()};
        return true;
    }

private:
    Descriptor m_File;
    struct stat m_Status {};
    bool m_Missing = false;
    bool m_Identified = false;
    FileIdentity m_Id{};
    uint64_t m_Size = 0;
    bool m_Read = false;
    bool m_Whole = false;
    std::string m_Bytes;
};

// What a write or deletion does with the file under the name.
enum class Verdict { kNone, kHeldBack, kKeepFirst, kGo };

// In this order: no file; held back; marked, kept first; the game's own by
// its record; under a name the game touched in this process, any other
// file, kept first; elsewhere the game's own by its bytes passing
// isGameWritten, any other kept first. The what of the record that holds
// goes to what.
Verdict Judge(StoredFile& file, bool touched, const ProfileFolder::CheckStored& isGameWritten, std::string& what)
{
    if (file.IsMissing())
        return Verdict::kNone;
    if (!file.IsIdentified())
        return Verdict::kKeepFirst;
    if (const std::optional<Record> record = Records::Get().Find(file.Id())) {
        Content content;
        if (record->content.size == file.Size() && file.ContentLike(record->content, content) &&
            content == record->content) {
            what = record->what;
            switch (record->known) {
            case Known::kHeldBack: return Verdict::kHeldBack;
            case Known::kMarked: return Verdict::kKeepFirst;
            case Known::kOwn: return Verdict::kGo;
            }
        }
        Records::Get().Forget(file.Id());
    }
    if (touched)
        return Verdict::kKeepFirst;
    const std::string* bytes = isGameWritten ? file.Bytes() : nullptr;
    return bytes && isGameWritten(*bytes) ? Verdict::kGo : Verdict::kKeepFirst;
}

// How log lines name a file that is kept, or could not be.
std::string Described(const std::string& what, const std::string& path)
{
    return what.empty() ? "'" + path + "', which the game did not write"
                        : "the " + what + " '" + path + "', which could not be read whole";
}

// The reason a write of a file held back fails.
std::string HeldBackReason(const std::string& what)
{
    return what.empty() ? "the file there is not the game's and could not be kept"
                        : "the file there could not be read nor kept";
}

// One line for a file that stays where the game would delete it.
void LogKeptFromDeletion(const std::string& what, const std::string& path)
{
    LogPrintf("Profile folder: kept %s, rather than delete it.\n", Described(what, path).c_str());
}

// The kept copies of a file, from one listing of its folder.
struct KeptCopies {
    struct Copy {
        struct timespec changed;
        std::string number;
    };
    // The regular files of kept names.
    std::vector<Copy> copies;
    // The highest number of an entry of a kept name that leaves room for
    // the next number.
    std::string highest;
    // The numbers of up to nine digits that entries of kept names have.
    std::vector<uint32_t> taken;
};

// Lists the folder once: every entry of a kept name takes its number; only
// regular files are copies (a stat for those alone, the folder's listing
// telling the kinds).
KeptCopies ListKeptCopies(int folder, const std::string& name)
{
    KeptCopies kept;
    const std::string prefix = name + kKeptMark;
    DIR* dir = OpenListingAt(folder);
    if (!dir)
        return kept;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const std::string_view number(entry->d_name + prefix.size());
        if (!IsKeptNumber(number))
            continue;
        if (number.size() <= 9)
            kept.taken.push_back(static_cast<uint32_t>(std::strtoul(number.data(), nullptr, 10)));
        const bool roomForNext = prefix.size() + number.size() < NAME_MAX ||
                                 number.find_first_not_of('9') != std::string_view::npos;
        if (roomForNext && IsLowerNumber(kept.highest, number))
            kept.highest.assign(number);
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat info;
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            kept.copies.push_back({info.st_ctim, std::string(number)});
    }
    closedir(dir);
    return kept;
}

// The numbers to try for a new kept copy: one above the highest, then on;
// past the longest name the system takes, the lowest numbers no entry has.
class NewKeptNumbers {
public:
    NewKeptNumbers(const KeptCopies& kept, size_t room)
        : m_Kept(kept), m_Next(NextNumber(kept.highest.empty() ? "0" : kept.highest)), m_Room(room)
    {
    }

    std::string Next()
    {
        if (m_Next.size() <= m_Room) {
            std::string number = m_Next;
            m_Next = NextNumber(m_Next);
            return number;
        }
        if (m_Free == 1) {
            m_Taken = m_Kept.taken;
            std::sort(m_Taken.begin(), m_Taken.end());
        }
        for (; m_Index < m_Taken.size() && m_Taken[m_Index] <= m_Free; ++m_Index)
            if (m_Taken[m_Index] == m_Free)
                ++m_Free;
        return std::to_string(m_Free++);
    }

private:
    const KeptCopies& m_Kept;
    std::string m_Next;
    size_t m_Room;
    // The numbers taken, in order, once the lowest free ones are looked for.
    std::vector<uint32_t> m_Taken;
    size_t m_Index = 0;
    uint64_t m_Free = 1;
};

bool CopyAllBytes(int from, int to)
{
    std::vector<char> buffer(64 << 10);
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(got)))
            return false;
    }
}

// Copies the regular file's bytes to a new file of the name to, on the
// disk; false (errno set, nothing left) when that cannot be done.
bool CopyFileAt(int folder, const std::string& from, const std::string& to)
{
    const Descriptor source(openat(folder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (source.Get() < 0 || fstat(source.Get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > ProfileFolder::kLargestCopiedFile) {
        errno = S_ISREG(info.st_mode) ? EFBIG : EINVAL;
        return false;
    }
    const int target =
        openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
    if (target < 0)
        return false;
    bool copied = CopyAllBytes(source.Get(), target) && fsync(target) == 0;
    int error = copied ? 0 : errno;
    if (close(target) != 0 && copied) {
        copied = false;
        error = errno;
    }
    if (!copied) {
        unlinkat(folder, to.c_str(), 0);
        errno = error;
    }
    return copied;
}

// Syncs the folder, so that a copy just made is on the disk before the file
// is replaced; a copy whose name cannot be made durable so is removed
// (false, errno set).
bool SyncKeptCopy(int folder, const std::string& keptName)
{
    if (fsync(folder) == 0)
        return true;
    const int error = errno;
    unlinkat(folder, keptName.c_str(), 0);
    errno = error;
    return false;
}

// Keeps a copy of the regular file beside it without moving it: a hard
// link, or where links are refused a copy of its bytes, never in place of
// another entry, on the disk when it returns. Its name goes to keptName;
// false (errno set) when none could be made.
bool MakeKeptCopy(int folder, const std::string& name, const KeptCopies& kept, std::string& keptName)
{
    const std::string prefix = name + kKeptMark;
    NewKeptNumbers numbers(kept, prefix.size() < NAME_MAX ? NAME_MAX - prefix.size() : 0);
    bool linking = true;
    // A name taken in the meantime is passed.
    for (int tries = 0; tries < 100; ++tries) {
        keptName = prefix + numbers.Next();
        if (linking) {
            if (linkat(folder, name.c_str(), folder, keptName.c_str(), 0) == 0)
                return SyncKeptCopy(folder, keptName);
            if (errno == EEXIST)
                continue;
            // Links are refused: copies from here on.
            linking = false;
        }
        if (CopyFileAt(folder, name, keptName))
            return SyncKeptCopy(folder, keptName);
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// Removes the oldest of the copies listed (by the time their entry last
// changed, then by number), each checked again to be a regular file, so that
// kKeptUnreadableFiles stay with the one just made.
void PruneKeptCopies(int folder, const std::string& prefix, std::vector<KeptCopies::Copy>& copies)
{
    if (copies.size() < ProfileFolder::kKeptUnreadableFiles)
        return;
    std::sort(copies.begin(), copies.end(), [](const KeptCopies::Copy& a, const KeptCopies::Copy& b) {
        if (a.changed.tv_sec != b.changed.tv_sec)
            return a.changed.tv_sec < b.changed.tv_sec;
        if (a.changed.tv_nsec != b.changed.tv_nsec)
            return a.changed.tv_nsec < b.changed.tv_nsec;
        return IsLowerNumber(a.number, b.number);
    });
    for (size_t i = 0; i + ProfileFolder::kKeptUnreadableFiles <= copies.size(); ++i) {
        const std::string name = prefix + copies[i].number;
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
}

// Keeps a copy of the file judged to be kept first beside it (MakeKeptCopy);
// where none can be made, the file is held back, and false. The copies
// listed go to kept, the new one's name to keptName.
bool KeepFirst(int folder, const std::string& last, StoredFile& file, const std::string& what, KeptCopies& kept,
               std::string& keptName)
{
    kept = ListKeptCopies(folder, last);
    if (MakeKeptCopy(folder, last, kept, keptName))
        return true;
    // Its digest: the copy's link and unlink changed its change times.
    Content content;
    if (file.ContentOf(content))
        Records::Get().Set(file.Id(), {Known::kHeldBack, content, what});
    return false;
}

// Ends the keeping of a file whose copy keptName was made, once the file's
// name holds another file or none: its record goes, the oldest copies are
// pruned and one line names the copy.
void KeptInPlaceOf(const ProfileFolder& profile, int folder, const std::string& name, const std::string& last,
                   const StoredFile& file, const std::string& what, KeptCopies& kept, const std::string& keptName)
{
    if (file.IsIdentified())
        Records::Get().Forget(file.Id());
    PruneKeptCopies(folder, last + kKeptMark, kept.copies);
    LogPrintf("Kept %s, as '%s'.\n", Described(what, profile.PathOf(name)).c_str(),
              profile.PathOf(name.substr(0, name.size() - last.size()) + keptName).c_str());
}

// Deletes the regular file last of the folder (name in the profile) where
// it is the game's own; any other is kept first, and its copy stays. A file
// held back, or one of which no copy can be made, stays (one line). True
// when it is gone.
bool DeleteStored(const ProfileFolder& profile, int folder, const std::string& name, const std::string& last,
                  const ProfileFolder::CheckStored& isGameWritten)
{
    StoredFile file(folder, last);
    std::string what;
    switch (Judge(file, IsTouchedName(folder, last), isGameWritten, what)) {
    case Verdict::kNone:
        return false;
    case Verdict::kHeldBack:
        LogKeptFromDeletion(what, profile.PathOf(name));
        // No call failed.
        errno = 0;
        return false;
    case Verdict::kGo:
        if (unlinkat(folder, last.c_str(), 0) != 0)
            return false;
        Records::Get().Forget(file.Id());
        TouchName(folder, last);
        return true;
    case Verdict::kKeepFirst:
        break;
    }
    KeptCopies kept;
    std::string keptName;
    if (!KeepFirst(folder, last, file, what, kept, keptName)) {
        const int error = errno;
        LogKeptFromDeletion(what, profile.PathOf(name));
        errno = error;
        return false;
    }
    if (unlinkat(folder, last.c_str(), 0) != 0) {
        // The file stays as it was, and so does its record.
        const int error = errno;
        unlinkat(folder, keptName.c_str(), 0);
        errno = error;
        return false;
    }
    KeptInPlaceOf(profile, folder, name, last, file, what, kept, keptName);
    TouchName(folder, last);
    return true;
}

std::atomic<ProfileFolder::WriteStepHook> g_WriteStepHook{nullptr};

void AfterStep(ProfileFolder::WriteStep step)
{
    if (const ProfileFolder::WriteStepHook hook = g_WriteStepHook.load())
        hook(step);
}

bool IsPlainPart(const std::string& part)
{
    return !part.empty() && part != "." && part != "..";
}

} // namespace

ProfileFolder ProfileFolder::OfUserData()
{
    // The folder opened at start-up serves the whole run.
    const std::string path = GetUserDataFolder();
    const int pinned = OpenPinnedUserDataFolder(path);
    return pinned >= 0 ? ProfileFolder(pinned, path) : ProfileFolder(path, OtherKinds::kLeftAlone, true);
}

ProfileFolder ProfileFolder::OfOpenFolder(int folder, const std::string& path)
{
    return ProfileFolder(fcntl(folder, F_DUPFD_CLOEXEC, 0), path);
}

ProfileFolder ProfileFolder::OfFileAt(const std::string& path, std::string& name)
{
    const std::string file = NormalizePath(path);
    const size_t slash = file.rfind('/');
    name = file.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    return ProfileFolder(folder, OtherKinds::kLeftAlone, false);
}

ProfileFolder ProfileFolder::ForSettings(const std::string& path)
{
    return ProfileFolder(path, OtherKinds::kReplaced, true);
}

ProfileFolder::ProfileFolder(const std::string& path) : ProfileFolder(path, OtherKinds::kLeftAlone, false) {}

ProfileFolder::ProfileFolder(int folder, const std::string& path)
    : m_Folder(folder), m_OpenError(folder < 0 ? errno : 0), m_Path(path)
{
}

ProfileFolder::ProfileFolder(const std::string& path, OtherKinds otherKinds, bool make)
    : m_Path(path), m_OtherKinds(otherKinds)
{
    if (path.empty())
        m_OpenError = ENOENT;
    else if (make && !CreateDirectories(path))
        m_OpenError = errno;
    else if ((m_Folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
        m_OpenError = errno;
}

void ProfileFolder::SetWriteStepHook(WriteStepHook hook)
{
    g_WriteStepHook = hook;
}

ProfileFolder::~ProfileFolder()
{
    if (m_Folder >= 0)
        close(m_Folder);
}

std::string ProfileFolder::PathOf(const std::string& name) const
{
    return m_Path.empty() ? name : m_Path + "/" + name;
}

int ProfileFolder::OpenParentOf(const std::string& name, std::string& last, mode_t makeMode) const
{
    if (m_Folder < 0) {
        errno = m_OpenError;
        return -1;
    }
    int folder = fcntl(m_Folder, F_DUPFD_CLOEXEC, 0);
    size_t start = 0;
    for (size_t slash = name.find('/'); folder >= 0; slash = name.find('/', start)) {
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsPlainPart(part)) {
            close(folder);
            errno = EINVAL;
            return -1;
        }
        if (slash == std::string::npos) {
            last = part;
            return folder;
        }
        const Descriptor parent(folder);
        const std::string path = PathOf(name.substr(0, slash));
        struct stat info;
        Entry entry = Classify(parent.Get(), part, S_IFDIR, path, info);
        if (entry == Entry::kMissing && makeMode != 0 &&
            (mkdirat(parent.Get(), part.c_str(), makeMode) == 0 || errno == EEXIST))
            entry = Classify(parent.Get(), part, S_IFDIR, path, info);
        // Else errno tells why: of the stat, the mkdirat or the openat, or,
        // for an entry of another kind, as the system tells it.
        if (entry == Entry::kOther && info.st_mode != 0)
            errno = ENOTDIR;
        folder = entry == Entry::kWanted
                     ? openat(parent.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
        start = slash + 1;
    }
    return -1;
}

bool ProfileFolder::HasEntry(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    struct stat info;
    return folder.Get() >= 0 && fstatat(folder.Get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ProfileFolder::HasFile(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    return folder.Get() >= 0 && Classify(folder.Get(), last, S_IFREG, PathOf(name)) == Entry::kWanted;
}

int ProfileFolder::OpenForReading(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    if (folder.Get() < 0 || Classify(folder.Get(), last, S_IFREG, PathOf(name)) != Entry::kWanted)
        return -1;
    // Checked again once open: the entry may have changed in between.
    const int file = openat(folder.Get(), last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (file >= 0 && (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(file);
        return -1;
    }
    return file;
}

bool ProfileFolder::WriteAtomic(const std::string& name, const void* data, size_t size,
                                const CheckStored& isGameWritten) const
{
    const std::string path = PathOf(name);
    std::string last;
    const Descriptor folder(OpenParentOf(name, last, 0777));
    if (folder.Get() < 0) {
        NoteWriteFailure(path, WriteFailureReason(errno));
        return false;
    }
    struct stat info;
    const bool replacing = m_OtherKinds == OtherKinds::kReplaced;
    const Entry entry = replacing ? Look(folder.Get(), last, S_IFREG, info)
                                  : Classify(folder.Get(), last, S_IFREG, path, info);
    if (entry == Entry::kOther && !replacing) {
        // An entry of another kind in the file's place is told as one on
        // the way to it.
        NoteWriteFailure(path, WriteFailureReason(info.st_mode != 0 ? ENOTDIR : errno));
        return false;
    }
    StoredFile file(entry == Entry::kWanted ? folder.Get() : -1, last);
    std::string what;
    const Verdict verdict = Judge(file, IsTouchedName(folder.Get(), last), isGameWritten, what);
    if (verdict == Verdict::kHeldBack) {
        NoteWriteFailure(path, HeldBackReason(what));
        return false;
    }
    std::string temporary;
    FileIdentity written{};
    bool identified = false;
    if (!WriteTemporaryFileAt(folder.Get(), last, data, size, temporary, written, identified)) {
        NoteWriteFailure(path, WriteFailureReason(errno));
        return false;
    }
    AfterStep(WriteStep::kTemporaryWritten);
    const bool keep = verdict == Verdict::kKeepFirst;
    KeptCopies kept;
    std::string keptName;
    if (keep) {
        if (!KeepFirst(folder.Get(), last, file, what, kept, keptName)) {
            unlinkat(folder.Get(), temporary.c_str(), 0);
            LogPrintf("Could not keep %s; nothing is written in its place.\n", Described(what, path).c_str());
            NoteWriteFailure(path, HeldBackReason(what));
            return false;
        }
        AfterStep(WriteStep::kCopyKept);
    }
    const Replaced replaced = ReplaceWithTemporaryAt(folder.Get(), temporary, last);
    const int error = errno;
    if (replaced == Replaced::kRefused) {
        // The old file is still under its name, with its record.
        if (keep)
            unlinkat(folder.Get(), keptName.c_str(), 0);
        NoteWriteFailure(path, WriteFailureReason(error));
        return false;
    }
    AfterStep(WriteStep::kReplaced);
    // The new file stands, synced or not: the old one lives on as its copy.
    if (keep)
        KeptInPlaceOf(*this, folder.Get(), name, last, file, what, kept, keptName);
    else if (file.IsIdentified())
        Records::Get().Forget(file.Id());
    // The rename kept the temporary's identity.
    if (identified && size <= kLargestCopiedFile)
        Records::Get().Set(written, {Known::kOwn, ContentOfBytes(data, size), std::string()});
    TouchName(folder.Get(), last);
    if (replaced == Replaced::kNotSynced) {
        NoteWriteFailure(path, WriteFailureReason(error));
        return false;
    }
    return true;
}

int ProfileFolder::OpenToLock(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last, 0700));
    if (folder.Get() < 0)
        return -1;
    struct stat info;
    if (Classify(folder.Get(), last, S_IFREG, PathOf(name), info) == Entry::kOther) {
        if (info.st_mode != 0)
            errno = ENOTDIR;
        return -1;
    }
    const int file =
        openat(folder.Get(), last.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    // Checked again once open: the entry may have changed in between.
    if (file >= 0 && (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(file);
        errno = ENOTDIR;
        return -1;
    }
    return file;
}

bool ProfileFolder::MakeFolders(const std::string& name, mode_t mode) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last, mode));
    if (folder.Get() < 0)
        return false;
    const Entry entry = Classify(folder.Get(), last, S_IFDIR, PathOf(name));
    if (entry != Entry::kMissing)
        return entry == Entry::kWanted;
    return (mkdirat(folder.Get(), last.c_str(), mode) == 0 || errno == EEXIST) &&
           Classify(folder.Get(), last, S_IFDIR, PathOf(name)) == Entry::kWanted;
}

bool ProfileFolder::DeleteFile(const std::string& name, const CheckStored& isGameWritten) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    return folder.Get() >= 0 && Classify(folder.Get(), last, S_IFREG, PathOf(name)) == Entry::kWanted &&
           DeleteStored(*this, folder.Get(), name, last, isGameWritten);
}

bool ProfileFolder::DeleteFolder(const std::string& name, const OwnFileName& isOwn,
                                 const CheckStored& isGameWritten) const
{
    std::string last;
    const Descriptor parent(OpenParentOf(name, last));
    if (parent.Get() < 0 || Classify(parent.Get(), last, S_IFDIR, PathOf(name)) != Entry::kWanted)
        return false;
    const Descriptor folder(openat(parent.Get(), last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0)
        return false;
    // The kept copies of an own file and the temporary files that ended
    // processes left of its saves are the game's by their names.
    const auto isOfOwn = [&isOwn](const std::string& entry) {
        const std::string kept = KeptCopyOf(entry);
        const std::string target = EndedTemporaryFileTarget(entry);
        return (!kept.empty() && isOwn(kept)) || (!target.empty() && isOwn(target));
    };
    // Listed once: a copy kept on the way stays.
    for (const std::string& entry : ListFolderAt(folder.Get())) {
        const bool own = isOwn(entry);
        if ((!own && !isOfOwn(entry)) ||
            Classify(folder.Get(), entry, S_IFREG, PathOf(name + "/" + entry)) != Entry::kWanted)
            continue;
        if (own)
            DeleteStored(*this, folder.Get(), name + "/" + entry, entry, isGameWritten);
        else
            unlinkat(folder.Get(), entry.c_str(), 0);
    }
    return unlinkat(parent.Get(), last.c_str(), AT_REMOVEDIR) == 0;
}

bool ProfileFolder::MarkToKeep(const std::string& name, const char* what) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    // A file that is not there needs no keeping.
    if (folder.Get() < 0)
        return errno == ENOENT;
    const Entry entry = Classify(folder.Get(), last, S_IFREG, PathOf(name));
    if (entry != Entry::kWanted)
        return entry != Entry::kOther;
    // Whatever else the name comes to hold is not the game's own.
    TouchName(folder.Get(), last);
    // A file read whole is marked by the digest of what was read, not
    // opened again; any other by its change times, unread.
    FileIdentity id{};
    uint64_t size = 0;
    if (!IdentifyAt(folder.Get(), last, id, size))
        return true;
    const std::optional<Record> read = Records::Get().Find(id);
    if (read && !read->content.stamped && read->content.size == size) {
        Records::Get().Mark(id, read->content, what);
        return true;
    }
    StoredFile file(folder.Get(), last);
    if (file.IsIdentified())
        Records::Get().Mark(file.Id(), file.Stamp(), what);
    return true;
}

void ProfileFolder::NoteReadWhole(const std::string& name, int fd, const void* stored, size_t size) const
{
    FileIdentity id{};
    uint64_t stat = 0;
    if (!IdentifyAt(fd, std::string(), id, stat) || stat != size)
        return;
    Records::Get().NoteRead(id, ContentOfBytes(stored, size));
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    if (folder.Get() >= 0)
        TouchName(folder.Get(), last);
}

} // namespace Ov2
