// The in-game menu, the hint window and the puzzle tips on the demo's dialog
// data, over a level whose rooms record their script callbacks.
#include "dialogs/DialogFixture.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/Switch.h"
#include "engine/script/LuaState.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/HintManager.h"
#include "game/Level.h"
#include "game/ObjectLocationData.h"

using namespace Ov2;
using dialogtest::DialogFixture;

namespace {

using Steps = std::vector<std::function<void()>>;

// A running level with rooms "layoutRoom" and "layoutPuzzle"; each room's
// callbacks append "<room> <callback>" to the Lua list "calls".
struct InGameFixture : DialogFixture {
    // Players and scores apart from the other dialog tests'.
    InGameFixture() { gameId = "InGameDialogTest"; }

    // Set by MakeLevel. AddRoom's own SmartPtr goes out of scope when it returns, so room and
    // puzzle rely on the level's layouts holding them.
    Level* level = nullptr;
    Layout* room = nullptr;
    Layout* puzzle = nullptr;

    // Clears the game, its level list and every service hook the fixture or a test installs.
    // Several hooks capture a finished test's locals or this fixture, so none may reach the next
    // test.
    void TearDown() override
    {
        Game::SetInstance(nullptr);
        Game::LevelList().Clear();
        GameServices::Get().getLayoutData = nullptr;
        GameServices::Get().getCurrentPlayer = nullptr;
        GameServices::Get().resumeGame = nullptr;
        GameServices::Get().stopGame = nullptr;
        DialogFixture::TearDown();
    }

    // Builds the world each run starts from: the player ADA, the service hooks, a game with one
    // level, the Lua list "calls" and the two rooms. The puzzle ends suspended, so only the room
    // is active until OpenPuzzle.
    void MakeLevel(apptest::TestApplication& a)
    {
        AddPlayers(*a.GetPlayerManager(), {"ADA"});
        // dynamic_pointer_cast yields null when the current player is not a TarnwoodPlayer.
        GameServices::Get().getCurrentPlayer = [] {
            return std::dynamic_pointer_cast<TarnwoodPlayer>(gApplication->GetPlayerManager()->GetCurrentPlayer());
        };
        // Any layout name gets data carrying that name and an empty "objects" vector, so each room
        // is constructed without objects.
        GameServices::Get().getLayoutData = [](const std::string& name) {
            auto node = std::make_shared<PropertyNode>("layout", "Node");
            node->AddValue(PropertyValue::FromString("name", name, true));
            node->AddVector("objects");
            return std::make_shared<LayoutData>(node);
        };
        // Registered before AddRoom asks a layout for its Lua self.
        Layout::RegisterLuaClass();
        Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
        // CreateLevel(0) needs an entry at index 0 in the level list.
        Game::LevelList().PushBack(std::make_shared<LevelData>());
        Game::GetInstance()->CreateLevel(0);
        level = Game::GetCurrentLevel();
        // Created before any room callback can append to it.
        a.GetLuaState()->DoString("calls = {}");
        room = AddRoom(a, "layoutRoom");
        puzzle = AddRoom(a, "layoutPuzzle");
        puzzle->SetSuspended(true);
    }

    // Binds the global R to the layout, then defines each callback on it. For "layoutRoom" and
    // "onMenuOpened" the string run is: function R:onMenuOpened() calls[#calls + 1] = 'layoutRoom
    // onMenuOpened' end. The next AddRoom rebinds R.
    Layout* AddRoom(apptest::TestApplication& a, const std::string& name)
    {
        SmartPtr<Layout> layout(new Layout(name));
        layout->construct();
        level->layouts.Add(name, layout);
        layout->SetSuspended(false);
        a.GetLuaState()->Global("R").Set(layout->GetLuaSelf());
        for (const char* callback : {"onMenuOpened", "onMenuClosed", "onHelpOpened", "onHelpClosed"})
            a.GetLuaState()->DoString("function R:" + std::string(callback) + "() calls[#calls + 1] = '" + name +
                                      " " + callback + "' end");
        return layout.Get();
    }

    // The puzzle open over the room, as the current layout.
    void OpenPuzzle()
    {
        puzzle->SetSuspended(false);
        // Index 1 is taken as the puzzle, the second layout added by MakeLevel.
        level->currentLayoutIndex = 1;
    }

