// Player files written by someone else, as the game reads them at start-up
// (the player list, the current profile, the high scores) and on Continue
// (the saved game): each is read or refused within a bound of memory, and a
// refused file loads as a damaged one does. What reading them costs in time
// is measured by the benchmarks.

#include "engine/core/base/Rand.h"
#include "engine/core/base/Settings.h"
#include "engine/platform/Log.h"
#include "engine/script/HighScore.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"

#include "PersistenceTestSupport.h"
#include "tests/support/HostilePlayerFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace Ov2;

namespace {

constexpr long kMaxPeakMiB = 64;

class PlayerFileBoundsTest : public test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
        factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
        m_PreviousSink = Platform::SetLogSink([this](const std::string& entry) { log.push_back(entry); });
    }

    void TearDown() override
    {
        Platform::SetLogSink(m_PreviousSink);
        PersistenceTest::TearDown();
    }

    // The players Ann (current) and Bob, saved.
    std::shared_ptr<PlayerManager> TwoPlayers()
    {
        auto manager = std::make_shared<PlayerManager>("1.0", factory);
        for (const char* name : {"Ann", "Bob"})
            manager->GetPlayers().PushBack(std::make_shared<Player>(name));
        EXPECT_TRUE(manager->SetCurrentPlayer("Ann"));
        EXPECT_TRUE(manager->SavePlayers());
        return manager;
    }

    // The lines that refuse the file.
    long Refusals(const std::string& file) const
    {
        return std::count_if(log.begin(), log.end(), [&file](const std::string& line) {
            return line.find("Refused the file '" + file + "'") != std::string::npos;
        });
    }

    // A kind of player file, read as the game reads it, where the players
    // Ann (current) and Bob are saved.
    struct Kind {
        const char* what;
        std::string file;
        PropertyStore::UntrustedBounds bounds;
        std::function<void()> read;
    };
    std::vector<Kind> Kinds()
    {
        const auto start = [this] {
            auto players = std::make_shared<PlayerManager>("1.0", factory);
            players->LoadPlayers();
            return players;
        };
        return {
            {"the player list", UserData() + "/players/players.plrs", PlayerManager::kPlayerListBounds, start},
            {"a profile", UserData() + "/players/Ann.plr", PlayerManager::kProfileBounds, start},
            {"the high scores", UserData() + "/players/scores.xml", HighScoreManager::kScoreFileBounds,
             [this] {
                 Rand random(1);
                 std::make_shared<HighScoreManager>("v1", "", random, factory)->Load();
             }},
            {"a saved game", PlayerManager("1.0", factory).GetSaveGameFile("Ann", "0"),
             PlayerManager::kSavedGameBounds,
             [start] {
                 PropertyStore store;
                 start()->LoadSaveGame("Ann", "0", store);
             }},
        };
    }

    // Reads the file of the kind, which is read when it is within bounds
    // and refused with one line otherwise, in memory for its bytes, twice
    // its text (the parser's copy grows by doubling) and 8 MB: a few MB for
    // every kind but the saved game, whose largest the game writes costs as
    // much. Gives the peak, in MiB.
    long ExpectReadOrRefusedCheaply(const Kind& kind, bool read)
    {
        log.clear();
        const long peakMiB = test::PeakMiBOfWork(kind.read);
        EXPECT_EQ(Refusals(kind.file), read ? 0 : 1);
        const double boundsMiB = static_cast<double>(kind.bounds.fileBytes + 2 * kind.bounds.textBytes) / (1 << 20);
        if (test::kMemoryMeasured) {
            EXPECT_LE(peakMiB, boundsMiB + 8);
        }
        return peakMiB;
    }

    std::vector<std::string> log;

private:
    Platform::LogSink m_PreviousSink;
};

} // namespace

