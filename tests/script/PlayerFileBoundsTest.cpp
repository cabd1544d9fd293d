// Player files written by someone else, as the game reads them at start-up
// (the player list, the current profile, the high scores) and on Continue
// (the saved game): each is read or refused within a bound of processor
// time and memory, and a refused file loads as a damaged one does.

#include "engine/core/base/Rand.h"
#include "engine/core/base/Settings.h"
#include "engine/platform/Log.h"
#include "engine/script/HighScore.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"

#include "PersistenceTestSupport.h"
#include "tests/support/CollidingIds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace Ov2;

namespace {

// What any player file may cost to read or refuse (generous: the files of
// the cases take a few tenths of a second in the normal build).
constexpr double kMaxCpuSeconds = 2.0;
// A saved game at its bounds costs about what the largest the game itself
// writes does (a second and a half); this allows a busy machine's twice.
constexpr double kMaxSavedGameCpuSeconds = 4.0;
constexpr long kMaxPeakMiB = 64;

// The piece repeated until the text holds about that many bytes.
std::string PiecesOf(const std::string& piece, size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

// Attributes a0="" a1="" ... in one tag.
std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

// A node of children that each id comes to twice: first in one order, then
// in the other, as many as the bounds take.
std::string RepeatedIds(int ids)
{
    std::string text = "<root><Level id=\"level\">";
    for (int i = 0; i < ids; ++i)
        text += "<Integer id=\"k" + std::to_string(i) + "\">1</Integer>";
    for (int i = ids - 1; i >= 0; --i)
        text += "<Integer id=\"k" + std::to_string(i) + "\">2</Integer>";
    return text + "</Level></root>";
}

// Markup that the bounds' count would take for one comment while the parser
// reads what follows it: after a character reference that the parser reads
// up to the next ";", or a declaration whose quoted value holds "<!--".
std::string HiddenBehindAReference(const std::string& markup)
{
    return "&#x<!--x1;" + markup + "-->";
}

std::string HiddenBehindADeclaration(const std::string& markup)
{
    return "<?xml version='><!--' ?>" + markup + "-->";
}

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
        double maxCpuSeconds = kMaxCpuSeconds;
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
             },
             kMaxSavedGameCpuSeconds},
        };
    }

    // Reads the file of the kind, which is read when it is within bounds
    // and refused with one line otherwise, within a second or so of
    // processor time, and memory for its bytes, twice its text (the
    // parser's copy grows by doubling) and 8 MB: a few MB for every kind
    // but the saved game, whose largest the game writes costs as much.
    test::WorkCost ExpectReadOrRefusedCheaply(const Kind& kind, bool read)
    {
        log.clear();
        const test::WorkCost cost = test::MeasureWork(kind.read);
        EXPECT_EQ(Refusals(kind.file), read ? 0 : 1);
        EXPECT_LE(cost.cpuSeconds, kind.maxCpuSeconds * test::kSanitizerTimeFactor);
        const double boundsMiB = static_cast<double>(kind.bounds.fileBytes + 2 * kind.bounds.textBytes) / (1 << 20);
        if (test::kMemoryMeasured) {
            EXPECT_LE(cost.peakMiB, boundsMiB + 8);
        }
        return cost;
    }

    std::vector<std::string> log;

private:
    Platform::LogSink m_PreviousSink;
};

} // namespace

