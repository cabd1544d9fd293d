#include <climits>
#include "engine/core/base/ProfileFolder.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/platform/Log.h"
#include "tests/core/FailingCalls.h"
#include "tests/support/FileOpens.h"
#include "tests/support/LogLines.h"
#include "tests/support/OddEntries.h"
#include "tests/support/RefusedCalls.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Ov2;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the test process's temporary root.
std::string FreshFolder(const std::string& name)
{
    const std::string folder = test::TempPath("profile-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Collects the lines about entries the profile folder left alone.
class LeftAloneLines {
public:
    LeftAloneLines()
        : m_Previous(Platform::SetLogSink([this](const std::string& line) {
              if (line.find("Profile folder: left alone") != std::string::npos)
                  lines.push_back(line);
          }))
    {
    }
    ~LeftAloneLines() { Platform::SetLogSink(m_Previous); }

    std::vector<std::string> lines;

private:
    Platform::LogSink m_Previous;
};

// The first bytes of a file, which may be large.
std::string LeadingText(const std::string& path, size_t bytes)
{
    std::string text(bytes, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(&text[0], static_cast<std::streamsize>(bytes));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string ReadAll(const ProfileFolder& folder, const std::string& name)
{
    std::string text;
    const FileRead read = ReadFileWithin(folder, name, kStoragePlainFile, 1024, [&text](size_t length) {
        text.resize(length);
        return reinterpret_cast<unsigned char*>(&text[0]);
    });
    return read == FileRead::kRead ? text : "(not read)";
}

// The reason of a mark of a file the game could not read whole.
constexpr ProfileFolder::KeepReason kUnread = ProfileFolder::KeepReason::kNotReadWhole;

// Takes every name as the game's own.
bool AnyName(const std::string&)
{
    return true;
}

// Takes every stored file as one the game writes: the reading rule of a
// kind that accepts anything.
bool AnyBytes(const std::string&)
{
    return true;
}

} // namespace

TEST(ProfileFolder, ReadsWritesAndDeletesItsOwnFiles)
{
    const std::string root = FreshFolder("own");
    const ProfileFolder folder(root);
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_EQ(folder.PathOf("players/a.plr"), root + "/players/a.plr");

    // Writing makes the folders on the way.
    ASSERT_TRUE(folder.WriteAtomic("savegames/Ann/0.sav", "first", 5, {}));
    ASSERT_TRUE(folder.WriteAtomic("savegames/Ann/0.sav", "second", 6, {}));
    EXPECT_TRUE(folder.HasFile("savegames/Ann/0.sav"));
    EXPECT_FALSE(folder.HasFile("savegames/Ann"));
    EXPECT_FALSE(folder.HasFile("savegames/Ann/1.sav"));
    EXPECT_EQ(ReadAll(folder, "savegames/Ann/0.sav"), "second");
    EXPECT_EQ(test::ReadText(root + "/savegames/Ann/0.sav"), "second");

    ASSERT_TRUE(folder.WriteAtomic("players/list.kept", "list", 4, {}));
    EXPECT_EQ(ReadAll(folder, "players/list.kept"), "list");

    EXPECT_TRUE(folder.MakeFolders("_temp"));
    EXPECT_TRUE(folder.MakeFolders("_temp"));
    EXPECT_TRUE(fs::is_directory(root + "/_temp"));
    EXPECT_FALSE(folder.MakeFolders("players/list.kept"));

    EXPECT_FALSE(folder.DeleteFile("savegames/Ann", {}));
    EXPECT_TRUE(folder.DeleteFile("players/list.kept", {}));
    EXPECT_FALSE(folder.DeleteFile("players/list.kept", {}));
    ASSERT_TRUE(folder.WriteAtomic("savegames/Ann/1.sav", "x", 1, {}));
    EXPECT_FALSE(folder.DeleteFolder("savegames/Ann/0.sav", AnyName, {}));
    EXPECT_TRUE(folder.DeleteFolder("savegames/Ann", AnyName, {}));
    EXPECT_FALSE(fs::exists(root + "/savegames/Ann"));
    EXPECT_TRUE(fs::is_directory(root + "/savegames"));

    // Names that would leave the folder or name it are no names of it.
    for (const char* name : {"", "/etc/passwd", "../x", "players/../x", "./x", "players//x", "players/"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(folder.WriteAtomic(name, "x", 1, {}));
        EXPECT_FALSE(folder.HasFile(name));
        EXPECT_FALSE(folder.DeleteFolder(name, AnyName, {}));
    }
    EXPECT_FALSE(fs::exists(test::TempPath("x")));

    // No folder, nothing done.
    const ProfileFolder none(root + "/missing");
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.WriteAtomic("a", "x", 1, {}));
    EXPECT_FALSE(fs::exists(root + "/missing"));
}

// The folder itself may be a link (the user's own layout); below it no
// link is followed.
TEST(ProfileFolder, TheFolderItselfMayBeALink)
{
    const std::string root = FreshFolder("linked");
    fs::create_directories(root + "/real");
    fs::create_symlink(root + "/real", root + "/profile");
    const ProfileFolder folder(root + "/profile");
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_TRUE(folder.WriteAtomic("players/list", "x", 1, {}));
    EXPECT_EQ(test::ReadText(root + "/real/players/list"), "x");
}

// Every odd entry where the folder expects a file or folder of its own: a
// link to a folder or file outside (relative or absolute), to a device or
// to a FIFO, or a FIFO itself. It is missing
// to every read, nothing is written, kept or deleted through it or in its
// place, nothing outside changes, no FIFO is opened, and one line is
// logged for it.
TEST(ProfileFolder, OddEntriesAreLeftAlone)
{
    // The folder's own entries: where the odd entry stands, and the file the
    // operations name through it.
    struct Place {
        const char* entry;
        const char* file;
    };
    const Place places[] = {{"players", "players/list"}, {"players/list", "players/list"}};
    int round = 0;
    for (const Place& place : places) {
        for (const test::OddEntry& target : test::OddEntries()) {
            SCOPED_TRACE(std::string(place.entry) + ": " + target.what);
            const std::string base = FreshFolder("odd-" + std::to_string(round++));
            const std::string root = base + "/profile";
            const std::string outside = base + "/outside";
            fs::create_directories(root + "/players");
            test::FillOutsideFolder(outside);
            test::WriteText(outside + "/folder/list", "outside");
            const std::string entry = root + "/" + place.entry;
            const bool fileIsEntry = std::string(place.file) == place.entry;
            fs::remove_all(entry);
            target.make(entry, outside);
            const std::string before = test::TreeText(base);
            test::FileOpens fifo(test::FifoToWatch(entry, outside));

            LeftAloneLines log;
            {
                const ProfileFolder folder(root);
                const std::string file = place.file;
                EXPECT_FALSE(folder.HasFile(file));
                EXPECT_EQ(folder.OpenForReading(file), -1);
                EXPECT_EQ(ReadAll(folder, file), "(not read)");
                EXPECT_FALSE(folder.WriteAtomic(file, "game", 4, {}));
                // A file beside the entry is the folder's own, unless the entry
                // is on the way to it.
                EXPECT_EQ(folder.WriteAtomic("players/other", "game", 4, {}), fileIsEntry);
                EXPECT_FALSE(folder.MarkToKeep(file, "player list", kUnread));
                EXPECT_FALSE(folder.DeleteFile(file, {}));
                EXPECT_FALSE(folder.DeleteFolder(place.entry, AnyName, {}));
                EXPECT_FALSE(folder.MakeFolders(place.entry));
            }
            EXPECT_EQ(log.lines.size(), 1u) << (log.lines.empty() ? "" : log.lines[0]);
            EXPECT_EQ(fifo.Count(), 0);
            // The only change: the folder's own file beside the entry.
            if (fileIsEntry)
                fs::remove(root + "/players/other");
            EXPECT_EQ(test::TreeText(base), before);
        }
    }
}

// Deleting a folder removes the regular files in it whose names are the
// game's own, and the folder only when nothing else is left; every other
// entry stays, and one of an own name but another kind is logged once.
TEST(ProfileFolder, DeletingAFolderRemovesOnlyTheGamesOwnFiles)
{
    const std::string base = FreshFolder("tree");
    const std::string root = base + "/profile";
    const std::string outside = base + "/outside";
    fs::create_directories(outside);
    test::WriteText(outside + "/keep", "keep");
    const std::string folder = root + "/savegames/Ann";
    fs::create_directories(folder + "/inner.sav");
    test::WriteText(folder + "/0.sav", "x");
    test::WriteText(folder + "/1.sav", "x");
    test::WriteText(folder + "/notes.txt", "the user's");
    test::WriteText(folder + "/inner.sav/2.sav", "x");
    fs::create_symlink(outside, folder + "/link.sav");
    ASSERT_EQ(mkfifo((folder + "/fifo.sav").c_str(), 0600), 0);
    test::FileOpens fifo(folder + "/fifo.sav");
    const auto isSave = [](const std::string& name) {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".sav") == 0;
    };

    LeftAloneLines log;
    EXPECT_FALSE(ProfileFolder(root).DeleteFolder("savegames/Ann", isSave, AnyBytes));
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_FALSE(fs::exists(folder + "/0.sav"));
    EXPECT_FALSE(fs::exists(folder + "/1.sav"));
    EXPECT_EQ(test::ReadText(folder + "/notes.txt"), "the user's");
    EXPECT_TRUE(fs::exists(folder + "/inner.sav/2.sav"));
    EXPECT_TRUE(fs::is_symlink(folder + "/link.sav"));
    EXPECT_EQ(fs::symlink_status(folder + "/fifo.sav").type(), fs::file_type::fifo);
    EXPECT_EQ(test::ReadText(outside + "/keep"), "keep");
    EXPECT_EQ(fifo.Count(), 0);
    EXPECT_NE(log.lines[0].find(root + "/savegames/Ann/"), std::string::npos) << log.lines[0];

    // Once only the game's own files are in it, the folder goes too.
    for (const char* other : {"notes.txt", "inner.sav/2.sav", "inner.sav", "link.sav", "fifo.sav"})
        fs::remove(folder + "/" + other);
    test::WriteText(folder + "/3.sav", "x");
    EXPECT_TRUE(ProfileFolder(root).DeleteFolder("savegames/Ann", isSave, AnyBytes));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(root + "/savegames"));
}


namespace {

// The regular files of a folder whose names begin so, by name, with their
// bytes.
std::map<std::string, std::string> RegularFilesNamed(const std::string& folder, const std::string& prefix)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && fs::is_regular_file(fs::symlink_status(entry.path())))
            files[name] = test::ReadText(entry.path().string());
    }
    return files;
}

