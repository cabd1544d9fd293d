#include "engine/core/base/ProfileFolder.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"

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
// kind (S_IFREG or S_IFDIR); one of another kind is logged under path.
Entry Classify(int folder, const std::string& name, mode_t wanted, const std::string& path)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Entry::kMissing : Entry::kOther;
    if ((info.st_mode & S_IFMT) == wanted)
        return Entry::kWanted;
    LogLeftAlone(path, info.st_mode & S_IFMT, wanted == S_IFDIR ? "folder" : "file");
    return Entry::kOther;
}

const char kKeptMark[] = ".unreadable-";

// The number of a kept file whose name is prefix and a decimal number without
// a leading zero, of any length that leaves room for the next number; empty
// for any other name (a name as long as the system takes is not the game's).
std::string KeptFileNumber(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.size() >= NAME_MAX || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] == '0')
        return std::string();
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return std::string();
    return name.substr(prefix.size());
}

// The name of the file of which the name is a kept copy; empty for any
// other name.
std::string KeptCopyOf(const std::string& name)
{
    const size_t mark = name.rfind(kKeptMark);
    if (mark == std::string::npos || mark == 0)
        return std::string();
    const std::string file = name.substr(0, mark);
    return KeptFileNumber(name, file + kKeptMark).empty() ? std::string() : file;
}

// Orders numbers as KeptFileNumber gives them by their value.
bool IsLowerNumber(const std::string& a, const std::string& b)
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

// The files KeepAside could not move, by path; nothing is written in their
// place for the rest of the process. Few ever fail, so the set stays small.
class HeldBackFiles {
public:
    static HeldBackFiles& Get()
    {
        static HeldBackFiles files;
        return files;
    }
    void Add(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Paths.insert(path);
    }
    bool Has(const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Paths.count(path) != 0;
    }

private:
    mutable std::mutex m_Mutex;
    std::set<std::string> m_Paths;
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
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put == 0)
                errno = EIO;
            if (put == 0 || (put < 0 && errno != EINTR))
                return false;
            done += put > 0 ? put : 0;
        }
    }
}

