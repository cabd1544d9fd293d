// The single-instance lock: where its file lies, what it takes as its file,
// and whom it asks to come to the front.
#include "engine/core/app/InstanceLock.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"
#include "tests/support/FileOpens.h"
#include "tests/support/RefusedCalls.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Ov2;

namespace {

const char kGame[] = "Lock Test";

using test::ScopedEnv;

struct InstanceLockTest : ::testing::Test {
    std::string root;
    std::string runtime; // private: 0700, the user's own
    std::string temp;    // the temporary folder
    std::unique_ptr<ScopedEnv> runtimeEnv, tempEnv;
    std::vector<std::string> logged;
    Platform::LogSink savedSink;

    void SetUp() override
    {
        root = test::TempPath(std::string("lock-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        DeleteFolderContents(root);
        runtime = root + "/runtime";
        temp = root + "/temp";
        CreateDirectories(temp);
        CreateDirectories(runtime);
        chmod(runtime.c_str(), 0700);
        runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.c_str());
        tempEnv = std::make_unique<ScopedEnv>("TMPDIR", temp.c_str());
        savedSink = Platform::SetLogSink([this](const std::string& entry) { logged.push_back(entry); });
    }
    void TearDown() override
    {
        Platform::SetLogSink(savedSink);
        tempEnv.reset();
        runtimeEnv.reset();
        DeleteFolderContents(root);
    }

    std::string PrivateTemp() const { return temp + "/vellumark-" + std::to_string(getuid()); }
    std::string InRuntime() const { return runtime + "/" + EscapeFileName(kGame) + ".lock"; }
    bool Logged(const std::string& part) const
    {
        for (const std::string& entry : logged)
            if (entry.find(part) != std::string::npos)
                return true;
        return false;
    }
};

std::string Pid(pid_t pid)
{
    return std::to_string(pid) + "\n";
}

TEST_F(InstanceLockTest, TheLockFileHoldsThePidOfItsHolderAndASecondLockIsRefused)
{
    // A stale lock file of an earlier run is taken over.
    test::WriteText(InRuntime(), "999999999\nleft from an earlier run\n");
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kGame));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(test::ReadText(InRuntime()), Pid(getpid()));
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(kGame));
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_TRUE(second.Acquire(kGame));
}

// Two copies with runtime folders of their own on one profile folder: the
// second is refused the profile, which keeps no file of the lock, and takes
// it once the first lets go.
TEST_F(InstanceLockTest, ASecondCopyOnTheSameProfileIsRefusedWhateverItsRuntimeFolder)
{
    const std::string profile = root + "/profile";
    CreateDirectories(profile);
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kGame));
    ASSERT_TRUE(first.AcquireProfile(profile));

    const std::string otherRuntime = root + "/other-runtime";
    CreateDirectories(otherRuntime);
    chmod(otherRuntime.c_str(), 0700);
    ScopedEnv otherLogin("XDG_RUNTIME_DIR", otherRuntime.c_str());
    InstanceLock second;
    ASSERT_TRUE(second.Acquire(kGame)) << "the runtime folders differ";
    EXPECT_FALSE(second.AcquireProfile(profile));
    // Another process is refused too.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock third;
        _exit(third.AcquireProfile(profile) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process took the profile";
    EXPECT_TRUE(std::filesystem::is_empty(profile));
    EXPECT_TRUE(logged.empty());

    first.Release();
    EXPECT_TRUE(second.AcquireProfile(profile));
}

