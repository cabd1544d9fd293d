// Player files that the game cannot read, where the system refuses the ways
// of moving them aside: nothing is written in their place.

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Rand.h"
#include "engine/script/HighScore.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerFile.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"

#include "PersistenceTestSupport.h"
#include "support/LogLines.h"
#include "support/RefusedCalls.h"
#include "support/TestFiles.h"
#include "support/UnreadableFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace Ov2;

namespace {

class PlayerFileKeptTest : public test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
        factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    }
};

} // namespace

// A player list and high scores that the game will not take, at the start,
// then a new player and the exit. They are kept beside the new files by a
// link or, where links are refused, by a copy. Where neither can be made
// (links refused and the files too large to copy), every write in their
// place fails and says why, and their bytes stay whole under their names,
// though the system would allow the write.
TEST_F(PlayerFileKeptTest, AFileThatCannotBeKeptAsideIsNeverWrittenOver)
{
    if (test::FilterArchitecture() == 0)
        GTEST_SKIP() << "no system-call filter for this machine";
    enum Seen {
        kListSaved = 1,
        kListRefused = 2,
        kScoresSaved = 4,
        kScoresRefused = 8,
        kScoresRefusedAtStart = 16,
    };
    const std::string heldBack = "the file there could not be read nor kept";
    const auto refusing = [](std::vector<long> calls, int error) {
        std::vector<test::RefusedCall> refused;
        for (long call : calls)
            refused.push_back({call, error});
        return refused;
    };
    // How the files are made: damaged, damaged and too large to copy, or
    // well-formed of another version.
    enum Made { kDamaged, kTooLargeToCopy, kOtherVersion };
    const struct {
        const char* what;
        std::vector<test::RefusedCall> refused;
        Made made;
        int seen;
    } cases[] = {
        {"nothing refused", {}, kDamaged, kListSaved | kScoresSaved},
        {"links refused, another version", refusing(test::LinkCalls(), EPERM), kOtherVersion,
         kListSaved | kScoresSaved},
        {"links refused, too large to copy", refusing(test::LinkCalls(), EPERM), kTooLargeToCopy,
         kListRefused | kScoresRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        const std::string players = UserData() + "/players";
        std::filesystem::create_directories(players);
        const std::vector<std::string> files = {players + "/players.plrs", players + "/scores.xml"};
        if (c.made == kOtherVersion) {
            PropertyStore list;
            list.AddNode("players", "Players")->AddValue(PropertyValue::FromString("version", "0.9", true));
            WriteStored(list, files[0]);
            PropertyStore scores;
            scores.AddNode("highscoretables", "HighScoreTables")
                ->AddValue(PropertyValue::FromString("version", "v0", true));
            WriteStored(scores, files[1]);
        }
        // The bytes of each (the first of one too large to copy).
        const auto bytesOf = [](const std::string& path) {
            std::string bytes(256, '\0');
            std::ifstream in(path, std::ios::binary);
            in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<size_t>(in.gcount()));
            return bytes;
        };
        std::vector<std::string> before;
        for (const std::string& file : files) {
            if (c.made != kOtherVersion)
                test::WriteText(file + ".!", "damaged");
            if (c.made == kTooLargeToCopy) {
                ASSERT_EQ(truncate((file + ".!").c_str(), static_cast<off_t>(ProfileFolder::kLargestCopiedFile + 1)),
                          0);
            }
            before.push_back(bytesOf(file + ".!"));
        }
        const uintmax_t size = std::filesystem::file_size(files[0] + ".!");

        const int seen = test::RunWithCallsRefused(c.refused, [this, &heldBack] {
            // What a save gave: saved, refused for the file held back, or
            // failed otherwise.
            const auto saving = [&heldBack](bool saved, int savedBit, int refusedBit) {
                return saved ? savedBit : LastWriteFailure() == heldBack ? refusedBit : 0;
            };
            auto manager = std::make_shared<PlayerManager>("1.0", factory);
            manager->LoadPlayers();
            Rand random(1);
            HighScoreManager scores("v1", "", random, factory);
            ClearLastWriteFailure();
            scores.Load();
            int seen = saving(false, 0, kScoresRefusedAtStart);
            manager->GetPlayers().PushBack(std::make_shared<Player>("Bob"));
            ClearLastWriteFailure();
            seen |= saving(manager->SavePlayers(), kListSaved, kListRefused);
            ClearLastWriteFailure();
            seen |= saving(scores.Save(), kScoresSaved, kScoresRefused);
            return seen;
        });
        ASSERT_NE(seen, test::kFilterRefused) << "no seccomp filter could be set";
        EXPECT_EQ(seen, c.seen);

        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i]);
            const std::string stored = files[i] + ".!";
            EXPECT_EQ(bytesOf(c.made == kTooLargeToCopy ? stored : stored + ".unreadable-1"), before[i]);
            if (c.made == kTooLargeToCopy) {
                std::error_code missing;
                EXPECT_EQ(std::filesystem::file_size(stored, missing), size);
            }
            if (c.made != kTooLargeToCopy) {
                EXPECT_NE(ReadStored(files[i]), nullptr);
            }
        }
    }
}

