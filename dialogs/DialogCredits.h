#pragma once
// The credits ("DIALOG_CREDITS"): lines that wait for the delay, scroll up
// through a window of the dialog until the last has left it, and close then;
// a click closes them early. The end-of-game screen ("DIALOG_END_GAME") adds
// a veil that fades out (its "GREEN" sprite), a glow the story's script
// animates and a closing picture that scrolls in after the lines and rests
// for one more delay, and ignores clicks.

#include "dialogs/DialogTarnwood.h"

#include <vector>

class DialogCredits : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogCredits> {};

    explicit DialogCredits(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});
    // Cancels the closing sequence.
    ~DialogCredits() override;

    // "clipy", "clipheight", "scrollduration", "delay"; a missing key leaves
    // its value (0) and is logged.
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    void SetupFromLua(const Ov2::LuaVar& table) override;
    bool OnShown() override;
    // Shows the lines that touch the window, hides the others.
    bool Update(int ms) override;
    // Any press closes the credits; it is consumed.
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    bool OnRightDown(const Ov2::MouseMessageData* mouse) override;
    bool OnMiddleDown(const Ov2::MouseMessageData* mouse) override;
    void OnOk();

    float m_ClipTop = 0.0f;
    float m_ClipHeight = 0.0f;
    float m_ScrollDistance = 0.0f;
    int m_ScrollDuration = 0;
    int m_Delay = 0;
    // The main menu switches it off for the end of a story: the lines then
    // show unclipped while they lie between y 154 and 734.
    bool m_Clipping = true;
    std::vector<Ov2::SmartPtr<Ov2::GameNode>> m_Lines;

protected:
    // Makes the current scene's components visible again.
    void ShowSceneComponents();
    // The band in which lines show: the clip window, or 154 to 734 unclipped.
    float WindowTop() const;
    float WindowBottom() const;
    // How far the lines move (there is a last line): the credits' last line
    // ends with its bottom at the window's top.
    virtual float ScrollDistance() const;
    // Milliseconds between the scroll's end and the closing fade-out.
    virtual int RestAfterScroll() const;
};

class DialogEndGame : public DialogCredits {
public:
    class _Factory : public GameDialogFactory<DialogEndGame> {};

    explicit DialogEndGame(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    bool OnShown() override;
    // Presses are consumed and do nothing.
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    bool OnRightDown(const Ov2::MouseMessageData* mouse) override;
    bool OnMiddleDown(const Ov2::MouseMessageData* mouse) override;

protected:
    // The lines end 850 pixels above the clip window's bottom, and the
    // closing picture, 320 pixels below the last line, comes to rest in it.
    float ScrollDistance() const override;
    // The closing picture rests for one delay.
    int RestAfterScroll() const override;
};
