/*
 * Tests how a TarnwoodPlayer profile and a TarnwoodScoreEntry row are saved to property nodes and
 * read back, and how PlayerManager saves and rereads a whole player list. Most checks pass the
 * object through ThroughXml, which saves it, writes the store as XML text and parses that text
 * again, so they cover the text form and not only the nodes in memory. ParseProfile builds a node
 * from hand-written XML instead, so tests can feed empty, damaged or out-of-range values and check
 * which defaults survive. The list test writes an enciphered file under PersistenceTest's
 * user-data folder and needs the TarnwoodPlayer factory registered first, as its SetUp does.
 */
#include "engine/core/base/FileUtils.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/OnlineHighScore.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "game/TarnwoodPlayer.h"
#include "tests/script/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace Ov2;

namespace {

// Copies the engine list into a std::vector so that EXPECT_EQ can compare it with a literal and
// print both sides on failure.
std::vector<int32_t> ToStd(const OvVector<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

// Writes the object into a store, through XML text and back; the node that
// comes back under "player".
template <class T>
std::shared_ptr<PropertyNode> ThroughXml(const T& object)
{
    PropertyStore store;
    // The node is added with an empty type string; SaveToProperties is expected to set the type,
    // which the round-trip test checks as "TarnwoodPlayer".
    object.SaveToProperties(*store.AddNode("player", std::string()));
    PropertyStore reread;
    // EXPECT rather than ASSERT because this helper returns a value; on a parse failure the XML is
    // printed, and callers that need the node check it with ASSERT_TRUE.
    EXPECT_TRUE(PropertyStore::LoadText(reread, store.ToXml())) << store.ToXml();
    return reread.GetNode("player");
}

std::shared_ptr<PropertyNode> ParseProfile(const std::string& xml)
{
    auto store = std::make_shared<PropertyStore>();
    // The fragment is wrapped in a <profile> root so that it becomes a child whose id "player"
    // GetNode can find.
    EXPECT_TRUE(PropertyStore::LoadText(*store, "<profile>" + xml + "</profile>")) << xml;
    return store->GetNode("player");
}

} // namespace

TEST(TarnwoodPlayer, RoundTripKeepsListsInOrder)
{
    TarnwoodPlayer player("ANNA");
    // Duplicates are added on purpose: the test expects 7, 3, 7 kept in the don't-show list but
    // the repeated 9 dropped from the never-show list.
    for (int hint : {7, 3, 7})
        player.AddDontShowHint(hint);
    for (int hint : {9, 2, 9})
        player.AddNeverShowHint(hint);
    player.m_StoryId = 4;
    // Set only to show that it is not saved: the reloaded player has it false.
    player.m_ResumeRequested = true;

    PropertyNode saved("player", std::string());
    player.SaveToProperties(saved);
    EXPECT_EQ(saved.GetType(), "TarnwoodPlayer");
    // The saved node must hold exactly these five children in this order; the resume flag is not
    // among them.
    const char* order[] = {"name", "show_hints", "dont_show_hints", "never_show_hints", "story_id"};
    ASSERT_EQ(saved.GetChildren().Size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(saved.GetChildren()[i]->GetId(), order[i]);
    // show_hints is expected as a String value, the same form that ShowHintsValues feeds back as
    // attribute text.
    EXPECT_EQ(saved.GetValue("show_hints")->GetType(), "String");

    const std::shared_ptr<PropertyNode> node = ThroughXml(player);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetType(), "TarnwoodPlayer");

    TarnwoodPlayer loaded;
    loaded.SetupFromProperties(node.get());
    EXPECT_EQ(loaded.GetName(), "ANNA");
    EXPECT_EQ(ToStd(loaded.m_DontShowHints), (std::vector<int32_t>{7, 3, 7}));
    EXPECT_EQ(ToStd(loaded.m_NeverShowHints), (std::vector<int32_t>{9, 2}));
    EXPECT_TRUE(loaded.m_ShowHints);
    EXPECT_EQ(loaded.m_StoryId, 4);
    EXPECT_FALSE(loaded.m_ResumeRequested);
    // IsHintNew is expected to be false for an id in either list and true for an id in neither.
    EXPECT_FALSE(loaded.IsHintNew(3));
    EXPECT_FALSE(loaded.IsHintNew(2));
    EXPECT_TRUE(loaded.IsHintNew(5));
}

TEST(TarnwoodPlayer, HintsSwitchOffAtTheTwentyNinthEntry)
{
    struct Case {
        int dontShow, neverShow;
        bool showHints;
    } cases[] = {{20, 9, false}, {20, 8, true}, {0, 29, false}, {29, 0, false}};
    for (const Case& c : cases) {
        TarnwoodPlayer player;
        for (int i = 0; i < c.dontShow; ++i)
            player.AddDontShowHint(1);  // duplicates count
        for (int i = 0; i < c.neverShow; ++i)
            player.AddNeverShowHint(100 + i);
        EXPECT_EQ(player.m_ShowHints, c.showHints) << c.dontShow << "+" << c.neverShow;
    }
    // Forty adds of the same id would pass the threshold if each counted; the expectations show
    // that only distinct never-show ids count toward it.
    TarnwoodPlayer player;
    for (int i = 0; i < 40; ++i)
        player.AddNeverShowHint(5);  // one entry only
    EXPECT_TRUE(player.m_ShowHints);
    EXPECT_EQ(player.m_NeverShowHints.Size(), 1);
}

TEST(TarnwoodPlayer, ShowHintsValues)
{
    struct Case {
        const char* xml;
        bool showHints;
    } cases[] = {
        {"<TarnwoodPlayer id=\"player\" name=\"A\"/>", true},
        {"<TarnwoodPlayer id=\"player\" name=\"A\" show_hints=\"\"/>", false},
        {"<TarnwoodPlayer id=\"player\" name=\"A\" show_hints=\"false\"/>", false},
        {"<TarnwoodPlayer id=\"player\" name=\"A\" show_hints=\"no\"/>", true},
    };
    // An absent attribute and "no" are expected to leave hints on, while an empty value and
    // "false" switch them off.
    for (const Case& c : cases) {
        TarnwoodPlayer player;
        player.SetupFromProperties(ParseProfile(c.xml).get());
        EXPECT_EQ(player.m_ShowHints, c.showHints) << c.xml;
    }
}

TEST(TarnwoodPlayer, DamagedProfileKeepsDefaultsForWhatItCannotRead)
{
    TarnwoodPlayer player;
    // In dont_show_hints the text x, the nested Node and the value past 32 bits are expected to be
    // skipped while 4 and 6 are kept; never_show_hints given as one Integer rather than a Vector
    // is ignored, and story_id "two" falls back to 0.
    player.SetupFromProperties(ParseProfile("<TarnwoodPlayer id=\"player\" name=\"BEN\" story_id=\"two\">"
                                            "<Vector id=\"dont_show_hints\"><Integer>4</Integer>"
                                            "<Integer>x</Integer><Node id=\"n\"/><Integer>99999999999</Integer>"
                                            "<Integer>6</Integer></Vector>"
                                            "<Integer id=\"never_show_hints\">3</Integer>"
                                            "</TarnwoodPlayer>")
                                   .get());
    EXPECT_EQ(player.GetName(), "BEN");
    EXPECT_EQ(ToStd(player.m_DontShowHints), (std::vector<int32_t>{4, 6}));
    EXPECT_TRUE(player.m_NeverShowHints.IsEmpty());
    EXPECT_EQ(player.m_StoryId, 0);
    EXPECT_TRUE(player.m_ShowHints);

    TarnwoodPlayer fromNull;
    // A null node is accepted and leaves the default, empty name.
    fromNull.SetupFromProperties(nullptr);
    EXPECT_EQ(fromNull.GetName(), "");
}

// The numbers of the player list: a story of the level list and hint ids,
// each a whole int of the range the game writes, or the default.
TEST(TarnwoodPlayer, HostileNumbersKeepTheDefaultsAndSaveInRange)
{
    // Each text is used for story_id and for one entry in both hint lists. Story ids below 0 fall
    // back to 0 while hint ids keep any whole int32, INT32_MIN and -1 included; text past the
    // int32 range, and non-finite, exponent, hex or empty forms, give the default and an empty
    // list.
    struct Case {
        const char* text;
        int32_t story;
        std::vector<int32_t> hints;
    } cases[] = {
        {"2147483647", 2147483647, {2147483647}},
        {"-2147483648", 0, {INT32_MIN}},
        {"-1", 0, {-1}},
        {"-0", 0, {0}},
        {"2147483648", 0, {}},
        {"99999999999999999999", 0, {}},
        {"nan", 0, {}},
        {"inf", 0, {}},
        {"-inf", 0, {}},
        {"1e300", 0, {}},
        {"1e-300", 0, {}},
        {"0x7fffffff", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        TarnwoodPlayer player;
        player.SetupFromProperties(ParseProfile("<TarnwoodPlayer id=\"player\" name=\"A\" story_id=\"" + text +
                                                "\"><Vector id=\"dont_show_hints\"><Integer>" + text +
                                                "</Integer></Vector><Vector id=\"never_show_hints\"><Integer>" +
                                                text + "</Integer></Vector></TarnwoodPlayer>")
                                       .get());
        EXPECT_EQ(player.m_StoryId, c.story) << text;
        EXPECT_EQ(ToStd(player.m_DontShowHints), c.hints) << text;
        EXPECT_EQ(ToStd(player.m_NeverShowHints), c.hints) << text;

        // What the next save writes reads back the same.
        TarnwoodPlayer again;
        again.SetupFromProperties(ThroughXml(player).get());
        EXPECT_EQ(again.m_StoryId, c.story) << text;
        EXPECT_EQ(ToStd(again.m_DontShowHints), c.hints) << text;
    }
}

TEST(TarnwoodScoreEntry, SavesAndReadsItsExtraText)
{
    TarnwoodScoreEntry row(12, "CARA", 3400, "chapter 2");
    // Set explicitly so that the reload checks the flag comes back false.
    row.SetPrefilled(false);
    const std::shared_ptr<PropertyNode> node = ThroughXml(row);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetType(), "TarnwoodScoreEntry");
    // The extra text is expected under the attribute id "extra", readable with GetString.
    EXPECT_EQ(node->GetString("extra"), "chapter 2");

    TarnwoodScoreEntry loaded;
    loaded.SetupFromProperties(node.get());
    EXPECT_EQ(loaded.GetPlayerName(), "CARA");
    EXPECT_EQ(loaded.GetScore(), 3400);
    EXPECT_FALSE(loaded.IsPrefilled());
    EXPECT_EQ(loaded.GetExtra(), "chapter 2");

    // A row of the engine's own type has no extra text.
    HighScoreEntry plain(0, "DAN", 5);
    TarnwoodScoreEntry fromPlain;
    // The TarnwoodScoreEntry reader is expected to accept a node saved by the base type, taking
    // its player name.
    fromPlain.SetupFromProperties(ThroughXml(plain).get());
    EXPECT_EQ(fromPlain.GetPlayerName(), "DAN");
    EXPECT_EQ(fromPlain.GetExtra(), "");
}

TEST(TarnwoodScoreEntry, RequestCarriesExtraAfterTheEnginePairs)
{
    TarnwoodScoreEntry row(7, "EVA", 10, "a b");
    URLConnection connection;
    connection.SetURL("http://127.0.0.1/score");
    row.WriteRequestParameters(connection);
    // The engine's pairs come first as name, uid and s, then extra is appended, its space
    // percent-encoded as %20.
    EXPECT_EQ(connection.GetURL(), "http://127.0.0.1/score?name=EVA&uid=7&s=10&extra=a%20b");
}

namespace {

class TarnwoodPlayerListTest : public test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        // Registered under the player type name so that PlayerManager can build TarnwoodPlayer
        // objects from the typed elements of the list file.
        factory->RegisterSharedFactory(TarnwoodPlayer::kTypeName, std::make_shared<TarnwoodPlayer::_Factory>());
    }
};

} // namespace