// Removing a player's saved games takes every name the game may give one,
// "<save name as EscapeFileName writes it>.sav.!", with the copies of them
// it kept and the temporary files of their saves that ended processes left;
// a name the game never writes stays, and so does the folder with it.
TEST_F(PlayerFileKeptTest, OnlyTheGamesOwnSavedGamesAreDeleted)
{
    const std::string ended = std::to_string(test::EndedProcess());
    const std::string running = std::to_string(getpid());
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {"0.sav.!", false},
        {"12.sav.!", false},
        {"-1.sav.!", false},
        {"00.sav.!", false},
        {"99999999999.sav.!", false},
        {"autosave.sav.!", false},
        {"my backup before the clock.sav.!", false},
        {"1 .sav.!", false},
        {"#2E.#2F..#2Fescape.sav.!", false},
        {"caf#C3#A9.sav.!", false},
        {"a#23b.sav.!", false},
        {"#43ON.sav.!", false},
        {"3.sav.!.unreadable-1", false},
        {"3.sav.!.unreadable-12", false},
        {"s1.sav.!.unreadable-1", false},
        {"3.sav.!.tmp-" + ended + "-1", false},
        {"t.sav.!.tmp-" + ended + "-2", false},
        // Names that the escape writes otherwise.
        {".hidden.sav.!", true},
        {" 1.sav.!", true},
        {"+1.sav.!", true},
        {"a#zz.sav.!", true},
        {"a#2e.sav.!", true},
        {"a#2.sav.!", true},
        {"a#.sav.!", true},
        {"#41.sav.!", true},
        {"caf\xC3\xA9.sav.!", true},
        {"CON.sav.!", true},
        {".hidden.sav.!.unreadable-1", true},
        // Not saved games, or not of the game's kept copies and temporaries.
        {".sav.!", true},
        {"1.sav", true},
        {"1.sav.!.bak", true},
        {"3.sav.!.unreadable-01", true},
        {"3.sav.!.unreadable-", true},
        {"3.sav.!.tmp-1-1", true},
        {"3.sav.!.tmp-" + running + "-1", true},
    };
    auto manager = std::make_shared<PlayerManager>("1.0", factory);
    const std::string folder = manager->GetSaveGameFolder("Ann");
    std::filesystem::create_directories(folder);
    for (const auto& c : cases)
        test::WriteText(folder + "/" + c.name, "x");
    EXPECT_FALSE(manager->DeleteSaveGames("Ann"));
    for (const auto& c : cases)
        EXPECT_EQ(Exists(folder + "/" + c.name), c.stays) << c.name;
}

