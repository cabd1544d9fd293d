/*
 * Handles player selection and new-player input over the application's player manager. Selection
 * builds kRows name buttons, each carrying a label, from the "namebutton" and "namelabel"
 * templates. Refresh writes the names there, puts a border over the current player's row and
 * enables add and remove by count. Clicking a row saves the current player and loads the chosen
 * one, while clicking an empty row opens the name input. Removal asks first, moves the current
 * player to a neighbour when needed, deletes and refreshes. The name input shows its text trimmed
 * and in capitals and enables OK only with a name. Its OK checks for duplicates, name rules and
 * room before it adds the player, saves, and closes the selection dialog too.
 */
#include "dialogs/DialogPlayers.h"

#include "dialogs/DialogYesNo.h"
#include "engine/core/app/Application.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/UTF8String.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelInput.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "game/GameServices.h"
#include "game/TarnwoodPlayer.h"

using namespace Ov2;

namespace {

// Serves as the question's text key and later as the name for finding and removing that question.
const char* const kRemoveQuestion = "CTEXT_REMOVE_PLAYER";

template <class D, void (D::*Action)()>
int Call(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<D*>(target))
        (dialog->*Action)();
    return 0;
}

// The sender identifies the row; a sender that is not a Button matches no row.
int RowClicked(BaseObject* target, BaseObject* sender)
{
    if (auto* dialog = dynamic_cast<DialogPlayerSelect*>(target))
        dialog->OnRowClicked(dynamic_cast<Button*>(sender));
    return 0;
}

void UpdateWelcomeLabel()
{
    if (GameServices::Get().updateWelcomeLabel)
        GameServices::Get().updateWelcomeLabel();
}

int PlayerCount()
{
    const std::shared_ptr<PlayerManager> players = GamePlayers();
    return players ? players->GetPlayerCount() : 0;
}

} // namespace

std::shared_ptr<PlayerManager> GamePlayers()
{
    return gApplication ? gApplication->GetPlayerManager() : nullptr;
}

// ---------------------------------------------------------------------------
// Player selection

DialogPlayerSelect::DialogPlayerSelect(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager)
{
}

void DialogPlayerSelect::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    const std::shared_ptr<PropertyNode> buttonNode = node ? node->GetNode("namebutton") : nullptr;
    const std::shared_ptr<PropertyNode> labelNode = node ? node->GetNode("namelabel") : nullptr;
    const std::shared_ptr<PropertyValue> spacingValue = buttonNode ? buttonNode->GetValue("spacing") : nullptr;
    const float spacing = spacingValue ? spacingValue->GetFloat() : 0.0f;
    BuildBackground();

    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    // Without a factory or a "namebutton" node no rows are built, and all button slots stay null.
    for (int i = 0; i < kRows && factory && buttonNode; ++i) {
        m_NameButtons[i] = dynamic_cast<Button*>(factory->CreateNode(buttonNode).Get());
        Button* button = m_NameButtons[i].Get();
        if (!button)
            continue;
        AddComponent(button, true);
        // Each button is centred horizontally and moved down by i times the spacing: with y 80 and
        // spacing 40, row 2 sits at 160.
        button->SetPosition(GetWidth() / 2.0f, button->GetY() + static_cast<float>(i) * spacing);
        button->SetTarget(this);
        // All rows share one callback, and the sender tells them apart.
        button->m_NativeFunction = &RowClicked;
        if (labelNode) {
            m_NameLabels[i] = dynamic_cast<Label*>(factory->CreateNode(labelNode).Get());
            // As a child of the button, the label moves with it.
            if (m_NameLabels[i])
                GameNode::AddChild(m_NameLabels[i].Get(), button);
        }
    }
    m_ButtonAdd = dynamic_cast<Button*>(SetComponentCallback("BUTTON_ADD", &Call<DialogPlayerSelect, &DialogPlayerSelect::OnAdd>));
    m_ButtonRemove =
        dynamic_cast<Button*>(SetComponentCallback("BUTTON_REMOVE", &Call<DialogPlayerSelect, &DialogPlayerSelect::OnRemove>));
    SetComponentCallback("BUTTON_OK", &Call<DialogPlayerSelect, &DialogPlayerSelect::OnOk>);
    m_Border = Find<Sprite>("BORDER");
    // The border's own y from the data becomes an offset added to the selected button's y.
    if (m_Border && GetComponentsNode()) {
        GameNode::AddChild(m_Border.Get(), GetComponentsNode());
        m_BorderOffset = m_Border->GetY();
    }
    Refresh();
}

bool DialogPlayerSelect::OnShown()
{
    DialogTarnwood::OnShown();
    FadeIn();
    return true;
}

