/*
 * The main menu scene. OnInitialize binds the button handlers and pairs each of the four buttons
 * with its mist effect by index. Update then fades a button's mist in while the mouse is over that
 * button and no dialog is open. OnShown loads the menu script, fades the music, clears leftovers
 * of the load or game scene, asks for a player when there is none and, after the last level, lays
 * the end-of-game dialog over a backdrop. Play asks through a yes/no dialog whether to continue a
 * held save; its answers reach Continue or NewGame, and both end in StartGame, which switches to
 * SCENE_GAME. OnHidden drops the held save unless Continue flagged it.
 */
#include "scenes/SceneSelection.h"

#include "dialogs/DialogCredits.h"
#include "dialogs/DialogYesNo.h"
#include "engine/core/app/CheatManager.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/ButtonText.h"
#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/LuaState.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"
#include "game/Game.h"
#include "game/GameUtils.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/AudioManager.h"
#include "scenes/SceneFlow.h"
#include "scenes/SceneGame.h"
#include "scenes/TarnwoodMain.h"

#include <cmath>

using namespace Ov2;

namespace {

// Matched by index to kMistNames and to m_Buttons/m_Mist; each array has kButtons entries, so the
// loops in OnInitialize and Update walk them together.
const char* const kButtonNames[] = {"BUTTON_PLAY", "BUTTON_SETTINGS", "BUTTON_HELP", "BUTTON_QUIT"};
const char* const kMistNames[] = {"PARTICLE_BUTTON_PLAY_MIST", "PARTICLE_BUTTON_SETTINGS_MIST",
                                  "PARTICLE_BUTTON_HELP_MIST", "PARTICLE_BUTTON_QUIT_MIST"};
// The time for a full fade between alpha 0 and 1; a partial fade gets a proportional share of it
// in UpdateMist.
constexpr int kMistFadeMs = 300;
constexpr const char* kSaveQuestion = "CTEXT_START_SAVEGAME";

// Null without a player manager, without a current player, or when the current player is not a
// TarnwoodPlayer.
std::shared_ptr<TarnwoodPlayer> CurrentPlayer(const std::shared_ptr<PlayerManager>& players)
{
    return players ? std::dynamic_pointer_cast<TarnwoodPlayer>(players->GetCurrentPlayer()) : nullptr;
}

// The handlers get back the target given to SetComponentHandler or DialogYesNo::Ask; for any other
// object the cast yields null and the handler does nothing.
SceneSelection* AsMenu(BaseObject* target)
{
    return dynamic_cast<SceneSelection*>(target);
}

// Each handler below returns 0 whether or not it acted.
int OnChangeName(BaseObject* target, BaseObject*)
{
    if (SceneSelection* menu = AsMenu(target))
        SceneTarnwood::OpenDialog(*menu, "DIALOG_PLAYERSELECT");
    return 0;
}

int OnPlay(BaseObject* target, BaseObject*)
{
    if (SceneSelection* menu = AsMenu(target))
        menu->Play();
    return 0;
}

int OnSettings(BaseObject* target, BaseObject*)
{
    if (SceneSelection* menu = AsMenu(target))
        SceneTarnwood::OpenDialog(*menu, "DIALOG_SETTINGS");
    return 0;
}

// Ignores its target and hands the close to the application's quit question, as a window close
// does.
int OnQuit(BaseObject*, BaseObject*)
{
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance())
        main->RequestQuit();
    return 0;
}

int OnContinue(BaseObject* target, BaseObject*)
{
    if (SceneSelection* menu = AsMenu(target))
        menu->Continue();
    return 0;
}

int OnNewGame(BaseObject* target, BaseObject*)
{
    if (SceneSelection* menu = AsMenu(target))
        menu->NewGame();
    return 0;
}

} // namespace

SceneSelection::SceneSelection(const std::shared_ptr<SceneManager>& manager) : SceneTarnwood(manager) {}