size_t EntryCount(const std::string& folder)
{
    size_t entries = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
        ++entries;
    return entries;
}

} // namespace

// A marked file stays where it is until its next write, which keeps a copy
// of it beside the new file under the next number; only the newest few of
// a name stay, and no other entry is touched. A write of the game's own
// file keeps nothing; another file put in place of the one marked is kept
// as one the game did not write.
TEST(ProfileFolderTest, AMarkedFileIsKeptBesideItsNextWrite)
{
    const std::string root = FreshFolder("keep");
    fs::create_directories(root + "/players");
    const ProfileFolder folder(root);
    const std::string name = "players/list.plrs.!";
    const std::string file = root + "/" + name;
    // Names the game never gives a kept file.
    const std::vector<std::string> others = {"list.plrs.!.unreadable-x",   "list.plrs.!.unreadable-",
                                             "list.plrs.!.unreadable-0",   "list.plrs.!.unreadable-007",
                                             "list.plrs.!.unreadable-1x",  "other.!.unreadable-1",
                                             "list.plrs.!.tmp-1-1"};
    for (const std::string& other : others)
        test::WriteText(root + "/players/" + other, "other");
    test::LogLines log;
    std::vector<std::string>& logged = log.lines;

    const int kept = static_cast<int>(ProfileFolder::kKeptUnreadableFiles) + 2;
    for (int i = 1; i <= kept; ++i) {
        const std::string number = std::to_string(i);
        test::WriteText(file, "bytes " + number);
        EXPECT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
        EXPECT_EQ(test::ReadText(file), "bytes " + number);
        EXPECT_FALSE(fs::exists(file + ".unreadable-" + number));
        ASSERT_TRUE(folder.WriteAtomic(name, ("new " + number).data(), 4 + number.size(), {}));
        EXPECT_EQ(test::ReadText(file), "new " + number);
        EXPECT_EQ(test::ReadText(file + ".unreadable-" + number), "bytes " + number);
    }
    ASSERT_EQ(logged.size(), static_cast<size_t>(kept));
    EXPECT_EQ(logged.back(), "Kept the player list '" + file + "', which could not be read whole, as '" + file +
                                 ".unreadable-" + std::to_string(kept) + "'.\n");
    for (int i = 1; i <= kept; ++i)
        EXPECT_EQ(fs::exists(file + ".unreadable-" + std::to_string(i)),
                  i > kept - static_cast<int>(ProfileFolder::kKeptUnreadableFiles))
            << i;
    for (const std::string& other : others)
        EXPECT_EQ(test::ReadText(root + "/players/" + other), "other") << other;

    const size_t entries = EntryCount(root + "/players");
    ASSERT_TRUE(folder.WriteAtomic(name, "plain", 5, {}));
    ASSERT_TRUE(folder.WriteAtomic(name, "plain", 5, {}));
    EXPECT_EQ(EntryCount(root + "/players"), entries);
    EXPECT_EQ(logged.size(), static_cast<size_t>(kept));
    // Another file put in place of a marked one is not the game's either.
    test::WriteText(file + ".other", "another file");
    ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
    fs::rename(file + ".other", file);
    ASSERT_TRUE(folder.WriteAtomic(name, "plain", 5, AnyBytes));
    ASSERT_EQ(logged.size(), static_cast<size_t>(kept) + 1);
    EXPECT_NE(logged.back().find("', which the game did not write, as '"), std::string::npos) << logged.back();
    logged.pop_back();

    // A missing file needs no keeping; a link is left alone and says so.
    // Neither is held back: there is nothing of it to lose.
    const std::string outside = FreshFolder("keep-outside");
    test::WriteText(outside + "/target", "outside");
    fs::create_symlink(outside + "/target", root + "/players/link");
    logged.clear();
    EXPECT_TRUE(folder.MarkToKeep("players/missing", "profile", kUnread));
    EXPECT_TRUE(folder.MarkToKeep("missing/profile", "profile", kUnread));
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(folder.MarkToKeep("players/link", "profile", kUnread));
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(root + "/players/link"));
    EXPECT_EQ(test::ReadText(outside + "/target"), "outside");
    EXPECT_TRUE(folder.WriteAtomic("players/missing", "new", 3, {}));
    EXPECT_FALSE(fs::exists(root + "/players/missing.unreadable-1"));
}

