#include "engine/script/HighScore.h"

#include "engine/core/base/Rand.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/script/OnlineHighScore.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"

#include "PersistenceTestSupport.h"
#include "ScriptTestSupport.h"
#include "support/CountingFactory.h"
#include "support/LogLines.h"
#include "support/UnreadableFiles.h"

#include <algorithm>
#include <climits>

using namespace Ov2;

namespace {

std::shared_ptr<HighScoreEntry> Row(const std::string& name, int score, int place = -1)
{
    auto row = std::make_shared<HighScoreEntry>(7, name, score);
    row->SetPlace(place);
    return row;
}

std::vector<std::string> Names(const HighScoreTable& table)
{
    std::vector<std::string> names;
    for (const auto& row : table.GetEntries())
        names.push_back(row->GetPlayerName());
    return names;
}

class HighScoreTest : public test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    }

    std::shared_ptr<HighScoreManager> Make(const std::string& version = "v1", int seed = 1)
    {
        Rand random(seed);
        auto manager = std::make_shared<HighScoreManager>(version, "tarnwood", random, factory);
        manager->Load();
        return manager;
    }

    std::string ScoreFile() const { return UserData() + "/players/scores.xml"; }

    // A row of Ann's as the game writes it.
    static constexpr const char* kAnnRow =
        "<HighScoreEntry scorevalue=\"5\" playername=\"Ann\" isprefilledscore=\"true\" />";

    // A table of the installation 7 as the game writes it into a score
    // file, holding the rows, one a line.
    static std::string Table(const std::string& id, int maxEntries, const std::vector<std::string>& rows)
    {
        std::string text = "\t\t\t<ScoreTable id=\"" + id + "\" maxentries=\"" + std::to_string(maxEntries) +
                           "\" lastscore=\"-1\" uid=\"7\"";
        if (rows.empty())
            return text + " />\r\n";
        text += ">\r\n\t\t\t\t<Vector id=\"entries\">\r\n";
        for (const std::string& row : rows)
            text += "\t\t\t\t\t" + row + "\r\n";
        return text + "\t\t\t\t</Vector>\r\n\t\t\t</ScoreTable>\r\n";
    }

    // Writes a score file of version "v1" and the installation 7 as the
    // game writes it, holding the tables' lines.
    void WriteScores(const std::string& tables) const
    {
        CreateDirectories(UserData() + "/players");
        test::WriteEnciphered(ScoreFile(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n"
                                           "\t<HighScoreTables id=\"highscoretables\" version=\"v1\" uid=\"7\">\r\n"
                                           "\t\t<Vector id=\"scoretables\">\r\n" +
                                               tables + "\t\t</Vector>\r\n\t</HighScoreTables>\r\n</root>\r\n");
    }

    // The log lines of a score file not as the game writes it.
    static std::vector<std::string> ScoreLines(const std::vector<std::string>& lines)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (test::IsRewrittenLine(line) && line.find("high-score table '") != std::string::npos)
                found.push_back(line);
        return found;
    }
};

} // namespace

TEST(HighScoreTable, InsertKeepsTheBestFirstWithinTheLimit)
{
    HighScoreTable table(3, 1);
    EXPECT_EQ(table.Insert(Row("a", 50)), 0);
    EXPECT_EQ(table.GetLastScore(), 0);
    EXPECT_EQ(table.Insert(Row("b", 70)), 0);
    EXPECT_EQ(table.Insert(Row("c", 50)), 1); // before the row of equal score
    EXPECT_EQ(Names(table), (std::vector<std::string>{"b", "c", "a"}));

    // Full: a row below all is refused and the table stays as it was.
    EXPECT_EQ(table.Insert(Row("d", 10)), -1);
    EXPECT_EQ(table.GetLastScore(), -1);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"b", "c", "a"}));

    // A better row pushes the last one out.
    EXPECT_EQ(table.Insert(Row("e", 60)), 1);
    EXPECT_EQ(table.GetLastScore(), 1);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"b", "e", "c"}));
    EXPECT_EQ(table.Insert(nullptr), -1);

    for (int limit : {0, -1}) {
        HighScoreTable open(limit, 1);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(open.Insert(Row("x", -i)), i);
        EXPECT_EQ(open.GetEntries().Size(), 30);
    }

    // Extreme scores compare without overflow.
    HighScoreTable extremes(5, 1);
    extremes.Insert(Row("low", INT_MIN));
    EXPECT_EQ(extremes.Insert(Row("high", INT_MAX)), 0);
}

