#include "engine/core/base/ProfileFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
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
//   marked     the game could not read it whole, or it is not as the game
//              writes it (MarkToKeep): its next write or deletion keeps it
//              first, whatever its bytes;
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
// not hold for another put in its place. A file that cannot be identified
// is never the game's own; where a mark cannot be tied to its file, the
// name keeps whatever file stands there first at its next write or
// deletion.
// A write exchanges its temporary with the file under the name, and a
// deletion moves the file to a kept name, each in one step; what comes out
// is judged again, so that a file another program puts under the name in
// the meantime is kept too.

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

// The content of an unread file as its status gives it: its change times,
// which any write, rename or new link changes.
Content StampOf(const struct stat& status)
{
    const int64_t times[] = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec, status.st_mtim.tv_sec,
                             status.st_mtim.tv_nsec};
    return {static_cast<uint64_t>(status.st_size), KeyedHashBytes(times, sizeof times), true};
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

// What the game knows of a file: it wrote it or read it whole, it marked
// it (MarkToKeep), or it could not keep it (held back).
enum class Known { kOwn, kMarked, kHeldBack };

// What a marked file is, as MarkToKeep names it, and why it is kept; an
// empty what for a file the game did not write.
struct Mark {
    std::string what;
    ProfileFolder::KeepReason reason = ProfileFolder::KeepReason::kNotReadWhole;
};

struct Record {
    Known known;
    Content content;
    Mark mark;
};

// What the game knows of a name (a folder's identity and a name in it):
// whether it read, wrote, deleted or marked a file there in this process,
// so that any file it finds there without a record is another program's;
// and the mark of a file there it could not identify, which whatever file
// stands under the name is kept by.
struct NameState {
    bool met = false;
    std::optional<Mark> keep;
};

// The game's records of files, by identity, and of the names it met. A
// record holds only while the file of that identity has the content
// recorded: another file that takes its number (its birth time unknown) is
// never taken for it. Records go with their files, so they stay few.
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
    void Mark(const FileIdentity& id, const Content& content, const struct Mark& mark)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Record& record = m_Files[id];
        if (record.known != Known::kHeldBack || !(record.content == content))
            record = {Known::kMarked, content, mark};
    }
    void Forget(const FileIdentity& id)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files.erase(id);
    }
    // A file read whole, of that content (and, unread, that stamp), is the
    // game's own unless a record of it as it is says otherwise; a mark or
    // hold of it, however recorded, then holds by the bytes read.
    void NoteRead(const FileIdentity& id, const Content& content, const Content& stamp)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Files.find(id);
        if (found != m_Files.end() && (found->second.content == content || found->second.content == stamp)) {
            found->second.content = content;
            return;
        }
        m_Files[id] = {Known::kOwn, content, {}};
    }

    // The names are the folder's, by its device and inode, while its birth
    // time, where known both when the name was met and now, is the same.
    NameState Name(const FileIdentity& folder, const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Names.find({Place(folder), name});
        if (found == m_Names.end() || IsOfAnother(found->second, folder))
            return {m_AllMet, std::nullopt};
        return {true, found->second.keep};
    }
    void Meet(const FileIdentity& folder, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        MeetLocked(folder, name);
    }
    // Past the bound too: few marks miss their file.
    void KeepUnder(const FileIdentity& folder, const std::string& name, const struct Mark& mark)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Names[{Place(folder), name}] = {folder.bornSeconds, folder.bornNanoseconds, mark};
    }
    // The game replaced or deleted the file under the name: met, and what
    // stood there is kept or gone.
    void Emptied(const FileIdentity& folder, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Names.find({Place(folder), name});
        if (found != m_Names.end() && !IsOfAnother(found->second, folder))
            found->second.keep.reset();
        else
            MeetLocked(folder, name);
    }
    // Where a name cannot be told, every name counts as met.
    void MeetAll()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_AllMet = true;
    }

