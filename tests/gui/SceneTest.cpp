// Scenes, the scene manager and the fade transition, frame by frame with a
// simulated clock: each frame runs the manager, the tree update, the
// animation step and the purge, as the frame loop does.
#include "engine/core/base/MessageSender.h"
#include "engine/gui/Label.h"
#include "engine/gui/LastArgumentFunction.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/SceneTransition.h"
#include "engine/gui/GuiServices.h"
#include "engine/scene/AnimTree.h"
#include "engine/script/DataManager.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceObject.h"
#include "engine/script/ResourceSection.h"
#include "scene/SceneLuaFixture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Ov2;

namespace {

// Points at the running fixture's events list, which also receives the Lua record calls, so native
// hooks and script callbacks land in one ordered list. It is null outside a test, and Record then
// drops entries.
std::vector<std::string>* g_Log = nullptr;

void Record(const std::string& entry)
{
    if (g_Log)
        g_Log->push_back(entry);
}

// A scene that records its native hooks and may take the close request.
class RecordingScene : public Scene {
public:
    using Scene::Scene;
    // Native hooks log "<name> OnX", set apart from the script callbacks' "<name> onX".
    void OnInitialize() override { Record(GetName() + " OnInitialize"); }
    bool OnShown() override
    {
        Record(GetName() + " OnShown");
        return Scene::OnShown();
    }
    void OnHidden() override { Record(GetName() + " OnHidden"); }
    void OnActivated() override { Record(GetName() + " OnActivated"); }
    void OnDeactivated() override { Record(GetName() + " OnDeactivated"); }
    // When this returns true, a close request comes back cancelled unless it is forced, as the
    // veto test shows.
    bool AcceptsQuit() override { return acceptsQuit; }
    bool acceptsQuit = false;
};

// A resource that loads at once.
class QuickItem : public ResourceObject {
public:
    // Needs no file: Load marks the item loaded at once.
    QuickItem() : ResourceObject("quick") {}
    void Load(ResourceManager&) override { MarkLoaded(); }
    // shared_from_this needs the item to be owned by a shared_ptr, as the make_shared in the
    // loading test provides.
    std::shared_ptr<ResourceObject> GetShared() override
    {
        return std::static_pointer_cast<ResourceObject>(shared_from_this());
    }
};

// A resource manager whose loader the test can hold: the loader takes its
// thread lock before each item, so while the test holds that lock queued
// sections stay waiting.
class HeldResourceManager : public ResourceManager {
public:
    explicit HeldResourceManager(const std::shared_ptr<ObjectFactory>& factory) : ResourceManager(factory) {}
    // Hold and Release must pair on the same lock; the loading test releases once, when its
    // simulated load should end.
    void Hold() { GetThreadLock().Lock(); }
    void Release() { GetThreadLock().Unlock(); }
};

// Transitions and a scene declared as data. T has wait set to false and no components; T_LABEL and
// T_QUICK carry a Label named LOADING_LABEL. NOT_A_SCENE is a Sprite, so setTransition must refuse
// it.
const char* const kSceneData = R"(<root><Node id="scenes">
  <FadeBlackTransition id="T" wait="false"/>
  <FadeBlackTransition id="T_LABEL">
    <Vector id="scenecomponents"><Label id="l" name="LOADING_LABEL" text="Loading"/></Vector>
  </FadeBlackTransition>
  <FadeBlackTransition id="T_QUICK" time="100" showdelay="0" showtime="300" wait="false">
    <Vector id="scenecomponents"><Label id="l" name="LOADING_LABEL" text="Loading"/></Vector>
  </FadeBlackTransition>
  <RecordingScene id="B_DATA"/>
  <Sprite id="NOT_A_SCENE"/>
</Node></root>)";

