/*
 * Shows ten high-score rows, either from the local table or from an online range request, and
 * above them the current player's online place. SetupFromProperties builds one panel per row from
 * the "panel" template and keeps each row's place, name and score labels. OnShown starts a place
 * request and shows the current view, and Update polls both requests every frame, writing a result
 * once its request has finished and then dropping that request. The two page buttons switch views:
 * FetchGlobal blanks the rows, starts the range request and animates dots on the message until
 * ShowGlobal or an error replaces it. ShowLocal and FetchGlobal both terminate a running range
 * request first, so only one is ever pending.
 */
#include "dialogs/DialogHighScore.h"

#include "engine/core/app/Application.h"
#include "engine/core/base/Rand.h"
#include "engine/gui/Label.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierTextDots.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/OnlineHighScore.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/Property.h"
#include "game/TarnwoodPlayer.h"

#include <set>

using namespace Ov2;

namespace {

// The name of the scene group that animates the dots. Looking the group up by this name lets any
// method stop it without holding the group.
const char* const kDots = "HighscoreTextDots";
const char* const kUrlKey = "HIGHSCORE_REQUEST_URL";
constexpr int kTimeoutMs = 5000;

// Both the previous and the next button use this, since there are only two views to switch
// between.
int Toggle(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogHighScore*>(target))
        dialog->ToggleView();
    return 0;
}

// Null while there is no application; every caller checks for that.
std::shared_ptr<HighScoreManager> Scores()
{
    return gApplication ? gApplication->GetHighScoreManager() : nullptr;
}

void SetText(const SmartPtr<Label>& label, const std::string& text)
{
    if (label)
        label->SetText(text);
}

// Does nothing when no dots are running, so each view change can call it unconditionally.
void CancelDots()
{
    if (const std::shared_ptr<ModifierGroup> dots = AnimTree::FindModifier(kDots))
        Modifier::Cancel(dots);
}

} // namespace

DialogHighScore::DialogHighScore(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

// Both requests are stopped here so neither is still running once the dialog is gone.
DialogHighScore::~DialogHighScore()
{
    if (m_PlaceRequest)
        m_PlaceRequest->Terminate();
    if (m_PendingRequest)
        m_PendingRequest->Terminate();
}

void DialogHighScore::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    // The dialog's own labels, before the rows bring labels of the same name.
    m_Message = Find<Label>("LABEL_MESSAGE");
    m_Place = Find<Label>("LABEL_PLACE");

    // Without a template or a factory no rows are built; their labels stay null and SetText skips
    // them.
    m_RowTemplate = node ? node->GetNode("panel") : nullptr;
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (m_RowTemplate && factory) {
        // The first row takes the template's "y", and each following row sits below the one before
        // it by that panel's height. For example, with y 100 and panels 30 high the rows start at
        // 100, 130, 160 and so on. A panel that is not a Sprite does not move the next row down.
        const std::shared_ptr<PropertyValue> first = m_RowTemplate->GetValue("y");
        float y = first ? first->GetFloat() : 0.0f;
        for (Row& row : m_Rows) {
            SmartPtr<GameNode> panel = factory->CreateNode(m_RowTemplate);
            // Rows after a failed creation keep null labels, which SetText ignores.
            if (!panel)
                break;
            panel->SetY(y);
            // The search stays inside this panel, so each row gets its own labels even though
            // every row uses the same names.
            row.place = dynamic_cast<Label*>(panel->FindChild("LABEL_PLACE", true));
            row.name = dynamic_cast<Label*>(panel->FindChild("LABEL_NAME", true));
            row.score = dynamic_cast<Label*>(panel->FindChild("LABEL_SCORE", true));
            if (auto* sprite = dynamic_cast<Sprite*>(panel.Get()))
                y += sprite->GetHeight();
            AddComponent(panel.Get(), true);
        }
    }
    SetComponentCallback("BUTTON_PREV", &Toggle);
    SetComponentCallback("BUTTON_NEXT", &Toggle);
    SetComponentCallback("BUTTON_OK", &DialogTarnwood::DismissCallback);
}

void DialogHighScore::ShowPlace(const std::string& place)
{
    // The localized prefix, a space and the place, for example the prefix followed by " 7".
    SetText(m_Place, DialogText::Get("CTEXT_HIGHSCORE_PLACE_ONLINE") + " " + place);
}