private:
    struct MetName {
        int64_t bornSeconds;
        uint32_t bornNanoseconds;
        std::optional<struct Mark> keep;
    };

    static FileIdentity Place(const FileIdentity& folder) { return {folder.device, folder.inode, 0, 0}; }
    static bool IsBorn(int64_t seconds, uint32_t nanoseconds) { return seconds != 0 || nanoseconds != 0; }
    // Whether the name was met in another folder than this one, both birth
    // times known, which has since taken its inode.
    static bool IsOfAnother(const MetName& met, const FileIdentity& folder)
    {
        return IsBorn(met.bornSeconds, met.bornNanoseconds) && IsBorn(folder.bornSeconds, folder.bornNanoseconds) &&
               (met.bornSeconds != folder.bornSeconds || met.bornNanoseconds != folder.bornNanoseconds);
    }
    // Bounded: the game meets few names; past that, every name counts as
    // met.
    void MeetLocked(const FileIdentity& folder, const std::string& name)
    {
        const auto found = m_Names.find({Place(folder), name});
        if (found != m_Names.end()) {
            if (IsOfAnother(found->second, folder))
                found->second = {folder.bornSeconds, folder.bornNanoseconds, std::nullopt};
        } else if (m_Names.size() >= ProfileFolder::kMostNamesMet) {
            m_AllMet = true;
        } else {
            m_Names.emplace(std::make_pair(Place(folder), name),
                            MetName{folder.bornSeconds, folder.bornNanoseconds, std::nullopt});
        }
    }

    mutable std::mutex m_Mutex;
    std::map<FileIdentity, Record> m_Files;
    std::map<std::pair<FileIdentity, std::string>, MetName> m_Names;
    bool m_AllMet = false;
};

// The folder's identity, by which its names are kept: without a birth time
// where statx fails, from its open descriptor.
bool NameKey(int folder, FileIdentity& key)
{
    if (IdentifyAt(folder, std::string(), key))
        return true;
    struct stat status;
    if (fstat(folder, &status) != 0)
        return false;
    key = {status.st_dev, status.st_ino, 0, 0};
    return true;
}

// Acts on the records of the name; where the folder cannot be identified,
// every name counts as met.
template <class Act>
void OnName(int folder, const std::string& last, Act act)
{
    FileIdentity key{};
    if (NameKey(folder, key))
        act(Records::Get(), key, last);
    else
        Records::Get().MeetAll();
}

void MeetName(int folder, const std::string& last)
{
    OnName(folder, last, [](Records& records, const FileIdentity& key, const std::string& name) {
        records.Meet(key, name);
    });
}

void EmptiedName(int folder, const std::string& last)
{
    OnName(folder, last, [](Records& records, const FileIdentity& key, const std::string& name) {
        records.Emptied(key, name);
    });
}

void KeepUnderName(int folder, const std::string& last, const Mark& mark)
{
    OnName(folder, last, [&mark](Records& records, const FileIdentity& key, const std::string& name) {
        records.KeepUnder(key, name, mark);
    });
}

NameState NameStateOf(int folder, const std::string& last)
{
    FileIdentity key{};
    return NameKey(folder, key) ? Records::Get().Name(key, last) : NameState{true, std::nullopt};
}

// The regular file under a name as a write, deletion or mark finds it,
// opened for reading without following a link or waiting; identified by
// its descriptor, and its bytes read from that same descriptor when asked.
// An entry of another kind is not opened; a regular file that may not be
// opened is known only by its status.
class StoredFile {
public:
    // A folder of -1 finds none.
    StoredFile(int folder, const std::string& name) : m_File(OpenRegular(folder, name, m_Entry, m_OpenError))
    {
        m_Missing = m_File.Get() < 0 && m_OpenError == ENOENT;
        m_Regular = m_File.Get() >= 0 && fstat(m_File.Get(), &m_Status) == 0 && S_ISREG(m_Status.st_mode);
        m_Identified = m_Regular && IdentifyAt(m_File.Get(), std::string(), m_Id);
        if (m_File.Get() < 0 && S_ISREG(m_Entry.st_mode))
            m_Status = m_Entry;
        m_Located = m_Regular || (m_File.Get() < 0 && S_ISREG(m_Entry.st_mode));
    }

    bool IsMissing() const { return m_Missing; }
    bool IsIdentified() const { return m_Identified; }
    const FileIdentity& Id() const { return m_Id; }
    uint64_t Size() const { return static_cast<uint64_t>(m_Status.st_size); }

