// One running instance per application: an exclusive lock on a file named
// after the application, under $XDG_RUNTIME_DIR (or the user data folder).
// The holder writes its process id into the file, so that a second start can
// ask it (SIGUSR1) to bring its window to the front.
#pragma once

#include <csignal>
#include <string>

namespace Ov2 {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of the application; false when another process holds
    // it, which is then asked to come to the front. A lock file that cannot
    // be made or locked counts as taken: the game runs, it only cannot tell.
    bool Acquire(const std::string& applicationName);
    void Release();
    bool IsHeld() const { return m_Fd >= 0; }

    // True once after another start asked this instance to come to the front.
    static bool TakeFrontRequest();

    // The lock file of the application.
    static std::string LockFilePath(const std::string& applicationName);

private:
    int m_Fd = -1;
    struct sigaction m_PreviousAction = {};
};

} // namespace Ov2