// A handed-over folder may hold entries of kept names with any number: very
// high ones, past any machine word, at the longest name the system takes,
// and folders, links and FIFOs. Every copy the game keeps counts: the
// player's newest few stay, however many keeps there are; regular files of
// kept names that are older go, and every other entry is neither touched
// nor followed.
TEST(ProfileFolderTest, KeptCopiesAreThePlayersNewestWhateverElseIsNamedSo)
{
    const std::string kept = "list.plrs.!.unreadable-";
    // The longest number a kept name takes.
    const size_t longest = NAME_MAX - kept.size();
    const auto regular = [](const std::string& path) { test::WriteText(path, "planted"); };
    const auto link = [](const std::string& path) { fs::create_symlink("/dev/null", path); };
    const struct {
        const char* what;
        // Planted before and after the folder's tree is taken: entries that
        // stay, then regular files of kept names, which may go.
        std::function<void(const std::string& base, const std::string& players)> staying;
        std::function<void(const std::string& players)> going;
    } cases[] = {
        {"odd entries, a folder past any machine word and high regular files",
         [&](const std::string& base, const std::string& players) {
             test::FillOutsideFolder(base + "/outside");
             int number = 1;
             for (const test::OddEntry& entry : test::OddEntries())
                 entry.make(players + "/" + kept + std::to_string(number++), base + "/outside");
             fs::create_directories(players + "/" + kept + std::string(210, '9'));
             test::WriteText(players + "/" + kept + std::string(210, '9') + "/inside", "planted");
         },
         [&](const std::string& players) {
             for (const std::string& planted : {std::string("999999"), std::string("99999999999999999999"),
                                                std::string("18446744073709551616"), std::string(200, '9')})
                 regular(players + "/" + kept + planted);
         }},
        {"a regular file one digit below the longest name", [](const std::string&, const std::string&) {},
         [&](const std::string& players) { regular(players + "/" + kept + std::string(longest - 1, '9')); }},
        {"a regular file at the longest name", [](const std::string&, const std::string&) {},
         [&](const std::string& players) { regular(players + "/" + kept + std::string(longest, '9')); }},
        {"links at the longest names and at the lowest numbers",
         [&](const std::string&, const std::string& players) {
             link(players + "/" + kept + std::string(longest, '9'));
             for (int i = 1; i <= 4; ++i)
                 link(players + "/" + kept + std::to_string(i));
         },
         [&](const std::string& players) { regular(players + "/" + kept + std::string(longest - 1, '9') + "8"); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = FreshFolder("kept-planted-" + std::to_string(round++));
        const std::string root = base + "/profile";
        const std::string players = root + "/players";
        fs::create_directories(players);
        c.staying(base, players);
        const std::string before = test::TreeText(base);
        c.going(players);
        const std::string name = "players/list.plrs.!";

        const ProfileFolder folder(root);
        std::vector<std::string> ours;
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            const std::string bytes = "bytes " + std::to_string(i);
            test::WriteText(root + "/" + name, bytes);
            ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
            ASSERT_TRUE(folder.WriteAtomic(name, "new", 3, {}));
            std::vector<std::string> made;
            for (const auto& copy : RegularFilesNamed(players, kept))
                if (copy.second == bytes)
                    made.push_back(copy.first);
            ASSERT_EQ(made.size(), 1u);
            ours.push_back(made[0]);
        }
        // The newest three of the player's own stay, and nothing else of a
        // kept name that is a regular file.
        std::map<std::string, std::string> newest;
        for (size_t i = ours.size() - ProfileFolder::kKeptUnreadableFiles; i < ours.size(); ++i)
            newest[ours[i]] = "bytes " + std::to_string(i + 1);
        EXPECT_EQ(RegularFilesNamed(players, kept), newest);
        for (const auto& copy : newest)
            fs::remove(players + "/" + copy.first);
        fs::remove(root + "/" + name);
        EXPECT_EQ(test::TreeText(base), before);
    }
}

namespace {

ProfileFolder::WriteStep g_StopAfter;

void StopAfterStep(ProfileFolder::WriteStep done)
{
    if (done == g_StopAfter)
        _exit(0);
}

// Runs steps in a forked child; its exit status, or -1.
int InChild(const std::function<int()>& steps)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(steps());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A write of a marked file that stops after any of its steps, killed or for
// want of room (a file-size limit), leaves the old file or the whole new one
// under the name, never none, and no kept copy is lost; what a killed write
// left beside it goes at a later write.
TEST(ProfileFolderTest, AWriteCutShortLeavesTheOldFileOrTheNewOne)
{
    const std::string old(1000, 'o');
    const std::string name = "players/list.plrs.!";
    const auto stopAfter = [](ProfileFolder::WriteStep step) {
        return [step] {
            g_StopAfter = step;
            ProfileFolder::SetWriteStepHook(StopAfterStep);
        };
    };
    const struct {
        const char* what;
        std::function<void()> cut;
        int status;
        bool written;
        bool keptNow;
    } cases[] = {
        {"a file-size limit",
         [] {
             struct rlimit limit = {16, 16};
             signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         2, false, false},
        {"killed with the temporary written", stopAfter(ProfileFolder::WriteStep::kTemporaryWritten), 0, false,
         false},
        {"killed with the copy kept", stopAfter(ProfileFolder::WriteStep::kCopyKept), 0, false, true},
        {"killed with the file replaced", stopAfter(ProfileFolder::WriteStep::kReplaced), 0, true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = FreshFolder("cut-" + std::to_string(round++));
        const std::string players = root + "/players";
        const std::string file = root + "/" + name;
        fs::create_directories(players);
        test::WriteText(file, "earlier");
        const std::string fresh(5000, 'n');
        // A copy kept earlier, then the file marked again; in processes of
        // their own, so that this one's first write into the folder is its
        // last.
        const int status = InChild([&] {
            const ProfileFolder folder(root);
            if (!folder.MarkToKeep(name, "player list", kUnread) || !folder.WriteAtomic(name, old.data(), old.size(), {}))
                return 3;
            return InChild([&] {
                const ProfileFolder again(root);
                again.MarkToKeep(name, "player list", kUnread);
                c.cut();
                return again.WriteAtomic(name, fresh.data(), fresh.size(), {}) ? 1 : 2;
            });
        });
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(test::ReadText(file) == (c.written ? fresh : old)) << "the file under its name";
        std::map<std::string, std::string> copies = {{"list.plrs.!.unreadable-1", "earlier"}};
        if (c.keptNow)
            copies["list.plrs.!.unreadable-2"] = old;
        EXPECT_TRUE(RegularFilesNamed(players, "list.plrs.!.unreadable-") == copies);

        // What the child left goes at the next write of the file.
        const ProfileFolder folder(root);
        ASSERT_TRUE(folder.WriteAtomic(name, "next", 4, AnyBytes));
        EXPECT_EQ(EntryCount(players), 1 + copies.size());
    }
}

// A file held back is never deleted, by itself or with its folder, and
// every write of it fails with the file unchanged; a marked one goes only
// once a copy of it is kept, which stays, and the folder with it; the
// game's own files go. A mark does not pass to another file put in place of
// the one marked.
TEST(ProfileFolderTest, HeldBackFilesStayAndMarkedOnesAreKeptBeforeTheyGo)
{
    if (test::FilterArchitecture() == 0)
        GTEST_SKIP() << "no system-call filter for this machine";
    const std::string root = FreshFolder("never-deleted");
    const std::string saves = root + "/savegames/Ann";
    fs::create_directories(saves);
    for (const char* save : {"0.sav.!", "1.sav.!", "2.sav.!"})
        test::WriteText(saves + "/" + save, "damaged");
    ASSERT_EQ(truncate((saves + "/2.sav.!").c_str(), static_cast<off_t>(ProfileFolder::kLargestCopiedFile + 1)), 0);
    // Held back: links refused, too large to copy. The small file is kept
    // as a copy of its bytes.
    std::vector<test::RefusedCall> refused;
    for (long call : test::LinkCalls())
        refused.push_back({call, EPERM});
    enum { kWritten = 1, kWrittenAgain = 2, kDeleted = 4, kMarkedNotKept = 8, kFolderGone = 16, kOwnStays = 32 };
    const int status = test::RunWithCallsRefused(refused, [&root, &saves] {
        const ProfileFolder folder(root);
        folder.MarkToKeep("savegames/Ann/0.sav.!", "saved game", kUnread);
        folder.MarkToKeep("savegames/Ann/2.sav.!", "saved game", kUnread);
        int failed = 0;
        if (folder.WriteAtomic("savegames/Ann/2.sav.!", "new", 3, AnyBytes))
            failed |= kWritten;
        if (folder.WriteAtomic("savegames/Ann/2.sav.!", "new", 3, AnyBytes))
            failed |= kWrittenAgain;
        if (folder.DeleteFile("savegames/Ann/2.sav.!", AnyBytes))
            failed |= kDeleted;
        if (!folder.DeleteFile("savegames/Ann/0.sav.!", AnyBytes) || fs::exists(saves + "/0.sav.!") ||
            test::ReadText(saves + "/0.sav.!.unreadable-1") != "damaged")
            failed |= kMarkedNotKept;
        if (folder.DeleteFolder("savegames/Ann", AnyName, AnyBytes))
            failed |= kFolderGone;
        if (fs::exists(saves + "/1.sav.!"))
            failed |= kOwnStays;
        return failed;
    });
    ASSERT_NE(status, test::kFilterRefused) << "no seccomp filter could be set";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LeadingText(saves + "/2.sav.!", 7), "damaged");
    EXPECT_EQ(fs::file_size(saves + "/2.sav.!"), ProfileFolder::kLargestCopiedFile + 1);
    fs::remove(saves + "/2.sav.!");

    // A marked file is kept before its folder's deletion, even where its
    // bytes pass the reading rule; its copy stays, and so does the folder.
    const ProfileFolder folder(root);
    test::WriteText(saves + "/3.sav.!", "read in part");
    ASSERT_TRUE(folder.MarkToKeep("savegames/Ann/3.sav.!", "saved game", kUnread));
    test::LogLines log;
    EXPECT_FALSE(folder.DeleteFolder("savegames/Ann", AnyName, AnyBytes));
    EXPECT_FALSE(fs::exists(saves + "/3.sav.!"));
    EXPECT_EQ(RegularFilesNamed(saves, ""), (std::map<std::string, std::string>{{"3.sav.!.unreadable-1", "read in part"}}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Kept the saved game '" + saves + "/3.sav.!', which could not be read whole, as '" + saves +
                                "/3.sav.!.unreadable-1'.\n");

    // Another file renamed over a marked one is not the game's either: it
    // is kept as a file the game did not write, whatever its bytes.
    fs::remove(saves + "/3.sav.!.unreadable-1");
    test::WriteText(saves + "/4.sav.!", "read in part");
    ASSERT_TRUE(folder.MarkToKeep("savegames/Ann/4.sav.!", "saved game", kUnread));
    test::WriteText(saves + "/other", "another");
    fs::rename(saves + "/other", saves + "/4.sav.!");
    log.lines.clear();
    EXPECT_FALSE(folder.DeleteFolder("savegames/Ann", AnyName, AnyBytes));
    EXPECT_EQ(RegularFilesNamed(saves, ""), (std::map<std::string, std::string>{{"4.sav.!.unreadable-1", "another"}}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Kept '" + saves + "/4.sav.!', which the game did not write, as '" + saves +
                                "/4.sav.!.unreadable-1'.\n");
}

// Where the system refuses hard links (a file system without them, a
// sandbox), a marked file is kept by a copy of its bytes, never in place of
// another entry. Where no copy can be made either (too large), or the write
// fails, the file stays whole under its name and no copy or temporary file
// is left; one that could not be kept is held back, and nothing is written
// in its place though the system would allow it. The copies kept earlier
// are pruned only once the file is replaced.
TEST(ProfileFolderTest, KeepingWhereTheSystemRefusesLinksOrRenames)
{
    if (test::FilterArchitecture() == 0)
        GTEST_SKIP() << "no system-call filter for this machine";
    // Held back: a second write fails for that alone.
    enum Seen { kWritten = 1, kHeldBack = 2 };
    const struct {
        const char* what;
        std::vector<long> calls;
        bool tooLargeToCopy;
        int seen;
    } cases[] = {
        {"nothing refused", {}, false, kWritten},
        {"links refused", test::LinkCalls(), false, kWritten},
        {"nothing refused, too large to copy", {}, true, kWritten},
        {"links refused, too large to copy", test::LinkCalls(), true, kHeldBack},
        {"renames refused", test::RenameCalls(), false, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = FreshFolder("refused-" + std::to_string(round++));
        const std::string players = root + "/players";
        fs::create_directories(players);
        const std::string name = "players/list.plrs.!";
        const std::string file = root + "/" + name;
        test::WriteText(file, "damaged");
        if (c.tooLargeToCopy) {
            ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(ProfileFolder::kLargestCopiedFile + 1)), 0);
        }
        const uintmax_t size = fs::file_size(file);
        const int earlier = static_cast<int>(ProfileFolder::kKeptUnreadableFiles);
        for (int i = 1; i <= earlier; ++i)
            test::WriteText(players + "/list.plrs.!.unreadable-" + std::to_string(i), "taken " + std::to_string(i));

        std::vector<test::RefusedCall> refused;
        for (long call : c.calls)
            refused.push_back({call, EPERM});
        const int seen = test::RunWithCallsRefused(refused, [&name, &root] {
            const ProfileFolder folder(root);
            folder.MarkToKeep(name, "player list", kUnread);
            int seen = 0;
            if (folder.WriteAtomic(name, "new", 3, AnyBytes))
                seen |= kWritten;
            else if (!folder.WriteAtomic(name, "new", 3, AnyBytes) &&
                     LastWriteFailure() == "the file there could not be read nor kept")
                seen |= kHeldBack;
            return seen;
        });
        ASSERT_NE(seen, test::kFilterRefused) << "no seccomp filter could be set";
        EXPECT_EQ(seen, c.seen);

        // The oldest goes where a copy was made, none where none was.
        for (int i = 1; i <= earlier; ++i) {
            const std::string copy = players + "/list.plrs.!.unreadable-" + std::to_string(i);
            if ((c.seen & kWritten) && i == 1)
                EXPECT_FALSE(fs::exists(copy));
            else
                EXPECT_EQ(test::ReadText(copy), "taken " + std::to_string(i)) << i;
        }
        const std::string keptFile = (c.seen & kWritten) ? file + ".unreadable-" + std::to_string(earlier + 1) : file;
        std::error_code missing;
        EXPECT_EQ(fs::file_size(keptFile, missing), size);
        EXPECT_EQ(LeadingText(keptFile, 7), "damaged");
        if (c.seen & kWritten) {
            EXPECT_EQ(test::ReadText(file), "new");
        }
        // Nothing else: no copy begun, no temporary file.
        EXPECT_EQ(EntryCount(players), 1 + ProfileFolder::kKeptUnreadableFiles);
    }
}

namespace {

// How many of the lines begin with the text.
size_t LinesStartingWith(const std::vector<std::string>& lines, const std::string& start)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.compare(0, start.size(), start) == 0;
    return count;
}

// The lines that say a save failed.
size_t SaveFailureLines(const std::vector<std::string>& lines)
{
    return LinesStartingWith(lines, "Could not save '");
}

// The lines that say a file was kept as a copy.
size_t KeptLines(const std::vector<std::string>& lines)
{
    return LinesStartingWith(lines, "Kept ");
}

} // namespace

// A folder sync that fails fails the write, which says so once in the
// game's words. After the rename the new file stands, and the copy of the
// old one made before it stays; a copy whose own name could not be synced
// is removed, and the file it was of is held back. Nothing else is left.
TEST(ProfileFolderTest, AFolderSyncThatFailsFailsTheWrite)
{
    const std::string name = "players/list.plrs.!";
    const struct {
        const char* what;
        bool marked;
        // Folder syncs that pass before they fail.
        int passing;
        const char* reason;
        bool replaced;
        bool kept;
    } cases[] = {
        {"an unmarked file, at the rename", false, 0, "the disk could not be written", true, false},
        {"a marked file, at its copy", true, 0, "the file there could not be read nor kept", false, false},
        {"a marked file, at the rename", true, 1, "the disk could not be written", true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = FreshFolder("sync-" + std::to_string(round++));
        const std::string players = root + "/players";
        fs::create_directories(players);
        test::WriteText(root + "/" + name, "old");
        const ProfileFolder folder(root);
        if (c.marked) {
            ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
        }

        test::LogLines log;
        ClearLastWriteFailure();
        {
            const test::FailingFolderSyncs failing(c.passing);
            EXPECT_FALSE(folder.WriteAtomic(name, "new", 3, AnyBytes));
        }
        EXPECT_EQ(LastWriteFailure(), c.reason);
        EXPECT_EQ(SaveFailureLines(log.lines), 1u);
        EXPECT_EQ(test::ReadText(root + "/" + name), c.replaced ? "new" : "old");
        const std::map<std::string, std::string> copies =
            c.kept ? std::map<std::string, std::string>{{"list.plrs.!.unreadable-1", "old"}}
                   : std::map<std::string, std::string>{};
        EXPECT_TRUE(RegularFilesNamed(players, "list.plrs.!.unreadable-") == copies);
        EXPECT_EQ(EntryCount(players), 1 + copies.size()) << "no temporary file is left";
        const bool heldBack = c.marked && !c.replaced;

        // Once the disk syncs again, a file held back still is; else the
        // write goes through, and a copy kept is not kept again.
        EXPECT_EQ(folder.WriteAtomic(name, "newer", 5, AnyBytes), !heldBack);
        EXPECT_EQ(test::ReadText(root + "/" + name), heldBack ? "old" : "newer");
        EXPECT_TRUE(RegularFilesNamed(players, "list.plrs.!.unreadable-") == copies);
    }
}

namespace {

// The folder whose temporary files TakeTemporaryName looks for, and the
// name of the last one seen.
std::string g_TemporaryFolder;
std::string g_SeenTemporary;

void TakeTemporaryName(ProfileFolder::WriteStep done)
{
    if (done != ProfileFolder::WriteStep::kTemporaryWritten)
        return;
    for (const auto& entry : fs::directory_iterator(g_TemporaryFolder))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            g_SeenTemporary = entry.path().filename().string();
}

} // namespace

// Entries planted at the names a write would give its temporary file (a
// FIFO, a link, a folder) are passed over, never opened, followed or
// removed; where every name it tries is taken, the write fails, and says
// that the temporary file's names are taken, not that the file's own place
// is.
TEST(ProfileFolderTest, TakenNamesOfTemporaryFilesAreToldSo)
{
    const std::string root = FreshFolder("taken-temporaries");
    const std::string outside = FreshFolder("taken-temporaries-outside");
    test::WriteText(outside + "/file", "outside");
    const std::string name = "list.plrs.!";
    test::WriteText(root + "/" + name, "old");
    const ProfileFolder folder(root);

    // A write shows the number its temporary took: the next ones are planted.
    g_TemporaryFolder = root;
    ProfileFolder::SetWriteStepHook(TakeTemporaryName);
    const bool seen = folder.WriteAtomic(name, "old", 3, AnyBytes);
    ProfileFolder::SetWriteStepHook(nullptr);
    ASSERT_TRUE(seen);
    const size_t dash = g_SeenTemporary.rfind('-');
    ASSERT_NE(dash, std::string::npos) << g_SeenTemporary;
    const std::string prefix = g_SeenTemporary.substr(0, dash + 1);
    const unsigned long number = std::stoul(g_SeenTemporary.substr(dash + 1));
    // As many as a write tries.
    const unsigned long planted = 100;
    for (unsigned long i = 1; i <= planted; ++i) {
        const std::string path = root + "/" + prefix + std::to_string(number + i);
        switch (i % 3) {
        case 0: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case 1: fs::create_symlink(outside + "/file", path); break;
        case 2: fs::create_directories(path); break;
        }
    }
    const std::string fifo = root + "/" + prefix + std::to_string(number + 3);
    test::FileOpens opens(fifo);
    const std::string before = test::TreeText(root);

    test::LogLines log;
    ClearLastWriteFailure();
    EXPECT_FALSE(folder.WriteAtomic(name, "new", 3, {}));
    EXPECT_EQ(LastWriteFailure(), "every name for its temporary file is taken");
    EXPECT_EQ(SaveFailureLines(log.lines), 1u);
    EXPECT_EQ(test::TreeText(root), before);
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_EQ(test::ReadText(outside + "/file"), "outside");

    // The next write takes the next free name.
    EXPECT_TRUE(folder.WriteAtomic(name, "new", 3, {}));
    EXPECT_EQ(test::ReadText(root + "/" + name), "new");
}

// A mark is the file's, whatever path reaches it: made through one path, it
// holds for a write through another spelling of it, so the file is kept, or
// held back where it cannot be, and stays held back through every path.
TEST(ProfileFolderTest, AMarkHoldsWhateverPathReachesTheFile)
{
    const std::string name = "players/list.plrs.!";
    for (const bool copyFails : {false, true}) {
        SCOPED_TRACE(copyFails ? "no copy can be synced" : "kept");
        const std::string root = FreshFolder(copyFails ? "spelled-held" : "spelled-kept");
        fs::create_directories(root + "/players");
        test::WriteText(root + "/" + name, "damaged");
        ASSERT_TRUE(ProfileFolder(root).MarkToKeep(name, "player list", kUnread));

        std::string last;
        const ProfileFolder other = ProfileFolder::OfFileAt(root + "/./players//list.plrs.!", last);
        EXPECT_EQ(last, "list.plrs.!");
        {
            std::unique_ptr<test::FailingFolderSyncs> failing;
            if (copyFails)
                failing = std::make_unique<test::FailingFolderSyncs>();
            EXPECT_EQ(other.WriteAtomic(last, "new", 3, AnyBytes), !copyFails);
        }
        EXPECT_EQ(test::ReadText(root + "/" + name), copyFails ? "damaged" : "new");
        EXPECT_EQ(fs::exists(root + "/" + name + ".unreadable-1"), !copyFails);
        EXPECT_EQ(ProfileFolder(root).WriteAtomic(name, "newer", 5, AnyBytes), !copyFails);
        EXPECT_EQ(ProfileFolder(root).DeleteFile(name, {}), !copyFails);
    }
}

// A file is written over or deleted with no copy only where it is the
// game's own: written or read whole by this process and unchanged since,
// or, under a name the game has not met in this process, passing the
// reading rule of its kind. Any other file under the name, and a marked one
// whatever its bytes, is kept whole first, its copy holding its bytes.
TEST(ProfileFolderTest, OnlyTheGamesOwnFilesGoWithoutACopy)
{
    const std::string name = "players/list.plrs.!";
    int checked = 0;
    const ProfileFolder::CheckStored counting = [&checked](const std::string&) {
        ++checked;
        return true;
    };
    const ProfileFolder::CheckStored refusing = [](const std::string&) { return false; };
    const struct {
        const char* what;
        // Puts a file under the name; the bytes it ends with go to bytes.
        std::function<void(const ProfileFolder& folder, const std::string& file, std::string& bytes)> make;
        ProfileFolder::CheckStored check;
        bool kept;
    } cases[] = {
        {"another program's file, no reading rule",
         [](const ProfileFolder&, const std::string& file, std::string& bytes) { test::WriteText(file, bytes = "user"); },
         {}, true},
        {"another program's file, refused by the reading rule",
         [](const ProfileFolder&, const std::string& file, std::string& bytes) { test::WriteText(file, bytes = "user"); },
         refusing, true},
        {"another program's file, passing the reading rule",
         [](const ProfileFolder&, const std::string& file, std::string& bytes) { test::WriteText(file, bytes = "user"); },
         counting, false},
        {"the game's own file",
         [&name](const ProfileFolder& folder, const std::string&, std::string& bytes) {
             ASSERT_TRUE(folder.WriteAtomic(name, "game", 4, {}));
             bytes = "game";
         },
         {}, false},
        {"the game's file changed in place, same size, other bytes",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             ASSERT_TRUE(folder.WriteAtomic(name, "game", 4, {}));
             test::WriteText(file, bytes = "user");
         },
         {}, true},
        {"the game's file replaced by a rename, whatever the reading rule",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             ASSERT_TRUE(folder.WriteAtomic(name, "game", 4, {}));
             test::WriteText(file + ".new", bytes = "game");
             fs::rename(file + ".new", file);
         },
         counting, true},
        {"a file the game read whole",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, bytes = "read");
             const int fd = folder.OpenForReading(name);
             folder.NoteReadWhole(name, fd, "read", 4);
             close(fd);
         },
         refusing, false},
        {"a file the game read whole, then replaced by a rename",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, "read");
             const int fd = folder.OpenForReading(name);
             folder.NoteReadWhole(name, fd, "read", 4);
             close(fd);
             test::WriteText(file + ".new", bytes = "user");
             fs::rename(file + ".new", file);
         },
         counting, true},
        {"a marked file passing the reading rule",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, bytes = "read in part");
             ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
         },
         counting, true},
        {"a file read in part, then replaced by a rename",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, "read in part");
             ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
             test::WriteText(file + ".new", bytes = "user");
             fs::rename(file + ".new", file);
         },
         counting, true},
        {"a file too large to read, whatever the reading rule",
         [](const ProfileFolder&, const std::string& file, std::string& bytes) {
             test::WriteText(file, bytes = "large");
             ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(ProfileFolder::kLargestCopiedFile + 1)), 0);
         },
         counting, true},
        {"a file past the copy limit, noted as read whole",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, bytes = "large");
             ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(ProfileFolder::kLargestCopiedFile + 1)), 0);
             std::string whole(ProfileFolder::kLargestCopiedFile + 1, '\0');
             whole.replace(0, bytes.size(), bytes);
             const int fd = folder.OpenForReading(name);
             folder.NoteReadWhole(name, fd, whole.data(), whole.size());
             close(fd);
         },
         counting, true},
        {"the game's file changed in place past the first piece of its digest, its times set back",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             bytes.assign(size_t(200) << 10, 'g');
             ASSERT_TRUE(folder.WriteAtomic(name, bytes.data(), bytes.size(), {}));
             struct stat before;
             ASSERT_EQ(stat(file.c_str(), &before), 0);
             const size_t at = size_t(150) << 10;
             bytes[at] = 'u';
             std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
             inPlace.seekp(static_cast<std::streamoff>(at));
             inPlace.put('u');
             inPlace.close();
             const struct timespec times[] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         {}, true},
        {"a file marked unread, then read whole",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, bytes = "read in part");
             ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
             const int fd = folder.OpenForReading(name);
             folder.NoteReadWhole(name, fd, bytes.data(), bytes.size());
             close(fd);
         },
         counting, true},
        {"a file read whole, then marked where statx fails",
         [&name](const ProfileFolder& folder, const std::string& file, std::string& bytes) {
             test::WriteText(file, bytes = "read");
             const int fd = folder.OpenForReading(name);
             folder.NoteReadWhole(name, fd, "read", 4);
             close(fd);
             const test::RefusedStatx failing(EIO);
             EXPECT_FALSE(folder.MarkToKeep(name, "player list", kUnread));
         },
         counting, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (deleting ? ", deleted" : ", written over"));
            const std::string root = FreshFolder("own-or-kept-" + std::to_string(round++));
            fs::create_directories(root + "/players");
            const std::string file = root + "/" + name;
            const ProfileFolder folder(root);
            std::string bytes;
            c.make(folder, file, bytes);
            const uintmax_t size = fs::file_size(file);
            checked = 0;
            test::LogLines log;
            if (deleting) {
                EXPECT_TRUE(folder.DeleteFile(name, c.check));
                EXPECT_FALSE(fs::exists(file));
            } else {
                EXPECT_TRUE(folder.WriteAtomic(name, "new", 3, c.check));
                EXPECT_EQ(test::ReadText(file), "new");
            }
            const std::string copy = file + ".unreadable-1";
            EXPECT_EQ(fs::exists(copy), c.kept);
            if (c.kept) {
                std::error_code missing;
                EXPECT_EQ(LeadingText(copy, bytes.size()), bytes);
                EXPECT_EQ(fs::file_size(copy, missing), size);
            }
            EXPECT_EQ(EntryCount(root + "/players"), (deleting ? 0u : 1u) + (c.kept ? 1u : 0u));
            EXPECT_EQ(KeptLines(log.lines), c.kept ? 1u : 0u);
            EXPECT_LE(checked, 1) << "the reading rule is asked once";
            if (std::string(c.what).find("too large") != std::string::npos) {
                EXPECT_EQ(checked, 0) << "a file too large is not read";
            }
        }
    }
}