    // Whether the other is this same file, by its device and inode, which
    // no other file has while it is open or linked.
    bool IsSameFile(const StoredFile& other) const
    {
        return m_Located && other.m_Located && m_Status.st_dev == other.m_Status.st_dev &&
               m_Status.st_ino == other.m_Status.st_ino;
    }

    // Its bytes, read once; null for a file larger than kLargestCopiedFile
    // and for one that cannot be read whole.
    const std::string* Bytes()
    {
        if (!m_Regular || Size() > ProfileFolder::kLargestCopiedFile)
            return nullptr;
        if (!m_Read) {
            m_Read = true;
            m_Bytes.resize(static_cast<size_t>(Size()));
            m_Whole = ReadWholeAt(m_File.Get(), &m_Bytes[0], m_Bytes.size(), 0);
        }
        return m_Whole ? &m_Bytes : nullptr;
    }

    // Its content as a record of an unread file keeps it.
    Content Stamp() const { return StampOf(m_Status); }

    // Its content in the form of the recorded one; false where it cannot be
    // had.
    bool ContentLike(const Content& recorded, Content& content)
    {
        if (!m_Regular)
            return false;
        if (recorded.stamped)
            content = Stamp();
        return recorded.stamped || ContentOf(content);
    }

    // Its content as a record keeps it, taken once: from its bytes where
    // they were read, else digested piece by piece as it is read; false
    // where it cannot be had.
    bool ContentOf(Content& content)
    {
        if (!m_Regular)
            return false;
        if (!m_Content)
            m_Content = Size() > ProfileFolder::kLargestCopiedFile || (m_Read && m_Whole)
                            ? ContentOfBytes(m_Bytes.data(), static_cast<size_t>(Size()))
                            : Digested();
        if (!m_Content)
            return false;
        content = *m_Content;
        return true;
    }

private:
    // A descriptor of the entry where it is a regular file, its status taken
    // first going to entry (a kind of 0 when there is none); else -1, and
    // error tells why (0 for an entry of another kind).
    static int OpenRegular(int folder, const std::string& name, struct stat& entry, int& error)
    {
        entry.st_mode = 0;
        if (folder < 0) {
            error = ENOENT;
            return -1;
        }
        const int file = OpenRegularFileAt(folder, name, O_RDONLY | O_NOFOLLOW, entry);
        error = file >= 0 || (entry.st_mode != 0 && !S_ISREG(entry.st_mode)) ? 0 : errno;
        return file;
    }

    std::optional<Content> Digested() const
    {
        Digest digest;
        std::vector<char> piece(std::min<uint64_t>(Digest::kPiece, Size()));
        for (uint64_t done = 0; done < Size(); done += piece.size()) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), Size() - done));
            if (!ReadWholeAt(m_File.Get(), piece.data(), size, done))
                return std::nullopt;
            digest.Add(piece.data(), size);
        }
        return Content{Size(), digest.Get()};
    }

    // Before the descriptor, which is opened from them.
    struct stat m_Entry {};
    int m_OpenError = 0;
    Descriptor m_File;
    struct stat m_Status {};
    bool m_Missing = false;
    bool m_Regular = false;
    bool m_Identified = false;
    // A regular file whose status is known, open or not.
    bool m_Located = false;
    FileIdentity m_Id{};
    bool m_Read = false;
    bool m_Whole = false;
    std::string m_Bytes;
    std::optional<Content> m_Content;
};

// What a write or deletion does with the file under the name.
enum class Verdict { kNone, kHeldBack, kKeepFirst, kGo };

