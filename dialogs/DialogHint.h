#pragma once
// The help window of one game hint ("DIALOG_HINT"): its text, an OK button
// and a switch asking not to show the hint again; in only-once mode the
// switch is gone and the hint never comes again. The hint manager fills it.
// A click outside it answers it as OK does, also while it fades in, and goes
// on to what lies under it: its arrows never stay over a changed room.

#include "dialogs/DialogTarnwood.h"
#include "game/HintManager.h"

namespace Ov2 {
class Button;
class Label;
class Switch;
} // namespace Ov2

class DialogHint : public DialogTarnwood, public iHintDialog {
public:
    class _Factory : public GameDialogFactory<DialogHint> {};

    explicit DialogHint(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;
    void OnHidden() override;
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;

    // iHintDialog
    void SetHintIndex(int index) override { m_HintIndex = index; }
    // The dialog grows by the text's height; the buttons keep their
    // distances to the bottom edge.
    void SetText(const std::string& text) override;
    void SetOnlyOnce(bool onlyOnce) override;
    // (-1, -1) centres the dialog.
    void SetPosition(float x, float y) override;
    void OnOk() override;

    Ov2::SmartPtr<Ov2::Switch> m_Switch;
    Ov2::SmartPtr<Ov2::Button> m_ButtonOk;
    Ov2::SmartPtr<Ov2::Label> m_LabelText;
    Ov2::SmartPtr<Ov2::Label> m_LabelDontShow;
    int m_HintIndex = 29;
    bool m_OnlyOnce = false;
    float m_OkDistance = 0.0f;
    float m_SwitchDistance = 0.0f;
    float m_DontShowDistance = 0.0f;
};