void DialogHighScore::SetMessage(const std::string& key)
{
    SetText(m_Message, DialogText::Get(key));
}

bool DialogHighScore::OnShown()
{
    DialogTarnwood::OnShown();
    // The placeholder stands until the place request answers.
    ShowPlace(m_Placeholder);
    const std::shared_ptr<HighScoreManager> scores = Scores();
    const std::string url = DialogText::Get(kUrlKey);
    const std::shared_ptr<PlayerManager> players = gApplication ? gApplication->GetPlayerManager() : nullptr;
    const std::shared_ptr<AbstractPlayer> player = players ? players->GetCurrentPlayer() : nullptr;
    // The place is only requested with a manager, a URL text and a current player; otherwise the
    // placeholder stays.
    if (scores && !url.empty() && player) {
        m_PlaceRequest = scores->CreateInfo(url, player->GetName(), scores->GetUid());
        m_PlaceRequest->Start();
    }
    // The view chosen last by the buttons is kept across showings of this dialog object.
    if (m_GlobalView)
        FetchGlobal();
    else
        ShowLocal();
    FadeIn();
    return true;
}

bool DialogHighScore::Update(int ms)
{
    DialogTarnwood::Update(ms);
    if (m_PlaceRequest && m_PlaceRequest->IsFinished()) {
        // A failed request gives -1 and therefore the placeholder. Any place from 0 upwards is
        // shown as its number, so place 3 shows "3".
        const int place = m_PlaceRequest->IsFailed() ? -1 : m_PlaceRequest->GetPlace();
        ShowPlace(place >= 0 ? std::to_string(place) : m_Placeholder);
        // Resetting makes each finished request handled exactly once.
        m_PlaceRequest.reset();
    }
    if (m_PendingRequest && m_PendingRequest->IsFinished()) {
        if (m_PendingRequest->IsFailed()) {
            CancelDots();
            SetMessage("CTEXT_HIGHSCORES_ERROR");
        } else {
            // ShowGlobal reads the rows from m_PendingRequest, so the reset must come after this
            // call.
            ShowGlobal();
        }
        m_PendingRequest.reset();
    }
    return true;
}

void DialogHighScore::ToggleView()
{
    m_GlobalView = !m_GlobalView;
    if (m_GlobalView)
        FetchGlobal();
    else
        ShowLocal();
}

void DialogHighScore::ShowLocal()
{
    // Stopping the online request here keeps a late answer from overwriting the local rows in
    // Update.
    if (m_PendingRequest) {
        m_PendingRequest->Terminate();
        m_PendingRequest.reset();
    }
    SetMessage("CTEXT_HIGHSCORES_LOCAL");
    CancelDots();
    const std::shared_ptr<HighScoreTable> table = GetLocalTable();
    // A null table gives a count of 0, and every row then shows the placeholder.
    const int count = table ? std::min(table->GetEntries().Size(), kRows) : 0;
    for (int i = 0; i < kRows; ++i) {
        const Row& row = m_Rows[i];
        if (i < count) {
            const std::shared_ptr<HighScoreEntry>& entry = table->GetEntries()[i];
            // Places are numbered from 1 by row index, not taken from the entry.
            SetText(row.place, std::to_string(i + 1));
            SetText(row.name, entry->GetPlayerName());
            SetText(row.score, std::to_string(entry->GetScore()));
        } else {
            SetText(row.place, m_Placeholder);
            SetText(row.name, m_Placeholder);
            SetText(row.score, m_Placeholder);
        }
    }
}

std::shared_ptr<HighScoreTable> DialogHighScore::GetLocalTable()
{
    const std::shared_ptr<HighScoreManager> scores = Scores();
    if (!scores)
        return nullptr;
    // The map's operator[] adds an empty "default" slot when there is none. Because this is a
    // reference, the new table made below is stored in the manager's map.
    std::shared_ptr<HighScoreTable>& table = scores->GetTables()["default"];
    if (!table)
        table = std::make_shared<HighScoreTable>(kRows, scores->GetUid());
    // Any entry count other than ten, whether fewer or more, leads to the invented entries.
    if (table->GetEntries().Size() != kRows)
        MakeDefaultTable(*table);
    return table;
}

