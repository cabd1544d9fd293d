/*
 * The game's application class. The constructor routes the dialogs' audio services to the audio
 * manager. RegisterFactories adds the game's scenes, dialogs and objects, and ExecuteCommand
 * handles the game's manifest commands. OnStarted binds Lua globals and services and creates the
 * Game, event, view and hint singletons. The quit flow runs through RequestQuit, the yes/no
 * question and OnQuitConfirmed, and s_QuitDeadline and m_QuitNotSaved carry state between calls.
 * ReleaseAll hides the current scene and then clears the singletons before the base release.
 */
#include "scenes/TarnwoodMain.h"

#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/TaskManager.h"
#include "engine/script/DataManager.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/TaskRender.h"
#include "engine/script/HighScore.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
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
#include "game/GameServices.h"
#include "game/HintManager.h"
#include "game/InventoryButton.h"
#include "game/LocationArrow.h"
#include "game/MistLayer.h"
#include "game/PuzzleSolve.h"
#include "game/Game.h"
#include "game/Level.h"
#include "game/SpriteExt.h"
#include "game/TarnwoodPlayer.h"
#include "game/TooltipLabel.h"
#include "scenes/AudioManager.h"
#include "scenes/SceneFlow.h"
#include "scenes/SceneGame.h"
#include "scenes/SceneSelection.h"
#include "scenes/TarnwoodButton.h"
#include "scenes/TarnwoodSound.h"
#include "scenes/StoryServices.h"
#include "scenes/TarnwoodSoundManager.h"

using namespace Ov2;

// 0 means no quit question is pending; otherwise it holds the GetTime value after which another
// close ends the game without asking.
uint64_t TarnwoodMain::s_QuitDeadline = 0;

// gApplication points to the application only while Run lasts. Moving it out first leaves
// gApplication empty, so GetInstance returns null while the application is destroyed.
int RunTarnwood(std::shared_ptr<TarnwoodMain> application)
{
    gApplication = std::move(application);
    const int status = gApplication->Run();
    std::shared_ptr<Application> running = std::move(gApplication);
    running.reset();
    return status;
}

TarnwoodMain::TarnwoodMain(const std::string& manifestPath) : Application(manifestPath)
{
    // The dialogs reach the running game's audio manager.
    GameServices& services = GameServices::Get();
    // Every service looks up the audio manager at call time; without one, the returning services
    // answer false and the others do nothing.
    services.playSound = [](const std::string& definition) {
        const std::shared_ptr<AudioManager> audio = GetAudioManager();
        return audio && audio->PlaySound(definition);
    };
    services.setSfxVolume = [](float volume) {
        if (const std::shared_ptr<AudioManager> audio = GetAudioManager())
            audio->SetSfxVolume(volume);
    };
    services.setMusicVolume = [](float volume) {
        if (const std::shared_ptr<AudioManager> audio = GetAudioManager())
            audio->SetMusicVolume(volume);
    };
    // The service's arguments come as (group, tag, definition), while PlayInGroup takes the
    // definition first.
    services.playInGroup = [](const std::string& group, const std::string& tag, const std::string& definition,
                              const AudioSettings* settings) {
        const std::shared_ptr<AudioManager> audio = GetAudioManager();
        return audio && audio->PlayInGroup(definition, group, tag, settings);
    };
    services.playTagged = [](const std::string& tag, const std::string& definition, const AudioSettings* settings) {
        const std::shared_ptr<AudioManager> audio = GetAudioManager();
        return audio && audio->PlayTagged(tag, definition, settings);
    };
    services.stopTagged = [](const std::string& tag) {
        if (const std::shared_ptr<AudioManager> audio = GetAudioManager())
            audio->StopTagged(tag);
    };
    services.stopGroup = [](const std::string& group, int fadeMs) {
        if (const std::shared_ptr<AudioManager> audio = GetAudioManager())
            audio->StopGroup(group, fadeMs);
    };
}

TarnwoodMain::~TarnwoodMain()
{
    TarnwoodMain::ReleaseAll();
    m_AudioManager.reset();
}

std::shared_ptr<TarnwoodMain> TarnwoodMain::GetInstance()
{
    // Null when gApplication is empty or is not a TarnwoodMain.
    return std::dynamic_pointer_cast<TarnwoodMain>(gApplication);
}