// In this order: no file; one that cannot be identified, kept first; held
// back; marked, kept first; the game's own by its record, unless the name
// keeps whatever stands there; under a name the game met in this process,
// any other file, kept first; elsewhere the game's own by its bytes
// passing isGameWritten, any other kept first. The mark that holds goes to
// mark.
Verdict Judge(StoredFile& file, const NameState& name, const ProfileFolder::CheckStored& isGameWritten, Mark& mark)
{
    if (file.IsMissing())
        return Verdict::kNone;
    if (name.keep)
        mark = *name.keep;
    if (!file.IsIdentified())
        return Verdict::kKeepFirst;
    if (const std::optional<Record> record = Records::Get().Find(file.Id())) {
        Content content;
        if (record->content.size == file.Size() && file.ContentLike(record->content, content) &&
            content == record->content) {
            switch (record->known) {
            case Known::kHeldBack: mark = record->mark; return Verdict::kHeldBack;
            case Known::kMarked: mark = record->mark; return Verdict::kKeepFirst;
            case Known::kOwn: return name.keep ? Verdict::kKeepFirst : Verdict::kGo;
            }
        }
        Records::Get().Forget(file.Id());
    }
    if (name.met)
        return Verdict::kKeepFirst;
    const std::string* bytes = isGameWritten ? file.Bytes() : nullptr;
    return bytes && isGameWritten(*bytes) ? Verdict::kGo : Verdict::kKeepFirst;
}

// How log lines name a file that is kept, or could not be.
std::string Described(const Mark& mark, const std::string& path)
{
    if (mark.what.empty())
        return "'" + path + "', which the game did not write";
    return "the " + mark.what + " '" + path + "', which " +
           (mark.reason == ProfileFolder::KeepReason::kNotReadWhole ? "could not be read whole"
                                                                    : "is not as the game writes it");
}

// The reason a write of a file held back fails.
std::string HeldBackReason(const Mark& mark)
{
    if (mark.what.empty())
        return "the file there is not the game's and could not be kept";
    return mark.reason == ProfileFolder::KeepReason::kNotReadWhole
               ? "the file there could not be read nor kept"
               : "the file there is not as the game writes it and could not be kept";
}

// The reason a write fails where, without an exchange, the name no longer
// holds the file judged right before the rename.
const char kChangedReason[] = "another program changed the file there meanwhile";