void DialogHighScore::MakeDefaultTable(HighScoreTable& table)
{
    const std::shared_ptr<BasicProperties> tables = gApplication ? gApplication->GetBasicProperties() : nullptr;
    const std::shared_ptr<PropertyVector> names = tables ? tables->Vector()["CTEXT_HIGHSCORE_NAMES"] : nullptr;
    const int n = names ? names->GetCount() : 0;
    if (n == 0)
        return;
    const std::shared_ptr<Random>& random = GetRandomSource();
    // Without a random source every draw is index 0.
    auto draw = [&]() { return random ? random->RandomInt(0, n) : 0; };
    const std::shared_ptr<HighScoreManager> scores = Scores();
    const int uid = scores ? scores->GetUid() : table.GetUid();
    std::set<int> drawn;
    // Scores rise by 1000 per row: 1000 for the first row and 10000 for the tenth.
    int score = 1000;
    for (int i = 0; i < kRows; ++i) {
        int index = draw();
        // Up to nine redraws are made to avoid a name already used. If the last of these still
        // hits a used name, one more unchecked draw is taken, so names repeat when the list holds
        // fewer than ten.
        for (int tries = 1; drawn.count(index) && tries < 10; ++tries)
            index = draw();
        if (drawn.count(index))
            index = draw();
        const std::shared_ptr<AbstractProperty> name = names->Get(index);
        // An entry that is not a plain value gives an empty name.
        const auto* value = dynamic_cast<const PropertyValue*>(name.get());
        table.Insert(std::make_shared<TarnwoodScoreEntry>(uid, value ? value->GetString() : std::string(), score,
                                                          "1337"));
        drawn.insert(index);
        score += 1000;
    }
}

void DialogHighScore::FetchGlobal()
{
    // Places are cleared, and names and scores show the placeholder until the answer arrives.
    for (const Row& row : m_Rows) {
        SetText(row.place, "");
        SetText(row.name, m_Placeholder);
        SetText(row.score, m_Placeholder);
    }
    if (m_PendingRequest)
        m_PendingRequest->Terminate();
    m_PendingRequest.reset();
    const std::shared_ptr<HighScoreManager> scores = Scores();
    const std::string url = DialogText::Get(kUrlKey);
    // Without a manager or a URL text no request is made and the error shows at once.
    if (!scores || url.empty()) {
        CancelDots();
        SetMessage("CTEXT_HIGHSCORES_ERROR");
        return;
    }
    // The rows come back keyed by their absolute place, starting at m_OnlineStart.
    m_PendingRequest = scores->CreateRange(url, m_OnlineStart, kTimeoutMs, TarnwoodScoreEntry::MakeFactory());
    m_PendingRequest->Start();
    SetMessage("CTEXT_HIGHSCORES_UPDATING");
    // Any earlier dots group is cancelled before a new one is made under the same name.
    CancelDots();
    std::shared_ptr<ModifierGroup> dots = AnimTree::CreateSceneGroup(kDots);
    // The dots run on the "updating" text just set on the message label.
    if (m_Message)
        dots->AddChild(ModifierTextDots::Create(m_Message.Get(), m_Message->GetText(), 1000));
}

void DialogHighScore::ShowGlobal()
{
    SetMessage("CTEXT_HIGHSCORES_GLOBAL");
    CancelDots();
    // An empty row map is used when no request is held.
    const auto rows = m_PendingRequest ? m_PendingRequest->GetRows() : decltype(m_PendingRequest->GetRows())();
    for (int i = 0; i < kRows; ++i) {
        // Row i looks up place m_OnlineStart + i; with m_OnlineStart 0, row 3 looks up key 3.
        // Missing or null entries leave the row as FetchGlobal blanked it.
        const auto found = rows.find(m_OnlineStart + i);
        if (found == rows.end() || !found->second)
            continue;
        // The place shown comes from the entry itself.
        SetText(m_Rows[i].place, std::to_string(found->second->GetPlace()));
        SetText(m_Rows[i].name, found->second->GetPlayerName());
        SetText(m_Rows[i].score, std::to_string(found->second->GetScore()));
    }
}
