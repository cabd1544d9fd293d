// The player selection and new-player dialogs, and the high scores with a
// score service on 127.0.0.1.
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogYesNo.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelInput.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Clock.h"
#include "engine/script/HighScore.h"
#include "engine/script/OnlineHighScore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyFiles.h"

#include <algorithm>
#include <set>

using namespace Ov2;
using dialogtest::DialogFixture;

namespace {

using Steps = std::vector<std::function<void()>>;

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const auto& player : gApplication->GetPlayerManager()->GetPlayers())
        names.push_back(player->GetName());
    return names;
}

std::string CurrentName()
{
    const auto& current = gApplication->GetPlayerManager()->GetCurrentPlayer();
    return current ? current->GetName() : std::string();
}

// Removal of the current player: the next row's player becomes current, or
// the one before when the last row goes; removing the only player opens the
// new-player dialog without its cancel button.
TEST_F(DialogFixture, RemovingPlayers)
{
    const struct {
        const char* name;
        std::vector<std::string> players;
        int row;
        std::string current;
        std::vector<std::string> left;
    } cases[] = {
        {"row 2 of four", {"A", "B", "C", "D"}, 2, "D", {"A", "B", "D"}},
        {"row 3 of four", {"A", "B", "C", "D"}, 3, "C", {"A", "B", "C"}},
        {"only player", {"A"}, 0, "", {}},
    };
    for (const auto& c : cases) {
        bool newPlayerOpen = false, cancelGone = false, questionGone = false;
        std::string current;
        std::vector<std::string> left;
        Run({[&] {
                 auto* select = Open<DialogPlayerSelect>("DIALOG_PLAYERSELECT");
                 Button* row = select->m_NameButtons[c.row].Get();
                 row->InvokeNative(row);
                 EXPECT_EQ(CurrentName(), c.players[c.row]) << c.name;
                 select->OnRemove();
                 ASSERT_TRUE(scene->FindDialog("CTEXT_REMOVE_PLAYER")) << c.name;
                 select->OnRemoveConfirmed();
                 questionGone = !scene->FindDialog("CTEXT_REMOVE_PLAYER");
                 Dialog* added = scene->FindDialog("DIALOG_NEWPLAYER");
                 newPlayerOpen = added != nullptr;
                 GameNode* cancel = added ? added->FindChild("BUTTON_CANCEL", true) : nullptr;
                 cancelGone = !cancel || cancel->IsObsolete();
                 current = CurrentName();
                 left = Names();
             }},
            30, [&](apptest::TestApplication& a) { AddPlayers(*a.GetPlayerManager(), c.players); });
        EXPECT_EQ(current, c.current) << c.name;
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_TRUE(questionGone) << c.name;
        EXPECT_EQ(newPlayerOpen, c.left.empty()) << c.name;
        if (c.left.empty()) {
            EXPECT_TRUE(cancelGone) << c.name;
        }
        TearDown();
        SetUp();
    }
}

// Five players: no adding, and a row never opens the new-player dialog;
// with four the empty fifth row opens it.
TEST_F(DialogFixture, RowsAndTheFivePlayerLimit)
{
    for (int count : {4, 5}) {
        bool addEnabled = true, opened = false;
        std::vector<std::string> labels;
        Run({[&] {
                 auto* select = Open<DialogPlayerSelect>("DIALOG_PLAYERSELECT");
                 for (const auto& label : select->m_NameLabels)
                     labels.push_back(label->GetText());
                 EXPECT_EQ(select->m_SelectedRow, 0);
                 EXPECT_TRUE(select->m_Border->IsVisible());
                 addEnabled = select->m_ButtonAdd->IsEnabled();
                 Button* last = select->m_NameButtons[4].Get();
                 last->InvokeNative(last);
                 select->OnAdd();
                 opened = scene->FindDialog("DIALOG_NEWPLAYER") != nullptr;
             }},
            30, [&](apptest::TestApplication& a) {
                std::vector<std::string> names = {"ANNA", "BEN", "CARL", "DORA", "EMMA"};
                names.resize(count);
                AddPlayers(*a.GetPlayerManager(), names);
            });
        EXPECT_EQ(addEnabled, count < 5) << count;
        EXPECT_EQ(opened, count < 5) << count;
        EXPECT_EQ(labels[3], "DORA");
        EXPECT_EQ(labels[4], count == 5 ? "EMMA" : "");
        TearDown();
        SetUp();
    }
}

