#include <climits>
#include "engine/core/base/ProfileFolder.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/platform/Log.h"
#include "tests/support/FileOpens.h"
#include "tests/support/LogLines.h"
#include "tests/support/OddEntries.h"
#include "tests/support/RefusedCalls.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

// Takes every name as the game's own.
bool AnyName(const std::string&)
{
    return true;
}

} // namespace

TEST(ProfileFolder, ReadsWritesRenamesAndDeletesItsOwnFiles)
{
    const std::string root = FreshFolder("own");
    const ProfileFolder folder(root);
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_EQ(folder.PathOf("players/a.plr"), root + "/players/a.plr");

    // Writing makes the folders on the way.
    ASSERT_TRUE(folder.WriteAtomic("savegames/Ann/0.sav", "first", 5));
    ASSERT_TRUE(folder.WriteAtomic("savegames/Ann/0.sav", "second", 6));
    EXPECT_TRUE(folder.HasFile("savegames/Ann/0.sav"));
    EXPECT_FALSE(folder.HasFile("savegames/Ann"));
    EXPECT_FALSE(folder.HasFile("savegames/Ann/1.sav"));
    EXPECT_EQ(ReadAll(folder, "savegames/Ann/0.sav"), "second");
    EXPECT_EQ(test::ReadText(root + "/savegames/Ann/0.sav"), "second");

    // A rename never replaces an entry.
    ASSERT_TRUE(folder.WriteAtomic("players/list", "list", 4));
    EXPECT_FALSE(folder.Rename("players/list", "savegames/Ann/0.sav"));
    EXPECT_TRUE(folder.Rename("players/list", "players/list.kept"));
    EXPECT_FALSE(folder.HasFile("players/list"));
    EXPECT_EQ(ReadAll(folder, "players/list.kept"), "list");
    EXPECT_FALSE(folder.Rename("players/missing", "players/other"));

    EXPECT_TRUE(folder.MakeFolders("_temp"));
    EXPECT_TRUE(folder.MakeFolders("_temp"));
    EXPECT_TRUE(fs::is_directory(root + "/_temp"));
    EXPECT_FALSE(folder.MakeFolders("players/list.kept"));

    EXPECT_FALSE(folder.DeleteFile("savegames/Ann"));
    EXPECT_TRUE(folder.DeleteFile("players/list.kept"));
    EXPECT_FALSE(folder.DeleteFile("players/list.kept"));
    ASSERT_TRUE(folder.WriteAtomic("savegames/Ann/1.sav", "x", 1));
    EXPECT_FALSE(folder.DeleteFolder("savegames/Ann/0.sav", AnyName));
    EXPECT_TRUE(folder.DeleteFolder("savegames/Ann", AnyName));
    EXPECT_FALSE(fs::exists(root + "/savegames/Ann"));
    EXPECT_TRUE(fs::is_directory(root + "/savegames"));

    // Names that would leave the folder or name it are no names of it.
    for (const char* name : {"", "/etc/passwd", "../x", "players/../x", "./x", "players//x", "players/"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(folder.WriteAtomic(name, "x", 1));
        EXPECT_FALSE(folder.HasFile(name));
        EXPECT_FALSE(folder.DeleteFolder(name, AnyName));
    }
    EXPECT_FALSE(fs::exists(test::TempPath("x")));

    // No folder, nothing done.
    const ProfileFolder none(root + "/missing");
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.WriteAtomic("a", "x", 1));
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
    EXPECT_TRUE(folder.WriteAtomic("players/list", "x", 1));
    EXPECT_EQ(test::ReadText(root + "/real/players/list"), "x");
}

// Every odd entry where the folder expects a file or folder of its own: a
// link to a folder or file outside (relative or absolute), to a device or
// to a FIFO, or a FIFO itself. It is missing
// to every read, nothing is written, renamed or deleted through it or in
// its place, nothing outside changes, no FIFO is opened, and one line is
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
                EXPECT_FALSE(folder.WriteAtomic(file, "game", 4));
                // A file beside the entry is the folder's own, unless the entry
                // is on the way to it.
                EXPECT_EQ(folder.WriteAtomic("players/other", "game", 4), fileIsEntry);
                EXPECT_FALSE(folder.Rename(file, "players.kept"));
                EXPECT_FALSE(folder.DeleteFile(file));
                EXPECT_FALSE(folder.DeleteFolder(place.entry, AnyName));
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
    EXPECT_FALSE(ProfileFolder(root).DeleteFolder("savegames/Ann", isSave));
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
    EXPECT_TRUE(ProfileFolder(root).DeleteFolder("savegames/Ann", isSave));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(root + "/savegames"));
}

