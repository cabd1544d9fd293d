// The game's application class with its scenes: the start hook, the release,
// the manifest filter, the quit question, the demo's scene flow and the main
// menu's Play.
#include "app/AppTestSupport.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/Storage.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/SceneTransition.h"
#include "engine/gui/Tooltip.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "engine/scene/GameTree.h"
#include "game/Game.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/SceneFlow.h"
#include "scenes/SceneSelection.h"
#include "scenes/SteppedGame.h"
#include "scenes/TarnwoodMain.h"
#include "support/UnreadableFiles.h"

#include <csignal>
#include <functional>
#include <vector>

using namespace Ov2;

namespace {

// The game on a stepped clock with per-frame steps (then the quit) and a
// time of the test's own for the quit question.
class FlowGame : public ClockedGame {
public:
    using ClockedGame::ClockedGame;

    // Calls the base start first so the game, event manager and view manager are built, then
    // records whether each singleton exists at this point. Only after that does it queue the
    // per-frame steps, so `steps` must be filled before `Run` is called.
    void OnStarted() override
    {
        ClockedGame::OnStarted();
        startOrder = {Game::GetInstance() != nullptr, EventManager::GetInstance() != nullptr,
                      ViewManager::GetInstance() != nullptr};
        GetTaskManager()->AddTask(std::make_shared<apptest::FrameSteps>(steps));
    }

    // The quit question reads its time from here rather than a real clock, so a case can move time
    // forward by changing `now` between frames.
    uint64_t GetTime() const override { return now; }

    std::vector<std::function<void()>> steps;
    std::vector<bool> startOrder;
    // The question opened at this time gets a deadline of 100000 + 3000 = 103000, which
    // QuitQuestion checks.
    uint64_t now = 100000;
};

// Builds a close request for the game's own window and queues it in SDL's queue, so the game reads
// it while handling events in a later frame, as a real close would arrive. The event is
// zero-initialised, so the fields left unset stay zero.
void PushClose(TarnwoodMain& game)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(game.GetGameWindow()->GetSDLWindow());
    SDL_PushEvent(&e);
}

// Null when the scene manager does not exist yet, or no longer exists after the release, so the
// helpers below can also be called outside a running game.
Scene* Current(TarnwoodMain& game)
{
    return game.GetSceneManager() ? game.GetSceneManager()->GetCurrentScene() : nullptr;
}

// Counts the current scene's quit questions that are not obsolete; each bool match adds 0 or 1. A
// dialog that is closing but still listed is not counted. With no current scene the count is 0.
int Questions(TarnwoodMain& game)
{
    int count = 0;
    if (Scene* scene = Current(game))
        for (const auto& dialog : scene->GetDialogs())
            count += dialog && dialog->GetName() == TarnwoodMain::kQuitQuestion && !dialog->IsObsolete();
    return count;
}

// First looks for a dialog of that name in the current scene, then for the button anywhere inside
// it. When the name is the scene's own, as with "SCENE_SELECTION", it searches the scene instead.
// `InvokeNative` fires the button's action directly, with no pointer events.
void Press(TarnwoodMain& game, const char* dialog, const char* button)
{
    Scene* scene = Current(game);
    Dialog* question = scene ? scene->FindDialog(dialog) : nullptr;
    auto* pressed = question ? dynamic_cast<Button*>(question->FindChild(button, true)) : nullptr;
    if (!pressed && scene && scene->GetName() == dialog)
        pressed = dynamic_cast<Button*>(scene->FindChild(button, true));
    // The ASSERT returns from this helper only; the calling step goes on, and the failure is still
    // recorded.
    ASSERT_TRUE(pressed) << dialog << " " << button;
    pressed->InvokeNative(pressed);
}