    // Lua lists are 1-based, so the loop runs from 1 through Length inclusive. An empty list gives
    // an empty vector. The list has to be read inside a run, while the application's Lua state
    // exists.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        const LuaVar list = app->GetLuaState()->Global("calls").Value();
        for (int i = 1; i <= list.Length(); ++i)
            calls.push_back(list.GetAt(i).ToString());
        return calls;
    }

    // MakeLevel runs first and the test's extra setup after it, so the extra setup may use level,
    // room and puzzle. The extra setup is captured by value, so a temporary lambda may be passed.
    void Setup(std::function<void(apptest::TestApplication&)> more = nullptr)
    {
        before = [this, more](apptest::TestApplication& a) {
            MakeLevel(a);
            if (more)
                more(a);
        };
    }

    // Runs the steps; the game goes before the application does.
    void Play(Steps steps)
    {
        // Appended last, so the game is cleared inside the run, before the application is torn
        // down.
        steps.push_back([] { Game::SetInstance(nullptr); });
        Run(steps, 30, before);
    }

    std::function<void(apptest::TestApplication&)> before;
};

// The ASSERT_TRUE returns from Click on a non-button. The button is passed to InvokeNative as its
// own sender.
void Click(GameNode* node)
{
    auto* button = dynamic_cast<Button*>(node);
    ASSERT_TRUE(button);
    button->InvokeNative(button);
}

// The room hears of the menu only while no close-up is open over it; resume
// runs once the menu has gone, and the fade-out takes no second click.
TEST_F(InGameFixture, MenuCallbacksAndResume)
{
    // When closeUp is false, the puzzle stays suspended and the room is the only active layout.
    // When it is true, the puzzle is unsuspended over the room.
    for (const bool closeUp : {false, true}) {
        int resumed = 0;
        bool menuGoneAtResume = false;
        std::vector<std::string> calls;
        SmartPtr<DialogMenu> menu;
        // Setup is called on each pass, so every pass runs on a fresh level and a fresh "calls"
        // list.
        Setup();
        Steps steps = {[&] {
            puzzle->SetSuspended(!closeUp);
            // The hook records whether the menu was still in the scene at the moment of resume. It
            // captures this pass's locals and is replaced on the next pass.
            GameServices::Get().resumeGame = [&] {
                ++resumed;
                menuGoneAtResume = !scene->FindDialog("DIALOG_MENU");
            };
            menu = Open<DialogMenu>("DIALOG_MENU");
        }};
        // The click step that follows expects the menu's input to be active by then.
        Wait(steps);
        steps.push_back([&] {
            EXPECT_TRUE(menu->IsChildrenInputActive());
            Click(menu->FindChild("BUTTON_RESUME", true));
            // A second click finds the menu deaf.
            EXPECT_FALSE(menu->IsChildrenInputActive());
            EXPECT_EQ(resumed, 0);
        });
        Wait(steps, 20);
        // Copied inside the run, while the Lua state still exists.
        steps.push_back([&] { calls = Calls(); });
        Play(steps);
        EXPECT_EQ(resumed, 1) << closeUp;
        EXPECT_TRUE(menuGoneAtResume) << closeUp;
        // With the puzzle over the room, the room gets neither menu callback.
        if (closeUp)
            EXPECT_TRUE(calls.empty());
        else
            EXPECT_EQ(calls, (std::vector<std::string>{"layoutRoom onMenuOpened", "layoutRoom onMenuClosed"}));
    }
}

