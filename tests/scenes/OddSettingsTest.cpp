// The game on the demo data with a settings file of odd values: the player's
// files read as they did.
#include "app/AppTestSupport.h"
#include "scenes/SteppedGame.h"
#include "engine/core/base/Settings.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "scenes/SceneSelection.h"

#include <csignal>
#include <filesystem>
#include <map>

using namespace Ov2;

namespace {

struct OddSettingsTest : DemoGameFixture {
    void SetUp() override
    {
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
        DeleteFolderContents(std::string(getenv("XDG_CONFIG_HOME")));
        DemoGameFixture::SetUp();
    }

    // Runs the steps, then ends the game by a signal as the system does;
    // false when OpenGL is missing.
    bool Run(std::vector<std::function<void()>> steps)
    {
        steps.push_back([] { raise(SIGTERM); });
        steps.push_back([] {});
        return RunFromTheMenu(std::move(steps));
    }
};

// Every file under the folder by its path, with its bytes.
std::map<std::string, std::string> Files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = test::ReadText(entry.path().string());
    return files;
}

// A settings file that names a key for the player files and gives every
// setting of the game a value of another kind, out of range or huge: the
// next start reads the player list, the scores and the saved game as they
// were ("Play" asks to continue it), and its end writes them back as they
// were.
TEST_F(OddSettingsTest, OddSettingsLeaveThePlayersFilesAsTheyWere)
{
    // A player with a new game saved, as the program saves it.
    std::string keyPath;
    const bool ran = Run({[&] {
                              keyPath = game->GetSettings()->GetKeyPath();
                              PlayAsANewPlayer("ANNA");
                          },
                          [] {}, [] {}});
    if (!ran)
        GTEST_SKIP() << "no OpenGL here";
    const std::string data = getenv("XDG_DATA_HOME");
    const auto before = Files(data);
    std::string names;
    for (const auto& file : before)
        names += file.first + "\n";
    ASSERT_GE(before.size(), 3u) << "the player list, the scores and the saved game: " << names;

    const std::string huge(20000, 'x');
    std::string odd = "cipherkey=string:x\n"
                      "volatile=boolean:false\n"
                      "fullscreen=string:yes\n"
                      "usehints=number:nan\n"
                      "customcursors=string:" + huge + "\n"
                      "soundvolume=number:nan\n"
                      "musicvolume=number:1e308\n"
                      "onlinescores=number:-1\n"
                      "showmoregames=string:\n"
                      "moregamesurl=number:inf\n"
                      "shutdowncorrect=number:nan\n"
                      "highquality=string:" + huge + "\n"
                      "showhints=number:-inf\n"
                      "ambientvolume=string:loud\n"
                      "=string:no name\n"
                      "no value\n";
    const std::string settings = SettingsFilePath(kSettingsUser, keyPath);
    test::WriteText(settings, odd);

    NewGame();
    bool read = false, asked = false;
    ASSERT_TRUE(Run({[] {},
                     [&] {
                         const std::shared_ptr<PlayerManager>& players = game->GetPlayerManager();
                         ASSERT_TRUE(players->HasPlayer("ANNA"));
                         ASSERT_TRUE(players->SetCurrentPlayer("ANNA"));
                         PropertyStore saved;
                         read = players->LoadSaveGame("ANNA", "0", saved);
                         auto* menu = dynamic_cast<SceneSelection*>(game->GetSceneManager()->GetCurrentScene());
                         ASSERT_TRUE(menu);
                         menu->Play();
                     },
                     [&] {
                         Scene* menu = game->GetSceneManager()->GetCurrentScene();
                         asked = menu && menu->FindDialog("CTEXT_START_SAVEGAME");
                     }}));
    EXPECT_TRUE(read);
    EXPECT_TRUE(asked);
    const auto after = Files(data);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        const auto found = after.find(path);
        EXPECT_TRUE(found != after.end() && found->second == bytes) << path << " changed";
    }
    EXPECT_NE(test::ReadText(settings).find("cipherkey=string:x\n"), std::string::npos);
}

} // namespace
