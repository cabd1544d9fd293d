// The game's application on the demo data: its sound manager, its audio
// manager as the last task, the script function "getAudioManager", the demo
// room's sounds, and the release.
#include "app/AppTestSupport.h"
#include "scenes/SteppedGame.h"
#include "dialogs/DialogSettings.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "dialogs/TarnwoodPainter.h"
#include "game/HintManager.h"
#include "engine/gui/SceneManager.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "engine/script/DataManager.h"
#include "game/LocationArrow.h"
#include "game/MistLayer.h"
#include "game/PuzzleSolve.h"
#include "game/GameServices.h"
#include "game/TarnwoodPlayer.h"
#include "game/TooltipLabel.h"
#include "engine/core/base/TaskManager.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/SoundManager.h"
#include "engine/script/LuaState.h"
#include "scenes/AudioManager.h"
#include "engine/platform/Clock.h"
#include "scenes/AudioSystem.h"
#include "scenes/TarnwoodMain.h"
#include "scenes/TarnwoodSoundManager.h"

using namespace Ov2;

namespace {

using TarnwoodMainTest = apptest::AppFixture;

TEST_F(TarnwoodMainTest, TheDemoPlaysItsSoundsAndReleasesThem)
{
    // Runs the demo straight from the project's own data folder, one level above the test sources,
    // and not from a copy.
    auto game = std::make_shared<SteppedGame>("properties/application.xml");
    game->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
    gApplication = game;

    // The checks happen inside frame steps, while Run is going. They only set these flags, and the
    // flags are asserted once Run has returned.
    bool lastTask = false, scriptSeesIt = false, musicPlays = false, ambienceLoops = false;
    bool storyServices = false, hintManager = false, gameSettings = false, welcomeLabel = false;
    bool dataServices = false;
    float soundVolume = -1;
    // Runs as a frame once the game has started. Its ASSERT_TRUE leaves only this lambda, so a
    // missing audio manager leaves the later flags false, and those fail after Run.
    auto look = [&] {
        // The story's services reach the running game: its help texts, its
        // current scene, its sounds.
        const GameServices& services = GameServices::Get();
        const std::shared_ptr<PropertyVector> hints =
            services.getPropertyList ? services.getPropertyList("HINT_NODES") : nullptr;
        // Needs every one of these hooks to be set, and a hint list with more than 23 entries.
        storyServices = hints && hints->GetCount() > 23 && services.getCurrentScene &&
                        services.getCurrentScene() == game->GetSceneManager()->GetCurrentScene() &&
                        services.playSound && services.getCurrentPlayer;
        // Called after the check only to exercise the hook; its result is not tested.
        if (services.playSound)
            services.playSound("HINT_OPEN");
        hintManager = HintManager::GetInstance() && TarnwoodCursorManager::GetInstance();
        gameSettings = std::dynamic_pointer_cast<TarnwoodGameSettings>(game->GetSettings()) != nullptr;
        welcomeLabel = static_cast<bool>(services.updateWelcomeLabel);
        // The layouts' buttons and the cursors take their pictures from the resources.
        dataServices = services.resources.lock() == game->GetResourceManager() && services.createObject &&
                       services.createObject("DEFAULT_LOCATION_LABEL") &&
                       services.getConstant && services.getSaveVersion && services.playTagged &&
                       services.playInGroup && services.stopTagged && services.stopGroup;
        const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager();
        ASSERT_TRUE(audio);
        EXPECT_TRUE(audio->IsReady());
        const auto& tasks = game->GetTaskManager()->GetTasks();
        // The frame steps come after it: the test adds them once started.
        lastTask = tasks.Size() >= 2 && tasks[tasks.Size() - 2] == std::static_pointer_cast<iTask>(audio);
        scriptSeesIt = game->GetLuaState()->DoString("return getAudioManager() ~= nil").ToBool();
        // A script starts the music (the splash fades out what played before).
        game->GetLuaState()->DoString(
            "getAudioManager():crossFadeTrack{tag = 'music', definition = 'MENU_MUSIC', fadeTime = 2000}");
        // May still be false here while the music's sound loads; the retry steps below keep
        // checking.
        musicPlays = audio->IsTrackPlaying("music");
        ambienceLoops = game->GetSoundManager()->GetLoops().count("demo_sounds:night") > 0;
        // The engine's sound volume is read back right after setting the game's sfx volume, and
        // must come out as 0.3 at the end.
        audio->SetSfxVolume(0.3f);
        soundVolume = game->GetSoundManager()->GetSoundVolume();
    };
    // The game sprites' blueprints make the game's classes.
    std::vector<std::string> made;
    // Each blueprint is made through the data manager and sorted by its class and the children it
    // must have. The names are pushed in the same order as the expected list the test checks after
    // Run.
    auto blueprints = [&] {
        DataManager& data = *game->GetDataManager();
        const auto kind = [&data](const char* name) -> std::string {
            SmartPtr<GameNode> node = data.CreateObject(name);
            if (dynamic_cast<LocationArrow*>(node.Get()))
                return node->FindChild("SPRITE_ARROW2", true) ? "arrow" : "arrow without its second sprite";
            if (dynamic_cast<LocationLabel*>(node.Get()) || dynamic_cast<ObjectLabel*>(node.Get()))
                return node->FindChild("LABEL_TEXT", true) ? "label" : "label without text";
            if (dynamic_cast<PuzzleSolve*>(node.Get()))
                return node->FindChild("PARTICLE_PUZZLE_FINISHED", true) && node->FindChild("TEXT_SKIPPED", true)
                           ? "banner"
                           : "banner without its parts";
            // A mist only counts as "mist" when it has an image and a nonzero horizontal speed.
            if (auto* mist = dynamic_cast<MistLayer*>(node.Get()))
                return mist->GetImage() && mist->GetSpeedX() != 0.0f ? "mist" : "still mist";
            return "other";
        };
        for (const char* name : {"DEFAULT_LOCATION_ARROW", "DEFAULT_LOCATION_LABEL", "DEFAULT_INVENTORY_LABEL",
                                 "DEFAULT_SHOPPINGLIST_LABEL", "DEFAULT_PUZZLE_SOLVE", "DEFAULT_UI_MIST_BACK",
                                 "DEFAULT_UI_MIST_FRONT"})
            made.push_back(kind(name));
        made.push_back(data.GetPropertyNode("TRAIL_OBJECT_TO_SHOPPINGLIST") ? "trail" : "no trail");
    };
    // Five empty frames come first. The room script runs in frame 0, the blueprints in frame 5 and
    // the look in frame 6.
    std::vector<std::function<void()>> steps(5, [] {});
    // The demo room's script starts the ambience loop.
    steps[0] = [&] { game->GetLuaState()->DoString("dofile('script/DemoRoom.lua') DemoRoom.attach(gameTree)"); };
    steps.push_back(blueprints);
    steps.push_back(look);
    // The music's sound may still be loading at the look: the stepped frames
    // wait for it in real time, at most half a minute (a busy machine loads
    // slowly), and the run ends once it plays.
    for (int i = 0; i < 1875; ++i)
        steps.push_back([&musicPlays] {
            // Once the music plays, every later step returns at once.
            if (musicPlays)
                return;
            const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager();
            musicPlays = audio && audio->IsTrackPlaying("music");
            // Each failed check sleeps 16 ms of real time, so the 1875 retries wait at most 1875 ×
            // 16 = 30000 ms, the half minute.
            if (!musicPlays) {
                Platform::SleepMilliseconds(16);
                return;
            }
            // A quit event ends the run as soon as the music is heard.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
    // The steps are copied into the game, but they capture the flags and the game by reference, so
    // they write straight into this test's variables.
    game->steps = steps;
    const int status = game->Run();
    // A failed graphics start shows this message box, and the test is skipped rather than failed.
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_TRUE(boxes.empty()) << boxes[0].first;
    // Either the game's own sound manager or none at all.
    EXPECT_TRUE(std::dynamic_pointer_cast<TarnwoodSoundManager>(game->GetSoundManager()) || !game->GetSoundManager());
    EXPECT_EQ(made, (std::vector<std::string>{"arrow", "label", "label", "label", "banner", "mist", "mist", "trail"}));
    EXPECT_TRUE(lastTask);
    EXPECT_TRUE(scriptSeesIt);
    EXPECT_TRUE(musicPlays);
    EXPECT_TRUE(ambienceLoops);
    EXPECT_TRUE(storyServices);
    EXPECT_TRUE(hintManager);
    EXPECT_TRUE(gameSettings);
    EXPECT_TRUE(welcomeLabel);
    EXPECT_TRUE(dataServices);
    // Released with the game model.
    EXPECT_FALSE(HintManager::GetInstance());
    EXPECT_FALSE(TarnwoodCursorManager::GetInstance());
    // The engine's volume getters follow the game's volumes.
    EXPECT_FLOAT_EQ(soundVolume, 0.3f);
    EXPECT_FALSE(TarnwoodMain::GetAudioManager());
    EXPECT_FALSE(IsSoundEnabled());
    gApplication.reset();
}

} // namespace

namespace {

// The game's commands on a small manifest: a repeated "audiomanager" keeps
// audio on, one without its file is skipped, and without any the game is
// silent and scripts find no audio manager.
TEST_F(TarnwoodMainTest, AudioCommands)
{
    // The audio file only picks the audio system; it defines no sounds.
    WriteFile("properties/audio.xml", "<audio><String id=\"AUDIO_SYSTEM\">MixerAudio</String></audio>");
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        bool ready;
        bool scriptSeesIt;
    };
    // "Twice" holds an audiomanager with its file, one without, and another with the file: the one
    // without is skipped and logged, and audio stays ready. "None" has no audiomanager at all.
    const Case cases[] = {
        {"Twice",
         {"<Node name=\"tarnwoodsoundmanager\"/>", "<Node name=\"audiomanager\" audio_file=\"properties/audio.xml\"/>",
          "<Node name=\"audiomanager\"/>", "<Node name=\"audiomanager\" audio_file=\"properties/audio.xml\"/>"},
         true,
         true},
        {"None", {"<Node name=\"tarnwoodsoundmanager\"/>"}, false, false},
    };
    for (const Case& c : cases) {
        // Every case writes a fresh manifest: the windowed commands, a resource manager, then the
        // case's own commands.
        std::vector<std::string> commands = apptest::WindowedCommands("Audio");
        commands.push_back("<Node name=\"resourcemanager\"/>");
        commands.insert(commands.end(), c.extra.begin(), c.extra.end());
        WriteManifest(commands);
        auto game = std::make_shared<SteppedGame>("properties/application.xml");
        game->SetBaseFolder(base);
        gApplication = game;
        bool ready = false, scriptSeesIt = false;
        // A single frame records whether audio is ready and whether scripts see the manager, while
        // the game is still running.
        game->steps = {[&] {
            ready = IsAudioReady();
            scriptSeesIt = game->GetLuaState()->DoString("return getAudioManager() ~= nil").ToBool();
        }};
        EXPECT_EQ(game->Run(), Application::kExitNormal) << c.name;
        EXPECT_EQ(ready, c.ready) << c.name;
        EXPECT_EQ(scriptSeesIt, c.scriptSeesIt) << c.name;
        // Released before the next case, so the next game is the only application.
        gApplication.reset();
    }
    // Checked after the loop, because only the "Twice" case has the file-less command.
    EXPECT_TRUE(Logged("\"audiomanager\" lacks its value \"audio_file\""));
}

} // namespace

TEST(TarnwoodMainFactories, ProfilesScoreRowsAndPaintersAreMadeAsTheGameClasses)
{
    // The game is never run; making its object factory is enough to register the game's classes.
    TarnwoodMain game("properties/application.xml");
    game.CreateObjectFactory();
    ObjectFactory& factory = *game.GetObjectFactory();
    auto profile = std::make_shared<PropertyNode>("player", "TarnwoodPlayer");
    profile->AddValue(PropertyValue::FromString("name", "ANNA", true));
    // Given as the string "3", it is read into the integer m_StoryId.
    profile->AddValue(PropertyValue::FromString("story_id", "3", true));
    const auto player = std::dynamic_pointer_cast<TarnwoodPlayer>(factory.CreateShared(profile));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->GetName(), "ANNA");
    EXPECT_EQ(player->m_StoryId, 3);
    auto row = std::make_shared<PropertyNode>("row", "TarnwoodScoreEntry");
    row->AddValue(PropertyValue::FromString("extra", "x", true));
    const auto entry = std::dynamic_pointer_cast<TarnwoodScoreEntry>(factory.CreateShared(row));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetExtra(), "x");
    EXPECT_TRUE(std::dynamic_pointer_cast<TarnwoodPainter>(
        factory.CreateShared(std::make_shared<PropertyNode>("painter", "TarnwoodPainter"))));
    // Leaves no factory in the shared scene services for later tests.
    SceneServices::Get().objectFactory.reset();
}
