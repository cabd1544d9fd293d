// The game's dialogs on the demo's dialog data: fades and input, questions,
// settings, credits, help pages, the player dialogs and the high scores.
#include "dialogs/DialogFixture.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/InputListener.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelInput.h"
#include "engine/gui/Slider.h"
#include "engine/gui/Switch.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/script/HighScore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TinyFiles.h"

#include <algorithm>

using namespace Ov2;
using dialogtest::DialogFixture;

namespace {

using Steps = std::vector<std::function<void()>>;

bool InputOn(Dialog* dialog)
{
    return dialog->IsSelfInputActive() && dialog->IsChildrenInputActive();
}

// The data switches read as true unless the text is empty or "false".
TEST(DialogTarnwoodSetup, SwitchTexts)
{
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"true", true}, {"0", true}, {"no", true}, {"False", true}, {"false", false}, {"", false}};
    for (const auto& c : cases) {
        auto node = std::make_shared<PropertyNode>("d", "DialogTarnwood");
        node->AddValue(PropertyValue::FromString("dodarkenbackground", c.text, true));
        node->AddValue(PropertyValue::FromString("playshowhidesound", c.text, true));
        SmartPtr<DialogTarnwood> dialog(new DialogTarnwood());
        dialog->SetupFromProperties(node);
        EXPECT_EQ(dialog->m_DarkenBackground, c.on) << c.text;
        EXPECT_EQ(dialog->m_PlayShowHideSound, c.on) << c.text;
    }
}

// Show sound and cover; no input while fading in; the dismissal fades out,
// takes no clicks, leaves the scene and then plays the hide sound.
TEST_F(DialogFixture, FadeInAndDismiss)
{
    SmartPtr<DialogHelp> help;
    float alphaDuringFadeOut = -1.0f;
    bool inputDuringFadeIn = true, inputDuringFadeOut = true, listedAfter = true;
    std::vector<std::string> soundsBeforeClose;
    Steps steps = {[&] {
        help = Open<DialogHelp>("DIALOG_HELP");
        inputDuringFadeIn = InputOn(help.Get());
        EXPECT_FLOAT_EQ(help->GetAlpha(), 0.0f);
        EXPECT_FLOAT_EQ(help->GetCoverColor().GetAlpha(), 0.5f);
        EXPECT_FALSE(help->IsMovable());
    }};
    Wait(steps);
    steps.push_back([&] {
        EXPECT_TRUE(InputOn(help.Get()));
        EXPECT_FLOAT_EQ(help->GetAlpha(), 1.0f);
        help->Dismiss();
        inputDuringFadeOut = InputOn(help.Get());
    });
    steps.push_back([&] {
        alphaDuringFadeOut = help->GetAlpha();
        soundsBeforeClose = sounds;
    });
    Wait(steps, 20);
    steps.push_back([&] { listedAfter = scene->FindDialog("DIALOG_HELP") != nullptr; });
    Run(steps, 100);
    EXPECT_FALSE(inputDuringFadeIn);
    EXPECT_FALSE(inputDuringFadeOut);
    EXPECT_GT(alphaDuringFadeOut, 0.0f);
    EXPECT_LT(alphaDuringFadeOut, 1.0f);
    EXPECT_EQ(soundsBeforeClose, std::vector<std::string>{"DIALOG_SHOW"});
    EXPECT_EQ(sounds, (std::vector<std::string>{"DIALOG_SHOW", "DIALOG_HIDE"}));
    EXPECT_FALSE(listedAfter);
}

// The fade-out hangs under the modifier it is given, also without a scene;
// with neither it closes at once.
TEST(DialogTarnwoodFade, FadeOutHangsUnderItsParent)
{
    SmartPtr<DialogTarnwood> dialog(new DialogTarnwood());
    const std::shared_ptr<ModifierGroup> parent = ModifierGroup::Create("parent");
    const std::shared_ptr<ModifierGroup> hide = dialog->FadeOutAndClose(parent);
    ASSERT_TRUE(hide);
    EXPECT_EQ(hide->GetName(), "DialogTarnwood.Hide");
    EXPECT_EQ(hide->GetParent(), parent);
    EXPECT_EQ(dialog->m_CurrentFade, hide);
    EXPECT_FALSE(InputOn(dialog.Get()));
    EXPECT_FALSE(dialog->FadeOutAndClose(nullptr));
}