// Without players the dialog has no cancel button and its OK button moves
// to the middle: the caption moves with it.
TEST_F(DialogFixture, TheFirstPlayersOkCaptionSitsOnItsButton)
{
    PointF button, caption;
    float dialogMiddle = 0;
    Run({[&] {
        auto* input = Open<DialogNameInput>("DIALOG_NEWPLAYER");
        auto* ok = dynamic_cast<Button*>(input->FindChild("BUTTON_OK", true));
        ASSERT_TRUE(ok);
        Label* label = nullptr;
        for (GameNode* child = ok->GetFirstChild(); child && !label; child = child->GetNextSibling())
            label = dynamic_cast<Label*>(child);
        ASSERT_TRUE(label);
        button = ok->LocalToGlobal(ok->GetWidth() / 2, ok->GetHeight() / 2);
        caption = label->LocalToGlobal(label->GetWidth() / 2, label->GetHeight() / 2);
        dialogMiddle = input->LocalToGlobal(input->GetWidth() / 2, 0).x;
    }},
        // Earlier tests of the process saved their players.
        30, [](apptest::TestApplication& a) { AddPlayers(*a.GetPlayerManager(), {}); });
    EXPECT_NEAR(button.x, dialogMiddle, 0.5f);
    EXPECT_NEAR(caption.x, button.x, 0.5f);
    EXPECT_NEAR(caption.y, button.y, 0.5f);
}

// Typing: trimmed and upper case at once, OK only with a name; a blank OK
// does nothing; a name taken once trimmed and upper case brings the notice; a new
// name becomes the current player, is saved and closes both dialogs.
TEST_F(DialogFixture, NewPlayerNames)
{
    int welcomes = 0, reread = -1;
    std::vector<std::string> names;
    Run({[&] {
             GameServices::Get().updateWelcomeLabel = [&] { ++welcomes; };
             Open<DialogPlayerSelect>("DIALOG_PLAYERSELECT");
             auto* input = Open<DialogNameInput>("DIALOG_NEWPLAYER");
             ASSERT_TRUE(input->m_InputName);
             auto* ok = dynamic_cast<Button*>(input->FindChild("BUTTON_OK", true));
             EXPECT_FALSE(ok->IsEnabled());
             EXPECT_TRUE(input->m_InputName->IsFocused());

             input->m_InputName->SetText("  ", true);
             EXPECT_EQ(input->m_InputName->GetText(), "");
             EXPECT_FALSE(ok->IsEnabled());
             input->OnOk();
             EXPECT_EQ(Names().size(), 1u);
             EXPECT_TRUE(input->m_InputName->IsFocused());

             input->m_InputName->SetText(" anna ", true);
             EXPECT_EQ(input->m_InputName->GetText(), "ANNA");
             EXPECT_TRUE(ok->IsEnabled());
             input->OnOk();
             EXPECT_TRUE(scene->FindDialog("CTEXT_PLAYER_EXISTS"));
             EXPECT_FALSE(input->IsObsolete());

             // A typed change ticks once, also when it is shown otherwise.
             const auto ticks = [this] { return std::count(sounds.begin(), sounds.end(), "SOUND_TICK"); };
             const auto ticksBefore = ticks();
             input->m_InputName->SetText("bert ", true);
             EXPECT_EQ(input->m_InputName->GetText(), "BERT");
             EXPECT_EQ(ticks(), ticksBefore + 1);
             input->m_InputName->SetText("BERTA", true);
             EXPECT_EQ(ticks(), ticksBefore + 2);
             input->m_InputName->SetText("BERT", true);
             input->OnOk();
             EXPECT_EQ(CurrentName(), "BERT");
             EXPECT_FALSE(scene->FindDialog("DIALOG_PLAYERSELECT"));
             names = Names();
             // The players file was written at once.
             PlayerManager again(gApplication->GetPlayerManager()->GetVersion(), gApplication->GetObjectFactory());
             again.LoadPlayers();
             reread = again.GetPlayerCount();
         }},
        30, [](apptest::TestApplication& a) { AddPlayers(*a.GetPlayerManager(), {"ANNA"}); });
    EXPECT_EQ(names, (std::vector<std::string>{"ANNA", "BERT"}));
    EXPECT_EQ(welcomes, 1);
    EXPECT_TRUE(std::count(sounds.begin(), sounds.end(), "SOUND_TICK") > 0);
    EXPECT_EQ(reread, 2);
}

