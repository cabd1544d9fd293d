/*
 * Runs the in-game scene: it builds the HUD from default layouts, binds the game-wide callbacks in
 * GameServices to whichever SceneGame is current, and on show loads the player's story level
 * either from the save or by running the story script. Each Update decides whether to pause behind
 * the in-game menu, and SuspendGame suspends the game layers and sound effects together. Cutscenes
 * set the static s_CutsceneName, hand a Video to the render task, lay a backdrop and a full-window
 * CutsceneSkipButton over the game, and end through EndCutscene, reached from the message handler,
 * the skip button and CleanUpScene. The firefly hint, goal popup, scroll buttons and button
 * animations work on the node names listed near the top.
 */
#include "scenes/SceneGame.h"

#include "dialogs/DialogYesNo.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/Button.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierGuiMethod.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/script/DataManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/ResourceManager.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameUtils.h"
#include "game/GameServices.h"
#include "game/GameStarter.h"
#include "game/HintFirefly.h"
#include "game/HintManager.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/AudioManager.h"
#include "scenes/CutsceneSkipButton.h"
#include "scenes/TarnwoodMain.h"

using namespace Ov2;

// Static; a non-empty name is what marks a cutscene as playing, here and for
// GameServices.isCutscenePlaying.
std::string SceneGame::s_CutsceneName;
float SceneGame::s_CutsceneVolume = 0.0f;

namespace {

// Frame time of the button sprite animation; the next values are its hold on the last frame, the
// particle fade time and the music fade on show.
constexpr int kButtonFrameMs = 80;
constexpr int kButtonHoldMs = 800;
constexpr int kParticleFadeMs = 100;
constexpr int kMusicFadeMs = 2000;
constexpr int kMusic = 1;

// Every node SuspendGame suspends or wakes; the HUD layers are among them, so a pause freezes them
// too.
const char* const kGameLayers[] = {"NODE_FLOATERS",      "NODE_SPARKLES",       "NODE_INVENTORY",
                                   "NODE_SHOPPINGLIST",  "NODE_LAYOUT",         "NODE_PUZZLES",
                                   "NODE_DRAGITEMS",     "NODE_LAYOUTANIMATIONS", "NODE_UI_MIST_BACK",
                                   "NODE_UI_MIST_FRONT", "NODE_UI_SCROLL",      "NODE_UI_BACK",
                                   "NODE_UI_FRONT"};
// Pairs of layout object name and the node OnInitialize places it under.
const char* const kHudLayouts[][2] = {{"DEFAULT_UI_MIST_BACK", "NODE_UI_MIST_BACK"},
                                      {"DEFAULT_UI_MIST_FRONT", "NODE_UI_MIST_FRONT"},
                                      {"DEFAULT_UI_SCROLL", "NODE_UI_SCROLL"},
                                      {"DEFAULT_UI_BACK", "NODE_UI_BACK"},
                                      {"DEFAULT_UI_FRONT", "NODE_UI_FRONT"}};
// Nodes that get keys in OnSceneKey and whose sprites count as GUI in IsInsideGui.
const char* const kGuiNodes[] = {"NODE_UI_BACK", "NODE_UI_FRONT", "NODE_UI_SCROLL"};
// Emptied by CleanUpScene; the HUD nodes are not listed, so the HUD built in OnInitialize survives
// a hide.
const char* const kCleanedNodes[] = {"NODE_LAYOUT",    "NODE_LAYOUTANIMATIONS", "NODE_INVENTORY",
                                     "NODE_FLOATERS",  "NODE_SPARKLES",         "NODE_PUZZLES"};
constexpr const char* kMenuDialog = "DIALOG_MENU";
constexpr const char* kHintDialog = "DIALOG_HINT";
// The goal popup's panel below "NODE_FLOATERS".
constexpr const char* kGoalPanel = "BACKGROUND";

// Callback for the save-failed notice, continuing what the notice interrupted.
int GoToMainMenuAfterNotice(BaseObject* scene, BaseObject*)
{
    if (auto* game = dynamic_cast<SceneGame*>(scene))
        game->GoToMainMenu();
    return 0;
}

int GoToTheEndAfterNotice(BaseObject* scene, BaseObject*)
{
    if (auto* game = dynamic_cast<SceneGame*>(scene))
        game->GoToTheEnd();
    return 0;
}

// Gives the key to the visible buttons below root; true when one took it.
bool KeyToButtons(GameNode* root, const KeyboardMessageData* key, bool down)
{
    // A hidden root passes the key to no button below it.
    if (!root || !root->IsVisible())
        return false;
    std::vector<SmartPtr<Button>> buttons;
    // Buttons are collected first and given the key afterwards, so handlers that change the tree
    // run only after the walk; children of a hidden node are not visited.
    for (GameNode* node = root->GetFirstChild(); node;) {
        if (auto* button = dynamic_cast<Button*>(node); button && button->IsVisible())
            buttons.emplace_back(button);
        // Depth first over the subtree.
        if (node->GetFirstChild() && node->IsVisible()) {
            node = node->GetFirstChild();
            continue;
        }
        // Climbs to the nearest node with a next sibling; reaching root ends the walk.
        while (node && node != root && !node->GetNextSibling())
            node = node->GetParent();
        node = node && node != root ? node->GetNextSibling() : nullptr;
    }
    bool taken = false;
    for (const SmartPtr<Button>& button : buttons)
        taken = (down ? button->OnKeyDown(key) : button->OnKeyUp(key)) || taken;
    return taken;
}

// Null when the target is not a SceneGame, so each handler below then does nothing.
SceneGame* AsGame(BaseObject* target)
{
    return dynamic_cast<SceneGame*>(target);
}

int OnMenuClicked(BaseObject* target, BaseObject*)
{
    if (SceneGame* game = AsGame(target))
        game->RequestMenu();
    return 0;
}

int OnGoalClicked(BaseObject* target, BaseObject*)
{
    if (SceneGame* game = AsGame(target))
        game->HandleGoalClicked();
    return 0;
}

int OnScrollLeft(BaseObject* target, BaseObject*)
{
    if (SceneGame* game = AsGame(target))
        game->Scroll(-1);
    return 0;
}

int OnScrollRight(BaseObject* target, BaseObject*)
{
    if (SceneGame* game = AsGame(target))
        game->Scroll(1);
    return 0;
}

int OnFirefly(BaseObject* target, BaseObject*)
{
    if (SceneGame* game = AsGame(target))
        game->OnFireflyClicked();
    return 0;
}

int OnSkip(BaseObject* target, BaseObject*)
{
    if (SceneGame* game = AsGame(target))
        game->OnSkipClicked();
    return 0;
}

// Used by the button animation to start a fresh emitter each time the particle is shown.
int RestartEmitter(BaseObject* target, BaseObject*)
{
    if (auto* particle = dynamic_cast<ParticleEffect*>(target))
        particle->CreateEmitter();
    return 0;
}

std::shared_ptr<TaskRender> RenderTask()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    return main ? main->GetRenderTask() : nullptr;
}