// The lock's folder is the runtime folder only when it is a folder of the
// user's own, not a link, that nobody else may enter; else a folder that the
// lock makes in the temporary folder with no access for others.
TEST_F(InstanceLockTest, TheLockLiesInAPrivateFolder)
{
    const std::string linked = root + "/linked-runtime";
    const struct Case {
        const char* what;
        std::function<std::string()> runtimeFolder; // the value of XDG_RUNTIME_DIR, null for none
        bool inRuntime;
    } cases[] = {
        {"a private runtime folder", [&] { return runtime; }, true},
        {"none", nullptr, false},
        {"a relative path", [] { return std::string("runtime"); }, false},
        {"one that its group may enter",
         [&] {
             chmod(runtime.c_str(), 0750);
             return runtime;
         },
         false},
        {"one that others may write in",
         [&] {
             chmod(runtime.c_str(), 0703);
             return runtime;
         },
         false},
        {"a link to a private folder",
         [&] {
             EXPECT_EQ(symlink(runtime.c_str(), linked.c_str()), 0);
             return linked;
         },
         false},
        {"one of another user",
         [&] {
             // Another user's folder: the root folder, or as root, one given away.
             if (getuid() != 0)
                 return std::string("/");
             EXPECT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
             return runtime;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string value = c.runtimeFolder ? c.runtimeFolder() : std::string();
        ScopedEnv env("XDG_RUNTIME_DIR", c.runtimeFolder ? value.c_str() : nullptr);
        const std::string folder = c.inRuntime ? value : PrivateTemp();
        EXPECT_EQ(InstanceLock::LockFilePath(kGame), folder + "/" + EscapeFileName(kGame) + ".lock");
        InstanceLock lock;
        EXPECT_TRUE(lock.Acquire(kGame));
        EXPECT_TRUE(lock.IsHeld());
        struct stat info;
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_EQ(test::ReadText(folder + "/" + EscapeFileName(kGame) + ".lock"), Pid(getpid()));
        EXPECT_EQ(Logged("is not a private folder of the user"), c.runtimeFolder && !c.inRuntime);
    }
}

// A private folder in the temporary folder that is not one (made by someone
// else, or open to others) holds no lock: the game runs without one.
TEST_F(InstanceLockTest, AnUnfitFolderInTheTemporaryFolderHoldsNoLock)
{
    const std::string elsewhere = root + "/elsewhere";
    CreateDirectories(elsewhere);
    chmod(elsewhere.c_str(), 0700);
    const struct Case {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"open to its group",
         [&] { return mkdir(PrivateTemp().c_str(), 0700) | chmod(PrivateTemp().c_str(), 0770); }},
        {"a link to a private folder", [&] { return symlink(elsewhere.c_str(), PrivateTemp().c_str()); }},
        {"a file",
         [&] {
             test::WriteText(PrivateTemp(), "not a folder");
             return 0;
         }},
    };
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(PrivateTemp());
        unlink(PrivateTemp().c_str());
        ASSERT_EQ(c.make(), 0);
        logged.clear();
        EXPECT_EQ(InstanceLock::LockFilePath(kGame), "");
        InstanceLock lock;
        EXPECT_TRUE(lock.Acquire(kGame));
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_TRUE(Logged(PrivateTemp() + " is not a private folder of the user"));
        EXPECT_EQ(access((elsewhere + "/" + EscapeFileName(kGame) + ".lock").c_str(), F_OK), -1);
    }
}