void SceneSelection::OnInitialize()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<GameSettings> settings = main ? main->GetSettings() : nullptr;
    // Looked up before the branch so that, with the link turned off, the else can mark an existing
    // button obsolete.
    GameNode* moreGames = FindChild("BUTTON_MORE_GAMES", true);
    if (settings && settings->IsShowMoreGames()) {
        PropertyStore moreGamesFile("properties/moregames.xml");
        // The "components" vector is added only when the file both parses and loads; otherwise the
        // scene keeps only its own nodes.
        if (PropertyStore::CanParse("properties/moregames.xml", moreGamesFile) && moreGamesFile.Load()) {
            if (const std::shared_ptr<PropertyVector> list = moreGamesFile.GetVector("components"))
                AddComponentNodes(*list);
        }
        // Searched again because the nodes just added may hold the button.
        moreGames = FindChild("BUTTON_MORE_GAMES", true);
        auto* link = dynamic_cast<ButtonURL*>(moreGames);
        // An empty URL setting leaves whatever URL the button's data gave.
        if (link && !settings->GetMoreGamesUrl().empty())
            link->SetURL(UTF8String(settings->GetMoreGamesUrl()));
    } else if (moreGames) {
        moreGames->SetObsolete(true);
    }

    SetComponentHandler("BUTTON_CHANGENAME", this, &OnChangeName);
    SetComponentHandler("BUTTON_PLAY", this, &OnPlay);
    SetComponentHandler("BUTTON_SETTINGS", this, &OnSettings);
    // OpenHelpDialog is static and ignores its target; it opens the dialog in the scene manager's
    // current scene.
    SetComponentHandler("BUTTON_HELP", this, &SceneSelection::OpenHelpDialog);
    SetComponentHandler("BUTTON_QUIT", this, &OnQuit);
    // A missing button or mist leaves an empty weak pointer at that index; Update and UpdateMist
    // treat it as not hovered or skip it.
    for (int i = 0; i < kButtons; ++i) {
        m_Buttons[i] = FindChild(kButtonNames[i], true);
        auto* mist = dynamic_cast<ParticleEffect*>(FindChild(kMistNames[i], true));
        m_Mist[i] = mist;
        if (mist) {
            // The emitter is made once here; UpdateMist afterwards changes only the effect's alpha
            // and visibility.
            mist->CreateEmitter();
            mist->AddInitialTime(5000);
        }
    }
}

bool SceneSelection::OnShown()
{
    // Clears any pending quit question and its deadline, as the base scene does on showing.
    OnShownOrHidden();
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    if (main && main->GetLuaState()) {
        // The script is loaded on every show, and initSelectionScene runs with the scene's Lua
        // self only when the script defines it as a function.
        main->GetLuaState()->Load("script/SelectionScene.lua", false);
        const LuaVar init = main->GetLuaState()->Global("initSelectionScene").Value();
        if (init.IsFunction())
            init.Call(GetLuaSelf());
    }
    if (const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager()) {
        audio->CrossFadeTrack("MENU_MUSIC", "MENU_MUSIC", 1000);
        audio->FadeOutType(2, 1000);
        audio->FadeOutType(0, 1000);
    }
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    // The first show comes from the load scene, which is removed; later shows come back from the
    // game and unload the "preloading" section instead.
    if (m_FirstShow) {
        if (manager)
            manager->RemoveScene(manager->getScene("SCENE_LOAD"));
    } else if (main && main->GetResourceManager()) {
        main->GetResourceManager()->UnloadSection("preloading", true);
    }
    const std::shared_ptr<PlayerManager> players = main ? main->GetPlayerManager() : nullptr;
    // A missing player manager counts as having no players, so the new-player dialog opens in that
    // case too.
    if (!players || players->GetPlayerCount() == 0)
        OpenDialog(*this, "DIALOG_NEWPLAYER");
    // With no current player the name part is empty; GameServices' updateWelcomeLabel can refresh
    // the label while this scene is current.
    UpdateWelcomeLabel();
    const std::shared_ptr<Game> game = Game::GetInstance();
    if (game && game->GetLastLevelEnded()) {
        // The end of the story shows its lines unclipped, over the end film's
        // last picture; that lies behind the menu, which covers it when it
        // comes back, and goes with the next hiding.
        if (auto* ending = dynamic_cast<DialogEndGame*>(createDialog("DIALOG_END_GAME"))) {
            ending->m_Clipping = false;
            Scene::OpenDialog(ending);
            if (GameNode* components = GetComponentsNode()) {
                const SmartPtr<Sprite> backdrop = SceneGame::CreateEndBackdrop();
                // OnHidden looks for this name to discard the backdrop.
                backdrop->SetName("RemoveMe");
                GameNode::MoveBehind(backdrop.Get(), components);
                components->SetVisible(false);
            }
        } else {
            LogPrintf("SceneSelection: no end-of-game dialog \"DIALOG_END_GAME\"\n");
        }
    }
    // Cleared last so that SCENE_LOAD is removed only on the first show of this scene object.
    m_FirstShow = false;
    return true;
}