TEST(HighScoreTable, RowsWithAPlaceRankByPlace)
{
    HighScoreTable table(10, 0);
    table.Insert(Row("third", 10, 3));
    EXPECT_EQ(table.Insert(Row("first", 1, 1)), 0);
    EXPECT_EQ(table.Insert(Row("second", 99, 2)), 1);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(HighScoreEntry, SetUpFromDataAndScripts)
{
    PropertyNode saved("", "HighScoreEntry");
    saved.AddValue(PropertyValue::FromString("playername", "Ann", true));
    saved.AddValue(PropertyValue::FromString("scorevalue", "0x10", true));
    saved.AddValue(PropertyValue::FromString("isprefilledscore", "false", true));
    HighScoreEntry local;
    local.SetupFromProperties(&saved);
    EXPECT_EQ(local.GetPlayerName(), "Ann");
    EXPECT_EQ(local.GetScore(), 16);
    EXPECT_FALSE(local.IsPrefilled());

    PropertyNode online("", "HighScoreEntry");
    online.AddValue(PropertyValue::FromString("uid", "42", true));
    online.AddValue(PropertyValue::FromString("name", "Bob", true));
    HighScoreEntry remote;
    remote.SetupFromProperties(&online); // "score" missing: keeps its default
    EXPECT_EQ(remote.GetUid(), 42);
    EXPECT_EQ(remote.GetPlayerName(), "Bob");
    EXPECT_EQ(remote.GetScore(), 0);
    remote.SetupFromProperties(nullptr);

    PropertyNode written("", "");
    local.SaveToProperties(written);
    EXPECT_EQ(written.GetType(), "HighScoreEntry");
    EXPECT_EQ(written.GetString("scorevalue"), "16");
    EXPECT_EQ(written.GetString("playername"), "Ann");
    EXPECT_EQ(written.GetString("isprefilledscore"), "false");
    EXPECT_FALSE(written.HasChild("uid"));

    auto lua = std::make_shared<LuaState>();
    HighScoreEntry fromLua;
    fromLua.SetupFromLua(lua->DoString("return { uid = 5.9, name = 'Cy', score = 12 }"));
    EXPECT_EQ(fromLua.GetUid(), 5);
    EXPECT_EQ(fromLua.GetPlayerName(), "Cy");
    EXPECT_EQ(fromLua.GetScore(), 12);
    HighScoreEntry savedLua;
    savedLua.SetupFromLua(lua->DoString("return { uid = 'x', playername = 'Di', scorevalue = 3, isprefilledscore = false }"));
    EXPECT_EQ(savedLua.GetUid(), 0);
    EXPECT_EQ(savedLua.GetPlayerName(), "Di");
    EXPECT_EQ(savedLua.GetScore(), 3);
    EXPECT_FALSE(savedLua.IsPrefilled());

    URLConnection connection;
    local.WriteRequestParameters(connection);
    EXPECT_EQ(connection.GetURL(), "http:///?name=Ann&uid=0&s=16");
}

TEST_F(HighScoreTest, IsCurrentPlayerNeedsTheNameAndThisInstallation)
{
    PlayerManager players("1", factory);
    HighScoreEntry row(9, "Ann", 5);
    EXPECT_FALSE(row.IsCurrentPlayer(nullptr, 9));
    EXPECT_FALSE(row.IsCurrentPlayer(&players, 9));
    auto ann = std::make_shared<Player>("Ann");
    players.GetPlayers().PushBack(ann);
    EXPECT_FALSE(row.IsCurrentPlayer(&players, 9)); // no current player
    players.SetCurrentPlayerDirect(ann);
    EXPECT_TRUE(row.IsCurrentPlayer(&players, 9));
    EXPECT_FALSE(row.IsCurrentPlayer(&players, 10)); // made elsewhere
    ann->SetName("ann");
    EXPECT_FALSE(row.IsCurrentPlayer(&players, 9));
}

TEST_F(HighScoreTest, TablesAndTheUidRoundTripInEveryDefaultStorageMode)
{
    for (int mode : {0, 2, 4, 6}) {
        SCOPED_TRACE(mode);
        SetDefaultStorageMode(mode);
        DeleteFolderContents(UserData());

        auto first = Make("v1", mode + 1);
        EXPECT_FALSE(Exists(ScoreFile() + ".!")); // nothing to replace yet
        auto table = std::make_shared<HighScoreTable>(10, first->GetUid());
        table->Insert(std::make_shared<HighScoreEntry>(first->GetUid(), "Ann", 300));
        auto own = std::make_shared<HighScoreEntry>(first->GetUid(), "Bob", 200);
        own->SetPrefilled(false);
        table->Insert(own);
        first->GetTables()["story"] = table;
        first->GetTables()["empty"] = std::make_shared<HighScoreTable>(5, first->GetUid());
        EXPECT_EQ(table->GetLastScore(), 1);
        ASSERT_TRUE(first->Save());
        ASSERT_TRUE(Exists(ScoreFile() + ".!"));
        EXPECT_FALSE(Exists(ScoreFile()));

        auto second = Make("v1", 1000);
        EXPECT_EQ(second->GetUid(), first->GetUid());
        ASSERT_EQ(second->GetTables().size(), 2u);
        std::shared_ptr<HighScoreTable> back = second->GetTables()["story"];
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetLastScore(), -1); // reset on every start
        EXPECT_EQ(back->GetMaxEntries(), 10);
        EXPECT_EQ(back->GetUid(), first->GetUid());
        ASSERT_EQ(back->GetEntries().Size(), 2);
        EXPECT_EQ(back->GetEntries()[0]->GetPlayerName(), "Ann");
        EXPECT_EQ(back->GetEntries()[1]->GetScore(), 200);
        EXPECT_FALSE(back->GetEntries()[1]->IsPrefilled());
        EXPECT_TRUE(back->GetEntries()[0]->IsPrefilled());
        // Local rows read back belong to this installation.
        EXPECT_EQ(back->GetEntries()[1]->GetUid(), first->GetUid());
        EXPECT_EQ(second->GetTables()["empty"]->GetEntries().Size(), 0);
    }
}