bool VideoPlaying()
{
    const std::shared_ptr<TaskRender> render = RenderTask();
    // Any video held by the render task counts, whatever its state.
    return render && render->GetVideo();
}

std::shared_ptr<TarnwoodPlayer> CurrentPlayer()
{
    const GameServices& services = GameServices::Get();
    return services.getCurrentPlayer ? services.getCurrentPlayer() : nullptr;
}

void PostEvent(int type, const char* sender, int line)
{
    // Without an event manager the event is dropped.
    if (const std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->PostTypedEvent(type, sender, ".\\scenes\\SceneGame", line);
}

void PostNamed(int type, const std::string& name, const char* sender, int line)
{
    if (const std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->Post(Event::CreateNamed(type, name), sender, ".\\scenes\\SceneGame", line);
}

int GameWidth()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    // Falls back to the screen size stored in GameServices when there is no window.
    return main && main->GetGameWindow() ? main->GetGameWindow()->GetWidth() : GameServices::Get().screenWidth;
}

int GameHeight()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    return main && main->GetGameWindow() ? main->GetGameWindow()->GetHeight() : GameServices::Get().screenHeight;
}

} // namespace

SceneGame::SceneGame(const std::shared_ptr<SceneManager>& manager) : SceneTarnwood(manager) {}

SceneGame::~SceneGame()
{
    // Detaches from the video and the message sender so neither keeps this scene as a listener.
    StopListeningToVideo();
    if (const std::shared_ptr<MessageSender> sender = GetMainMessageSender())
        sender->RemoveListener(this);
    // The skip button sits in the game tree, not under this scene, so it is marked obsolete
    // explicitly.
    if (skipButton)
        skipButton->SetObsolete(true);
}

SceneGame* SceneGame::GetInstance()
{
    // Null when the current game scene is not a SceneGame.
    return dynamic_cast<SceneGame*>(TarnwoodMain::GetGameScene());
}

