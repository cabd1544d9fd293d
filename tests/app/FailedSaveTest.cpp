// A write that fails, of every kind of file the game keeps: the save says so,
// the old files stay as they were, and one log line names the file and why.
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/UserData.h"
#include "engine/script/HighScore.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/resource.h>

using namespace Ov2;

namespace {

// A player whose profile holds a value of its own, so that it is written.
class PlayerWithNotes : public AbstractPlayer {
public:
    using AbstractPlayer::AbstractPlayer;

    // The note is written into the node, so changing it changes the bytes of the profile the next
    // save writes.
    void SaveData(PropertyNode& node) const override
    {
        node.AddValue(PropertyValue::FromString("note", note, true));
    }

    std::string note = "first";
};

// Every file below the folders, by path, with its bytes.
std::map<std::string, std::string> FilesIn(const std::vector<std::string>& folders)
{
    // Keying the map by path means comparing two snapshots catches changed contents as well as
    // files added or removed, such as a temporary file left behind.
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().string()] = test::ReadText(entry.path().string());
    return files;
}

TEST(FailedSave, EveryKindOfFileStaysWholeAndTheFailureIsLoggedOnce)
{
    const std::string configHome = std::getenv("XDG_CONFIG_HOME");
    // FilesIn walks this folder with recursive_directory_iterator, which throws when a folder does
    // not exist.
    CreateDirectories(configHome);
    const auto factory = std::make_shared<ObjectFactory>();
    const auto lua = std::make_shared<LuaState>();
    struct Case {
        const char* kind;
        const char* file; // the end of the path the log line names
        // Writes the old files, changes what the next save writes and
        // returns that save.
        std::function<std::function<bool()>()> prepare;
    };
    std::shared_ptr<PlayerManager> players;
    std::shared_ptr<PlayerWithNotes> anna;
    Rand random(7);
    std::unique_ptr<HighScoreManager> scores;
    std::unique_ptr<GameSettings> settings;
    // Rebuilds the manager with ANNA alone and saves it, so the old files exist before the failing
    // save. The profile and saved-game cases make ANNA the current player; the list case does not.
    const auto playersWithAnna = [&](bool current) {
        players = std::make_shared<PlayerManager>("1", factory);
        anna = std::make_shared<PlayerWithNotes>("ANNA");
        players->GetPlayers().PushBack(anna);
        if (current)
            players->SetCurrentPlayerDirect(anna);
        EXPECT_TRUE(players->SavePlayers());
    };
    // Each prepare builds the old state and returns the failing save as a closure. The closures
    // capture players, anna, scores and settings by reference, so they use the objects prepare has
    // just built.
    const Case cases[] = {
        {"player list", "/players/players.plrs.!",
         [&] {
             playersWithAnna(false);
             players->GetPlayers().PushBack(std::make_shared<PlayerWithNotes>("BEN"));
             return [&] { return players->SavePlayers(); };
         }},
        {"profile", "/players/ANNA.plr.!",
         [&] {
             playersWithAnna(true);
             anna->note = "second";
             return [&] { return players->SavePlayer(); };
         }},
        {"saved game", "/savegames/ANNA/0.sav.!",
         [&] {
             playersWithAnna(true);
             PropertyStore first;
             first.AddValue(PropertyValue::FromString("room", "hall", false));
             EXPECT_TRUE(players->SaveSaveGame("ANNA", first, "0"));
             return [&] {
                 PropertyStore second;
                 second.AddValue(PropertyValue::FromString("room", "workshop", false));
                 return players->SaveSaveGame("ANNA", second, "0");
             };
         }},
        {"scores", "/players/scores.xml.!",
         [&] {
             scores = std::make_unique<HighScoreManager>("1", "", random, factory);
             EXPECT_TRUE(scores->Save());
             // The failing save belongs to a newly built manager, not the one that wrote the old
             // scores file.
             scores = std::make_unique<HighScoreManager>("2", "", random, factory);
             return [&] { return scores->Save(); };
         }},
        {"settings", "/Failed Save settings/settings.cfg",
         [&] {
             settings = std::make_unique<GameSettings>(lua, "Failed Save settings");
             EXPECT_TRUE(settings->Save());
             settings->SetMusicVolume(0.25f);
             return [&] { return settings->Save(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string game = std::string("Failed Save ") + c.kind;
        // A separate application name per case keeps the cases' user-data folders apart.
        SetUserDataApplicationName(game);
        const std::vector<std::string> folders{GetUserDataFolder(), configHome};
        // prepare runs before the snapshot, so the files it writes count as the old ones that must
        // stay unchanged.
        const std::function<bool()> save = c.prepare();
        const std::map<std::string, std::string> before = FilesIn(folders);
        ClearLastWriteFailure();
        // The log capture starts after prepare, so lines from its successful saves are not
        // counted.
        test::LogLines log;
        // WithTinyFiles makes the save's write fail as too large, as the expected reason shows;
        // the save must then return false.
        EXPECT_FALSE(test::WithTinyFiles(save));
        EXPECT_EQ(FilesIn(folders), before) << "the old files stay whole, and no temporary file is left";
        // ASSERT ends this case when the count is not exactly one, so lines[0] is read only when
        // it exists.
        ASSERT_EQ(log.lines.size(), 1u);
        const std::string& line = log.lines[0];
        EXPECT_EQ(line.rfind("Could not save '", 0), 0u) << line;
        // c.file is the end of the path named in the quotes: a name ending in ".!" for the first
        // four kinds, and settings.cfg itself for the settings case.
        EXPECT_NE(line.find(std::string(c.file) + "': the file is larger than the system allows."),
                  std::string::npos)
            << line;
        EXPECT_EQ(LastWriteFailure(), "the file is larger than the system allows");
    }
}

} // namespace
