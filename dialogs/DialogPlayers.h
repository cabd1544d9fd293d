#pragma once
// Player selection ("DIALOG_PLAYERSELECT": five rows, pick, add, remove) and
// the new-player dialog ("DIALOG_NEWPLAYER": a name, refused when taken or
// too long, and no player past a full list; a failed save is told; it
// cannot be cancelled while there is no player at all).

#include "dialogs/DialogTarnwood.h"

#include <array>

namespace Ov2 {
class Button;
class Label;
class LabelInput;
class PlayerManager;
} // namespace Ov2

class DialogPlayerSelect : public DialogTarnwood {
public:
    static constexpr int kRows = 5;

    class _Factory : public GameDialogFactory<DialogPlayerSelect> {};

    explicit DialogPlayerSelect(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;

    // Row labels, the border and the buttons from the player list.
    void Refresh();
    void OnRowClicked(Ov2::Button* button);
    void OnAdd();
    void OnRemove();
    void OnRemoveConfirmed();
    void OnOk();

    std::array<Ov2::SmartPtr<Ov2::Button>, kRows> m_NameButtons;
    std::array<Ov2::SmartPtr<Ov2::Label>, kRows> m_NameLabels;
    int m_SelectedRow = -100;
    Ov2::SmartPtr<Ov2::Button> m_ButtonAdd;
    Ov2::SmartPtr<Ov2::Button> m_ButtonRemove;
    Ov2::SmartPtr<Ov2::Sprite> m_Border;
    float m_BorderOffset = -1000.0f;

private:
    void OpenNewPlayer();
};

class DialogNameInput : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogNameInput> {};

    explicit DialogNameInput(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;
    // Both give the name field the focus first.
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    bool OnLeftUp(const Ov2::MouseMessageData* mouse) override;

    // Trimmed, upper case; OK only with a name.
    void OnTextChanged();
    void OnOk();

    Ov2::SmartPtr<Ov2::LabelInput> m_InputName;

private:
    void Focus();
};

// The program's player manager, or null.
std::shared_ptr<Ov2::PlayerManager> GamePlayers();