void SceneGame::BindServices()
{
    // Each callback looks the scene up through GetInstance at call time, so it follows a rebuilt
    // scene and does nothing while there is none.
    GameServices& services = GameServices::Get();
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    if (main && main->GetGameWindow()) {
        services.screenWidth = main->GetGameWindow()->GetWidth();
        services.screenHeight = main->GetGameWindow()->GetHeight();
    }
    services.getGameScene = []() -> GameNode* { return TarnwoodMain::GetGameScene(); };
    services.isGamePaused = [] {
        SceneGame* game = GetInstance();
        return game && game->IsPaused();
    };
    services.isCutscenePlaying = [] { return !s_CutsceneName.empty(); };
    services.getCutsceneName = [] { return GetCutsceneName(); };
    services.getCutsceneVolume = [] { return GetCutsceneVolume(); };
    services.startCutscene = [](const std::string& name, float volume) {
        if (SceneGame* game = GetInstance())
            game->StartCutscene(name, volume);
    };
    services.sceneKey = [](const KeyboardMessageData* key, bool down) {
        SceneGame* game = GetInstance();
        return game && game->OnSceneKey(key, down);
    };
    services.reaimFirefly = [] {
        SceneGame* game = GetInstance();
        HintFirefly* bug = game ? game->GetFirefly() : nullptr;
        if (bug && bug->HasTarget() && bug->IsFlying())
            bug->FlyToTarget();
    };
    services.getFireflyState = [] {
        SceneGame* game = GetInstance();
        // -1 when there is no game scene or firefly.
        return game && game->GetFirefly() ? game->GetFirefly()->GetState() : -1;
    };
    services.isFireflyBusy = [] {
        SceneGame* game = GetInstance();
        return game && game->IsFireflyBusy();
    };
    services.onGoalButtonClicked = [] {
        if (SceneGame* game = GetInstance())
            game->HandleGoalClicked();
    };
    services.createInventoryButtonAnimation = [](const std::shared_ptr<Modifier>& after) {
        // The scene itself is the root searched for the animation's sprite and particle.
        if (SceneGame* game = GetInstance())
            game->CreateInventoryButtonAnimation(game, after);
    };
    services.createGoalButtonAnimation = [](const std::shared_ptr<Modifier>& preceding) -> std::shared_ptr<Modifier> {
        SceneGame* game = GetInstance();
        return game ? game->CreateGoalButtonAnimation(game, preceding) : nullptr;
    };
    services.endGame = [] {
        if (SceneGame* game = GetInstance())
            game->EndGame();
    };
    services.isInsideGui = [](float x, float y) {
        SceneGame* game = GetInstance();
        return game && game->IsInsideGui(x, y);
    };
    services.sendFireflyToObject = [](TarnwoodObject& object) {
        if (SceneGame* game = GetInstance())
            game->SendFireflyToObject(&object);
    };
    services.resumeGame = [] {
        if (SceneGame* game = GetInstance())
            game->ResumeGame();
    };
    services.stopGame = [] {
        if (SceneGame* game = GetInstance())
            game->OnMenuStop();
    };
    services.onHintDialogClosed = [](Dialog& dialog) {
        if (SceneGame* game = GetInstance())
            game->OnHintDialogClosed(&dialog);
    };
}

GameNode* SceneGame::Node(const char* name) const
{
    return FindChild(name, true);
}

void SceneGame::OnInitialize()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<DataManager> data = main ? main->GetDataManager() : nullptr;
    for (const auto& hud : kHudLayouts) {
        SmartPtr<GameNode> layout = data ? data->CreateObject(hud[0]) : nullptr;
        GameNode* parent = Node(hud[1]);
        // A missing layout or parent is logged and skipped; the rest of the HUD still loads.
        if (!layout || !parent) {
            LogPrintf("SceneGame: no \"%s\" under \"%s\"\n", hud[0], hud[1]);
            continue;
        }
        GameNode::AddChild(layout.Get(), parent);
    }
    // dynamic_cast leaves each member null when the node found is not a Button.
    menuButton = dynamic_cast<Button*>(SetComponentHandler("BUTTON_MENU", this, &OnMenuClicked));
    goalButton = dynamic_cast<Button*>(SetComponentHandler("BUTTON_GOAL", this, &OnGoalClicked));
    scrollLeftButton = dynamic_cast<Button*>(SetComponentHandler("BUTTON_SCROLL_LEFT", this, &OnScrollLeft));
    scrollRightButton = dynamic_cast<Button*>(SetComponentHandler("BUTTON_SCROLL_RIGHT", this, &OnScrollRight));
    // Every firefly slot starts hidden and disabled; UpdateFireflyMeter later shows the first
    // level->flies of them.
    for (int i = 0; i < Level::kMaxFlies; ++i) {
        const std::string index = std::to_string(i);
        auto* button = dynamic_cast<Button*>(SetComponentHandler("FIREFLY" + index, this, &OnFirefly));
        auto* meter = dynamic_cast<Sprite*>(Node(("FIREFLY_METER" + index).c_str()));
        // A slot's button and meter get the same treatment; a missing one is skipped.
        for (Sprite* sprite : {static_cast<Sprite*>(button), meter}) {
            if (sprite) {
                sprite->SetAlpha(1.0f);
                sprite->SetVisible(false);
            }
        }
        if (button)
            button->SetEnabled(false);
    }
    // The firefly and its holder are created once and kept across shows; OnShow re-parents them
    // each time.
    if (!firefly) {
        firefly = new HintFirefly();
        firefly->SetArea(static_cast<float>(GameWidth()), static_cast<float>(GameHeight()), 100.0f, 100.0f);
    }
    if (!fireflyHolder)
        fireflyHolder = new GameNode();
    for (const char* name : {"PARTICLE_BUTTON_GOAL", "PARTICLE_BUTTON_TOGGLE"}) {
        if (auto* particle = dynamic_cast<ParticleEffect*>(Node(name))) {
            // Every button animation plays it again: a finished run keeps it.
            particle->SetRemoveWhenFinished(false);
            particle->CreateEmitter();
            // Built but suspended until a button animation wakes it.
            particle->SetSuspended(true);
        }
    }
}