TEST_F(HighScoreTest, TheUidIsRandomUntilAFileIsRead)
{
    Rand a(1), b(2);
    HighScoreManager first("v1", "", a, factory);
    HighScoreManager second("v1", "", b, factory);
    EXPECT_NE(first.GetUid(), second.GetUid());
    EXPECT_GE(first.GetUid(), 0);
    // A missing file leaves everything as it was and writes nothing.
    first.Load();
    EXPECT_TRUE(first.GetTables().empty());
    EXPECT_FALSE(Exists(ScoreFile() + ".!"));
}

TEST_F(HighScoreTest, AFileOfAnotherVersionOrDamagedIsReplacedSafely)
{
    auto old = Make("v0", 3);
    old->GetTables()["story"] = std::make_shared<HighScoreTable>(10, old->GetUid());
    old->GetTables()["story"]->Insert(std::make_shared<HighScoreEntry>(1, "Ann", 5));
    ASSERT_TRUE(old->Save());

    auto current = Make("v1", 4);
    EXPECT_TRUE(current->GetTables().empty());
    EXPECT_NE(current->GetUid(), old->GetUid());
    // The file was kept aside, then replaced at once by the current (empty)
    // tables.
    EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"scores.xml.!.unreadable-1"});
    std::shared_ptr<PropertyStore> stored = ReadStored(ScoreFile());
    ASSERT_TRUE(stored && stored->GetNode("highscoretables"));
    EXPECT_EQ(stored->GetNode("highscoretables")->GetString("version"), "v1");
    EXPECT_EQ(stored->GetNode("highscoretables")->GetVector("scoretables")->GetCount(), 0);

    struct Case {
        const char* name;
        std::function<void(PropertyStore&)> build;
        size_t tables;
    };
    const std::vector<Case> cases = {
        {"no tables node", [](PropertyStore& s) { s.AddNode("other", "Other"); }, 0},
        {"no version",
         [](PropertyStore& s) { s.AddNode("highscoretables", "HighScoreTables")->AddVector("scoretables"); }, 0},
        {"version as a node",
         [](PropertyStore& s) { s.AddNode("highscoretables", "HighScoreTables")->AddNode("version", "X"); }, 0},
        {"rows without values, of unknown types and not nodes",
         [](PropertyStore& s) {
             auto root = s.AddNode("highscoretables", "HighScoreTables");
             root->AddValue(PropertyValue::FromString("version", "v1", true));
             root->AddValue(PropertyValue::FromString("uid", "junk", true));
             auto tables = root->AddVector("scoretables");
             auto table = tables->AddNode("story", "ScoreTable");
             auto entries = table->AddVector("entries");
             entries->AddNode("", "HighScoreEntry");
             entries->AddNode("", "Mystery");
             entries->AddBool(true);
             tables->AddBool(false);
             tables->AddNode("bare", "ScoreTable");
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::BoxCatcher boxes;
        PropertyStore store;
        c.build(store);
        WriteStored(store, ScoreFile());
        auto manager = Make("v1", 5);
        EXPECT_EQ(manager->GetTables().size(), c.tables);
        for (const auto& table : manager->GetTables())
            for (const auto& row : table.second->GetEntries())
                EXPECT_EQ(row->GetScore(), 0);
        EXPECT_TRUE(ReadStored(ScoreFile())); // rewritten well-formed
    }

    // Bytes that are not an enciphered XML file: nothing read or written,
    // the file stays as it is until the next save keeps it beside the new
    // one.
    DeleteFolderContents(UserData() + "/players");
    CreateDirectories(UserData() + "/players");
    test::WriteText(ScoreFile() + ".!", "garbage");
    auto manager = Make("v1", 6);
    EXPECT_TRUE(manager->GetTables().empty());
    EXPECT_EQ(test::ReadText(ScoreFile() + ".!"), "garbage");
    EXPECT_FALSE(Exists(ScoreFile() + ".!.unreadable-1"));
    ASSERT_TRUE(manager->Save());
    EXPECT_EQ(test::ReadText(ScoreFile() + ".!.unreadable-1"), "garbage");
    EXPECT_TRUE(ReadStored(ScoreFile()));
}

TEST_F(HighScoreTest, ACrashWhileSavingLeavesTheOldScores)
{
    auto manager = Make();
    auto table = std::make_shared<HighScoreTable>(-1, manager->GetUid());
    table->Insert(std::make_shared<HighScoreEntry>(manager->GetUid(), "Ann", 1));
    manager->GetTables()["story"] = table;
    ASSERT_TRUE(manager->Save());
    for (int i = 0; i < 100; ++i)
        table->Insert(std::make_shared<HighScoreEntry>(manager->GetUid(), "Row " + std::to_string(i), i));
    CrashWhileSaving([&] { manager->Save(); });

    auto reloaded = Make();
    ASSERT_EQ(reloaded->GetTables().size(), 1u);
    EXPECT_EQ(reloaded->GetTables()["story"]->GetEntries().Size(), 1);
}

TEST_F(HighScoreTest, TheManifestCommandPicksNameAndVersion)
{
    Rand random(1);
    PropertyNode command("", "Command");
    auto fallback = HighScoreManager::CreateFromCommand(command, "game", "v1", random, factory);
    EXPECT_EQ(fallback->GetOnlineName(), "game");
    EXPECT_EQ(fallback->GetVersion(), "v1");
    command.AddValue(PropertyValue::FromString("online_name", "online", true));
    command.AddValue(PropertyValue::FromString("version", "v2", true));
    auto given = HighScoreManager::CreateFromCommand(command, "game", "v1", random, factory);
    EXPECT_EQ(given->GetOnlineName(), "online");
    EXPECT_EQ(given->GetVersion(), "v2");

    // Requests are listed, not started.
    auto info = given->CreateInfo("http://127.0.0.1:9/score", "Ann", 3);
    auto range = given->CreateRange("127.0.0.1:9/score", 11, 100, std::make_shared<HighScoreEntry::_Factory>());
    EXPECT_EQ(given->GetRequests().Size(), 2);
    EXPECT_FALSE(info->IsRunning());
    EXPECT_FALSE(range->IsFinished());
    EXPECT_EQ(info->GetConnection().GetURL(),
              "http://127.0.0.1:9/score?game=online&mode=0&action=info&name=Ann&uid=3");
    EXPECT_EQ(range->GetConnection().GetURL(),
              "http://127.0.0.1:9/score?game=online&mode=0&action=range&start=11&count=10");
}

// Score tables build score rows only: rows of any other type, unknown or of
// another class of the game, are left out with no message box, and nothing
// of them is made; the file is not as the game writes it from the first of
// them on.
TEST_F(HighScoreTest, RowsOfOtherKindsAreLeftOutWithoutAMessageBox)
{
    auto sections = std::make_shared<test::CountingFactory>();
    factory->RegisterSharedFactory("Section", sections);
    factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
    std::string unknown;
    for (int i = 0; i < 2000; ++i)
        unknown += "<Bogus" + std::to_string(i) + " playername=\"X\"/>";
    const struct {
        const char* what;
        std::string row;
    } cases[] = {
        {"unknown tags", unknown},
        {"a resource section", "<Section id=\"s\" playername=\"Bob\"><Vector id=\"files\"/></Section>"},
        {"a player", "<Player name=\"Bob\" playername=\"Bob\"/>"},
        {"a value", "<String>Bob</String>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScores(Table("story", -1, {kAnnRow, c.row}));
        test::BoxCatcher boxes;
        test::LogLines log;
        auto manager = Make();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(sections->made, 0);
        ASSERT_EQ(manager->GetTables().size(), 1u);
        EXPECT_EQ(Names(*manager->GetTables()["story"]), std::vector<std::string>{"Ann"});
        EXPECT_EQ(ScoreLines(log.lines),
                  std::vector<std::string>{test::RewrittenLine("high-score table", ScoreFile(), 8, 5)});
    }
}

// A score file of which anything is left out is kept aside whole before
// the shorter file, which the next start reads whole, is written.
TEST_F(HighScoreTest, AFileReadInPartIsKeptWholeBeforeTheShorterFileIsWritten)
{
    std::string manyTables;
    for (int i = 0; i < 6000; ++i)
        manyTables += "<ScoreTable id=\"t" + std::to_string(i) + "\"/>";
    const struct {
        const char* what;
        std::string tables;
    } cases[] = {
        {"a row that is no score row", Table("s", -1, {kAnnRow, "<Bogus playername=\"Bob\" />"})},
        {"a row without a player's name",
         Table("s", -1, {kAnnRow, "<HighScoreEntry scorevalue=\"9\" isprefilledscore=\"true\" />"})},
        {"rows beyond the table's limit", Table("s", 1, {kAnnRow, kAnnRow})},
        {"a table named twice", Table("s", -1, {}) + Table("s", -1, {})},
        {"more tables than the file as written has room for", "\t\t\t" + manyTables + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        WriteScores(c.tables);
        const std::string before = test::ReadText(ScoreFile() + ".!");
        ASSERT_LE(before.size(), HighScoreManager::kScoreFileBounds.fileBytes);
        auto manager = Make();
        EXPECT_FALSE(manager->GetTables().empty());
        EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"scores.xml.!.unreadable-1"});
        EXPECT_EQ(test::ReadText(ScoreFile() + ".!.unreadable-1"), before);

        test::LogLines log;
        auto next = Make();
        EXPECT_TRUE(ScoreLines(log.lines).empty());
        EXPECT_EQ(next->GetTables().size(), manager->GetTables().size());
        EXPECT_EQ(test::KeptAside(UserData() + "/players").size(), 1u);
    }
}

// Right after the score tables are made, the file the game would write of
// them (their last scores as read) is compared with the file: wherever
// anything of it is not as the game writes it (tables or attributes in an
// order other than the writer's, a part the game does not take, a part
// given twice, another version), one log line names the place where the
// file first differs, and the whole file is kept before the file is
// written again; the next start reads the file whole.
TEST_F(HighScoreTest, AFileNotAsTheGameWritesItIsNamedWhereItDiffersAndKeptWhole)
{
    {
        auto manager = Make();
        for (const char* name : {"alpha", "zeta"}) {
            auto table = std::make_shared<HighScoreTable>(5, manager->GetUid());
            table->Insert(Row("Ann", 900));
            manager->GetTables()[name] = table;
        }
        manager->GetTables()["zeta"]->Insert(Row("Bob", 10));
        ASSERT_TRUE(manager->Save());
    }
    Make();
    // <?xml version="1.0" encoding="utf-8" ?>
    // <root>
    // 	<HighScoreTables id="highscoretables" version="v1" uid="...">
    // 		<Vector id="scoretables">
    // 			<ScoreTable id="alpha" maxentries="5" lastscore="-1" uid="...">
    // 				<Vector id="entries">
    // 					<HighScoreEntry scorevalue="900" playername="Ann" isprefilledscore="true" />
    // 				</Vector>
    // 			</ScoreTable>
    // 			<ScoreTable id="zeta" ...>
    // 				...
    // 			</ScoreTable>
    // 		</Vector>
    // 	</HighScoreTables>
    // </root>
    const std::string own = test::ReadDeciphered(ScoreFile());
    const auto replaced = [&own](const std::string& from, const std::string& to) {
        return test::Replaced(own, from, to);
    };
    const size_t alpha = own.find("\t\t\t<ScoreTable id=\"alpha\"");
    const size_t zeta = own.find("\t\t\t<ScoreTable id=\"zeta\"");
    const size_t tablesEnd = own.find("\n\t\t</Vector>") + 1;
    ASSERT_TRUE(alpha < zeta && zeta < tablesEnd && tablesEnd != 0);
    const std::string alphaTable = own.substr(alpha, zeta - alpha);
    const std::string zetaTable = own.substr(zeta, tablesEnd - zeta);
    // The file's uid as an attribute, " uid=\"...\"".
    const size_t frame = own.find("<HighScoreTables ");
    const size_t uidAt = own.find(" uid=\"", frame);
    const std::string fileUid = own.substr(uidAt, own.find('"', uidAt + 6) + 1 - uidAt);
    const std::string annRow = "<HighScoreEntry scorevalue=\"900\" playername=\"Ann\" isprefilledscore=\"true\" />";
    const struct {
        const char* what;
        std::string text;
        size_t tables;
        // Whether the game takes all it wrote of the file.
        bool whole = true;
    } cases[] = {
        {"the tables in another order", replaced(alphaTable + zetaTable, zetaTable + alphaTable), 2},
        {"the file's attributes in another order",
         replaced(" version=\"v1\"" + fileUid, fileUid + " version=\"v1\""), 2},
        {"a row's attributes in another order",
         replaced("scorevalue=\"900\" playername=\"Ann\"", "playername=\"Ann\" scorevalue=\"900\""), 2},
        {"a value in the file's node", replaced("version=\"v1\"", "version=\"v1\" colour=\"red\""), 2},
        {"a value in a table", replaced("maxentries=\"5\"", "maxentries=\"5\" colour=\"red\""), 2},
        {"a node in a row", replaced(annRow, annRow.substr(0, annRow.size() - 3) + "><Bogus /></HighScoreEntry>"), 2},
        {"a row of the online form", replaced("<HighScoreEntry scorevalue", "<HighScoreEntry uid=\"3\" scorevalue"),
         2, false},
        {"a node in a table", replaced("\t\t\t\t<Vector id=\"entries\">", "\t\t\t\t<Bogus />\r\n\t\t\t\t<Vector id=\"entries\">"),
         2},
        {"nodes among the tables that are no tables",
         replaced(zetaTable, zetaTable + "\t\t\t<Bogus id=\"a\" />\r\n\t\t\t<Player id=\"c\" />\r\n"), 2},
        {"a table named twice", replaced(zetaTable, zetaTable + zetaTable), 2},
        {"the tables twice",
         replaced("\t\t<Vector id=\"scoretables\">", "\t\t<Vector id=\"scoretables\" />\r\n\t\t<Vector id=\"scoretables\">"),
         2},
        {"a node beside the tables", replaced("\t<HighScoreTables", "\t<Bogus id=\"x\" />\r\n\t<HighScoreTables"), 2},
        {"another version", replaced("version=\"v1\"", "version=\"v0\""), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        CreateDirectories(UserData() + "/players");
        test::WriteEnciphered(ScoreFile(), c.text);
        const std::string before = test::ReadText(ScoreFile() + ".!");
        test::LogLines log;
        auto manager = Make();
        EXPECT_EQ(manager->GetTables().size(), c.tables);
        // Load writes the file again at once, as the game writes it.
        const std::string written = test::ReadDeciphered(ScoreFile());
        EXPECT_EQ(ScoreLines(log.lines),
                  std::vector<std::string>{test::RewrittenLineOf("high-score table", ScoreFile(), written, c.text)});
        EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"scores.xml.!.unreadable-1"});
        EXPECT_EQ(test::ReadText(ScoreFile() + ".!.unreadable-1"), before);
        if (c.whole) {
            EXPECT_EQ(written, own);
        }

        test::LogLines next;
        EXPECT_EQ(Make()->GetTables().size(), c.tables);
        EXPECT_TRUE(ScoreLines(next.lines).empty());
    }
}