namespace {

// Moves the file into the folder aside and makes another with those bytes
// in its place, which shows the old one's inode number for as long as the
// result lives, as where the file system gives a freed number again; the
// old file stays linked, so that no other file is given its number.
std::unique_ptr<test::InodeShownAs> MakeAnewUnderTheSameInode(const std::string& file, const std::string& bytes,
                                                              const std::string& aside)
{
    struct stat old;
    if (stat(file.c_str(), &old) != 0 || rename(file.c_str(), (aside + "/" + std::to_string(old.st_ino)).c_str()) != 0)
        return nullptr;
    test::WriteText(file, bytes);
    auto shown = std::make_unique<test::InodeShownAs>(file, old.st_ino);
    struct stat made;
    if (stat(file.c_str(), &made) != 0 || made.st_ino != old.st_ino)
        return nullptr;
    return shown;
}

} // namespace

// A file deleted and made anew by another program under the same inode,
// with bytes of the same size, is not the one the game wrote or marked:
// neither the game's own nor marked (its copy is kept as a file the game
// did not write, whatever the reading rule says of it); with the birth
// time and, where statx is refused, without.
TEST(ProfileFolderTest, ANewFileUnderAFreedInodeIsJudgedForItself)
{
    const std::string name = "players/list.plrs.!";
    for (const bool withoutBirthTime : {false, true}) {
        SCOPED_TRACE(withoutBirthTime ? "statx refused" : "statx");
        const std::string root = FreshFolder(withoutBirthTime ? "reused-unborn" : "reused");
        const std::string aside = FreshFolder(withoutBirthTime ? "reused-unborn-aside" : "reused-aside");
        const std::string players = root + "/players";
        const std::string file = root + "/" + name;
        fs::create_directories(players);
        enum { kNotMadeAnew = 1, kOwnTaken = 2, kMarkTaken = 4 };
        const int seen = InChild([&]() -> int {
            std::unique_ptr<test::RefusedStatx> refused;
            if (withoutBirthTime)
                refused = std::make_unique<test::RefusedStatx>();
            const ProfileFolder folder(root);
            int seen = 0;
            // Written by the game, then made anew: kept first.
            if (!folder.WriteAtomic(name, "game", 4, {}))
                return kNotMadeAnew;
            const auto own = MakeAnewUnderTheSameInode(file, "user", aside);
            if (!own)
                return kNotMadeAnew;
            if (!folder.WriteAtomic(name, "next", 4, {}) || test::ReadText(file + ".unreadable-1") != "user")
                seen |= kOwnTaken;
            // Marked, then made anew.
            const std::string profile = players + "/Ann.plr.!";
            test::WriteText(profile, "mark");
            if (!folder.MarkToKeep("players/Ann.plr.!", "profile", kUnread))
                return kNotMadeAnew;
            const auto marked = MakeAnewUnderTheSameInode(profile, "user", aside);
            if (!marked)
                return kNotMadeAnew;
            test::LogLines log;
            if (!folder.WriteAtomic("players/Ann.plr.!", "next", 4, AnyBytes) ||
                test::ReadText(profile + ".unreadable-1") != "user" || log.lines.size() != 1 ||
                log.lines[0].find("which the game did not write") == std::string::npos)
                seen |= kMarkTaken;
            return seen;
        });
        EXPECT_EQ(seen & kNotMadeAnew, 0) << "the files were not made anew";
        EXPECT_EQ(seen & kOwnTaken, 0) << "a new file was taken for the game's own";
        EXPECT_EQ(seen & kMarkTaken, 0) << "a mark passed to a new file";
    }
}