bool SceneGame::OnShown()
{
    OnShow();
    return true;
}

void SceneGame::OnShow()
{
    OnShownOrHidden();
    const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer();
    const int storyId = player ? player->m_StoryId : 0;
    // A player without a valid story index is sent back to the menu before anything loads; with no
    // player the index is 0.
    if (storyId < 0 || storyId >= Game::LevelList().Size()) {
        LogPrintf("SceneGame: no level for story %d; back to the main menu\n", storyId);
        if (const std::shared_ptr<SceneManager> manager = GetSceneManager().lock()) {
            manager->setTransition("TRANSITION_DEFAULT");
            manager->gotoScene("SCENE_SELECTION");
        }
        return;
    }
    StartStory(storyId);
    PostEvent(EVENT_GAME_INITMODEL, "SceneGame::OnShow", 1);
    PostEvent(EVENT_GAME_INITVIEW, "SceneGame::OnShow", 2);
    PostEvent(EVENT_GAME_START, "SceneGame::OnShow", 4);
    if (const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager())
        audio->FadeOutType(kMusic, kMusicFadeMs);
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance()) {
        if (main->GetMessageSender())
            main->GetMessageSender()->AddRefCountedListener(this);
    }

    // Clears a pause left from the last visit; paused is reset too, so Update does not reopen the
    // menu.
    SuspendGame(false);
    paused = false;
    const std::shared_ptr<Game> game = Game::GetInstance();
    Level* level = Game::GetCurrentLevel();
    if (GameNode* layoutNode = Node("NODE_LAYOUT")) {
        // Each layout of the level goes under the layout node and has its obsolete mark cleared so
        // it stays in the tree.
        for (size_t i = 0; level && i < level->layouts.Size(); ++i) {
            if (Layout* layout = level->layouts.Items()[i].second.Get()) {
                GameNode::AddChild(layout, layoutNode);
                layout->SetObsolete(false);
            }
        }
    }
    if (GameNode* animations = Node("NODE_LAYOUTANIMATIONS")) {
        GameNode::AddChild(fireflyHolder.Get(), animations);
        fireflyHolder->SetObsolete(false);
        GameNode::AddChild(firefly.Get(), fireflyHolder.Get());
        firefly->SetObsolete(false);
    }
    // Reset after re-parenting, so each show starts the firefly afresh.
    firefly->Reset();
    fireflyHolder->SetSuspended(false);

    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<PlayerManager> players = main ? main->GetPlayerManager() : nullptr;
    // The save is loaded only when the player asked to resume and one exists for this player and
    // story; otherwise the story script runs and the level is marked started.
    if (player && player->m_ResumeRequested && players &&
        players->SaveGameExists(player->GetName(), std::to_string(storyId))) {
        if (game)
            game->LoadGame();
    } else {
        if (main && main->GetLuaState())
            main->GetLuaState()->Load("script/levels/story0/story.lua", false);
        if (level)
            level->started = true;
    }
    // The saved game held for the menu's question is restored or not used.
    if (players)
        players->DropHeldSaveGame();
    // Buttons and meter match the loaded or new level at once, without waiting for an event.
    UpdateScrollButtons();
    UpdateFireflyMeter();
}

void SceneGame::OnHidden()
{
    CleanUpScene();
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance()) {
        if (main->GetMessageSender())
            main->GetMessageSender()->RemoveListener(this);
    }
    OnShownOrHidden();
}

void SceneGame::CleanUpScene()
{
    goalShown = false;
    if (const std::shared_ptr<TarnwoodCursorManager> cursors = TarnwoodCursorManager::GetInstance()) {
        cursors->SetCursorName("DEFAULT");
        cursors->GetProperties().Reset();
    }
    if (const std::shared_ptr<HintManager> hints = HintManager::GetInstance())
        hints->ClearQueue();
    // Dialogs of the running game are removed so none is left for the next show.
    for (const char* dialog : {DialogYesNo::kStopQuestion, DialogYesNo::kSaveFailed, kMenuDialog, kHintDialog})
        RemoveDialog(*this, dialog);
    // A playing cutscene is ended with its end event, which also drops its video and skip button.
    if (!s_CutsceneName.empty())
        EndCutscene();
    for (const char* name : kCleanedNodes) {
        if (GameNode* node = Node(name))
            GameNode::RemoveAllChildren(node);
    }
    PostEvent(EVENT_GAME_CLEAN, "SceneGame::CleanUpScene", 3);
    PostEvent(EVENT_GAME_END, "SceneGame::CleanUpScene", 5);
    // Removes a backdrop left by an end cutscene, which StopCutscene keeps.
    DropBackdrop();
}