// A player whose stories saved under names of their own is removed whole:
// every saved game, the copies kept of them and what an ended save left, and
// his folder with them.
TEST_F(PlayerFileKeptTest, RemovingAPlayerTakesTheSavedGamesOfEveryName)
{
    auto manager = std::make_shared<PlayerManager>("1.0", factory);
    manager->GetPlayers().PushBack(std::make_shared<Player>("Ann"));
    manager->SetCurrentPlayerDirect(manager->GetPlayers()[0]);
    ASSERT_TRUE(manager->SavePlayers());
    const std::string ended = std::to_string(test::EndedProcess());
    for (const char* save : {"autosave", "s1", "s", "t", "../../escape", "-1", "0", "my backup"}) {
        PropertyStore store;
        store.AddValue(PropertyValue::FromString("version", "1.0", false));
        ASSERT_TRUE(manager->SaveSaveGame("Ann", store, save)) << save;
        const std::string file = GetStorageFileName(manager->GetSaveGameFile("Ann", save), kStorageEnciphered);
        ASSERT_TRUE(Exists(file)) << save;
        test::WriteText(file + ".unreadable-1", "x");
        test::WriteText(file + ".tmp-" + ended + "-1", "x");
    }
    const std::string folder = manager->GetSaveGameFolder("Ann");
    EXPECT_TRUE(manager->DeletePlayer("Ann"));
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(Exists(UserData() + "/savegames"));
}

// A saved game that the game has not read in this run (one of an earlier
// run) is read when it is deleted ("No" to continuing it), with the
// player's saved games, or with the player, and judged by its form as one
// read for continuing it is, with the same lines: in the game's form it
// goes, with a part that no restore takes; any other is kept beside where
// it was. One read before and changed since by another program is not read
// again: it is not the game's. Each case in a folder of its own, whose
// names no step met.
TEST_F(PlayerFileKeptTest, ASavedGameNotReadInThisRunIsDeletedByItsForm)
{
    const PropertyStore::UntrustedBounds bounds = PlayerManager::kSavedGameBounds;
    PropertyStore store;
    store.AddValue(PropertyValue::FromString("version", "1.0", false));
    store.AddNode("level", "Level")->AddValue(PropertyValue::FromString("room", "hall", true));
    CreateDirectories(UserData() + "/savegames/Form");
    ASSERT_TRUE(SavePlayerFile(ProfileFolder::OfUserData(), "savegames/Form/0.sav", bounds, store, {}));
    const std::string own = test::ReadDeciphered(UserData() + "/savegames/Form/0.sav");
    const std::string gold = test::Replaced(own, "</root>", "\t<Integer id=\"gold\">500</Integer>\r\n</root>");
    enum Kept { kGoes, kNotAsWritten, kNotReadWhole, kNotWritten };
    const struct {
        const char* what;
        std::string text;
        bool enciphered;
        // What another program puts in its place once the game has read it,
        // if anything.
        std::string changed;
        Kept kept;
    } texts[] = {
        {"as the game writes it", own, true, "", kGoes},
        {"a part no restore takes, in the game's form", gold, true, "", kGoes},
        {"a comment", test::Replaced(own, "<root>", "<root><!-- mine -->"), true, "", kNotAsWritten},
        {"bytes that are no saved game", "not enciphered", false, "", kNotReadWhole},
        {"as the game writes it, read, then changed", own, true, gold, kNotWritten},
    };
    enum Deletion { kSavedGame, kSavedGames, kPlayer };
    auto manager = std::make_shared<PlayerManager>("1.0", factory);
    int round = 0;
    for (const Deletion deletion : {kSavedGame, kSavedGames, kPlayer}) {
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(t.what) + (deletion == kSavedGame    ? ", deleted"
                                                : deletion == kSavedGames ? ", the player's saved games deleted"
                                                                          : ", the player removed"));
            const std::string player = "P" + std::to_string(round++);
            manager->GetPlayers().PushBack(std::make_shared<Player>(player));
            const std::string folder = manager->GetSaveGameFolder(player);
            const std::string file = folder + "/0.sav";
            CreateDirectories(folder);
            if (t.enciphered) {
                test::WriteEnciphered(file, t.text);
            } else {
                test::WriteText(file + ".!", t.text);
            }
            if (!t.changed.empty()) {
                PropertyStore read;
                ASSERT_TRUE(manager->LoadSaveGame(player, read, "0"));
                test::WriteEnciphered(file, t.changed);
            }
            const std::string before = test::ReadText(file + ".!");
            test::LogLines log;
            switch (deletion) {
            case kSavedGame: EXPECT_TRUE(manager->DeleteSaveGame(player, "0")); break;
            case kSavedGames: EXPECT_EQ(manager->DeleteSaveGames(player), t.kept == kGoes); break;
            case kPlayer: EXPECT_EQ(manager->DeletePlayer(player), t.kept == kGoes); break;
            }
            EXPECT_FALSE(Exists(file + ".!"));
            const std::string kept = file + ".!.unreadable-1";
            EXPECT_EQ(test::KeptAside(folder),
                      t.kept == kGoes ? std::vector<std::string>{} : std::vector<std::string>{"0.sav.!.unreadable-1"});
            if (t.kept != kGoes) {
                EXPECT_EQ(test::ReadText(kept), before);
            }
            EXPECT_EQ(Exists(folder), t.kept != kGoes || deletion == kSavedGame);
            const auto has = [&log](const std::string& line) {
                return std::count(log.lines.begin(), log.lines.end(), line) == 1;
            };
            switch (t.kept) {
            case kGoes: EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(), test::IsRewrittenLine)); break;
            case kNotAsWritten:
                EXPECT_TRUE(has(test::RewrittenLineOf("saved game", file, own, t.text)));
                EXPECT_TRUE(has("Kept the saved game '" + file + ".!', which is not as the game writes it, as '" +
                                kept + "'.\n"));
                break;
            case kNotReadWhole:
                EXPECT_TRUE(has("Kept the saved game '" + file + ".!', which could not be read whole, as '" + kept +
                                "'.\n"));
                break;
            case kNotWritten:
                EXPECT_TRUE(has("Kept '" + file + ".!', which the game did not write, as '" + kept + "'.\n"));
                break;
            }
        }
    }
}