// Whatever lies at the lock file's name that is not a regular file of the
// user's own with one link is left as it is, and what it leads to is never
// opened: the game runs without the lock.
TEST_F(InstanceLockTest, OnlyARegularFileOfTheUsersOwnWithOneLinkIsTheLockFile)
{
    const std::string outside = root + "/outside.txt";
    const std::string text = "a file of the user, 25 b\n";
    const std::string lock = InRuntime();
    const struct Case {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a link to the user's file", [&] { return symlink(outside.c_str(), lock.c_str()); }},
        {"a relative link", [&] { return symlink("../outside.txt", lock.c_str()); }},
        {"a link to a missing file", [&] { return symlink((root + "/missing").c_str(), lock.c_str()); }},
        {"a link to a device", [&] { return symlink("/dev/zero", lock.c_str()); }},
        {"a hard link to the user's file", [&] { return link(outside.c_str(), lock.c_str()); }},
        {"a FIFO", [&] { return mkfifo(lock.c_str(), 0600); }},
        {"a folder", [&] { return mkdir(lock.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(runtime);
        CreateDirectories(runtime);
        chmod(runtime.c_str(), 0700);
        unlink(outside.c_str());
        test::WriteText(outside, text);
        ASSERT_EQ(c.make(), 0);
        logged.clear();
        test::FileOpens opens(outside);
        ASSERT_TRUE(opens.Watching());
        InstanceLock instance;
        EXPECT_TRUE(instance.Acquire(kGame)) << "the game runs";
        EXPECT_FALSE(instance.IsHeld());
        EXPECT_TRUE(Logged("Single instance: cannot use the lock file " + lock));
        EXPECT_EQ(opens.Count(), 0);
        EXPECT_EQ(test::ReadText(outside), text);
        EXPECT_EQ(access((root + "/missing").c_str(), F_OK), -1);
        struct stat info;
        EXPECT_EQ(lstat(lock.c_str(), &info), 0) << "left where it was";
    }
}

// A second start signals the holder named by the lock file only when that
// process runs this program.
TEST_F(InstanceLockTest, OnlyAHolderRunningThisProgramIsAskedToTheFront)
{
    const struct Case {
        const char* what;
        bool execSleep;
        int endingSignal;
    } cases[] = {
        {"this program", false, SIGUSR1},
        {"another program", true, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child's exec closes the pipe: once it reads as ended, the
        // child runs the other program (or has ended).
        int started[2];
        ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            signal(SIGUSR1, SIG_DFL);
            if (c.execSleep)
                execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            close(started[1]);
            alarm(30); // never waits forever
            pause();
            _exit(0);
        }
        close(started[1]);
        char byte = 0;
        EXPECT_EQ(read(started[0], &byte, 1), 0);
        close(started[0]);

        // The lock as that process would hold it.
        const std::string path = InstanceLock::LockFilePath(kGame);
        const int held = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const std::string pid = Pid(holder);
        ASSERT_EQ(pwrite(held, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));

        InstanceLock second;
        EXPECT_FALSE(second.Acquire(kGame));
        // A signal sent before this one ends the process with its own.
        kill(holder, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(holder, &status, 0), holder);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.endingSignal);
        close(held);
        unlink(path.c_str());
    }
}

// A copy that ends while a process it forked lives on (its message box)
// leaves no lock to that process: the next start takes both.
TEST_F(InstanceLockTest, AForkedChildHoldsNoLockOnceItsCopyEnds)
{
    const std::string profile = root + "/profile";
    CreateDirectories(profile);
    auto copy = std::make_unique<InstanceLock>();
    ASSERT_TRUE(copy->Acquire(kGame));
    ASSERT_TRUE(copy->AcquireProfile(profile));
    // The child tells it runs (the pipe started ends), then waits, holding
    // what it was given, until the pipe ends ends.
    int started[2], ends[2];
    ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const pid_t box = fork();
    ASSERT_GE(box, 0);
    if (box == 0) {
        close(started[1]);
        close(ends[1]);
        char byte = 0;
        alarm(30); // never waits forever
        _exit(read(ends[0], &byte, 1) == 0 ? 0 : 1);
    }
    close(started[1]);
    close(ends[0]);
    char byte = 0;
    EXPECT_EQ(read(started[0], &byte, 1), 0);
    close(started[0]);
    copy.reset();

    InstanceLock next;
    EXPECT_TRUE(next.Acquire(kGame));
    EXPECT_TRUE(next.IsHeld()) << "the box's process holds the lock file";
    EXPECT_TRUE(next.AcquireProfile(profile)) << "the box's process holds the profile";
    close(ends[1]);
    int status = -1;
    ASSERT_EQ(waitpid(box, &status, 0), box);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The profile folder locked at the start serves the whole run: one renamed
// away and made anew by path meanwhile is not the game's, and a second copy
// that locks the new one writes beside, never into, the first one's.
TEST_F(InstanceLockTest, TheLockedProfileFolderServesTheRunWhenANewOneTakesItsPath)
{
    ScopedEnv data("XDG_DATA_HOME", (root + "/data").c_str());
    SetUserDataApplicationName(kGame);
    const std::string profile = GetUserDataFolder();
    InstanceLock first;
    ASSERT_TRUE(first.AcquireProfile(profile));
    ASSERT_EQ(rename(profile.c_str(), (profile + ".moved").c_str()), 0);
    CreateDirectories(profile);

    const std::string text = "written by the first copy";
    EXPECT_TRUE(ProfileFolder::OfUserData().WriteAtomic("players/first.txt", text.data(), text.size(), {}));
    EXPECT_EQ(test::ReadText(profile + ".moved/players/first.txt"), text);
    EXPECT_FALSE(FileExists(profile + "/players/first.txt"));
    // The first copy's lock stays on its own folder.
    const int moved = open((profile + ".moved").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(moved, 0);
    EXPECT_NE(flock(moved, LOCK_EX | LOCK_NB), 0);
    close(moved);

    // Once let go, the folder is the one at the path again.
    first.Release();
    EXPECT_TRUE(ProfileFolder::OfUserData().WriteAtomic("players/later.txt", text.data(), text.size(), {}));
    EXPECT_TRUE(FileExists(profile + "/players/later.txt"));
    SetUserDataApplicationName("<untitled>");
}

// Where the folder cannot be locked itself (a network file system refuses
// flock on a folder open for reading), the lock is a record lock on the
// game's own file in the folder's "_temp": a second copy is refused, and
// takes it once the first lets go. A link in the lock file's place is not
// followed: it is left alone as any odd entry of the profile folder (one
// line), no lock is had, which one line says, and the game runs.
TEST_F(InstanceLockTest, WhereTheFolderCannotBeLockedItsOwnFileIsLocked)
{
    const std::string profile = root + "/profile";
    const std::string outside = root + "/outside";
    CreateDirectories(profile);
    test::WriteText(outside, "the user's own\n");
    enum {
        kFirstRefused = 1,
        kSecondTaken = 2,
        kNotTakenAfter = 4,
        kLinkFollowed = 8,
        kLinkNotLogged = 16,
        kFolderOpen = 32
    };
    const int result = test::RunWithCallsRefused({{SYS_flock, EBADF}}, [&] {
        int faults = 0;
        InstanceLock first, second;
        if (!first.AcquireProfile(profile))
            faults |= kFirstRefused;
        // The lock file's folder is made for the user alone.
        struct stat temp;
        if (stat((profile + "/_temp").c_str(), &temp) != 0 || (temp.st_mode & 0077) != 0)
            faults |= kFolderOpen;
        if (second.AcquireProfile(profile))
            faults |= kSecondTaken;
        first.Release();
        if (!second.AcquireProfile(profile))
            faults |= kNotTakenAfter;
        second.Release();
        unlink((profile + "/_temp/profile.lock").c_str());
        symlink(outside.c_str(), (profile + "/_temp/profile.lock").c_str());
        logged.clear();
        InstanceLock linked;
        if (!linked.AcquireProfile(profile) || test::ReadText(outside) != "the user's own\n")
            faults |= kLinkFollowed;
        if (logged.size() != 2 || !Logged("Profile folder: left alone") ||
            !Logged("nor its lock file: an entry of another kind stands where its lock file"))
            faults |= kLinkNotLogged;
        return faults;
    });
    if (result == test::kFilterRefused)
        GTEST_SKIP() << "no system call filter here";
    EXPECT_EQ(result & kFirstRefused, 0) << "the first copy was refused";
    EXPECT_EQ(result & kSecondTaken, 0) << "the second copy took the profile";
    EXPECT_EQ(result & kNotTakenAfter, 0) << "the profile was not taken once let go";
    EXPECT_EQ(result & kLinkFollowed, 0) << "the link was followed";
    EXPECT_EQ(result & kLinkNotLogged, 0) << "the link and no lock were not said in a line each";
    EXPECT_EQ(result & kFolderOpen, 0) << "the lock file's folder may be entered by others";
    EXPECT_EQ(result & ~63, 0) << result;
}

} // namespace
