#pragma once
// The main menu: the menu script and music, the greeting, play (continuing a
// saved game on request), settings, help, quit, change player, the link to
// more games, and a mist behind the button under the mouse.

#include "engine/render/ParticleEffect.h"
#include "scenes/SceneTarnwood.h"

class SceneSelection : public SceneTarnwood
{
public:
    using _Factory = SceneTarnwood::Factory<SceneSelection>;

    explicit SceneSelection(const std::shared_ptr<Ov2::SceneManager>& manager = nullptr);

    void OnInitialize() override;
    bool OnShown() override;
    void OnHidden() override;
    bool Update(int ms) override;

    // "CTEXT_WELCOME", a space, the current player's name and a comma, in
    // upper case, on "LABEL_WELCOME".
    void UpdateWelcomeLabel();
    // Opens "DIALOG_HELP" in the scene manager's current scene.
    static int OpenHelpDialog(Ov2::BaseObject* target, Ov2::BaseObject* sender);

    void Play();
    void Continue();
    void NewGame();
    void StartGame();

private:
    static constexpr int kButtons = 4;

    void UpdateMist(int index, bool hovered);

    bool m_FirstShow = true;
    Ov2::WeakPtr<Ov2::GameNode> m_Buttons[kButtons];
    Ov2::WeakPtr<Ov2::GameNode> m_Mist[kButtons];
};