// One line for a file that stays where the game would delete it.
void LogKeptFromDeletion(const Mark& mark, const std::string& path)
{
    LogPrintf("Profile folder: kept %s, rather than delete it.\n", Described(mark, path).c_str());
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
    NewKeptNumbers(const KeptCopies& kept, const std::string& prefix)
        : m_Kept(kept), m_Next(NextNumber(kept.highest.empty() ? "0" : kept.highest)),
          m_Room(prefix.size() < NAME_MAX ? NAME_MAX - prefix.size() : 0)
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

// How many names a new kept copy tries: those taken in the meantime are
// passed.
constexpr int kKeptNameTries = 100;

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
    struct stat info;
    const Descriptor source(OpenRegularFileAt(folder, from, O_RDONLY | O_NOFOLLOW, info));
    if (source.Get() < 0)
        return false;
    if (static_cast<size_t>(info.st_size) > ProfileFolder::kLargestCopiedFile) {
        errno = EFBIG;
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
    NewKeptNumbers numbers(kept, prefix);
    bool linking = true;
    for (int tries = 0; tries < kKeptNameTries; ++tries) {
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

// Moves the entry from (in the folder of the file name) to a new kept name
// of the file in one step, never in place of another entry. Its name goes
// to keptName; false (errno set) when it cannot be moved so.
bool MoveToKeptName(int folder, const std::string& from, const std::string& name, const KeptCopies& kept,
                    std::string& keptName)
{
    const std::string prefix = name + kKeptMark;
    NewKeptNumbers numbers(kept, prefix);
    for (int tries = 0; tries < kKeptNameTries; ++tries) {
        keptName = prefix + numbers.Next();
        if (renameat2(folder, from.c_str(), folder, keptName.c_str(), RENAME_NOREPLACE) == 0)
            return true;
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
bool KeepFirst(int folder, const std::string& last, StoredFile& file, const Mark& mark, KeptCopies& kept,
               std::string& keptName)
{
    kept = ListKeptCopies(folder, last);
    if (MakeKeptCopy(folder, last, kept, keptName))
        return true;
    // Its digest: the copy's link and unlink changed its change times.
    Content content;
    if (file.IsIdentified() && file.ContentOf(content))
        Records::Get().Set(file.Id(), {Known::kHeldBack, content, mark});
    return false;
}

// Ends the keeping of a file whose copy keptName was made, once the file's
// name holds another file or none: its record goes, the oldest copies are
// pruned and one line names the copy.
void KeptInPlaceOf(const ProfileFolder& profile, int folder, const std::string& name, const std::string& last,
                   const StoredFile& file, const Mark& mark, KeptCopies& kept, const std::string& keptName)
{
    if (file.IsIdentified())
        Records::Get().Forget(file.Id());
    PruneKeptCopies(folder, last + kKeptMark, kept.copies);
    LogPrintf("Kept %s, as '%s'.\n", Described(mark, profile.PathOf(name)).c_str(),
              profile.PathOf(name.substr(0, name.size() - last.size()) + keptName).c_str());
}

// The file under the name as a write or deletion judged it, and what it
// does with a file it finds there afterwards.
class Judged {
public:
    Judged(const ProfileFolder& profile, int folder, const std::string& name, const std::string& last,
           StoredFile& file, const ProfileFolder::CheckStored& isGameWritten)
        : m_Profile(profile), m_Folder(folder), m_Name(name), m_Last(last), m_File(file),
          m_IsGameWritten(isGameWritten), m_State(NameStateOf(folder, last)),
          m_Verdict(Judge(file, m_State, isGameWritten, m_Mark))
    {
    }

    Verdict Get() const { return m_Verdict; }
    const Mark& GetMark() const { return m_Mark; }
    std::string Path() const { return m_Profile.PathOf(m_Name); }

    // Keeps the file judged to be kept first (KeepFirst).
    bool Keep()
    {
        m_Keeping = KeepFirst(m_Folder, m_Last, m_File, m_Mark, m_Kept, m_KeptName);
        return m_Keeping;
    }

    // Whether a file found now, open at once, may go: the file judged,
    // kept already or unchanged since; or another the game may write over.
    bool MayGo(StoredFile& found)
    {
        if (m_File.IsSameFile(found)) {
            Content judged, now;
            if (m_Keeping || (m_File.ContentOf(judged) && found.ContentOf(now) && judged == now))
                return true;
        }
        if (m_Keeping && found.IsSameFile(StoredFile(m_Folder, m_KeptName)))
            return true;
        Mark mark;
        switch (Judge(found, m_State, m_IsGameWritten, mark)) {
        case Verdict::kNone: return true;
        case Verdict::kGo: Records::Get().Forget(found.Id()); return true;
        case Verdict::kHeldBack:
        case Verdict::kKeepFirst: break;
        }
        m_FoundMark = mark;
        return false;
    }
    // The mark of the last file found that may not go.
    const Mark& FoundMark() const { return m_FoundMark; }

    // Keeps the file found at entry, which may not go, under a kept name;
    // false when it cannot be moved there.
    bool KeepFound(const std::string& entry, StoredFile& found)
    {
        KeptCopies kept = ListKeptCopies(m_Folder, m_Last);
        std::string keptName;
        if (!MoveToKeptName(m_Folder, entry, m_Last, kept, keptName))
            return false;
        KeptInPlaceOf(m_Profile, m_Folder, m_Name, m_Last, found, m_FoundMark, kept, keptName);
        return true;
    }

    // The file judged left its name: its copy's line, or its record goes.
    void Left()
    {
        if (m_Keeping)
            KeptInPlaceOf(m_Profile, m_Folder, m_Name, m_Last, m_File, m_Mark, m_Kept, m_KeptName);
        else if (m_File.IsIdentified())
            Records::Get().Forget(m_File.Id());
        m_Keeping = false;
    }
    // The step that was to take the file judged from its name failed: the
    // copy made of it goes where the file still stands there, else it
    // stays, with its line.
    void Stays()
    {
        if (!m_Keeping)
            return;
        if (!m_File.IsSameFile(StoredFile(m_Folder, m_Last))) {
            Left();
            return;
        }
        unlinkat(m_Folder, m_KeptName.c_str(), 0);
        m_Keeping = false;
    }

private:
    const ProfileFolder& m_Profile;
    const int m_Folder;
    const std::string& m_Name;
    const std::string& m_Last;
    StoredFile& m_File;
    const ProfileFolder::CheckStored& m_IsGameWritten;
    const NameState m_State;
    Mark m_Mark;
    const Verdict m_Verdict;
    bool m_Keeping = false;
    KeptCopies m_Kept;
    std::string m_KeptName;
    Mark m_FoundMark;
};

// Whether the name, looked at right before a step that cannot exchange
// entries, still holds what was judged: nothing, an entry of another kind
// the folder replaces, or a file that may go. A folder there is let be:
// the step fails on it.
bool StandsAsJudged(int folder, const std::string& last, bool replacing, Judged& judged)
{
    struct stat info;
    switch (Look(folder, last, S_IFREG, info)) {
    case Entry::kMissing: return true;
    case Entry::kOther: return info.st_mode != 0 && (S_ISDIR(info.st_mode) || replacing);
    case Entry::kWanted: break;
    }
    StoredFile now(folder, last);
    return judged.MayGo(now);
}

// Deletes the regular file last of the folder (name in the profile) where
// it is the game's own; any other is kept first, and its copy stays. A file
// held back, or one of which no copy can be made, stays (one line). The
// file leaves its name in one step, moved to a kept name, and goes from
// there, unless what was moved is a file another program put in its place
// meanwhile, which stays there, kept. True when it is gone.
bool DeleteStored(const ProfileFolder& profile, int folder, const std::string& name, const std::string& last,
                  const ProfileFolder::CheckStored& isGameWritten)
{
    StoredFile file(folder, last);
    Judged judged(profile, folder, name, last, file, isGameWritten);
    switch (judged.Get()) {
    case Verdict::kNone:
        return false;
    case Verdict::kHeldBack:
        LogKeptFromDeletion(judged.GetMark(), profile.PathOf(name));
        // No call failed.
        errno = 0;
        return false;
    case Verdict::kKeepFirst:
        if (!judged.Keep()) {
            const int error = errno;
            LogKeptFromDeletion(judged.GetMark(), profile.PathOf(name));
            errno = error;
            return false;
        }
        break;
    case Verdict::kGo:
        break;
    }
    KeptCopies kept = ListKeptCopies(folder, last);
    std::string aside;
    if (MoveToKeptName(folder, last, last, kept, aside)) {
        struct stat info;
        if (Look(folder, aside, S_IFREG, info) == Entry::kOther && info.st_mode != 0) {
            // An entry of another kind is left alone: it goes back.
            renameat2(folder, aside.c_str(), folder, last.c_str(), RENAME_NOREPLACE);
            LogLeftAlone(profile.PathOf(name), info.st_mode & S_IFMT, "file");
            judged.Left();
            errno = ENOTDIR;
            return false;
        }
        StoredFile moved(folder, aside);
        if (!judged.MayGo(moved))
            KeptInPlaceOf(profile, folder, name, last, moved, judged.FoundMark(), kept, aside);
        else if (unlinkat(folder, aside.c_str(), 0) != 0)
            // It lives on as a kept copy.
            KeptInPlaceOf(profile, folder, name, last, moved, judged.GetMark(), kept, aside);
    } else {
        // Where entries cannot be moved so, the name is looked at once more
        // right before it goes.
        StoredFile now(folder, last);
        if (!now.IsMissing() && !judged.MayGo(now)) {
            LogKeptFromDeletion(judged.FoundMark(), profile.PathOf(name));
            judged.Stays();
            errno = 0;
            return false;
        }
        if (!now.IsMissing() && unlinkat(folder, last.c_str(), 0) != 0) {
            // The file stays as it was, and so does its record.
            const int error = errno;
            judged.Stays();
            errno = error;
            return false;
        }
    }
    judged.Left();
    EmptiedName(folder, last);
    return true;
}

// Puts the temporary, written, in the name's place in one step: exchanged
// with whatever stands there, which is then judged as it comes out (one
// that may not go is kept under a kept name, or else put back), or renamed
// where nothing does. Where the system exchanges no entries, the name is
// looked at once more right before a rename. True when the new file
// stands; the reason in the game's words goes to failure where the write
// fails.
class Replacement {
public:
    Replacement(int folder, const std::string& temporary, const std::string& last, bool replacing, Judged& judged)
        : m_Folder(folder), m_Temporary(temporary), m_Last(last), m_Replacing(replacing), m_Judged(judged)
    {
    }

    bool Run(std::string& failure)
    {
        // Another program may take the name and leave it in between.
        for (int tries = 0; tries < 3; ++tries) {
            if (renameat2(m_Folder, m_Temporary.c_str(), m_Folder, m_Last.c_str(), RENAME_EXCHANGE) == 0)
                return TakeOut(failure);
            if (errno != ENOENT)
                return Rename(failure);
            if (renameat2(m_Folder, m_Temporary.c_str(), m_Folder, m_Last.c_str(), RENAME_NOREPLACE) == 0)
                return Finish(failure);
            if (errno == ENOENT)
                return Refuse(WriteFailureReason(errno), failure);
            if (errno != EEXIST)
                return Rename(failure);
        }
        return Refuse(kChangedReason, failure);
    }

private:
    // What the exchange brought out, under the temporary's name.
    bool TakeOut(std::string& failure)
    {
        struct stat info;
        const Entry out = Look(m_Folder, m_Temporary, S_IFREG, info);
        if (out == Entry::kOther && info.st_mode != 0) {
            const bool folder = S_ISDIR(info.st_mode);
            if (m_Replacing && !folder) {
                unlinkat(m_Folder, m_Temporary.c_str(), 0);
                return Finish(failure);
            }
            if (!folder)
                LogLeftAlone(m_Judged.Path(), info.st_mode & S_IFMT, "file");
            return PutBack(WriteFailureReason(folder ? EISDIR : ENOTDIR), failure);
        }
        StoredFile found(m_Folder, m_Temporary);
        if (m_Judged.MayGo(found)) {
            unlinkat(m_Folder, m_Temporary.c_str(), 0);
            return Finish(failure);
        }
        if (m_Judged.KeepFound(m_Temporary, found))
            return Finish(failure);
        LogPrintf("Could not keep %s; nothing is written in its place.\n",
                  Described(m_Judged.FoundMark(), m_Judged.Path()).c_str());
        return PutBack(HeldBackReason(m_Judged.FoundMark()), failure);
    }

    // Puts what came out back under the name; the new file goes.
    bool PutBack(const std::string& reason, std::string& failure)
    {
        if (renameat2(m_Folder, m_Temporary.c_str(), m_Folder, m_Last.c_str(), RENAME_EXCHANGE) != 0) {
            failure = reason;
            return true;
        }
        return Refuse(reason, failure);
    }

    // Without an exchange.
    bool Rename(std::string& failure)
    {
        if (!StandsAsJudged(m_Folder, m_Last, m_Replacing, m_Judged))
            return Refuse(kChangedReason, failure);
        const Replaced replaced = ReplaceWithTemporaryAt(m_Folder, m_Temporary, m_Last);
        if (replaced == Replaced::kRefused) {
            failure = WriteFailureReason(errno);
            return false;
        }
        if (replaced == Replaced::kNotSynced)
            failure = WriteFailureReason(errno);
        return true;
    }

    bool Finish(std::string& failure)
    {
        if (FinishReplacementAt(m_Folder, m_Last) == Replaced::kNotSynced)
            failure = WriteFailureReason(errno);
        return true;
    }

    bool Refuse(const std::string& reason, std::string& failure)
    {
        unlinkat(m_Folder, m_Temporary.c_str(), 0);
        failure = reason;
        return false;
    }

    const int m_Folder;
    const std::string& m_Temporary;
    const std::string& m_Last;
    const bool m_Replacing;
    Judged& m_Judged;
};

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
    struct stat info;
    return OpenRegularFileAt(folder.Get(), last, O_RDONLY | O_NOFOLLOW, info);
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
    Judged judged(*this, folder.Get(), name, last, file, isGameWritten);
    if (judged.Get() == Verdict::kHeldBack) {
        NoteWriteFailure(path, HeldBackReason(judged.GetMark()));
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
    if (judged.Get() == Verdict::kKeepFirst) {
        if (!judged.Keep()) {
            unlinkat(folder.Get(), temporary.c_str(), 0);
            LogPrintf("Could not keep %s; nothing is written in its place.\n",
                      Described(judged.GetMark(), path).c_str());
            NoteWriteFailure(path, HeldBackReason(judged.GetMark()));
            return false;
        }
        AfterStep(WriteStep::kCopyKept);
    }
    std::string failure;
    if (!Replacement(folder.Get(), temporary, last, replacing, judged).Run(failure)) {
        judged.Stays();
        NoteWriteFailure(path, failure);
        return false;
    }
    AfterStep(WriteStep::kReplaced);
    // The new file stands, synced or not: the old one lives on as its copy.
    judged.Left();
    // The exchange or rename kept the temporary's identity.
    if (identified && size <= kLargestCopiedFile)
        Records::Get().Set(written, {Known::kOwn, ContentOfBytes(data, size), {}});
    EmptiedName(folder.Get(), last);
    if (!failure.empty()) {
        NoteWriteFailure(path, failure);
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
    int file =
        openat(folder.Get(), last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (file < 0 && errno == EEXIST) {
        file = OpenRegularFileAt(folder.Get(), last, O_WRONLY | O_NOFOLLOW, info);
        if (file < 0 && errno == EINVAL)
            errno = ENOTDIR;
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

int ProfileFolder::OpenRealFolder(const std::string& name, int& parent, std::string& last) const
{
    parent = OpenParentOf(name, last);
    if (parent < 0 || Classify(parent, last, S_IFDIR, PathOf(name)) != Entry::kWanted)
        return -1;
    return openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> ProfileFolder::OwnFiles(const std::string& name, const OwnFileName& isOwn) const
{
    int parentFd = -1;
    std::string last;
    const Descriptor folder(OpenRealFolder(name, parentFd, last));
    const Descriptor parent(parentFd);
    std::vector<std::string> files;
    if (folder.Get() < 0)
        return files;
    for (const std::string& entry : ListFolderAt(folder.Get())) {
        if (isOwn(entry) && Classify(folder.Get(), entry, S_IFREG, PathOf(name + "/" + entry)) == Entry::kWanted)
            files.push_back(entry);
    }
    return files;
}

bool ProfileFolder::DeleteFolder(const std::string& name, const OwnFileName& isOwn,
                                 const CheckStored& isGameWritten) const
{
    int parentFd = -1;
    std::string last;
    const Descriptor folder(OpenRealFolder(name, parentFd, last));
    const Descriptor parent(parentFd);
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

bool ProfileFolder::MarkToKeep(const std::string& name, const char* what, KeepReason reason) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    // A file that is not there needs no keeping.
    if (folder.Get() < 0)
        return errno == ENOENT;
    struct stat info;
    const Entry entry = Classify(folder.Get(), last, S_IFREG, PathOf(name), info);
    if (entry == Entry::kMissing)
        return true;
    if (entry == Entry::kOther && info.st_mode != 0)
        return false;
    const Mark mark{what, reason};
    // Whatever else the name comes to hold is not the game's own.
    MeetName(folder.Get(), last);
    // A file read whole is marked by the digest of what was read, not
    // opened again; any other by its change times, unread.
    FileIdentity id{};
    uint64_t size = 0;
    if (entry == Entry::kWanted && IdentifyAt(folder.Get(), last, id, size)) {
        const std::optional<Record> read = Records::Get().Find(id);
        if (read && !read->content.stamped && read->content.size == size) {
            Records::Get().Mark(id, read->content, mark);
            return true;
        }
        StoredFile file(folder.Get(), last);
        if (file.IsIdentified()) {
            Records::Get().Mark(file.Id(), file.Stamp(), mark);
            return true;
        }
    }
    // The file cannot be identified: whatever stands under the name is kept
    // first.
    KeepUnderName(folder.Get(), last, mark);
    return false;
}

bool ProfileFolder::HasMet(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    return folder.Get() < 0 || NameStateOf(folder.Get(), last).met;
}

void ProfileFolder::NoteReadWhole(const std::string& name, int fd, const void* stored, size_t size) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, last));
    if (folder.Get() >= 0)
        MeetName(folder.Get(), last);
    // A file too large to copy is never the game's own.
    FileIdentity id{};
    uint64_t identified = 0;
    struct stat status;
    if (size > kLargestCopiedFile || !IdentifyAt(fd, std::string(), id, identified) || identified != size ||
        fstat(fd, &status) != 0)
        return;
    Records::Get().NoteRead(id, ContentOfBytes(stored, size), StampOf(status));
}

} // namespace Ov2
