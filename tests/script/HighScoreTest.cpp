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

    // Writes a score file of version "v1" holding the tables.
    void WriteScores(const std::string& tables) const
    {
        CreateDirectories(UserData() + "/players");
        test::WriteEnciphered(ScoreFile(), "<root><HighScoreTables id=\"highscoretables\" version=\"v1\" uid=\"7\">"
                                           "<Vector id=\"scoretables\">" +
                                               tables + "</Vector></HighScoreTables></root>");
    }

    // The log lines of a score file not as the game writes it, and of what
    // the game left out of it.
    static std::vector<std::string> ScoreLines(const std::vector<std::string>& lines)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if ((test::IsLeftOutLine(line) || test::IsRewrittenLine(line)) &&
                line.find("high-score table '") != std::string::npos)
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
// another class of the game, are left out with one log line and no message
// box, and nothing of them is made.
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
        std::string rows;
        size_t leftOut;
    } cases[] = {
        {"unknown tags", unknown, 2000},
        {"a resource section", "<Section id=\"s\" playername=\"Bob\"><Vector id=\"files\"/></Section>", 1},
        {"a player", "<Player name=\"Bob\" playername=\"Bob\"/>", 1},
        {"a value", "<String>Bob</String>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScores("<ScoreTable id=\"story\"><Vector id=\"entries\">"
                    "<HighScoreEntry playername=\"Ann\" scorevalue=\"5\"/>" +
                    c.rows + "</Vector></ScoreTable>");
        test::BoxCatcher boxes;
        test::LogLines log;
        auto manager = Make();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(sections->made, 0);
        ASSERT_EQ(manager->GetTables().size(), 1u);
        EXPECT_EQ(Names(*manager->GetTables()["story"]), std::vector<std::string>{"Ann"});
        EXPECT_EQ(ScoreLines(log.lines),
                  (std::vector<std::string>{test::RewrittenLine("high-score table", ScoreFile(), 1, 2),
                                            test::LeftOutLine(c.leftOut, "high-score table", ScoreFile())}));
    }
}

// A score file of which anything is left out is kept aside whole before
// the shorter file, which the next start reads whole, is written.
TEST_F(HighScoreTest, AFileReadInPartIsKeptWholeBeforeTheShorterFileIsWritten)
{
    const std::string ann = "<HighScoreEntry playername=\"Ann\" scorevalue=\"5\"/>";
    std::string manyTables;
    for (int i = 0; i < 6000; ++i)
        manyTables += "<ScoreTable id=\"t" + std::to_string(i) + "\"/>";
    const struct {
        const char* what;
        std::string tables;
    } cases[] = {
        {"a row that is no score row", "<ScoreTable id=\"s\"><Vector id=\"entries\">" + ann +
                                           "<Bogus playername=\"Bob\"/></Vector></ScoreTable>"},
        {"a row without a player's name", "<ScoreTable id=\"s\"><Vector id=\"entries\">" + ann +
                                              "<HighScoreEntry scorevalue=\"9\"/></Vector></ScoreTable>"},
        {"rows beyond the table's limit", "<ScoreTable id=\"s\" maxentries=\"1\"><Vector id=\"entries\">" +
                                              ann + ann + "</Vector></ScoreTable>"},
        {"a table named twice", "<ScoreTable id=\"s\"/><ScoreTable id=\"s\"/>"},
        {"more tables than the file as written has room for", manyTables},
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

// Anything of the score file that the game does not take, wherever it
// stands, is counted in one log line, and the whole file is kept before the
// file is written without it; the next start reads the file whole.
TEST_F(HighScoreTest, WhatTheScoresDoNotTakeIsCountedAndKeptWhole)
{
    const std::string table =
        "<ScoreTable id=\"story\" maxentries=\"5\"><Vector id=\"entries\">"
        "<HighScoreEntry playername=\"Ann\" scorevalue=\"900\" isprefilledscore=\"false\"/></Vector></ScoreTable>";
    const auto file = [](const std::string& frame, const std::string& tables) {
        return "<HighScoreTables id=\"highscoretables\" version=\"v1\" uid=\"7\"" + frame +
               "<Vector id=\"scoretables\">" + tables + "</Vector></HighScoreTables>";
    };
    const struct {
        const char* what;
        std::string text;
        size_t leftOut;
    } cases[] = {
        {"the file's node twice", "<root>" + file(">", "<ScoreTable id=\"old\"/>") + file(">", table) + "</root>", 0},
        {"the tables twice",
         "<root>" + file("><Vector id=\"scoretables\"><ScoreTable id=\"old\"/></Vector>", table) + "</root>", 0},
        {"a node beside the tables", "<root><Bogus id=\"x\"/>" + file(">", table) + "</root>", 1},
        {"a node in the file's node", "<root>" + file("><Bogus id=\"x\"/>", table) + "</root>", 1},
        {"a value in the file's node", "<root>" + file(" colour=\"red\">", table) + "</root>", 1},
        {"nodes among the tables that are no tables",
         "<root>" + file(">", table + "<Bogus id=\"a\"/><Node id=\"b\"/><Player id=\"c\"/>") + "</root>", 3},
        {"a value in a table",
         "<root>" + file(">", "<ScoreTable id=\"s\" colour=\"red\"/>" + table) + "</root>", 1},
        {"a node in a table", "<root>" + file(">", "<ScoreTable id=\"s\"><Bogus/></ScoreTable>" + table) + "</root>",
         1},
        {"a node in a row",
         "<root>" +
             file(">", "<ScoreTable id=\"s\"><Vector id=\"entries\"><HighScoreEntry playername=\"Bob\" "
                       "scorevalue=\"1\" isprefilledscore=\"true\"><Bogus/></HighScoreEntry></Vector></ScoreTable>" +
                           table) +
             "</root>",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        CreateDirectories(UserData() + "/players");
        test::WriteEnciphered(ScoreFile(), c.text);
        const std::string before = test::ReadText(ScoreFile() + ".!");
        test::LogLines log;
        auto manager = Make();
        ASSERT_TRUE(manager->GetTables().count("story"));
        EXPECT_EQ(Names(*manager->GetTables()["story"]), std::vector<std::string>{"Ann"});
        std::vector<std::string> lines{test::RewrittenLine("high-score table", ScoreFile(), 1, 2)};
        if (c.leftOut)
            lines.push_back(test::LeftOutLine(c.leftOut, "high-score table", ScoreFile()));
        EXPECT_EQ(ScoreLines(log.lines), lines);
        EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"scores.xml.!.unreadable-1"});
        EXPECT_EQ(test::ReadText(ScoreFile() + ".!.unreadable-1"), before);

        test::LogLines next;
        EXPECT_EQ(Make()->GetTables().size(), manager->GetTables().size());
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