struct SceneFlowTest : apptest::AppFixture {
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        // Players and saved games of earlier tests go.
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
    }

    // A menu of the game's class with the question and player dialogs as
    // plain dialogs.
    void WriteMenuData(const std::vector<std::string>& extraCommands = {})
    {
        // The quit question takes its text from CTEXT_QUESTION_QUIT; the welcome label in the menu
        // takes it from CTEXT_WELCOME.
        WriteFile("properties/texts.xml",
                  "<texts><String id=\"CTEXT_WELCOME\">Welcome</String>"
                  "<String id=\"CTEXT_QUESTION_QUIT\">Quit?</String></texts>");
        // The yes/no dialog holds buttons named BUTTON_YES and BUTTON_NO, which Press finds by
        // name. SCENE_GAME is empty, so reaching it can be detected by its name alone.
        WriteFile("properties/scenes.xml",
                  "<data><Node id=\"scenes\">"
                  "<SceneSelection id=\"SCENE_SELECTION\"><Vector id=\"scenecomponents\">"
                  "<Label id=\"w\" name=\"LABEL_WELCOME\"/>"
                  "<Button id=\"p\" name=\"BUTTON_PLAY\" width=\"50\" height=\"20\"/>"
                  "</Vector></SceneSelection>"
                  "<Scene id=\"SCENE_GAME\"/>"
                  "</Node><Node id=\"dialogs\">"
                  "<DialogYesNo id=\"DIALOG_YESNO\"><Vector id=\"components\">"
                  "<Label id=\"h\" name=\"HEADER\"/><Label id=\"m\" name=\"MESSAGE\"/>"
                  "<Button id=\"y\" name=\"BUTTON_YES\"/><Button id=\"n\" name=\"BUTTON_NO\"/>"
                  "</Vector></DialogYesNo>"
                  "<Dialog id=\"DIALOG_NEWPLAYER\"/>"
                  "</Node></data>");
        std::vector<std::string> commands = apptest::WindowedCommands("Flow");
        // "basicproperties" goes right after the first windowed command, ahead of everything else
        // this menu adds.
        commands.insert(commands.begin() + 1, "<Node name=\"basicproperties\"/>");
        commands.push_back("<Node name=\"datamanager\"><Vector id=\"files\">"
                           "<Node file=\"properties/texts.xml\"/><Node file=\"properties/scenes.xml\"/>"
                           "</Vector></Node>");
        commands.push_back("<Node name=\"resourcemanager\"/>");
        // Version 7 is the version PlayWithASavedGame treats as current: a saved game with "7"
        // asks, and one with "6" does not.
        commands.push_back("<Node name=\"playermanager\" version=\"7\"/>");
        // Extra commands go before the scene manager, so they run before the scenes are created
        // and activated.
        commands.insert(commands.end(), extraCommands.begin(), extraCommands.end());
        commands.push_back("<Node name=\"scenemanager\"/>");
        commands.push_back("<Node name=\"createscenes\"/>");
        commands.push_back("<Node name=\"activatescene\" scene=\"SCENE_SELECTION\"/>");
        // The order matters: the data files and player manager come before the scene manager, and
        // scenes are created before SCENE_SELECTION is activated.
        WriteManifest(commands);
    }

    std::shared_ptr<FlowGame> MakeGame(const std::string& folder)
    {
        auto game = std::make_shared<FlowGame>("properties/application.xml");
        game->SetBaseFolder(folder);
        // The global application points at this game so code that reaches it globally finds it;
        // TearDown and each loop case reset it.
        gApplication = game;
        return game;
    }

    void TearDown() override
    {
        // Released before the base teardown, so the game is gone before the fixture cleans up what
        // is around it.
        gApplication.reset();
        apptest::AppFixture::TearDown();
    }
};

TEST_F(SceneFlowTest, CommandsMarkedForDebugOrDevelopmentAreSkipped)
{
    struct Case {
        const char* attribute;
        bool runs;
    };
    // Across these cases, onlydebug or onlydev set to "true", "1" or "yes" skip the command, and
    // so does onlyeditor="true". Set to "false", or left out, the command runs.
    const Case cases[] = {{"", true},
                          {"onlydebug=\"true\"", false},
                          {"onlydev=\"1\"", false},
                          {"onlydev=\"yes\"", false},
                          {"onlydebug=\"false\"", true},
                          {"onlydev=\"false\"", true},
                          {"onlyeditor=\"true\"", false}};
    // The game is only constructed, never run; IsCommandEnabled needs nothing but the parsed node.
    TarnwoodMain game("properties/application.xml");
    for (const Case& c : cases) {
        PropertyStore store;
        ASSERT_TRUE(PropertyStore::LoadText(
            store, std::string("<m><Vector id=\"commands\"><Node name=\"lua\" ") + c.attribute + "/></Vector></m>"));
        // The single lua command parsed from the case's XML, at index 0 of the "commands" vector.
        const std::shared_ptr<PropertyNode> command = store.GetVector("commands")->GetNode(0);
        ASSERT_TRUE(command);
        EXPECT_EQ(game.IsCommandEnabled(*command), c.runs) << c.attribute;
    }
}