void DialogPlayerSelect::Refresh()
{
    const std::shared_ptr<PlayerManager> players = GamePlayers();
    const int n = PlayerCount();
    // Rows from the player count upwards are cleared.
    for (int i = n; i < kRows; ++i)
        if (m_NameLabels[i])
            m_NameLabels[i]->SetText("");
    bool bordered = false;
    if (players) {
        int k = 0;
        for (const std::shared_ptr<AbstractPlayer>& player : players->GetPlayers()) {
            if (k >= kRows)
                break;
            if (m_NameLabels[k])
                m_NameLabels[k]->SetText(player->GetName());
            // The border and m_SelectedRow follow the current player. Without a current player the
            // border hides, and m_SelectedRow keeps its value unless there are no players, when it
            // becomes -1.
            if (player == players->GetCurrentPlayer() && m_NameButtons[k]) {
                if (m_Border)
                    m_Border->SetY(m_NameButtons[k]->GetY() + m_BorderOffset);
                bordered = true;
                m_SelectedRow = k;
            }
            ++k;
        }
    }
    if (m_Border)
        m_Border->SetVisible(bordered);
    if (n == 0)
        m_SelectedRow = -1;
    if (m_ButtonAdd)
        m_ButtonAdd->SetEnabled(n < kRows);
    if (m_ButtonRemove)
        m_ButtonRemove->SetEnabled(n > 0);
}

void DialogPlayerSelect::OnRowClicked(Button* button)
{
    int row = -1;
    // Every button other than the clicked one is re-enabled; the clicked one is left as it is.
    for (int i = 0; i < kRows; ++i) {
        if (m_NameButtons[i].Get() == button)
            row = i;
        else if (m_NameButtons[i])
            m_NameButtons[i]->SetEnabled(true);
    }
    if (row < 0)
        return;
    const std::shared_ptr<PlayerManager> players = GamePlayers();
    // A row past the last player acts as "add", which does nothing when the list is full.
    if (!players || row >= players->GetPlayerCount()) {
        OnAdd();
        return;
    }
    m_SelectedRow = row;
    // The current player is saved before another one becomes current.
    if (players->GetCurrentPlayer())
        players->SavePlayer();
    // Players are matched by the row label's text. Without a label or a match the current player
    // stays unchanged, but the border still moves to the clicked row.
    const auto found = m_NameLabels[row] ? players->FindPlayer(m_NameLabels[row]->GetText()) : players->GetPlayers().end();
    if (found != players->GetPlayers().end()) {
        players->SetCurrentPlayerDirect(*found);
        players->LoadPlayer();
    }
    if (m_Border) {
        m_Border->SetY(button->GetY() + m_BorderOffset);
        m_Border->SetVisible(true);
    }
}

void DialogPlayerSelect::OpenNewPlayer()
{
    if (Scene* scene = CurrentScene())
        OpenInScene(scene->createDialog("DIALOG_NEWPLAYER"), scene);
}

void DialogPlayerSelect::OnAdd()
{
    if (PlayerCount() >= kRows)
        return;
    OpenNewPlayer();
}

void DialogPlayerSelect::OnRemove()
{
    Scene* scene = CurrentScene();
    SmartPtr<DialogYesNo> question =
        DialogYesNo::Ask(kRemoveQuestion, "TEXT_REMOVE_PLAYER_HEADER", this,
                         &Call<DialogPlayerSelect, &DialogPlayerSelect::OnRemoveConfirmed>, nullptr, nullptr, scene);
    if (!question)
        return;
    OpenInScene(question.Get(), scene);
    question->FadeIn();
}

void DialogPlayerSelect::OnRemoveConfirmed()
{
    const std::shared_ptr<PlayerManager> players = GamePlayers();
    const int n = PlayerCount();
    bool removed = true;
    if (players && m_SelectedRow >= 0 && m_SelectedRow < kRows && m_NameLabels[m_SelectedRow]) {
        const std::string name = m_NameLabels[m_SelectedRow]->GetText();
        const std::shared_ptr<AbstractPlayer>& current = players->GetCurrentPlayer();
        // Removing the current player makes the next row current, or the one before last when
        // there is no next. With 3 players and row 2 selected, 3 >= 3 gives row 1; with a single
        // player it gives -1 and no new current player.
        if (current && current->GetName() == name) {
            m_SelectedRow += 1;
            if (m_SelectedRow >= n)
                m_SelectedRow = n - 2;
            if (m_SelectedRow >= 0 && m_SelectedRow < kRows && m_NameLabels[m_SelectedRow])
                players->SetCurrentPlayer(m_NameLabels[m_SelectedRow]->GetText());
        }
        // Cleared before deleting, so a failure reported afterwards belongs to this deletion.
        ClearLastWriteFailure();
        removed = players->DeletePlayer(name);
        Refresh();
    }
    // The question is found by its text key and removed along with the player.
    Scene* scene = CurrentScene();
    if (scene)
        if (Dialog* question = scene->FindDialog(kRemoveQuestion))
            scene->RemoveDialog(question);
    // With no players left the name input opens, and then it has no cancel.
    if (PlayerCount() == 0)
        OpenNewPlayer();
    // Only a save that failed is told; a file of the player's own left in
    // his folder is named in the log.
    if (!removed && !LastWriteFailure().empty())
        DialogYesNo::OpenSaveFailed(scene);
}

void DialogPlayerSelect::OnOk()
{
    UpdateWelcomeLabel();
    Dismiss();
}