// The rule of a saved game the game has not restored, asked of stored
// bytes: the bytes the game writes of its tree pass, and so does nothing
// else, however close.
TEST_F(PlayerFileKeptTest, TheFormOfASavedGamePassesOnlyTheGamesOwnBytes)
{
    const PropertyStore::UntrustedBounds bounds = PlayerManager::kSavedGameBounds;
    PropertyStore store;
    store.AddValue(PropertyValue::FromString("version", "1.0", false));
    const std::shared_ptr<PropertyNode> level = store.AddNode("level", "Level");
    level->AddValue(PropertyValue::FromString("name", "Jos\xe9 \xef\xbb\xbf", true));
    level->AddValue(PropertyValue::FromString("notes", " two  lines\r\n", false));
    CreateDirectories(UserData() + "/savegames/Ann");
    const ProfileFolder folder = ProfileFolder::OfUserData();
    const ProfileFolder::CheckStored isGameWritten = SavedGameFormCheck(bounds);
    ASSERT_TRUE(SavePlayerFile(folder, "savegames/Ann/0.sav", bounds, store, isGameWritten));
    std::string own = test::ReadText(UserData() + "/savegames/Ann/0.sav.!");
    EXPECT_TRUE(isGameWritten(own));

    CipherBuffer(&own[0], own.size());
    const auto replaced = [&own](const std::string& from, const std::string& to) {
        return test::Replaced(own, from, to);
    };
    const struct {
        const char* what;
        std::string text;
    } drifts[] = {
        {"a comment", replaced("<root>", "<root><!-- x -->")},
        {"U+FEFF after the root's tag", replaced("<root>", "<root>\xef\xbb\xbf")},
        {"another declaration", replaced("<?xml version=\"1.0\" encoding=\"utf-8\" ?>", "<?xml version=\"1.0\"?>")},
        {"no line breaks", replaced("\r\n<root>", "<root>")},
        {"an attribute in apostrophes", replaced("id=\"level\"", "id='level'")},
        {"a character as a reference", replaced("Jos", "&#x4A;os")},
        {"U+FEFF as it is", replaced("&#xFEFF;", "\xef\xbb\xbf")},
        {"a cut file", own.substr(0, own.size() / 2)},
        {"no file", ""},
        {"past the bounds", replaced("1.0", std::string(bounds.textBytes, '1'))},
    };
    for (const auto& drift : drifts) {
        SCOPED_TRACE(drift.what);
        std::string stored = drift.text;
        if (!stored.empty())
            CipherBuffer(&stored[0], stored.size());
        EXPECT_FALSE(isGameWritten(stored));
    }
}