// A fade-out booked behind a wait leaves the fade-in running; one that starts
// during the fade-in stops it: the alpha only falls from there and the
// dialog takes no input until it has gone.
TEST_F(DialogFixture, AFadeInStopsWhenTheFadeOutStarts)
{
    SmartPtr<DialogHelp> booked, dismissed;
    float bookedAlpha = -1.0f;
    bool underTheWait = false, bookedInput = false, bookedListed = false;
    std::vector<float> alphas;
    std::vector<bool> inputs;
    Steps steps = {[&] {
        booked = Open<DialogHelp>("DIALOG_HELP");
        const ModifierPtr wait = scene->GetModifierGroup()->AddChild(ModifierDelay::Create(300));
        underTheWait = booked->FadeOutAndClose(wait)->GetParent() == wait;
    }};
    Wait(steps, 15);
    steps.push_back([&] {
        bookedAlpha = booked->GetAlpha();
        bookedInput = InputOn(booked.Get());
        bookedListed = scene->FindDialog("DIALOG_HELP") != nullptr;
        dismissed = Open<DialogHelp>("DIALOG_HELP");
        dismissed->SetName("SECOND_HELP");
    });
    steps.insert(steps.end(), 4, [] {});
    steps.push_back([&] { dismissed->Dismiss(); });
    steps.insert(steps.end(), 20, [&] {
        alphas.push_back(dismissed->GetAlpha());
        inputs.push_back(InputOn(dismissed.Get()));
    });
    Wait(steps, 30);
    Run(steps, 100);
    EXPECT_TRUE(underTheWait);
    EXPECT_FLOAT_EQ(bookedAlpha, 1.0f) << "the booked fade-out stopped the fade-in";
    EXPECT_TRUE(bookedInput);
    EXPECT_TRUE(bookedListed) << "the booked fade-out ran before its wait";
    EXPECT_FALSE(booked->GetParent()) << "the booked fade-out did not close the dialog";
    ASSERT_FALSE(alphas.empty());
    EXPECT_GT(alphas.front(), 0.0f);
    EXPECT_LT(alphas.front(), 1.0f);
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend())) << "the fade-in went on under the fade-out";
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), true), 0);
    EXPECT_FALSE(dismissed->GetParent());
}

// The stop and the quit question and the help take the place of the
// dialogs opened before them and give it back when they go; a dialog opened
// after them, or under another question, stays.
TEST_F(DialogFixture, DialogsThatTakeThePlaceOfThoseUnderThem)
{
    const auto ask = [this](const char* key) {
        return [this, key]() -> SmartPtr<DialogTarnwood> {
            return DialogYesNo::Ask(key, "TEXT_REMOVE_PLAYER_HEADER", nullptr, nullptr, nullptr, nullptr, scene);
        };
    };
    const auto help = [this] {
        return SmartPtr<DialogTarnwood>(dynamic_cast<DialogHelp*>(scene->createDialog("DIALOG_HELP")));
    };
    const struct {
        const char* name;
        std::function<SmartPtr<DialogTarnwood>()> make;
        bool takesPlace;
    } cases[] = {{"stop", ask(DialogYesNo::kStopQuestion), true},
                 {"quit", ask(DialogYesNo::kQuitQuestion), true},
                 {"help", help, true},
                 {"remove player", ask("CTEXT_REMOVE_PLAYER"), false}};
    for (const auto& c : cases) {
        Dialog *settings = nullptr, *under = nullptr, *notice = nullptr;
        SmartPtr<DialogTarnwood> top;
        std::vector<bool> whileOpen, afterwards;
        Steps steps = {[&] {
            settings = Open<DialogSettings>("DIALOG_SETTINGS");
            under = DialogYesNo::AskOk("TEXT_PLAYER_EXISTS_HEADER", "CTEXT_PLAYER_EXISTS", scene).Get();
            OpenInScene(under, scene);
        }};
        Wait(steps);
        steps.push_back([&] {
            top = c.make();
            OpenInScene(top.Get(), scene);
            notice = DialogYesNo::AskOk("TEXT_SAVE_FAILED_HEADER", "CTEXT_HIGHSCORES_ERROR", scene).Get();
            OpenInScene(notice, scene);
        });
        steps.push_back([] {});
        steps.push_back([&] {
            whileOpen = {settings->IsVisible(), under->IsVisible(), top->IsVisible(), notice->IsVisible()};
            top->Dismiss();
        });
        Wait(steps, 6);
        steps.push_back([&] { afterwards = {settings->IsVisible(), under->IsVisible(), top->GetParent() != nullptr}; });
        Run(steps);
        EXPECT_EQ(whileOpen, (std::vector<bool>{!c.takesPlace, !c.takesPlace, true, true})) << c.name;
        EXPECT_EQ(afterwards, (std::vector<bool>{true, true, false})) << c.name;
        TearDown();
        SetUp();
    }
}

