// The story's floating messages and goal popup written letter by letter,
// the help-dialog queue with the player's hint lists, and the hint firefly's
// turns and flights.
#include "game/GameFixture.h"
#include "gui/GuiTestSupport.h"
#include "render/GLTestRenderer.h"

#include "engine/core/app/ClassRegistration.h"
#include "engine/core/base/Polygon.h"
#include "engine/core/base/UTF8String.h"
#include "engine/gui/Button.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/LabelLetters.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"
#include "support/TestFiles.h"
#include "engine/scene/ModifierRotation.h"
#include "game/Event.h"
#include "game/Game.h"
#include "game/HintFirefly.h"
#include "game/HintManager.h"
#include "game/TarnwoodPlayer.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace Ov2;
using test::GameFixture;

namespace {

// Letters 10 pixels apart, lines 20 pixels apart.
std::shared_ptr<BitmapFont> LetterFont()
{
    return test::FontFromXml("<Node id=\"font\" spacewidth=\"10\" lineheight=\"20\"><Vector id=\"chars\">" +
                             test::MonoGlyphs("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") +
                             "</Vector><Vector id=\"layers\"/></Node>");
}

// A game with one level whose current layout records its text callbacks.
class MessageFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        // If the base setup fails, ASSERT_NO_FATAL_FAILURE returns from SetUp here, so nothing
        // below runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(renderer);
        GuiServices::Get().renderer = renderer;
        // The message view is expected to hang its root under this NODE_FLOATERS node; the first
        // message test checks that the view root's parent is exactly this node.
        floaters = new GameNode("NODE_FLOATERS");
        GameNode::AddChild(floaters, gameScene.Get());
        ViewManager::SetInstance(std::make_shared<ViewManager>());
        // The game gets empty weak pointers for its data manager and properties, so everything it
        // needs comes from the fixture's services and constants.
        Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
        Game::LevelList().PushBack(std::make_shared<LevelData>());
        // Index 0 is the single LevelData pushed just before; the level's models and layouts are
        // reached through Game::GetCurrentLevel afterwards.
        Game::GetInstance()->CreateLevel(0);
        level = Game::GetCurrentLevel();
        AddLayoutData("room", {});
        // Each callback appends an entry such as "start KEY KIND" to the global Lua table log;
        // Log() reads and empties that table, so a test sees only entries added since its last
        // call.
        room = MakeLayout("room", "log = {} "
                                  "function L:onMessageStart(key, kind) log[#log + 1] = 'start ' .. key .. ' ' .. kind end "
                                  "function L:onMessageFinish(key, kind) log[#log + 1] = 'finish ' .. key .. ' ' .. kind end "
                                  "function L:onMessageAbort(key, kind) log[#log + 1] = 'abort ' .. key .. ' ' .. kind end "
                                  "function L:onHelpQueued() log[#log + 1] = 'queued' end");
        level->layouts.Add("room", SmartPtr<Layout>(room));
        room->SetSuspended(false);
        // Message timing constants, read by the code under test through the fixture's constants
        // map: sweep speed, hold time in ms, the scale range and the scale time.
        constants["GAMEMESSAGE_SIN_SPEEDX"] = "200";
        constants["GAMEMESSAGE_TIMER"] = "1000";
        constants["GAMEMESSAGE_SCALE_MAX"] = "2";
        constants["GAMEMESSAGE_SCALE_MIN"] = "1";
        constants["GAMEMESSAGE_SCALE_TIME"] = "100";
        GameServices& services = GameServices::Get();
        // The previous factory is kept so that every blueprint not handled below still gets built
        // the usual way.
        const auto make = services.createObject;
        services.createObject = [this, make](const std::string& blueprint) -> SmartPtr<GameNode> {
            // A floating message is a bare root with the letter label directly under it.
            if (blueprint == "DEFAULT_GAMEMESSAGE")
                return Panel(nullptr);
            // The goal popup is root, then BACKGROUND (300 by 80), with the close button and the
            // letter label both under the background; Panel's own returned root is not used here.
            if (blueprint == "DEFAULT_GOALMESSAGE") {
                SmartPtr<GameNode> root(new Sprite());
                Sprite* background = new Sprite(0, 0, 300, 80);
                background->SetName("BACKGROUND");
                GameNode::AddChild(background, root.Get());
                Button* close = new Button();
                close->SetName("BUTTON_GOAL_CLOSE");
                GameNode::AddChild(close, background);
                Panel(background);
                return root;
            }
            return make(blueprint);
        };
        // Returns a copy of the goals member at the moment of the call, so a test can change goals
        // between events and the next event sees the new list.
        services.getGoals = [this] { return goals; };
        services.onGoalButtonClicked = [this] { journal.push_back("goal button"); };
    }

    // The singletons and the global level list are reset before the base teardown, so no Game,
    // view manager or renderer carries over into the next test.
    void TearDown() override
    {
        Game::SetInstance(nullptr);
        ViewManager::SetInstance(nullptr);
        Game::LevelList().Clear();
        // Assigning a default-built GuiServices drops the renderer set in SetUp.
        GuiServices::Get() = GuiServices();
        GameFixture::TearDown();
    }

    // A root with the letter label, or the label alone below parent.
    SmartPtr<GameNode> Panel(GameNode* parent)
    {
        // With a parent, the label goes under it and the returned root stays empty; without one,
        // the label sits under the returned root.
        SmartPtr<GameNode> root(new Sprite());
        auto* label = new LabelLetters();
        label->SetName("LABEL_TEXT");
        label->SetFont(LetterFont());
        GameNode::AddChild(label, parent ? parent : root.Get());
        return root;
    }

    std::vector<std::string> Log()
    {
        // The Lua chunk joins the entries with '|' and resets log in the same call, so each entry
        // is read only once.
        const std::string joined = state->DoString("local t = table.concat(log, '|') log = {} return t").ToString();
        std::vector<std::string> entries;
        size_t start = 0;
        // An empty string gives an empty vector rather than one empty entry; otherwise "a|b"
        // splits into "a" and "b", and a trailing bar gives a final empty entry because start may
        // equal the size.
        while (!joined.empty() && start <= joined.size()) {
            const size_t bar = joined.find('|', start);
            entries.push_back(joined.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        return entries;
    }

    // The model hears the event before its view, in the same order the level uses, which a later
    // test checks.
    void Message(int type, const std::string& key, GameMessage& model)
    {
        Event event(type, {{"message", key}});
        model.OnEvent(event);
        model.GetView()->OnEvent(event);
    }

    void Goal(int type, const std::string& goal)
    {
        Event event(type, {{"goal", goal}});
        // Goal events always go to the current level's goal model, so no model is passed in.
        GoalMessage& model = *level->GetGoalMessage();
        model.OnEvent(event);
        model.GetView()->OnEvent(event);
    }

    // The time (from the show) at which each letter first shows, stepping by 10 ms.
    std::vector<int> RevealTimes(GameMessageView& view, int limit)
    {
        // One slot per letter, holding -1 until that letter is first seen visible.
        std::vector<int> times(static_cast<size_t>(view.GetLabel()->GetLetters().Size()), -1);
        for (int t = 0; t <= limit; t += 10) {
            // The check at t = 0 runs before any step, so a letter visible right at the show is
            // recorded as 0.
            if (t > 0)
                view.Step(10);
            for (size_t i = 0; i < times.size(); ++i)
                if (times[i] < 0 && view.GetLabel()->GetLetters()[int32_t(i)]->IsVisible())
                    times[i] = t;
        }
        return times;
    }

    std::shared_ptr<RendererOpenGL> renderer;
    GameNode* floaters = nullptr;
    Level* level = nullptr;
    Layout* room = nullptr;
    std::vector<GoalInfo> goals;
};

} // namespace