// A file kept aside moves within its folder to the next number of its
// name; only the newest few of a name stay, no other entry is touched, and
// an entry that is not a regular file is never moved.
TEST(ProfileFolderTest, KeepAsideKeepsTheNewestFewOfAName)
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
        test::WriteText(file, "bytes " + std::to_string(i));
        EXPECT_TRUE(folder.KeepAside(name, "player list"));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(test::ReadText(file + ".unreadable-" + std::to_string(i)), "bytes " + std::to_string(i));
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

    // A missing file or a link keeps nothing, says so, and holds nothing
    // back: there is nothing of it to lose.
    const std::string outside = FreshFolder("keep-outside");
    test::WriteText(outside + "/target", "outside");
    fs::create_symlink(outside + "/target", root + "/players/link");
    for (const std::string missing : {"players/missing", "players/link"}) {
        logged.clear();
        EXPECT_FALSE(folder.KeepAside(missing, "profile"));
        EXPECT_FALSE(fs::exists(root + "/" + missing + ".unreadable-1"));
        EXPECT_FALSE(logged.empty());
        EXPECT_FALSE(folder.IsHeldBack(missing));
    }
    EXPECT_TRUE(fs::is_symlink(root + "/players/link"));
    EXPECT_EQ(test::ReadText(outside + "/target"), "outside");
    EXPECT_TRUE(folder.WriteAtomic("players/missing", "new", 3));
}

// A handed-over folder may hold entries of kept names with any number: very
// high ones, past any machine word, and folders, links and FIFOs. The
// player's own copies are numbered above them all and never wrap, so his
// newest few stay; regular files of lower numbers go first, and every other
// entry neither counts nor is touched or followed.
TEST(ProfileFolderTest, KeptCopiesAreThePlayersNewestWhateverElseIsNamedSo)
{
    const std::string base = FreshFolder("kept-planted");
    const std::string root = base + "/profile";
    const std::string outside = base + "/outside";
    fs::create_directories(root + "/players");
    test::FillOutsideFolder(outside);
    const std::string name = "players/list.plrs.!";
    const std::string kept = root + "/" + name + ".unreadable-";

    // Odd entries at low numbers, a real folder at the highest number of all.
    int number = 1;
    for (const test::OddEntry& entry : test::OddEntries())
        entry.make(kept + std::to_string(number++), outside);
    const std::string highest(210, '9');
    fs::create_directories(kept + highest);
    test::WriteText(kept + highest + "/inside", "planted");
    // A name as long as the system takes leaves no room for a higher number:
    // not a copy of the game's, so it neither counts nor goes.
    const std::string atTheLimit = "list.plrs.!.unreadable-" + std::string(NAME_MAX - 23, '9');
    ASSERT_EQ(atTheLimit.size(), size_t(NAME_MAX));
    test::WriteText(root + "/players/" + atTheLimit, "planted");
    const std::string before = test::TreeText(base);
    test::FileOpens outsideFifo(outside + "/fifo");
    test::FileOpens plantedFifo(kept + std::to_string(number - 1));
    ASSERT_EQ(fs::symlink_status(kept + std::to_string(number - 1)).type(), fs::file_type::fifo);
    for (const std::string& planted : {std::string("999999"), std::string("99999999999999999999"),
                                       std::string("18446744073709551616"), std::string(200, '9')})
        test::WriteText(kept + planted, "planted");

    const ProfileFolder folder(root);
    std::vector<std::string> ours;
    std::string next = "1" + std::string(highest.size(), '0');
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        test::WriteText(root + "/" + name, "bytes " + std::to_string(i));
        ASSERT_TRUE(folder.KeepAside(name, "player list"));
        ours.push_back(next);
        EXPECT_EQ(test::ReadText(kept + next), "bytes " + std::to_string(i));
        next.back() = static_cast<char>(next.back() + 1);
    }
    // The newest three of the player's own stay; every planted regular file
    // went before them.
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(fs::exists(kept + ours[i]), i + ProfileFolder::kKeptUnreadableFiles >= ours.size()) << i;
    for (size_t i = ours.size() - ProfileFolder::kKeptUnreadableFiles; i < ours.size(); ++i)
        fs::remove(kept + ours[i]);
    EXPECT_EQ(test::TreeText(base), before);
    EXPECT_EQ(outsideFifo.Count(), 0);
    EXPECT_EQ(plantedFifo.Count(), 0);
}