// ---------------------------------------------------------------------------
// New player

DialogNameInput::DialogNameInput(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

void DialogNameInput::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    m_InputName = Find<LabelInput>("INPUT_NAME");
    if (m_InputName) {
        m_InputName->SetTarget(this);
        // Both typing and the return key are routed to this dialog.
        m_InputName->m_NativeFunction = &Call<DialogNameInput, &DialogNameInput::OnTextChanged>;
        m_InputName->m_OnReturn.SetTarget(this);
        m_InputName->m_OnReturn.m_NativeFunction = &Call<DialogNameInput, &DialogNameInput::OnOk>;
    }
    auto* ok = dynamic_cast<Button*>(SetComponentCallback("BUTTON_OK", &Call<DialogNameInput, &DialogNameInput::OnOk>));
    if (ok)
        ok->SetEnabled(m_InputName && !m_InputName->GetText().empty());
    // With players present, cancel just closes; only the first player's input removes it and
    // centres OK.
    if (PlayerCount() > 0) {
        SetComponentCallback("BUTTON_CANCEL", &DialogTarnwood::DismissCallback);
        return;
    }
    // The first player cannot be skipped.
    if (GameNode* cancel = FindChild("BUTTON_CANCEL", true))
        cancel->SetObsolete(true);
    BuildBackground();
    // For example, a width of 300 and OK 100 wide put OK at x 100.
    if (ok)
        ok->SetX((GetWidth() - ok->GetWidth()) / 2.0f);
}

bool DialogNameInput::OnShown()
{
    DialogTarnwood::OnShown();
    FadeIn();
    Focus();
    return true;
}

void DialogNameInput::Focus()
{
    if (m_InputName)
        m_InputName->SetFocused(true);
}

// Any click puts the focus back on the name input.
bool DialogNameInput::OnLeftDown(const MouseMessageData* mouse)
{
    Focus();
    return DialogTarnwood::OnLeftDown(mouse);
}

bool DialogNameInput::OnLeftUp(const MouseMessageData* mouse)
{
    Focus();
    return DialogTarnwood::OnLeftUp(mouse);
}

void DialogNameInput::OnTextChanged()
{
    bool named = false;
    if (m_InputName) {
        UTF8String text = m_InputName->GetText();
        text.Trim(true);
        named = !text.empty();
        // Shown trimmed and in capitals: when that changes the text, the
        // change comes back here and ticks once.
        const std::string typed = m_InputName->GetText();
        m_InputName->SetText(ToUpperCase(text), true);
        if (static_cast<const std::string&>(m_InputName->GetText()) != typed)
            return;
    }
    PlayDialogSound("SOUND_TICK");
    // All spaces count as no name and disable OK.
    if (auto* ok = Find<Button>("BUTTON_OK"))
        ok->SetEnabled(named);
}

void DialogNameInput::OnOk()
{
    const std::shared_ptr<PlayerManager> players = GamePlayers();
    // An empty trimmed name, or no manager, only refocuses the input.
    UTF8String name = m_InputName ? m_InputName->GetText() : UTF8String();
    name.Trim(true);
    if (name.empty() || !players) {
        Focus();
        return;
    }
    Scene* scene = CurrentScene();
    // Opens an OK-only message and keeps the input focused for another try.
    const auto refuse = [this, scene](const char* header, const char* message) {
        OpenInScene(DialogYesNo::AskOk(header, message, scene).Get(), scene);
        Focus();
    };
    if (players->HasPlayer(name)) {
        refuse("TEXT_PLAYER_EXISTS_HEADER", "CTEXT_PLAYER_EXISTS");
        return;
    }
    if (!PlayerManager::IsPlayerName(name)) {
        refuse("TEXT_PLAYER_NAME_REFUSED_HEADER", "CTEXT_PLAYER_NAME_REFUSED");
        return;
    }
    // The dialog shows as many players as the list may hold, and the list's
    // file must hold him too.
    auto player = std::make_shared<TarnwoodPlayer>(name);
    if (players->GetPlayerCount() >= DialogPlayerSelect::kRows || !players->CanAddPlayer(*player)) {
        refuse("TEXT_PLAYERS_FULL_HEADER", "CTEXT_PLAYERS_FULL");
        return;
    }
    // The first player also becomes current directly, before being added to the list.
    if (players->GetPlayerCount() == 0)
        players->SetCurrentPlayerDirect(player);
    players->GetPlayers().PushBack(player);
    players->SetCurrentPlayer(name);
    // Cleared before saving, so a failure found afterwards is this save's.
    ClearLastWriteFailure();
    const bool saved = players->SavePlayers();
    // The selection dialog, if it is open, is closed together with this one.
    if (scene)
        if (Dialog* select = scene->FindDialog("DIALOG_PLAYERSELECT"))
            scene->RemoveDialog(select);
    UpdateWelcomeLabel();
    Dismiss();
    Focus();
    // The save error opens only after both dialogs have been closed.
    if (!saved)
        DialogYesNo::OpenSaveFailed(scene);
}