// Saved games as Continue reads them: a file the bounds refuse costs little
// memory and is not loaded; one within them loads, repeated ids too.
TEST_F(PlayerFileBoundsTest, HostileSavedGamesAreReadOrRefusedWithinTheirBounds)
{
    const auto players = TwoPlayers();
    const std::string file = players->GetSaveGameFile("Ann", "0");
    CreateDirectories(GetParentFolder(file));
    for (const test::HostileFile& c : test::HostileSavedGames()) {
        SCOPED_TRACE(c.what);
        log.clear();
        test::WriteEnciphered(file, c.text());
        PropertyStore store;
        bool loaded = false;
        const long peakMiB = test::PeakMiBOfWork([&] { loaded = players->LoadSaveGame("Ann", "0", store); });
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(Refusals(file), c.loads ? 0 : 1);
        // A file refused, or read but not as the game writes it, is kept at
        // its next write, not before: one line tells why.
        EXPECT_EQ(log.size(), 1u);
        if (test::kMemoryMeasured) {
            EXPECT_LE(peakMiB, kMaxPeakMiB);
        }
        if (!c.loads) {
            EXPECT_FALSE(store.HasChildren());
        }
    }

    // Every id once, the later value, in the order they came last.
    const int repeated = test::MostRepeatedIds();
    PropertyStore store;
    test::WriteEnciphered(file, test::RepeatedIds(repeated));
    ASSERT_TRUE(players->LoadSaveGame("Ann", "0", store));
    const PropertyList children = store.GetNode("level")->GetChildren();
    ASSERT_EQ(children.Size(), repeated);
    EXPECT_EQ(children[0]->GetId(), "k" + std::to_string(repeated - 1));
    EXPECT_EQ(children[repeated - 1]->GetId(), "k0");
    EXPECT_EQ(store.GetNode("level")->GetString("k7"), "2");
}

// The player list, the current profile and the high scores, as the game
// reads them at every start: a refused file is as a damaged one, the
// others load.
TEST_F(PlayerFileBoundsTest, HostileFilesReadAtStartUpAreReadOrRefusedWithinTheirBounds)
{
    const std::string listFile = UserData() + "/players/players.plrs";
    const std::string profile = UserData() + "/players/Ann.plr";
    const std::string scores = UserData() + "/players/scores.xml";
    const auto path = [&](test::StartUpFile file) {
        return file == test::StartUpFile::kPlayerList ? listFile
               : file == test::StartUpFile::kProfile  ? profile
                                                      : scores;
    };
    for (const test::HostileStartUpFile& hostile : test::HostileStartUpFiles()) {
        const test::HostileFile& c = hostile.contents;
        const std::string file = path(hostile.file);
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        TwoPlayers();
        log.clear();
        test::WriteEnciphered(file, c.text());
        const std::string written = test::ReadText(GetStorageFileName(file, kStorageEnciphered));
        std::shared_ptr<PlayerManager> players;
        std::shared_ptr<HighScoreManager> highScores;
        const long peakMiB = test::PeakMiBOfWork([&] {
            players = std::make_shared<PlayerManager>("1.0", factory);
            players->LoadPlayers();
            Rand random(1);
            highScores = std::make_shared<HighScoreManager>("v1", "", random, factory);
            highScores->Load();
        });
        EXPECT_EQ(Refusals(file), c.loads ? 0 : 1);
        const size_t lines = log.size();
        if (test::kMemoryMeasured) {
            EXPECT_LE(peakMiB, kMaxPeakMiB);
        }
        EXPECT_EQ(players->GetPlayerCount(), file != listFile ? 2 : c.loads ? test::kManyPlayers : 0);
        // A refused file is kept at its next write, as a damaged one; one
        // that nothing is written in place of stays whole where it is.
        ASSERT_TRUE(players->SavePlayers());
        ASSERT_TRUE(highScores->Save());
        const std::string stored = GetStorageFileName(file, kStorageEnciphered);
        const bool replaced = test::ReadText(stored) != written;
        if (!c.loads) {
            EXPECT_EQ(lines, 1u);
            EXPECT_EQ(log.size(), replaced ? 2u : 1u);
            EXPECT_TRUE(test::ReadText(replaced ? stored + ".unreadable-1" : stored) == written);
        }
    }
}

