// Player files that the game cannot read, where the system refuses the ways
// of moving them aside: nothing is written in their place.

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Rand.h"
#include "engine/script/HighScore.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"

#include "PersistenceTestSupport.h"
#include "support/RefusedCalls.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace Ov2;

namespace {

class PlayerFileKeepAsideTest : public test::PersistenceTest {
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
// then a new player and the exit. With renameat2 refused they are kept
// aside by a link and written anew. Where they cannot be moved (links
// refused too and the files too large to copy, or the old name of a link
// made that cannot be removed), every write in their place fails and says
// why, the scores' right after the start too, and their bytes stay whole,
// though the system would allow the write.
TEST_F(PlayerFileKeepAsideTest, AFileThatCannotBeKeptAsideIsNeverWrittenOver)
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
    const std::string heldBack = "the file there could not be read nor moved aside";
    const auto refusing = [](std::vector<long> calls, int error) {
        std::vector<test::RefusedCall> refused;
        for (long call : calls)
            refused.push_back({call, error});
        return refused;
    };
    std::vector<long> renameat2AndLinks = test::LinkCalls();
    renameat2AndLinks.push_back(SYS_renameat2);
    std::vector<long> renameat2AndUnlinks = {SYS_renameat2, SYS_unlinkat};
#ifdef SYS_unlink
    renameat2AndUnlinks.push_back(SYS_unlink);
#endif
    // How the files are made: damaged, damaged and too large to copy, or
    // well-formed of another version.
    enum Made { kDamaged, kTooLargeToCopy, kOtherVersion };
    const struct {
        const char* what;
        std::vector<test::RefusedCall> refused;
        Made made;
        int seen;
    } cases[] = {
        {"renameat2 refused", refusing({SYS_renameat2}, EPERM), kDamaged, kListSaved | kScoresSaved},
        {"renameat2 and links refused, too large to copy", refusing(renameat2AndLinks, EPERM), kTooLargeToCopy,
         kListRefused | kScoresRefused},
        {"renameat2 and unlinks refused, another version", refusing(renameat2AndUnlinks, EPERM), kOtherVersion,
         kListRefused | kScoresRefused | kScoresRefusedAtStart},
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
            EXPECT_EQ(bytesOf(c.made == kDamaged ? stored + ".unreadable-1" : stored), before[i]);
            if (c.made == kTooLargeToCopy) {
                std::error_code missing;
                EXPECT_EQ(std::filesystem::file_size(stored, missing), size);
            }
            if (c.made == kDamaged) {
                EXPECT_NE(ReadStored(files[i]), nullptr);
            }
        }
    }
}
