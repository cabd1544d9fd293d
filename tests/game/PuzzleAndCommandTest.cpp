/*
 * Covers puzzle layouts: the start and solve sequence with its banner, the tips timer and tips
 * button, audio track commands, and thought notifications. The fixture installs a resource manager
 * in GameServices whose sections are filled with CountingItem resources, so a test can count how
 * many loads a layout caused. kPuzzleRecorder wraps the layout's lifecycle hooks so that each call
 * is logged by name before it is forwarded to Layout's own method, and ScriptJournal reads and
 * clears that log. TearDown stops the loader thread before the base fixture tears down.
 */
#include "game/GameFixture.h"

#include "engine/gui/Button.h"
#include "engine/render/ParticleEffect.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceObject.h"
#include "engine/script/ResourceSection.h"

using namespace Ov2;
using test::GameFixture;

namespace {

// A resource that loads at once and counts its loads.
class CountingItem : public ResourceObject
{
public:
    // The size is fixed at 1 so that the item carries a non-zero size in the manager.
    explicit CountingItem(int* loads) : ResourceObject("item"), m_Loads(loads) { SetSize(1); }
    void Load(ResourceManager&) override
    {
        // Increments the counter shared by every item of the fixture, then marks the item loaded
        // right away, so nothing waits on it.
        ++*m_Loads;
        MarkLoaded();
    }
    std::shared_ptr<ResourceObject> GetShared() override
    {
        // shared_from_this requires the item to be owned by a shared_ptr; AddSection creates each
        // item with make_shared.
        return std::static_pointer_cast<ResourceObject>(shared_from_this());
    }

private:
    int* m_Loads;
};

// Marks the layout as a puzzle and replaces each listed hook with a wrapper that logs the hook's
// name, then passes all arguments and return values through to Layout's method of the same name,
// so the layout behaves as it would without the log.
const char* const kPuzzleRecorder = R"(
journal = {}
L.mPuzzle = true
for _, name in ipairs({'onShow', 'onActivate', 'onStart', 'onStartStart', 'onStartFinish', 'onStartAudio',
                       'onSolve', 'onSolveStart', 'onSolveFinish'}) do
  L[name] = function(self, ...)
    journal[#journal + 1] = name
    return Layout[name](self, ...)
  end
end
)";

class PuzzleFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        resources = ResourceManager::Create(nullptr, std::make_shared<ObjectFactory>());
        // Registering the manager in GameServices is how the layouts in these tests reach it.
        GameServices::Get().resources = resources;
        // The tips timer depends on this "PUZZLETIPS_IMAGES_" entry for the Clock layout; the
        // Plain layout below has none and never counts down.
        AddSection("scenegame", {"PUZZLETIPS_IMAGES_Clock"});
        // Three items in the layout's section account for the minimum load count that the first
        // test checks.
        AddSection("layout_clock", {"a", "b", "c"});
        AddImage("layout_clock", "BACKGROUND_CLOCK", 400, 300);
        AddLayoutData("Clock", {{"HAND", 250, 200, 50, 50}, {"BACKGROUND_CLOCK", 200, 150, 400, 300}});
        // Gives 60 s as the tips time used when the script's value is not usable, which is 60000
        // ms before the first frame.
        constants["PUZZLE_TIMERTIPS_DEFAULT"] = "60";
        // A 500 ms fade-in matches Frames(5, 100) in the tips test, which brings alpha to 1.
        constants["PUZZLE_BUTTONTIPS_FADEIN_DURATION"] = "500";
    }
    void TearDown() override
    {
        // This runs even when the test has already stopped the thread itself.
        resources->StopThread();
        GameFixture::TearDown();
    }

    void AddSection(const std::string& name, std::initializer_list<const char*> items)
    {
        auto section = std::make_shared<ResourceSection>();
        section->SetName(name);
        for (const char* item : items)
            section->AddItem(item, std::make_shared<CountingItem>(&loads));
        resources->AddSection(section);
    }

    std::vector<std::string> ScriptJournal()
    {
        std::vector<std::string> events;
        LuaVar list = state->Global("journal").Value();
        for (int i = 1; i <= list.Length(); ++i)
            events.push_back(list.GetAt(i).ToString());
        state->DoString("journal = {}");
        return events;
    }

    std::shared_ptr<ResourceManager> resources;
    int loads = 0;
};

} // namespace

TEST_F(PuzzleFixture, WaitingForResourcesWithoutALoaderThreadLoadsOnThisThread)
{
    // With no loader thread, initialize has to load the section on the calling thread before it
    // returns.
    resources->StopThread();
    Layout* clock = MakeLayout("Clock");
    clock->initialize();
    EXPECT_EQ(clock->GetLayoutState(), Layout::HIDDEN);
    EXPECT_GE(loads, 3);
}