// Stop asks first: no leaves the menu open and the game held, yes stops.
TEST_F(InGameFixture, MenuStopAsks)
{
    int stopped = 0;
    Setup();
    Play({[&] {
        GameServices::Get().stopGame = [&] { ++stopped; };
        DialogMenu* menu = Open<DialogMenu>("DIALOG_MENU");
        // Called directly because no wait step separates opening from clicking. The stop button is
        // clicked right after.
        menu->OnFadeInFinished();
        Click(menu->FindChild("BUTTON_STOP", true));
        auto* question = dynamic_cast<DialogYesNo*>(scene->FindDialog("CTEXT_MENU_STOP"));
        ASSERT_TRUE(question);
        EXPECT_EQ(question->m_Header->GetText(), DialogText::Get("TEXT_MENU_STOP_HEADER"));
        // No removes only the question; the menu stays and stopGame is not called.
        Click(question->m_ButtonNo.Get());
        EXPECT_FALSE(scene->FindDialog("CTEXT_MENU_STOP"));
        EXPECT_TRUE(scene->FindDialog("DIALOG_MENU"));
        EXPECT_EQ(stopped, 0);
        Click(menu->FindChild("BUTTON_STOP", true));
        // The second stop click opens a new question, found again by name, and its Yes calls
        // stopGame once.
        Click(dynamic_cast<DialogYesNo*>(scene->FindDialog("CTEXT_MENU_STOP"))->m_ButtonYes.Get());
        EXPECT_EQ(stopped, 1);

        Click(menu->FindChild("BUTTON_SETTINGS", true));
        EXPECT_TRUE(scene->FindDialog("DIALOG_SETTINGS"));
        Click(menu->FindChild("BUTTON_HELP", true));
        EXPECT_TRUE(scene->FindDialog("DIALOG_HELP"));
        EXPECT_TRUE(scene->FindDialog("DIALOG_MENU"));
    }});
}

