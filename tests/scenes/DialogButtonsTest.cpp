// Every button of the main menu, the in-game menu and the game's dialogs,
// clicked as a player clicks it (the pointer's move, press and release pushed
// into SDL's queue) in the game on the demo data: each does what its caption
// says, and a dialog it opens shows in full.
#include "app/AppTestSupport.h"
#include "dialogs/DialogHelp.h"
#include "dialogs/DialogHighScore.h"
#include "dialogs/DialogPlayers.h"
#include "dialogs/DialogTarnwood.h"
#include "dialogs/DialogYesNo.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/Storage.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/Scene.h"
#include "engine/gui/Slider.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/Switch.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "engine/script/PlayerManager.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/Level.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/SceneGame.h"
#include "scenes/SteppedGame.h"
#include "scenes/TarnwoodMain.h"
#include "support/PixelCompare.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>

#include <dlfcn.h>

using namespace Ov2;

namespace {

// The file name whose deletions (its unlinkat, and a renameat2 of it to
// another name) fail as those of a file in use do; none when empty.
std::string g_FileInUse;

// Names the file in use while it lives.
struct FileInUse {
    explicit FileInUse(const std::string& path) { g_FileInUse = path.substr(path.rfind('/') + 1); }
    ~FileInUse() { g_FileInUse.clear(); }
};

} // namespace

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    using Unlink = int (*)(int, const char*, int);
    static const auto systemUnlink = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlinkat"));
    if (!g_FileInUse.empty() && g_FileInUse == name) {
        errno = EBUSY;
        return -1;
    }
    return systemUnlink(folder, name, flags);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto systemRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    if (!g_FileInUse.empty() && g_FileInUse == from) {
        errno = EBUSY;
        return -1;
    }
    return systemRename(fromFolder, from, toFolder, to, flags);
}

namespace {

// One step: once ready (looked at each frame after the queued input is
// handed out), it acts once.
struct ButtonStep {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Hands out queued input, one batch per frame, and runs the steps in order;
// a step not ready within its frames fails the run, which then ends.
class ButtonDriver : public iTask {
public:
    explicit ButtonDriver(TarnwoodMain& game) : m_Game(game) {}

    void Update(int) override
    {
        if (!m_Batches.empty()) {
            for (SDL_Event& event : m_Batches.front())
                SDL_PushEvent(&event);
            m_Batches.pop_front();
            return;
        }
        if (!failed.empty() || next >= steps.size())
            return;
        if (steps[next].ready()) {
            if (steps[next].act)
                steps[next].act();
            ++next;
            m_Waited = 0;
        } else if (++m_Waited > kFramesPerStep) {
            failed = steps[next].name;
            m_Game.Stop();
        }
    }

    void MoveTo(int x, int y)
    {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = WindowId();
        move.motion.x = x;
        move.motion.y = y;
        m_Batches.push_back({move});
    }

    // The pointer goes to the middle of the node, presses and releases, a
    // frame apart.
    void Click(GameNode* node)
    {
        const BoxF box = node->GetGlobalBoundingRect();
        const int x = static_cast<int>((box.left + box.right) / 2), y = static_cast<int>((box.top + box.bottom) / 2);
        MoveTo(x, y);
        for (const bool down : {true, false}) {
            SDL_Event press{};
            press.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            press.button.windowID = WindowId();
            press.button.button = SDL_BUTTON_LEFT;
            press.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            press.button.clicks = 1;
            press.button.x = x;
            press.button.y = y;
            m_Batches.push_back({press});
        }
    }

    // The window's close button.
    void CloseWindow()
    {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = WindowId();
        m_Batches.push_back({close});
    }

    void Type(const char* text)
    {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = WindowId();
        SDL_strlcpy(typed.text.text, text, sizeof(typed.text.text));
        m_Batches.push_back({typed});
    }

    std::vector<ButtonStep> steps;
    size_t next = 0;
    std::string failed;

private:
    // Generous for a fade, a scene's transition, or the first help, which
    // waits for the story's opening thought, at the stepped frame rate.
    static constexpr int kFramesPerStep = 1200;

    Uint32 WindowId() const { return SDL_GetWindowID(m_Game.GetGameWindow()->GetSDLWindow()); }

    TarnwoodMain& m_Game;
    std::deque<std::vector<SDL_Event>> m_Batches;
    int m_Waited = 0;
};

class ButtonGame : public ClockedGame {
public:
    using ClockedGame::ClockedGame;

    void OnStarted() override
    {
        ClockedGame::OnStarted();
        GetTaskManager()->AddTask(driver);
    }

    std::shared_ptr<ButtonDriver> driver = std::make_shared<ButtonDriver>(*this);
};

struct DialogButtonsTest : apptest::AppFixture {
    static constexpr int kScreenWidth = 1024, kScreenHeight = 768;
    // Where the pointer rests while the screen is read, and a place of the
    // floor beside it.
    static constexpr int kRestX = 512, kRestY = 740;
    static constexpr int kFloorX = 300, kFloorY = 720;

