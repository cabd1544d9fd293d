#pragma once
// The instructions ("DIALOG_HELP"): the pages of the data's "panels", one at
// a time, each built when shown, with previous and next buttons. The pages
// and the dialog take the height of the tallest page's text.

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
    // Yes: the dialogs under it, the in-game menu among them, hide while it
    // is open.
    bool TakesThePlaceOfThoseUnder() const override { return true; }

    void PreviousPage();
    void NextPage();
    // Enables the page buttons and replaces the page node by a fresh one.
    void ShowPage();
    // A fresh node of the page at that index; null when there is none.
    Ov2::SmartPtr<Ov2::GameNode> MakePage(int index) const;

    std::shared_ptr<Ov2::PropertyVector> m_Pages;
    Ov2::SmartPtr<Ov2::GameNode> m_PageNode;
    Ov2::SmartPtr<Ov2::Button> m_ButtonPrev;
    Ov2::SmartPtr<Ov2::Button> m_ButtonNext;
    Ov2::SmartPtr<Ov2::Button> m_ButtonOk;
    int m_PageCount = 0;
    int m_CurrentPage = 0;
    // The pages' height, that of the tallest text; 0 keeps the data's.
    float m_PageHeight = 0.0f;

private:
    // Sizes the pages to their texts and the dialog to its pages.
    void FitPagesToText();
};
