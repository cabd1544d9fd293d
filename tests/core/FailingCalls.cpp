/*
 * Injects failures and altered results into file-system calls by defining openat, fsync, write,
 * statx, the stat family, unlinkat and renameat2 under their libc names. Each definition forwards
 * to the next definition found through dlsym(RTLD_NEXT), unless a setting held in this file's
 * globals says to act otherwise. The test classes at the end set those globals in their
 * constructors and reset them in their destructors, so each fault lasts only while its object
 * exists. An atomic flag gives each call a check without a lock, and mutexes guard the strings,
 * the map and the pending change.
 */
#include "tests/core/FailingCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The error every statx fails with; 0 while none fails.
std::atomic<int> g_StatxError{0};

std::mutex g_DeletionMutex;
std::string g_RefusedDeletion;
std::atomic<bool> g_DeletionRefused{false};

// The name is compared exactly as passed to the call, relative to its folder, not as a resolved
// path.
bool RefusesDeletion(const char* name)
{
    if (!g_DeletionRefused.load())
        return false;
    std::lock_guard<std::mutex> lock(g_DeletionMutex);
    return g_RefusedDeletion == name;
}

std::mutex g_MoveMutex;
std::string g_UnmovedName;
std::string g_SwapFrom;
std::string g_SwapTo;
std::atomic<bool> g_MovesUnsupported{false};

// Whether a renameat2 with those flags fails as where the file system has
// none; the first of an entry of the name takes the swap first.
bool RefusesMove(const char* from, unsigned int flags)
{
    // A rename with flags 0 always goes through; only a call with flags is refused, and renameat2
    // then reports EINVAL.
    if (flags == 0 || !g_MovesUnsupported.load())
        return false;
    std::lock_guard<std::mutex> lock(g_MoveMutex);
    // The first refused call for the matching name first moves swapFrom to swapTo with a plain
    // rename; clearing swapFrom makes that happen at most once.
    if (!g_SwapFrom.empty() && g_UnmovedName == from) {
        std::rename(g_SwapFrom.c_str(), g_SwapTo.c_str());
        g_SwapFrom.clear();
    }
    return true;
}

// Folder syncs still to pass; below zero, none fails.
std::atomic<int> g_FolderSyncsPassing{-1};

// While on, every write to a file whose path starts with the prefix is caught, and g_NothingCalls
// counts those writes.
std::mutex g_NothingMutex;
std::string g_NothingPrefix;
std::atomic<bool> g_NothingOn{false};
std::atomic<int> g_NothingCalls{0};
// Writes taking nothing before they fail.
constexpr int kMostNothingWritten = 500;