std::shared_ptr<AudioManager> TarnwoodMain::GetAudioManager()
{
    const std::shared_ptr<TarnwoodMain> main = GetInstance();
    return main ? main->m_AudioManager : nullptr;
}

Scene* TarnwoodMain::GetGameScene()
{
    const std::shared_ptr<TarnwoodMain> main = GetInstance();
    return main ? main->m_GameScene.Get() : nullptr;
}

uint64_t TarnwoodMain::GetTime() const
{
    // The millisecond clock that s_QuitDeadline is measured against.
    return Platform::GetMilliseconds();
}

void TarnwoodMain::RegisterFactories()
{
    Application::RegisterFactories();
    // "ButtonText" and "LabelLetters" come with the engine's names;
    // "FadeBlackTransition" with the scene manager, which it needs.
    RegisterGameFactories(*m_ObjectFactory);
    auto node = [this](const char* name, auto factory) { m_ObjectFactory->RegisterFactory(name, factory); };
    // Captures this, so each scene factory reads m_SceneManager when a scene is made, not when the
    // factory is registered.
    const auto sceneManager = [this] { return m_SceneManager; };
    node("SceneSplash", std::make_shared<SceneSplash::_Factory>(sceneManager));
    node("SceneLoad", std::make_shared<SceneLoad::_Factory>(sceneManager));
    node("SceneSelection", std::make_shared<SceneSelection::_Factory>(sceneManager));
    node("SceneGame", std::make_shared<SceneGame::_Factory>(sceneManager));
    node("DialogTarnwood", std::make_shared<DialogTarnwood::_Factory>());
    node("DialogHelp", std::make_shared<DialogHelp::_Factory>());
    node("DialogHighScore", std::make_shared<DialogHighScore::_Factory>());
    node("DialogMenu", std::make_shared<DialogMenu::_Factory>());
    node("DialogNameInput", std::make_shared<DialogNameInput::_Factory>());
    node("DialogPlayerSelect", std::make_shared<DialogPlayerSelect::_Factory>());
    node("DialogSettings", std::make_shared<DialogSettings::_Factory>());
    node("DialogCredits", std::make_shared<DialogCredits::_Factory>());
    node("DialogEndGame", std::make_shared<DialogEndGame::_Factory>());
    node("DialogYesNo", std::make_shared<DialogYesNo::_Factory>());
    node("DialogHint", std::make_shared<DialogHint::_Factory>());
    node("DialogPuzzleHint", std::make_shared<DialogPuzzleHint::_Factory>());
    node("PuzzleStart", std::make_shared<PuzzleStart::_Factory>());
    node("PuzzleSolve", std::make_shared<PuzzleSolve::_Factory>());
    node("TooltipLabel", std::make_shared<TooltipLabel::_Factory>());
    node("ObjectLabel", std::make_shared<ObjectLabel::_Factory>());
    node("LocationLabel", std::make_shared<LocationLabel::_Factory>());
    node("LocationArrow", std::make_shared<LocationArrow::_Factory>());
    node("InventoryButton", std::make_shared<InventoryButton::_Factory>());
    m_ObjectFactory->RegisterSharedFactory(TarnwoodPlayer::kTypeName, std::make_shared<TarnwoodPlayer::_Factory>());
    m_ObjectFactory->RegisterSharedFactory(TarnwoodScoreEntry::kTypeName, TarnwoodScoreEntry::MakeFactory());
    m_ObjectFactory->RegisterSharedFactory(TarnwoodPainter::kTypeName, std::make_shared<TarnwoodPainter::_Factory>());
    m_ObjectFactory->RegisterSharedFactory("TarnwoodSound", std::make_shared<ResourceTarnwoodSound::_Factory>());
    m_ObjectFactory->RegisterSharedFactory("TarnwoodCustomCursor", std::make_shared<TarnwoodCustomCursor::_Factory>());
    m_ObjectFactory->RegisterFactory("MistLayer", std::make_shared<MistLayer::_Factory>());
    m_ObjectFactory->RegisterFactory("TarnwoodButton", std::make_shared<TarnwoodButton::_Factory>());
    m_ObjectFactory->RegisterFactory("TarnwoodSwitch", std::make_shared<TarnwoodSwitch::_Factory>());
}