// A notice opened in the place of a question takes it: the question goes,
// and what the question hid stays hidden until the notice goes.
TEST_F(DialogFixture, ANoticeInTheQuestionsPlace)
{
    const struct {
        const char* question;
        bool hides;
    } cases[] = {{DialogYesNo::kStopQuestion, true},
                 {DialogYesNo::kQuitQuestion, true},
                 {"CTEXT_REMOVE_PLAYER", false}};
    for (const auto& c : cases) {
        Dialog* settings = nullptr;
        SmartPtr<DialogYesNo> notice;
        std::vector<bool> whileOpen, afterwards;
        Steps steps = {[&] {
            settings = Open<DialogSettings>("DIALOG_SETTINGS");
            OpenInScene(DialogYesNo::Ask(c.question, "TEXT_REMOVE_PLAYER_HEADER", nullptr, nullptr, nullptr, nullptr,
                                         scene)
                            .Get(),
                        scene);
        }};
        Wait(steps);
        steps.push_back([&] {
            notice = DialogYesNo::TellSaveFailed(nullptr, nullptr, scene);
            notice->OpenInPlaceOf(c.question, scene);
        });
        steps.push_back([] {});
        steps.push_back([&] {
            whileOpen = {scene->FindDialog(c.question) != nullptr, settings->IsVisible(), notice->IsVisible()};
            notice->Dismiss();
        });
        Wait(steps, 6);
        steps.push_back([&] { afterwards = {settings->IsVisible(), notice->GetParent() != nullptr}; });
        Run(steps);
        EXPECT_EQ(whileOpen, (std::vector<bool>{false, !c.hides, true})) << c.question;
        EXPECT_EQ(afterwards, (std::vector<bool>{true, false})) << c.question;
        TearDown();
        SetUp();
    }
}