// Copies the regular file to a new file of the name to, on the disk before
// the old name is removed; false (errno set) when that cannot be done. A copy
// that failed is removed; one made when the old name then changed or could
// not be removed stays beside it, so nothing is lost.
bool MoveByCopy(int fromFolder, const std::string& from, int toFolder, const std::string& to)
{
    const Descriptor source(
        openat(fromFolder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (source.Get() < 0 || fstat(source.Get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > ProfileFolder::kLargestCopiedFile) {
        errno = S_ISREG(info.st_mode) ? EFBIG : EINVAL;
        return false;
    }
    const int target =
        openat(toFolder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
    if (target < 0)
        return false;
    bool copied = CopyAllBytes(source.Get(), target) && fsync(target) == 0;
    int error = copied ? 0 : errno;
    if (close(target) != 0 && copied) {
        copied = false;
        error = errno;
    }
    if (!copied) {
        unlinkat(toFolder, to.c_str(), 0);
        errno = error;
        return false;
    }
    // Makes the new name durable before the old one goes.
    fsync(toFolder);
    // The old name goes only while it still is the file copied.
    struct stat now;
    if (fstatat(fromFolder, from.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != info.st_dev ||
        now.st_ino != info.st_ino) {
        errno = ESTALE;
        return false;
    }
    return unlinkat(fromFolder, from.c_str(), 0) == 0;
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
    return pinned >= 0 ? ProfileFolder(pinned, path) : ProfileFolder(path);
}

ProfileFolder::ProfileFolder(int folder, const std::string& path) : m_Folder(folder), m_Path(path) {}

ProfileFolder::ProfileFolder(const std::string& path)
    : m_Folder(path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_Path(path)
{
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

int ProfileFolder::OpenParentOf(const std::string& name, bool make, std::string& last) const
{
    if (m_Folder < 0)
        return -1;
    int folder = fcntl(m_Folder, F_DUPFD_CLOEXEC, 0);
    size_t start = 0;
    for (size_t slash = name.find('/'); folder >= 0; slash = name.find('/', start)) {
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsPlainPart(part))
            break;
        if (slash == std::string::npos) {
            last = part;
            return folder;
        }
        const Descriptor parent(folder);
        const std::string path = PathOf(name.substr(0, slash));
        Entry entry = Classify(parent.Get(), part, S_IFDIR, path);
        if (entry == Entry::kMissing && make && (mkdirat(parent.Get(), part.c_str(), 0777) == 0 || errno == EEXIST))
            entry = Classify(parent.Get(), part, S_IFDIR, path);
        folder = entry == Entry::kWanted
                     ? openat(parent.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
        start = slash + 1;
    }
    if (folder >= 0)
        close(folder);
    return -1;
}

bool ProfileFolder::HasEntry(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
    struct stat info;
    return folder.Get() >= 0 && fstatat(folder.Get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ProfileFolder::HasFile(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
    return folder.Get() >= 0 && Classify(folder.Get(), last, S_IFREG, PathOf(name)) == Entry::kWanted;
}

int ProfileFolder::OpenForReading(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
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

bool ProfileFolder::WriteAtomic(const std::string& name, const void* data, size_t size) const
{
    if (IsHeldBack(name)) {
        NoteWriteFailure(PathOf(name), "the file there could not be read nor moved aside");
        return false;
    }
    std::string last;
    errno = 0;
    const Descriptor folder(OpenParentOf(name, true, last));
    if (folder.Get() < 0 || Classify(folder.Get(), last, S_IFREG, PathOf(name)) == Entry::kOther) {
        NoteWriteFailure(PathOf(name), errno && errno != ENOENT ? WriteFailureReason(errno)
                                                                : "something else stands where it is kept");
        return false;
    }
    if (!WriteFileAtomicAt(folder.Get(), last, data, size)) {
        NoteWriteFailure(PathOf(name), WriteFailureReason(errno));
        return false;
    }
    return true;
}

bool ProfileFolder::MakeFolders(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, true, last));
    if (folder.Get() < 0)
        return false;
    const Entry entry = Classify(folder.Get(), last, S_IFDIR, PathOf(name));
    if (entry != Entry::kMissing)
        return entry == Entry::kWanted;
    return (mkdirat(folder.Get(), last.c_str(), 0777) == 0 || errno == EEXIST) &&
           Classify(folder.Get(), last, S_IFDIR, PathOf(name)) == Entry::kWanted;
}

bool ProfileFolder::DeleteFile(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
    return folder.Get() >= 0 && Classify(folder.Get(), last, S_IFREG, PathOf(name)) == Entry::kWanted &&
           unlinkat(folder.Get(), last.c_str(), 0) == 0;
}

bool ProfileFolder::DeleteFolder(const std::string& name, const OwnFileName& isOwn) const
{
    std::string last;
    const Descriptor parent(OpenParentOf(name, false, last));
    if (parent.Get() < 0 || Classify(parent.Get(), last, S_IFDIR, PathOf(name)) != Entry::kWanted)
        return false;
    const Descriptor folder(openat(parent.Get(), last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0)
        return false;
    // An own file's kept copies and the temporary files of its saves are
    // the game's too.
    const auto isOwnOrOfOwn = [&isOwn](const std::string& entry) {
        if (isOwn(entry))
            return true;
        const std::string kept = KeptCopyOf(entry);
        const std::string target = TemporaryFileTarget(entry);
        return (!kept.empty() && isOwn(kept)) || (!target.empty() && isOwn(target));
    };
    for (const std::string& entry : ListFolderAt(folder.Get()))
        if (isOwnOrOfOwn(entry) &&
            Classify(folder.Get(), entry, S_IFREG, PathOf(name + "/" + entry)) == Entry::kWanted)
            unlinkat(folder.Get(), entry.c_str(), 0);
    return unlinkat(parent.Get(), last.c_str(), AT_REMOVEDIR) == 0;
}

bool ProfileFolder::Rename(const std::string& from, const std::string& to) const
{
    std::string fromLast;
    std::string toLast;
    const Descriptor fromFolder(OpenParentOf(from, false, fromLast));
    if (fromFolder.Get() < 0 || Classify(fromFolder.Get(), fromLast, S_IFREG, PathOf(from)) != Entry::kWanted)
        return false;
    const Descriptor toFolder(OpenParentOf(to, true, toLast));
    if (toFolder.Get() < 0)
        return false;
    if (renameat2(fromFolder.Get(), fromLast.c_str(), toFolder.Get(), toLast.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Where the flag is refused (a file system without it, a sandbox that
    // refuses calls it does not know), by a link, else by a copy: both fail
    // on an entry of the new name rather than replace it.
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
        return false;
    if (linkat(fromFolder.Get(), fromLast.c_str(), toFolder.Get(), toLast.c_str(), 0) == 0)
        return unlinkat(fromFolder.Get(), fromLast.c_str(), 0) == 0;
    return errno != EEXIST && MoveByCopy(fromFolder.Get(), fromLast, toFolder.Get(), toLast);
}

bool ProfileFolder::KeepAside(const std::string& name, const char* what) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
    if (folder.Get() < 0 || Classify(folder.Get(), last, S_IFREG, PathOf(name)) != Entry::kWanted) {
        LogPrintf("Could not keep the %s '%s', which could not be read whole, aside.\n", what, PathOf(name).c_str());
        return false;
    }
    // Every entry of a kept name takes its number; only regular files count
    // as kept copies.
    const std::string prefix = last + kKeptMark;
    const auto isKeptCopy = [&folder, &prefix](const std::string& number) {
        struct stat info;
        return fstatat(folder.Get(), (prefix + number).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(info.st_mode);
    };
    std::string highest;
    std::vector<std::string> kept;
    for (const std::string& entry : ListFolderAt(folder.Get())) {
        const std::string number = KeptFileNumber(entry, prefix);
        if (number.empty())
            continue;
        if (IsLowerNumber(highest, number))
            highest = number;
        if (isKeptCopy(number))
            kept.push_back(number);
    }
    std::sort(kept.begin(), kept.end(), IsLowerNumber);
    const std::string above = name.substr(0, name.size() - last.size());
    // A name taken in the meantime is passed.
    std::string number = NextNumber(highest.empty() ? "0" : highest);
    bool moved = Rename(name, above + prefix + number);
    for (int tries = 1; tries < 100 && !moved && errno == EEXIST; ++tries) {
        number = NextNumber(number);
        moved = Rename(name, above + prefix + number);
    }
    if (!moved) {
        HeldBackFiles::Get().Add(PathOf(name));
        LogPrintf("Could not keep the %s '%s', which could not be read whole, aside; nothing is written in its "
                  "place.\n",
                  what, PathOf(name).c_str());
        return false;
    }
    // The oldest go, checked again (the move may have taken a while); the
    // newest before this one stay with it.
    for (size_t i = 0; i + kKeptUnreadableFiles < kept.size() + 1; ++i)
        if (isKeptCopy(kept[i]))
            unlinkat(folder.Get(), (prefix + kept[i]).c_str(), 0);
    LogPrintf("Kept the %s '%s', which could not be read whole, as '%s'.\n", what, PathOf(name).c_str(),
              PathOf(above + prefix + number).c_str());
    return true;
}

bool ProfileFolder::IsHeldBack(const std::string& name) const
{
    return HeldBackFiles::Get().Has(PathOf(name));
}

} // namespace Ov2