// Where the system refuses a rename that cannot replace (a file system
// without it, a sandbox that refuses calls it does not know), a file is kept
// aside by a hard link or else by a copy, never in place of another entry.
// Where no way is left, the file stays whole, its name is held back, and
// nothing is written in its place though the system would allow it.
TEST(ProfileFolderTest, KeepAsideWhereTheSystemRefusesRenamesOrLinks)
{
    if (test::FilterArchitecture() == 0)
        GTEST_SKIP() << "no system-call filter for this machine";
    enum Seen { kReplaced = 1, kKept = 2, kHeldBack = 4, kWritten = 8 };
    const auto with = [](std::vector<long> calls, const std::vector<long>& more) {
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };
    const std::vector<long> renameat2 = {SYS_renameat2};
    const struct {
        const char* what;
        std::vector<long> calls;
        int error;
        bool tooLargeToCopy;
        int seen;
    } cases[] = {
        {"renameat2 refused", renameat2, EPERM, false, kKept | kWritten},
        {"renameat2 unknown", renameat2, ENOSYS, false, kKept | kWritten},
        {"renameat2 without the flag", renameat2, EINVAL, false, kKept | kWritten},
        // The write itself renames, and fails.
        {"every rename refused", test::RenameCalls(), EPERM, false, kKept},
        {"renameat2 and links refused", with(renameat2, test::LinkCalls()), EPERM, false, kKept | kWritten},
        {"every rename and link refused", with(test::RenameCalls(), test::LinkCalls()), EPERM, false, kKept},
        {"renameat2 and links refused, too large to copy", with(renameat2, test::LinkCalls()), EPERM, true,
         kHeldBack},
        {"every rename and link refused, too large to copy", with(test::RenameCalls(), test::LinkCalls()), ENOSYS,
         true, kHeldBack},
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
        test::WriteText(players + "/other", "other");
        test::WriteText(players + "/taken", "taken");

        std::vector<test::RefusedCall> refused;
        for (long call : c.calls)
            refused.push_back({call, c.error});
        const int seen = test::RunWithCallsRefused(refused, [&name, &root] {
            const ProfileFolder folder(root);
            int seen = 0;
            if (folder.Rename("players/other", "players/taken"))
                seen |= kReplaced;
            if (folder.KeepAside(name, "player list"))
                seen |= kKept;
            if (folder.IsHeldBack(name))
                seen |= kHeldBack;
            if (folder.WriteAtomic(name, "new", 3))
                seen |= kWritten;
            return seen;
        });
        ASSERT_NE(seen, test::kFilterRefused) << "no seccomp filter could be set";
        EXPECT_EQ(seen, c.seen);

        EXPECT_EQ(test::ReadText(players + "/other"), "other");
        EXPECT_EQ(test::ReadText(players + "/taken"), "taken");
        const std::string keptFile = (c.seen & kKept) ? file + ".unreadable-1" : file;
        std::error_code missing;
        EXPECT_EQ(fs::file_size(keptFile, missing), size);
        EXPECT_EQ(LeadingText(keptFile, 7), "damaged");
        if (c.seen & kWritten) {
            EXPECT_EQ(test::ReadText(file), "new");
        } else if (c.seen & kKept) {
            EXPECT_FALSE(fs::exists(file));
        }
        // Nothing else: no copy begun, no temporary file.
        size_t entries = 0;
        for (auto it = fs::directory_iterator(players); it != fs::directory_iterator(); ++it)
            ++entries;
        EXPECT_EQ(entries, (c.seen & kWritten) ? 4u : 3u);
    }
}