// Asking a question again replaces it; without actions any button closes it
// at once; the notice has one centred OK button.
TEST_F(DialogFixture, Questions)
{
    Run({[&] {
        SmartPtr<DialogYesNo> first = DialogYesNo::Ask("CTEXT_REMOVE_PLAYER", "TEXT_REMOVE_PLAYER_HEADER", nullptr,
                                                      nullptr, nullptr, nullptr, scene);
        OpenInScene(first.Get(), scene);
        const float height = first->GetHeight();
        const float messageHeight = first->m_Message->GetHeight();
        EXPECT_GT(messageHeight, 0.0f);
        EXPECT_EQ(first->m_Message->GetText(), DialogText::Get("CTEXT_REMOVE_PLAYER"));
        SmartPtr<DialogYesNo> second = DialogYesNo::Ask("CTEXT_REMOVE_PLAYER", "TEXT_REMOVE_PLAYER_HEADER", nullptr,
                                                       nullptr, nullptr, nullptr, scene);
        OpenInScene(second.Get(), scene);
        int named = 0;
        for (const SmartPtr<Dialog>& dialog : scene->GetDialogs())
            named += dialog->GetName() == "CTEXT_REMOVE_PLAYER";
        EXPECT_EQ(named, 1);
        EXPECT_EQ(scene->FindDialog("CTEXT_REMOVE_PLAYER"), second.Get());
        EXPECT_FLOAT_EQ(second->GetHeight(), height);
        EXPECT_FLOAT_EQ(second->m_ButtonYes->GetY(), 90.0f + messageHeight);

        second->m_ButtonNo->InvokeNative(second->m_ButtonNo.Get());
        EXPECT_FALSE(scene->FindDialog("CTEXT_REMOVE_PLAYER"));

        SmartPtr<DialogYesNo> notice = DialogYesNo::AskOk("TEXT_PLAYER_EXISTS_HEADER", "CTEXT_PLAYER_EXISTS", scene);
        OpenInScene(notice.Get(), scene);
        EXPECT_FALSE(notice->m_ButtonNo->IsVisible());
        EXPECT_FALSE(notice->m_ButtonNo->IsEnabled());
        EXPECT_FLOAT_EQ(notice->m_ButtonYes->GetX(), notice->GetWidth() / 2.0f);
        EXPECT_EQ(notice->m_ButtonYes->GetAnchorPoint().type, 1);
        notice->m_ButtonYes->InvokeNative(notice->m_ButtonYes.Get());
        EXPECT_FALSE(scene->FindDialog("CTEXT_PLAYER_EXISTS"));

        // The notice's OK also answers Escape, the key of its hidden button.
        OpenInScene(DialogYesNo::AskOk("TEXT_PLAYER_EXISTS_HEADER", "CTEXT_PLAYER_EXISTS", scene).Get(), scene);
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event key{};
            key.type = type;
            key.key.windowID = SDL_GetWindowID(app->GetGameWindow()->GetSDLWindow());
            key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            key.key.keysym.sym = SDLK_ESCAPE;
            key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            SDL_PushEvent(&key);
        }
    },
         [] {}, [&] { EXPECT_FALSE(scene->FindDialog("CTEXT_PLAYER_EXISTS")) << "Escape left the notice open"; }});
    EXPECT_TRUE(sounds.empty() || sounds == std::vector<std::string>(sounds.size(), "DIALOG_SHOW"));
}

// The settings with a clock of the test's own.
class ClockedSettings : public DialogSettings {
public:
    using DialogSettings::DialogSettings;
    static uint64_t now;

protected:
    uint64_t Now() const override { return now; }
};
uint64_t ClockedSettings::now = 0;

// The effects preview: at once, then only after more than 500 ms while the
// knob is held; its number follows the value.
TEST_F(DialogFixture, SettingsPreview)
{
    ClockedSettings* settings = nullptr;
    const struct {
        uint64_t at;
        float value;
        bool pressed;
    } frames[] = {{1000, 0.3f, true}, {1400, 0.3f, true}, {1501, 0.5f, true}, {1800, 1.0f, true},
                  {2100, 1.0f, false}, {2300, 1.0f, true}};
    Steps steps = {[&] { settings = Open<ClockedSettings>("DIALOG_SETTINGS"); }};
    // The dialog takes its knob's state once faded in.
    Wait(steps);
    // Each state for a few frames, so that the dialog's update sees it.
    for (const auto& f : frames)
        steps.insert(steps.end(), 3, [&settings, f] {
            ClockedSettings::now = f.at;
            auto* slider = dynamic_cast<Slider*>(settings->FindChild("SLIDER_FXVOL", true));
            slider->SetValue(f.value);
            slider->GetKnob()->SetStateFlag(Button::StatePressed, f.pressed);
        });
    steps.push_back([] {});
    Run(steps, 30, [](apptest::TestApplication& a) {
        a.GetObjectFactory()->RegisterFactory("DialogSettings",
                                              std::make_shared<GameDialogFactory<ClockedSettings>>());
    });
    std::vector<std::string> previews;
    for (const std::string& sound : sounds)
        if (sound.rfind("SLIDER_SFX_", 0) == 0)
            previews.push_back(sound);
    EXPECT_EQ(previews, (std::vector<std::string>{"SLIDER_SFX_1", "SLIDER_SFX_2", "SLIDER_SFX_3"}));
}