void SceneSelection::OnHidden()
{
    // Removed first so the Continue and NewGame handlers can no longer be reached once the menu is
    // hidden.
    RemoveDialog(*this, kSaveQuestion);
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance()) {
        // Drops the cheats this scene registered with the cheat manager.
        if (main->GetCheatManager())
            main->GetCheatManager()->RemoveCheatsOf(this);
        // The saved game held for the question goes unless it is continued.
        const std::shared_ptr<PlayerManager> players = main->GetPlayerManager();
        const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer(players);
        // Play clears the flag and Continue sets it before StartGame changes the scene, so a held
        // save survives only the "Yes" answer; "No" and leaving the menu drop it.
        if (players && !(player && player->m_ResumeRequested))
            players->DropHeldSaveGame();
    }
    // Hidden at once, so a mist left on from hovering does not show when the menu comes back.
    for (const WeakPtr<GameNode>& mist : m_Mist) {
        if (SmartPtr<GameNode> node = mist.Lock())
            node->SetVisible(false);
    }
    if (GameNode* group = FindChild("GroupNode", true))
        group->SetObsolete(true);
    while (GameNode* removeMe = FindChild("RemoveMe", true))
        removeMe->SetObsolete(true);
    // Runs again at the end, so a quit question opened during the steps above is also removed.
    OnShownOrHidden();
}

bool SceneSelection::Update(int ms)
{
    // The base update runs first and steps the level while the Game runs it.
    const bool result = SceneTarnwood::Update(ms);
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const Point_t<int> mouse = GetMousePosition(main ? main->GetGameWindow().get() : nullptr);
    // Any open dialog counts as no hover, so every mist fades out while a dialog covers the menu.
    const bool dialogOpen = !GetDialogs().IsEmpty();
    for (int i = 0; i < kButtons; ++i) {
        SmartPtr<GameNode> button = m_Buttons[i].Lock();
        auto* sprite = dynamic_cast<Sprite*>(button.Get());
        // The mouse's window position in integers is tested against the button sprite; a missing
        // button, or one that is not a Sprite, counts as not hovered.
        UpdateMist(i, !dialogOpen && sprite &&
                          sprite->IsInside(static_cast<float>(mouse.x), static_cast<float>(mouse.y)));
    }
    return result;
}

void SceneSelection::UpdateMist(int index, bool hovered)
{
    SmartPtr<GameNode> node = m_Mist[index].Lock();
    auto* mist = dynamic_cast<ParticleEffect*>(node.Get());
    if (!mist)
        return;
    // The names carry the mist's own name, so each button's fades cancel and find only their own
    // animations.
    const std::string in = "AnimInButtonMist_" + mist->GetName();
    const std::string out = "AnimOutButtonMist_" + mist->GetName();
    // Cancels both the fade-in and the fade-out of this mist before making a new group, so only
    // one of them runs at a time.
    auto restart = [&](const std::string& name) {
        AnimTree::CancelAllNamed(in);
        AnimTree::CancelAllNamed(out);
        return AnimTree::CreateSceneGroup(name);
    };
    // The FindModifier check keeps a running fade-in from being restarted on every frame while the
    // mouse stays over the button.
    if (hovered && !AnimTree::FindModifier(in)) {
        // Scaled by the alpha still to gain: from alpha 0.4 the fade takes lround(0.6 * 300) = 180
        // ms, and from 1.0 it takes 0 ms.
        const int duration = static_cast<int>(std::lround((1.0f - mist->GetAlpha()) * kMistFadeMs));
        const std::shared_ptr<ModifierGroup> group = restart(in);
        auto fade = std::make_shared<ModifierAlpha>(mist->GetAlpha(), 1.0f, duration);
        fade->SetTarget(mist);
        // The mist is made visible before the fade toward full alpha is added.
        group->AddChild(ModifierVisible::Create(mist, true))->AddChild(fade);
    } else if (!hovered && mist->IsVisible() && !AnimTree::FindModifier(out)) {
        // Scaled by the alpha left: from 0.5 the fade takes lround(0.5 * 300) = 150 ms.
        const int duration = static_cast<int>(std::lround(mist->GetAlpha() * kMistFadeMs));
        const std::shared_ptr<ModifierGroup> group = restart(out);
        auto fade = std::make_shared<ModifierAlpha>(mist->GetAlpha(), 0.0f, duration);
        fade->SetTarget(mist);
        group->AddChild(fade)->AddChild(ModifierVisible::Create(mist, false));
    }
}