TEST(GMTest, TypeFollowsTheKeysMarkers)
{
    // The table fixes how a key's markers choose its type. Plain GOAL_ gives 0; _LOCKED,
    // _THOUGHTS, MESSAGE_ and LAYOUTHINT_ give 1, even on goal keys. A leading X, a bare word and
    // the empty key give -1.
    const struct {
        const char* key;
        int type;
    } cases[] = {
        {"GOAL_DOOR", 0},
        {"GOAL_DOOR_LOCKED", 1},
        {"GOAL_DOOR_THOUGHTS", 1},
        {"MESSAGE_INVENTORYOBJECT_INCOMPLETE", 1},
        {"LAYOUTHINT_PUZZLE", 1},
        {"XMESSAGE_A", -1},
        {"XLAYOUTHINT_A", -1},
        {"XGOAL_A", -1},
        {"DOOR", -1},
        {"DOOR_LOCKED", 1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const GM record(c.key);
        EXPECT_EQ(record.type, c.type) << c.key;
        EXPECT_EQ(record.key, c.key);
        // Every key, including the empty one, gets its text id by prefixing TEXT_, whatever its
        // type.
        EXPECT_EQ(record.textId, std::string("TEXT_") + c.key);
    }
}

TEST_F(MessageFixture, TheSweepWritesALetterEvery50MsAndJoinsTheLines)
{
    GameMessage& model = *level->GetGameMessage();
    model.CreateView();
    GameMessageView& view = *model.GetView();
    ASSERT_TRUE(view.GetLabel());
    EXPECT_EQ(view.GetRoot()->GetParent(), floaters);
    texts["TEXT_MESSAGE_A"] = "abc\nde";
    Message(EVENT_MESSAGE_NEW, "MESSAGE_A", model);
    // Kind 0 is the floating-message kind; goal popups report kind 1 in the later tests.
    EXPECT_EQ(Log(), (std::vector<std::string>{"start MESSAGE_A 0"}));
    EXPECT_EQ(view.GetPhase(), 0);

    LabelLetters& label = *view.GetLabel();
    ASSERT_EQ(label.GetLetters().Size(), 5);
    const auto& lines = label.GetLines().lines;
    ASSERT_EQ(lines.size(), 2u);
    // The first line's letters are checked to sit 10 px apart, the font's space width.
    const float x0 = label.GetLetters()[0]->GetX();
    for (int i = 1; i < 3; ++i)
        EXPECT_FLOAT_EQ(label.GetLetters()[i]->GetX() - x0, 10.0f * i);
    // The second line runs on from the first: (width 1 + width 2) / 2 later.
    const float join = (lines[0].width + lines[1].width) / 2.0f;
    std::vector<int> expected = {0, 50, 100};
    for (int i = 3; i < 5; ++i)
        expected.push_back(
            int(std::ceil((label.GetLetters()[i]->GetX() + join - x0) / 0.2f / 10.0f - 1e-4f)) * 10);
    // This checks that the second line is written after the whole first line, not in parallel with
    // it.
    EXPECT_GT(expected[3], 100);
    EXPECT_EQ(RevealTimes(view, 600), expected);

    // Written: the layout hears it finished, the hold runs, then the fade.
    EXPECT_EQ(Log(), (std::vector<std::string>{"finish MESSAGE_A 0"}));
    // A positive phase after writing is the hold; 110 steps of 10 ms cover the 1000 ms timer and
    // leave room for the fade to reach -1.
    EXPECT_GT(view.GetPhase(), 0);
    for (int i = 0; i < 110 && view.GetPhase() != -1; ++i)
        view.Step(10);
    EXPECT_EQ(view.GetPhase(), -1);
    // The fade is driven by the scene frames, so a few frames are needed before the label is
    // reported hidden.
    Frames(5);
    EXPECT_FALSE(label.IsVisible());
}

TEST_F(MessageFixture, AMessageWithoutLettersFinishesAtOnce)
{
    GameMessage& model = *level->GetGameMessage();
    model.CreateView();
    GameMessageView& view = *model.GetView();
    texts["TEXT_MESSAGE_BLANK"] = "   ";
    Message(EVENT_MESSAGE_NEW, "MESSAGE_BLANK", model);
    // A text of spaces has no letters to sweep, so start and finish arrive together and the view
    // is already done.
    EXPECT_EQ(Log(), (std::vector<std::string>{"start MESSAGE_BLANK 0", "finish MESSAGE_BLANK 0"}));
    EXPECT_EQ(view.GetPhase(), -1);

    // An empty message changes nothing in the queue; the view shows the
    // current record again.
    Message(EVENT_MESSAGE_NEW, "", model);
    EXPECT_EQ(model.queue.Size(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"start MESSAGE_BLANK 0", "finish MESSAGE_BLANK 0"}));

    // A missing lock text falls back to the general one; a replaced message
    // is finished for the scripts first; a clear aborts with the last key.
    texts["TEXT_GOAL_35_LOCKED"] = "locked";
    // No TEXT_DOOR_LOCKED is set, so the label showing "locked" comes from the TEXT_GOAL_35_LOCKED
    // text set just above.
    Message(EVENT_MESSAGE_NEW, "DOOR_LOCKED", model);
    EXPECT_EQ(std::string(view.GetLabel()->GetText()), "locked");
    Message(EVENT_MESSAGE_NEW, "MESSAGE_BLANK", model);
    // The clear reports an abort for the last key shown; the later checks show the three records
    // stay in the queue afterwards.
    Message(EVENT_MESSAGE_CLEAR, "", model);
    EXPECT_EQ(Log(), (std::vector<std::string>{"start DOOR_LOCKED 0", "finish DOOR_LOCKED 0", "start MESSAGE_BLANK 0",
                                               "finish MESSAGE_BLANK 0", "abort MESSAGE_BLANK 0"}));
    EXPECT_EQ(model.queue.Size(), 3);
    EXPECT_EQ(model.queue[0].key, "MESSAGE_BLANK");
}