    std::shared_ptr<ButtonGame> game;

    void SetUp() override
    {
        // No players or saved games of earlier tests.
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
        apptest::AppFixture::SetUp();
        UseDemoDataFromTheMainMenu(*this);
        game = std::make_shared<ButtonGame>("properties/application.xml");
        game->SetBaseFolder(base);
        gApplication = game;
    }

    void TearDown() override
    {
        game.reset();
        gApplication.reset();
        apptest::AppFixture::TearDown();
    }

    // The current scene once no transition runs.
    Scene* Current() const
    {
        const auto& scenes = game->GetSceneManager();
        return scenes && !scenes->GetTransition() && !scenes->GetNextScene() ? scenes->GetCurrentScene() : nullptr;
    }
    bool InScene(const char* name) const { return Current() && Current()->GetName() == name; }

    // The node and everything above it are drawn at full opacity.
    static bool Opaque(GameNode* node)
    {
        if (!node)
            return false;
        for (GameNode* up = node; up; up = up->GetParent()) {
            auto* sprite = dynamic_cast<Sprite*>(up);
            if (!up->IsVisible() || up->IsObsolete() || (sprite && sprite->GetAlpha() < 1.0f))
                return false;
        }
        return true;
    }

    // The dialog of that name, shown in full: opaque, done fading in and
    // taking input.
    Dialog* Shown(const char* name) const
    {
        Dialog* dialog = Current() ? Current()->FindDialog(name) : nullptr;
        auto* faded = dynamic_cast<DialogTarnwood*>(dialog);
        return Opaque(dialog) && dialog->IsSelfInputActive() && dialog->IsChildrenInputActive() &&
                       !(faded && faded->m_CurrentFade)
                   ? dialog
                   : nullptr;
    }
    bool Gone(const char* name) const { return Current() && !Current()->FindDialog(name); }

    // How bright the scene shows under its dialogs: each one drawn darkens
    // it by its cover's share.
    float SceneBrightness() const
    {
        float brightness = 1.0f;
        if (Scene* scene = Current())
            for (const SmartPtr<Dialog>& dialog : scene->GetDialogs())
                if (dialog && dialog->IsVisible())
                    brightness *= 1.0f - dialog->GetCoverColor().GetAlpha() * dialog->GetAlpha();
        return brightness;
    }

    // The dialog shows in the place of the one under it: that one is hidden,
    // and the scene is shaded by the shown one's cover alone, at half, as
    // under any one dialog.
    bool InPlaceOf(const char* shown, const char* under) const
    {
        Dialog* hidden = Current() ? Current()->FindDialog(under) : nullptr;
        return Shown(shown) && hidden && !hidden->IsVisible() && SceneBrightness() == 0.5f;
    }
    bool NoDialogs() const { return Current() && Current()->GetDialogs().IsEmpty(); }

    // The node of the shown dialog, or of the scene (no dialog open) when
    // where is empty, that a click would reach: drawn, and enabled when it
    // is a button.
    GameNode* Clickable(const std::string& where, const char* name) const
    {
        GameNode* holder = where.empty() ? (NoDialogs() ? Current() : nullptr) : Shown(where.c_str());
        GameNode* node = holder ? holder->FindChild(name, true) : nullptr;
        const auto* button = dynamic_cast<Button*>(node);
        return Opaque(node) && (!button || button->IsEnabled()) ? node : nullptr;
    }

    // Clicks the button once it can be clicked, then waits until it has done
    // what it says.
    void Press(const std::string& where, const char* button, const std::string& does, std::function<bool()> done)
    {
        PressFound((where.empty() ? "the screen's" : where) + " " + button,
                   [this, where, button] { return Clickable(where, button); }, does, std::move(done));
    }
    void PressFound(const std::string& name, std::function<GameNode*()> find, const std::string& does,
                    std::function<bool()> done)
    {
        ButtonDriver& driver = *game->driver;
        driver.steps.push_back({name, [find] { return find() != nullptr; }, [find, &driver] { driver.Click(find()); }});
        driver.steps.push_back({name + ": " + does, std::move(done), nullptr});
    }
    void Then(const std::string& name, std::function<bool()> ready, std::function<void()> act)
    {
        game->driver->steps.push_back({name, std::move(ready), std::move(act)});
    }

    // Types the name into the shown new-player dialog and confirms it.
    void NewPlayer(const char* name)
    {
        Then("type " + std::string(name), [this] { return Shown("DIALOG_NEWPLAYER") != nullptr; },
             [this, name] { game->driver->Type(name); });
        Press("DIALOG_NEWPLAYER", "BUTTON_OK", std::string("makes ") + name + " the player", [this, name] {
            const auto& players = game->GetPlayerManager();
            return Gone("DIALOG_NEWPLAYER") && players->GetCurrentPlayer() &&
                   players->GetCurrentPlayer()->GetName() == name;
        });
    }

