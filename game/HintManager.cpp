/*
 * Keeps one shared queue of help-dialog entries that script calls fill through QueueHelpDialog,
 * QueueHelpDialogExt and QueueHelpArrow, each filtered by the current player's hint settings.
 * Update, called repeatedly, handles the first entry not yet shown whenever nothing else holds the
 * screen: it holds that entry back, drops it, or opens the "DIALOG_HINT" dialog with its text and
 * then its arrows. Entries are flagged shown instead of removed, so they stay until ClearQueue and
 * HideHintArrows can still find their arrows by name.
 */
#include "game/HintManager.h"

#include "engine/gui/Dialog.h"
#include "engine/gui/Scene.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/Game.h"
#include "game/GameMessage.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Layout.h"
#include "game/TarnwoodPlayer.h"

using namespace Ov2;

// The one instance: set by CreateInstance, emptied by DestroyInstance, and null before creation.
std::shared_ptr<HintManager> HintManager::s_Instance;

namespace {
constexpr int kArrowFadeMs = 100;
constexpr int kArrowFrameMs = 100;

std::shared_ptr<TarnwoodPlayer> CurrentPlayer()
{
    const GameServices& services = GameServices::Get();
    return services.getCurrentPlayer ? services.getCurrentPlayer() : nullptr;
}

Scene* CurrentScene()
{
    const GameServices& services = GameServices::Get();
    return services.getCurrentScene ? services.getCurrentScene() : nullptr;
}

// A function value whose call gives the boolean true.
bool CallsTrue(const LuaVar& function)
{
    if (!function.IsFunction())
        return false;
    const LuaVar result = function.Call();
    return result.IsBoolean() && result.ToBool();
}

// A value that is neither nil nor false.
LuaVar KeptValue(const LuaVar& value)
{
    if (value.IsNil() || (value.IsBoolean() && !value.ToBool()))
        return LuaVar();
    return value;
}
} // namespace

void HintManager::CreateInstance()
{
    s_Instance = std::make_shared<HintManager>();
}

void HintManager::DestroyInstance()
{
    // The local copy keeps the manager alive until the function returns, so if it is the last
    // holder, its destruction runs after s_Instance is already empty.
    std::shared_ptr<HintManager> instance = s_Instance;
    s_Instance.reset();
}

void HintManager::QueueHelpDialog(int hintIdx, float x, float y)
{
    HelpDialogEntry entry;
    entry.hintIdx = hintIdx;
    entry.x = x;
    entry.y = y;
    Enqueue(entry);
}

void HintManager::QueueHelpDialogExt(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    HelpDialogEntry entry;
    const LuaVar index = table.Get("hintIdx");
    // Missing or non-number fields fall back to hint 0, position (-1, -1) and onlyonce true, the
    // same values a default HelpDialogEntry has.
    entry.hintIdx = index.IsNumber() ? index.ToInt() : 0;
    const LuaVar x = table.Get("x");
    const LuaVar y = table.Get("y");
    entry.x = x.IsNumber() ? static_cast<float>(x.ToNumber()) : -1.0f;
    entry.y = y.IsNumber() ? static_cast<float>(y.ToNumber()) : -1.0f;
    const LuaVar onlyonce = table.Get("onlyonce");
    entry.onlyonce = onlyonce.IsBoolean() ? onlyonce.ToBool() : true;
    // Nil or false becomes an empty value, which CallsTrue reads as neither delayed nor erased.
    entry.delayFunction = KeptValue(table.Get("delayFunction"));
    entry.eraseFunction = KeptValue(table.Get("eraseFunction"));
    Enqueue(entry);
}

void HintManager::Enqueue(const HelpDialogEntry& entry)
{
    const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer();
    if (!player)
        return;
    const bool isNew = player->IsHintNew(entry.hintIdx);
    // Only a new hint, with hints switched on, joins the queue. A hintIdx already in the queue,
    // shown or not, is ignored, so a shown hint cannot return before ClearQueue.
    if (player->m_ShowHints && isNew) {
        for (const HelpDialogEntry& queued : queue)
            if (queued.hintIdx == entry.hintIdx)
                return;
        queue.PushBack(entry);
        if (Layout* layout = GetCurrentLayout())
            layout->OnHelpQueued();
        return;
    }
    // Otherwise (hints off, or the hint not new) a new one-time hint goes to AddNeverShowHint
    // instead of the queue; with onlyonce false nothing is recorded.
    if (entry.onlyonce && isNew)
        player->AddNeverShowHint(entry.hintIdx);
}

void HintManager::QueueHelpArrow(const HelpArrow& arrow, int hintIdx)
{
    const std::shared_ptr<TarnwoodPlayer> player = CurrentPlayer();
    if (!player)
        return;
    // Both the arrow's own index and the dialog's hint must be new. The arrow joins the first
    // unshown entry with that hintIdx, and is dropped when there is none.
    if (player->m_ShowHints && player->IsHintNew(arrow.index) && player->IsHintNew(hintIdx)) {
        for (HelpDialogEntry& entry : queue) {
            if (!entry.shown && entry.hintIdx == hintIdx) {
                entry.arrows.PushBack(arrow);
                return;
            }
        }
        return;
    }
    // For example, with hints on, a new one-time arrow for a hint that is no longer new is
    // recorded as never shown.
    if (arrow.onlyonce && player->IsHintNew(arrow.index))
        player->AddNeverShowHint(arrow.index);
}