bool SceneGame::Update(int ms)
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const bool videoPlaying = VideoPlaying();
    const bool windowActive = !main || !main->GetGameWindow() || main->GetGameWindow()->IsActive();
    // A window without focus pauses the game, except while a video is set on the render task.
    const bool autoPause = !videoPlaying && !windowActive;
    const bool quitOpen = FindDialog(TarnwoodMain::kQuitQuestion) != nullptr;
    if (menuRequest || autoPause || quitOpen) {
        // The menu is opened once; it is opened again only when the scene was not paused or the
        // menu is gone, e.g. closed while the window is still inactive.
        if (!paused || !FindDialog(kMenuDialog)) {
            // With the quit question open no menu opens, but the game still pauses.
            if (!quitOpen && !OpenDialog(*this, kMenuDialog))
                LogPrintf("SceneGame: the in-game menu could not be opened\n");
            paused = true;
            SuspendGame(true);
        }
    }
    // A menu request is used up this frame whether or not the menu opened.
    menuRequest = false;
    if (!paused) {
        // Hints advance only while not paused.
        if (const std::shared_ptr<HintManager> hints = HintManager::GetInstance())
            hints->Update();
    }
    UpdateScrollButtons();
    return SceneTarnwood::Update(ms);
}

void SceneGame::SuspendGame(bool suspend)
{
    for (const char* name : kGameLayers) {
        if (GameNode* node = Node(name))
            node->SetSuspended(suspend);
    }
    if (const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager())
        audio->PauseSfx(suspend);
}

void SceneGame::ResumeGame()
{
    // Clears a pending quit deadline; the quit question is removed at the end too.
    TarnwoodMain::SetQuitDeadline(0);
    paused = false;
    SuspendGame(false);
    if (!s_CutsceneName.empty()) {
        const std::shared_ptr<TaskRender> render = RenderTask();
        // During a cutscene its video is told to play again along with the game.
        if (render && render->GetVideo())
            render->GetVideo()->Play();
    }
    RemoveDialog(*this, TarnwoodMain::kQuitQuestion);
}

void SceneGame::OnQuitDeclined()
{
    // Without the menu there is nothing to return to, so the game resumes fully; with it open only
    // the quit question closes and the game stays paused behind the menu.
    if (!FindDialog(kMenuDialog)) {
        ResumeGame();
        return;
    }
    TarnwoodMain::SetQuitDeadline(0);
    RemoveDialog(*this, TarnwoodMain::kQuitQuestion);
}

void SceneGame::OnHintDialogClosed(Dialog* dialog)
{
    if (dialog)
        Scene::RemoveDialog(dialog);
    // Only paused is cleared, and only once no hint dialog remains.
    if (!FindDialog(kHintDialog))
        paused = false;
}

void SceneGame::OnMenuStop()
{
    Level* level = Game::GetCurrentLevel();
    const std::shared_ptr<Game> game = Game::GetInstance();
    ClearLastWriteFailure();
    // An ended level is not saved; a failed save shows a notice in place of the stop question, and
    // the menu is reached only through the notice's callback.
    if (game && !(level && level->ended) && !game->SaveGame()) {
        if (const SmartPtr<DialogYesNo> notice = DialogYesNo::TellSaveFailed(this, &GoToMainMenuAfterNotice, this))
            notice->OpenInPlaceOf(DialogYesNo::kStopQuestion, this);
        return;
    }
    GoToMainMenu();
}

void SceneGame::GoToMainMenu()
{
    if (const std::shared_ptr<SceneManager> manager = GetSceneManager().lock()) {
        manager->setTransition("TRANSITION_DEFAULT");
        manager->gotoScene("SCENE_SELECTION");
    }
}

void SceneGame::OnEvent(Event& event)
{
    switch (event.GetType()) {
    case EVENT_LAYOUT_STATESWITCHED:
        // Any flight in progress is cancelled when the layout switches state.
        if (firefly && firefly->IsFlying())
            firefly->CancelFlight();
        break;
    case EVENT_FLIES_UPDATE:
        UpdateFireflyMeter();
        break;
    case EVENT_SCROLLING_ALLOWED:
    case EVENT_SCROLLING_DISALLOWED:
        if (Level* level = Game::GetCurrentLevel())
            level->allowScrolling = event.GetType() == EVENT_SCROLLING_ALLOWED;
        UpdateScrollButtons();
        break;
    default:
        break;
    }
}

void SceneGame::OnMessage(const Message& message)
{
    // Ends the cutscene as watched, so the skip button keeps the presses of the moments after;
    // without a cutscene the message is ignored.
    if (message.id == 1793 && !s_CutsceneName.empty())
        EndWatchedCutscene();
}

bool SceneGame::IsFireflyBusy() const
{
    if (!firefly)
        return false;
    const int state = firefly->GetState();
    // Busy means a state outside FIREFLY_IDLE to FIREFLY_MOVEMENT, both included.
    return state < FIREFLY_IDLE || state > FIREFLY_MOVEMENT;
}

void SceneGame::UpdateFireflyMeter()
{
    Level* level = Game::GetCurrentLevel();
    const int flies = level ? level->flies : 0;
    for (int i = 0; i < Level::kMaxFlies; ++i) {
        const std::string index = std::to_string(i);
        // Slots below the fly count are shown; 2 flies show slots 0 and 1 and hide the rest.
        const bool shown = i < flies;
        if (auto* button = dynamic_cast<Button*>(Node(("FIREFLY" + index).c_str()))) {
            button->SetEnabled(shown);
            button->SetVisible(shown);
        }
        if (GameNode* meter = Node(("FIREFLY_METER" + index).c_str()))
            meter->SetVisible(shown);
    }
}