    int Players() const { return game->GetPlayerManager()->GetPlayerCount(); }
    bool Checked(const char* dialog, const char* name) const
    {
        Dialog* shown = Shown(dialog);
        auto* box = shown ? dynamic_cast<Switch*>(shown->FindChild(name, true)) : nullptr;
        return box && box->IsChecked();
    }
    // The game runs in front: no film, no dialog, not paused.
    bool Playing() const
    {
        SceneGame* scene = InScene("SCENE_GAME") ? SceneGame::GetInstance() : nullptr;
        return scene && !scene->IsPaused() && SceneGame::GetCutsceneName().empty() && NoDialogs();
    }

    // The help's page holds its text, and is as tall as the text of the
    // tallest page with the margin above it again below it.
    static bool PageFitsItsText(DialogHelp& help, bool tallest)
    {
        auto* page = dynamic_cast<Sprite*>(help.m_PageNode.Get());
        auto* text = page ? dynamic_cast<Sprite*>(page->GetFirstChild()) : nullptr;
        if (!text)
            return false;
        const float needed = text->GetTop() + text->GetHeight() + text->GetTop();
        return tallest ? std::abs(page->GetHeight() - needed) < 0.5f : page->GetHeight() >= needed;
    }

    // The game waits under its menu.
    bool Paused() const
    {
        SceneGame* scene = InScene("SCENE_GAME") ? SceneGame::GetInstance() : nullptr;
        return scene && scene->IsPaused() && Shown("DIALOG_MENU");
    }

    // A new game's opening film plays; it is ended.
    void EndTheOpeningFilm()
    {
        Then("the opening film plays", [] { return !SceneGame::GetCutsceneName().empty(); },
             [] { SceneGame::GetInstance()->EndCutscene(); });
    }

    // From the game to the main menu by the in-game menu's stop.
    void StopTheGame()
    {
        Press("", "BUTTON_MENU", "pauses with the menu", [this] { return Paused(); });
        Press("DIALOG_MENU", "BUTTON_STOP", "asks whether to stop", [this] { return Shown("CTEXT_MENU_STOP") != nullptr; });
        Press("CTEXT_MENU_STOP", "BUTTON_YES", "goes to the main menu",
              [this] { return InScene("SCENE_SELECTION") && NoDialogs(); });
    }

    // Settings, and the credits from there, in the scene in front.
    void SettingsAndCredits(bool byOk)
    {
        Press("DIALOG_SETTINGS", "BUTTON_INFO", "shows the credits over the settings",
              [this] { return Shown("DIALOG_CREDITS") && Current()->FindDialog("DIALOG_SETTINGS"); });
        if (byOk) {
            Press("DIALOG_CREDITS", "BUTTON_OK", "closes the credits",
                  [this] { return Gone("DIALOG_CREDITS") && Shown("DIALOG_SETTINGS"); });
        } else {
            // Any click on the credits closes them.
            Press("DIALOG_CREDITS", "MESSAGE0", "closes the credits",
                  [this] { return Gone("DIALOG_CREDITS") && Shown("DIALOG_SETTINGS"); });
        }
    }

    // The window's close button over the shown dialog: the quit question
    // takes the dialog's place, and its no gives the dialog back.
    void DeclineToQuitOver(const char* dialog)
    {
        const std::string name = dialog;
        Then("close the window over " + name, [this, dialog] { return Shown(dialog) != nullptr; },
             [this] { game->driver->CloseWindow(); });
        Then("the quit question shows in the place of " + name,
             [this, dialog] { return InPlaceOf(TarnwoodMain::kQuitQuestion, dialog); }, nullptr);
        Press(TarnwoodMain::kQuitQuestion, "BUTTON_NO", "gives " + name + " back",
              [this, dialog] { return Gone(TarnwoodMain::kQuitQuestion) && Shown(dialog); });
    }

    // Runs the steps; false when OpenGL is missing.
    bool Run(int expectedStatus = Application::kExitNormal)
    {
        const int status = game->Run();
        for (const auto& box : boxes)
            if (box.second == "Graphics initialization failed")
                return false;
        EXPECT_EQ(status, expectedStatus);
        return true;
    }

    // The text of the shown notice that the game could not be saved.
    std::string SaveFailedNotice() const
    {
        Dialog* shown = Shown(DialogYesNo::kSaveFailed);
        auto* message = shown ? dynamic_cast<Label*>(shown->FindChild("MESSAGE", true)) : nullptr;
        return message ? std::string(message->GetText()) : std::string();
    }
    bool ToldNotSaved() const
    {
        return SaveFailedNotice() == "The game could not be saved: something else stands where it is kept.";
    }