class SceneFixture : public test::SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        // Events from RecordingScene and from the Lua record function go into the same list.
        g_Log = &events;
        SetLastArgumentFunction(state->Global("record"), [this](const LuaVar& text) {
            events.push_back(text.ToString());
        });
        // The animation tree is its own root and is shared through the scene services.
        anim = std::make_shared<AnimTree>(state);
        anim->SetRoot(anim);
        SceneServices::Get().animationTree = anim;
        root = SmartPtr<GameNode>(new GameNode("root"));
        data = std::make_shared<DataManager>(factory);
        manager = std::make_shared<SceneManager>(data, factory, root.Get(), anim, state);
        SceneManager::BindLua(manager);
        // Factories are registered before the data file loads, since the data creates its scenes
        // and transitions by class name.
        factory->RegisterFactory("Label", std::make_shared<Label::_Factory>());
        factory->RegisterFactory("RecordingScene", std::make_shared<SceneFactory<RecordingScene>>(manager));
        factory->RegisterFactory("FadeBlackTransition",
                                 std::make_shared<SceneFactory<SceneTransitionFadeBlack>>(manager));
        const std::string file = test::TempPath("scenes.xml");
        test::WriteText(file, kSceneData);
        data->GetFiles().PushBack(file);
        data->Load();
        // The manager listens to the sender, so the close requests in the veto test reach it.
        sender->AddListener(manager);
    }
    void TearDown() override
    {
        // The manager and resources go before the services, the node tree and the animation tree,
        // and the base fixture ends last.
        manager.reset();
        resources.reset();
        GuiServices::Get() = GuiServices();
        root = SmartPtr<GameNode>();
        anim.reset();
        g_Log = nullptr;
        SceneLuaFixture::TearDown();
    }

    // A scene made by the script's createScene, recording its script
    // callbacks too.
    RecordingScene* Create(const std::string& name)
    {
        // The name goes unescaped into the Lua source, so it must not hold quotes.
        state->DoString("createScene({class = 'RecordingScene', name = '" + name + "'})");
        auto* scene = dynamic_cast<RecordingScene*>(manager->getScene(name));
        EXPECT_NE(scene, nullptr) << name;
        if (scene)
            Script(*scene);
        return scene;
    }
    void Script(Scene& scene)
    {
        // s holds the scene's Lua self; each callback records "<name> <callback>", for example "A
        // onShow".
        state->Global("s").Set(scene.GetLuaSelf());
        const std::string n = scene.GetName();
        for (const char* callback : {"onInitialize", "onShow", "onActivate", "onDeactivate", "onHide"})
            state->DoString(std::string("s.") + callback + " = function(self) record('" + n + " " + callback +
                            "') end");
    }

    void Frame(int ms = 100)
    {
        manager->Update(ms);
        GameNode::Tick(root.Get(), ms);
        anim->Step(ms);
        GameNode::PurgeObsolete(root.Get());
        AnimTree::Purge(anim);
        // now counts simulated milliseconds, which the timing tests read.
        now += ms;
    }
    // The scene whose self table the global holds; null for nil.
    Scene* Global(const char* name) { return state->Global(name).Value().ToObject<Scene>(); }

    std::vector<std::string> events;
    std::shared_ptr<AnimTree> anim;
    SmartPtr<GameNode> root;
    std::shared_ptr<DataManager> data;
    std::shared_ptr<SceneManager> manager;
    std::shared_ptr<ResourceManager> resources;
    std::shared_ptr<MessageSender> sender = std::make_shared<MessageSender>();
    int now = 0;
};

} // namespace