// Where statx is refused, files are known by their status: a marked file is
// kept before its write, and a folder's deletion never deletes one without
// its copy: where none can be made it stays whole, else its copy stays.
TEST(ProfileFolderTest, WhereStatxIsRefusedMarkedFilesAreStillKept)
{
    const std::string root = FreshFolder("statx-refused");
    for (const char* folder : {"players", "savegames/Ann", "savegames/Bob"})
        fs::create_directories(root + "/" + folder);
    for (const char* file : {"players/list.plrs.!", "savegames/Ann/0.sav.!", "savegames/Bob/0.sav.!"})
        test::WriteText(root + "/" + file, "read in part");
    enum { kWriteNotKept = 1, kDeletedUnkept = 2, kNotKeptAtDeletion = 4 };
    const int seen = InChild([&root] {
        const test::RefusedStatx refused;
        const ProfileFolder folder(root);
        int seen = 0;
        for (const char* file : {"players/list.plrs.!", "savegames/Ann/0.sav.!", "savegames/Bob/0.sav.!"})
            folder.MarkToKeep(file, "player file", kUnread);
        if (!folder.WriteAtomic("players/list.plrs.!", "new", 3, AnyBytes) ||
            test::ReadText(root + "/players/list.plrs.!.unreadable-1") != "read in part")
            seen |= kWriteNotKept;
        {
            const test::FailingFolderSyncs failing;
            if (folder.DeleteFolder("savegames/Ann", AnyName, AnyBytes) ||
                test::ReadText(root + "/savegames/Ann/0.sav.!") != "read in part" ||
                fs::exists(root + "/savegames/Ann/0.sav.!.unreadable-1"))
                seen |= kDeletedUnkept;
        }
        if (folder.DeleteFolder("savegames/Bob", AnyName, AnyBytes) || fs::exists(root + "/savegames/Bob/0.sav.!") ||
            test::ReadText(root + "/savegames/Bob/0.sav.!.unreadable-1") != "read in part")
            seen |= kNotKeptAtDeletion;
        return seen;
    });
    EXPECT_EQ(seen & kWriteNotKept, 0) << "a marked file was written over without its copy";
    EXPECT_EQ(seen & kDeletedUnkept, 0) << "a marked file was deleted without its copy";
    EXPECT_EQ(seen & kNotKeptAtDeletion, 0) << "a marked file was not kept at its folder's deletion";
    EXPECT_EQ(seen & ~7, 0) << seen;
}

