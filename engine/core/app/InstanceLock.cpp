#include "engine/core/app/InstanceLock.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/StringUtils.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ov2 {

namespace {

volatile sig_atomic_t gFrontRequested = 0;

void OnFrontRequest(int)
{
    gFrontRequested = 1;
}

// The descriptors that hold this process's locks. A child forked without
// exec (a message box shown in a process of its own) closes them, so that
// it holds no lock once this process ends.
std::atomic<int> gHeld[8] = {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}};

void CloseHeldInChild()
{
    for (std::atomic<int>& held : gHeld) {
        const int fd = held.load();
        if (fd >= 0)
            close(fd);
    }
}

// A descriptor that holds a lock, closed in a forked child until LetGo.
void Hold(int fd)
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &CloseHeldInChild); });
    for (std::atomic<int>& held : gHeld) {
        int free = -1;
        if (fd < 0 || held.compare_exchange_strong(free, fd))
            return;
    }
}

// Before the descriptor is closed.
void LetGo(int fd)
{
    for (std::atomic<int>& held : gHeld) {
        int own = fd;
        if (fd < 0 || held.compare_exchange_strong(own, -1))
            return;
    }
}

const char kProfileLockName[] = "profile.lock";

// Where the folder open as folder (at path) cannot be locked itself (a
// network file system locks only files open for writing): a record lock on
// the game's own file in the folder's "_temp", made there through the
// folder's own class, never reached through a link. The locked file's
// descriptor, -1 when another process holds the lock (busy) or when no lock
// can be had here (fault says why).
int LockFileInProfile(int folder, const std::string& path, bool& busy, std::string& fault)
{
    busy = false;
    const int file =
        ProfileFolder::OfOpenFolder(folder, path).OpenToLock(std::string(kTempFolderName) + "/" + kProfileLockName);
    if (file < 0) {
        fault = errno == ENOTDIR ? "an entry of another kind stands where its lock file or its folder belongs"
                                 : std::strerror(errno);
        return -1;
    }
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    int taken = fcntl(file, F_OFD_SETLK, &range);
    if (taken != 0 && errno == EINVAL)
        taken = fcntl(file, F_SETLK, &range);
    if (taken == 0)
        return file;
    busy = errno == EAGAIN || errno == EACCES;
    fault = std::strerror(errno);
    close(file);
    return -1;
}

// A descriptor of the folder when it is a folder of this user, not a link,
// that nobody else may enter; -1 otherwise.
int OpenPrivateFolder(const std::string& path)
{
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (folder >= 0 && fstat(folder, &info) == 0 && info.st_uid == getuid() && (info.st_mode & 077) == 0)
        return folder;
    if (folder >= 0)
        close(folder);
    return -1;
}

// The folder of the lock file, open, and its path in path: the runtime
// folder when it is private, else a folder of the user's own in the
// temporary folder, made with no access for others. The temporary folder
// is the machine's own, as the runtime folder is (a home folder may be
// shared by several machines). -1 when neither is usable (logged).
int OpenLockFolder(std::string& path)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] != '\0') {
        path = runtime;
        const int folder = path[0] == '/' ? OpenPrivateFolder(path) : -1;
        if (folder >= 0)
            return folder;
        LogPrintf("Single instance: the runtime folder %s is not a private folder of the user\n", path.c_str());
    }
    const char* temp = std::getenv("TMPDIR");
    path = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/vellumark-" + std::to_string(getuid());
    mkdir(path.c_str(), 0700);
    const int folder = OpenPrivateFolder(path);
    if (folder < 0)
        LogPrintf("Single instance: %s is not a private folder of the user\n", path.c_str());
    return folder;
}

std::string LockFileName(const std::string& applicationName)
{
    return EscapeFileName(applicationName) + ".lock";
}

bool IsOwnFileWithOneLink(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == getuid() && info.st_nlink == 1;
}

// The lock file in the folder, open for reading and writing, when it is a
// regular file of the user with one link (made when missing); -1 otherwise,
// with the reason in fault. Nothing else is opened: opening a device may
// act, and a hard link leads to a file that is not the lock's.
int OpenLockFile(int folder, const std::string& name, std::string& fault)
{
    const char notOwn[] = "not a regular file of the user's own with one link";
    int file = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info;
    if (file < 0 && errno == EEXIST) {
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnFileWithOneLink(info)) {
            fault = notOwn;
            return -1;
        }
        file = OpenRegularFileAt(folder, name, O_RDWR | O_NOFOLLOW, info);
        if (file < 0 && errno == EINVAL) {
            fault = notOwn;
            return -1;
        }
    }
    if (file < 0) {
        fault = std::strerror(errno);
        return -1;
    }
    // Checked on what was opened: the entry may have changed.
    if (fstat(file, &info) == 0 && IsOwnFileWithOneLink(info))
        return file;
    fault = notOwn;
    close(file);
    return -1;
}