TEST_F(SceneFixture, LifeCycleStepsRunTheirCallbacksOnlyInTheirState)
{
    using Steps = std::vector<std::string>;
    // Each case gives a starting state, one lifecycle call, the events it must record and the
    // state it must leave.
    struct Case {
        int from;
        const char* operation;
        Steps events;
        int to;
    } cases[] = {
        {Scene::kStateNew, "Activate",
         {"S onInitialize", "S OnInitialize", "S onShow", "S OnShown", "S onActivate", "S OnActivated"},
         Scene::kStateActive},
        {Scene::kStateActive, "Hide", {"S onDeactivate", "S OnDeactivated", "S onHide", "S OnHidden"},
         Scene::kStateInitialized},
        {Scene::kStateActive, "Show", {}, Scene::kStateActive},
        {Scene::kStateActive, "Activate", {}, Scene::kStateActive},
        {Scene::kStateShown, "Deactivate", {}, Scene::kStateShown},
        {Scene::kStateInitialized, "Show", {"S onShow", "S OnShown"}, Scene::kStateShown},
        {Scene::kStateNew, "Hide", {}, Scene::kStateNew},
        {Scene::kStateShown, "Hide", {"S onHide", "S OnHidden"}, Scene::kStateInitialized},
        {Scene::kStateInitialized, "Initialize", {}, Scene::kStateInitialized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " from " + std::to_string(c.from));
        SmartPtr<RecordingScene> scene(new RecordingScene(manager));
        scene->SetName("S");
        Script(*scene);
        // A scene reaches its starting state with the single call that ends there; the first case,
        // Activate from new, shows that such a call runs the earlier steps first.
        if (c.from == Scene::kStateInitialized)
            scene->Initialize();
        else if (c.from == Scene::kStateShown)
            scene->Show();
        else if (c.from == Scene::kStateActive)
            scene->Activate();
        ASSERT_EQ(scene->GetState(), c.from);
        // Events recorded while reaching the starting state are dropped.
        events.clear();
        const std::string op = c.operation;
        if (op == "Initialize")
            scene->Initialize();
        else if (op == "Show")
            scene->Show();
        else if (op == "Activate")
            scene->Activate();
        else if (op == "Deactivate")
            scene->Deactivate();
        else
            scene->Hide();
        // Within each step the script callback runs before the native hook; a call that does not
        // change the state records nothing.
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(scene->GetState(), c.to);
        // Only an active scene is visible, running and taking input.
        const bool active = c.to == Scene::kStateActive;
        // Visibility is not checked for a shown scene.
        if (c.to != Scene::kStateShown) {
            EXPECT_EQ(scene->IsVisible(), active);
        }
        EXPECT_EQ(scene->IsSuspended(), !active);
        EXPECT_EQ(scene->GetModifierGroup()->IsPaused(), !active);
        EXPECT_EQ(scene->IsSelfInputActive(), active);
    }
}

TEST_F(SceneFixture, ScenesKeepTheirDialogs)
{
    RecordingScene* scene = Create("S");
    Dialog* dialog = new Dialog(manager);
    dialog->SetName("D");
    scene->OpenDialog(dialog);
    EXPECT_EQ(dialog->GetParent(), scene);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(scene->FindDialog("D"), nullptr); // only dialogs the scene created are found
    // Removing a dialog the scene does not list still hides it and marks it.
    scene->RemoveDialog(dialog);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(dialog->IsObsolete());
    // Closing through the manager's current scene.
    state->DoString("gotoScene('S')");
    Frame();
    // A second dialog, opened once the scene is current, closes itself: Close marks it obsolete,
    // and the next frame's purge removes it, leaving the scene without children.
    Dialog* second = new Dialog(manager);
    scene->OpenDialog(second);
    second->Close();
    EXPECT_TRUE(second->IsObsolete());
    Frame();
    EXPECT_EQ(scene->GetFirstChild() ? scene->GetFirstChild()->GetName() : "", "");
}