TEST_F(MessageFixture, WithoutHoldTimeAMessageFinishesOnceAndFades)
{
    // With a zero hold time, ten 50 ms steps must still give exactly one finish and end at phase
    // -1.
    constants["GAMEMESSAGE_TIMER"] = "0";
    GameMessage& model = *level->GetGameMessage();
    model.CreateView();
    GameMessageView& view = *model.GetView();
    texts["TEXT_MESSAGE_A"] = "ab";
    Message(EVENT_MESSAGE_NEW, "MESSAGE_A", model);
    for (int i = 0; i < 10; ++i)
        view.Step(50);
    EXPECT_EQ(Log(), (std::vector<std::string>{"start MESSAGE_A 0", "finish MESSAGE_A 0"}));
    EXPECT_EQ(view.GetPhase(), -1);
}

// Every thought, message and lock text of the demo story, with the demo's
// constants, stays whole (the label and each letter fully drawn) long enough
// for a slow reader: 70 ms a character, about 14 characters a second, the
// pace subtitles are timed for young readers, and never less than 4 s. The
// time counts from the last letter drawn whole: what is read while the text
// writes itself is not counted.
TEST_F(MessageFixture, EveryMessageOfTheDemoStoryStaysWholeLongEnoughToRead)
{
    std::map<std::string, std::string> demoTexts;
    for (const char* file : {"properties/story.xml", "properties/story_texts.xml"}) {
        PropertyStore store;
        // The demo files are loaded from the working directory; a failure names the file.
        ASSERT_TRUE(store.LoadFile(file, 1)) << file;
        for (const PropertyPtr& child : store.GetChildren()) {
            auto value = std::dynamic_pointer_cast<PropertyValue>(child);
            if (!value)
                continue;
            // rfind(prefix, 0) == 0 is a prefix test: GAMEMESSAGE_ entries become constants, TEXT_
            // entries become the texts to check.
            if (value->GetId().rfind("GAMEMESSAGE_", 0) == 0)
                constants[value->GetId()] = value->GetString();
            else if (value->GetId().rfind("TEXT_", 0) == 0)
                demoTexts[value->GetId()] = value->GetString();
        }
    }
    texts = demoTexts;
    GameMessage& model = *level->GetGameMessage();
    model.CreateView();
    GameMessageView& view = *model.GetView();
    LabelLetters& label = *view.GetLabel();
    // Whole means the label and every letter are visible at full alpha; an empty label never
    // counts as whole.
    const auto whole = [&label] {
        if (!label.IsVisible() || label.GetAlpha() < 1.0f || label.GetLetters().IsEmpty())
            return false;
        for (const SmartPtr<Sprite>& letter : label.GetLetters())
            if (!letter->IsVisible() || letter->GetAlpha() < 1.0f)
                return false;
        return true;
    };
    int checked = 0;
    for (const auto& text : demoTexts) {
        // substr(5) strips "TEXT_" to get the message key, and only keys of type 1 are shown.
        const std::string key = text.first.substr(5);
        if (GM::TypeOf(key) != 1)
            continue;
        SCOPED_TRACE(key);
        Message(EVENT_MESSAGE_NEW, key, model);
        int from = -1, to = -1;
        // Steps the view and the scene together in 10 ms steps for up to 60 s. from is the first
        // whole time and to is the first time after that when the text is no longer whole.
        for (int t = 10; t <= 60000 && to < 0; t += 10) {
            view.Step(10);
            Frame(10);
            if (whole()) {
                if (from < 0)
                    from = t;
            } else if (from >= 0) {
                to = t;
            }
        }
        ASSERT_GE(from, 0) << "never whole";
        ASSERT_GE(to, 0) << "never gone";
        // Length counts UTF-8 characters, not bytes. A 100-character text needs 7000 ms, while
        // anything up to 57 characters needs the 4000 ms floor.
        const int reading = std::max(4000, 70 * UTF8String(text.second).Length());
        EXPECT_GE(to - from, reading) << text.second;
        ++checked;
    }
    // At least ten texts must be checked, so an empty or unreadable demo file cannot pass.
    EXPECT_GE(checked, 10);
}

