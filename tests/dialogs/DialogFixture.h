// The game's dialogs on the demo's dialog data: an application with the
// players, the high scores, the dialogs' fonts and pictures and an empty
// scene, run headless frame by frame; the sounds the dialogs ask for are
// recorded.
#pragma once

#include "app/AppTestSupport.h"
#include "dialogs/DialogCredits.h"
#include "dialogs/DialogHelp.h"
#include "dialogs/DialogHighScore.h"
#include "dialogs/DialogHint.h"
#include "dialogs/DialogMenu.h"
#include "dialogs/DialogPlayers.h"
#include "dialogs/DialogPuzzleHint.h"
#include "dialogs/DialogSettings.h"
#include "dialogs/DialogYesNo.h"
#include "dialogs/TarnwoodPainter.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PlayerManager.h"
#include "game/GameServices.h"
#include "game/TarnwoodPlayer.h"
#include "support/SteppedClock.h"

#include <cerrno>
#include <unistd.h>

namespace dialogtest {

using namespace Ov2;

// Registers the dialog classes as the game does.
inline void RegisterDialogs(ObjectFactory& factory)
{
    // Dialog classes are registered with RegisterFactory under their literal type names. The
    // player, score-entry and painter types below use RegisterSharedFactory and their own
    // kTypeName constants.
    factory.RegisterFactory("DialogTarnwood", std::make_shared<DialogTarnwood::_Factory>());
    factory.RegisterFactory("DialogHelp", std::make_shared<DialogHelp::_Factory>());
    factory.RegisterFactory("DialogHighScore", std::make_shared<DialogHighScore::_Factory>());
    factory.RegisterFactory("DialogMenu", std::make_shared<DialogMenu::_Factory>());
    factory.RegisterFactory("DialogNameInput", std::make_shared<DialogNameInput::_Factory>());
    factory.RegisterFactory("DialogPlayerSelect", std::make_shared<DialogPlayerSelect::_Factory>());
    factory.RegisterFactory("DialogSettings", std::make_shared<DialogSettings::_Factory>());
    factory.RegisterFactory("DialogCredits", std::make_shared<DialogCredits::_Factory>());
    factory.RegisterFactory("DialogEndGame", std::make_shared<DialogEndGame::_Factory>());
    factory.RegisterFactory("DialogYesNo", std::make_shared<DialogYesNo::_Factory>());
    factory.RegisterFactory("DialogHint", std::make_shared<DialogHint::_Factory>());
    factory.RegisterFactory("DialogPuzzleHint", std::make_shared<DialogPuzzleHint::_Factory>());
    factory.RegisterSharedFactory(TarnwoodPlayer::kTypeName, std::make_shared<TarnwoodPlayer::_Factory>());
    factory.RegisterSharedFactory(TarnwoodScoreEntry::kTypeName, TarnwoodScoreEntry::MakeFactory());
    factory.RegisterSharedFactory(TarnwoodPainter::kTypeName, std::make_shared<TarnwoodPainter::_Factory>());
}

// SetUp links the demo data into the application's base folder and writes the manifest; Run then
// starts one application. Tests that need several runs call TearDown and SetUp between them.
struct DialogFixture : apptest::AppFixture {
    // Names the user data folder (players, scores) that the runs share.
    std::string gameId = "DialogTest";
    // The game's size, and so its window's.
    int width = 1024, height = 768;
    // The definitions passed to playSound, in call order. The list lives as long as the fixture,
    // so looping tests clear it themselves.
    std::vector<std::string> sounds;
    std::shared_ptr<apptest::TestApplication> app;
    // Null until the second frame of Run. Open asked for a dialog before then returns null and
    // records a failure.
    Scene* scene = nullptr;

    // The base SetUp must come first because it provides the base folder that the links and the
    // manifest are written into.
    void SetUp() override
    {
        AppFixture::SetUp();
        const std::string data = std::string(OV_TEST_SOURCE_DIR) + "/../data/";
        // The font and picture folders are linked rather than copied.
        for (const char* folder : {"fonts", "gfx"})
            Link(data + folder, base + "/" + folder);
        for (const char* file : {"texts.xml", "dialogs.xml", "gui_resources.xml", "dialog_resources.xml"})
            Link(data + "properties/" + file, base + "/properties/" + file);
        // The gamewindow node takes width and height from the fields, so a test that changes them
        // must do so before SetUp. A max_fps of 100 means 10 ms a frame.
        WriteManifest({
            "<Node name=\"application\" gameid=\"" + gameId + "\"/>",
            "<Node name=\"random\"/>",
            "<Node name=\"basicproperties\"/>",
            "<Node name=\"lua\"/>",
            "<Node name=\"settingsmanager\"/>",
            "<Node name=\"datamanager\"><Vector id=\"files\"><Node file=\"properties/texts.xml\"/>"
            "<Node file=\"properties/dialogs.xml\"/></Vector></Node>",
            "<Node name=\"taskmanager\" max_fps=\"100\"/>",
            "<Node name=\"gamewindow\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                "\" fullscreen=\"false\"/>",
            "<Node name=\"imagemanager\"/>",
            "<Node name=\"gametree\"/>",
            "<Node name=\"animtree\"/>",
            "<Node name=\"inputhandler\"/>",
            "<Node name=\"renderer\" win_opengl=\"true\"/>",
            "<Node name=\"resourcemanager\"><Vector id=\"files\"><Node file=\"properties/gui_resources.xml\"/>"
            "<Node file=\"properties/dialog_resources.xml\"/></Vector></Node>",
            "<Node name=\"playermanager\"/>",
            "<Node name=\"highscoremanager\"/>",
            "<Node name=\"scenemanager\"/>",
        });
        // The hook captures this and reports success every time, which is why TearDown must clear
        // it before the fixture goes.
        GameServices::Get().playSound = [this](const std::string& definition) {
            sounds.push_back(definition);
            return true;
        };
    }

