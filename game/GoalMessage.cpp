/*
 * Implements the goal popup's model and view. On goal events the model rebuilds its queue with at
 * most one entry, taken from the goal list that the game services provide. The view, made by
 * CreateView and registered with the view manager, reacts to the same events: it writes the chosen
 * goal's text letter by letter and tells the layout when writing begins (1), ends (2) or is
 * cleared (0). It also fades the panel in and out through named animation groups. A missing
 * service, node or label makes the affected step do nothing.
 */
#include "game/GoalMessage.h"

#include "engine/gui/Button.h"
#include "engine/gui/LabelLetters.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/SceneServices.h"
#include "game/Event.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"

using namespace Ov2;

namespace {
// Both the show fade and the hide fade last this long.
constexpr int kPanelFadeMs = 300;

int OnCloseClicked(BaseObject*, BaseObject*)
{
    const GameServices& services = GameServices::Get();
    if (services.onGoalButtonClicked)
        services.onGoalButtonClicked();
    return 0;
}

std::vector<GoalInfo> Goals()
{
    const GameServices& services = GameServices::Get();
    // Without the service the list is empty, and the model then queues nothing.
    return services.getGoals ? services.getGoals() : std::vector<GoalInfo>();
}

void CancelNamed(const char* name)
{
    if (std::shared_ptr<ModifierGroup> group = AnimTree::FindModifier(name))
        Modifier::Cancel(group);
}
} // namespace

// ---------------------------------------------------------------------------
// GoalMessage

void GoalMessage::CreateView()
{
    auto goalView = std::make_shared<GoalMessageView>(this);
    view = goalView;
    goalView->Init();
    if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
        views->AddView(view);
}

void GoalMessage::OnEvent(Event& event)
{
    const int type = event.GetType();
    // Only types from EVENT_GOAL_NEW to EVENT_GOAL_PLAY are handled, so the code treats the goal
    // event ids as one contiguous range. Any type outside it, and the hide event, leaves the queue
    // as it was.
    if (type < EVENT_GOAL_NEW || type > EVENT_GOAL_PLAY || type == EVENT_GOAL_HIDE)
        return;
    // These are cleared first, so when no announced goal is running the queue stays empty and
    // current is -1.
    current = -1;
    queue.Clear();
    const GoalInfo* latest = nullptr;
    const std::vector<GoalInfo> goals = Goals();
    for (const GoalInfo& goal : goals)
        if (goal.started && !goal.finished && goal.notified && (!latest || goal.startId > latest->startId))
            latest = &goal;
    if (latest) {
        queue.PushBack(GM(latest->id));
        current = 0;
    }
}

// ---------------------------------------------------------------------------
// GoalMessageView

void GoalMessageView::Init()
{
    const GameServices& services = GameServices::Get();
    root = services.createObject ? services.createObject("DEFAULT_GOALMESSAGE") : SmartPtr<GameNode>();
    if (!root)
        return;
    // The button and label are looked up only below the panel, and only when the panel exists.
    background = SmartPtr<GameNode>(root->FindChild("BACKGROUND", true));
    if (background) {
        closeButton = SmartPtr<Button>(dynamic_cast<Button*>(background->FindChild("BUTTON_GOAL_CLOSE", true)));
        label = SmartPtr<LabelLetters>(dynamic_cast<LabelLetters*>(background->FindChild("LABEL_TEXT", true)));
    }
    if (closeButton) {
        closeButton->SetTarget(GameServices::GameScene());
        // Clicks go to OnCloseClicked, which forwards them to the game service's goal-button
        // handler.
        closeButton->m_NativeFunction = &OnCloseClicked;
    }
    if (GameNode* floaters = GetNodeFloaters())
        GameNode::AddChild(root.Get(), floaters);
    if (background)
        background->SetVisible(false);
}