TEST_F(SceneFixture, SwitchThroughAFadeTransitionFrameByFrame)
{
    RecordingScene* a = Create("A");
    RecordingScene* b = Create("B");
    // With no transition set, the first request switches directly.
    state->DoString("gotoScene('A')");
    Frame();
    EXPECT_EQ(a->GetState(), Scene::kStateActive);
    EXPECT_EQ(Global("scene"), a);
    EXPECT_EQ(Global("transition"), nullptr);

    events.clear();
    // One frame after the request the transition is current. The manager already reports B as the
    // current scene, while A is deactivated but still shown and remains the first child of
    // ScenesNode.
    state->DoString("setTransition('T') gotoScene('B')");
    Frame();
    auto* t = dynamic_cast<SceneTransitionFadeBlack*>(manager->GetCurrentSceneOrTransition());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(manager->GetCurrentScene(), b);
    EXPECT_EQ(Global("scene"), b);
    EXPECT_EQ(Global("transition"), t);
    EXPECT_EQ(events, (std::vector<std::string>{"A onDeactivate", "A OnDeactivated"}));
    EXPECT_EQ(a->GetState(), Scene::kStateShown);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(root->FindChild("ScenesNode", false)->GetFirstChild(), a);

    // A is hidden when the screen is black, after 1000 ms; the transition
    // stays drawn above both scenes.
    int hiddenAt = -1, finishedAt = -1;
    const int start = now;
    // Frames of 100 ms, up to 4000 ms, stopping once B takes over from the transition; times count
    // from the start of this loop.
    for (int i = 0; i < 40 && finishedAt < 0; ++i) {
        Frame();
        if (hiddenAt < 0 && a->GetState() == Scene::kStateInitialized)
            hiddenAt = now - start;
        if (manager->GetCurrentSceneOrTransition() == b)
            finishedAt = now - start;
    }
    EXPECT_EQ(hiddenAt, 1000);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_NEAR(finishedAt, 2100, 100); // faded back after 1000 ms more, switched a frame later
    EXPECT_EQ(b->GetState(), Scene::kStateActive);
    EXPECT_EQ(Global("transition"), nullptr);
    EXPECT_EQ(manager->GetTransition(), nullptr);
    // One more frame, so the purge removes the finished transition node.
    Frame();
    EXPECT_EQ(root->FindChild("TransitionScene", true), nullptr); // purged
    // B's activation callbacks are the last events, after the transition ends.
    const std::vector<std::string> tail(events.end() - 2, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"B onActivate", "B OnActivated"}));
}

TEST_F(SceneFixture, RequestsWaitForAnActiveSceneAndTheLastOneWins)
{
    RecordingScene* a = Create("A");
    RecordingScene* b = Create("B");
    Create("C");
    // Both requests come in one frame, and only the last, B, is carried out.
    state->DoString("gotoScene('C') gotoScene('B')");
    Frame();
    EXPECT_EQ(manager->GetCurrentScene(), b);
    // An unknown name cancels a pending request.
    state->DoString("gotoScene('A') gotoScene('nowhere')");
    Frame();
    EXPECT_EQ(manager->GetCurrentScene(), b);
    // While the current scene is only shown the request waits.
    b->Deactivate();
    manager->gotoScene("A");
    Frame();
    EXPECT_EQ(manager->GetCurrentScene(), b);
    b->Activate();
    Frame();
    EXPECT_EQ(manager->GetCurrentScene(), a);
    // Going to the current scene activates it again.
    events.clear();
    // Asking for the scene that is already current runs its deactivate and activate steps again.
    manager->gotoScene("A");
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"A onDeactivate", "A OnDeactivated", "A onActivate", "A OnActivated"}));
    EXPECT_EQ(a->GetState(), Scene::kStateActive);
    // Lua's getScene yields nothing; bad transitions set none.
    EXPECT_EQ(Number("return select('#', getScene('A'))"), 0.0);
    state->DoString("setTransition('NOT_A_SCENE')");
    EXPECT_EQ(manager->GetTransition(), nullptr);
    state->DoString("setTransition('NOTHING')");
    EXPECT_EQ(manager->GetTransition(), nullptr);
}

TEST_F(SceneFixture, TheCurrentSceneMayVetoACloseRequestButNotAForcedOne)
{
    RecordingScene* a = Create("A");
    RecordingScene* b = Create("B");
    b->acceptsQuit = true;
    manager->gotoScene("A");
    Frame();
    // Sends a close request and returns whether a scene cancelled it.
    auto ask = [this](bool forced) {
        auto request = std::make_shared<CancelMessage>();
        request->forced = forced;
        sender->Send(Message(kMsgCloseRequested, request));
        return request->cancelled;
    };
    // A does not take close requests, so the request stays uncancelled.
    EXPECT_FALSE(ask(false));
    // During a transition the incoming scene answers.
    state->DoString("setTransition('T') gotoScene('B')");
    Frame();
    // B, the incoming scene, takes the request and cancels it; a forced request stays uncancelled.
    EXPECT_TRUE(ask(false));
    EXPECT_FALSE(ask(true));
    (void)a;
}

