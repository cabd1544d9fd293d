#pragma once
// The puzzle tips ("DIALOG_PUZZLETIPS"): the current puzzle's tips, bought
// one after the other with the level's fireflies, and the skip button once
// every tip is bought. Texts, prices and pictures are looked up by the
// puzzle's name; bought tips and the balance live in the level.

#include "dialogs/DialogTarnwood.h"

class DialogPuzzleHint : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogPuzzleHint> {};

    explicit DialogPuzzleHint(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    // Centres the lock marks and each tip's fireflies on their rows.
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;

    // Buys the tip whose number the button carries as its tag, when it is
    // unbought, the one before is bought and the balance covers it.
    void OnUnlock(Ov2::GameNode* button);
    // Skips the puzzle once every tip is bought; else shows a notice.
    void OnSkip();

    // The tips of a puzzle: a missing price counts 0, a negative one too.
    static int TipCount(const std::string& puzzle);
    static std::string TipTitle(const std::string& puzzle, int tip);
    static std::string TipText(const std::string& puzzle, int tip);
    static int TipPrice(const std::string& puzzle, int tip);

private:
    void ShowBalance();
    void ShowTips();
    // True when the skip button shows.
    bool ShowSkipButton();
    void ShowLockMarks(bool skippable);
    void Refresh();
};
