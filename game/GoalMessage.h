#pragma once
// The goal popup: the model picks the goal to show (the latest started one
// that runs and was announced); the view writes its text on a panel that the
// goal button opens and closes.

#include "game/GameMessage.h"

namespace Ov2 {
class Button;
} // namespace Ov2

class GoalMessage : public GameMessage
{
public:
    void CreateView() override;
    // Goal events except EVENT_GOAL_HIDE pick the goal again.
    void OnEvent(Event& event) override;
};

class GoalMessageView : public GameMessageView
{
public:
    explicit GoalMessageView(GoalMessage* model) : GameMessageView(model, 1) {}

    void Init() override;
    void Step(int ms) override;
    void OnEvent(Event& event) override;

    void ShowGoalText();
    void ClearText();
    // Opens the panel.
    void Show();
    // Closes the panel at once or fading.
    void Hide(bool atOnce);

    bool IsGoalShowing() const { return goalShowing; }
    const std::string& GetGoalKey() const { return goalKey; }
    Ov2::GameNode* GetBackground() const { return background.Get(); }

private:
    void StepLetters(int ms);

    Ov2::SmartPtr<Ov2::GameNode> background;
    Ov2::SmartPtr<Ov2::Button> closeButton;
    bool goalShowing = false;
    bool allLettersShown = false;
    std::string goalKey;
};