TEST_F(MessageFixture, TheGoalPopupWritesTheLatestStartedGoalInCapitals)
{
    GoalMessage& model = *level->GetGoalMessage();
    model.CreateView();
    auto& view = static_cast<GoalMessageView&>(*model.GetView());
    ASSERT_TRUE(view.GetBackground());
    // The popup's background starts hidden until a goal panel is shown.
    EXPECT_FALSE(view.GetBackground()->IsVisible());
    texts["TEXT_GOAL_a"] = "find the key";
    texts["TEXT_GOAL_b"] = "open the door";
    texts["TEXT_GOAL_c"] = "never";
    goals = {{"GOAL_a", 4, true, false, true},
             {"GOAL_b", 7, true, false, true},
             {"GOAL_c", 9, true, false, false},
             {"GOAL_d", 12, true, true, true}};
    Goal(EVENT_GOAL_NEW, "GOAL_b");
    EXPECT_EQ(view.GetGoalKey(), "GOAL_b");
    // The label shows the goal's text turned to capitals.
    EXPECT_EQ(std::string(view.GetLabel()->GetText()), "OPEN THE DOOR");
    EXPECT_EQ(Log(), (std::vector<std::string>{"start GOAL_b 1"}));
    // Stepping stops as soon as the goal is no longer showing; 100 steps of 50 ms bound the loop.
    for (int i = 0; i < 100 && view.IsGoalShowing(); ++i)
        view.Step(50);
    EXPECT_EQ(Log(), (std::vector<std::string>{"finish GOAL_b 1"}));

    // A goal that finished meanwhile changes nothing.
    goals[0].finished = true;
    // With goals[0] marked finished, a new event for GOAL_d leaves GOAL_b as the shown key.
    Goal(EVENT_GOAL_NEW, "GOAL_d");
    EXPECT_EQ(view.GetGoalKey(), "GOAL_b");
    // The last running goal achieved: the text goes.
    goals[1].finished = true;
    // When the shown goal is finished and achieved, the label is emptied and current becomes -1.
    Goal(EVENT_GOAL_ACHIEVED, "GOAL_b");
    EXPECT_EQ(view.GetLabel()->GetLetters().Size(), 0);
    EXPECT_EQ(model.current, -1);
    Goal(EVENT_GOAL_CLEAR, "");
    // The clear aborts with an empty key, so the entry has two spaces between the words.
    EXPECT_EQ(Log(), (std::vector<std::string>{"abort  1"}));

    // The panel opens, and closes fading from where it is.
    Goal(EVENT_GOAL_SHOW, "");
    // The show and hide run on scene frames of 100 ms, and the hide fades from wherever the
    // opening got to.
    Frames(2, 100);
    EXPECT_TRUE(view.GetBackground()->IsVisible());
    Goal(EVENT_GOAL_HIDE, "");
    Frames(5, 100);
    EXPECT_FALSE(view.GetBackground()->IsVisible());
}

TEST_F(MessageFixture, AnEmptyGoalTextFinishesAtOnce)
{
    GoalMessage& model = *level->GetGoalMessage();
    model.CreateView();
    auto& view = static_cast<GoalMessageView&>(*model.GetView());
    texts["TEXT_GOAL_a"] = " ";
    goals = {{"GOAL_a", 1, true, false, true}};
    // EVENT_GOAL_PLAY carries no goal key; the started goal comes from the goals list, and its
    // blank text finishes at once.
    Goal(EVENT_GOAL_PLAY, "");
    EXPECT_FALSE(view.IsGoalShowing());
    EXPECT_EQ(Log(), (std::vector<std::string>{"start GOAL_a 1", "finish GOAL_a 1"}));
}

// ---------------------------------------------------------------------------
// The help-dialog queue