void SceneSelection::UpdateWelcomeLabel()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<BasicProperties> tables = main ? main->GetBasicProperties() : nullptr;
    const std::shared_ptr<PlayerManager> players = main ? main->GetPlayerManager() : nullptr;
    const std::shared_ptr<AbstractPlayer> player = players ? players->GetCurrentPlayer() : nullptr;
    // For a welcome text "Hello" and a player "Player1" the label reads "HELLO PLAYER1,". A
    // missing table or player leaves that part empty, but the space and the comma stay.
    const std::string text = (tables ? tables->getString("CTEXT_WELCOME") : std::string()) + " " +
                             (player ? player->GetName() : std::string()) + ",";
    if (auto* label = dynamic_cast<Label*>(FindChild("LABEL_WELCOME", true)))
        label->SetText(ToUpper(text));
}

int SceneSelection::OpenHelpDialog(BaseObject*, BaseObject*)
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<SceneManager> manager = main ? main->GetSceneManager() : nullptr;
    // The current scene may differ from this menu; nothing opens when there is no manager or no
    // current scene.
    if (Scene* current = manager ? manager->GetCurrentScene() : nullptr)
        OpenDialog(*current, "DIALOG_HELP");
    return 0;
}

void SceneSelection::Play()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<PlayerManager> players = main ? main->GetPlayerManager() : nullptr;
    const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer(players);
    if (player) {
        // Play always starts story 0 and clears any earlier resume request; slot "0" below and
        // NewGame's to_string(m_StoryId) refer to the same story.
        player->m_StoryId = 0;
        player->m_ResumeRequested = false;
    }
    // Without a player, or without a save in slot "0", the game starts at once and no question is
    // asked.
    if (!player || !players->SaveGameExists(player->GetName(), "0")) {
        StartGame();
        return;
    }
    // Held for "Yes", which restores it without reading it again. One that
    // cannot be read was kept aside: the new game takes its place.
    if (players->HoldSaveGame(player->GetName(), "0")) {
        // "Yes" goes to OnContinue and "No" to OnNewGame, both with this menu as their target; the
        // question's name is the one that OnHidden, Continue and NewGame remove.
        OpenInScene(DialogYesNo::Ask(kSaveQuestion, "TEXT_SAVEGAME_HEADER", this, &OnContinue, this, &OnNewGame, this)
                        .Get(),
                    this);
        return;
    }
    StartGame();
}

void SceneSelection::Continue()
{
    RemoveDialog(*this, kSaveQuestion);
    // Both possible save questions are removed before the scene changes.
    RemoveDialog(*this, "CTEXT_START_RECENT_SAVEGAME");
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    if (const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer(main ? main->GetPlayerManager() : nullptr))
        player->m_ResumeRequested = true;
    StartGame();
}

void SceneSelection::NewGame()
{
    RemoveDialog(*this, kSaveQuestion);
    RemoveDialog(*this, "CTEXT_START_RECENT_SAVEGAME");
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<PlayerManager> players = main ? main->GetPlayerManager() : nullptr;
    if (const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer(players))
        players->DeleteSaveGame(player->GetName(), std::to_string(player->m_StoryId));
    StartGame();
}

void SceneSelection::StartGame()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    if (const std::shared_ptr<ResourceManager> resources = main ? main->GetResourceManager() : nullptr) {
        // Asks the resource manager to load the game's sections before the switch; without a
        // resource manager this step is skipped.
        for (const char* section : {"gui", "scenegame", "sounds_game", "inventory_story1"})
            resources->startLoading(section);
    }
    PreloadHouseLayouts();
    // With the scene manager gone, no transition happens and the menu stays.
    if (const std::shared_ptr<SceneManager> manager = GetSceneManager().lock()) {
        manager->setTransition("TRANSITION_GAME");
        manager->gotoScene("SCENE_GAME");
    }
}