TEST_F(SceneFixture, TheLoadingLabelAppearsOnlyWhenLoadingTakesLong)
{
    struct Case {
        int loadEndsAt; // ms into the black phase; -1: no loader thread
        int fadeBackAt;
        bool labelSeen;
    } cases[] = {
        {500, 500, false},
        {1200, 2600, true}, // shown at 1000 (+1 frame), kept 1500 ms
        {-1, 0, false},     // loaded on this thread in the first black frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadEndsAt);
        std::shared_ptr<HeldResourceManager> held;
        // Without a loader thread the manager's thread is stopped, so the section loads on this
        // thread. Otherwise the held manager's loader starts but waits on the lock until the
        // case's time.
        if (c.loadEndsAt < 0) {
            resources = ResourceManager::Create(nullptr, factory);
            resources->StopThread();
        } else {
            held = std::shared_ptr<HeldResourceManager>(new HeldResourceManager(factory));
            held->Start();
            held->Hold();
            resources = held;
        }
        auto section = std::make_shared<ResourceSection>();
        section->SetName("level");
        // The item itself loads at once, so any delay comes only from the held lock.
        section->AddItem("quick", std::make_shared<QuickItem>());
        resources->AddSection(section);
        // The transition reads the resource manager from the GUI services.
        GuiServices::Get().resourceManager = resources;

        // Scene names carry the case's number, so each case creates new scenes.
        const std::string a = "A" + std::to_string(c.loadEndsAt), b = "B" + std::to_string(c.loadEndsAt);
        Create(a);
        Create(b);
        manager->gotoScene(a);
        Frame();
        // Loading starts before the transition is set; T_LABEL carries the loading label checked
        // below.
        resources->startLoading("level");
        manager->setTransition("T_LABEL");
        manager->gotoScene(b);
        Frame();
        auto* t = dynamic_cast<SceneTransitionFadeBlack*>(manager->GetCurrentSceneOrTransition());
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->GetLoadingLabel(), nullptr);
        int blackAt = -1, fadeBackAt = -1;
        bool labelSeen = false;
        // Up to 80 frames, 8 s of simulated time, until the fade back begins; times count from the
        // first black frame.
        for (int i = 0; i < 80 && fadeBackAt < 0; ++i) {
            Frame();
            if (blackAt < 0 && t->GetPhase() == SceneTransitionFadeBlack::kPhaseBlack)
                blackAt = now;
            // Once the case's time in black has passed, the loader is let go and the test waits in
            // real time until the section is loaded, so the next frame finds loading done.
            if (held && blackAt >= 0 && now - blackAt >= c.loadEndsAt) {
                held->Release();
                held.reset();
                // At most half a minute, for a busy machine.
                for (int wait = 0; wait < 30000 && !resources->IsLoadingDone(); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The label counts as seen if its alpha rose above 0 in any frame.
            labelSeen = labelSeen || t->GetLoadingLabel()->GetAlpha() > 0.0f;
            if (t->GetPhase() == SceneTransitionFadeBlack::kPhaseFadeIn)
                fadeBackAt = now - blackAt;
        }
        // Within one 100 ms frame of the expected time; for 1200 ms the label shows near 1000 +
        // 100 and stays 1500 ms, so fading back starts near 2600.
        EXPECT_NEAR(fadeBackAt, c.fadeBackAt, 100);
        EXPECT_EQ(labelSeen, c.labelSeen);
        // Frames run until the transition ends, and the resource manager is dropped before the
        // next case.
        while (manager->GetTransition())
            Frame();
        resources.reset();
    }
}