namespace {

// Global because the dialog objects are built by the object factory, which cannot capture the
// fixture; while it is null, Note drops every entry.
std::vector<std::string>* g_HintJournal = nullptr;

// The hint dialog as the hint manager sees it; made by the data as "StandInHint".
class StandInHintDialog : public Dialog, public iHintDialog
{
public:
    void SetHintIndex(int index) override { Note("index " + std::to_string(index)); }
    void SetText(const std::string& text) override { Note("text " + text); }
    void SetOnlyOnce(bool onlyOnce) override { Note(onlyOnce ? "only once" : "again"); }
    void SetPosition(float x, float y) override
    {
        Note("at " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void OnOk() override { Note("ok"); }
    static void Note(const std::string& entry)
    {
        if (g_HintJournal)
            g_HintJournal->push_back(entry);
    }
};

class HintFixture : public MessageFixture
{
protected:
    void SetUp() override
    {
        // The message fixture is built first, so the level, the room layout and the message
        // services exist before the hint services are added.
        ASSERT_NO_FATAL_FAILURE(MessageFixture::SetUp());
        g_HintJournal = &journal;
        player = std::make_shared<TarnwoodPlayer>("p");
        const std::string file = test::TempPath("hint-dialogs.xml");
        // A data file whose only dialog node, DIALOG_HINT, has the class name registered just
        // below.
        test::WriteText(file, "<data><Node id=\"dialogs\"><StandInHint id=\"DIALOG_HINT\"/></Node></data>");
        factory = std::make_shared<ObjectFactory>();
        factory->RegisterFactory("StandInHint", std::make_shared<SetupNodeFactory<StandInHintDialog>>());
        data = std::make_shared<DataManager>(factory);
        data->GetFiles().PushBack(file);
        data->Load();
        manager = std::make_shared<SceneManager>(data, factory, gameScene.Get(), tree, state);
        scene = SmartPtr<Scene>(new Scene(manager));
        GameNode::AddChild(scene.Get(), gameScene.Get());
        // The scene gets its own NODE_FLOATERS child.
        GameNode::AddChild(new GameNode("NODE_FLOATERS"), scene.Get());
        auto hints = std::make_shared<PropertyVector>("HINT_NODES");
        // Three hint nodes whose text is "hint 0" to "hint 2"; the index passed to the hint
        // manager selects one of them.
        for (int i = 0; i < 3; ++i)
            hints->AddNode("", "Node")->AddValue(PropertyValue::FromString("text", "hint " + std::to_string(i), true));
        GameServices& services = GameServices::Get();
        services.getGameScene = [this] { return scene.Get(); };
        // Both lambdas capture this and read the member on each call, so replacing player or
        // resetting it changes what the hint manager sees.
        services.getCurrentPlayer = [this] { return player; };
        services.getCurrentScene = [this] { return scene.Get(); };
        services.getPropertyList = [hints](const std::string& key) {
            return key == "HINT_NODES" ? hints : nullptr;
        };
        // Each dialog creation is logged as "create NAME" before the scene builds it.
        services.createDialog = [this](const std::string& name) {
            journal.push_back("create " + name);
            return SmartPtr<GameNode>(scene->createDialog(name));
        };
        // The hint manager is created last, after every service it calls has been set.
        HintManager::CreateInstance();
        hints_ = HintManager::GetInstance();
    }
    void TearDown() override
    {
        // The manager goes before the journal pointer and the scene, so nothing it owns records
        // into a dead journal or refers to a released scene.
        HintManager::DestroyInstance();
        hints_.reset();
        g_HintJournal = nullptr;
        scene = SmartPtr<Scene>();
        manager.reset();
        data.reset();
        MessageFixture::TearDown();
    }

    std::shared_ptr<TarnwoodPlayer> player;
    std::shared_ptr<ObjectFactory> factory;
    std::shared_ptr<DataManager> data;
    std::shared_ptr<SceneManager> manager;
    SmartPtr<Scene> scene;
    std::shared_ptr<HintManager> hints_;
};

} // namespace

TEST_F(HintFixture, QueueRulesFollowThePlayersLists)
{
    // Each row sets up the player's lists, queues hint 1 through the Lua-table entry point and
    // states how long the queue is afterwards and whether hint 1 is now recorded as seen.
    const struct Case {
        const char* what;
        bool showHints;
        int seen; // already in the never-show list, or -1
        int queueFirst; // queued before, or -1
        bool onlyonce;
        int queued;    // entries afterwards
        bool recorded; // the index now counts as seen
    } cases[] = {
        {"new hint", true, -1, -1, true, 1, false},
        {"twice", true, -1, 1, true, 1, false},
        {"seen hint", true, 1, -1, true, 0, true},
        {"hints off, one-time", false, -1, -1, true, 0, true},
        {"hints off, repeatable", false, -1, -1, false, 0, false},
    };
    for (const Case& c : cases) {
        hints_->ClearQueue();
        // A fresh player per row keeps one row's never-show list from affecting the next.
        player = std::make_shared<TarnwoodPlayer>("p");
        // Hints are on while the earlier entry and the seen mark are set up; the row's own setting
        // applies only to the queueing under test.
        player->m_ShowHints = true;
        if (c.queueFirst >= 0)
            hints_->QueueHelpDialog(c.queueFirst, -1, -1);
        if (c.seen >= 0)
            player->AddNeverShowHint(c.seen);
        player->m_ShowHints = c.showHints;
        // The arguments are built as a Lua global, then passed to QueueHelpDialogExt as its value.
        state->DoString(std::string("queueArgs = {hintIdx = 1, onlyonce = ") + (c.onlyonce ? "true" : "false") + "}");
        hints_->QueueHelpDialogExt(state->Global("queueArgs").Value());
        EXPECT_EQ(hints_->GetQueue().Size(), c.queued) << c.what;
        EXPECT_EQ(!player->IsHintNew(1), c.recorded) << c.what;
    }
    // A one-time hint recorded while hints were off stays away afterwards.
    hints_->ClearQueue();
    player->m_ShowHints = false;
    hints_->QueueHelpDialog(2, -1, -1);
    player->m_ShowHints = true;
    hints_->QueueHelpDialog(2, -1, -1);
    EXPECT_EQ(hints_->GetQueue().Size(), 0);
    // Without a player nothing is queued.
    player.reset();
    // The same call with no player gives an empty queue.
    hints_->QueueHelpDialog(0, -1, -1);
    EXPECT_EQ(hints_->GetQueue().Size(), 0);
}

TEST_F(HintFixture, TheQueueWaitsForCalmAndHonoursDelayAndErase)
{
    // Drains entries left from setup, so the next check sees only the queued callback.
    Log();
    hints_->QueueHelpDialog(0, 10, 20);
    EXPECT_EQ(Log(), (std::vector<std::string>{"queued"}));
    // Arrow 24 is attached to entry 0, the entry just queued, at 50, 60.
    HelpArrow arrow;
    arrow.index = 24;
    arrow.x = 50;
    arrow.y = 60;
    hints_->QueueHelpArrow(arrow, 0);
    // held drives both delay functions. args1's erase function returns the string 'yes', not a
    // boolean, while args2's returns true.
    state->DoString("held = true "
                    "delay = function() return held end "
                    "erase = function() return 'yes' end "
                    "args1 = {hintIdx = 1, delayFunction = delay, eraseFunction = erase} "
                    "args2 = {hintIdx = 2, x = 5, delayFunction = delay, eraseFunction = function() return true end}");

    // A busy game holds the queue.
    cutscene = true;
    EXPECT_FALSE(hints_->Update());
    cutscene = false;
    EXPECT_TRUE(hints_->Update());
    // Showing entry 0 builds the dialog, then sets its index, text, once-only flag and the
    // position given when it was queued.
    EXPECT_EQ(Take(), (std::vector<std::string>{"create DIALOG_HINT", "index 0", "text hint 0", "only once",
                                                "at 10 20"}));
    // The arrow is found in the game scene as HINT_ARROW_ followed by its index.
    GameNode* shownArrow = gameScene->FindChild("HINT_ARROW_24", true);
    ASSERT_TRUE(shownArrow);
    // An arrow for a hint already on screen is not attached.
    arrow.index = 25;
    hints_->QueueHelpArrow(arrow, 0);
    // Entry 0 is already shown, so arrow 25 is not added to it.
    EXPECT_EQ(hints_->GetQueue()[0].arrows.Size(), 1);

    // The open dialog holds the queue; a goal shown confirms it.
    hints_->QueueHelpDialogExt(state->Global("args1").Value());
    hints_->QueueHelpDialogExt(state->Global("args2").Value());
    // The open dialog keeps the two new entries waiting.
    EXPECT_FALSE(hints_->Update());
    Event show(EVENT_GOAL_SHOW, {});
    // A goal-show event is answered by confirming the open dialog, which the journal records as
    // "ok".
    hints_->OnEvent(show);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ok"}));
    hints_->HideHintArrows(0);
    EXPECT_FALSE(shownArrow->IsVisible());
    // The dialog is removed by hand, so the next Update finds no dialog open.
    scene->RemoveDialog(scene->FindDialog("DIALOG_HINT"));

    // A waiting entry (the erase answer is no boolean) holds the later ones.
    EXPECT_TRUE(hints_->Update());
    EXPECT_TRUE(hints_->Update());
    EXPECT_FALSE(hints_->GetQueue()[1].shown);
    EXPECT_TRUE(Take().empty());
    // Released: shown; then both functions true: dropped unseen.
    state->DoString("held = false");
    EXPECT_TRUE(hints_->Update());
    EXPECT_EQ(Take().front(), "create DIALOG_HINT");
    scene->RemoveDialog(scene->FindDialog("DIALOG_HINT"));
    // With held true again, entry 2, whose delay and erase both return true, is marked shown
    // without a dialog.
    state->DoString("held = true");
    EXPECT_TRUE(hints_->Update());
    EXPECT_TRUE(hints_->GetQueue()[2].shown);
    EXPECT_TRUE(Take().empty());
    // Nothing is left to handle, so Update returns false.
    EXPECT_FALSE(hints_->Update());
}

// ---------------------------------------------------------------------------
// The firefly

namespace {

class FireflyFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        // Each firefly state gets a 4-frame, 20 by 20 image under the scenegame:HINT_BUG_ name.
        for (const char* name : {"IDLE", "SHAKE", "MOVEMENT", "FLYING", "FLYING_TO_LIGHT", "FLYING_LIGHT", "SHADOW"})
            images[std::string("scenegame:HINT_BUG_") + name] = test::MakeFrames(4, 20, 20);
        // Sounds are only logged, and each play reports success.
        GameServices::Get().playSound = [this](const std::string& id) { journal.push_back("sound " + id);
            return true;
        };
        // The firefly sits under its own holder, so a test can watch the flight suspend and
        // release that holder.
        holder = new GameNode();
        GameNode::AddChild(holder, gameScene.Get());
        firefly = new HintFirefly();
        GameNode::AddChild(firefly, holder);
    }