void TarnwoodMain::ExecuteCommand(const std::shared_ptr<PropertyNode>& command)
{
    const std::string name = command && command->HasChild("name") ? command->GetString("name") : std::string();
    // Consumed and ignored, so the base class never sees this command.
    if (name == "betametrics") {
        return;
    } else if (name == "tarnwoodsoundmanager") {
        ReplaceSoundManager([this] { return SoundManager::Create<TarnwoodSoundManager>(m_LuaState); });
    } else if (name == "audiomanager") {
        // command is non-null here, since a null command gives an empty name and reaches none of
        // these branches.
        if (!command->HasChild("audio_file")) {
            LogPrintf("Manifest command \"audiomanager\" lacks its value \"audio_file\" and is skipped\n");
            return;
        }
        // The old manager goes first: its release clears the audio-ready flag.
        m_AudioManager.reset();
        // Built from the command's audio file, then given the volumes in the settings; the ambient
        // volume follows the sound volume.
        m_AudioManager = std::make_shared<AudioManager>(command->GetString("audio_file"), m_ResourceManager);
        if (m_Settings) {
            m_AudioManager->SetSfxVolume(m_Settings->GetSoundVolume());
            m_AudioManager->SetMusicVolume(m_Settings->GetMusicVolume());
            m_AudioManager->SetAmbientVolume(m_Settings->GetSoundVolume());
        }
    } else {
        Application::ExecuteCommand(command);
    }
}

void TarnwoodMain::SetupTasks()
{
    Application::SetupTasks();
    // Only an audio manager that exists when the tasks are set up is added as a task.
    if (m_AudioManager && m_TaskManager)
        m_TaskManager->AddTask(m_AudioManager);
}

void TarnwoodMain::OnStarted()
{
    Application::OnStarted();
    if (m_LuaState) {
        // Lua's getAudioManager returns the manager's Lua self, or an empty value when there is
        // none.
        LuaGlobal("getAudioManager").SetFunction(std::function<LuaVar()>([]() {
            const std::shared_ptr<AudioManager> audio = GetAudioManager();
            return audio ? audio->GetLuaSelf() : LuaVar();
        }));
        // The cursor manager is made before getCursor is bound; getCursor looks up the instance
        // each time it is called.
        CreateCursorManager();
        BindStoryServices();
        SceneGame::BindServices();
        LuaGlobal("getCursor").SetFunction(std::function<LuaVar()>([]() {
            const std::shared_ptr<TarnwoodCursorManager> cursors = TarnwoodCursorManager::GetInstance();
            return cursors ? cursors->GetProperties().GetLuaSelf() : LuaVar();
        }));
    }
    // A close nobody can answer (a signal, the session's end) saves the
    // running game before the program ends; a failed save is logged and
    // counted at the shut-down.
    if (m_GameWindow)
        m_GameWindow->SetCloseHandler([this] {
            SaveGameBeforeQuit();
            Stop();
        });
    // A save of the settings that the player did not ask for (the switch of
    // full screen) is told as his own saves are.
    if (m_Settings)
        m_Settings->SetSaveFailedHandler([scenes = std::weak_ptr<SceneManager>(m_SceneManager)] {
            const std::shared_ptr<SceneManager> manager = scenes.lock();
            DialogYesNo::OpenSaveFailed(manager ? manager->GetCurrentScene() : nullptr);
        });
    GameServices& services = GameServices::Get();
    services.resources = m_ResourceManager;
    services.getConstant = GameServices::ConstantTable(m_BasicProperties);
    services.getPropertyNode = [data = std::weak_ptr<DataManager>(m_DataManager)](const std::string& name) {
        const std::shared_ptr<DataManager> manager = data.lock();
        return manager ? manager->GetPropertyNode(name) : nullptr;
    };
    services.createObject = [data = std::weak_ptr<DataManager>(m_DataManager)](const std::string& blueprint) {
        const std::shared_ptr<DataManager> manager = data.lock();
        return manager ? manager->CreateObject(blueprint.c_str()) : SmartPtr<GameNode>();
    };
    services.getSaveVersion = [players = std::weak_ptr<PlayerManager>(m_PlayerManager)] {
        const std::shared_ptr<PlayerManager> manager = players.lock();
        return manager ? manager->GetVersion() : std::string();
    };
    services.getMousePosition = [window = std::weak_ptr<GameWindowSDL>(m_GameWindow)] {
        const Point_t<int> p = GetMousePosition(window.lock().get());
        return PointF(static_cast<float>(p.x), static_cast<float>(p.y));
    };
    // The Game is installed and its level, inventory and layout lists loaded before the event
    // manager is set up to route to the cursor and hint managers.
    const auto game = std::make_shared<Game>(m_DataManager, m_BasicProperties);
    Game::SetInstance(game);
    game->LoadLevelList();
    game->LoadInventoryList();
    game->LoadLayoutList();
    const auto events = std::make_shared<EventManager>();
    events->SetSceneManager(m_SceneManager);
    EventManager::SetInstance(events);
    ViewManager::SetInstance(std::make_shared<ViewManager>());
    HintManager::CreateInstance();
    events->SetReceiver(EventManager::kCursorManager, TarnwoodCursorManager::GetInstance());
    events->SetReceiver(EventManager::kHintManager, HintManager::GetInstance());
    // Refreshes the greeting only while the menu is the current scene.
    services.updateWelcomeLabel = [scenes = std::weak_ptr<SceneManager>(m_SceneManager)] {
        const std::shared_ptr<SceneManager> manager = scenes.lock();
        if (auto* menu = dynamic_cast<SceneSelection*>(manager ? manager->GetCurrentScene() : nullptr))
            menu->UpdateWelcomeLabel();
    };
}