bool IsFolderDescriptor(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

bool TakesNothing(int fd)
{
    if (!g_NothingOn.load())
        return false;
    // readlink on /proc/self/fd gives the file's path without a terminating NUL, so the returned
    // length bounds the string.
    char path[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    std::lock_guard<std::mutex> lock(g_NothingMutex);
    return length > 0 && std::string(path, static_cast<size_t>(length)).compare(0, g_NothingPrefix.size(),
                                                                                 g_NothingPrefix) == 0;
}

// Inode numbers shown in place of a file's own, by its device and inode.
std::mutex g_ShownMutex;
// The key is a file's device and real inode; the value is the inode number the status calls report
// instead.
std::map<std::pair<unsigned long long, unsigned long long>, unsigned long long> g_ShownInodes;
std::atomic<bool> g_InodesShown{false};

// This is a template because statx and stat hold the inode in different integer types; the number
// is replaced in place.
template <class Inode> void ShowInode(unsigned long long device, Inode& inode)
{
    if (!g_InodesShown.load())
        return;
    std::lock_guard<std::mutex> lock(g_ShownMutex);
    const auto shown = g_ShownInodes.find({device, inode});
    if (shown != g_ShownInodes.end())
        inode = static_cast<Inode>(shown->second);
}

std::mutex g_ChangeMutex;
std::string g_ChangedName;
std::function<void()> g_Change;
std::atomic<bool> g_ChangeArmed{false};

// The change waiting for an open of the name, taken once.
std::function<void()> TakeChange(const char* name)
{
    if (!g_ChangeArmed.load())
        return nullptr;
    std::lock_guard<std::mutex> lock(g_ChangeMutex);
    if (!g_Change || g_ChangedName != name)
        return nullptr;
    g_ChangeArmed = false;
    std::function<void()> change = std::move(g_Change);
    g_Change = nullptr;
    return change;
}

using Openat = int (*)(int, const char*, int, ...);

// The real call, after the change waiting for an open of the name.
int OpenAfterChange(Openat real, int folder, const char* name, int flags, va_list rest)
{
    // The mode exists among the variable arguments only with O_CREAT or O_TMPFILE. It is read as
    // an int because the arguments undergo default promotion.
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    if (const std::function<void()> change = TakeChange(name))
        change();
    return real(folder, name, flags, mode);
}

} // namespace

// Both names: a source built with 64-bit file offsets calls the second.
extern "C" int openat(int folder, const char* name, int flags, ...)
{
    // The static local looks up the next definition just once, on the first call.
    static const auto real = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    va_list rest;
    va_start(rest, flags);
    const int file = OpenAfterChange(real, folder, name, flags, rest);
    va_end(rest);
    return file;
}

extern "C" int openat64(int folder, const char* name, int flags, ...)
{
    static const auto real = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat64"));
    va_list rest;
    va_start(rest, flags);
    const int file = OpenAfterChange(real, folder, name, flags, rest);
    va_end(rest);
    return file;
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    // Only folder syncs count, and fetch_sub returns the value before the decrement. With 2
    // passing, the first two folder syncs see 2 and 1 and go through; the third sees 0 and fails
    // with EIO. Storing 0 keeps the count from going negative, which would end the failures, so
    // every later folder sync fails too until the destructor sets it back to -1.
    if (g_FolderSyncsPassing.load() >= 0 && IsFolderDescriptor(fd) && g_FolderSyncsPassing.fetch_sub(1) <= 0) {
        g_FolderSyncsPassing.store(0);
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    // The first 500 matching writes report 0 bytes written; after that they fail with ENOSPC.
    if (TakesNothing(fd)) {
        if (++g_NothingCalls <= kMostNothingWritten)
            return 0;
        errno = ENOSPC;
        return -1;
    }
    return real(fd, data, size);
}

extern "C" int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* info) noexcept
{
    using Statx = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const auto real = reinterpret_cast<Statx>(dlsym(RTLD_NEXT, "statx"));
    // A nonzero error makes statx fail with that errno before the real call.
    if (const int error = g_StatxError.load()) {
        errno = error;
        return -1;
    }
    const int result = real(folder, path, flags, mask, info);
    // makedev joins statx's major and minor numbers into the same device value that stat reports,
    // so both find the same map key.
    if (result == 0)
        ShowInode(makedev(info->stx_dev_major, info->stx_dev_minor), info->stx_ino);
    return result;
}

// The status calls, each showing the inode numbers set to be shown.
#define SHOWING_INODES(name, Parameters, arguments)                                                    \
    extern "C" int name Parameters noexcept                                                            \
    {                                                                                                  \
        using Real = int(*) Parameters;                                                                \
        static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, #name));                      \
        const int result = real arguments;                                                             \
        if (result == 0)                                                                               \
            ShowInode(info->st_dev, info->st_ino);                                                     \
        return result;                                                                                 \
    }
// The macro body reads info, so each parameter list must name the buffer info.
SHOWING_INODES(stat, (const char* path, struct stat* info), (path, info))
SHOWING_INODES(stat64, (const char* path, struct stat64* info), (path, info))
SHOWING_INODES(lstat, (const char* path, struct stat* info), (path, info))
SHOWING_INODES(lstat64, (const char* path, struct stat64* info), (path, info))
SHOWING_INODES(fstat, (int fd, struct stat* info), (fd, info))
SHOWING_INODES(fstat64, (int fd, struct stat64* info), (fd, info))
SHOWING_INODES(fstatat, (int folder, const char* path, struct stat* info, int flags), (folder, path, info, flags))
SHOWING_INODES(fstatat64, (int folder, const char* path, struct stat64* info, int flags), (folder, path, info, flags))
#undef SHOWING_INODES

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    // Removing a directory is never refused; only the deletion of a file with the matching name
    // is.
    if (!(flags & AT_REMOVEDIR) && RefusesDeletion(name)) {
        errno = EPERM;
        return -1;
    }
    return real(folder, name, flags);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    // Renaming the matching name away counts as deleting it, and this is checked before any move
    // refusal.
    if (RefusesDeletion(from)) {
        errno = EPERM;
        return -1;
    }
    if (RefusesMove(from, flags)) {
        errno = EINVAL;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

namespace test {

FailingFolderSyncs::FailingFolderSyncs(int passing)
{
    // Sets how many folder syncs pass before they start failing; the destructor's -1 turns the
    // failures off.
    g_FolderSyncsPassing = passing;
}

FailingFolderSyncs::~FailingFolderSyncs()
{
    g_FolderSyncsPassing = -1;
}

WritesTakingNothing::WritesTakingNothing(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(g_NothingMutex);
    g_NothingPrefix = prefix;
    // Each object starts its own count of caught writes.
    g_NothingCalls = 0;
    g_NothingOn = true;
}

WritesTakingNothing::~WritesTakingNothing()
{
    g_NothingOn = false;
}

int WritesTakingNothing::Calls() const
{
    return g_NothingCalls.load();
}

// For as long as the object exists, every statx fails with this error; 0 turns the failure off.
RefusedStatx::RefusedStatx(int error)
{
    g_StatxError = error;
}

RefusedStatx::~RefusedStatx()
{
    g_StatxError = 0;
}

// Refuses deleting or renaming away this one name, matched exactly as the call passes it.
RefusedDeletions::RefusedDeletions(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_DeletionMutex);
    g_RefusedDeletion = name;
    g_DeletionRefused = true;
}

RefusedDeletions::~RefusedDeletions()
{
    g_DeletionRefused = false;
}

// Arms a change that runs just before the first open of this name.
ChangeBeforeOpen::ChangeBeforeOpen(const std::string& name, std::function<void()> change)
{
    std::lock_guard<std::mutex> lock(g_ChangeMutex);
    g_ChangedName = name;
    g_Change = std::move(change);
    g_ChangeArmed = true;
}

ChangeBeforeOpen::~ChangeBeforeOpen()
{
    // Disarming before taking the lock makes opens already in progress find nothing before they
    // reach the lock.
    g_ChangeArmed = false;
    std::lock_guard<std::mutex> lock(g_ChangeMutex);
    g_Change = nullptr;
}

// Refuses renames with flags while the object exists; the first refusal for the name also moves
// swapFrom to swapTo.
MovesUnsupported::MovesUnsupported(const std::string& name, const std::string& swapFrom, const std::string& swapTo)
{
    std::lock_guard<std::mutex> lock(g_MoveMutex);
    g_UnmovedName = name;
    g_SwapFrom = swapFrom;
    g_SwapTo = swapTo;
    g_MovesUnsupported = true;
}

MovesUnsupported::~MovesUnsupported()
{
    g_MovesUnsupported = false;
}

InodeShownAs::InodeShownAs(const std::string& path, unsigned long long inode)
{
    struct stat info;
    // If the path can't be stat'ed, nothing is registered.
    if (::stat(path.c_str(), &info) != 0)
        return;
    m_Device = info.st_dev;
    m_Inode = info.st_ino;
    std::lock_guard<std::mutex> lock(g_ShownMutex);
    // From now on, the status calls report this inode number for the file.
    g_ShownInodes[{m_Device, m_Inode}] = inode;
    g_InodesShown = true;
}

InodeShownAs::~InodeShownAs()
{
    std::lock_guard<std::mutex> lock(g_ShownMutex);
    g_ShownInodes.erase({m_Device, m_Inode});
    // The flag stays on while other objects still have entries, so nested objects keep working.
    g_InodesShown = !g_ShownInodes.empty();
}

} // namespace test
