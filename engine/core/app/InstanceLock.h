// One running instance per application: an exclusive lock on a file named
// after the application, in a folder of the user's own that nobody else may
// enter: $XDG_RUNTIME_DIR when it is one, else $TMPDIR (default /tmp)
// "/vellumark-<uid>", made for it. The holder writes its process id into the
// file, so that a second start can ask it (SIGUSR1) to bring its window to
// the front.
// The profile folder is locked too (AcquireProfile), for a copy that runs on
// it with another runtime folder: another login, or another machine that
// shares the home folder.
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
    // it, which is then asked to come to the front when it runs this
    // program. The lock file is used only when it is a regular file of the
    // user with one link, never through a symbolic link. One that cannot be
    // made, used or locked counts as taken (one log line): the game runs, it
    // only cannot tell. Both locks held before are dropped first.
    bool Acquire(const std::string& applicationName);
    // Takes the lock of the profile folder: an exclusive flock on a
    // descriptor of the folder itself; where the folder cannot be locked so
    // (a network file system), a record lock on the game's own file
    // "_temp/profile.lock" in it. False when another process holds it. A
    // folder that cannot be opened or locked counts as taken (one log line).
    // The descriptor serves the run as the user data folder
    // (PinUserDataFolder). Held until Release, as the other.
    bool AcquireProfile(const std::string& folder);
    // Drops both locks. A child forked without exec holds neither.
    void Release();
    bool IsHeld() const { return m_Fd >= 0; }

    // True once after another start asked this instance to come to the front.
    static bool TakeFrontRequest();

    // The lock file of the application; empty when there is no folder for
    // it. Makes the private folder under $TMPDIR when it is the one.
    static std::string LockFilePath(const std::string& applicationName);

private:
    int m_Fd = -1;
    void ReleaseProfile();

    int m_ProfileFd = -1;
    int m_ProfileLockFd = -1;
    struct sigaction m_PreviousAction = {};
};

} // namespace Ov2