// A player list that the start-up reads, its players in their shortest
// form, is taken only as far as it can be written back (every field of every
// player) within half the bounds of player files: the next start reads the
// same players and the same current one.
TEST_F(TarnwoodPlayerListTest, APlayerListReadAtStartUpIsSavedIntoOneTheNextStartReads)
{
    // The list file sits in the test's user-data folder, where PlayerManager is expected to look
    // for players.plrs.
    const std::string listFile = UserData() + "/players/players.plrs";
    // As many players as the list's bound takes.
    std::string text = "<root><Players id=\"players\" version=\"1.0\" currentplayer=\"p1\"><Vector id=\"playernames\">";
    const std::string end = "</Vector></Players></root>";
    int players = 0;
    // Players p0, p1, ... are appended while the whole text, closing tags included, fits in
    // kPlayerListBounds.fileBytes; players ends as the count added, so if only p0 and p1 fit it is
    // 2.
    for (std::string player = "<TarnwoodPlayer name=\"p0\"/>";
         text.size() + player.size() + end.size() <= PlayerManager::kPlayerListBounds.fileBytes;
         player = "<TarnwoodPlayer name=\"p" + std::to_string(++players) + "\"/>")
        text += player;
    CreateDirectories(GetParentFolder(listFile));
    // Enciphered as a stored list file would be, so the manager reads it through its normal path.
    test::WriteEnciphered(listFile, text + end);

    auto first = std::make_shared<PlayerManager>("1.0", factory);
    first->LoadPlayers();
    ASSERT_GT(first->GetPlayerCount(), 1);
    // Above one, so that the current player p1 was kept; below the number written, so the loader
    // stopped short of the full list.
    ASSERT_LT(first->GetPlayerCount(), players);
    ASSERT_TRUE(first->SavePlayers());

    // A second manager rereads the saved file from disk, as the next start would.
    auto next = std::make_shared<PlayerManager>("1.0", factory);
    next->LoadPlayers();
    EXPECT_EQ(next->GetPlayerCount(), first->GetPlayerCount());
    ASSERT_TRUE(next->GetCurrentPlayer());
    EXPECT_EQ(next->GetCurrentPlayer()->GetName(), "p1");
}