// A player file that is a FIFO (or anything but a regular file) is passed
// over as a missing one: the start and Continue never wait on it.
TEST_F(PlayerFileBoundsTest, PlayerFilesThatAreFifosAreNotWaitedOn)
{
    const std::string keyPath = "Software\\Vellumark\\Games\\FifoSettings";
    const std::string settings = SettingsFilePath(kSettingsUser, keyPath);
    struct Case {
        const char* what;
        std::string fifo;
        std::function<void()> read;
    } const cases[] = {
        {"the player list", GetStorageFileName(UserData() + "/players/players.plrs", kStorageEnciphered),
         [this] { std::make_shared<PlayerManager>("1.0", factory)->LoadPlayers(); }},
        {"the high scores", GetStorageFileName(UserData() + "/players/scores.xml", kStorageEnciphered),
         [this] {
             Rand random(1);
             std::make_shared<HighScoreManager>("v1", "", random, factory)->Load();
         }},
        {"the settings", settings, [&keyPath] { ReadSettingsValues(kSettingsUser, keyPath); }},
        {"a saved game",
         GetStorageFileName(std::make_shared<PlayerManager>("1.0", factory)->GetSaveGameFile("Ann", "0"),
                            kStorageEnciphered),
         [this] {
             auto players = std::make_shared<PlayerManager>("1.0", factory);
             players->LoadPlayers();
             PropertyStore store;
             players->LoadSaveGame("Ann", "0", store);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        TwoPlayers();
        CreateDirectories(GetParentFolder(c.fifo));
        unlink(c.fifo.c_str());
        ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
        EXPECT_EXIT(
            {
                alarm(10);
                c.read();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        unlink(c.fifo.c_str());
    }
}

// High scores that the start-up reads, tables and rows in their shortest
// form, are taken only as far as they can be written back within half the
// bounds of player files; a table keeps no more rows than its limit. The
// next start reads the same tables and rows.
TEST_F(PlayerFileBoundsTest, HighScoresReadAtStartUpAreSavedIntoOnesTheNextStartReads)
{
    const std::string scores = UserData() + "/players/scores.xml";
    // More tables, and rows, than half the file's bounds take, within its
    // bounds.
    const size_t many = HighScoreManager::kScoreFileBounds.fileBytes / 50;
    std::string tables;
    for (size_t i = 0; i < many; ++i)
        tables += "<ScoreTable id=\"t" + std::to_string(i) + "\"/>";
    struct Case {
        const char* what;
        std::string tables;
    } const cases[] = {
        {"many tables", tables},
        {"one table of many rows",
         "<ScoreTable id=\"t\"><Vector id=\"entries\">" + test::PiecesOf("<HighScoreEntry/>", 17 * 2 * many) +
             "</Vector></ScoreTable>"},
        {"one table of many rows beyond its limit",
         "<ScoreTable id=\"t\" maxentries=\"10\"><Vector id=\"entries\">" +
             test::PiecesOf("<HighScoreEntry/>", 17 * 2 * many) + "</Vector></ScoreTable>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateDirectories(GetParentFolder(scores));
        test::WriteEnciphered(scores, "<root><HighScoreTables id=\"highscoretables\" version=\"v1\" uid=\"7\">"
                                      "<Vector id=\"scoretables\">" +
                                          c.tables + "</Vector></HighScoreTables></root>");
        const auto tables = [&](size_t& rows) {
            Rand random(1);
            auto highScores = std::make_shared<HighScoreManager>("v1", "", random, factory);
            highScores->Load();
            rows = 0;
            for (const auto& table : highScores->GetTables())
                rows += static_cast<size_t>(table.second->GetEntries().Size());
            return highScores->GetTables().size();
        };
        log.clear();
        size_t rows = 0;
        const size_t first = tables(rows);
        const size_t firstRows = rows;
        EXPECT_LT(first, many);
        EXPECT_LE(rows, 10u);
        EXPECT_EQ(tables(rows), first);
        EXPECT_EQ(rows, firstRows);
        EXPECT_EQ(Refusals(scores), 0);
    }
}

// The player list takes a player only by a name of at most 16 characters
// in at most 64 bytes, counted as the game's text counts them (a stray
// continuation byte is none), as the game's name input takes it: a player
// it takes can save and continue his game, whatever bytes his name holds.
TEST_F(PlayerFileBoundsTest, APlayerTheListTakesCanSaveHisGame)
{
    const std::string listFile = UserData() + "/players/players.plrs";
    std::string sixteenWide;
    for (int i = 0; i < 16; ++i)
        sixteenWide += "\xF0\x9F\x95\xB0";
    const struct {
        std::string name;
        bool taken;
    } cases[] = {
        {sixteenWide, true},
        {std::string(16, '/'), true},
        {std::string(17, '/'), false},
        {std::string(16, '\x80'), true},
        {std::string(64, '\x80'), true},
        {std::string(65, '\x80'), false},
        {"A" + std::string(63, '\x80'), true},
        {std::string(16, '\xE9'), true},
        {std::string(17, '\xE9'), false},
        {std::string(300, 'A'), false},
        {std::string(1u << 20, 'B'), false},
    };
    for (const auto& c : cases) {
        const std::string& name = c.name;
        SCOPED_TRACE(name.substr(0, 8) + "... of " + std::to_string(name.size()) + " bytes");
        DeleteFolderContents(UserData());
        // Written with the name's bytes as they are, as another program would.
        PropertyStore list;
        list.SetUntrusted(PlayerManager::kPlayerListBounds);
        std::shared_ptr<PropertyNode> node = list.AddNode("players", "Players");
        node->AddValue(PropertyValue::FromString("version", "1.0", true));
        node->AddValue(PropertyValue::FromString("currentplayer", name, true));
        node->AddVector("playernames")->AddNode(std::string(), Player::kTypeName)
            ->AddValue(PropertyValue::FromString("name", name, true));
        CreateDirectories(GetParentFolder(listFile));
        test::WriteEnciphered(listFile, list.ToXml());

        PlayerManager players("1.0", factory);
        players.LoadPlayers();
        ASSERT_EQ(players.GetPlayerCount(), c.taken ? 1 : 0);
        if (!c.taken)
            continue;
        ASSERT_TRUE(players.GetCurrentPlayer());
        PropertyStore save;
        save.AddValue(PropertyValue::FromString("version", "1.0", false));
        EXPECT_TRUE(players.SaveSaveGame(std::string(), "0", save));
        PropertyStore read;
        EXPECT_TRUE(players.LoadSaveGame(std::string(), "0", read));
    }
}

// Each kind of player file at the edges of its bounds, in bytes that are
// all blanks, all character references, or blanks and one byte that is not
// UTF-8: the largest that is read, the same a byte larger, and a file a
// byte over its size (refused before it is read, in a few MB), are each
// read or refused within the memory of their bounds.
TEST_F(PlayerFileBoundsTest, EachKindOfPlayerFileIsReadOrRefusedAtTheEdgesOfItsBounds)
{
    for (const Kind& kind : Kinds()) {
        DeleteFolderContents(UserData());
        TwoPlayers();
        CreateDirectories(GetParentFolder(kind.file));
        const size_t fileBytes = kind.bounds.fileBytes;
        for (const test::ShapeAtItsEdge& shape : test::ShapesAtTheEdges(kind.bounds))
            for (const size_t bytes : {shape.largest, shape.largest + 1}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + shape.what + ", " + std::to_string(bytes) + " bytes");
                test::WriteEnciphered(kind.file, test::ShapedFile(shape.shape, bytes));
                ExpectReadOrRefusedCheaply(kind, bytes == shape.largest);
            }
        SCOPED_TRACE(std::string(kind.what) + ", a byte over its size");
        test::WriteEnciphered(kind.file, "<root/>");
        // Sparse: the file takes no room on the disk.
        ASSERT_EQ(truncate(GetStorageFileName(kind.file, kStorageEnciphered).c_str(),
                           static_cast<off_t>(fileBytes + 1)),
                  0);
        const long peakMiB = ExpectReadOrRefusedCheaply(kind, false);
        if (test::kMemoryMeasured) {
            EXPECT_LE(peakMiB, 8);
        }
    }
}

// Ids that share one hash under the standard library's string hash, as
// many as each kind of player file holds within its bounds, in one node:
// each file is read, as one of ordinary ids is.
TEST_F(PlayerFileBoundsTest, IdsThatCollideInTheStandardHashAreReadAsEachKindOfFile)
{
    const std::vector<std::string> ids = test::CollidingIdsWithinParts();
    const std::hash<std::string> standardHash;
    for (const std::string& id : ids)
        ASSERT_EQ(standardHash(id), standardHash(ids[0]));
    for (const Kind& kind : Kinds()) {
        DeleteFolderContents(UserData());
        TwoPlayers();
        CreateDirectories(GetParentFolder(kind.file));
        size_t children = 0;
        const std::string text = test::CollidingIdsFile(ids, kind.bounds.fileBytes, children);
        SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(children) + " ids");
        test::WriteEnciphered(kind.file, text);
        ExpectReadOrRefusedCheaply(kind, true);
    }
}