// Saved games as Continue reads them: a file the bounds refuse costs little
// and is not loaded; one within them loads in time, repeated ids too.
TEST_F(PlayerFileBoundsTest, HostileSavedGamesAreReadOrRefusedWithinTheirBounds)
{
    const auto players = TwoPlayers();
    const std::string file = players->GetSaveGameFile("Ann", "0");
    CreateDirectories(GetParentFolder(file));
    // Each child is three parts: the element, its id and its text.
    const int repeated = static_cast<int>(PropertyStore::kUntrustedFileParts / 6) - 1;
    struct Case {
        const char* what;
        std::function<std::string()> text;
        bool loads;
    } cases[] = {
        {"one element of 150,000 attributes",
         [] { return "<root><Level id=\"level\"" + Attributes(150000) + "/></root>"; }, false},
        {"8 MB of empty elements", [] { return "<root>" + PiecesOf("<a/>", 8u << 20) + "</root>"; }, false},
        {"8 MB of comments, texts and other markup",
         [] { return "<root>" + PiecesOf("x<!---->x<!>", 8u << 20) + "</root>"; }, false},
        {"8 MB of closing tags after the root, each markup of its own",
         [] { return "<root/>" + PiecesOf("</a>", 8u << 20); }, false},
        {"22 MB of bytes that are not UTF-8, three times as many once mended",
         [] { return "<root><Level id=\"level\" a=\"" + std::string(22u << 20, '\xff') + "\"/></root>"; }, false},
        {"17 MB of text in one value",
         [] { return "<root><Level id=\"level\" a=\"" + std::string(17u << 20, 'x') + "\"/></root>"; }, false},
        {"1 MB of repeated ids in one node",
         [] {
             return "<root><Level id=\"level\">" + PiecesOf("<Integer id=\"a\">1</Integer>", 1u << 20) +
                    "</Level></root>";
         },
         false},
        {"an element of the most attributes, its id one of them",
         [] {
             return "<root><Level id=\"level\"" +
                    Attributes(static_cast<int>(PropertyStore::kUntrustedElementAttributes) - 1) + "/></root>";
         },
         true},
        {"repeated ids up to the bound", [&] { return RepeatedIds(repeated); }, true},
        {"30,000 attributes behind a character reference",
         [] {
             return "<root><Level id=\"level\">" + HiddenBehindAReference("<a" + Attributes(30000) + "/>") +
                    "</Level></root>";
         },
         false},
        {"3 million empty elements behind a declaration's quoted value",
         [] {
             return "<root><Level id=\"level\">" + HiddenBehindADeclaration(PiecesOf("<a/>", 12u << 20)) +
                    "</Level></root>";
         },
         false},
        {"a character reference up to a later \";\"", [] { return "<root a='&#x' b='x1;'/>"; }, false},
        {"a character reference of no digits", [] { return "<root>&#;</root>"; }, false},
        {"a declaration of an unquoted value", [] { return "<?xml version=1.0 ?><root/>"; }, true},
        {"a declaration's value holding a reference up to a later \";\"",
         [] { return "<?xml version='&#x' a='x1;' ?><root/>"; }, false},
        {"a style sheet, and references in a comment", [] { return "<?xml-stylesheet href='a b'?><root><!--&#x--></root>"; },
         true},
        {"a declaration's value holding a \">\"", [] { return "<?XML version='1>' ?><root/>"; }, false},
        {"character references and the declaration as the game writes them",
         [] {
             return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><Level id=\"level\" "
                    "a=\"&#x0A;&#x1F;&#65;&amp;&apos;\">&#x09;&lt;</Level></root>";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        test::WriteEnciphered(file, c.text());
        PropertyStore store;
        bool loaded = false;
        const test::WorkCost cost = test::MeasureWork([&] { loaded = players->LoadSaveGame("Ann", "0", store); });
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(Refusals(file), c.loads ? 0 : 1);
        // A file refused, or read but not as the game writes it, is kept at
        // its next write, not before: one line tells why.
        EXPECT_EQ(log.size(), 1u);
        EXPECT_LE(cost.cpuSeconds, kMaxCpuSeconds * test::kSanitizerTimeFactor);
        if (test::kMemoryMeasured) {
            EXPECT_LE(cost.peakMiB, kMaxPeakMiB);
        }
        if (!c.loads) {
            EXPECT_FALSE(store.HasChildren());
        }
    }

    // Every id once, the later value, in the order they came last.
    PropertyStore store;
    test::WriteEnciphered(file, RepeatedIds(repeated));
    ASSERT_TRUE(players->LoadSaveGame("Ann", "0", store));
    const PropertyList children = store.GetNode("level")->GetChildren();
    ASSERT_EQ(children.Size(), repeated);
    EXPECT_EQ(children[0]->GetId(), "k" + std::to_string(repeated - 1));
    EXPECT_EQ(children[repeated - 1]->GetId(), "k0");
    EXPECT_EQ(store.GetNode("level")->GetString("k7"), "2");
}

// The player list, the current profile and the high scores, as the game
// reads them at every start: a refused file is as a damaged one, the
// others load in time.
TEST_F(PlayerFileBoundsTest, HostileFilesReadAtStartUpAreReadOrRefusedWithinTheirBounds)
{
    const std::string listFile = UserData() + "/players/players.plrs";
    const std::string profile = UserData() + "/players/Ann.plr";
    const std::string scores = UserData() + "/players/scores.xml";
    // Players that the list can be written back with.
    const int manyPlayers = 500;
    struct Case {
        const char* what;
        std::string file;
        std::function<std::string()> text;
        bool loads;
    } cases[] = {
        {"the player list of 200 KB of attributes", listFile,
         [] { return "<root><Players id=\"players\" version=\"1.0\"" + Attributes(20000) + "/></root>"; }, false},
        {"the player list of many players", listFile,
         [&] {
             std::string text =
                 "<root><Players id=\"players\" version=\"1.0\" currentplayer=\"p1\"><Vector id=\"playernames\">";
             for (int i = 0; i < manyPlayers; ++i)
                 text += "<Player name=\"p" + std::to_string(i) + "\"/>";
             return text + "</Vector></Players></root>";
         },
         true},
        {"a profile of 8 MB of empty elements", profile,
         [] {
             return "<root><String id=\"version\">1.0</String><Node id=\"player\">" + PiecesOf("<a/>", 8u << 20) +
                    "</Node></root>";
         },
         false},
        {"the player list nested 60,000 deep behind a declaration's quoted value", listFile,
         [] {
             return "<root><Players id=\"players\" version=\"1.0\">" +
                    HiddenBehindADeclaration(PiecesOf("<a>", 180000)) + "</Players></root>";
         },
         false},
        {"the player list nested 60,000 deep behind a character reference", listFile,
         [] {
             return "<root><Players id=\"players\" version=\"1.0\">" +
                    HiddenBehindAReference(PiecesOf("<a>", 180000)) + "</Players></root>";
         },
         false},
        {"the high scores of 200 KB of attributes", scores,
         [] {
             return "<root><HighScoreTables id=\"highscoretables\" version=\"v1\"" + Attributes(20000) +
                    "/></root>";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        TwoPlayers();
        log.clear();
        test::WriteEnciphered(c.file, c.text());
        const std::string written = test::ReadText(GetStorageFileName(c.file, kStorageEnciphered));
        std::shared_ptr<PlayerManager> players;
        std::shared_ptr<HighScoreManager> highScores;
        const test::WorkCost cost = test::MeasureWork([&] {
            players = std::make_shared<PlayerManager>("1.0", factory);
            players->LoadPlayers();
            Rand random(1);
            highScores = std::make_shared<HighScoreManager>("v1", "", random, factory);
            highScores->Load();
        });
        EXPECT_EQ(Refusals(c.file), c.loads ? 0 : 1);
        const size_t lines = log.size();
        EXPECT_LE(cost.cpuSeconds, kMaxCpuSeconds * test::kSanitizerTimeFactor);
        if (test::kMemoryMeasured) {
            EXPECT_LE(cost.peakMiB, kMaxPeakMiB);
        }
        EXPECT_EQ(players->GetPlayerCount(), c.file != listFile ? 2 : c.loads ? manyPlayers : 0);
        // A refused file is kept at its next write, as a damaged one; one
        // that nothing is written in place of stays whole where it is.
        ASSERT_TRUE(players->SavePlayers());
        ASSERT_TRUE(highScores->Save());
        const std::string stored = GetStorageFileName(c.file, kStorageEnciphered);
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
         "<ScoreTable id=\"t\"><Vector id=\"entries\">" + PiecesOf("<HighScoreEntry/>", 17 * 2 * many) +
             "</Vector></ScoreTable>"},
        {"one table of many rows beyond its limit",
         "<ScoreTable id=\"t\" maxentries=\"10\"><Vector id=\"entries\">" +
             PiecesOf("<HighScoreEntry/>", 17 * 2 * many) + "</Vector></ScoreTable>"},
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

// The player list takes a player only by a name of at most 16 characters,
// counted as the game's text counts them (each stray byte one), as the
// game's name input takes it: a player it takes can save and
// continue his game, whatever bytes his name holds.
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
        {std::string(17, '\x80'), false},
        {std::string(64, '\x80'), false},
        {std::string(300, 'A'), false},
        {std::string(1u << 20, 'B'), false},
    };
    for (const auto& c : cases) {
        const std::string& name = c.name;
        SCOPED_TRACE(name.substr(0, 8) + "... of " + std::to_string(name.size()) + " bytes");
        DeleteFolderContents(UserData());
        PropertyStore list;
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
// byte over its size, are each read or refused within a second or so of
// processor time and 64 MB.
TEST_F(PlayerFileBoundsTest, EachKindOfPlayerFileIsReadOrRefusedAtTheEdgesOfItsBounds)
{
    enum Shape { kBlanks, kReferences, kNotUtf8 };
    // A file of that many bytes: one value of the shape's bytes.
    const std::string head = "<root><Node id=\"n\" v=\"";
    const std::string tail = "\"/></root>";
    const size_t markup = head.size() + tail.size();
    const auto shaped = [&](Shape shape, size_t bytes) {
        const size_t fill = bytes - markup;
        std::string text = head;
        text.reserve(bytes);
        if (shape == kReferences)
            text += PiecesOf("&quot;", fill / 6 * 6) + std::string(fill % 6, ' ');
        else
            text += std::string(fill, ' ');
        if (shape == kNotUtf8)
            text.back() = '\xff';
        return text + tail;
    };
    for (const Kind& kind : Kinds()) {
        DeleteFolderContents(UserData());
        TwoPlayers();
        CreateDirectories(GetParentFolder(kind.file));
        const size_t fileBytes = kind.bounds.fileBytes;
        const size_t textBytes = kind.bounds.textBytes;
        // The largest file of each shape whose text is within its bound
        // (every "&quot;" keeps one byte of six; the byte that is not UTF-8
        // is kept as three).
        const struct {
            const char* what;
            Shape shape;
            size_t largest;
        } shapes[] = {
            {"blanks", kBlanks, std::min(fileBytes, textBytes)},
            {"references", kReferences, std::min(fileBytes, 6 * textBytes - 5 * markup)},
            {"a byte not UTF-8", kNotUtf8, std::min(fileBytes, textBytes - 2)},
        };
        for (const auto& shape : shapes)
            for (const size_t bytes : {shape.largest, shape.largest + 1}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + shape.what + ", " + std::to_string(bytes) + " bytes");
                test::WriteEnciphered(kind.file, shaped(shape.shape, bytes));
                ExpectReadOrRefusedCheaply(kind, bytes == shape.largest);
            }
        SCOPED_TRACE(std::string(kind.what) + ", a byte over its size");
        test::WriteEnciphered(kind.file, "<root/>");
        // Sparse: the file takes no room on the disk.
        ASSERT_EQ(truncate(GetStorageFileName(kind.file, kStorageEnciphered).c_str(),
                           static_cast<off_t>(fileBytes + 1)),
                  0);
        const test::WorkCost cost = ExpectReadOrRefusedCheaply(kind, false);
        EXPECT_LE(cost.cpuSeconds, 0.1 * test::kSanitizerTimeFactor);
        if (test::kMemoryMeasured) {
            EXPECT_LE(cost.peakMiB, 8);
        }
    }
}

// Ids that share one hash under the standard library's string hash, as
// many as each kind of player file holds within its bounds, in one node:
// each file is read within a second or so, as one of ordinary ids is.
TEST_F(PlayerFileBoundsTest, IdsThatCollideInTheStandardHashAreReadInTimeAsEachKindOfFile)
{
    // Each child two parts: its element and its id.
    const std::vector<std::string> ids = test::CollidingIds(PropertyStore::kUntrustedFileParts / 2 - 10);
    const std::hash<std::string> standardHash;
    for (const std::string& id : ids)
        ASSERT_EQ(standardHash(id), standardHash(ids[0]));
    for (const Kind& kind : Kinds()) {
        DeleteFolderContents(UserData());
        TwoPlayers();
        CreateDirectories(GetParentFolder(kind.file));
        std::string text = "<root><Node id=\"n\">";
        const std::string end = "</Node></root>";
        size_t children = 0;
        for (const std::string& id : ids) {
            const std::string child = "<a id=\"" + test::XmlAttributeText(id) + "\"/>";
            if (text.size() + child.size() + end.size() > kind.bounds.fileBytes)
                break;
            text += child;
            ++children;
        }
        SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(children) + " ids");
        test::WriteEnciphered(kind.file, text + end);
        ExpectReadOrRefusedCheaply(kind, true);
    }
}