void SceneGame::OnFireflyClicked()
{
    Level* level = Game::GetCurrentLevel();
    // Nothing happens without a fly left or while the firefly is busy; the current layout's OnHint
    // does the rest.
    if (!level || level->flies < 1 || !firefly || IsFireflyBusy())
        return;
    if (Layout* layout = level->GetCurrentLayout())
        layout->OnHint();
}

void SceneGame::HandleGoalClicked()
{
    // The event is chosen from the state before toggling: the first click shows, the second hides.
    PostEvent(goalShown ? EVENT_GOAL_HIDE : EVENT_GOAL_SHOW, "SceneGame::HandleGoalClicked", 6);
    goalShown = !goalShown;
}

void SceneGame::SendFireflyToObject(TarnwoodObject* object)
{
    Button* chosen = nullptr;
    GameNode* chosenMeter = nullptr;
    for (int i = 0; i < Level::kMaxFlies; ++i) {
        const std::string index = std::to_string(i);
        auto* button = dynamic_cast<Button*>(Node(("FIREFLY" + index).c_str()));
        // The last enabled slot wins, so the highest-numbered fly goes first; with slots 0 to 2
        // enabled, slot 2 is used.
        if (button && button->IsEnabled()) {
            chosen = button;
            chosenMeter = Node(("FIREFLY_METER" + index).c_str());
        }
    }
    Layout* layout = object ? object->GetLayout() : nullptr;
    GameNode* parent = layout ? layout->GetParent() : nullptr;
    if (!firefly || !chosen || !parent)
        return;
    GameNode* top = nullptr;
    // The last visible child of the layout's parent counts as on top.
    for (GameNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->IsVisible())
            top = child;
    }
    // No firefly is sent to an object whose layout is covered by another visible layout.
    if (top != layout)
        return;
    // A fullscreen layout first scrolls to the object's page.
    if (layout->isFullscreen())
        layout->ScrollToPage(layout->GetObjectPage(object));
    const PointF at = chosen->GetGlobalPosition();
    firefly->SetVisible(true);
    firefly->SetPosition(at.x, at.y);
    firefly->SetTarget(object, true);
    chosen->SetEnabled(false);
    chosen->SetVisible(false);
    if (chosenMeter)
        chosenMeter->SetVisible(false);
    // While the layout scrolls the target is set but the flight is not started here.
    if (!layout->IsScrolling())
        firefly->FlyToTarget();
    if (Level* level = Game::GetCurrentLevel())
        level->flies = std::max(0, level->flies - 1);
}

bool SceneGame::IsInsideGui(float x, float y) const
{
    for (const char* name : kGuiNodes) {
        GameNode* node = Node(name);
        // Only visible GUI nodes count; HitTestNodeSprites decides on the sprites below them.
        if (node && node->IsVisible() && HitTestNodeSprites(node, x, y))
            return true;
    }
    return false;
}

void SceneGame::EndGame()
{
    Level* level = Game::GetCurrentLevel();
    // Runs once per level: a second call finds ended set and returns.
    if (level && level->ended)
        return;
    if (level)
        level->ended = true;
    const std::shared_ptr<Game> game = Game::GetInstance();
    ClearLastWriteFailure();
    // A saved game that stays is told as a failed save, before the end.
    if (game && !game->DeleteSaveGame()) {
        if (const SmartPtr<DialogYesNo> notice = DialogYesNo::TellSaveFailed(this, &GoToTheEndAfterNotice, this)) {
            // The notice's callback goes to the end once the player is done with it.
            OpenInScene(notice.Get(), this);
            return;
        }
    }
    GoToTheEnd();
}

void SceneGame::GoToTheEnd()
{
    if (const std::shared_ptr<SceneManager> manager = GetSceneManager().lock()) {
        manager->setTransition("TRANSITION_GAME_END");
        // Same scene as the main menu, with the game-end transition.
        manager->gotoScene("SCENE_SELECTION");
    }
}

void SceneGame::UpdateScrollButtons()
{
    Level* level = Game::GetCurrentLevel();
    Layout* layout = level ? level->GetCurrentLayout() : nullptr;
    const float width = static_cast<float>(GameWidth());
    // Scroll buttons show only when all hold: scrolling allowed, one active layout that is
    // scrollable, not mid-scroll and wider than the game area.
    const bool active = level && level->allowScrolling && Level::IsSingleLayoutActive() && layout &&
                        layout->isScrollable() && !layout->IsScrolling() && width < layout->GetWidth();
    // Left while the layout sits left of the origin, right while its right edge lies past the
    // area: area 800, layout 1600 at x = -400 gives -800 < -400, so both show.
    const bool left = active && layout->GetX() < 0.0f;
    const bool right = active && width - layout->GetWidth() < layout->GetX();
    // A button whose Lock yields null is skipped.
    SmartPtr<Button> leftButton = scrollLeftButton.Lock();
    SmartPtr<Button> rightButton = scrollRightButton.Lock();
    for (const auto& button : {std::make_pair(leftButton.Get(), left), std::make_pair(rightButton.Get(), right)}) {
        if (button.first) {
            button.first->SetVisible(button.second);
            button.first->SetEnabled(button.second);
        }
    }
}