    GameNode* holder = nullptr;
    HintFirefly* firefly = nullptr;
};

} // namespace

TEST_F(FireflyFixture, TurnsTakeTheShortWayOnlyOneWay)
{
    const float pi = 3.14159265f;
    // 0 means up (negative dy), pi/2 means right and pi means down, which matches atan2(dx, -dy).
    EXPECT_FLOAT_EQ(HintFirefly::FlightAngle(10.0f, 0.0f), pi / 2.0f);
    EXPECT_FLOAT_EQ(HintFirefly::FlightAngle(-10.0f, 0.0f), -pi / 2.0f);
    EXPECT_FLOAT_EQ(HintFirefly::FlightAngle(0.0f, -10.0f), 0.0f);
    EXPECT_FLOAT_EQ(HintFirefly::FlightAngle(0.0f, 10.0f), pi);

    const struct {
        float rotation, dx, dy;
        int ms;
        float end;
    } cases[] = {
        // Toward -1.0 rad from 4.5: 5.5 rad, not wrapped.
        {4.5f, std::tan(-1.0f), -1.0f, 875, -1.0f},
        // Toward 4.5 rad from -1.0: 4.5 - 2 pi.
        {-1.0f, std::tan(pi - 4.5f), 1.0f, 125, 4.5f - 2.0f * pi},
        {0.0f, 0.0f, -5.0f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        firefly->GetBody()->SetRotation(c.rotation);
        int ms = -1;
        // ms is an out parameter; when it is 0 no turn modifier is returned, as in the third row.
        std::shared_ptr<ModifierRotation> turn = firefly->CreateTurn(c.dx, c.dy, ms);
        EXPECT_EQ(ms, c.ms) << c.rotation;
        EXPECT_EQ(turn != nullptr, c.ms > 0) << c.rotation;
        if (!turn)
            continue;
        scene->AddChild(turn);
        // Three extra 10 ms frames give the turn room to settle on its end angle.
        Frames(c.ms / 10 + 3, 10);
        EXPECT_NEAR(firefly->GetBody()->GetRotation(), c.end, 1e-3) << c.rotation;
    }
}

TEST_F(FireflyFixture, AFlightWithoutFireLoopsStillComesBack)
{
    const std::shared_ptr<PolygonF> path = HintFirefly::FireLoopPoints(100.0f, 50.0f, 10.0f, 20.0f, 0);
    // Zero fire loops still give two points, both at the start point, so the path starts and ends
    // there.
    ASSERT_EQ(path->GetPointCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ((*path)[i].x, 100.0f);
        EXPECT_FLOAT_EQ((*path)[i].y, 50.0f);
    }
    // Two loops give ten points.
    EXPECT_EQ(HintFirefly::FireLoopPoints(0, 0, 1, 1, 2)->GetPointCount(), 10);

    // With min and max equal, the idle countdown after Reset is exactly 500.
    constants["FIREFLY_IDLE_TIME_MIN"] = "500";
    constants["FIREFLY_IDLE_TIME_MAX"] = "500";
    firefly->SetArea(800, 600, 100, 100);
    firefly->Reset();
    EXPECT_EQ(firefly->GetIdleCountdown(), 500);
    EXPECT_FLOAT_EQ(firefly->GetX(), 820.0f);
    // The holder is suspended before the flight, and after landing it is expected to be running
    // again.
    holder->SetSuspended(true);
    Take();
    firefly->SetPosition(100, 100);
    // Starting the flight plays FIREFLY_FLYING once and hides the shadow.
    firefly->FlyTo(200, 100, 40, 40);
    EXPECT_EQ(firefly->GetState(), FIREFLY_FLYING);
    EXPECT_TRUE(firefly->IsFlying());
    EXPECT_FALSE(firefly->GetShadow()->IsVisible());
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound FIREFLY_FLYING"}));
    // The turn right (250 ms) and the light's 100 ms, then nothing more.
    for (int i = 0; i < 60 && firefly->IsFlying(); ++i)
        Frame(10);
    EXPECT_FALSE(firefly->IsFlying());
    EXPECT_EQ(firefly->GetState(), FIREFLY_IDLE);
    EXPECT_FALSE(holder->IsSuspended());
    // After the flight the firefly is back at x = 820, the place Reset gave it, and idle with its
    // shadow shown.
    EXPECT_FLOAT_EQ(firefly->GetX(), 820.0f);
    EXPECT_TRUE(firefly->GetShadow()->IsVisible());
}

// ---------------------------------------------------------------------------
// The demo data of these classes

TEST_F(GameFixture, TheDemoDataHoldsTheMessagesHintsAndFirefly)
{
    auto factory = std::make_shared<ObjectFactory>();
    auto tables = std::make_shared<BasicProperties>();
    std::shared_ptr<DataManager> data;
    // The lambda captures data by reference, so it returns the manager assigned a few lines below,
    // not the empty pointer it holds now.
    RegisterEngineClasses(factory, [&data] { return data; }, {});
    BasicProperties::RegisterTypes(*factory, tables);
    // The object factory is a global service, so it is reset at the end of the test.
    SceneServices::Get().objectFactory = factory;
    data = std::make_shared<DataManager>(factory);
    data->GetFiles().PushBack("properties/story.xml");
    data->Load();

    SmartPtr<GameNode> message = data->CreateObject("DEFAULT_GAMEMESSAGE");
    ASSERT_TRUE(message);
    EXPECT_TRUE(dynamic_cast<LabelLetters*>(message->FindChild("LABEL_TEXT", true)));
    SmartPtr<GameNode> goal = data->CreateObject("DEFAULT_GOALMESSAGE");
    ASSERT_TRUE(goal);
    GameNode* background = goal->FindChild("BACKGROUND", true);
    ASSERT_TRUE(background);
    EXPECT_TRUE(dynamic_cast<Button*>(background->FindChild("BUTTON_GOAL_CLOSE", true)));
    EXPECT_TRUE(dynamic_cast<LabelLetters*>(background->FindChild("LABEL_TEXT", true)));

    ASSERT_TRUE(tables->Vector().count("HINT_NODES"));
    const std::shared_ptr<PropertyVector> hints = tables->Vector()["HINT_NODES"];
    // There must be at least 24 hint nodes, because index 23 is the one the hint-button test
    // queues.
    ASSERT_GE(hints->GetCount(), 24);
    EXPECT_FALSE(hints->GetNode(23)->GetString("text").empty());
    for (const char* key : {"FIREFLY_IDLE_TIME_MIN", "FIREFLY_IDLE_TIME_MAX", "FIREFLY_WALK_TIME_PER_PIXEL",
                            "FIREFLY_FLY_TIME_PER_PIXEL", "FIREFLY_NR_FIRE_LOOPS", "FIREFLY_FIRE_LOOP_DURATION",
                            "GAMEMESSAGE_TIMER", "GAMEMESSAGE_SCALE_TIME"})
        EXPECT_GT(tables->Integer()[key], 0) << key;
    for (const char* key : {"GAMEMESSAGE_SIN_SPEEDX", "GAMEMESSAGE_SCALE_MAX", "GAMEMESSAGE_SCALE_MIN"})
        EXPECT_GT(tables->Float()[key], 0.0f) << key;

    // The resource files are only searched as text for the ids the firefly, hint arrow, message
    // font and sounds use.
    const std::string resources = test::ReadText("properties/resources.xml");
    for (const char* state : {"IDLE", "SHAKE", "MOVEMENT", "FLYING", "FLYING_TO_LIGHT", "FLYING_LIGHT", "SHADOW"})
        EXPECT_NE(resources.find(std::string("id=\"HINT_BUG_") + state + "\""), std::string::npos) << state;
    const std::string gui = test::ReadText("properties/gui_resources.xml");
    EXPECT_NE(gui.find("id=\"HINT_SINGLE_ARROW\""), std::string::npos);
    EXPECT_NE(gui.find("id=\"FONT_GAME_GUI_MESSAGE\""), std::string::npos);
    const std::string audio = test::ReadText("properties/audio.xml");
    for (const char* sound : {"FIREFLY_WINGS", "FIREFLY_FLYING", "HINT_OPEN", "HINT_CLOSE"})
        EXPECT_NE(audio.find(std::string("id=\"") + sound + "\""), std::string::npos) << sound;
    // application.xml must list story.xml among its files.
    EXPECT_NE(test::ReadText("properties/application.xml").find("properties/story.xml"), std::string::npos);
    SceneServices::Get().objectFactory.reset();
}

// ---------------------------------------------------------------------------
// The level's joins: its message models hear its events first, its views are
// made on EVENT_LEVEL_INITVIEW and stepped with the level, and the firefly
// at the hint button queues the hint button's help.

TEST_F(HintFixture, TheLevelFeedsMakesAndStepsItsMessageModels)
{
    const std::shared_ptr<ViewManager> views = ViewManager::GetInstance();
    Event initView(EVENT_LEVEL_INITVIEW, {});
    // The init-view event makes one view for each of the two message models, and a second such
    // event registers no more views.
    Game::GetInstance()->OnEvent(initView);
    ASSERT_TRUE(level->GetGameMessage()->GetView());
    ASSERT_TRUE(level->GetGoalMessage()->GetView());
    EXPECT_EQ(views->GetViews().Size(), 2);
    // A second one (a script's "throw") registers nothing again.
    Game::GetInstance()->OnEvent(initView);
    EXPECT_EQ(views->GetViews().Size(), 2);

    // The models see the event before any view does.
    texts["TEXT_MESSAGE_A"] = "ab";
    Event message(EVENT_MESSAGE_NEW, {{"message", "MESSAGE_A"}});
    // Game::OnEvent reaches only the models: the queue and current update, but the view stays at
    // phase -1 until the view manager hears the same event.
    Game::GetInstance()->OnEvent(message);
    ASSERT_EQ(level->GetGameMessage()->queue.Size(), 1);
    EXPECT_EQ(level->GetGameMessage()->current, 0);
    EXPECT_EQ(level->GetGameMessage()->GetView()->GetPhase(), -1);
    views->OnEvent(message);
    GameMessageView& view = *level->GetGameMessage()->GetView();
    EXPECT_EQ(view.GetPhase(), 0);

    goals = {{"GOAL_a", 1, true, false, true}};
    texts["TEXT_GOAL_a"] = "cd";
    Event goal(EVENT_GOAL_NEW, {{"goal", "GOAL_a"}});
    Game::GetInstance()->OnEvent(goal);
    EXPECT_EQ(level->GetGoalMessage()->current, 0);
    // The goal event also leaves the level's timeGoal at 0.
    EXPECT_EQ(level->timeGoal, 0);
    views->OnEvent(goal);
    auto& goalView = static_cast<GoalMessageView&>(*level->GetGoalMessage()->GetView());
    EXPECT_TRUE(goalView.IsGoalShowing());

    // Paused, the level steps nothing; running, it writes both texts.
    bool paused = true;
    // The pause check captures a local by reference, so it is cleared before the test returns.
    GameServices::Get().isGamePaused = [&paused] { return paused; };
    // A thousand paused milliseconds leave both texts untouched.
    for (int i = 0; i < 20; ++i)
        level->Tick(50);
    EXPECT_EQ(view.GetPhase(), 0);
    EXPECT_TRUE(goalView.IsGoalShowing());
    paused = false;
    // A thousand running milliseconds in 50 ms ticks finish writing "ab" and the goal text "cd".
    for (int i = 0; i < 20; ++i)
        level->Tick(50);
    EXPECT_GT(view.GetPhase(), 0);
    EXPECT_FALSE(goalView.IsGoalShowing());
    GameServices::Get().isGamePaused = nullptr;
}

TEST_F(HintFixture, TheFireflyAtTheHintButtonQueuesItsHelpOnce)
{
    level->allowHints = false;
    // Collecting the firefly twice turns allowHints on and leaves a single queued entry.
    level->OnFireflyCollected();
    level->OnFireflyCollected();
    EXPECT_TRUE(level->allowHints);
    ASSERT_EQ(hints_->GetQueue().Size(), 1);
    const HelpDialogEntry& entry = hints_->GetQueue()[0];
    // That entry is hint 23 with arrow 24, at the positions checked here; the arrow is not shown
    // yet and is marked once-only.
    EXPECT_EQ(entry.hintIdx, 23);
    EXPECT_FLOAT_EQ(entry.x, 458.0f);
    EXPECT_FLOAT_EQ(entry.y, 360.0f);
    ASSERT_GE(entry.arrows.Size(), 1);
    EXPECT_EQ(entry.arrows[0].index, 24);
    EXPECT_FLOAT_EQ(entry.arrows[0].x, 880.0f);
    EXPECT_FLOAT_EQ(entry.arrows[0].y, 680.0f);
    EXPECT_FALSE(entry.arrows[0].shown);
    EXPECT_TRUE(entry.arrows[0].onlyonce);
}