// True when the process runs the program file that this one runs.
bool RunsThisProgram(long pid)
{
    struct stat own, other;
    const std::string program = "/proc/" + std::to_string(pid) + "/exe";
    return stat("/proc/self/exe", &own) == 0 && stat(program.c_str(), &other) == 0 && own.st_dev == other.st_dev &&
           own.st_ino == other.st_ino;
}

// Asks the process whose id the lock file holds to come to the front, when
// that process runs this program.
void AskHolderToFront(int fd)
{
    char text[32] = {};
    const ssize_t size = pread(fd, text, sizeof text - 1, 0);
    if (size <= 0)
        return;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || (*end != '\n' && *end != '\0') || pid <= 1 || pid > INT32_MAX ||
        pid == static_cast<long>(getpid()))
        return;
    if (RunsThisProgram(pid))
        kill(static_cast<pid_t>(pid), SIGUSR1);
    else
        LogPrintf("Single instance: the process %ld named by the lock file does not run this program\n", pid);
}

} // namespace

InstanceLock::~InstanceLock()
{
    Release();
}

std::string InstanceLock::LockFilePath(const std::string& applicationName)
{
    std::string folderPath;
    const int folder = OpenLockFolder(folderPath);
    if (folder < 0)
        return std::string();
    close(folder);
    return folderPath + "/" + LockFileName(applicationName);
}

bool InstanceLock::Acquire(const std::string& applicationName)
{
    Release();
    std::string folderPath;
    const int folder = OpenLockFolder(folderPath);
    if (folder < 0)
        return true;
    const std::string name = LockFileName(applicationName);
    const std::string path = folderPath + "/" + name;
    std::string fault;
    const int fd = OpenLockFile(folder, name, fault);
    close(folder);
    if (fd < 0) {
        LogPrintf("Single instance: cannot use the lock file %s: %s\n", path.c_str(), fault.c_str());
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            AskHolderToFront(fd);
        else
            LogPrintf("Single instance: cannot lock %s: %s\n", path.c_str(), std::strerror(error));
        close(fd);
        return error != EWOULDBLOCK;
    }
    struct sigaction action = {};
    action.sa_handler = &OnFrontRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, &m_PreviousAction);
    Hold(fd);
    // Held, on a file of our own: its old text is a pid, replaced by ours.
    const std::string pid = IntToString(static_cast<int>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        LogPrintf("Single instance: cannot write %s\n", path.c_str());
    m_Fd = fd;
    return true;
}

bool InstanceLock::AcquireProfile(const std::string& folder)
{
    ReleaseProfile();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        LogPrintf("Single instance: cannot open the profile folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        bool busy = error == EWOULDBLOCK;
        std::string fault;
        if (!busy)
            m_ProfileLockFd = LockFileInProfile(fd, folder, busy, fault);
        if (busy) {
            close(fd);
            return false;
        }
        if (m_ProfileLockFd < 0)
            LogPrintf("Single instance: cannot lock the profile folder %s (%s), nor its lock file: %s\n",
                      folder.c_str(), std::strerror(error), fault.c_str());
    }
    m_ProfileFd = fd;
    Hold(m_ProfileFd);
    Hold(m_ProfileLockFd);
    PinUserDataFolder(fd, folder);
    return true;
}

void InstanceLock::ReleaseProfile()
{
    if (m_ProfileFd < 0)
        return;
    PinUserDataFolder(-1, std::string());
    LetGo(m_ProfileFd);
    LetGo(m_ProfileLockFd);
    close(m_ProfileFd);
    m_ProfileFd = -1;
    if (m_ProfileLockFd >= 0)
        close(m_ProfileLockFd);
    m_ProfileLockFd = -1;
}

void InstanceLock::Release()
{
    ReleaseProfile();
    if (m_Fd < 0)
        return;
    sigaction(SIGUSR1, &m_PreviousAction, nullptr);
    LetGo(m_Fd);
    close(m_Fd); // closing drops the lock
    m_Fd = -1;
}

bool InstanceLock::TakeFrontRequest()
{
    if (!gFrontRequested)
        return false;
    gFrontRequested = 0;
    return true;
}

} // namespace Ov2