// Where the deletion itself fails, the copy just made goes, no line says it
// was kept, and the file keeps its mark: the next deletion keeps it.
TEST(ProfileFolderTest, ADeletionThatFailsLeavesNoCopyAndTheMark)
{
    const std::string root = FreshFolder("unlink-refused");
    const std::string saves = root + "/savegames/Ann";
    fs::create_directories(saves);
    test::WriteText(saves + "/0.sav.!", "read in part");
    const ProfileFolder folder(root);
    ASSERT_TRUE(folder.MarkToKeep("savegames/Ann/0.sav.!", "saved game", kUnread));
    {
        const test::RefusedDeletions refused("0.sav.!");
        test::LogLines log;
        EXPECT_FALSE(folder.DeleteFile("savegames/Ann/0.sav.!", AnyBytes));
        EXPECT_EQ(KeptLines(log.lines), 0u);
    }
    EXPECT_EQ(RegularFilesNamed(saves, ""), (std::map<std::string, std::string>{{"0.sav.!", "read in part"}}));
    EXPECT_TRUE(folder.DeleteFile("savegames/Ann/0.sav.!", AnyBytes));
    EXPECT_EQ(RegularFilesNamed(saves, ""),
              (std::map<std::string, std::string>{{"0.sav.!.unreadable-1", "read in part"}}));
}

