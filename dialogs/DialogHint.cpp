/*
 * Fills and lays out a hint window on the hint manager's calls. SetText grows it by its text,
 * SetOnlyOnce hides the switch, and SetPosition places or centres it. Closing it through OK or a
 * click outside records the choice with the current player, hides the hint arrows, dismisses the
 * dialog and tells the game services. Showing and hiding notify the current layout and play the
 * hint sounds.
 */
#include "dialogs/DialogHint.h"

#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/Switch.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Layout.h"
#include "game/TarnwoodPlayer.h"

using namespace Ov2;

namespace {

// The height removed in only-once mode, where the switch row is hidden.
constexpr float kOnlyOnceShrink = 10.0f;

int OkCallback(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogHint*>(target))
        dialog->OnOk();
    return 0;
}

} // namespace

DialogHint::DialogHint(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

void DialogHint::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    m_Switch = Find<Switch>("SWITCH");
    m_ButtonOk = Find<Button>("BUTTON_OK");
    m_LabelText = Find<Label>("LABEL_TEXT");
    m_LabelDontShow = Find<Label>("LABEL_DONT_SHOW");
    // Detached from any callback, the switch only holds its state, which OnOk reads. It starts
    // checked, so OK defaults to "don't show again".
    if (m_Switch) {
        m_Switch->SetTarget(nullptr);
        m_Switch->m_NativeFunction = nullptr;
        m_Switch->SetChecked(true);
    }
    SetComponentHandler("BUTTON_OK", this, &OkCallback);
    m_PlayShowHideSound = false;
}

void DialogHint::SetText(const std::string& text)
{
    if (!m_LabelText)
        return;
    m_LabelText->SetText(text);
    // Distances to the bottom are measured before growing. For example, with height 200 and OK at
    // y 160 the distance is 40; a text 50 high makes the dialog 250 and puts OK at 210. Each call
    // adds the text's height again.
    const float height = GetHeight();
    if (m_ButtonOk)
        m_OkDistance = height - m_ButtonOk->GetY();
    if (m_Switch)
        m_SwitchDistance = height - m_Switch->GetY();
    if (m_LabelDontShow)
        m_DontShowDistance = height - m_LabelDontShow->GetY();
    SetHeight(height + m_LabelText->GetHeight());
    const float grown = GetHeight();
    if (m_ButtonOk)
        m_ButtonOk->SetY(grown - m_OkDistance);
    if (m_Switch)
        m_Switch->SetY(grown - m_SwitchDistance);
    if (m_LabelDontShow)
        m_LabelDontShow->SetY(grown - m_DontShowDistance);
}

void DialogHint::SetOnlyOnce(bool onlyOnce)
{
    m_OnlyOnce = onlyOnce;
    if (onlyOnce) {
        // This uses m_OkDistance from SetText, so SetText must come first; otherwise the distance
        // is 0 and OK lands on the bottom edge.
        SetHeight(GetHeight() - kOnlyOnceShrink);
        if (m_ButtonOk)
            m_ButtonOk->SetY(GetHeight() - m_OkDistance);
    }
    if (m_Switch) {
        m_Switch->SetEnabled(!onlyOnce);
        m_Switch->SetVisible(!onlyOnce);
    }
    if (m_LabelDontShow)
        m_LabelDontShow->SetVisible(!onlyOnce);
}

void DialogHint::SetPosition(float x, float y)
{
    // A coordinate above -1 places the dialog: (-1, -1) centres it, while (-1, 50) places it at x
    // -1.
    const bool placed = x > -1.0f || y > -1.0f;
    if (placed)
        Dialog::SetPosition(x, y);
    SetAutoCenter(!placed);
}

bool DialogHint::OnShown()
{
    DialogTarnwood::OnShown();
    FadeIn();
    // Its buttons wait for the fade; a click outside closes it already.
    SetSelfInputActive(true);
    PlayDialogSound("HINT_OPEN");
    if (Layout* layout = GetCurrentLayout())
        layout->OnHelpOpened();
    return true;
}

void DialogHint::OnHidden()
{
    if (Layout* layout = GetCurrentLayout())
        layout->OnHelpClosed();
    PlayDialogSound("HINT_CLOSE");
}

bool DialogHint::OnLeftDown(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    if (DialogTarnwood::OnLeftDown(mouse))
        return true;
    // A click the base did not take answers as OK, and false lets it go on to what lies under the
    // dialog.
    OnOk();
    return false;
}

void DialogHint::OnOk()
{
    // Holds the dialog alive through Dismiss and the callback below.
    SmartPtr<GameNode> keep(this);
    const GameServices& services = GameServices::Get();
    if (const std::shared_ptr<TarnwoodPlayer> player = services.getCurrentPlayer ? services.getCurrentPlayer() : nullptr) {
        // Only-once means the hint is never shown again, a checked switch means "don't show", and
        // an unchecked switch records nothing.
        if (m_OnlyOnce)
            player->AddNeverShowHint(m_HintIndex);
        else if (m_Switch && m_Switch->IsChecked())
            player->AddDontShowHint(m_HintIndex);
    }
    if (const std::shared_ptr<HintManager> hints = HintManager::GetInstance())
        hints->HideHintArrows(m_HintIndex);
    Dismiss();
    // The callback only runs while a game scene exists.
    if (services.onHintDialogClosed && services.getGameScene && services.getGameScene())
        services.onHintDialogClosed(*this);
}