void TarnwoodMain::CreateGameSettings()
{
    m_Settings = std::make_shared<TarnwoodGameSettings>(m_LuaState, m_ApplicationName);
}

void TarnwoodMain::OnScenesCreated()
{
    if (!m_SceneManager)
        return;
    // A missing scene is logged and the start goes on; only SCENE_GAME is kept, for GetGameScene
    // and the quit logic.
    for (const char* name : {"SCENE_SPLASH", "SCENE_LOAD", "SCENE_SELECTION"}) {
        if (!m_SceneManager->CreateScene(name))
            LogPrintf("The data make no scene \"%s\"\n", name);
    }
    m_GameScene = m_SceneManager->CreateScene("SCENE_GAME");
    if (!m_GameScene)
        LogPrintf("The data make no scene \"SCENE_GAME\"\n");
}

bool TarnwoodMain::IsCommandEnabled(const PropertyNode& node) const
{
    // Either flag set to true disables the command; false or absent falls through to the base
    // check.
    for (const char* only : {"onlydebug", "onlydev"}) {
        if (node.HasChild(only) && node.GetBool(only))
            return false;
    }
    return Application::IsCommandEnabled(node);
}

namespace {

int QuitConfirmed(BaseObject*, BaseObject*)
{
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance())
        main->OnQuitConfirmed();
    return 0;
}

int QuitDeclined(BaseObject* question, BaseObject*)
{
    // The question is closed only when the target is a Dialog; the deadline is cleared in any
    // case.
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance())
        main->OnQuitDeclined(dynamic_cast<Dialog*>(question));
    return 0;
}

int QuitResume(BaseObject* scene, BaseObject*)
{
    // In the game scene "No" goes to the scene's own handler instead of OnQuitDeclined.
    if (auto* game = dynamic_cast<SceneGame*>(scene))
        game->OnQuitDeclined();
    return 0;
}

} // namespace

void TarnwoodMain::RequestQuit()
{
    const bool videoPlaying = m_RenderTask && m_RenderTask->GetVideo();
    // A close during a video waits for it, unless the cutscene can be skipped.
    auto* gameScene = dynamic_cast<SceneGame*>(m_GameScene.Get());
    // The request is ignored while a film plays in the game with no skip offered, and once the
    // save-failed notice is up.
    if ((videoPlaying && m_GameScene && !(gameScene && gameScene->IsSkipOffered())) || m_EndAfterNotice)
        return;
    Scene* current = m_SceneManager ? m_SceneManager->GetCurrentScene() : nullptr;
    // A close while the question waits adds its own save's failure to the
    // question's.
    const bool questionPending = s_QuitDeadline != 0;
    // A fresh request starts with no recorded failure; a close while the question is pending keeps
    // the earlier failure.
    if (!questionPending) {
        ClearLastWriteFailure();
        m_QuitNotSaved = false;
    }
    // The game is saved on every request, and a failure is added to the flag.
    m_QuitNotSaved = !SaveGameBeforeQuit() || m_QuitNotSaved;
    const uint64_t now = GetTime();
    // Ends without asking when no scene is current, when a skippable film is playing, or on a
    // close after the deadline of a pending question has passed.
    if (!current || videoPlaying || (questionPending && s_QuitDeadline < now)) {
        OnQuitConfirmed();
        return;
    }
    // Within the deadline, a close while the question is open does no more than the save above.
    if (current->FindDialog(kQuitQuestion))
        return;
    m_QuitNotSaved = !SaveUserFiles() || m_QuitNotSaved;
    // Another close after kQuitAnswerMs from now ends the game without waiting for an answer.
    s_QuitDeadline = now + kQuitAnswerMs;
    const bool inGame = gameScene && current == gameScene;
    // "Yes" always goes to QuitConfirmed. "No" resumes the game scene when the question opens
    // there and goes to QuitDeclined elsewhere.
    OpenInScene(DialogYesNo::Ask(kQuitQuestion, "TEXT_QUIT_HEADER", nullptr, &QuitConfirmed, inGame ? gameScene : nullptr,
                                 inGame ? &QuitResume : &QuitDeclined, current)
                    .Get(),
                current);
}