    // ANNA plays, and her saved games cannot be written (a file stands where
    // their folder goes); everything else saves.
    void PlayerWhoseGamesCannotBeSaved()
    {
        NewPlayer("ANNA");
        Then("ANNA's saved games cannot be written", [] { return true; },
             [] {
                 const std::string saves =
                     std::string(getenv("XDG_DATA_HOME")) + "/Vellumark/Games/Tarnwood/savegames";
                 CreateDirectories(saves);
                 test::WriteText(saves + "/ANNA", "");
             });
    }
    void StartTheStory()
    {
        Press("", "BUTTON_PLAY", "starts the story",
              [this] { return InScene("SCENE_GAME") && SceneGame::GetInstance(); });
    }
    bool InTheGame() const { return InScene("SCENE_GAME") && SceneGame::GetCutsceneName().empty(); }
    std::shared_ptr<Video> Film() const { return game->GetRenderTask()->GetVideo(); }

    // The screen's pixels (0xAARRGGBB rows) as last drawn; empty without
    // OpenGL.
    std::vector<uint32_t> Screen() const
    {
        auto* gl = dynamic_cast<RendererOpenGL*>(game->GetRenderer().get());
        return gl ? gl->ReadScreenPixels(0, 0, kScreenWidth, kScreenHeight) : std::vector<uint32_t>();
    }

    // The screens of a notice told in a question's place: the room in play,
    // the question, the notice.
    struct NoticeLooks {
        std::string question;
        std::vector<uint32_t> room, asked, told;
        BoxF questionBox, noticeBox;
    };

    // Once ready, the pointer rests on the floor, below the dialogs and
    // away from the room's things; once drawn so, the screen is read.
    void Look(const std::string& name, std::function<bool()> ready, std::function<void()> read)
    {
        Then(name, std::move(ready), [this] { game->driver->MoveTo(kRestX, kRestY); });
        int frames = 0;
        Then(name + " with the pointer at rest", [frames]() mutable { return ++frames > 3; }, std::move(read));
    }
    // The question shows; yes to it tells in its place that the game was not
    // saved. Both are looked at.
    void YesTellsNotSavedInItsPlace(NoticeLooks& looks)
    {
        const std::string question = looks.question;
        Look("the question " + question, [this, question] { return Shown(question.c_str()) != nullptr; },
             [this, &looks] {
                 looks.asked = Screen();
                 looks.questionBox = Current()->FindDialog(looks.question)->GetGlobalBoundingRect();
             });
        Press(question, "BUTTON_YES", "tells that the game was not saved, in the question's place",
              [this, question] { return ToldNotSaved() && Gone(question.c_str()) && game->IsRunning(); });
        Look("the notice", [] { return true; }, [this, &looks] {
            looks.told = Screen();
            looks.noticeBox = Current()->FindDialog(DialogYesNo::kSaveFailed)->GetGlobalBoundingRect();
        });
    }

    // The notice shows alone: around it, where the question was, the room
    // shows at half its brightness in play; elsewhere as under the question,
    // which shades it once.
    static void ExpectTheNoticeAloneOverTheRoomShadedOnce(const NoticeLooks& looks)
    {
        const std::string& name = looks.question;
        ASSERT_EQ(looks.room.size(), size_t(kScreenWidth) * kScreenHeight) << name;
        ASSERT_EQ(looks.asked.size(), looks.room.size()) << name;
        ASSERT_EQ(looks.told.size(), looks.room.size()) << name;
        const auto inside = [](const BoxF& box, int x, int y) {
            return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        };
        const auto half = [](uint32_t p) { return (p >> 1) & 0x7F7F7Fu; };
        std::vector<uint32_t> expected = looks.asked;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                const size_t i = size_t(y) * kScreenWidth + x;
                if (inside(looks.noticeBox, x, y))
                    expected[i] = looks.told[i];
                else if (inside(looks.questionBox, x, y))
                    expected[i] = half(looks.room[i]);
            }
        const test::PixelDifference difference =
            test::ComparePixels(expected, looks.told, kScreenWidth, kScreenHeight, 1, true, 0xFFFFFFu);
        EXPECT_TRUE(difference.same) << name << ": " << difference.Describe() << "; pictures in "
                                     << test::WriteComparison(test::TempPath("notice-" + name), expected,
                                                              looks.told, kScreenWidth, kScreenHeight)
                                     << "-*.png";
        const size_t floor = size_t(kFloorY) * kScreenWidth + kFloorX;
        EXPECT_LE(test::ChannelDifference(looks.told[floor], half(looks.room[floor]), 0xFFFFFFu), 1)
            << name << ": the floor shows as " << std::hex << (looks.told[floor] & 0xFFFFFFu) << ", at half "
            << half(looks.room[floor]);
    }

    // A new story, its film ended and its first help closed: the room is
    // looked at in play, where nothing moves.
    void PlayTheNewStory(NoticeLooks& looks)
    {
        StartTheStory();
        EndTheOpeningFilm();
        Then("the first help shows", [this] { return Shown("DIALOG_HINT") != nullptr; }, nullptr);
        Press("DIALOG_HINT", "BUTTON_OK", "closes the help", [this] { return Playing(); });
        Look("the room", [] { return true; }, [this, &looks] { looks.room = Screen(); });
    }

