#include "engine/core/app/InstanceLock.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/StringUtils.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Ov2 {

namespace {

volatile sig_atomic_t gFrontRequested = 0;

void OnFrontRequest(int)
{
    gFrontRequested = 1;
}

// Asks the process whose id the lock file holds to come to the front.
void AskHolderToFront(int fd)
{
    char text[32] = {};
    const ssize_t size = pread(fd, text, sizeof text - 1, 0);
    if (size <= 0)
        return;
    const long pid = std::strtol(text, nullptr, 10);
    if (pid > 1 && pid != static_cast<long>(getpid()))
        kill(static_cast<pid_t>(pid), SIGUSR1);
}

} // namespace

InstanceLock::~InstanceLock()
{
    Release();
}

std::string InstanceLock::LockFilePath(const std::string& applicationName)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && runtime[0] == '/' ? std::string(runtime) : GetUserDataFolder();
    if (folder.empty())
        return std::string();
    return folder + "/" + EscapeFileName(applicationName) + ".lock";
}

bool InstanceLock::Acquire(const std::string& applicationName)
{
    Release();
    const std::string path = LockFilePath(applicationName);
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogPrintf("Single instance: cannot open the lock file %s: %s\n", path.c_str(), std::strerror(errno));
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
    const std::string pid = IntToString(static_cast<int>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        LogPrintf("Single instance: cannot write %s\n", path.c_str());
    m_Fd = fd;
    return true;
}

void InstanceLock::Release()
{
    if (m_Fd < 0)
        return;
    sigaction(SIGUSR1, &m_PreviousAction, nullptr);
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