void GoalMessageView::OnEvent(Event& event)
{
    switch (event.GetType()) {
    case EVENT_GOAL_NEW: {
        // Only the goal named by the event counts. A finished goal does nothing; a running one
        // gets its text written and the goal button animated. No matching goal does nothing
        // either.
        const std::string& name = Event::GetParameter(event, "goal");
        const std::vector<GoalInfo> goals = Goals();
        for (const GoalInfo& goal : goals) {
            if (goal.id != name)
                continue;
            if (goal.finished)
                return;
            ShowGoalText();
            std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("AnimGoalButtonOnNewGoal");
            const GameServices& services = GameServices::Get();
            if (services.createGoalButtonAnimation)
                services.createGoalButtonAnimation(group);
            return;
        }
        break;
    }
    case EVENT_GOAL_ACHIEVED:
    case EVENT_GOAL_PLAY:
        ShowGoalText();
        break;
    case EVENT_GOAL_SHOW:
        Show();
        break;
    case EVENT_GOAL_HIDE:
        Hide(false);
        break;
    case EVENT_GOAL_CLEAR:
        ClearText();
        TellLayout(0, currentKey);
        break;
    default:
        break;
    }
}

void GoalMessageView::ShowGoalText()
{
    // The record is the model's current entry, so when the model's queue is empty the text is
    // cleared.
    const GM* record = model ? model->GetCurrent() : nullptr;
    if (!record) {
        ClearText();
        return;
    }
    goalKey = record->key;
    const SceneServices& scene = SceneServices::Get();
    const std::string text = scene.getText ? scene.getText(record->textId) : std::string();
    // With an empty text or no label, the letters and flags are left as they were.
    if (text.empty() || !label)
        return;
    StartLetters(ToUpper(text));
    phase = -1;
    goalShowing = true;
    TellLayout(1, goalKey);
    allLettersShown = false;
    // Stepping by 0 ms at once writes whatever letters are due at the start.
    StepLetters(0);
}

void GoalMessageView::Step(int ms)
{
    if (goalShowing)
        StepLetters(ms);
}

// This runs only while goalShowing is set, and ShowGoalText sets that only when a label exists, so
// label is not null here.
void GoalMessageView::StepLetters(int ms)
{
    // The end is reported one step after the last letter appears: the step that finds every letter
    // shown stops the writing and tells the layout 2.
    if (allLettersShown) {
        goalShowing = false;
        TellLayout(2, goalKey);
        return;
    }
    const int reached = SweepLetters(ms, false);
    // With no letters, reached >= 0 sets allLettersShown, so the call below goes straight into the
    // first branch and finishes.
    allLettersShown = reached >= label->GetLetters().Size();
    // Nothing to write: finished at once.
    if (label->GetLetters().IsEmpty())
        StepLetters(0);
}

void GoalMessageView::ClearText()
{
    if (label) {
        label->SetText("");
        label->ClearLetters();
    }
    baseY.Clear();
    goalShowing = false;
    allLettersShown = false;
    phase = -1;
}

void GoalMessageView::Show()
{
    if (!background)
        return;
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("ShowGoalMessage");
    auto fadeIn = std::make_shared<ModifierAlpha>(1.0f, kPanelFadeMs);
    fadeIn->SetTarget(background.Get());
    // The visible modifier comes first and the fade is its child, so the panel becomes visible
    // before it fades in. Show does not cancel a running hide.
    group->AddChild(ModifierVisible::Create(background.Get(), true))->AddChild(fadeIn);
}

void GoalMessageView::Hide(bool atOnce)
{
    if (!background)
        return;
    if (atOnce) {
        background->SetVisible(false);
        return;
    }
    // Cancelling both named groups first keeps a running show or an earlier hide from fighting
    // this fade.
    CancelNamed("HideGoalMessage");
    CancelNamed("ShowGoalMessage");
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("HideGoalMessage");
    auto fadeOut = std::make_shared<ModifierAlpha>(0.0f, kPanelFadeMs);
    fadeOut->SetTarget(background.Get());
    group->AddChild(fadeOut)->AddChild(ModifierVisible::Create(background.Get(), false));
}