// Where the system moves no entry to a kept name in one step, a deletion
// looks at the name once more right before the file goes: the game's own
// file goes, and a marked one after its copy, but a file another program
// put in its place meanwhile stays under the name, with its line, and the
// deletion fails.
TEST(ProfileFolderTest, WithoutMovesADeletionLooksAgainBeforeTheFileGoes)
{
    const std::string name = "players/list.plrs.!";
    const std::string other = "another program's list";
    const struct {
        const char* what;
        bool marked;
        bool swapped;
        // The regular files left in the folder, with their bytes.
        std::map<std::string, std::string> left;
        std::vector<std::string> lines;
    } cases[] = {
        {"the game's own file", false, false, {}, {}},
        {"a marked file", true, false, {{"list.plrs.!.unreadable-1", "marked"}}, {"Kept the player list"}},
        {"the game's own file, another put in its place", false, true, {{"list.plrs.!", other}},
         {"Profile folder: kept '"}},
        {"a marked file, another put in its place", true, true,
         {{"list.plrs.!", other}, {"list.plrs.!.unreadable-1", "marked"}},
         {"Profile folder: kept '", "Kept the player list"}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = FreshFolder("moves-unsupported-" + std::to_string(round++));
        const std::string players = root + "/players";
        const std::string file = root + "/" + name;
        fs::create_directories(players);
        const ProfileFolder folder(root);
        if (c.marked) {
            test::WriteText(file, "marked");
            ASSERT_TRUE(folder.MarkToKeep(name, "player list", kUnread));
        } else {
            ASSERT_TRUE(folder.WriteAtomic(name, "game", 4, {}));
        }
        test::WriteText(root + "/other", other);
        test::LogLines log;
        {
            const test::MovesUnsupported moves("list.plrs.!", c.swapped ? root + "/other" : "", file);
            EXPECT_EQ(folder.DeleteFile(name, AnyBytes), !c.swapped);
        }
        EXPECT_EQ(RegularFilesNamed(players, ""), c.left);
        ASSERT_EQ(log.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(log.lines[i].rfind(c.lines[i], 0), 0u) << log.lines[i];
        if (c.swapped) {
            EXPECT_EQ(log.lines[0], "Profile folder: kept '" + file + "', which the game did not write, rather than "
                                    "delete it.\n");
        }
    }
}

// A file the game has just read whole is marked without being opened
// again; a file it could not read (past its bound) is read to be marked.
// Either mark holds at the next write.
TEST(ProfileFolderTest, AMarkAfterAWholeReadOpensTheFileNoMore)
{
    const std::string root = FreshFolder("mark-after-read");
    fs::create_directories(root + "/players");
    const ProfileFolder folder(root);
    for (const bool readWhole : {true, false}) {
        SCOPED_TRACE(readWhole ? "read whole" : "past its bound");
        const std::string name = readWhole ? "players/read.plr.!" : "players/large.plr.!";
        const std::string file = root + "/" + name;
        test::WriteText(file, readWhole ? "read in part" : std::string(2048, 'x'));
        EXPECT_EQ(ReadAll(folder, name) == "read in part", readWhole);
        test::FileOpens opens(file);
        ASSERT_TRUE(opens.Watching());
        ASSERT_TRUE(folder.MarkToKeep(name, "profile", kUnread));
        EXPECT_EQ(opens.Count(), readWhole ? 0 : 1);
        ASSERT_TRUE(folder.WriteAtomic(name, "new", 3, AnyBytes));
        EXPECT_TRUE(fs::exists(file + ".unreadable-1"));
    }
}

namespace {

// Another program's file, ready beside the name, that SwapInAfterStep
// renames over the name once its step is done.
std::string g_SwapFrom;
std::string g_SwapTo;
ProfileFolder::WriteStep g_SwapAfter;

void SwapInAfterStep(ProfileFolder::WriteStep done)
{
    if (done == g_SwapAfter && !g_SwapFrom.empty()) {
        fs::rename(g_SwapFrom, g_SwapTo);
        g_SwapFrom.clear();
    }
}

// The regular files of a folder other than those named so, with their
// bytes.
std::map<std::string, std::string> FilesBeside(const std::string& folder, const std::string& name)
{
    std::map<std::string, std::string> files = RegularFilesNamed(folder, "");
    files.erase(name);
    return files;
}

} // namespace

// A file another program renames over the name while the game writes its
// temporary, over nothing, the game's own file or a marked one, is never
// lost: it comes out of the exchange and is kept whole beside the new
// file, with its line. Where the system exchanges no entries, the name is
// looked at again right before the rename: the write fails, says why, and
// the other file stays under its name.
TEST(ProfileFolderTest, AFileSwappedInWhileTheTemporaryIsWrittenIsKept)
{
    if (test::FilterArchitecture() == 0)
        GTEST_SKIP() << "no system-call filter for this machine";
    const std::string name = "players/list.plrs.!";
    const std::string other = "another program's list";
    enum Under { kNothing, kOwn, kMarked };
    // What the write gave and told, seen in the process that made it.
    enum Seen { kWritten = 1, kChangedTold = 2, kKeptLine = 4, kSaveLine = 8 };
    int round = 0;
    for (const bool exchanging : {true, false}) {
        for (const Under under : {kNothing, kOwn, kMarked}) {
            SCOPED_TRACE(std::string(exchanging ? "exchanged" : "no exchange") + ", over " +
                         (under == kNothing ? "nothing" : under == kOwn ? "the game's own file" : "a marked file"));
#ifndef SYS_renameat
            if (!exchanging)
                continue; // renames go through renameat2 alone here
#endif
            const std::string root = FreshFolder("swapped-" + std::to_string(round++));
            const std::string players = root + "/players";
            const std::string file = root + "/" + name;
            fs::create_directories(players);
            std::vector<test::RefusedCall> refused;
            if (!exchanging)
                refused.push_back({SYS_renameat2, EINVAL});
            const int seen = test::RunWithCallsRefused(refused, [&] {
                const ProfileFolder folder(root);
                if (under == kOwn && !folder.WriteAtomic(name, "game", 4, {}))
                    return 100;
                if (under == kMarked) {
                    test::WriteText(file, "marked");
                    folder.MarkToKeep(name, "player list", kUnread);
                }
                test::WriteText(root + "/other", other);
                g_SwapFrom = root + "/other";
                g_SwapTo = file;
                g_SwapAfter = ProfileFolder::WriteStep::kTemporaryWritten;
                ProfileFolder::SetWriteStepHook(SwapInAfterStep);
                test::LogLines log;
                ClearLastWriteFailure();
                int seen = folder.WriteAtomic(name, "new", 3, {}) ? kWritten : 0;
                if (LastWriteFailure() == "another program changed the file there meanwhile")
                    seen |= kChangedTold;
                // A marked file's line names it by its mark.
                const std::string keptLine =
                    "Kept '" + file + "', which the game did not write, as '" + file + ".unreadable-1'.\n";
                if (KeptLines(log.lines) == 1 && (under == kMarked || log.lines.back() == keptLine))
                    seen |= kKeptLine;
                if (SaveFailureLines(log.lines) == 1)
                    seen |= kSaveLine;
                return seen;
            });
            ASSERT_NE(seen, test::kFilterRefused) << "no seccomp filter could be set";
            // Without an exchange, a copy of a marked file's name made after
            // the swap holds the other file, which may then go.
            const std::map<std::string, std::string> beside = FilesBeside(players, "list.plrs.!");
            if (exchanging || (seen & kWritten)) {
                EXPECT_EQ(seen, kWritten | kKeptLine);
                EXPECT_EQ(test::ReadText(file), "new");
                EXPECT_EQ(beside, (std::map<std::string, std::string>{{"list.plrs.!.unreadable-1", other}}))
                    << "kept byte for byte";
            } else {
                EXPECT_EQ(seen & (kChangedTold | kSaveLine), kChangedTold | kSaveLine);
                EXPECT_EQ(test::ReadText(file), other) << "the other file stays under its name";
                for (const auto& copy : beside)
                    EXPECT_EQ(copy.second, other) << copy.first << ": only copies of it, no temporary file";
            }
        }
    }
}

// The names met in a run are told apart up to a bound; past it, every name
// counts as met, so that one met before the bound was reached, and one
// first met after it, still keeps another program's file first, though it
// passes the reading rule.
TEST(ProfileFolderTest, PastTheBoundOfNamesMetEveryNameCountsAsMet)
{
    const std::string root = FreshFolder("names-met");
    fs::create_directories(root + "/players");
    const std::string before = "players/list.plrs.!";
    const std::string after = "players/scores.xml.!";
    enum { kKeptBefore = 1, kKeptAfter = 2, kFailed = 4 };
    const int kept = InChild([&] {
        const ProfileFolder folder(root);
        if (!folder.WriteAtomic(before, "game", 4, {}))
            return int(kFailed);
        // Names met cheaply: reads of one file noted under many names.
        test::WriteText(root + "/players/read", "x");
        const int fd = folder.OpenForReading("players/read");
        for (size_t i = 0; i <= ProfileFolder::kMostNamesMet; ++i)
            folder.NoteReadWhole("players/name-" + std::to_string(i), fd, "x", 1);
        close(fd);
        if (!folder.WriteAtomic(after, "game", 4, {}))
            return int(kFailed);
        int kept = 0;
        for (const std::string& name : {before, after}) {
            const std::string file = root + "/" + name;
            test::WriteText(file + ".other", "another program's");
            fs::rename(file + ".other", file);
            if (!folder.WriteAtomic(name, "new", 3, AnyBytes))
                return int(kFailed);
            if (test::ReadText(file + ".unreadable-1") == "another program's")
                kept |= name == before ? kKeptBefore : kKeptAfter;
        }
        return kept;
    });
    EXPECT_EQ(kept, kKeptBefore | kKeptAfter);
}

// Where statx is refused (EPERM, ENOSYS), files are identified by their
// status: the game's own file, written or read whole, is written again
// with no copy. Where it fails otherwise, no file can be identified, and
// none counts as the game's own: each is kept before it is written over.
TEST(ProfileFolderTest, WhereStatxFailsFilesAreKnownByTheirStatusOrKept)
{
    if (test::FilterArchitecture() == 0)
        GTEST_SKIP() << "no system-call filter for this machine";
    const struct {
        int error;
        bool kept;
    } cases[] = {{EPERM, false}, {ENOSYS, false}, {EIO, true}};
    enum { kWrittenKept = 1, kReadKept = 2, kFailed = 4 };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string root = FreshFolder("statx-" + std::to_string(round++));
        fs::create_directories(root + "/players");
        test::WriteText(root + "/players/read.plr.!", "read");
        const int seen = test::RunWithCallsRefused({{SYS_statx, c.error}}, [&root] {
            const ProfileFolder folder(root);
            int seen = 0;
            if (!folder.WriteAtomic("players/list.plrs.!", "first", 5, {}) ||
                !folder.WriteAtomic("players/list.plrs.!", "second", 6, {}))
                seen |= kFailed;
            if (fs::exists(root + "/players/list.plrs.!.unreadable-1"))
                seen |= kWrittenKept;
            if (ReadAll(folder, "players/read.plr.!") != "read" ||
                !folder.WriteAtomic("players/read.plr.!", "new", 3, {}))
                seen |= kFailed;
            if (fs::exists(root + "/players/read.plr.!.unreadable-1"))
                seen |= kReadKept;
            return seen;
        });
        ASSERT_NE(seen, test::kFilterRefused) << "no seccomp filter could be set";
        EXPECT_EQ(seen, c.kept ? kWrittenKept | kReadKept : 0);
        EXPECT_EQ(test::ReadText(root + "/players/list.plrs.!"), "second");
        EXPECT_EQ(test::ReadText(root + "/players/read.plr.!"), "new");
    }
}

// The kept line and the reason a write of a file held back fails tell why
// the file is kept: it could not be read whole, it is not as the game
// writes it, or the game did not write it.
TEST(ProfileFolderTest, TheKeptLineTellsWhyTheFileIsKept)
{
    const std::string name = "players/Ann.plr.!";
    const struct {
        const char* what;
        std::function<void(const ProfileFolder&)> mark;
        // How the lines name the file, before and after its path.
        const char* before;
        const char* after;
        const char* heldBack;
    } cases[] = {
        {"could not be read whole",
         [&name](const ProfileFolder& folder) { ASSERT_TRUE(folder.MarkToKeep(name, "profile", kUnread)); },
         "the profile '", "', which could not be read whole", "the file there could not be read nor kept"},
        {"not as the game writes it",
         [&name](const ProfileFolder& folder) {
             ASSERT_TRUE(folder.MarkToKeep(name, "profile", ProfileFolder::KeepReason::kNotAsWritten));
         },
         "the profile '", "', which is not as the game writes it",
         "the file there is not as the game writes it and could not be kept"},
        {"not the game's", [](const ProfileFolder&) {}, "'", "', which the game did not write",
         "the file there is not the game's and could not be kept"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool copyFails : {false, true}) {
            const std::string root = FreshFolder("why-" + std::to_string(round++));
            fs::create_directories(root + "/players");
            const std::string file = root + "/" + name;
            test::WriteText(file, "old");
            const ProfileFolder folder(root);
            c.mark(folder);
            const std::string described = c.before + file + c.after;
            test::LogLines log;
            ClearLastWriteFailure();
            if (copyFails) {
                const test::FailingFolderSyncs failing;
                EXPECT_FALSE(folder.WriteAtomic(name, "new", 3, {}));
                EXPECT_EQ(LastWriteFailure(), c.heldBack);
                EXPECT_EQ(LinesStartingWith(log.lines, "Could not keep " + described + "; nothing is written"), 1u);
            } else {
                EXPECT_TRUE(folder.WriteAtomic(name, "new", 3, {}));
                EXPECT_EQ(log.lines, std::vector<std::string>{"Kept " + described + ", as '" + file +
                                                              ".unreadable-1'.\n"});
            }
        }
    }
}
