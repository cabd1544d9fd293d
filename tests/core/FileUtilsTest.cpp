#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/UserData.h"
#include "tests/core/FailingCalls.h"
#include "tests/support/FileOpens.h"
#include "tests/support/LogLines.h"
#include "tests/support/OddEntries.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Ov2;

namespace {

// A fresh folder under the test process's temporary root.
std::string MakeTestFolder(const std::string& name)
{
    const std::string folder = test::TempPath("files-" + name);
    DeleteFolderContents(folder);
    CreateDirectories(folder);
    return folder;
}

using test::WriteText;

using test::ReadText;

bool IsFolder(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

struct TextCase {
    const char* in;
    const char* out;
};

} // namespace

TEST(Paths, NormalizePath)
{
    const TextCase cases[] = {
        {"", ""},
        {"a\\b//c/./d", "a/b/c/d"},
        {"../x", "../x"},
        {"a/../b", "a/../b"},
        {".../x", ".../x"},
        {"x./y", "x./y"},
        {"./a", "a"},
        {"././a/./b", "a/b"},
        {"a/.//b", "a/b"},
        {"/a//b\\\\c", "/a/b/c"},
        {"a/.", "a/."},
        {"a/.b/c", "a/.b/c"},
        {"properties\\cursors.xml", "properties/cursors.xml"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

TEST(Paths, KeysParentsAndExtensions)
{
    EXPECT_EQ(MakeResourceKey("/Data\\Img.PNG"), "data/img.png");
    EXPECT_EQ(MakeResourceKey("./Sub//ÄB.X"), "sub/Äb.x");

    EXPECT_EQ(GetParentFolder("a\\b\\c.txt"), "a/b");
    EXPECT_EQ(GetParentFolder("c.txt"), "");
    EXPECT_EQ(GetParentFolder(""), "");

    EXPECT_EQ(GetFileExtension("A.PNG"), "png");
    EXPECT_EQ(GetFileExtension("dir/x.tar.GZ"), "gz");
    EXPECT_EQ(GetFileExtension("README"), "README");
    EXPECT_EQ(GetFileExtension("x."), "");
    EXPECT_EQ(GetFileExtension(""), "");
}

TEST(Paths, EscapeFileName)
{
    const TextCase cases[] = {
        {"", ""},
        {"Player 1", "Player 1"},
        {"CON", "#43ON"},
        {"CON.txt", "#43ON.txt"},
        {"COM1.txt", "#43OM1.txt"},
        {"CLOCK$", "#43LOCK$"},
        {"LPT9", "#4CPT9"},
        {"COM10", "COM10"},
        {"con", "con"},
        {"CONx", "CONx"},
        {".ini", "#2Eini"},
        {" x", "#20x"},
        {"a:b", "a#3Ab"},
        {"a#b", "a#23b"},
        {"*+#:?[]|<>/\\\"", "#2A#2B#23#3A#3F#5B#5D#7C#3C#3E#2F#5C#22"},
        {"tab\there", "tab#09here"},
        {"\x7f", "#7F"},
        // every byte of a multi-byte character is escaped, so the name is
        // valid UTF-8 and differs from the escaped form of its own escape
        {"\xC3\xA9t\xC3\xA9", "#C3#A9t#C3#A9"},
        {"#C3#A9", "#23C3#23A9"},
        {"\xE2\x82\xAC", "#E2#82#AC"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(EscapeFileName(c.in), c.out) << c.in;
        EXPECT_TRUE(IsEscapedFileName(c.out)) << c.out;
    }
    // Names the escape writes otherwise: a first "." or space, a "#" without
    // two upper-case hex digits, an escape of a byte it leaves as it is, a
    // byte it escapes.
    for (const char* name : {".ini", " x", "a#zz", "a#2", "#2e", "#41", "a:b", "\xC3\xA9", "CON"})
        EXPECT_FALSE(IsEscapedFileName(name)) << name;
}

TEST(Files, CreateExistsAndDelete)
{
    const std::string root = MakeTestFolder("create");
    CreateDirectories(root + "\\a\\b/c");
    EXPECT_TRUE(IsFolder(root + "/a/b/c"));
    EXPECT_FALSE(FileExists(root + "/a/b/c")); // a folder is not a file

    WriteText(root + "/a/file.txt", "x");
    CreateDirectories(root + "/a/file.txt"); // an existing file: nothing
    EXPECT_TRUE(FileExists(root + "/a/file.txt"));
    EXPECT_TRUE(FileExists(root + "\\a\\file.txt"));
    EXPECT_TRUE(DeleteFile(root + "/a/file.txt"));
    EXPECT_FALSE(FileExists(root + "/a/file.txt"));
    EXPECT_FALSE(DeleteFile(root + "/a/file.txt"));
    CreateDirectories("");
}

TEST(Files, DataFilesAreFoundWithoutRegardToCase)
{
    const std::string root = MakeTestFolder("case");
    CreateDirectories(root + "/Data/Images");
    WriteText(root + "/Data/Images/Pic.PNG", "png");

    EXPECT_EQ(FindFileIgnoringCase(root + "/data/images/pic.png"), root + "/Data/Images/Pic.PNG");
    EXPECT_EQ(FindFileIgnoringCase(root + "\\DATA\\images\\PIC.png"), root + "/Data/Images/Pic.PNG");
    EXPECT_TRUE(FileExists(root + "/data/IMAGES/pic.png"));
    FILE* file = OpenFile(root + "/data/images/pic.png", "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    // Not there in any case: the path comes back as written.
    EXPECT_EQ(FindFileIgnoringCase(root + "/data/images/none.png"), root + "/data/images/none.png");
    EXPECT_FALSE(FileExists(root + "/data/images/none.png"));

    // A remembered match that went away is looked up again.
    ASSERT_EQ(rename((root + "/Data/Images/Pic.PNG").c_str(), (root + "/Data/Images/PIC.png").c_str()), 0);
    EXPECT_EQ(FindFileIgnoringCase(root + "/data/images/pic.png"), root + "/Data/Images/PIC.png");

    // Relative paths are looked up from the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(GetCurrentDirectory(), root);
    EXPECT_EQ(FindFileIgnoringCase("data/images/pic.png"), "Data/Images/PIC.png");
    EXPECT_TRUE(FileExists("DATA\\Images\\pic.PNG"));
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(Files, OpenFileWritesWithTheNameAsGiven)
{
    const std::string root = MakeTestFolder("open");
    FILE* file = OpenFile(root + "\\New.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("hello", file);
    std::fclose(file);
    EXPECT_EQ(ReadText(root + "/New.txt"), "hello");
    EXPECT_EQ(OpenFile(root + "/missing.txt", "rb"), nullptr);
}

// Only a regular file is ever opened: a FIFO, a device, a folder or (where
// links are not followed) a link is looked at and refused, never opened,
// whether named itself or reached through a link.
TEST(Files, OnlyTheRegularFileLookedAtIsOpened)
{
    namespace fs = std::filesystem;
    const std::string root = MakeTestFolder("regular");
    WriteText(root + "/File.txt", "text");
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    CreateDirectories(root + "/folder");
    fs::create_symlink("File.txt", root + "/to-file");
    fs::create_symlink("fifo", root + "/to-fifo");
    fs::create_symlink("/dev/null", root + "/to-device");
    test::FileOpens fifoOpens(root + "/fifo");
    ASSERT_TRUE(fifoOpens.Watching());
    const struct {
        const char* name;
        int flags;
        // The kind looked at, 0 for none; a regular one is opened.
        mode_t kind;
        int error;
    } cases[] = {
        {"File.txt", O_RDONLY, S_IFREG, 0},
        {"File.txt", O_RDONLY | O_NOFOLLOW, S_IFREG, 0},
        {"to-file", O_RDONLY, S_IFREG, 0},
        {"to-file", O_RDONLY | O_NOFOLLOW, S_IFLNK, EINVAL},
        {"fifo", O_RDONLY, S_IFIFO, EINVAL},
        {"fifo", O_WRONLY, S_IFIFO, EINVAL},
        {"to-fifo", O_RDONLY, S_IFIFO, EINVAL},
        {"to-device", O_RDWR, S_IFCHR, EINVAL},
        {"folder", O_RDONLY, S_IFDIR, EINVAL},
        {"missing", O_RDONLY, 0, ENOENT},
    };
    const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ((c.flags & O_NOFOLLOW) ? " not followed" : ""));
        struct stat info;
        errno = 0;
        const int file = OpenRegularFileAt(folder, c.name, c.flags, info);
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind);
        if (c.error == 0) {
            ASSERT_GE(file, 0);
            char bytes[8] = {};
            EXPECT_EQ(read(file, bytes, sizeof bytes), 4);
            EXPECT_STREQ(bytes, "text");
            close(file);
        } else {
            EXPECT_EQ(file, -1);
            EXPECT_EQ(errno, c.error);
        }
    }
    close(folder);
    // A path, found without regard to case, opens for reading alike.
    for (const std::string& path : {root + "/file.TXT", root + "/FIFO", root + "/TO-FIFO", root + "/Folder"}) {
        const int file = OpenRegularFile(path);
        EXPECT_EQ(file >= 0, path == root + "/file.TXT") << path;
        if (file >= 0)
            close(file);
    }
    EXPECT_EQ(fifoOpens.Count(), 0);
}

// What is opened must be the very file that was looked at: an entry that
// another program changes between the look and the open gives nothing.
TEST(Files, AnEntryChangedBeforeItIsOpenedIsNotTaken)
{
    const std::string root = MakeTestFolder("changed");
    const std::string path = root + "/file.txt";
    const struct {
        const char* what;
        std::function<void()> change;
        int error;
    } cases[] = {
        {"another file put in its place",
         [&] {
             WriteText(root + "/other.txt", "other");
             ASSERT_EQ(rename((root + "/other.txt").c_str(), path.c_str()), 0);
         },
         EINVAL},
        {"a FIFO put in its place",
         [&] {
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         },
         EINVAL},
        {"removed", [&] { ASSERT_EQ(unlink(path.c_str()), 0); }, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        WriteText(path, "text");
        test::ChangeBeforeOpen change(path, c.change);
        struct stat info;
        errno = 0;
        const int file = OpenRegularFileAt(AT_FDCWD, path, O_RDONLY, info);
        EXPECT_EQ(file, -1);
        EXPECT_EQ(errno, c.error);
        if (file >= 0)
            close(file);
    }
    // Unchanged, it opens.
    unlink(path.c_str());
    WriteText(path, "text");
    test::ChangeBeforeOpen change(path, [] {});
    struct stat info;
    const int file = OpenRegularFileAt(AT_FDCWD, path, O_RDONLY, info);
    EXPECT_GE(file, 0);
    if (file >= 0)
        close(file);
}

TEST(Files, WholeFilesAreReplacedInOneWrite)
{
    const std::string root = MakeTestFolder("atomic");
    const std::string path = root + "/save.xml";
    WriteText(path, "old contents that are longer");
    const ProfileFolder folder(root);
    // The old file passes the reading rule: it is written over, no copy kept.
    ASSERT_TRUE(folder.WriteAtomic("save.xml", "new", 3, [](const std::string&) { return true; }));
    EXPECT_EQ(ReadText(path), "new");
    ASSERT_TRUE(folder.WriteAtomic("save.xml", "", 0, {}));
    EXPECT_EQ(ReadText(path), "");

    // Nothing but the file itself is left in the folder.
    ASSERT_TRUE(DeleteFile(path));
    CreateDirectories(root + "/sub");
    EXPECT_TRUE(DeleteFolderContents(root + "/sub"));
    EXPECT_EQ(rmdir(root.c_str()), 0);

    // Failures leave no file behind and report false.
    CreateDirectories(root);
    EXPECT_FALSE(ProfileFolder(root + "/missing").WriteAtomic("save.xml", "x", 1, {}));
    EXPECT_FALSE(Exists(root + "/missing"));
    CreateDirectories(root + "/folder");
    WriteText(root + "/folder/inner", "keep");
    EXPECT_FALSE(ProfileFolder::ForSettings(root).WriteAtomic("folder", "x", 1, {}));
    EXPECT_EQ(ReadText(root + "/folder/inner"), "keep");
    EXPECT_TRUE(DeleteFolderContents(root + "/folder"));
    EXPECT_EQ(rmdir(root.c_str()), 0); // no temporary file was left
}

// A save killed between writing and renaming leaves its temporary file; a
// later save of the same file removes those of processes that have ended.
// Every other entry stays: names of other files shaped like temporaries,
// those of a running process, and links and folders named like the file's.
TEST(Files, AWriteRemovesOnlyItsOwnTemporaryFilesOfEndedProcesses)
{
    const std::string root = MakeTestFolder("stale");
    const std::string ended = std::to_string(test::EndedProcess());
    const std::string running = std::to_string(getppid());
    const std::string outside = MakeTestFolder("stale-outside");
    WriteText(outside + "/file", "outside");
    enum Kind { kFile, kLinkToFile, kLinkToFolder, kFolder };
    struct Case {
        std::string name;
        Kind kind;
        bool stays;
    };
    const Case cases[] = {
        {"save.xml.tmp-" + ended + "-0", kFile, false},
        {"save.xml.tmp-" + ended + "-4294967295", kFile, false},
        {"save.xml.tmp-" + running + "-3", kFile, true}, // its process may still be saving
        {"save.xml.tmp-" + ended, kFile, true},
        {"save.xml.tmp-" + ended + "-x", kFile, true},
        {"save.xml.tmp-" + ended + "-1-2", kFile, true},
        {"save.xml.tmp-0" + ended + "-1", kFile, true},
        {"save.xml.tmp-" + ended + "-01", kFile, true},
        {"Save.xml.tmp-" + ended + "-1", kFile, true},
        {"xsave.xml.tmp-" + ended + "-1", kFile, true},
        {".tmp-" + ended + "-1", kFile, true},
        {"report.tmp-" + ended + "-1", kFile, true},
        {"notes.txt.tmp-" + ended + "-1", kFile, true},
        {"other.plr.!.tmp-" + ended + "-17", kFile, true}, // goes at its own file's write
        {"save.xml.tmp-" + ended + "-5", kLinkToFile, true},
        {"save.xml.tmp-" + ended + "-6", kLinkToFolder, true},
        {"save.xml.tmp-" + ended + "-7", kFolder, true},
        {"notes.txt", kFile, true},
    };
    for (const Case& c : cases) {
        const std::string path = root + "/" + c.name;
        switch (c.kind) {
        case kFile: WriteText(path, "partial"); break;
        case kLinkToFile: ASSERT_EQ(symlink((outside + "/file").c_str(), path.c_str()), 0); break;
        case kLinkToFolder: ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0); break;
        case kFolder: CreateDirectories(path); break;
        }
    }
    const ProfileFolder folder(root);
    ASSERT_TRUE(folder.WriteAtomic("save.xml", "new", 3, {}));
    for (const Case& c : cases)
        EXPECT_EQ(Exists(root + "/" + c.name), c.stays) << c.name;
    EXPECT_EQ(ReadText(root + "/save.xml"), "new");
    EXPECT_EQ(ReadText(outside + "/file"), "outside");
    EXPECT_TRUE(IsFolder(outside));

    ASSERT_TRUE(folder.WriteAtomic("other.plr.!", "new", 3, {}));
    EXPECT_FALSE(Exists(root + "/other.plr.!.tmp-" + ended + "-17"));
    EXPECT_TRUE(Exists(root + "/notes.txt.tmp-" + ended + "-1"));

    // The folder is listed once in a run: what appears after its first
    // write is not looked for.
    WriteText(root + "/save.xml.tmp-" + ended + "-8", "partial");
    ASSERT_TRUE(folder.WriteAtomic("save.xml", "newer", 5, {}));
    EXPECT_TRUE(Exists(root + "/save.xml.tmp-" + ended + "-8"));
}

TEST(Files, DeleteFolderContentsNeverFollowsLinks)
{
    const std::string root = MakeTestFolder("delete");
    const std::string outside = root + "/outside";
    CreateDirectories(outside + "/deep");
    WriteText(outside + "/keep.txt", "keep");
    WriteText(outside + "/deep/keep.txt", "keep");

    const std::string tree = root + "/tree";
    CreateDirectories(tree + "/a/b");
    WriteText(tree + "/top.txt", "x");
    WriteText(tree + "/a/b/leaf.txt", "x");
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", (tree + "/dangling").c_str()), 0);

    // A path that is itself a link deletes nothing, also with a trailing "/".
    const std::string link = root + "/link";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_FALSE(DeleteFolderContents(link));
    EXPECT_FALSE(DeleteFolderContents(link + "/"));
    EXPECT_TRUE(Exists(outside + "/deep/keep.txt"));

    EXPECT_TRUE(DeleteFolderContents(tree + "/"));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadText(outside + "/keep.txt"), "keep");
    EXPECT_EQ(ReadText(outside + "/deep/keep.txt"), "keep");

    EXPECT_FALSE(DeleteFolderContents(root + "/missing"));
    EXPECT_FALSE(DeleteFolderContents("/"));
    EXPECT_FALSE(DeleteFolderContents(""));
}

TEST(Files, ExecutableFolder)
{
    const std::string path = GetModuleFilePath();
    const std::string folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/");
    EXPECT_EQ(path.substr(folder.size() + 1), "tests_core");
}

TEST(UserData, FoldersLiveUnderTheXdgDataFolder)
{
    const std::string base = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(GetGamesFolder(), base + "/Vellumark/Games");

    SetUserDataApplicationName("Tarn: \xC3\xA9" "dition");
    const std::string user = GetUserDataFolder();
    EXPECT_EQ(user, base + "/Vellumark/Games/Tarn#3A #C3#A9dition");
    EXPECT_TRUE(IsFolder(user));
    EXPECT_EQ(GetTempFolder(), user + "/_temp");
    EXPECT_TRUE(IsFolder(user + "/_temp"));
    // For the user alone: the profile's lock file may lie in it.
    struct stat temp;
    ASSERT_EQ(stat((user + "/_temp").c_str(), &temp), 0);
    EXPECT_EQ(temp.st_mode & 0077, 0u);

    // Access for everyone is what the user's folder already gives.
    WriteText(user + "/players.xml.!", "x");
    EXPECT_TRUE(GrantEveryoneAccess(user + "/players.xml.!"));

    SetUserDataApplicationName("<untitled>");
    EXPECT_EQ(GetUserDataFolder(), base + "/Vellumark/Games/#3Cuntitled#3E");
}

namespace {

// Whether the file system of the path may only be read.
bool IsReadOnly(const std::string& path)
{
    struct statvfs info;
    return statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

} // namespace

// Every reason a write gives the player is the game's own phrase for the
// error of the call that failed, never the system's text for it: through
// real failures, of the profile folder itself, of a folder on the way and
// of the file. Nothing of the write is left, and one line names the file.
TEST(Files, WriteFailuresAreToldInTheGamesWords)
{
    const std::string root = MakeTestFolder("reasons");
    const std::string gone = MakeTestFolder("reasons-gone");
    const std::string longName(NAME_MAX + 1, 'n');
    const std::string sysWords = IsReadOnly("/sys") ? "the disk may only be read" : "the folder may not be written to";
    // Writes "x" to the name in the folder. errno holds another error first,
    // so that the reason is the failed call's own.
    const auto writeIn = [](const ProfileFolder& folder, const std::string& name, std::string& path) {
        path = folder.PathOf(name);
        errno = EBUSY;
        return folder.WriteAtomic(name, "x", 1, {});
    };
    struct Case {
        const char* what;
        // Writes, after entries of root are made; the path the log line
        // names goes to path.
        std::function<void()> make;
        std::function<bool(std::string& path)> write;
        std::string reason;
    };
    const Case cases[] = {
        {"a file where the profile folder should be", [&] { WriteText(root + "/file", "the user's"); },
         [&](std::string& path) {
             test::ScopedEnv data("XDG_DATA_HOME", (root + "/file/data").c_str());
             return writeIn(ProfileFolder::OfUserData(), "list", path);
         },
         "something else stands where it is kept"},
        {"a profile folder that may not be made", [] {},
         [&](std::string& path) {
             test::ScopedEnv data("XDG_DATA_HOME", "/sys/ov-test-data");
             return writeIn(ProfileFolder::OfUserData(), "list", path);
         },
         sysWords},
        {"a profile folder under /proc, which makes none", [] {},
         [&](std::string& path) {
             test::ScopedEnv data("XDG_DATA_HOME", "/proc/ov-test-data");
             return writeIn(ProfileFolder::OfUserData(), "list", path);
         },
         "its folder is not there and cannot be made"},
        {"a settings folder whose name is too long", [] {},
         [&](std::string& path) { return writeIn(ProfileFolder::ForSettings(root + "/" + longName), "settings.cfg", path); },
         "its name is too long for the disk"},
        {"a settings folder under a file", [&] { WriteText(root + "/file", "the user's"); },
         [&](std::string& path) { return writeIn(ProfileFolder::ForSettings(root + "/file/config"), "settings.cfg", path); },
         "something else stands where it is kept"},
        {"a settings folder under /proc", [] {},
         [&](std::string& path) { return writeIn(ProfileFolder::ForSettings("/proc/ov-test-config"), "settings.cfg", path); },
         "its folder is not there and cannot be made"},
        {"a file where a folder on the way should be", [&] { WriteText(root + "/players", "the user's"); },
         [&](std::string& path) { return writeIn(ProfileFolder(root), "players/list", path); },
         "something else stands where it is kept"},
        {"a folder on the way that may not be made", [] {},
         [&](std::string& path) { return writeIn(ProfileFolder("/sys"), "ov-test/list", path); }, sysWords},
        {"a folder that may not be written to", [] {},
         [&](std::string& path) { return writeIn(ProfileFolder("/sys"), "ov-test-list", path); }, sysWords},
        {"a folder that is gone", [] {},
         [&](std::string& path) {
             const ProfileFolder folder(gone);
             EXPECT_EQ(rmdir(gone.c_str()), 0);
             return writeIn(folder, "list", path);
         },
         "its folder is not there and cannot be made"},
        {"a name too long for its temporary file", [] {},
         [&](std::string& path) { return writeIn(ProfileFolder(root), longName.substr(0, NAME_MAX - 2), path); },
         "its name is too long for the disk"},
        {"a disk that takes nothing", [&] { WriteText(root + "/list", "old"); },
         [&](std::string& path) {
             const test::WritesTakingNothing nothing(root + "/list");
             const bool written = writeIn(ProfileFolder(root), "list", path);
             EXPECT_LT(nothing.Calls(), 10) << "a write that took nothing was tried again and again";
             return written;
         },
         "the disk could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string before = test::TreeText(root);
        test::LogLines log;
        ClearLastWriteFailure();
        std::string path;
        EXPECT_FALSE(c.write(path));
        EXPECT_EQ(LastWriteFailure(), c.reason);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), "Could not save '" + path + "': " + c.reason + ".\n");
        EXPECT_EQ(test::TreeText(root), before) << "nothing of the write is left";
        DeleteFolderContents(root);
        CreateDirectories(root);
    }
    for (const char* made : {"/sys/ov-test-data", "/sys/ov-test", "/sys/ov-test-list"})
        EXPECT_FALSE(Exists(made)) << made;
}

// A folder where a file is written: the failure is noted in the game's words.
TEST(Files, AFolderWhereTheFileShouldBeIsToldInTheGamesWords)
{
    const std::string folder = test::TempPath("write-over-a-folder");
    DeleteFolderContents(folder);
    CreateDirectories(folder + "/settings.cfg/inside");
    ClearLastWriteFailure();
    EXPECT_FALSE(ProfileFolder::ForSettings(folder).WriteAtomic("settings.cfg", "x", 1, {}));
    EXPECT_EQ(LastWriteFailure(), "a folder stands where the file should be");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/settings.cfg/inside"));
}