TEST_F(PuzzleFixture, PuzzleStartsOnFirstShowAndSolvesThroughTheBanner)
{
    Layout* clock = MakeLayout("Clock", kPuzzleRecorder);
    clock->show();
    // show on a puzzle layout runs the whole start chain in this order during the one call.
    EXPECT_EQ(ScriptJournal(), (std::vector<std::string>{"onShow", "onActivate", "onStart", "onStartStart",
                                                          "onStartFinish", "onStartAudio"}));
    EXPECT_TRUE(clock->IsStarted() && clock->isPuzzling());
    EXPECT_TRUE(clock->IsSelfInputActive());

    // solveFinish before any solve has begun is ignored.
    clock->solveFinish(); // not solving yet
    EXPECT_FALSE(clock->IsSolved());
    clock->solve();
    // The second solve adds nothing; the journal below records onSolve only once.
    clock->solve();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->IsCounting());
    EXPECT_EQ(banner->GetParent(), nodePuzzles);
    // The banner sits at the close-up's centre: 200 + 400 / 2 = 400 and 150 + 300 / 2 = 300.
    EXPECT_EQ(banner->GetX(), 400.0f); // the close-up's centre
    EXPECT_EQ(banner->GetY(), 300.0f);
    EXPECT_FALSE(clock->IsSelfInputActive());
    banner->Finish();
    // Finishing the banner moves the layout on to solving, but input stays off until solveFinish.
    EXPECT_TRUE(clock->IsSolving());
    EXPECT_TRUE(banner->IsObsolete());
    EXPECT_FALSE(clock->IsSelfInputActive());
    clock->solveFinish();
    EXPECT_TRUE(clock->IsSolved());
    EXPECT_TRUE(clock->IsSelfInputActive());
    EXPECT_EQ(ScriptJournal(), (std::vector<std::string>{"onSolve", "onSolveStart", "onSolveFinish"}));
}

TEST_F(PuzzleFixture, WithoutASolveBannerTheSolveGoesOnAtOnce)
{
    // With the blueprints flag off, solve creates no banner, so onSolveStart runs at once;
    // onSolveFinish has not run yet.
    blueprints = false;
    Layout* clock = MakeLayout("Clock", kPuzzleRecorder);
    clock->show();
    ScriptJournal();
    clock->solve();
    EXPECT_TRUE(clock->IsSolving());
    EXPECT_EQ(ScriptJournal(), (std::vector<std::string>{"onSolve", "onSolveStart"}));
}

TEST_F(PuzzleFixture, TipsButtonFadesInWhenTheTimerRunsOut)
{
    // mTipsTime is in seconds, so the timer starts at 30000 ms.
    Layout* clock = MakeLayout("Clock", "L.mPuzzle = true L.mTipsTime = 30");
    clock->show();
    Button* tips = clock->GetTipsButton();
    ASSERT_NE(tips, nullptr);
    Step(10000);
    Step(10000);
    Step(9999);
    // After 29999 ms, 1 ms remains; one more millisecond turns the timer to -1, which marks it as
    // expired and shows the button.
    EXPECT_EQ(clock->GetTipsTimer(), 1);
    EXPECT_FALSE(tips->IsVisible());
    Step(1);
    EXPECT_EQ(clock->GetTipsTimer(), -1);
    EXPECT_TRUE(tips->IsVisible() && tips->IsEnabled());
    Frames(5, 100);
    EXPECT_FLOAT_EQ(tips->GetColor().GetAlpha(), 1.0f);

    // A click on the button opens the tips dialog on top of the game scene.
    SmartPtr<Dialog> dialog(new Dialog());
    // The dialog hook returns the prepared dialog only for the tips dialog's name; for any other
    // name it returns an empty pointer.
    GameServices::Get().createDialog = [&](const std::string& name) {
        return name == "DIALOG_PUZZLETIPS" ? SmartPtr<GameNode>(dialog) : SmartPtr<GameNode>();
    };
    tips->InvokeNative(tips);
    // The dialog becomes the game scene's last child, which places it above everything else in the
    // scene.
    EXPECT_EQ(dialog->GetParent(), gameScene.Get());
    EXPECT_EQ(dialog->GetNextSibling(), nullptr);
    EXPECT_TRUE(dialog->IsShown());

    // "solve" hides the button again.
    clock->solve();
    EXPECT_FALSE(tips->IsVisible() || tips->IsEnabled());
}

