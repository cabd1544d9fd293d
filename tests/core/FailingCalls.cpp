#include "tests/core/FailingCalls.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_StatxRefused{false};

std::mutex g_UnlinkMutex;
std::string g_RefusedUnlink;
std::atomic<bool> g_UnlinkRefused{false};

bool RefusesUnlink(const char* name, int flags)
{
    if (!g_UnlinkRefused.load() || (flags & AT_REMOVEDIR))
        return false;
    std::lock_guard<std::mutex> lock(g_UnlinkMutex);
    return g_RefusedUnlink == name;
}

// Folder syncs still to pass; below zero, none fails.
std::atomic<int> g_FolderSyncsPassing{-1};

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
    char path[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    std::lock_guard<std::mutex> lock(g_NothingMutex);
    return length > 0 && std::string(path, static_cast<size_t>(length)).compare(0, g_NothingPrefix.size(),
                                                                                 g_NothingPrefix) == 0;
}

} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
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
    if (g_StatxRefused.load()) {
        errno = EPERM;
        return -1;
    }
    return real(folder, path, flags, mask, info);
}

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    if (RefusesUnlink(name, flags)) {
        errno = EPERM;
        return -1;
    }
    return real(folder, name, flags);
}

namespace test {

FailingFolderSyncs::FailingFolderSyncs(int passing)
{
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

RefusedStatx::RefusedStatx()
{
    g_StatxRefused = true;
}

RefusedStatx::~RefusedStatx()
{
    g_StatxRefused = false;
}

RefusedUnlinks::RefusedUnlinks(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_UnlinkMutex);
    g_RefusedUnlink = name;
    g_UnlinkRefused = true;
}

RefusedUnlinks::~RefusedUnlinks()
{
    g_UnlinkRefused = false;
}

} // namespace test
