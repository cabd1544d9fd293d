// The game on the demo data with its player list and high scores written
// again by another program in an order of its own: the start names where
// each is not as the game writes it, the end keeps each whole beside the
// file the game writes, and the next start reads that with no line.
#include "app/AppTestSupport.h"
#include "scenes/SteppedGame.h"
#include "script/PersistenceTestSupport.h"
#include "support/UnreadableFiles.h"
#include "engine/core/base/UserData.h"
#include "engine/script/HighScore.h"
#include "engine/script/PlayerManager.h"

#include <algorithm>
#include <csignal>
#include <iterator>

using namespace Ov2;

namespace {

struct PlayerFilesTest : DemoGameFixture {
    void SetUp() override
    {
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
        DemoGameFixture::SetUp();
    }

    // Runs the steps, then ends the game by a signal as the system does;
    // false when OpenGL is missing.
    bool RunAndEnd(std::vector<std::function<void()>> steps)
    {
        steps.push_back([] { raise(SIGTERM); });
        steps.push_back([] {});
        return RunFromTheMenu(std::move(steps));
    }

    // The log lines of player files not as the game writes them, sorted.
    std::vector<std::string> NotAsWritten() const
    {
        std::vector<std::string> lines;
        std::copy_if(log.begin(), log.end(), std::back_inserter(lines), test::IsRewrittenLine);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// The line of the first table of the score file of that name.
std::string ScoreTableLine(const std::string& scores, const std::string& name)
{
    const size_t start = scores.find("\t\t\t<ScoreTable id=\"" + name + "\"");
    EXPECT_NE(start, std::string::npos) << name;
    return start == std::string::npos ? std::string() : scores.substr(start, scores.find('\n', start) + 1 - start);
}

} // namespace

// A list holding <TarnwoodPlayer story_id="0" name="EVE">, which the game
// writes name first, and scores with the tables "zeta" and "alpha", which
// the game writes in the order of their names.
TEST_F(PlayerFilesTest, TheListAndTheScoresInAnotherOrderAreKeptWhole)
{
    std::string list, scores;
    const bool ran = RunAndEnd({[&] {
                                    PlayAsANewPlayer("EVE");
                                    const std::shared_ptr<HighScoreManager>& tables = game->GetHighScoreManager();
                                    for (const char* name : {"zeta", "alpha"})
                                        tables->GetTables()[name] =
                                            std::make_shared<HighScoreTable>(10, tables->GetUid());
                                    list = game->GetPlayerManager()->GetPlayerListFile();
                                    scores = tables->GetScoreFile();
                                },
                                [] {}, [] {}});
    if (!ran)
        GTEST_SKIP() << "no OpenGL here";
    const std::string ownList = test::ReadDeciphered(list);
    const std::string ownScores = test::ReadDeciphered(scores);
    const std::string alpha = ScoreTableLine(ownScores, "alpha");
    const std::string zeta = ScoreTableLine(ownScores, "zeta");
    const std::string otherList = test::Replaced(ownList, "name=\"EVE\" story_id=\"0\"", "story_id=\"0\" name=\"EVE\"");
    const std::string otherScores = test::Replaced(ownScores, alpha + zeta, zeta + alpha);
    test::WriteEnciphered(list, otherList);
    test::WriteEnciphered(scores, otherScores);
    const std::string listBefore = test::ReadText(list + kEncipheredSuffix);
    const std::string scoresBefore = test::ReadText(scores + kEncipheredSuffix);

    NewGame();
    log.clear();
    bool listed = false;
    ASSERT_TRUE(RunAndEnd({[] {}, [&] { listed = game->GetPlayerManager()->HasPlayer("EVE"); }}));
    EXPECT_TRUE(listed);
    EXPECT_EQ(NotAsWritten(), (std::vector<std::string>{
                                  test::RewrittenLineOf("high-score table", scores, ownScores, otherScores),
                                  test::RewrittenLineOf("player list", list, ownList, otherList)}));
    const std::string folder = GetParentFolder(list);
    EXPECT_EQ(test::KeptAside(folder),
              (std::vector<std::string>{"players.plrs.!.unreadable-1", "scores.xml.!.unreadable-1"}));
    EXPECT_EQ(test::ReadText(list + kEncipheredSuffix + ".unreadable-1"), listBefore);
    EXPECT_EQ(test::ReadText(scores + kEncipheredSuffix + ".unreadable-1"), scoresBefore);
    EXPECT_EQ(test::ReadDeciphered(list), ownList);
    EXPECT_EQ(test::ReadDeciphered(scores), ownScores);

    NewGame();
    log.clear();
    ASSERT_TRUE(RunAndEnd({[] {}, [] {}}));
    EXPECT_TRUE(NotAsWritten().empty());
    EXPECT_EQ(test::KeptAside(folder).size(), 2u);
}