bool TarnwoodMain::SaveGameBeforeQuit()
{
    Scene* current = m_SceneManager ? m_SceneManager->GetCurrentScene() : nullptr;
    Level* level = Game::GetCurrentLevel();
    const std::shared_ptr<Game> game = Game::GetInstance();
    // True with nothing to save, that is unless the game scene is current with an unfinished level
    // and a Game; then it is Game::SaveGame's result. A null game stops the evaluation before it
    // is used.
    return !(current && current == m_GameScene.Get() && level && !level->ended && game) || game->SaveGame();
}

void TarnwoodMain::OnQuitConfirmed()
{
    Scene* current = m_SceneManager ? m_SceneManager->GetCurrentScene() : nullptr;
    // A notice is made only when a save failed and a scene is current. Its OK calls QuitConfirmed
    // again, and with the flag cleared below that second call ends the application.
    const SmartPtr<DialogYesNo> notice =
        m_QuitNotSaved && current ? DialogYesNo::TellSaveFailed(nullptr, &QuitConfirmed, current) : nullptr;
    m_QuitNotSaved = false;
    if (!notice) {
        // Marks the application as no longer running.
        m_Running = false;
        return;
    }
    // The notice takes the place of the question and of a film; its OK
    // confirms again, and then the game ends.
    m_EndAfterNotice = true;
    auto* gameScene = dynamic_cast<SceneGame*>(current);
    if (gameScene && !SceneGame::GetCutsceneName().empty())
        gameScene->StopCutscene();
    if (m_RenderTask)
        m_RenderTask->StopVideo();
    notice->OpenInPlaceOf(kQuitQuestion, current);
}

void TarnwoodMain::Shutdown()
{
    Application::Shutdown();
    // The saved game counts as the other files do.
    const std::shared_ptr<Game> game = Game::GetInstance();
    // Checked after the base shutdown and counted through NoteNotSaved together with the
    // application's other failed writes.
    if (game && game->IsSaveFailed())
        NoteNotSaved();
}

void TarnwoodMain::OnQuitDeclined(Dialog* question)
{
    // With the deadline cleared, the next close opens a fresh question and resets the recorded
    // failure.
    s_QuitDeadline = 0;
    if (question)
        question->Close();
}

void TarnwoodMain::CreateCursorManager()
{
    const std::shared_ptr<TarnwoodCursorManager> cursors = TarnwoodCursorManager::CreateInstance(m_LuaState);
    // Cursors are loaded only when the object factory exists; the manager is created either way.
    if (m_ObjectFactory)
        cursors->LoadCursors(*m_ObjectFactory, m_DataManager.get());
}

void TarnwoodMain::ReleaseAll()
{
    // Hidden first, so the scene's OnHidden runs while the Game, player and cheat managers it uses
    // still exist.
    if (m_SceneManager) {
        if (Scene* current = m_SceneManager->GetCurrentScene())
            current->Hide();
    }
    m_GameScene.Reset();
    m_AudioManager.reset();
    HintManager::DestroyInstance();
    TarnwoodCursorManager::DestroyInstance();
    EventManager::SetInstance(nullptr);
    Game::LevelList().Clear();
    Game::InventoryList().Clear();
    Game::LayoutList().Clear();
    // The lists are cleared before the Game instance goes, and the base release runs last, after
    // every game singleton is gone.
    Game::SetInstance(nullptr);
    ViewManager::SetInstance(nullptr);
    Application::ReleaseAll();
}
