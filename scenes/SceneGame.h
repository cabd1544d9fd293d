#pragma once
// The scene on which the story is played: the HUD around the rooms (mist,
// menu and goal buttons, scroll buttons, the firefly meter), the hint
// firefly, the story start when shown, the in-game menu on request or when
// the window loses focus, the level step, the end of the story, the button
// animations and the cutscenes.

#include "engine/core/base/MessageSender.h"
#include "scenes/SceneTarnwood.h"

#include <memory>
#include <string>

namespace Ov2 {
class Button;
class Modifier;
class Sprite;
class Video;
} // namespace Ov2

class CutsceneSkipButton;
class HintFirefly;
class TarnwoodObject;

class SceneGame : public SceneTarnwood, public Ov2::iMessageListener
{
public:
    using _Factory = SceneTarnwood::Factory<SceneGame>;

    // The end-of-story film, whose backdrop stays after it ends.
    static constexpr const char* kEndCutscene = "movies/end";
    // A skip click this soon after the window was last inactive is ignored.
    static constexpr uint64_t kSkipAfterFocusMs = 2000;

    explicit SceneGame(const std::shared_ptr<Ov2::SceneManager>& manager = nullptr);
    ~SceneGame() override;

    // The game scene made for "SCENE_GAME" when it is of this class.
    static SceneGame* GetInstance();
    // Fills the game services' members that belong to the game scene.
    static void BindServices();

    bool Update(int ms) override;
    bool OnShown() override;
    void OnHidden() override;
    void OnInitialize() override;
    void OnEvent(Event& event) override;
    void OnMessage(const Ov2::Message& message) override;

    // Starts the story and attaches the level (the scene shown).
    void OnShow();
    void SuspendGame(bool suspend);
    bool IsFireflyBusy() const;
    void SendFireflyToObject(TarnwoodObject* object);
    bool IsInsideGui(float x, float y) const;
    // The story's end: deletes its saved game, then goes to the main menu
    // through the end's transition (GoToTheEnd); a saved game that stays is
    // told first as a failed save, and the end follows the notice's OK.
    void EndGame();
    void GoToTheEnd();
    void ResumeGame();
    // The quit question's no: the game goes on, unless its menu held it
    // when the question came; then the menu comes back over the paused game.
    void OnQuitDeclined();
    void OnHintDialogClosed(Ov2::Dialog* dialog);
    // The menu's stop: saves the game and goes to the main menu; a save that
    // failed is told first, and the game goes after the notice's OK.
    void OnMenuStop();
    void GoToMainMenu();
    void HandleGoalClicked();
    void UpdateScrollButtons();
    void UpdateFireflyMeter();
    void Scroll(int direction);
    void OnFireflyClicked();
    void CleanUpScene();
    // The fire keys of the open goal popup's buttons, else of the HUD
    // buttons; true when one took the key.
    bool OnSceneKey(const Ov2::KeyboardMessageData* key, bool down);

    // Each builds its button's animation after the preceding step and
    // returns the chain's last step (null without the sprite or particle).
    std::shared_ptr<Ov2::Modifier> CreateGoalButtonAnimation(Ov2::GameNode* root,
                                                             const std::shared_ptr<Ov2::Modifier>& preceding);
    std::shared_ptr<Ov2::Modifier> CreateInventoryButtonAnimation(Ov2::GameNode* root,
                                                                  const std::shared_ptr<Ov2::Modifier>& preceding);

    // Cutscenes.
    void StartCutscene(const std::string& name, float volume);
    void EndCutscene();
    // Takes the film off the screen, as its end does, without going on with
    // the story (the game is about to end).
    void StopCutscene();
    void OnSkipClicked();
    // The film on screen offers its skip: it has shown its picture at the
    // delay "CUTSCENE_BUTTONSKIP_DELAY" (a delay not above 0 never offers it).
    bool IsSkipOffered() const;
    static std::string GetCutsceneName() { return s_CutsceneName; }
    static float GetCutsceneVolume() { return s_CutsceneVolume; }
    static bool IsEndCutscene() { return s_CutsceneName == kEndCutscene; }
    // The end film's backdrop at (0, 0): its last picture, which stays after
    // it and under the ending that follows.
    static Ov2::SmartPtr<Ov2::Sprite> CreateEndBackdrop();

    bool IsPaused() const { return paused; }
    bool IsGoalShown() const { return goalShown; }
    void RequestMenu() { menuRequest = true; }
    HintFirefly* GetFirefly() const { return firefly.Get(); }
    CutsceneSkipButton* GetSkipButton() const { return skipButton.Get(); }
    Ov2::Sprite* GetBackdrop() const { return backdrop.Get(); }

private:
    Ov2::GameNode* Node(const char* name) const;
    std::shared_ptr<Ov2::Modifier> CreateButtonAnimation(Ov2::GameNode* root, const std::shared_ptr<Ov2::Modifier>& preceding,
                                                         const char* group, const char* sprite, const char* particle);
    void DropBackdrop();
    void StopListeningToVideo();
    // Ends the cutscene whose film the player saw end (by itself or skipped).
    void EndWatchedCutscene();

    bool menuRequest = false;
    bool paused = false;
    bool goalShown = false;
    Ov2::WeakPtr<Ov2::Button> scrollLeftButton;
    Ov2::WeakPtr<Ov2::Button> scrollRightButton;
    Ov2::WeakPtr<Ov2::Button> menuButton;
    Ov2::WeakPtr<Ov2::Button> goalButton;
    Ov2::SmartPtr<CutsceneSkipButton> skipButton;
    Ov2::SmartPtr<Ov2::Sprite> backdrop;
    Ov2::SmartPtr<Ov2::GameNode> fireflyHolder;
    Ov2::SmartPtr<HintFirefly> firefly;
    std::weak_ptr<Ov2::Video> video;

    static std::string s_CutsceneName;
    static float s_CutsceneVolume;
};