// A file that cannot hold all the tables the game holds is not written: the
// save fails and the file written before reads back whole.
TEST_F(HighScoreTest, ScoresThatTheFileCannotHoldAreNotWritten)
{
    auto manager = Make();
    auto table = std::make_shared<HighScoreTable>(-1, manager->GetUid());
    for (int i = 0; i < 100; ++i)
        table->Insert(Row("Ann", i));
    manager->GetTables()["story"] = table;
    ASSERT_TRUE(manager->Save());
    const std::string before = test::ReadText(ScoreFile() + ".!");

    auto full = std::make_shared<HighScoreTable>(-1, manager->GetUid());
    for (int i = 0; i < 5000; ++i)
        full->Insert(Row("Bob", i));
    manager->GetTables()["more"] = full;
    test::LogLines log;
    EXPECT_FALSE(manager->Save());
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) {
                                return line.find("scores.xml.!'") != std::string::npos &&
                                       line.find("larger than the game reads back") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(test::ReadText(ScoreFile() + ".!"), before);
    auto next = Make();
    ASSERT_EQ(next->GetTables().size(), 1u);
    EXPECT_EQ(next->GetTables()["story"]->GetEntries().Size(), 100);
}

// A score row's name of bytes that are not UTF-8 reads back as stored and
// the file, as a load writes it (the last score let go), is written back
// as it was. A file that is not the text the game writes in its place
// (markup the parser skips or the tree does not hold, characters the parser
// skips as white space) is read all the same and kept whole before the game
// writes its own, with one log line naming where it first differs.
TEST_F(HighScoreTest, AFileNotAsTheGameWritesItIsReadAndKeptWhole)
{
    {
        auto manager = Make();
        auto table = std::make_shared<HighScoreTable>(-1, manager->GetUid());
        table->Insert(Row("Jos\xe9", 5));
        manager->GetTables()["story"] = table;
        ASSERT_TRUE(manager->Save());
    }
    Make();
    const std::string before = test::ReadText(ScoreFile() + ".!");
    {
        test::LogLines log;
        auto manager = Make();
        ASSERT_EQ(manager->GetTables().size(), 1u);
        EXPECT_EQ(Names(*manager->GetTables()["story"]), std::vector<std::string>{"Jos\xe9"});
        EXPECT_TRUE(ScoreLines(log.lines).empty());
        ASSERT_TRUE(manager->Save());
        EXPECT_EQ(test::ReadText(ScoreFile() + ".!"), before);
    }

    std::string own = before;
    CipherBuffer(&own[0], own.size());
    const auto after = [&own](const std::string& markup, const std::string& added) {
        std::string text = own;
        return text.insert(text.find(markup) + markup.size(), added);
    };
    const struct {
        const char* what;
        std::string text;
        size_t line;
        size_t column;
    } cases[] = {
        {"a comment", after("<root>", "<!-- kept by hand -->"), 2, 7},
        {"a comment holding a reference", after("<root>", "<!-- &#12 -->"), 2, 7},
        {"a style sheet", after("?>\r\n", "<?xml-stylesheet type=\"text/xsl\" href=\"scores.xsl\"?>\r\n"), 2, 2},
        {"U+FEFF after the root's tag", after("<root>", "\xef\xbb\xbf"), 2, 7},
        {"U+FFFE between attributes", after("<HighScoreTables id=\"highscoretables\"", "\xef\xbf\xbe"), 3, 39},
        {"U+FFFF as an element's only text", after("<Vector id=\"scoretables\">", "\xef\xbf\xbf"), 4, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        CipherBuffer(&text[0], text.size());
        DeleteFolderContents(UserData() + "/players");
        CreateDirectories(UserData() + "/players");
        test::WriteText(ScoreFile() + ".!", text);
        test::LogLines log;
        auto manager = Make();
        ASSERT_TRUE(manager->GetTables().count("story"));
        EXPECT_EQ(Names(*manager->GetTables()["story"]), std::vector<std::string>{"Jos\xe9"});
        EXPECT_EQ(ScoreLines(log.lines),
                  std::vector<std::string>{test::RewrittenLine("high-score table", ScoreFile(), c.line, c.column)});
        ASSERT_TRUE(manager->Save());
        EXPECT_EQ(test::ReadText(ScoreFile() + ".!.unreadable-1"), text);
        EXPECT_EQ(test::ReadText(ScoreFile() + ".!"), before);
    }
}
