/*
 * Turns text keys posted as events into floating messages. GM classifies a key and derives its
 * text id, GameMessage keeps the posted keys newest first, and GameMessageView shows the current
 * one. The view writes the text letter by letter as a sweep moves across the letters at a set
 * speed, and each reached letter fades in while bobbing and shrinking. Once the last letter is
 * visible, the view holds for a time based on the text length and then fades the label out. The
 * current layout is told when a message starts, finishes writing or is aborted by a clear.
 */
#include "game/GameMessage.h"

#include "engine/gui/LabelLetters.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ResourceManager.h"
#include "game/Event.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

using namespace Ov2;

namespace {
// Both durations are in milliseconds.
constexpr int kLetterFadeMs = 100;
constexpr int kFadeOutMs = 300;
// Rest heights further apart than this belong to different lines.
constexpr float kLineStep = 15.0f;

bool StartsWith(const std::string& text, const char* marker)
{
    // rfind from position 0 can only match at the start, so this tests a prefix without scanning
    // the whole string.
    return text.rfind(marker, 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The text must be strictly longer, so a text equal to the suffix does not count.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Text(const std::string& id)
{
    const SceneServices& services = SceneServices::Get();
    // Empty when no text hook is set.
    return services.getText ? services.getText(id) : std::string();
}
} // namespace

// ---------------------------------------------------------------------------
// GM

GM::GM(const std::string& key) : type(TypeOf(key)), key(key), textId("TEXT_" + key) {}

int GM::TypeOf(const std::string& key)
{
    // Checked first, so a key containing _LOCKED or _THOUGHTS is a message even under the GOAL_
    // prefix; for example, "GOAL_7_LOCKED" gives 1.
    if (key.find("_LOCKED") != std::string::npos || key.find("_THOUGHTS") != std::string::npos)
        return 1;
    if (StartsWith(key, "GOAL_"))
        return 0;
    if (StartsWith(key, "MESSAGE_") || StartsWith(key, "LAYOUTHINT_"))
        return 1;
    return -1;
}

// ---------------------------------------------------------------------------
// GameMessage

GameMessage::~GameMessage()
{
    // Unregisters the view so it gets no more events once the model is gone.
    if (view)
        if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
            views->RemoveView(view.get());
}

void GameMessage::CreateView()
{
    view = std::make_shared<GameMessageView>(this);
    // Init runs before the view is registered, so its first event finds root and label already
    // looked up.
    view->Init();
    if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
        views->AddView(view);
}

void GameMessage::OnEvent(Event& event)
{
    if (event.GetType() != EVENT_MESSAGE_NEW)
        return;
    const std::string& text = Event::GetParameter(event, "message");
    if (text.empty())
        return;
    // The new key goes in front and becomes current; for example, a queue A,B receiving C becomes
    // C,A,B with current 0. Duplicate keys are kept.
    Ov2::OvVector<GM> newer;
    newer.PushBack(GM(text));
    for (const GM& older : queue)
        newer.PushBack(older);
    queue = std::move(newer);
    current = 0;
}

const GM* GameMessage::GetCurrent() const
{
    // An empty queue, or current still at -1, gives null.
    return current >= 0 && current < queue.Size() ? &queue[current] : nullptr;
}

// ---------------------------------------------------------------------------
// GameMessageView

GameMessageView::GameMessageView(GameMessage* model, int kind)
    : model(model)
    , kind(kind)
    , sweepSpeed(GameServices::ConstantFloat("GAMEMESSAGE_SIN_SPEEDX") / 1000.0f)
    , holdTime(GameServices::ConstantInt("GAMEMESSAGE_TIMER"))
    , holdPerCharacter(GameServices::ConstantInt("GAMEMESSAGE_TIMER_PER_CHARACTER"))
    , scaleMax(GameServices::ConstantFloat("GAMEMESSAGE_SCALE_MAX"))
    , scaleMin(GameServices::ConstantFloat("GAMEMESSAGE_SCALE_MIN"))
    , scaleTime(GameServices::ConstantInt("GAMEMESSAGE_SCALE_TIME"))
    , sinA(GameServices::ConstantFloat("GAMEMESSAGE_SIN_A"))
    , sinB(GameServices::ConstantFloat("GAMEMESSAGE_SIN_B"))
    , sinC(GameServices::ConstantFloat("GAMEMESSAGE_SIN_C"))
{
}

GameMessageView::~GameMessageView()
{
    // Marks the root obsolete instead of removing it directly.
    if (root)
        root->SetObsolete(true);
}

void GameMessageView::TellLayout(int callback, const std::string& key) const
{
    Layout* layout = GetCurrentLayout();
    if (!layout)
        return;
    // Callback 0 aborts, 1 starts and any other value finishes.
    if (callback == 0)
        layout->OnMessageAbort(key, kind);
    else if (callback == 1)
        layout->OnMessageStart(key, kind);
    else
        layout->OnMessageFinish(key, kind);
}

void GameMessageView::Init()
{
    const GameServices& services = GameServices::Get();
    // Without the createObject hook, or when it makes nothing, the view has no root and no label,
    // and Show and Step then draw nothing.
    root = services.createObject ? services.createObject("DEFAULT_GAMEMESSAGE") : SmartPtr<GameNode>();
    if (!root)
        return;
    // The label is found by a recursive search; a child of another type leaves label null.
    label = SmartPtr<LabelLetters>(dynamic_cast<LabelLetters*>(root->FindChild("LABEL_TEXT", true)));
    if (label) {
        if (std::shared_ptr<ResourceManager> resources = services.resources.lock())
            if (std::shared_ptr<Font> font = resources->GetSectionFont("default", "FONT_GAME_GUI_MESSAGE"))
                label->SetFont(font);
        label->SetAnchorPoint(AnchorPoint::Bottom);
    }
    if (GameNode* floaters = GetNodeFloaters())
        GameNode::AddChild(root.Get(), floaters);
}

void GameMessageView::OnEvent(Event& event)
{
    if (event.GetType() == EVENT_MESSAGE_NEW) {
        Show();
    } else if (event.GetType() == EVENT_MESSAGE_CLEAR) {
        Clear();
        // A clear tells the layout the current key was aborted, even when no message was showing.
        TellLayout(0, currentKey);
    }
}

void GameMessageView::CancelFadeOut()
{
    if (std::shared_ptr<ModifierGroup> fade = AnimTree::FindModifier("GameMessageFadeOut"))
        Modifier::Cancel(fade);
}

void GameMessageView::StartLetters(const std::string& text)
{
    label->SetText(text);
    label->ClearLetters();
    label->BuildLetters(0.0f, 0.0f);
    // The letters are built here and the pending rebuild is cleared, so the letters recorded below
    // are the ones the sweep moves.
    label->SetNeedsRebuild(false);
    label->SetAlpha(1.0f);
    // A running fade-out from an earlier message would otherwise hide the new text.
    CancelFadeOut();
    baseY.Clear();
    OvVector<SmartPtr<Sprite>>& letters = label->GetLetters();
    for (SmartPtr<Sprite>& letter : letters) {
        letter->SetVisible(false);
        // Each letter is anchored at its centre so scaling grows it about its middle; baseY keeps
        // the rest height after this move, so bobbing returns to it.
        letter->RelocateAnchorPoint(AnchorPoint::Center);
        baseY.PushBack(letter->GetY());
    }
    // The sweep starts at the first letter, so that letter is reached on the first step.
    sweepX = letters.IsEmpty() ? 0.0f : letters[0]->GetX();
}

int GameMessageView::SweepLetters(int ms, bool bobbing)
{
    // sweepSpeed is the constant divided by 1000, so the constant is per second; for example, 500
    // moves the sweep 8 units in a 16 ms step.
    sweepX += sweepSpeed * static_cast<float>(ms);
    OvVector<SmartPtr<Sprite>>& letters = label->GetLetters();
    const std::vector<FontLine>& lines = label->GetLines().lines;
    size_t line = 0;
    float offset = 0.0f;
    float previousY = 0.0f;
    int reached = 0;
    for (int32_t i = 0; i < letters.Size() && i < baseY.Size(); ++i) {
        Sprite* letter = letters[i].Get();
        const float restY = baseY[i];
        // A jump in rest height of more than kLineStep marks a new line, and the offset grows by
        // half of each of the two lines' widths; for example, widths 200 and 100 add 150.
        if (i > 0 && std::fabs(restY - previousY) > kLineStep) {
            // The lines form one run: the new line starts where the last ended.
            const float left = line < lines.size() ? lines[line].width : 0.0f;
            const float right = line + 1 < lines.size() ? lines[line + 1].width : 0.0f;
            offset += (left + right) / 2.0f;
            ++line;
        }
        const float v = letter->GetX() + offset;
        previousY = restY;
        // Letters are taken in order, and the first one the sweep has not reached ends the pass,
        // so later letters wait even if their x is smaller.
        if (sweepX < v)
            break;
        ++reached;
        if (bobbing)
            letter->SetY(restY + sinA * std::sin(std::fabs(v - sweepX) * sinB + sinC));
        // Only a letter appearing for the first time starts its fade-in and scale.
        if (letter->IsVisible())
            continue;
        letter->SetVisible(true);
        letter->SetAlpha(0.0f);
        std::shared_ptr<ModifierGroup> group = GameServices::GameSceneGroup();
        auto fadeIn = std::make_shared<ModifierAlpha>(0.0f, 1.0f, kLetterFadeMs);
        fadeIn->SetTarget(letter);
        if (group)
            group->AddChild(fadeIn);
        if (bobbing) {
            letter->SetScale(scaleMax);
            auto scale = std::make_shared<ModifierScale>(GetEasingCurves(0), scaleMax, scaleMin, scaleTime);
            scale->SetTarget(letter);
            if (group)
                group->AddChild(scale);
        }
    }
    return reached;
}

void GameMessageView::Show()
{
    const GM* record = model ? model->GetCurrent() : nullptr;
    if (!record) {
        Clear();
        return;
    }
    // A message still being written is reported finished before the new one starts, so each start
    // the layout hears is paired with a finish.
    if (showing) {
        TellLayout(2, currentKey);
        showing = false;
    }
    currentKey = record->key;
    showing = true;
    TellLayout(1, currentKey);

    std::string textId = record->textId;
    // A _LOCKED key with no text of its own falls back to a fixed text id.
    if (Text(textId).empty() && EndsWith(textId, "_LOCKED"))
        textId = "TEXT_GOAL_35_LOCKED";
    const std::string text = Text(textId);
    if (text.empty() || !label)
        return;
    label->SetVisible(true);
    StartLetters(text);
    phase = 0;
    // Step(0) makes the first letter appear at once.
    Step(0);
}

void GameMessageView::Step(int ms)
{
    // phase -1 is idle, 0 is writing, and a positive value is the hold left in ms.
    if (phase == -1 || !label)
        return;
    SweepLetters(ms, true);
    OvVector<SmartPtr<Sprite>>& letters = label->GetLetters();
    if (letters.IsEmpty()) {
        // Nothing to write: finished at once, so nobody waits for it.
        if (phase == 0) {
            TellLayout(2, currentKey);
            showing = false;
        }
        phase = -1;
        return;
    }
    // Writing lasts until the last letter is visible.
    if (!letters.Back()->IsVisible())
        return;
    if (phase == 0) {
        // The hold is the larger of holdTime and holdPerCharacter times the length, computed in 64
        // bits and capped at INT_MAX; 50 per character over 40 characters with holdTime 1500 gives
        // 2000. Zero or less becomes 1, so phase is not read as writing again.
        const int64_t byLength = static_cast<int64_t>(holdPerCharacter) * label->GetText().Length();
        const int hold = static_cast<int>(std::clamp<int64_t>(byLength, holdTime, INT_MAX));
        phase = hold > 0 ? hold : 1;
        // The layout hears the finish when writing ends, before the hold.
        TellLayout(2, currentKey);
        showing = false;
        return;
    }
    phase -= ms;
    if (phase > 0)
        return;
    phase = -1;
    // The fade is a named group so CancelFadeOut can find and stop it. It holds an alpha fade to 0
    // over kFadeOutMs and a modifier that hides the label.
    std::shared_ptr<ModifierGroup> fade = ModifierGroup::CreateIn(GameServices::GameSceneGroup(), "GameMessageFadeOut");
    auto alpha = std::make_shared<ModifierAlpha>(0.0f, kFadeOutMs);
    alpha->SetTarget(label.Get());
    fade->AddChild(alpha)->AddChild(ModifierVisible::Create(label.Get(), false));
}

void GameMessageView::Clear()
{
    CancelFadeOut();
    if (label) {
        // showing and currentKey are left as they were, so OnEvent can still name the key to the
        // layout after a clear.
        label->SetText("");
        label->ClearLetters();
        label->SetVisible(false);
        label->SetAlpha(0.0f);
    }
    baseY.Clear();
    phase = -1;
}
