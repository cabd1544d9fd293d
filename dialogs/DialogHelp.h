#pragma once
// The instructions ("DIALOG_HELP"): the pages of the data's "panels", one at
// a time, each built when shown, with previous and next buttons.

#include "dialogs/DialogTarnwood.h"

namespace Ov2 {
class Button;
class PropertyVector;
} // namespace Ov2

class DialogHelp : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogHelp> {};

    explicit DialogHelp(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;

    void PreviousPage();
    void NextPage();
    // Enables the page buttons and replaces the page node by a fresh one.
    void ShowPage();

    std::shared_ptr<Ov2::PropertyVector> m_Pages;
    Ov2::SmartPtr<Ov2::GameNode> m_PageNode;
    Ov2::SmartPtr<Ov2::Button> m_ButtonPrev;
    Ov2::SmartPtr<Ov2::Button> m_ButtonNext;
    Ov2::SmartPtr<Ov2::Button> m_ButtonOk;
    int m_PageCount = 0;
    int m_CurrentPage = 0;
};