// OK stores the sliders, Cancel only applies them; an unchecked hints switch
// empties the don't-show list whatever the player's flag was.
TEST_F(DialogFixture, SettingsOkCancelAndHints)
{
    const struct {
        const char* name;
        bool ok;
        bool hintsBefore;
        bool switchOn;
        bool hintsAfter;
        int listAfter;
    } cases[] = {
        {"cancel, on to off", false, true, false, false, 0},
        {"ok, on to off", true, true, false, false, 0},
        {"cancel, off stays off", false, false, false, false, 0},
        {"ok, off stays off", true, false, false, false, 0},
        {"ok, off to on", true, false, true, true, 2},
        {"cancel, on stays on", false, true, true, true, 2},
    };
    for (const auto& c : cases) {
        float music = -1.0f, storedMusic = -1.0f;
        bool showHints = true;
        int listed = -1;
        sounds.clear();
        Run({[&] {
                 GameServices::Get().setMusicVolume = [&](float v) { music = v; };
                 TarnwoodPlayer* player = Current();
                 player->m_ShowHints = c.hintsBefore;
                 player->m_DontShowHints.PushBack(4);
                 player->m_DontShowHints.PushBack(5);
                 auto* settings = Open<DialogSettings>("DIALOG_SETTINGS");
                 EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(settings->FindChild("SLIDER_MUSICVOL", true))->GetValue(),
                                 0.2f);
                 dynamic_cast<Slider*>(settings->FindChild("SLIDER_MUSICVOL", true))->SetValue(0.0f);
                 dynamic_cast<Switch*>(settings->FindChild("SWITCH_SHOWHINTS", true))->SetChecked(c.switchOn);
                 if (c.ok)
                     settings->OnOk();
                 else
                     settings->OnCancel();
                 showHints = player->m_ShowHints;
                 listed = player->m_DontShowHints.Size();
                 storedMusic = gApplication->GetSettings()->GetMusicVolume();
             }},
            30, [](apptest::TestApplication& a) {
                a.GetSettings()->SetMusicVolume(0.2f);
                AddPlayers(*a.GetPlayerManager(), {"ANNA"});
            });
        EXPECT_FLOAT_EQ(music, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(storedMusic, c.ok ? 0.0f : 0.2f) << c.name;
        EXPECT_EQ(showHints, c.hintsAfter) << c.name;
        EXPECT_EQ(listed, c.listAfter) << c.name;
        TearDown();
        SetUp();
    }
}

// Settings' OK whose save fails says so in the game's notice, in the game's
// words, once the settings have closed; the settings hold what was chosen.
TEST_F(DialogFixture, SettingsOkWhoseSaveFailsIsTold)
{
    std::string told;
    bool closed = false;
    float storedMusic = -1.0f;
    Run({[&] {
             auto* settings = Open<DialogSettings>("DIALOG_SETTINGS");
             dynamic_cast<Slider*>(settings->FindChild("SLIDER_MUSICVOL", true))->SetValue(0.0f);
             test::WithTinyFiles([settings] { settings->OnOk(); });
             closed = settings->IsObsolete() || !settings->IsSelfInputActive();
             Dialog* notice = scene->FindDialog(DialogYesNo::kSaveFailed);
             auto* message = notice ? dynamic_cast<Label*>(notice->FindChild("MESSAGE", true)) : nullptr;
             told = message ? std::string(message->GetText()) : std::string();
             storedMusic = gApplication->GetSettings()->GetMusicVolume();
         }},
        30, [](apptest::TestApplication& a) { AddPlayers(*a.GetPlayerManager(), {"ANNA"}); });
    EXPECT_EQ(told, "The game could not be saved: the file is larger than the system allows.");
    EXPECT_TRUE(closed);
    EXPECT_FLOAT_EQ(storedMusic, 0.0f);
}

