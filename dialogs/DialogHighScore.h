#pragma once
// Ten rows of high scores: the local table "default" (filled with invented
// players when it does not hold ten) or the online list, and above them the
// current player's online place. Online requests run on their own threads;
// the dialog polls them every frame and never waits for them.

#include "dialogs/DialogTarnwood.h"

#include <array>

namespace Ov2 {
class HighScoreTable;
class Label;
class OnlineHighscoreInfo;
class OnlineHighscoreRange;
} // namespace Ov2

class DialogHighScore : public DialogTarnwood {
public:
    static constexpr int kRows = 10;

    class _Factory : public GameDialogFactory<DialogHighScore> {};

    struct Row {
        Ov2::SmartPtr<Ov2::Label> place;
        Ov2::SmartPtr<Ov2::Label> name;
        Ov2::SmartPtr<Ov2::Label> score;
    };

    explicit DialogHighScore(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});
    // Stops the requests still running.
    ~DialogHighScore() override;

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    // Asks for the online place, shows the current view, fades in.
    bool OnShown() override;
    // Takes the answers of finished requests.
    bool Update(int ms) override;

    void ToggleView();
    // Places 1 to 10 from the top; "-" in rows without an entry.
    void ShowLocal();
    void FetchGlobal();
    void ShowGlobal();
    // The manager's table "default", made and filled as needed; null without
    // a high-score manager.
    static std::shared_ptr<Ov2::HighScoreTable> GetLocalTable();
    // Ten invented players from "CTEXT_HIGHSCORE_NAMES" with the scores 1000
    // to 10000; nothing when the list is empty.
    static void MakeDefaultTable(Ov2::HighScoreTable& table);

    std::shared_ptr<Ov2::PropertyNode> m_RowTemplate;
    std::array<Row, kRows> m_Rows;
    Ov2::SmartPtr<Ov2::Label> m_Message;
    Ov2::SmartPtr<Ov2::Label> m_Place;
    bool m_GlobalView = false;
    std::shared_ptr<Ov2::OnlineHighscoreRange> m_PendingRequest;
    std::shared_ptr<Ov2::OnlineHighscoreInfo> m_PlaceRequest;
    int m_OnlineStart = 0;
    std::string m_Placeholder = "-";

private:
    void ShowPlace(const std::string& place);
    void SetMessage(const std::string& key);
};