    // Clears every GameServices hook a test may set, then drops both references to the application
    // before the base teardown.
    void TearDown() override
    {
        GameServices::Get().playSound = nullptr;
        GameServices::Get().setSfxVolume = nullptr;
        GameServices::Get().setMusicVolume = nullptr;
        GameServices::Get().updateWelcomeLabel = nullptr;
        scene = nullptr;
        gApplication.reset();
        app.reset();
        AppFixture::TearDown();
    }

    // Creates the parent folders first. A link that already exists counts as success, and any
    // other failure is recorded without stopping SetUp.
    static void Link(const std::string& target, const std::string& link)
    {
        CreateDirectories(GetParentFolder(link));
        if (symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST)
            ADD_FAILURE() << "cannot link " << link;
    }

    // Runs the steps, one per frame of 10 ms on a stepped clock, in an empty
    // scene; before them the fades take fadeMs and before is run (players,
    // scores, classes).
    void Run(std::vector<std::function<void()>> steps, int fadeMs = 30,
             std::function<void(apptest::TestApplication&)> before = nullptr)
    {
        // The new application is shared with gApplication, so code that reaches the application
        // globally, such as Current, sees this instance.
        app.reset(MakeApplication().release());
        gApplication = app;
        app->SetFrameClock(std::make_shared<test::SteppedClock>());
        // The dialog classes are registered on this application's own factory when its datamanager
        // command runs.
        app->onCommand = [](apptest::TestApplication& a, const std::string& name) {
            if (name == "datamanager")
                RegisterDialogs(*a.GetObjectFactory());
        };
        // The fade time is set, then `before` runs. `before` can override a factory registered
        // earlier, as SettingsPreview does with ClockedSettings. Last, an empty scene named TEST
        // is made and switched to.
        app->onStarted = [this, fadeMs, before](apptest::TestApplication& a) {
            a.GetBasicProperties()->Integer()["DIALOG_FADE_TIME"] = fadeMs;
            if (before)
                before(a);
            SmartPtr<Scene> made(new Scene(a.GetSceneManager()));
            a.GetSceneManager()->RegisterScene(made.Get(), "TEST");
            a.GetSceneManager()->gotoScene("TEST");
        };
        // Two frames for the scene switch.
        steps.insert(steps.begin(), {[] {}, [this] { scene = app->GetSceneManager()->GetCurrentScene(); }});
        // Because two frames are prepended, the caller's first step runs on the third frame, once
        // scene is set.
        app->steps = steps;
        const int status = app->Run();
        // A message box with this text means no OpenGL is available. The test is then skipped, and
        // the status check below is never reached.
        for (const auto& box : boxes)
            if (box.second == "Graphics initialization failed")
                GTEST_SKIP() << "no OpenGL here: " << box.first;
        EXPECT_EQ(status, Application::kExitNormal);
    }

    // Frames that let a fade of the default length end.
    static void Wait(std::vector<std::function<void()>>& steps, int frames = 12)
    {
        // At the default of 12 frames, 10 ms each, the wait is 120 ms, longer than the default
        // fadeMs of 30.
        for (int i = 0; i < frames; ++i)
            steps.push_back([] {});
    }

    // Builds a dialog from its data name through the scene and opens it only if it is of type T. A
    // missing scene, an unknown name or another class returns null and records a failure naming
    // the dialog.
    template <class T>
    T* Open(const std::string& name)
    {
        Dialog* dialog = scene ? scene->createDialog(name) : nullptr;
        auto* typed = dynamic_cast<T*>(dialog);
        EXPECT_TRUE(typed) << name;
        if (typed)
            scene->OpenDialog(typed);
        return typed;
    }

    // Replaces the players (earlier runs of the process saved theirs) by
    // these; the first becomes current.
    static void AddPlayers(PlayerManager& players, const std::vector<std::string>& names)
    {
        // The list and the current player are cleared first. The loop then makes the first name
        // current, since it sets the current player only while none is set.
        players.GetPlayers().Clear();
        players.SetCurrentPlayerDirect(nullptr);
        for (const std::string& name : names) {
            auto player = std::make_shared<TarnwoodPlayer>(name);
            players.GetPlayers().PushBack(player);
            if (!players.GetCurrentPlayer())
                players.SetCurrentPlayerDirect(player);
        }
    }

    // Null when there is no current player or the current player is not a TarnwoodPlayer. It needs
    // the gApplication set by Run.
    static TarnwoodPlayer* Current()
    {
        const auto players = gApplication->GetPlayerManager();
        return dynamic_cast<TarnwoodPlayer*>(players->GetCurrentPlayer().get());
    }
};

} // namespace dialogtest