// The full-screen switch shows what the window is: full screen asked for
// but left a window (here the draw surface keeps the game's size, smaller
// than the screen, as without a window manager) shows unticked, each time
// the settings open, as from the main menu and from the game.
TEST_F(DialogFixture, FullScreenSwitchShowsTheWindow)
{
    const struct {
        const char* name;
        int width, height;
        bool asked;
        bool ticked;
    } cases[] = {
        {"a window", 800, 600, false, false},
        {"full screen asked, a window left", 800, 600, true, false},
        {"a window as large as the screen", 1024, 768, false, false},
        {"full screen", 1024, 768, true, true},
    };
    for (const auto& c : cases) {
        TearDown();
        width = c.width;
        height = c.height;
        SetUp();
        std::vector<bool> ticked;
        Steps steps = {[&] { app->GetGameWindow()->SetFullscreen(c.asked); }};
        for (int i = 0; i < 2; ++i) {
            steps.push_back([&] {
                auto* settings = Open<DialogSettings>("DIALOG_SETTINGS");
                ticked.push_back(dynamic_cast<Switch*>(settings->FindChild("SWITCH_FULLSCREEN", true))->IsChecked());
                settings->OnCancel();
            });
            Wait(steps, 5);
        }
        Run(steps);
        EXPECT_EQ(ticked, std::vector<bool>(2, c.ticked)) << c.name;
    }
}

// A credits dialog of five 40-pixel lines from y 200 in a window from 100,
// 400 high.
std::shared_ptr<PropertyNode> CreditsData(bool withSecondLine, const char* scrollMs = "20000",
                                          const char* delayMs = "1000")
{
    auto node = std::make_shared<PropertyNode>("DIALOG_CREDITS", "DialogCredits");
    node->AddValue(PropertyValue::FromString("width", "600", true));
    node->AddValue(PropertyValue::FromString("height", "700", true));
    node->AddValue(PropertyValue::FromString("clipy", "100", true));
    node->AddValue(PropertyValue::FromString("clipheight", "400", true));
    node->AddValue(PropertyValue::FromString("scrollduration", scrollMs, true));
    node->AddValue(PropertyValue::FromString("delay", delayMs, true));
    auto components = node->AddVector("components");
    for (int n = 0; n < 5; ++n) {
        if (n == 1 && !withSecondLine)
            break;
        auto line = components->AddNode("m" + std::to_string(n), "Sprite");
        line->AddValue(PropertyValue::FromString("name", "MESSAGE" + std::to_string(n), true));
        line->AddValue(PropertyValue::FromString("x", "50", true));
        line->AddValue(PropertyValue::FromString("y", n == 0 ? "200" : "0", true));
        line->AddValue(PropertyValue::FromString("width", "300", true));
        line->AddValue(PropertyValue::FromString("height", "40", true));
    }
    auto logo = components->AddNode("logo", "Sprite");
    logo->AddValue(PropertyValue::FromString("name", "LOGO", true));
    logo->AddValue(PropertyValue::FromString("y", "150", true));
    return node;
}

// Lines stack under the first; the credits scroll until the last line's
// bottom reaches the window's top and close then (a delay and the scroll);
// the end of the game leaves its lines 850 pixels above the window's bottom
// and closes one delay later; the visibility window; clicks close the
// credits, not the end of the game.
// The wait of the credits' closing sequence, or -1.
int ClosingWait()
{
    const std::shared_ptr<ModifierGroup> closing = AnimTree::FindModifier("Tarnwood_Credits");
    auto* wait = closing && !closing->GetMembers().empty()
                     ? dynamic_cast<ModifierDelay*>(closing->GetMembers()[0].get())
                     : nullptr;
    return wait ? wait->GetRemaining() : -1;
}