// Each case runs one 16 ms frame and checks how the script's mTipsTime was read.
TEST_F(PuzzleFixture, TipsTimerRules)
{
    struct Case {
        const char* script;
        int afterFirstFrame;
    } cases[] = {
        {"L.mTipsTime = 0", 0},                   // never runs, read again every frame
        {"L.mTipsTime = 'x'", 60000 - 16},        // not a number: the default
        {"L.mTipsTime = 1e12", 2147483 * 1000 - 16}, // clamped before the milliseconds
        {"L.mTipsTime = -5", 0},
        {"L.mTipsTime = 0/0", 60000 - 16},       // NaN: the default
        {"L.mTipsTime = -1/0", 0},
    };
    for (const Case& c : cases) {
        Layout* clock = MakeLayout("Clock", c.script);
        clock->show();
        Step(16);
        EXPECT_EQ(clock->GetTipsTimer(), c.afterFirstFrame) << c.script;
        // Hiding each layout before the next case keeps one Clock's timer from affecting the next.
        clock->hide();
    }
    // No tips images for the layout: no count-down at all.
    AddLayoutData("Plain", {});
    Layout* plain = MakeLayout("Plain", "L.mTipsTime = 1");
    plain->show();
    Step(2000);
    EXPECT_EQ(plain->GetTipsTimer(), 0);

    Layout* clock = MakeLayout("Clock", "L.isTippable = function() return 'yes' end");
    // Only the boolean true or the string 'true' counts as a yes; 'yes' and the number 0 are read
    // as false.
    EXPECT_FALSE(clock->IsTippable());
    state->DoString("L.isTippable = function() return 'true' end L.isSkippable = function() return 0 end");
    EXPECT_TRUE(clock->IsTippable());
    EXPECT_FALSE(clock->IsSkippable());
}

TEST_F(PuzzleFixture, TrackCommands)
{
    std::vector<std::string> audio;
    // Prints volume, pan and pitch cut to four characters, or "defaults" when the command passes
    // no settings at all.
    auto describe = [](const AudioSettings* s) {
        return s ? " " + std::to_string(s->GetVolume()).substr(0, 4) + "/" + std::to_string(s->GetPan()).substr(0, 4) +
                       "/" + std::to_string(s->GetPitch()).substr(0, 4)
                 : std::string(" defaults");
    };
    GameServices& game = GameServices::Get();
    game.playInGroup = [&](const std::string& group, const std::string& tag, const std::string& def,
                           const AudioSettings* s) {
        audio.push_back("group " + group + " tag " + tag + " def " + def + describe(s));
        return true;
    };
    game.playTagged = [&](const std::string& tag, const std::string& def, const AudioSettings* s) {
        audio.push_back("tag " + tag + " def " + def + describe(s));
        return true;
    };
    game.stopTagged = [&](const std::string& tag) { audio.push_back("stop tag " + tag); };
    game.stopGroup = [&](const std::string& group, int fade) {
        audio.push_back("stop group " + group + " " + std::to_string(fade));
    };
    Layout* clock = MakeLayout("Clock");
    struct Case {
        const char* command;
        const char* expected;
    } cases[] = {
        {"playTrack track=OBJECT_HIGHLIGHT", "tag  def OBJECT_HIGHLIGHT defaults"},
        {"playTrack track=T group=G tag=X volume=0.5", "group G tag X def T 0.50/0.00/1.00"},
        {"playTrack volume=3", "tag  def  1.00/0.00/1.00"},
        {"playTrack track=A pitch=9 pan=-4", "tag  def A 1.00/-1.0/2.00"},
        {"playTrack track=A=B tag= =v track=C", "tag  def C defaults"},
        {"playTrackX track=D", "tag  def D defaults"},
        {"playTrack track=myplayTrack", "tag  def myplayTrack defaults"},
        {"stopTrack tag=X group=G fade=300", "stop tag X"},
        {"stopTrack group=G", "stop group G 0"},
        {"stopTrack group=G fade=0x10", "stop group G 16"},
        {"stopTrack", ""},
        {"PLAYTRACK track=A", ""},
        {"other", ""},
    };
    for (const Case& c : cases) {
        audio.clear();
        clock->OnCommandNoSender(c.command);
        EXPECT_EQ(audio.empty() ? std::string() : audio.front(), c.expected) << c.command;
        // A single command makes at most one audio call.
        EXPECT_LE(audio.size(), 1u) << c.command;
    }
}

TEST_F(PuzzleFixture, ThoughtsNotifyTheirGoal)
{
    Layout* clock = MakeLayout("Clock");
    struct Case {
        const char* key;
        int kind, phase;
        bool notifies;
    } cases[] = {{"TEXT_KEY_THOUGHTS", 0, 2, true}, {"TEXT_KEY_THOUGHTS", 0, 0, true},
                 {"TEXT_KEY_THOUGHTS", 0, 1, false}, {"TEXT_KEY_THOUGHTS", 1, 2, false},
                 {"TEXT_KEY", 0, 2, false}};
    for (const Case& c : cases) {
        Take();
        clock->OnText(c.key, c.kind, c.phase);
        EXPECT_EQ(Take(), c.notifies ? std::vector<std::string>{"notify KEY"} : std::vector<std::string>{}) << c.key;
    }
    state->DoString("L.onMessageFinish = function(self, key, kind) finished = key end");
    // The script's onMessageFinish receives the full key, and the notification still carries the
    // stripped name.
    clock->OnMessageFinish("TEXT_DOOR_THOUGHTS", 0);
    EXPECT_EQ(Text("return finished"), "TEXT_DOOR_THOUGHTS");
    EXPECT_EQ(Take(), (std::vector<std::string>{"notify DOOR"}));
}