bool HintManager::Update()
{
    // Each busy check returns false without touching the queue, so the entry waits for a later
    // call. A message view counts as busy while its phase is not -1.
    if (Layout* layout = GetCurrentLayout())
        if (layout->IsStarting() || layout->IsSolving() || layout->GetBlockingAnimationCount() != 0)
            return false;
    if (Level* level = Game::GetCurrentLevel())
        if (std::shared_ptr<GameMessageView> view = level->GetGameMessage()->GetView())
            if (view->GetPhase() != -1)
                return false;
    const GameServices& services = GameServices::Get();
    if (services.isFireflyBusy && services.isFireflyBusy())
        return false;
    if (services.isCutscenePlaying && services.isCutscenePlaying())
        return false;
    if (Scene* scene = dynamic_cast<Scene*>(GameServices::GameScene()))
        if (scene->FindDialog("DIALOG_HINT"))
            return false;

    for (int32_t i = 0; i < queue.Size(); ++i) {
        if (queue[i].shown)
            continue;
        // Copies: the functions may queue more entries.
        const LuaVar delayFunction = queue[i].delayFunction;
        const LuaVar eraseFunction = queue[i].eraseFunction;
        // Both functions are called on each visit. Delayed and not erased keeps the entry unshown
        // and returns true; erased marks it shown without a dialog; neither opens the dialog.
        // Either way at most one entry is handled per call.
        const bool delayed = CallsTrue(delayFunction);
        const bool erase = CallsTrue(eraseFunction);
        if (delayed && !erase)
            return true;
        if (!delayed && !erase)
            ShowHelpDialog(queue[i]);
        queue[i].shown = true;
        return true;
    }
    return false;
}

void HintManager::ShowHelpDialog(HelpDialogEntry& entry)
{
    const GameServices& services = GameServices::Get();
    Scene* scene = CurrentScene();
    SmartPtr<GameNode> node = services.createDialog ? services.createDialog("DIALOG_HINT") : SmartPtr<GameNode>();
    auto* hint = dynamic_cast<iHintDialog*>(node.Get());
    auto* dialog = dynamic_cast<Dialog*>(node.Get());
    // The created node must be both an iHintDialog and a Dialog. Without one, or without a scene,
    // nothing opens and the arrows stay unshown, though Update still flags the entry shown.
    if (!scene || !hint || !dialog)
        return;
    std::string text;
    // The text is the "text" of the HINT_NODES element at hintIdx; a missing list or an index out
    // of range leaves it empty.
    if (std::shared_ptr<PropertyVector> nodes =
            services.getPropertyList ? services.getPropertyList("HINT_NODES") : nullptr)
        if (entry.hintIdx >= 0 && entry.hintIdx < nodes->GetCount())
            if (std::shared_ptr<PropertyNode> element = nodes->GetNode(entry.hintIdx))
                text = element->GetString("text");
    hint->SetHintIndex(entry.hintIdx);
    hint->SetText(text);
    hint->SetOnlyOnce(entry.onlyonce);
    hint->SetPosition(entry.x, entry.y);
    dialog->SetModal(false);
    scene->OpenDialog(dialog);
    for (HelpArrow& arrow : entry.arrows) {
        if (arrow.shown)
            continue;
        ShowHelpArrows(arrow);
        arrow.shown = true;
    }
}

void HintManager::ShowHelpArrows(const HelpArrow& arrow)
{
    const GameServices& services = GameServices::Get();
    GameNode* floaters = GetNodeFloaters();
    const SceneServices& scene = SceneServices::Get();
    std::shared_ptr<Image> image =
        scene.getSectionImage ? scene.getSectionImage("gui", "HINT_SINGLE_ARROW") : nullptr;
    if (!floaters || !services.getGameScene)
        return;
    // Centred on the arrow point: a 40 by 30 image at (100, 200) is placed at (80, 185).
    // HideHintArrows finds the sprite by the name set below.
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, image));
    sprite->SetPosition(arrow.x - sprite->GetWidth() / 2.0f, arrow.y - sprite->GetHeight() / 2.0f);
    sprite->SetVisible(true);
    sprite->SetAlpha(0.0f);
    sprite->SetName("HINT_ARROW_" + std::to_string(arrow.index));
    GameNode::AddChild(sprite.Get(), floaters);
    // It starts transparent and fades in over kArrowFadeMs while a frame animation runs at
    // kArrowFrameMs per frame, with -1 as its count. Without the group the sprite stays at alpha
    // 0.
    if (std::shared_ptr<ModifierGroup> group = GameServices::GameSceneGroup()) {
        auto fadeIn = std::make_shared<ModifierAlpha>(0.0f, 1.0f, kArrowFadeMs);
        fadeIn->SetTarget(sprite.Get());
        group->AddChild(fadeIn);
        group->AddChild(ModifierFrame::Create(sprite.Get(), kArrowFrameMs, -1));
    }
}

void HintManager::CloseHelpDialog()
{
    if (!CurrentPlayer())
        return;
    Scene* scene = CurrentScene();
    if (auto* hint = dynamic_cast<iHintDialog*>(scene ? scene->FindDialog("DIALOG_HINT") : nullptr))
        hint->OnOk();
}

void HintManager::HideHintArrows(int hintIdx)
{
    GameNode* scene = GameServices::GameScene();
    if (!scene)
        return;
    for (const HelpDialogEntry& entry : queue) {
        if (entry.hintIdx != hintIdx)
            continue;
        for (const HelpArrow& arrow : entry.arrows) {
            // The arrows of every matching entry are hidden and flagged obsolete, whether shown or
            // not; a name with no node is skipped.
            if (GameNode* node = scene->FindChild("HINT_ARROW_" + std::to_string(arrow.index), true)) {
                node->SetVisible(false);
                node->SetObsolete(true);
            }
        }
    }
}

void HintManager::OnEvent(Event& event)
{
    if (event.GetType() == EVENT_GOAL_SHOW)
        CloseHelpDialog();
}