void SceneGame::Scroll(int direction)
{
    Level* level = Game::GetCurrentLevel();
    Layout* layout = level ? level->GetCurrentLayout() : nullptr;
    if (!layout)
        return;
    const int page = layout->GetCurrentPage() + direction;
    // A page outside 0 to count minus 1 is ignored, but the buttons are still refreshed.
    if (page >= 0 && page < layout->GetPageCount())
        layout->ScrollToPage(page);
    UpdateScrollButtons();
}

bool SceneGame::OnSceneKey(const KeyboardMessageData* key, bool down)
{
    // The open goal popup takes keys before the HUD: Escape closes it and
    // does not open the menu.
    if (goalShown)
        if (GameNode* floaters = Node("NODE_FLOATERS"))
            if (KeyToButtons(floaters->FindChild(kGoalPanel, true), key, down))
                return true;
    // Every GUI node gets the key even after one took it.
    bool taken = false;
    for (const char* name : kGuiNodes)
        taken = KeyToButtons(Node(name), key, down) || taken;
    return taken;
}

std::shared_ptr<Modifier> SceneGame::CreateButtonAnimation(GameNode* root, const std::shared_ptr<Modifier>& preceding,
                                                           const char* groupName, const char* spriteName,
                                                           const char* particleName)
{
    // Both must be found below root; otherwise nothing is built and null is returned.
    auto* sprite = dynamic_cast<Sprite*>(root ? root->FindChild(spriteName, true) : nullptr);
    auto* particle = dynamic_cast<ParticleEffect*>(root ? root->FindChild(particleName, true) : nullptr);
    if (!sprite || !particle) {
        LogPrintf("SceneGame: no \"%s\" or \"%s\" for the button animation\n", spriteName, particleName);
        return nullptr;
    }
    const std::shared_ptr<ModifierGroup> group =
        preceding ? ModifierGroup::CreateIn(preceding, groupName) : AnimTree::CreateSceneGroup(groupName);
    // Frames run from 0 to last; a sprite with no frames still gives 0.
    const int last = std::max(0, sprite->GetFrameCount() - 1);
    ModifierPtr frames = group->AddChild(ModifierFrame::Create(sprite, kButtonFrameMs, 0, last, 1, false));
    // Each InsertAfter attaches a step to the forward frame run: showing sprite and particle,
    // waking the particle, fading it in and restarting its emitter.
    Modifier::InsertAfter(frames, ModifierVisible::Create(sprite, true));
    Modifier::InsertAfter(frames, ModifierVisible::Create(particle, true));
    Modifier::InsertAfter(frames,
                          ModifierMethodParam<GameNode, bool>::Create(particle, false, &GameNode::SetSuspended));
    Modifier::InsertAfter(frames, ModifierAlpha::Create(particle, 1.0f, kParticleFadeMs));
    Modifier::InsertAfter(frames, ModifierGuiMethod::Create(particle, &RestartEmitter));
    // After the forward run it holds kButtonHoldMs, then plays the frames from last back to 0.
    ModifierPtr back = frames->AddChild(ModifierDelay::Create(kButtonHoldMs))
                           ->AddChild(ModifierFrame::Create(sprite, kButtonFrameMs, last, 0, 1, true));
    Modifier::InsertAfter(back, ModifierAlpha::Create(particle, 0.0f, kParticleFadeMs));
    // The final step is returned, so a caller can chain more after the whole animation.
    return back->AddChild(ModifierVisible::Create(particle, false))
        ->AddChild(ModifierMethodParam<GameNode, bool>::Create(particle, true, &GameNode::SetSuspended))
        ->AddChild(ModifierVisible::Create(sprite, false));
}

std::shared_ptr<Modifier> SceneGame::CreateGoalButtonAnimation(GameNode* root, const std::shared_ptr<Modifier>& preceding)
{
    return CreateButtonAnimation(root, preceding, "AnimButtonGoal", "BUTTON_GOAL_ANIMATION", "PARTICLE_BUTTON_GOAL");
}

std::shared_ptr<Modifier> SceneGame::CreateInventoryButtonAnimation(GameNode* root,
                                                                    const std::shared_ptr<Modifier>& preceding)
{
    return CreateButtonAnimation(root, preceding, "AnimButtonInventory", "BUTTON_TOGGLE_ANIMATION",
                                 "PARTICLE_BUTTON_TOGGLE");
}