TEST_F(DialogFixture, Credits)
{
    SmartPtr<DialogCredits> credits;
    SmartPtr<DialogEndGame> ending;
    Steps steps = {[&] {
        credits = SmartPtr<DialogCredits>(new DialogCredits(app->GetSceneManager()));
        credits->SetupFromProperties(CreditsData(true));
        scene->OpenDialog(credits.Get());
        ASSERT_EQ(credits->m_Lines.size(), 5u);
        for (int n = 0; n < 5; ++n)
            EXPECT_FLOAT_EQ(credits->m_Lines[n]->GetY(), 200.0f + 40.0f * n) << n;
        EXPECT_FLOAT_EQ(credits->m_ScrollDistance, 400.0f - 100.0f);
        EXPECT_EQ(ClosingWait(), 21000);
        EXPECT_TRUE(InputOn(credits.Get()));

        // Bottom exactly at the top stays; the first line is only tested
        // against the top.
        credits->m_Lines[1]->SetY(60.0f);
        credits->m_Lines[2]->SetY(501.0f);
        credits->m_Lines[0]->SetY(900.0f);
        credits->Update(0);
        EXPECT_TRUE(credits->m_Lines[1]->IsVisible());
        EXPECT_FALSE(credits->m_Lines[2]->IsVisible());
        EXPECT_TRUE(credits->m_Lines[0]->IsVisible());
        credits->m_Lines[1]->SetY(59.0f);
        credits->Update(0);
        EXPECT_FALSE(credits->m_Lines[1]->IsVisible());

        EXPECT_TRUE(credits->OnLeftDown(nullptr));
        EXPECT_FALSE(credits->IsSelfInputActive());

        ending = SmartPtr<DialogEndGame>(new DialogEndGame(app->GetSceneManager()));
        ending->SetupFromProperties(CreditsData(false));
        AnimTree::CancelNamed("Tarnwood_Credits");
        scene->OpenDialog(ending.Get());
        EXPECT_EQ(ending->m_Lines.size(), 1u);
        EXPECT_FLOAT_EQ(ending->m_ScrollDistance, 240.0f - 500.0f + 850.0f);
        EXPECT_EQ(ClosingWait(), 22000);
        EXPECT_TRUE(ending->OnLeftDown(nullptr));
        EXPECT_TRUE(ending->IsSelfInputActive());
    }};
    Wait(steps, 12);
    steps.push_back([&] {
        EXPECT_FALSE(credits->GetParent());
        EXPECT_TRUE(ending->GetParent());
    });
    Run(steps);
}

// The closing sequence, booked at opening, lets the fade-in run to its end;
// after its wait it takes the input, shows the scene's components, and
// then the fade-out under it closes the credits with the hide sound.
TEST_F(DialogFixture, CreditsCloseThemselvesAfterTheirFadeIn)
{
    SmartPtr<DialogCredits> credits;
    bool chained = false, fadedIn = false, inputOn = false, componentsHiddenBefore = false;
    bool listedBefore = false, inputDuringFadeOut = true, componentsShownAfter = false, listedAfter = true;
    Steps steps = {[&] {
        scene->GetComponentsNode()->SetVisible(false);
        credits = SmartPtr<DialogCredits>(new DialogCredits(app->GetSceneManager()));
        credits->SetupFromProperties(CreditsData(true, "200", "100"));
        scene->OpenDialog(credits.Get());
        const std::shared_ptr<ModifierGroup> closing = AnimTree::FindModifier("Tarnwood_Credits");
        ASSERT_TRUE(closing);
        ASSERT_EQ(closing->GetMembers().size(), 1u);
        const ModifierPtr wait = closing->GetMembers()[0];
        ASSERT_EQ(wait->GetChildren().size(), 1u);
        const ModifierPtr inputOff = wait->GetChildren()[0];
        ASSERT_EQ(inputOff->GetChildren().size(), 1u);
        const ModifierPtr show = inputOff->GetChildren()[0];
        ASSERT_EQ(show->GetChildren().size(), 1u);
        chained = dynamic_cast<ModifierVisible*>(show.get()) && show->GetChildren()[0] == credits->m_CurrentFade &&
                  credits->m_CurrentFade->GetName() == "DialogTarnwood.Hide";
    }};
    // The fade-in takes 100 ms, the wait 300 ms.
    Wait(steps, 20);
    steps.push_back([&] {
        fadedIn = credits->GetAlpha() == 1.0f;
        inputOn = InputOn(credits.Get());
    });
    Wait(steps, 6);
    steps.push_back([&] {
        componentsHiddenBefore = !scene->GetComponentsNode()->IsVisible();
        listedBefore = credits->GetParent() != nullptr;
    });
    Wait(steps, 8);
    steps.push_back([&] {
        componentsShownAfter = scene->GetComponentsNode()->IsVisible();
        inputDuringFadeOut = credits->IsSelfInputActive();
    });
    Wait(steps, 30);
    steps.push_back([&] { listedAfter = credits->GetParent() != nullptr; });
    Run(steps, 100);
    EXPECT_TRUE(chained) << "wait, input off, scene shown, then the fade-out";
    EXPECT_TRUE(fadedIn) << "the booked closing stopped the fade-in";
    EXPECT_TRUE(inputOn);
    EXPECT_TRUE(componentsHiddenBefore);
    EXPECT_TRUE(listedBefore);
    EXPECT_TRUE(componentsShownAfter);
    EXPECT_FALSE(inputDuringFadeOut);
    EXPECT_FALSE(listedAfter);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), "DIALOG_HIDE");
}