// The hint window as the hint manager fills it: only-once drops the switch
// and 10 pixels; OK fills the never-show list, the don't-show list or
// neither; the window grows with its text and keeps its buttons' distances
// to the bottom edge; only the hint's own sounds play.
TEST_F(InGameFixture, HintFormsAndLists)
{
    // Each case gives the lists expected to hold hint 23 after OK is clicked. When onlyOnce is
    // set, the never-show list gets 23 whatever the switch says, since the switch is hidden and
    // disabled. A normal hint adds 23 to the don't-show list only if the switch is checked.
    const struct {
        const char* name;
        bool onlyOnce;
        bool checked;
        std::vector<int32_t> never;
        std::vector<int32_t> dontShow;
    } cases[] = {
        {"only once", true, true, {23}, {}},
        {"only once, switch off", true, false, {23}, {}},
        {"normal", false, true, {}, {23}},
        {"normal, switch off", false, false, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> never, dontShow;
        std::vector<std::string> calls;
        // sounds is cleared per case, so each case expects exactly one open and one close sound.
        sounds.clear();
        Setup();
        Steps steps = {[&] {
            // Created without being opened, so its form can be set before OpenDialog. The SmartPtr
            // "made" holds it.
            SmartPtr<Dialog> made(scene->createDialog("DIALOG_HINT"));
            auto* hint = dynamic_cast<DialogHint*>(made.Get());
            ASSERT_TRUE(hint);
            EXPECT_TRUE(hint->m_Switch->IsChecked());
            hint->SetHintIndex(23);
            hint->SetText("Look for the key.");
            const float normalHeight = hint->GetHeight();
            const float okDistance = hint->GetHeight() - hint->m_ButtonOk->GetY();
            hint->SetOnlyOnce(c.onlyOnce);
            EXPECT_FLOAT_EQ(hint->GetHeight(), normalHeight - (c.onlyOnce ? 10.0f : 0.0f)) << c.name;
            EXPECT_FLOAT_EQ(hint->GetHeight() - hint->m_ButtonOk->GetY(), okDistance) << c.name;
            EXPECT_EQ(hint->m_Switch->IsVisible(), !c.onlyOnce);
            EXPECT_EQ(hint->m_Switch->IsEnabled(), !c.onlyOnce);
            EXPECT_EQ(hint->m_LabelDontShow->IsVisible(), !c.onlyOnce);
            hint->m_Switch->SetChecked(c.checked);
            hint->SetPosition(-1.0f, -1.0f);
            EXPECT_TRUE(hint->GetAutoCenter());
            scene->OpenDialog(hint);
            // Clicked right after opening. The 20-step wait that follows lets the window close
            // before it is checked.
            Click(hint->m_ButtonOk.Get());
        }};
        Wait(steps, 20);
        steps.push_back([&] {
            EXPECT_FALSE(scene->FindDialog("DIALOG_HINT")) << c.name;
            const TarnwoodPlayer* player = Current();
            // The player's lists are copied inside the run, while the player exists.
            never.assign(player->m_NeverShowHints.begin(), player->m_NeverShowHints.end());
            dontShow.assign(player->m_DontShowHints.begin(), player->m_DontShowHints.end());
            calls = Calls();
        });
        Play(steps);
        EXPECT_EQ(never, c.never) << c.name;
        EXPECT_EQ(dontShow, c.dontShow) << c.name;
        EXPECT_EQ(sounds, (std::vector<std::string>{"HINT_OPEN", "HINT_CLOSE"})) << c.name;
        EXPECT_EQ(calls, (std::vector<std::string>{"layoutRoom onHelpOpened", "layoutRoom onHelpClosed"})) << c.name;
    }
}

TEST_F(InGameFixture, HintTextAndPosition)
{
    Setup();
    Play({[&] {
        SmartPtr<Dialog> one(scene->createDialog("DIALOG_HINT"));
        SmartPtr<Dialog> four(scene->createDialog("DIALOG_HINT"));
        auto* short_ = dynamic_cast<DialogHint*>(one.Get());
        auto* long_ = dynamic_cast<DialogHint*>(four.Get());
        // Measured with no text, as the base for every height below.
        const float bare = short_->GetHeight();
        short_->SetText("One line.");
        long_->SetText("One line.\nTwo.\nThree.\nFour.");
        const float line = short_->m_LabelText->GetHeight();
        EXPECT_GT(line, 0.0f);
        // One line adds exactly its label's height, and four lines add more than three such
        // heights.
        EXPECT_FLOAT_EQ(short_->GetHeight(), bare + line);
        EXPECT_FLOAT_EQ(long_->GetHeight() - bare, long_->m_LabelText->GetHeight());
        EXPECT_GT(long_->GetHeight() - bare, 3.0f * line);
        for (DialogHint* hint : {short_, long_}) {
            // The distances to the bottom are the same for both hints. With the short text, OK's y
            // works out to (bare + line) - (bare - 60) = line + 60, the switch's to line + 40 and
            // the label's to line + 42. So the controls move down by exactly the text's height.
            EXPECT_FLOAT_EQ(hint->GetHeight() - hint->m_ButtonOk->GetY(), bare - 60.0f);
            EXPECT_FLOAT_EQ(hint->GetHeight() - hint->m_Switch->GetY(), bare - 40.0f);
            EXPECT_FLOAT_EQ(hint->GetHeight() - hint->m_LabelDontShow->GetY(), bare - 42.0f);
        }
        // With only x at -1, auto-centring is off and both coordinates are kept as given.
        short_->SetPosition(-1.0f, 200.0f);
        EXPECT_FALSE(short_->GetAutoCenter());
        EXPECT_FLOAT_EQ(short_->GetX(), -1.0f);
        EXPECT_FLOAT_EQ(short_->GetY(), 200.0f);
    }});
}

// The hint manager drives the window through its interface: shows the
// queued hint and closes it from outside with the player's choice.
TEST_F(InGameFixture, HintManagerDrivesTheWindow)
{
    std::vector<int32_t> never;
    bool shown = false, closed = false;
    Setup();
    Play({[&] {
        GameServices& services = GameServices::Get();
        services.getCurrentScene = [this] { return scene; };
        services.createDialog = [this](const std::string& name) { return SmartPtr<GameNode>(scene->createDialog(name)); };
        HintManager::CreateInstance();
        HintManager::GetInstance()->QueueHelpDialog(23, 100.0f, 120.0f);
        EXPECT_TRUE(HintManager::GetInstance()->Update());
        auto* hint = dynamic_cast<DialogHint*>(scene->FindDialog("DIALOG_HINT"));
        shown = hint && hint->m_HintIndex == 23 && hint->GetX() == 100.0f && hint->GetY() == 120.0f;
        HintManager::GetInstance()->CloseHelpDialog();
        // Counts as closed if the window is gone or its input is off.
        closed = !hint || !hint->IsChildrenInputActive();
        const TarnwoodPlayer* player = Current();
        // Read before DestroyInstance.
        never.assign(player->m_NeverShowHints.begin(), player->m_NeverShowHints.end());
        HintManager::DestroyInstance();
        services.getCurrentScene = nullptr;
        services.createDialog = nullptr;
    }});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    // A queued hint is shown only once.
    EXPECT_EQ(never, std::vector<int32_t>{23});
}

// The puzzle's tips as texts and prices (null: no price key).
void SetTips(const std::vector<const char*>& prices)
{
    // The keys are built per index. For i = 1 the text key is
    // TEXT_PUZZLEHINT_TEXT_TIP1_layoutPuzzle = "Tip 1". A null price writes no cost key at all.
    BasicProperties& tables = *gApplication->GetBasicProperties();
    tables.String()["TEXT_layoutPuzzle"] = "The gears";
    for (size_t i = 0; i < prices.size(); ++i) {
        const std::string n = std::to_string(i);
        tables.String()["TEXT_PUZZLEHINT_TEXT_TIP" + n + "_layoutPuzzle"] = "Tip " + n;
        if (prices[i])
            tables.String()["TEXT_PUZZLEHINT_COST_TIP" + n + "_layoutPuzzle"] = prices[i];
    }
}

bool Shown(Dialog* dialog, const std::string& name)
{
    // A missing node counts as not shown.
    GameNode* node = dialog->FindChild(name, true);
    return node && node->IsVisible();
}

// One tip as the dialog shows it: "bought", "buy", "previous" (affordable,
// the one before unbought) or "locked"; "?" for a mix.
std::string TipState(Dialog* dialog, int i)
{
    const std::string n = std::to_string(i);
    // The checks go in order. The button's tag must match the index. A bought tip must show its
    // text and image with the button hidden. A "buy" tip must show its unlock label and unlock
    // sprite, have the button enabled and hide the locked sprite. Anything else must look locked
    // (button disabled, locked sprite shown, unlock sprite hidden) and is then told apart by its
    // label. Any mismatch gives "?".
    const bool bought = Shown(dialog, "LABEL_TEXT_TIP" + n) && Shown(dialog, "SPRITE_IMAGE" + n);
    auto* unlock = dynamic_cast<Button*>(dialog->FindChild("BUTTON_UNLOCK" + n, true));
    if (!unlock || unlock->GetTag() != i)
        return "?";
    if (bought)
        return unlock->IsVisible() ? "?" : "bought";
    if (Shown(dialog, "LABEL_UNLOCK_TIP" + n) && unlock->IsEnabled() && Shown(dialog, "SPRITE_UNLOCK" + n) &&
        !Shown(dialog, "SPRITE_LOCKED" + n))
        return "buy";
    if (unlock->IsEnabled() || Shown(dialog, "SPRITE_UNLOCK" + n) || !Shown(dialog, "SPRITE_LOCKED" + n))
        return "?";
    if (Shown(dialog, "LABEL_PREVIOUS_TIP" + n))
        return "previous";
    return Shown(dialog, "LABEL_LOCKED_TIP" + n) ? "locked" : "?";
}

std::vector<std::string> TipStates(Dialog* dialog, int count)
{
    std::vector<std::string> states;
    for (int i = 0; i < count; ++i)
        states.push_back(TipState(dialog, i));
    return states;
}

// Buying tips one after the other: what each tip shows and the balance
// after each purchase; the running balance counts the unbought tips before.
TEST_F(InGameFixture, TipsTable)
{
    using States = std::vector<std::string>;
    // Trace of "1 2 3 with 4". Tip 1 costs 2 and 4 - 1 = 3 covers it, so it shows "previous". Tip
    // 2 costs 3 but only 4 - 1 - 2 = 1 remains, so it shows "locked". Buying goes 4, then 3, then
    // 1, and tip 2 stays locked. "0x3" is read as 3. A missing price costs 0, and a negative price
    // takes nothing from the balance.
    const struct {
        const char* name;
        std::vector<const char*> prices;
        int balance;
        // Before any purchase, then after buying tip 0, 1, ... in turn.
        std::vector<States> states;
        std::vector<int> balances;
    } cases[] = {
        {"1 2 3 with 4", {"1", "2", "3"}, 4,
         {{"buy", "previous", "locked"}, {"bought", "buy", "locked"}, {"bought", "bought", "locked"}}, {4, 3, 1}},
        {"2 2 with 3", {"2", "2"}, 3, {{"buy", "locked"}, {"bought", "locked"}}, {3, 1}},
        {"hexadecimal", {"0x3"}, 3, {{"buy"}, {"bought"}}, {3, 0}},
        {"missing price is free", {"1", nullptr}, 1, {{"buy", "previous"}, {"bought", "buy"}, {"bought", "bought"}},
         {1, 0, 0}},
        {"negative price counts 0", {"-5"}, 2, {{"buy"}, {"bought"}}, {2, 2}},
        {"nothing affordable", {"3", "1"}, 2, {{"locked", "locked"}}, {2}},
    };
    for (const auto& c : cases) {
        std::vector<States> states;
        std::vector<int> balances;
        std::string balanceLine, header;
        // Stays -1 unless the step reaches the count of flies.
        int litOnLast = -1;
        Setup([&](apptest::TestApplication&) {
            OpenPuzzle();
            // Set after OpenPuzzle in the before hook, so the dialog opens with this balance.
            level->flies = c.balance;
        });
        Play({[&] {
            SetTips(c.prices);
            auto* tips = Open<DialogPuzzleHint>("DIALOG_PUZZLETIPS");
            ASSERT_TRUE(tips);
            const int count = static_cast<int>(c.prices.size());
            header = dynamic_cast<Label*>(tips->FindChild("PUZZLE_HEADER", true))->GetText();
            // The loop records the states and balance before each purchase. It stops when every
            // tip is bought or when tip i is not "buy", so it never clicks a locked tip.
            for (int i = 0;; ++i) {
                states.push_back(TipStates(tips, count));
                balances.push_back(level->flies);
                if (i >= count || TipState(tips, i) != "buy")
                    break;
                Click(tips->FindChild("BUTTON_UNLOCK" + std::to_string(i), true));
            }
            // No row is shown one past the last tip.
            EXPECT_FALSE(Shown(tips, "NODE_TIP" + std::to_string(count)));
            balanceLine = dynamic_cast<Label*>(tips->FindChild("LABEL_BALANCE", true))->GetText();
            litOnLast = 0;
            // Counts the last tip's five fly sprites that are visible on frame 1. Only the first
            // case checks this count.
            for (int j = 0; j < 5; ++j) {
                auto* fly = dynamic_cast<Sprite*>(tips->FindChild("SPRITE_FLY" + std::to_string(count - 1) +
                                                                  std::to_string(j), true));
                litOnLast += fly->IsVisible() && fly->GetFrame() == 1;
            }
        }});
        EXPECT_EQ(states, c.states) << c.name;
        EXPECT_EQ(balances, c.balances) << c.name;
        // Matches the balance recorded after the final purchase.
        EXPECT_EQ(balanceLine, "Fireflies: " + std::to_string(c.balances.back())) << c.name;
        // The puzzle's name as its text gives it, undecorated.
        EXPECT_EQ(header, "The gears") << c.name;
        if (std::string(c.name) == "1 2 3 with 4") {
            EXPECT_EQ(litOnLast, 1);
        }
    }
}

// Counts the events of one type.
struct EventCounter : iEventListener {
    int type = 0;
    int count = 0;
    // Adds 1 for each event of the chosen type and 0 for any other.
    void OnEvent(Event& event) override { count += event.GetType() == type; }
};

// A stale or forged buy button buys nothing: the tip bought already, the one
// before unbought, a price above the balance, a number out of range. Only a
// purchase tells the meter.
TEST_F(InGameFixture, UnlockChecksAgain)
{
    auto counter = std::make_shared<EventCounter>();
    counter->type = EVENT_FLIES_UPDATE;
    Setup([&](apptest::TestApplication&) {
        OpenPuzzle();
        level->flies = 1;
    });
    Play({[&] {
        SetTips({"1", "1"});
        auto* tips = Open<DialogPuzzleHint>("DIALOG_PUZZLETIPS");
        ASSERT_TRUE(tips);
        // The event manager is installed after the dialog opens, so only events from the OnUnlock
        // calls below reach the counter.
        EventManager::SetInstance(std::make_shared<EventManager>());
        EventManager::GetInstance()->SetReceiver(EventManager::kCursorManager, counter);
        // The node is not a Button; OnUnlock is given it directly, and only its tag varies.
        SmartPtr<GameNode> forged(new GameNode("BUTTON_UNLOCK"));
        const struct {
            int tag;
            bool buys;
            int balanceAfter;
        } clicks[] = {{1, false, 1}, {5, false, 1}, {-1, false, 1}, {0, true, 0}, {0, false, 0}, {1, false, 0}};
        for (const auto& click : clicks) {
            forged->SetTag(click.tag);
            const bool before = level->IsTipUnlocked(click.tag, "layoutPuzzle");
            tips->OnUnlock(forged.Get());
            // "Buys" means the tip is unlocked now and was not before the call.
            EXPECT_EQ(level->IsTipUnlocked(click.tag, "layoutPuzzle") && !before, click.buys) << click.tag;
            EXPECT_EQ(level->flies, click.balanceAfter) << click.tag;
        }
        EXPECT_FALSE(level->IsTipUnlocked(1, "layoutPuzzle"));
        EXPECT_EQ(TipStates(tips, 2), (std::vector<std::string>{"bought", "locked"}));
        EventManager::SetInstance(nullptr);
    }});
    EXPECT_EQ(counter->count, 1);
}

// Fireflies centred on their row by the price; lock marks centred for one or
// two tips, left for three.
TEST_F(InGameFixture, TipsRowLayout)
{
    // Lock marks sit 30 apart. One tip puts both marks at 300, two tips centre them at 285 and
    // 315, and three tips start them at 270.
    const struct {
        std::vector<const char*> prices;
        std::vector<float> locks;
    } cases[] = {
        {{"1"}, {300.0f, 300.0f}},
        {{"1", "2"}, {285.0f, 315.0f}},
        {{"1", "2", "4"}, {270.0f, 300.0f}},
    };
    for (const auto& c : cases) {
        std::vector<float> locks, flies;
        Setup([&](apptest::TestApplication&) { OpenPuzzle(); });
        Play({[&] {
            SetTips(c.prices);
            auto* tips = Open<DialogPuzzleHint>("DIALOG_PUZZLETIPS");
            ASSERT_TRUE(tips);
            for (const char* name : {"SPRITE_LOCK0", "SPRITE_LOCK1"})
                locks.push_back(tips->FindChild(name, true)->GetX());
            // Reads the first four fly sprites of the last tip's row.
            for (int j = 0; j < 4; ++j)
                flies.push_back(tips->FindChild("SPRITE_FLY" + std::to_string(c.prices.size() - 1) +
                                                    std::to_string(j), true)->GetX());
        }});
        // The positions are compared exactly, as whole pixel values.
        EXPECT_EQ(locks, c.locks) << c.prices.size();
        // The middle of five flies 22 apart from 426 is 470.
        const std::vector<std::vector<float>> rows = {
            {470.0f, 448.0f, 470.0f, 492.0f}, {459.0f, 481.0f, 470.0f, 492.0f}, {437.0f, 459.0f, 481.0f, 503.0f}};
        EXPECT_EQ(flies, rows[c.prices.size() - 1]) << c.prices.size();
    }
}

// Skipping with a tip unbought shows the notice and changes nothing; with
// every tip bought the puzzle is skipped.
TEST_F(InGameFixture, SkipNeedsEveryTip)
{
    Setup([&](apptest::TestApplication&) {
        OpenPuzzle();
        level->flies = 5;
    });
    bool skipped = true, tipsOpen = false;
    Steps steps = {[&] {
        SetTips({"1"});
        auto* tips = Open<DialogPuzzleHint>("DIALOG_PUZZLETIPS");
        ASSERT_TRUE(tips);
        // Tip 0 is still unbought, so the first skip only opens the notice: the balance stays at 5
        // and the tips window stays open.
        tips->OnSkip();
        EXPECT_TRUE(scene->FindDialog("TEXT_PUZZLESKIP_MESSAGE"));
        EXPECT_EQ(level->flies, 5);
        skipped = puzzle->IsSkipped();
        tipsOpen = scene->FindDialog("DIALOG_PUZZLETIPS") != nullptr;
        // Unlocked through the level without touching the balance, so the second skip finds every
        // tip bought.
        level->UnlockTip("layoutPuzzle", 0);
        tips->OnSkip();
    }};
    // The 20-step wait lets the tips window close before it is checked.
    Wait(steps, 20);
    steps.push_back([&] {
        EXPECT_TRUE(puzzle->IsSkipped());
        EXPECT_FALSE(scene->FindDialog("DIALOG_PUZZLETIPS"));
    });
    Play(steps);
    EXPECT_FALSE(skipped);
    EXPECT_TRUE(tipsOpen);
}

} // namespace