void SceneGame::StartCutscene(const std::string& name, float volume)
{
    // A running cutscene is ended first, with its end event.
    if (!s_CutsceneName.empty())
        EndCutscene();
    s_CutsceneName = name;
    s_CutsceneVolume = volume;
    SuspendGame(true);
    // HUD components are hidden for the film and shown again in StopCutscene.
    if (GameNode* components = GetComponentsNode())
        components->SetVisible(false);

    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    SmartPtr<Sprite> cover;
    // An end cutscene uses an image backdrop that outlives the film; others use a full-area
    // colored sprite.
    if (IsEndCutscene()) {
        cover = CreateEndBackdrop();
    } else {
        cover = new Sprite(0.0f, 0.0f, static_cast<float>(GameWidth()), static_cast<float>(GameHeight()));
        cover->SetColor(Color(1.0f, 0.0f, 0.0f, 0.0f));
        cover->SetDrawMode(GraphicsSettings::DrawColor);
    }
    // The previous backdrop is dropped only after the new one is built.
    DropBackdrop();
    backdrop = cover;
    backdrop->SetAlpha(1.0f);
    GameNode::AddChild(backdrop.Get(), this);

    const std::shared_ptr<Video> clip = Video::Create(name);
    if (const std::shared_ptr<TaskRender> render = RenderTask())
        render->SetVideo(clip);
    // Stops listening to the last video before listening to the new one, so only one is followed.
    StopListeningToVideo();
    video = clip;
    clip->AddRefCountedListener(this);
    clip->SetVolume(volume);

    // Over everything from the film's first picture, so that no press,
    // however early, reaches what lies under the film.
    skipButton = new CutsceneSkipButton(static_cast<float>(GameWidth()), static_cast<float>(GameHeight()), this,
                                        &OnSkip);
    if (main && main->GetGameTree())
        GameNode::AddChild(skipButton.Get(), main->GetGameTree().Get());
    // Posted last, once the video and skip button are in place.
    PostNamed(EVENT_STORY_START, name, "SceneGame::StartCutscene", 36);
}

SmartPtr<Sprite> SceneGame::CreateEndBackdrop()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<ResourceManager> resources = main ? main->GetResourceManager() : nullptr;
    return SmartPtr<Sprite>(
        new Sprite(0.0f, 0.0f, resources ? resources->GetSectionImage("sceneend", "flash_green") : nullptr));
}

void SceneGame::EndCutscene()
{
    // Copied because StopCutscene clears the static name before the end event is posted.
    const std::string name = s_CutsceneName;
    StopCutscene();
    PostNamed(EVENT_STORY_END, name, "SceneGame::EndCutscene", 37);
}

void SceneGame::StopCutscene()
{
    // An end cutscene's backdrop stays after the film; CleanUpScene drops it.
    if (backdrop && !IsEndCutscene())
        DropBackdrop();
    s_CutsceneName.clear();
    s_CutsceneVolume = 0.0f;
    StopListeningToVideo();
    if (const std::shared_ptr<TaskRender> render = RenderTask())
        render->RequestVideoDrop();
    SuspendGame(false);
    if (GameNode* components = GetComponentsNode())
        components->SetVisible(true);
    // It stays until the presses it took are released.
    if (skipButton) {
        skipButton->EndFilm(false);
        // The scene lets go of the button; it stays in the game tree until it marks itself
        // obsolete.
        skipButton.Reset();
    }
}

bool SceneGame::IsSkipOffered() const
{
    const std::shared_ptr<Video> clip = video.lock();
    const int delay = GameServices::ConstantInt("CUTSCENE_BUTTONSKIP_DELAY");
    // Offered only after the video has been shown for the CUTSCENE_BUTTONSKIP_DELAY time; a delay
    // of zero or less never offers it.
    return !s_CutsceneName.empty() && clip && delay > 0 && clip->GetShownTime() >= delay;
}

void SceneGame::OnSkipClicked()
{
    if (!IsSkipOffered())
        return;
    const std::shared_ptr<TarnwoodCursorManager> cursors = TarnwoodCursorManager::GetInstance();
    // The cursor manager's clock is used when set, so now is read on the same clock as
    // m_LastInactiveTime.
    const uint64_t now = cursors && cursors->m_Clock ? cursors->m_Clock() : Platform::GetMilliseconds();
    const uint64_t inactive = cursors ? cursors->m_LastInactiveTime : 0;
    // A click less than kSkipAfterFocusMs after the last inactive time does not skip.
    if (now >= inactive + kSkipAfterFocusMs)
        EndWatchedCutscene();
}

void SceneGame::EndWatchedCutscene()
{
    // Watched, so the button opens its after-film window before StopCutscene's EndFilm(false),
    // which leaves that window as it is.
    if (skipButton)
        skipButton->EndFilm(true);
    EndCutscene();
}

void SceneGame::DropBackdrop()
{
    if (!backdrop)
        return;
    backdrop->SetVisible(false);
    // Hidden and marked obsolete so the tree drops it, then the scene's reference is released.
    backdrop->SetObsolete(true);
    backdrop.Reset();
}

void SceneGame::StopListeningToVideo()
{
    if (const std::shared_ptr<Video> clip = video.lock())
        clip->RemoveListener(this);
    // Cleared even when the video is already gone.
    video.reset();
}
