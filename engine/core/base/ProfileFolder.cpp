#include "engine/core/base/ProfileFolder.h"

#include <cerrno>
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
// The largest number of a kept file; the one after it is 1 again.
constexpr unsigned kLargestKeptNumber = 999999;

// The number of a kept file whose name is prefix and 1 to 6 digits; 0 for
// any other name.
unsigned KeptFileNumber(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    unsigned number = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return number;
}

bool IsPlainPart(const std::string& part)
{
    return !part.empty() && part != "." && part != "..";
}

} // namespace

ProfileFolder ProfileFolder::OfUserData()
{
    return ProfileFolder(GetUserDataFolder());
}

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

bool ProfileFolder::DeleteTree(const std::string& name) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
    if (folder.Get() < 0 || Classify(folder.Get(), last, S_IFDIR, PathOf(name)) != Entry::kWanted)
        return false;
    // Paths below the tree start with its last part.
    const std::string above = name.substr(0, name.size() - last.size());
    return DeleteTreeAt(folder.Get(), last, [&](const std::string& path, mode_t kind) {
        LogLeftAlone(PathOf(above + path), kind & S_IFMT, "file or folder");
    });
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
    // File systems without the flag: the new name must be free.
    struct stat info;
    return errno == EINVAL && fstatat(toFolder.Get(), toLast.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENOENT && renameat(fromFolder.Get(), fromLast.c_str(), toFolder.Get(), toLast.c_str()) == 0;
}

bool ProfileFolder::KeepAside(const std::string& name, const char* what) const
{
    std::string last;
    const Descriptor folder(OpenParentOf(name, false, last));
    if (folder.Get() < 0 || Classify(folder.Get(), last, S_IFREG, PathOf(name)) != Entry::kWanted) {
        LogPrintf("Could not keep the %s '%s', which could not be read, aside.\n", what, PathOf(name).c_str());
        return false;
    }
    const std::string prefix = last + kKeptMark;
    std::vector<unsigned> kept;
    for (const std::string& entry : ListFolderAt(folder.Get()))
        if (const unsigned number = KeptFileNumber(entry, prefix))
            kept.push_back(number);
    std::sort(kept.begin(), kept.end());
    const auto keptName = [&prefix](unsigned number) { return prefix + std::to_string(number); };
    const std::string above = name.substr(0, name.size() - last.size());
    // The number after the newest; a name taken in the meantime is passed.
    unsigned number = kept.empty() ? 1 : kept.back() % kLargestKeptNumber + 1;
    bool moved = false;
    for (int tries = 0; tries < 100 && !moved; ++tries) {
        moved = Rename(name, above + keptName(number));
        if (!moved)
            number = number % kLargestKeptNumber + 1;
    }
    if (!moved) {
        LogPrintf("Could not keep the %s '%s', which could not be read, aside.\n", what, PathOf(name).c_str());
        return false;
    }
    // The oldest go; the newest before this one stay with it.
    for (size_t i = 0; i + kKeptUnreadableFiles < kept.size() + 1; ++i)
        DeleteFile(above + keptName(kept[i]));
    LogPrintf("Kept the %s '%s', which could not be read, as '%s'.\n", what, PathOf(name).c_str(),
              PathOf(above + keptName(number)).c_str());
    return true;
}

} // namespace Ov2