    // The story's stop, whose save fails: the notice in the question's
    // place, then the main menu.
    void StopTheStoryWithItsSaveFailing(NoticeLooks& looks)
    {
        looks.question = DialogYesNo::kStopQuestion;
        PlayTheNewStory(looks);
        Press("", "BUTTON_MENU", "pauses with the menu", [this] { return Paused(); });
        Press("DIALOG_MENU", "BUTTON_STOP", "asks whether to stop",
              [this] { return Shown("CTEXT_MENU_STOP") != nullptr; });
        YesTellsNotSavedInItsPlace(looks);
        Press(DialogYesNo::kSaveFailed, "BUTTON_YES", "goes to the main menu",
              [this] { return InScene("SCENE_SELECTION") && NoDialogs(); });
    }

    // The game's own end: the last step waits for nothing, as the program
    // ends before it, with the status of a save that failed.
    void EndsThere(const std::string& how)
    {
        Then(how + " ends the program", [] { return false; }, nullptr);
    }
    void RunToTheEnd(int expectedStatus)
    {
        if (!Run(expectedStatus))
            GTEST_SKIP() << "no OpenGL here";
        const ButtonDriver& driver = *game->driver;
        EXPECT_EQ(driver.failed, "") << "this did not come";
        EXPECT_EQ(driver.next, driver.steps.size() - 1) << "the program did not end where it should";
    }
};

TEST_F(DialogButtonsTest, EveryButtonDoesWhatItsCaptionSays)
{
    const auto gone = [this](const char* dialog) { return [this, dialog] { return Gone(dialog); }; };
    const auto shows = [this](const char* dialog) { return [this, dialog] { return Shown(dialog) != nullptr; }; };

    // The main menu and its dialogs.
    NewPlayer("ANNA");
    Press("", "BUTTON_HELP", "shows the help", shows("DIALOG_HELP"));
    for (const auto& [button, page] : {std::pair{"BUTTON_NEXT", 1}, std::pair{"BUTTON_NEXT", 2},
                                       std::pair{"BUTTON_PREV", 1}, std::pair{"BUTTON_PREV", 0}})
        Press("DIALOG_HELP", button, "turns to page " + std::to_string(page + 1), [this, page = page] {
            auto* help = dynamic_cast<DialogHelp*>(Shown("DIALOG_HELP"));
            return help && help->m_CurrentPage == page && PageFitsItsText(*help, page == 1);
        });
    Press("DIALOG_HELP", "BUTTON_OK", "closes the help", gone("DIALOG_HELP"));

    Press("", "BUTTON_SETTINGS", "shows the settings", shows("DIALOG_SETTINGS"));
    Press("DIALOG_SETTINGS", "SWITCH_SHOWHINTS", "switches the hints off",
          [this] { return !Checked("DIALOG_SETTINGS", "SWITCH_SHOWHINTS"); });
    Press("DIALOG_SETTINGS", "SWITCH_SHOWHINTS", "switches the hints on",
          [this] { return Checked("DIALOG_SETTINGS", "SWITCH_SHOWHINTS"); });
    // A switch's caption counts as the switch. (Full screen is offered only
    // where the window fits the screen, which a headless one does not.)
    Press("DIALOG_SETTINGS", "LABEL_SHOWHINTS", "switches the hints off",
          [this] { return !Checked("DIALOG_SETTINGS", "SWITCH_SHOWHINTS"); });
    Press("DIALOG_SETTINGS", "LABEL_SHOWHINTS", "switches the hints on",
          [this] { return Checked("DIALOG_SETTINGS", "SWITCH_SHOWHINTS"); });
    // A click on a slider's track takes the knob there; its value shows.
    Press("DIALOG_SETTINGS", "SLIDER_MUSICVOL", "sets the music to half and shows it", [this] {
        Dialog* settings = Shown("DIALOG_SETTINGS");
        auto* music = settings ? dynamic_cast<Slider*>(settings->FindChild("SLIDER_MUSICVOL", true)) : nullptr;
        auto* value = settings ? dynamic_cast<Label*>(settings->FindChild("LABEL_MUSICVALUE", true)) : nullptr;
        return music && value && std::abs(music->GetValue() - 0.5f) < 0.02f &&
               value->GetText() == std::to_string(std::lround(music->GetValue() * 100.0f)) + "%";
    });
    SettingsAndCredits(true);
    SettingsAndCredits(false);
    DeclineToQuitOver("DIALOG_SETTINGS");
    Press("DIALOG_SETTINGS", "BUTTON_CANCEL", "closes the settings", gone("DIALOG_SETTINGS"));
    Press("", "BUTTON_SETTINGS", "shows the settings again", shows("DIALOG_SETTINGS"));
    Press("DIALOG_SETTINGS", "BUTTON_OK", "closes the settings", gone("DIALOG_SETTINGS"));

    Press("", "BUTTON_CHANGENAME", "shows the players", shows("DIALOG_PLAYERSELECT"));
    Press("DIALOG_PLAYERSELECT", "BUTTON_ADD", "asks for a new player", shows("DIALOG_NEWPLAYER"));
    Press("DIALOG_NEWPLAYER", "BUTTON_CANCEL", "adds nobody",
          [this] { return Gone("DIALOG_NEWPLAYER") && Shown("DIALOG_PLAYERSELECT") && Players() == 1; });
    Press("DIALOG_PLAYERSELECT", "BUTTON_ADD", "asks for a new player", shows("DIALOG_NEWPLAYER"));
    // A new player closes the players.
    NewPlayer("BEN");
    Press("", "BUTTON_CHANGENAME", "shows the players", shows("DIALOG_PLAYERSELECT"));
    const auto row = [this](int index) {
        return [this, index]() -> GameNode* {
            auto* players = dynamic_cast<DialogPlayerSelect*>(Shown("DIALOG_PLAYERSELECT"));
            Button* button = players ? players->m_NameButtons[index].Get() : nullptr;
            return Opaque(button) ? button : nullptr;
        };
    };
    const auto current = [this](const char* name) {
        return [this, name] {
            const auto& player = game->GetPlayerManager()->GetCurrentPlayer();
            return Shown("DIALOG_PLAYERSELECT") && player && player->GetName() == name;
        };
    };
    PressFound("the players' first row", row(0), "chooses ANNA", current("ANNA"));
    PressFound("the players' second row", row(1), "chooses BEN", current("BEN"));
    Press("DIALOG_PLAYERSELECT", "BUTTON_REMOVE", "asks whether to remove BEN", shows("CTEXT_REMOVE_PLAYER"));
    Press("CTEXT_REMOVE_PLAYER", "BUTTON_NO", "keeps BEN",
          [this] { return Gone("CTEXT_REMOVE_PLAYER") && Shown("DIALOG_PLAYERSELECT") && Players() == 2; });
    Press("DIALOG_PLAYERSELECT", "BUTTON_REMOVE", "asks whether to remove BEN", shows("CTEXT_REMOVE_PLAYER"));
    Press("CTEXT_REMOVE_PLAYER", "BUTTON_YES", "removes BEN", [this] {
        return Gone("CTEXT_REMOVE_PLAYER") && Players() == 1 && !game->GetPlayerManager()->HasPlayer("BEN");
    });
    Press("DIALOG_PLAYERSELECT", "BUTTON_OK", "closes the players", gone("DIALOG_PLAYERSELECT"));

    Press("", "BUTTON_HIGHSCORE", "shows the high scores", shows("DIALOG_HIGHSCORE"));
    for (const auto& [button, online] : {std::pair{"BUTTON_NEXT", true}, std::pair{"BUTTON_PREV", false}})
        Press("DIALOG_HIGHSCORE", button, online ? "shows the scores online" : "shows the scores here",
              [this, online = online] {
                  auto* scores = dynamic_cast<DialogHighScore*>(Shown("DIALOG_HIGHSCORE"));
                  return scores && scores->m_GlobalView == online;
              });
    Press("DIALOG_HIGHSCORE", "BUTTON_OK", "closes the high scores", gone("DIALOG_HIGHSCORE"));

    Press("", "BUTTON_QUIT", "asks whether to quit", shows(TarnwoodMain::kQuitQuestion));
    Press(TarnwoodMain::kQuitQuestion, "BUTTON_NO", "goes on", gone(TarnwoodMain::kQuitQuestion));

    // The game and its in-game menu.
    Press("", "BUTTON_PLAY", "starts the story", [this] { return InScene("SCENE_GAME") && SceneGame::GetInstance(); });
    EndTheOpeningFilm();
    // The first help, shown once (without the switch of the later ones).
    Then("the first help shows", shows("DIALOG_HINT"), nullptr);
    Press("DIALOG_HINT", "BUTTON_OK", "closes the help", [this] { return Playing(); });

    const auto paused = [this] { return Paused(); };
    Press("", "BUTTON_MENU", "pauses with the menu", paused);
    Then("the menu shades the paused room by half", [this] { return SceneBrightness() == 0.5f; }, nullptr);
    // The help shows in the menu's place, and the menu comes back.
    Press("DIALOG_MENU", "BUTTON_HELP", "shows the help in the menu's place",
          [this] { return InPlaceOf("DIALOG_HELP", "DIALOG_MENU"); });
    Press("DIALOG_HELP", "BUTTON_OK", "closes the help",
          [this] { return Gone("DIALOG_HELP") && Shown("DIALOG_MENU"); });
    Press("DIALOG_MENU", "BUTTON_SETTINGS", "shows the settings", shows("DIALOG_SETTINGS"));
    SettingsAndCredits(true);
    SettingsAndCredits(false);
    Press("DIALOG_SETTINGS", "BUTTON_CANCEL", "closes the settings",
          [this] { return Gone("DIALOG_SETTINGS") && Shown("DIALOG_MENU"); });
    Press("DIALOG_MENU", "BUTTON_RESUME", "goes on with the game", [this] { return Playing(); });
    Press("", "BUTTON_MENU", "pauses with the menu", paused);
    DeclineToQuitOver("DIALOG_MENU");
    Then("the game stays paused under the menu", paused, nullptr);
    // The question shows in the menu's place, and the menu comes back.
    Press("DIALOG_MENU", "BUTTON_STOP", "asks whether to stop in the menu's place",
          [this] { return InPlaceOf("CTEXT_MENU_STOP", "DIALOG_MENU"); });
    Press("CTEXT_MENU_STOP", "BUTTON_NO", "goes back to the menu",
          [this] { return Gone("CTEXT_MENU_STOP") && Shown("DIALOG_MENU"); });
    Press("DIALOG_MENU", "BUTTON_RESUME", "goes on with the game", [this] { return Playing(); });
    StopTheGame();

    // The saved game: continued, then begun anew.
    const auto resumed = [this](bool resume) {
        return [this, resume] {
            const auto player = std::dynamic_pointer_cast<TarnwoodPlayer>(game->GetPlayerManager()->GetCurrentPlayer());
            return InScene("SCENE_GAME") && player && player->m_ResumeRequested == resume;
        };
    };
    Press("", "BUTTON_PLAY", "asks whether to continue", shows("CTEXT_START_SAVEGAME"));
    Press("CTEXT_START_SAVEGAME", "BUTTON_YES", "continues the story", resumed(true));
    Then("the continued game takes clicks", [this] { return Playing(); }, nullptr);
    StopTheGame();
    Press("", "BUTTON_PLAY", "asks whether to continue", shows("CTEXT_START_SAVEGAME"));
    Press("CTEXT_START_SAVEGAME", "BUTTON_NO", "begins the story anew", resumed(false));
    EndTheOpeningFilm();
    Then("the new game takes clicks", [this] { return Playing(); }, nullptr);
    StopTheGame();

    // Last, the quit: the program ends by itself.
    Press("", "BUTTON_QUIT", "asks whether to quit", shows(TarnwoodMain::kQuitQuestion));
    Press(TarnwoodMain::kQuitQuestion, "BUTTON_YES", "ends the program", [] { return false; });

    if (!Run())
        GTEST_SKIP() << "no OpenGL here";
    const ButtonDriver& driver = *game->driver;
    EXPECT_EQ(driver.failed, "") << "this did not come";
    EXPECT_EQ(driver.next, driver.steps.size() - 1) << "the program did not end at the quit's Yes";
}

// A save that fails is told in the game's notice, with its reason, in the
// place of the question, before the game goes on: after the stop, to the
// main menu, and the next story starts without it; after the quit asked by
// the window's close, to the program's end, which counts the failed save.
TEST_F(DialogButtonsTest, AFailedSaveIsToldBeforeTheGameGoesOn)
{
    PlayerWhoseGamesCannotBeSaved();
    NoticeLooks stop;
    StopTheStoryWithItsSaveFailing(stop);

    StartTheStory();
    EndTheOpeningFilm();
    Then("the new game shows without a dialog", [this] { return Playing(); },
         [this] { game->driver->CloseWindow(); });
    Then("the window's close asks whether to quit", [this] { return Shown(TarnwoodMain::kQuitQuestion) != nullptr; },
         nullptr);
    Press(TarnwoodMain::kQuitQuestion, "BUTTON_YES", "tells that the game was not saved, and runs on",
          [this] { return ToldNotSaved() && game->IsRunning(); });
    Press(DialogYesNo::kSaveFailed, "BUTTON_YES", "ends the program", [] { return false; });
    RunToTheEnd(Application::kExitNotSaved);
    ExpectTheNoticeAloneOverTheRoomShadedOnce(stop);
}

// The quit's notice, from the same place in the story, shows as the stop's.
TEST_F(DialogButtonsTest, TheQuitsNoticeShowsAloneInTheQuestionsPlace)
{
    PlayerWhoseGamesCannotBeSaved();
    NoticeLooks quit;
    quit.question = TarnwoodMain::kQuitQuestion;
    PlayTheNewStory(quit);
    Then("close the window", [] { return true; }, [this] { game->driver->CloseWindow(); });
    YesTellsNotSavedInItsPlace(quit);
    Press(DialogYesNo::kSaveFailed, "BUTTON_YES", "ends the program", [] { return false; });
    RunToTheEnd(Application::kExitNotSaved);
    ExpectTheNoticeAloneOverTheRoomShadedOnce(quit);
}

// Every other way of ending counts a failed save of the story as one of the
// other files, and tells it first wherever the game still shows itself.
TEST_F(DialogButtonsTest, ASignalCountsTheFailedSaveOfTheStory)
{
    PlayerWhoseGamesCannotBeSaved();
    StartTheStory();
    EndTheOpeningFilm();
    Then("the game shows", [this] { return InTheGame(); }, [] { raise(SIGTERM); });
    EndsThere("the signal");
    RunToTheEnd(Application::kExitNotSaved);
}

TEST_F(DialogButtonsTest, AStopWhoseSaveFailedCountsAtASignalFromTheMainMenu)
{
    PlayerWhoseGamesCannotBeSaved();
    NoticeLooks looks;
    StopTheStoryWithItsSaveFailing(looks);
    Then("the main menu shows", [] { return true; }, [] { raise(SIGTERM); });
    EndsThere("the signal");
    RunToTheEnd(Application::kExitNotSaved);
}

TEST_F(DialogButtonsTest, ASecondCloseAfterTheDeadlineTellsTheFailedSaveFirst)
{
    PlayerWhoseGamesCannotBeSaved();
    StartTheStory();
    EndTheOpeningFilm();
    Then("the game shows", [this] { return InTheGame(); }, [this] { game->driver->CloseWindow(); });
    Then("the window's close asks whether to quit", [this] { return Shown(TarnwoodMain::kQuitQuestion) != nullptr; },
         [this] {
             TarnwoodMain::SetQuitDeadline(1);
             game->driver->CloseWindow();
         });
    Then("the second close tells that the game was not saved, in the question's place",
         [this] { return ToldNotSaved() && Gone(TarnwoodMain::kQuitQuestion) && game->IsRunning(); },
         [this] { game->driver->CloseWindow(); });
    // The third close is handed out in the next frame; the notice stays.
    int frames = 0;
    Then("a third close leaves the notice", [this, frames]() mutable { return ++frames > 10 && ToldNotSaved(); },
         nullptr);
    Press(DialogYesNo::kSaveFailed, "BUTTON_YES", "ends the program", [] { return false; });
    RunToTheEnd(Application::kExitNotSaved);
}

TEST_F(DialogButtonsTest, ACloseDuringTheFilmTellsTheFailedSaveInItsPlace)
{
    PlayerWhoseGamesCannotBeSaved();
    StartTheStory();
    // Held past the skip's delay: the film's own decoder, left behind by
    // frames that do not wait, could bring its last picture only as it ends.
    Then("the opening film plays", [this] { return !SceneGame::GetCutsceneName().empty() && Film(); },
         [this] {
             Film()->Seek(2000);
             Film()->Pause();
         });
    Then("the held film offers its skip",
         [] { return SceneGame::GetInstance() && SceneGame::GetInstance()->IsSkipOffered(); },
         [this] { game->driver->CloseWindow(); });
    Then("the close tells that the game was not saved, with the film gone",
         [this] { return ToldNotSaved() && !Film() && game->IsRunning(); }, nullptr);
    Press(DialogYesNo::kSaveFailed, "BUTTON_YES", "ends the program", [] { return false; });
    RunToTheEnd(Application::kExitNotSaved);
}

// A failed save of the story stops counting once the story has ended: its
// end deletes the saved game, and nothing of it is left to save.
TEST_F(DialogButtonsTest, TheStorysEndLeavesNoFailedSaveOfItToCount)
{
    PlayerWhoseGamesCannotBeSaved();
    NoticeLooks looks;
    StopTheStoryWithItsSaveFailing(looks);
    StartTheStory();
    EndTheOpeningFilm();
    Then("the story goes on", [this] { return InTheGame(); }, [] { GameServices::Get().endGame(); });
    Then("its end goes to the main menu", [this] { return InScene("SCENE_SELECTION"); }, [] { raise(SIGTERM); });
    EndsThere("the signal");
    RunToTheEnd(Application::kExitNormal);
}

// A saved game that the story's end cannot delete would come back as the
// next Play's question: the end tells it as a failed save, with one log
// line, before it goes on, and the program's end counts it.
TEST_F(DialogButtonsTest, ASavedGameTheEndCannotDeleteIsToldAndCounted)
{
    std::unique_ptr<FileInUse> inUse;
    NewPlayer("ANNA");
    StartTheStory();
    EndTheOpeningFilm();
    Then("the story, saved, reaches its end", [this] { return InTheGame(); },
         [this, &inUse] {
             ASSERT_TRUE(Game::GetInstance()->SaveGame());
             inUse = std::make_unique<FileInUse>(
                 GetStorageFileName(game->GetPlayerManager()->GetSaveGameFile("ANNA", "0"), kStorageEnciphered));
             GameServices::Get().endGame();
         });
    Then("the end tells that the saved game stays",
         [this] {
             return InScene("SCENE_GAME") &&
                    SaveFailedNotice() == "The game could not be saved: the file is in use.";
         },
         nullptr);
    Press(DialogYesNo::kSaveFailed, "BUTTON_YES", "goes on to the ending",
          [this] { return InScene("SCENE_SELECTION") && Current()->FindDialog("DIALOG_END_GAME"); });
    Then("the ending shows", [] { return true; }, [] { raise(SIGTERM); });
    EndsThere("the signal");
    RunToTheEnd(Application::kExitNotSaved);
    const auto told = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Could not save '", 0) == 0 && line.find("the file is in use") != std::string::npos;
    });
    EXPECT_EQ(told, 1);
}

} // namespace