TEST_F(SceneFlowTest, TheStartHookBuildsTheGameModelAndTheReleaseRunsTwice)
{
    WriteMenuData();
    auto game = MakeGame(base);
    Scene* gameScene = nullptr;
    // The step runs while the game is up, so it captures the game scene before Run releases it.
    game->steps = {[&] { gameScene = TarnwoodMain::GetGameScene(); }};
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    // All three are true, so each singleton already existed when OnStarted ran after the base
    // start.
    EXPECT_EQ(game->startOrder, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(gameScene);
    // Run released everything; a second release finds nothing left.
    EXPECT_FALSE(Game::GetInstance());
    EXPECT_FALSE(EventManager::GetInstance());
    EXPECT_FALSE(ViewManager::GetInstance());
    EXPECT_FALSE(TarnwoodMain::GetGameScene());
    // ReleaseAll must also work when nothing is left, and must not rebuild the game.
    game->ReleaseAll();
    EXPECT_FALSE(Game::GetInstance());
}

TEST_F(SceneFlowTest, QuitQuestion)
{
    // Each case: what happens after the question opened at t = 100000; the
    // program still running afterwards or not.
    struct Case {
        const char* name;
        std::function<void(FlowGame&)> then;
        bool running;
        int questions;
    };
    const Case cases[] = {
        {"second close within 3000 ms",
         [](FlowGame& g) {
             // 102000 is still before the 103000 deadline; here the test expects the game to keep
             // running with exactly one question.
             g.now += 2000;
             PushClose(g);
         },
         true, 1},
        {"second close after 3000 ms", [](FlowGame& g) {
             // 103001 is past the deadline; here the second close ends the program.
             g.now += 3001;
             PushClose(g);
         },
         false, 1},
        {"no", [](FlowGame& g) { Press(g, TarnwoodMain::kQuitQuestion, "BUTTON_NO"); }, true, 0},
        {"yes", [](FlowGame& g) { Press(g, TarnwoodMain::kQuitQuestion, "BUTTON_YES"); }, false, 0},
    };
    for (const Case& c : cases) {
        WriteMenuData();
        auto game = MakeGame(base);
        bool asked = false, savedUnmarked = false, running = false;
        int questions = -1;
        uint64_t deadline = 0;
        // Frame 0 lets the menu settle, frame 1 queues the close, and frame 2 sees the question,
        // its deadline and the unmarked shutdown, then acts. Frame 3 lets the action's events be
        // handled, and frame 4 reads the result.
        game->steps = {
            [] {},
            [&] { PushClose(*game); },
            [&] {
                asked = Questions(*game) == 1;
                deadline = TarnwoodMain::GetQuitDeadline();
                // While the question is open, the settings are not yet marked as shut down
                // correctly; only the real end marks them.
                savedUnmarked = !game->GetSettings()->IsShutdownCorrect();
                c.then(*game);
            },
            [] {},
            [&] {
                running = game->IsRunning();
                questions = Questions(*game);
            },
        };
        EXPECT_EQ(game->Run(), Application::kExitNormal) << c.name;
        EXPECT_TRUE(asked) << c.name;
        EXPECT_EQ(deadline, 103000u) << c.name;
        EXPECT_TRUE(savedUnmarked) << c.name;
        EXPECT_EQ(running, c.running) << c.name;
        // The question count is checked only in cases that keep running; a program that ended has
        // no scene left to count.
        if (c.running) {
            EXPECT_EQ(questions, c.questions) << c.name;
        }
        // The real end marks the clean shut-down.
        EXPECT_TRUE(game->GetSettings() == nullptr || game->GetSettings()->IsShutdownCorrect());
        gApplication.reset();
    }
}

TEST_F(SceneFlowTest, SigtermEndsWithoutAQuestionAndSaves)
{
    WriteMenuData();
    auto game = MakeGame(base);
    int questions = -1;
    std::shared_ptr<PlayerManager> players;
    // The player is added in memory only, so the list found on disk afterwards can only have come
    // from the save at the end.
    game->steps = {[] {},
                   [&] {
                       players = game->GetPlayerManager();
                       auto player = std::make_shared<TarnwoodPlayer>();
                       player->SetName("ANNA");
                       players->GetPlayers().PushBack(player);
                       raise(SIGTERM);
                   },
                   [&] { questions = Questions(*game); }};
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    // The count stays at -1 if the program ended before the third step ran; a value of 0 means a
    // step ran with no question open.
    EXPECT_LE(questions, 0);
    // A deadline of 0 shows no quit question was ever opened.
    EXPECT_EQ(TarnwoodMain::GetQuitDeadline(), 0u);
    // The player list was written at the end, and the end was clean.
    ASSERT_TRUE(players);
    const std::string list = players->GetPlayerListFile();
    // The list may exist under its own name or with ".!" appended, depending on how it was stored.
    EXPECT_TRUE(FileExists(list) || FileExists(list + ".!")) << list;
    EXPECT_TRUE(game->GetSettings() == nullptr || game->GetSettings()->IsShutdownCorrect());
}

TEST_F(SceneFlowTest, PlayWithASavedGame)
{
    // A saved game of this version asks; one of another version (or none)
    // or one that cannot be read is kept when the game writes in its place,
    // and a new game starts.
    struct Case {
        std::string name;
        const char* version;
        std::function<void(const std::string& stored)> spoil;
        bool asks;
    };
    std::vector<Case> cases = {
        {"same version", "7", nullptr, true}, {"other version", "6", nullptr, false}, {"no version", nullptr, nullptr, false}};
    // Each unreadable way keeps version 7, so only the spoiled content keeps it from asking.
    for (const test::UnreadableWay& way : test::UnreadableWays())
        cases.push_back({way.what, "7", way.spoil, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so a player or saved game left by the case before is not found.
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
        WriteMenuData();
        auto game = MakeGame(base);
        bool asked = false, saveLeft = true;
        std::string next, stored, before;
        game->steps = {
            [] {},
            [&] {
                const std::shared_ptr<PlayerManager>& players = game->GetPlayerManager();
                auto player = std::make_shared<TarnwoodPlayer>();
                player->SetName("ANNA");
                players->GetPlayers().PushBack(player);
                ASSERT_TRUE(players->SetCurrentPlayer("ANNA"));
                PropertyStore save;
                if (c.version)
                    save.AddValue(PropertyValue::FromString("version", c.version, true));
                ASSERT_TRUE(players->SaveSaveGame("ANNA", "0", save));
                // The name of the file as it lies on disk in enciphered form, which the spoil
                // changes and the check below reads back.
                stored = GetStorageFileName(players->GetSaveGameFile("ANNA", "0"), kStorageEnciphered);
                if (c.spoil)
                    c.spoil(stored);
                // Read after the spoil, so `before` holds the bytes that must survive somewhere.
                before = test::ReadText(stored);
                Press(*game, "SCENE_SELECTION", "BUTTON_PLAY");
                Scene* menu = Current(*game);
                // The continue question is found as a dialog named after its text id.
                asked = menu && menu->FindDialog("CTEXT_START_SAVEGAME");
                saveLeft = game->GetPlayerManager()->SaveGameExists("ANNA", "0");
                Scene* scene = game->GetSceneManager()->GetNextScene();
                next = scene ? scene->GetName() : std::string();
            },
        };
        EXPECT_EQ(game->Run(), Application::kExitNormal);
        EXPECT_EQ(asked, c.asks);
        // A saved game that cannot be continued stays until the game writes
        // in its place, which keeps it beside the new one.
        EXPECT_TRUE(saveLeft);
        // With the question open, no next scene is set yet; otherwise Play goes straight to the
        // empty game scene.
        EXPECT_EQ(next, c.asks ? "" : "SCENE_GAME");
        if (!c.asks) {
            // If the new game wrote over the file, the old bytes must now be in ".unreadable-1";
            // if it did not, they must still be in the file itself.
            const bool replaced = test::ReadText(stored) != before;
            EXPECT_TRUE(test::ReadText(replaced ? stored + ".unreadable-1" : stored) == before);
        }
        gApplication.reset();
    }
}

TEST_F(SceneFlowTest, TheMenuWithoutPlayersOpensTheNewPlayerDialogAndGreets)
{
    WriteMenuData();
    auto game = MakeGame(base);
    bool newPlayer = false;
    std::string welcome;
    game->steps = {[] {},
                   [&] {
                       Scene* menu = Current(*game);
                       newPlayer = menu && menu->FindDialog("DIALOG_NEWPLAYER");
                       auto* label = menu ? dynamic_cast<Label*>(menu->FindChild("LABEL_WELCOME", true)) : nullptr;
                       welcome = label ? std::string(label->GetText()) : std::string();
                   }};
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    EXPECT_TRUE(newPlayer);
    // With no players yet, the label holds no player name after the comma.
    EXPECT_EQ(welcome, "WELCOME ,");
}

// The demo: splash, loading for at least 3000 ms, then the menu, which opens
// the new-player dialog as there are no players yet.
TEST_F(SceneFlowTest, TheDemoRunsFromTheSplashThroughLoadingToTheMenu)
{
    // The demo's own data, one folder above the test sources, instead of the menu written by
    // WriteMenuData.
    auto game = MakeGame(std::string(OV_TEST_SOURCE_DIR) + "/..");
    std::vector<std::string> seen;
    int64_t loadStart = 0, menuStart = 0, optionsStart = 0;
    bool optionsWork = false;
    std::string tooltipText;
    bool tooltipOnTop = false;
    bool newPlayer = false;
    bool coverSeen = false;
    Color cover;
    // Runs every frame, reading the current scene and acting once per stage as each stage appears.
    auto look = [&] {
        Scene* scene = Current(*game);
        const std::string name = scene ? scene->GetName() : std::string();
        // The splash's cover, among its components, is a filled rectangle
        // in opaque black.
        if (name == "SCENE_SPLASH" && !coverSeen)
            for (GameNode* part = scene->GetFirstChild(); part; part = part->GetNextSibling())
                for (GameNode* child = part->GetFirstChild(); child; child = child->GetNextSibling())
                    if (auto* sprite = dynamic_cast<Sprite*>(child);
                        sprite && sprite->GetDrawMode() == GraphicsSettings::DrawColor) {
                        coverSeen = true;
                        cover = sprite->GetColor();
                    }
        // A name is recorded only when the scene changes. loadStart is reset on each entry into
        // SCENE_LOAD, while menuStart keeps only the first entry into SCENE_SELECTION.
        if (seen.empty() || seen.back() != name) {
            seen.push_back(name);
            if (name == "SCENE_LOAD")
                loadStart = game->clock->NowMs();
            if (name == "SCENE_SELECTION" && !menuStart)
                menuStart = game->clock->NowMs();
        }
        // Without players the menu opens the new-player dialog once it shows;
        // the options are opened after it is put away.
        Scene* menu = seen.back() == "SCENE_SELECTION" ? scene : nullptr;
        // Runs once: it puts the new-player dialog away, opens the options in the menu and checks
        // the slider and its parent. It then queues a pointer move to (348, 550), which the
        // options' "Website" button lies under.
        if (menu && !newPlayer && menu->FindDialog("DIALOG_NEWPLAYER")) {
            newPlayer = true;
            SceneTarnwood::RemoveDialog(*menu, "DIALOG_NEWPLAYER");
            optionsStart = game->clock->NowMs();
            Dialog* options = SceneTarnwood::OpenDialog(*menu, "DIALOG_OPTIONS");
            optionsWork = options && options->FindChild("SLIDER_VOLUME", true) && options->GetParent() == menu;
            // The pointer rests on the options' "Website" button.
            SDL_Event move{};
            move.type = SDL_MOUSEMOTION;
            move.motion.windowID = SDL_GetWindowID(game->GetGameWindow()->GetSDLWindow());
            move.motion.x = 348;
            move.motion.y = 550;
            SDL_PushEvent(&move);
        }
        // The demo's tooltip shows after 600 ms, above the dialog.
        if (optionsStart && !tooltipText.size() && game->clock->NowMs() - optionsStart > 1500) {
            GameNode* root = game->GetGameTree().Get();
            for (GameNode* child = root->GetFirstChild(); child; child = child->GetNextSibling())
                if (auto* label = dynamic_cast<ToolTipLabel*>(child); label && label->IsVisible()) {
                    tooltipText = label->GetText();
                    // Only the pointer is drawn over it.
                    const auto cursor = TarnwoodCursorManager::GetInstance();
                    GameNode* next = label->GetNextSibling();
                    // The tooltip is on top when it is the root's last child, or when the only
                    // node after it is the cursor sprite and that sprite is itself last.
                    tooltipOnTop = !next || (cursor && next == cursor->GetCursorSprite() && !next->GetNextSibling());
                }
            // All is seen: the program ends as after the last step.
            if (!tooltipText.empty()) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        }
    };
    // Each frame is 16 ms of game time; the splash and loading take about 12 s,
    // the rest at most 24 s.
    game->steps.assign(1500, look);
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    // A graphics failure shows up as a message box, not as a failed Run, so the test is skipped
    // instead of failing.
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    // gtest streams the message only when the check fails, so `boxes[0]` is read only when boxes
    // is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].first;
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "SCENE_SPLASH");
    ASSERT_TRUE(coverSeen);
    EXPECT_EQ(cover, Color(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(seen[1], "SCENE_LOAD");
    EXPECT_EQ(seen[2], "SCENE_SELECTION");
    // At least 3000 ms of game time passed between entering loading and first reaching the menu.
    EXPECT_GE(menuStart - loadStart, 3000);
    EXPECT_TRUE(optionsWork);
    EXPECT_EQ(tooltipText, "Opens the website in your browser");
    EXPECT_TRUE(tooltipOnTop);
    EXPECT_TRUE(newPlayer);
}

} // namespace