// The demo's credits, on a stepped clock: from their opening to the start of
// their closing fade-out some line shows in the window, and the fade-out
// starts as the last line's bottom reaches the window's top (within a frame).
TEST_F(DialogFixture, DemoCreditsScrollUntilTheyClose)
{
    SmartPtr<DialogCredits> credits;
    int emptyFrames = 0, framesAtTheTop = 0;
    float lastBottomAtClose = -1.0f;
    bool closing = false, closed = false;
    Steps steps = {[&] { credits = SmartPtr<DialogCredits>(Open<DialogCredits>("DIALOG_CREDITS")); }};
    // The demo's delay and scroll (20 s) and the fade-out.
    for (int frame = 0; frame < 2050; ++frame)
        steps.push_back([&] {
            if (!credits || closing)
                return;
            const auto* last = dynamic_cast<Sprite*>(credits->m_Lines.back().Get());
            const float lastBottom = last->GetY() + last->GetHeight();
            if (!credits->IsSelfInputActive()) {
                closing = true;
                lastBottomAtClose = lastBottom;
                return;
            }
            framesAtTheTop += lastBottom <= credits->m_ClipTop;
            emptyFrames += std::none_of(credits->m_Lines.begin(), credits->m_Lines.end(),
                                        [](const SmartPtr<GameNode>& line) { return line->IsVisible(); });
        });
    Wait(steps, 10);
    steps.push_back([&] { closed = credits && !credits->GetParent(); });
    Run(steps);
    ASSERT_TRUE(credits);
    EXPECT_TRUE(closing) << "the credits outlast the frames stepped";
    EXPECT_TRUE(closed);
    EXPECT_EQ(emptyFrames, 0) << "the window stood empty";
    EXPECT_LE(framesAtTheTop, 1) << "the lines stood still before the close";
    EXPECT_FLOAT_EQ(lastBottomAtClose, credits->m_ClipTop);
}

// Three pages: the page buttons follow the page, each turn builds a fresh
// page under the buttons, OK closes on any page.
TEST_F(DialogFixture, HelpPages)
{
    SmartPtr<DialogHelp> help;
    Run({[&] {
        help = Open<DialogHelp>("DIALOG_HELP");
        ASSERT_EQ(help->m_PageCount, 3);
        const struct {
            bool prev, next;
            const char* page;
        } pages[] = {{false, true, "HELP_PAGE_1"}, {true, true, "HELP_PAGE_2"}, {true, false, "HELP_PAGE_3"}};
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                help->NextPage();
            EXPECT_EQ(help->m_ButtonPrev->IsEnabled(), pages[i].prev) << i;
            EXPECT_EQ(help->m_ButtonNext->IsEnabled(), pages[i].next) << i;
            EXPECT_EQ(help->m_ButtonPrev->IsVisible(), pages[i].prev) << i;
            EXPECT_EQ(help->m_ButtonNext->IsVisible(), pages[i].next) << i;
            EXPECT_EQ(help->m_PageNode->GetName(), pages[i].page);
            EXPECT_EQ(help->GetComponentsNode()->GetFirstChild(), help->m_PageNode.Get());
        }
        GameNode* third = help->m_PageNode.Get();
        help->PreviousPage();
        EXPECT_TRUE(third->IsObsolete());
        help->m_ButtonOk->InvokeNative(help->m_ButtonOk.Get());
        EXPECT_FALSE(help->IsSelfInputActive());
    }});
}

} // namespace
