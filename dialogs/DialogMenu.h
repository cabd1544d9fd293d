#pragma once
// The in-game menu ("DIALOG_MENU"): help and stop (after a question), which
// show in the menu's place, settings and resume. The room on screen hears
// of it while no close-up is open.

#include "dialogs/DialogTarnwood.h"

class DialogMenu : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogMenu> {};

    explicit DialogMenu(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;
    void OnHidden() override;

    void OpenHelp();
    void OpenSettings();
    void AskStop();
    // Fades out and closes; the game resumes once the menu has gone.
    void Resume();
};