// The notice shown in the scene, as the player reads it; empty without one.
std::string Told(Scene* scene, const char* name)
{
    Dialog* notice = scene ? scene->FindDialog(name) : nullptr;
    auto* message = notice ? dynamic_cast<Label*>(notice->FindChild("MESSAGE", true)) : nullptr;
    return message ? std::string(message->GetText()) : std::string();
}

// Adding and removing a player whose list cannot be written says so in the
// game's notice, and the players stay as the player made them; a name past
// the length a player's takes, or one more player than the list's rows, is
// refused in the game's dialog and adds no one.
TEST_F(DialogFixture, PlayerChangesThatCannotBeSavedOrTakenAreTold)
{
    const std::string notSaved = "The game could not be saved: the file is larger than the system allows.";
    const struct {
        const char* name;
        std::vector<std::string> players;
        bool listUnwritable;
        std::function<void(Scene*)> act;
        const char* notice;
        std::string told;
        std::vector<std::string> left;
    } cases[] = {
        {"add, the list not written", {"ANNA"}, true,
         [](Scene* scene) {
             auto* input = dynamic_cast<DialogNameInput*>(scene->FindDialog("DIALOG_NEWPLAYER"));
             input->m_InputName->SetText("BERT", true);
             input->OnOk();
         },
         DialogYesNo::kSaveFailed, notSaved, {"ANNA", "BERT"}},
        {"remove, the list not written", {"ANNA", "BERT"}, true,
         [](Scene* scene) {
             auto* select = dynamic_cast<DialogPlayerSelect*>(scene->FindDialog("DIALOG_PLAYERSELECT"));
             Button* row = select->m_NameButtons[1].Get();
             row->InvokeNative(row);
             select->OnRemove();
             select->OnRemoveConfirmed();
         },
         DialogYesNo::kSaveFailed, notSaved, {"ANNA"}},
        // A file of the player's own that the game never names stays, with
        // his folder (one log line); nothing failed to save.
        {"remove, a file of the player's own left", {"ANNA", "BERT"}, false,
         [](Scene* scene) {
             ASSERT_TRUE(ProfileFolder::OfUserData().MakeFolders("savegames/BERT"));
             test::WriteText(GetUserDataPath("savegames/BERT/.mine.sav.!"), "mine");
             auto* select = dynamic_cast<DialogPlayerSelect*>(scene->FindDialog("DIALOG_PLAYERSELECT"));
             Button* row = select->m_NameButtons[1].Get();
             row->InvokeNative(row);
             select->OnRemove();
             select->OnRemoveConfirmed();
             EXPECT_EQ(test::ReadText(GetUserDataPath("savegames/BERT/.mine.sav.!")), "mine");
         },
         DialogYesNo::kSaveFailed, "", {"ANNA"}},
        {"a sixth player", {"ANNA", "BEN", "CARL", "DORA", "EMMA"}, false,
         [](Scene* scene) {
             auto* input = dynamic_cast<DialogNameInput*>(scene->FindDialog("DIALOG_NEWPLAYER"));
             input->m_InputName->SetText("FRED", true);
             input->OnOk();
         },
         "CTEXT_PLAYERS_FULL", "The player list is full. Please remove a player first.",
         {"ANNA", "BEN", "CARL", "DORA", "EMMA"}},
        {"a name too long", {"ANNA"}, false,
         [](Scene* scene) {
             auto* input = dynamic_cast<DialogNameInput*>(scene->FindDialog("DIALOG_NEWPLAYER"));
             input->m_InputName->SetText("ABCDEFGHIJKLMNOPQ", true);
             input->OnOk();
         },
         "CTEXT_PLAYER_NAME_REFUSED", "That name cannot be taken. Please choose another name.", {"ANNA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string told;
        std::vector<std::string> left;
        Run({[&] {
                 Open<DialogPlayerSelect>("DIALOG_PLAYERSELECT");
                 if (std::string(c.name).rfind("remove", 0) != 0)
                     scene->OpenDialog(scene->createDialog("DIALOG_NEWPLAYER"));
                 if (c.listUnwritable)
                     test::WithTinyFiles([&] { c.act(scene); });
                 else
                     c.act(scene);
             },
             [&] {
                 told = Told(scene, c.notice);
                 left = Names();
             }},
            30, [&](apptest::TestApplication& a) { AddPlayers(*a.GetPlayerManager(), c.players); });
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(left, c.left);
        TearDown();
        SetUp();
    }
}

// The local table: ten invented players with 1000 to 10000, places 1 to 10
// from the top, ten different names whatever the random source draws; an
// empty name list adds nothing.
TEST_F(DialogFixture, LocalHighScores)
{
    std::vector<std::string> places, scores, names;
    std::vector<int64_t> seedsWithRepeats;
    int emptyListRows = -1;
    Run({[&] {
        SetRandomSource(std::make_shared<Random>(1));
        auto* dialog = Open<DialogHighScore>("DIALOG_HIGHSCORE");
        for (const auto& row : dialog->m_Rows) {
            places.push_back(row.place->GetText());
            scores.push_back(row.score->GetText());
            names.push_back(row.name->GetText());
        }
        // The names are drawn at random with a few tries against repeats:
        // the demo's list is long enough that no seed repeats a name.
        for (int64_t seed = 1; seed <= 1000; ++seed) {
            SetRandomSource(std::make_shared<Random>(seed));
            HighScoreTable table(10, 0);
            DialogHighScore::MakeDefaultTable(table);
            std::set<std::string> drawn;
            for (const auto& entry : table.GetEntries())
                drawn.insert(entry->GetPlayerName());
            if (drawn.size() != 10)
                seedsWithRepeats.push_back(seed);
        }
        gApplication->GetBasicProperties()->Vector()["CTEXT_HIGHSCORE_NAMES"] =
            std::make_shared<PropertyVector>("CTEXT_HIGHSCORE_NAMES");
        HighScoreTable empty(10, 0);
        DialogHighScore::MakeDefaultTable(empty);
        emptyListRows = empty.GetEntries().Size();
    }});
    EXPECT_EQ(places, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(scores.front(), "10000");
    EXPECT_EQ(scores.back(), "1000");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "ten names, ten players";
    EXPECT_EQ(seedsWithRepeats, std::vector<int64_t>());
    EXPECT_EQ(emptyListRows, 0);
}

// The two arrows switch between this computer's and the online scores: a
// caption beside them, on their line and clear of OK, says so.
TEST_F(DialogFixture, TheArrowsSayWhatTheySwitch)
{
    std::string text, expected;
    BoxF prev{}, next{}, caption{}, ok{}, dialog{};
    Run({[&] {
        auto* scores = Open<DialogHighScore>("DIALOG_HIGHSCORE");
        auto* label = dynamic_cast<Label*>(scores->FindChild("LABEL_SWITCH", true));
        ASSERT_TRUE(label);
        text = label->GetText();
        expected = DialogText::Get("TEXT_HIGHSCORE_SWITCH");
        caption = label->GetGlobalBoundingRect();
        prev = scores->FindChild("BUTTON_PREV", true)->GetGlobalBoundingRect();
        next = scores->FindChild("BUTTON_NEXT", true)->GetGlobalBoundingRect();
        ok = scores->FindChild("BUTTON_OK", true)->GetGlobalBoundingRect();
        dialog = scores->GetGlobalBoundingRect();
    }});
    EXPECT_EQ(text, expected);
    EXPECT_NE(text, "TEXT_HIGHSCORE_SWITCH");
    EXPECT_FALSE(text.empty());
    for (const BoxF& arrow : {prev, next}) {
        EXPECT_GE(caption.left, arrow.right);
        EXPECT_LT(caption.top, arrow.bottom);
        EXPECT_GT(caption.bottom, arrow.top);
    }
    EXPECT_TRUE(caption.right <= ok.left || caption.bottom <= ok.top) << "the caption runs into OK";
    EXPECT_LE(caption.right, dialog.right);
}

// The online place and list: the frames go on while the service is slow,
// the place shows "-" until the answer comes and after a failure; the list
// fills from the reply.
TEST_F(DialogFixture, OnlineHighScores)
{
    const struct {
        const char* name;
        bool fail;
        std::string place;
        std::string message;
        std::string firstName;
    } cases[] = {
        {"answer", false, " 7", "CTEXT_HIGHSCORES_GLOBAL", "ZED"},
        {"failure", true, " -", "CTEXT_HIGHSCORES_ERROR", "-"},
    };
    for (const auto& c : cases) {
        test::LoopbackServer server([&](const std::string& target) {
            if (target.find("action=info") != std::string::npos) {
                server.Hold();
                return c.fail ? test::LoopbackServer::Response(404, "")
                              : test::LoopbackServer::Response(200, "<reply><count>40</count><place>7</place></reply>");
            }
            return c.fail ? test::LoopbackServer::Response(404, "")
                          : test::LoopbackServer::Response(
                                200, "<reply><count>40</count><Vector id='entries'>"
                                     "<row><uid>5</uid><name>ZED</name><score>900</score></row>"
                                     "</Vector></reply>");
        });
        DialogHighScore* dialog = nullptr;
        std::string placeWhileWaiting, placeAfter, message, firstName, label, expectedMessage;
        int framesWhileWaiting = 0;
        Steps steps = {[&] {
            gApplication->GetBasicProperties()->String()["HIGHSCORE_REQUEST_URL"] = server.Url("/hs");
            dialog = Open<DialogHighScore>("DIALOG_HIGHSCORE");
            dialog->ToggleView();
        }};
        for (int i = 0; i < 5; ++i)
            steps.push_back([&] {
                ++framesWhileWaiting;
                placeWhileWaiting = dialog->m_Place->GetText();
            });
        steps.push_back([&] { server.Release(); });
        // The answers come in real time: the requests are waited for (at
        // most half a minute on a busy machine), and the next frame takes them.
        steps.push_back([&] {
            auto finished = [](const auto& request) { return !request || request->IsFinished(); };
            const uint64_t end = Platform::GetMilliseconds() + 30000;
            while (!(finished(dialog->m_PlaceRequest) && finished(dialog->m_PendingRequest)) &&
                   Platform::GetMilliseconds() < end)
                Platform::SleepMilliseconds(10);
        });
        steps.push_back([] {});
        steps.push_back([&] {
            label = DialogText::Get("CTEXT_HIGHSCORE_PLACE_ONLINE");
            expectedMessage = DialogText::Get(c.message);
            placeAfter = dialog->m_Place->GetText();
            message = dialog->m_Message->GetText();
            firstName = dialog->m_Rows[0].name->GetText();
        });
        Run(steps, 30, [](apptest::TestApplication& a) { AddPlayers(*a.GetPlayerManager(), {"ANNA"}); });
        EXPECT_EQ(framesWhileWaiting, 5) << c.name;
        EXPECT_EQ(placeWhileWaiting, label + " -") << c.name;
        EXPECT_EQ(placeAfter, label + c.place) << c.name;
        EXPECT_EQ(message, expectedMessage) << c.name;
        EXPECT_EQ(firstName, c.firstName) << c.name;
        TearDown();
        SetUp();
    }
}

} // namespace
