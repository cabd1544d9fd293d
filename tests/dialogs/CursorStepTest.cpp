// The cursor step on a fake clock: the one-frame request, the collection at
// rest, the frenzy, the forced cursors, "SELECT" and the label over a slot,
// the held-object picture and the ticker after the manager is gone.
#include "dialogs/CursorSelection.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/Scene.h"
#include "engine/render/ParticleEffect.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "game/Event.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/Level.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

#include "tests/scene/AnimTestSupport.h"
#include "tests/support/TestFiles.h"

#include <lua.hpp>

using namespace Ov2;

namespace {

// AnimFixture supplies factory, state, tree, log and Frames. The manager's clock is replaced by
// now, so each Step decides the time. The manager is published to Lua as the global C, so the
// tests drive it through the same script calls as the game.
class CursorStepTest : public test::AnimFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AnimFixture::SetUp());
        // GameServices::Get() is one shared table of hooks. The tests below overwrite its hooks,
        // and TearDown puts this copy back so none of them carry over to the next test.
        saved = GameServices::Get();
        factory->RegisterSharedFactory("TarnwoodCustomCursor", std::make_shared<TarnwoodCustomCursor::_Factory>());
        manager = TarnwoodCursorManager::CreateInstance(state);
        // The lambda captures this, so reassigning now before OnFrame sets the time the manager
        // sees.
        manager->m_Clock = [this] { return now; };
        state->Global("C").Set(manager->GetProperties().GetLuaSelf());
        const std::string path = test::TempPath("step-cursors.xml");
        test::WriteText(path, R"(<root><Vector id="cursors">
            <TarnwoodCustomCursor name="DEFAULT"/><TarnwoodCustomCursor name="DEFAULT_NEGATIVE"/>
            <TarnwoodCustomCursor name="DEFAULT_POSITIVE"/><TarnwoodCustomCursor name="SELECT"/>
            <TarnwoodCustomCursor name="HAND"/></Vector></root>)");
        // The list holds only these five names, so a request for any other name, such as NOWHERE
        // below, finds no cursor.
        manager->LoadCursors(*factory, nullptr, path);
    }

    void TearDown() override
    {
        manager.reset();
        TarnwoodCursorManager::DestroyInstance();
        // The game instance and level list are cleared after the manager is gone, in case a test
        // ran StartGame.
        Game::SetInstance(nullptr);
        Game::LevelList().Clear();
        GameServices::Get() = saved;
        AnimFixture::TearDown();
    }

    // A running game with a level.
    void StartGame()
    {
        // The game is built without a data manager or properties, gets one level, and a GAME_START
        // event brings it to kRunning. An ASSERT failure inside this helper leaves only the
        // helper, so the calling test goes on.
        Game::SetInstance(std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>()));
        Game::LevelList().PushBack(std::make_shared<LevelData>());
        Game::GetInstance()->CreateLevel(0);
        Event start(EVENT_GAME_START, {});
        Game::GetInstance()->OnEvent(start);
        ASSERT_EQ(Game::GetInstance()->GetState(), Game::kRunning);
    }

    // One frame at time t (ms) with the mouse at (x, y).
    void Step(uint64_t t, float x = 10, float y = 10)
    {
        // The clock is set first, then the mouse position in the properties, then exactly one
        // frame runs. Without arguments the mouse stays at (10, 10).
        now = t;
        manager->GetProperties().m_X = x;
        manager->GetProperties().m_Y = y;
        manager->OnFrame();
    }

    LuaVar Run(const std::string& code) { return state->DoString(code); }

    // Looks at direct children only and skips obsolete ones, so an indicator that was removed
    // counts as gone even while still linked.
    bool HasChildNamed(GameNode* node, const std::string& name)
    {
        for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->GetName() == name && !child->IsObsolete())
                return true;
        return false;
    }

    GameServices saved;
    std::shared_ptr<TarnwoodCursorManager> manager;
    uint64_t now = 0;
};

} // namespace

TEST_F(CursorStepTest, RequestsLastOneFrameAndUnknownNamesShowNothing)
{
    // setCursor and setCursorOffset hold for a single frame. At t = 0 the sprite sits at (100 + 5,
    // 50 − 3) = (105, 47), and by the next frame both the name and the offset are back to DEFAULT
    // and (100, 50).
    Run("C:setCursor('HAND'); C:setCursorOffset(5, -3)");
    Step(0, 100, 50);
    EXPECT_EQ(manager->m_CurrentCursor, "HAND");
    EXPECT_FLOAT_EQ(manager->GetCursorSprite()->GetX(), 105);
    EXPECT_FLOAT_EQ(manager->GetCursorSprite()->GetY(), 47);
    EXPECT_EQ(Run("return C:getCursor()").ToString(), "DEFAULT");
    Step(16, 100, 50);
    EXPECT_EQ(manager->m_CurrentCursor, "DEFAULT");
    EXPECT_FLOAT_EQ(manager->GetCursorSprite()->GetX(), 100);

    // A name the list lacks: no picture, one log line however often asked.
    for (uint64_t t : {32u, 48u, 64u}) {
        Run("C:setCursor('NOWHERE')");
        Step(t);
    }
    EXPECT_EQ(manager->m_CurrentCursor, "NOWHERE");
    EXPECT_EQ(manager->GetCursorSprite()->GetImage(), nullptr);
    EXPECT_NE(log.find("NOWHERE"), std::string::npos);
    // find and rfind agree only when the name appears once in the log, although it was requested
    // on three frames.
    EXPECT_EQ(log.find("NOWHERE"), log.rfind("NOWHERE")) << log;
}

TEST_F(CursorStepTest, FullCollectionAfterFiveSecondsOfRest)
{
    // The Lua collector is stopped, so only the manager's full collection can free the garbage
    // made here.
    Run("collectgarbage('stop')");
    auto makeGarbage = [&] { Run("local t = {} for i = 1, 20000 do t[i] = {i} end"); };
    auto kilobytes = [&] { return Run("return collectgarbage('count')").ToNumber(); };
    // (1, 1) differs from the default (10, 10), so this frame counts as a move and starts the rest
    // at 1000 ms.
    Step(1000, 1, 1); // a move
    makeGarbage();
    double before = kilobytes();
    // 6000 − 1000 = 5000 ms of rest, not yet enough. At 6001 the rest is 5001 ms, over the limit,
    // and the collection runs.
    Step(6000, 1, 1);
    EXPECT_GE(kilobytes(), before) << "5000 ms of rest is not yet enough";
    Step(6001, 1, 1);
    EXPECT_LT(kilobytes(), before / 2) << "more than 5000 ms of rest collects";

    // A move restarts the wait; the collection restarts it too.
    Step(9000, 2, 1);
    makeGarbage();
    before = kilobytes();
    // After the move at 9000 ms, 12001 is only 3001 ms of rest. At 14001 the rest reaches 5001 ms
    // and collects again.
    Step(12001, 2, 1);
    EXPECT_GE(kilobytes(), before);
    Step(14001, 2, 1);
    EXPECT_LT(kilobytes(), before / 2);
    Run("collectgarbage('restart')");
}

TEST_F(CursorStepTest, FiveQuickWrongClicksThrowTheCursorUntilTheSpinEnds)
{
    struct Case
    {
        uint64_t fifthAt;
        bool frenzy;
    };
    // Both cases put the first red click at 200000 ms. The fifth falls at 200000 + 2999, still
    // within the window, or at 200000 + 3000, already outside it, so five wrong clicks must come
    // less than 3000 ms apart from first to last.
    for (const Case c : {Case{2999, true}, Case{3000, false}}) {
        SCOPED_TRACE(c.fifthAt);
        // Each case opens with a green click at 100000 ms, far before the red ones.
        Run("C:green()");
        Step(100000);
        for (uint64_t t : {0u, 500u, 1000u, 1500u}) {
            Run("C:red()");
            Step(200000 + t);
            EXPECT_TRUE(HasChildNamed(manager->GetCursorSprite(), "INDICATOR_NEGATIVE"));
            EXPECT_FALSE(manager->m_Frenzy);
        }
        Run("C:red()");
        Step(200000 + c.fifthAt);
        EXPECT_EQ(manager->m_Frenzy, c.frenzy);
        // The frenzy shows as a "FrenzySpin" modifier in the anim tree exactly when m_Frenzy is
        // set.
        EXPECT_EQ(AnimTree::FindModifier("FrenzySpin") != nullptr, c.frenzy);
        if (c.frenzy) {
            // Layouts take no clicks; the request is kept while it spins.
            EXPECT_TRUE(GameServices::Get().isClickFrenzy());
            Run("C:setCursor('HAND')");
            Step(210000);
            EXPECT_EQ(manager->m_CurrentCursor, "DEFAULT");
            // 13 frames of 100 ms give 1300 ms, past the end of the throw, after which the
            // indicator is gone and the rotation is back at 0.
            Frames(13, 100); // the 1200 ms throw
            EXPECT_FALSE(manager->m_Frenzy);
            EXPECT_FALSE(HasChildNamed(manager->GetCursorSprite(), "INDICATOR_NEGATIVE"));
            EXPECT_FLOAT_EQ(manager->GetCursorSprite()->GetRotation(), 0.0f);
        }
    }
    // The positive indicator replaces the negative one at once.
    Run("C:red()");
    Step(300000);
    Run("C:green()");
    Step(300010);
    EXPECT_FALSE(HasChildNamed(manager->GetCursorSprite(), "INDICATOR_NEGATIVE"));
    EXPECT_TRUE(HasChildNamed(manager->GetCursorSprite(), "INDICATOR_POSITIVE"));
    // GetParticle(true) gives the particle for the positive feedback.
    ASSERT_TRUE(manager->GetParticle(true));
    EXPECT_EQ(manager->GetParticle(true)->GetName(), "PARTICLE_POSITIVE");
}

TEST_F(CursorStepTest, ForcedCursorsSelectAndTheLabelOverASlot)
{
    StartGame();
    // A game scene with its floaters and its data dialogs, an inventory of
    // one slot at x < 50.
    auto objects = std::make_shared<ObjectFactory>();
    objects->RegisterFactory("Dialog", std::make_shared<Dialog::_Factory>(std::weak_ptr<SceneManager>()));
    auto data = std::make_shared<DataManager>(objects);
    const std::string file = test::TempPath("cursor-dialogs.xml");
    // DIALOG_HINT is 50 by 50. The steps below show (10, 10) counting as under it and (200, 200)
    // not.
    test::WriteText(file, R"(<root><Node id="dialogs"><Dialog id="DIALOG_HINT" width="50" height="50"/>
                             <Dialog id="DIALOG_MENU"/></Node></root>)");
    data->GetFiles().PushBack(file);
    data->Load();
    SmartPtr<GameNode> treeRoot(new GameNode("root"));
    auto scenes = std::make_shared<SceneManager>(data, objects, treeRoot.Get(), tree, state);
    SmartPtr<Scene> scene(new Scene(scenes));
    SmartPtr<GameNode> floaters(new GameNode());
    floaters->SetName("NODE_FLOATERS");
    // NODE_FLOATERS under the game scene is where the manager hangs the slot label.
    GameNode::AddChild(floaters.Get(), scene.Get());
    SmartPtr<TarnwoodObject> key(new TarnwoodObject("KEY"));
    key->SetName("KEY");
    key->SetInventoryData(std::make_shared<ObjectLocationData>());
    SmartPtr<Sprite> slot(new Sprite());
    std::vector<std::string> labels;
    GameServices& services = GameServices::Get();
    services.getGameScene = [&]() -> GameNode* { return scene.Get(); };
    // The shopping list's slot lies under the inventory's and reaches to 80.
    SmartPtr<TarnwoodObject> listed(new TarnwoodObject("LAMP"));
    listed->SetName("LAMP");
    SmartPtr<Sprite> listSlot(new Sprite());
    // The inventory answers for x < 50 with KEY and the shopping list for x < 80 with LAMP. So x =
    // 10 hits both, x = 60 only the list, and x = 100 neither.
    services.objectAtPoint = [&](float x, float, InventoryModel model) -> TarnwoodObject* {
        if (model == InventoryModel::Inventory)
            return x < 50 ? key.Get() : nullptr;
        return x < 80 ? listed.Get() : nullptr;
    };
    services.getSlotSprite = [&](TarnwoodObject&, InventoryModel model) -> Sprite* {
        return model == InventoryModel::Inventory ? slot.Get() : listSlot.Get();
    };
    services.createObject = [](const std::string& blueprint) {
        SmartPtr<GameNode> node(new GameNode());
        node->SetName(blueprint);
        return node;
    };
    // Checks that each label follows its own slot sprite: TEXT_KEY the inventory slot, TEXT_LAMP
    // the list slot. labels records each setup, so a label that is kept adds no entry.
    services.setupObjectLabel = [&](GameNode&, Sprite& followed, const std::string& key) {
        EXPECT_EQ(&followed, key == "TEXT_KEY" ? slot.Get() : listSlot.Get());
        labels.push_back(key);
    };
    bool cutscene = false;
    services.isCutscenePlaying = [&] { return cutscene; };

    // Over the slot with nothing held: "SELECT" whatever the scripts asked,
    // and one label that stays while the mouse stays on the slot.
    Run("C:setCursor('HAND')");
    Step(0, 10, 10);
    EXPECT_EQ(manager->m_CurrentCursor, "SELECT");
    GameNode* label = manager->GetObjectLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetName(), "DEFAULT_INVENTORY_LABEL");
    EXPECT_EQ(label->GetParent(), floaters.Get());
    // A move from x 10 to 12 stays on the same slot, so the label node is kept and set up only
    // once.
    Step(16, 12, 10);
    EXPECT_EQ(manager->GetObjectLabel(), label);
    EXPECT_EQ(labels, std::vector<std::string>{"TEXT_KEY"});

    // Holding an object, the scripts' choice stands.
    manager->GetProperties().SetSelection(key.Get());
    Run("C:setCursor('HAND')");
    Step(32, 10, 10);
    EXPECT_EQ(manager->m_CurrentCursor, "HAND");
    manager->GetProperties().SetSelection(nullptr);

    // On the shopping list's slot alone the label is replaced; the scripts'
    // cursor stands. Off both slots the label goes.
    Run("C:setCursor('HAND')");
    // x = 60 is on the list's slot only, so the inventory label is made obsolete and a
    // shopping-list label set up in its place.
    Step(40, 60, 10);
    EXPECT_EQ(manager->m_CurrentCursor, "HAND");
    EXPECT_TRUE(label->IsObsolete());
    ASSERT_TRUE(manager->GetObjectLabel());
    EXPECT_EQ(manager->GetObjectLabel()->GetName(), "DEFAULT_SHOPPINGLIST_LABEL");
    EXPECT_EQ(labels, (std::vector<std::string>{"TEXT_KEY", "TEXT_LAMP"}));
    label = manager->GetObjectLabel();
    // x = 100 is on neither slot, so no label remains.
    Step(48, 100, 10);
    EXPECT_EQ(manager->GetObjectLabel(), nullptr);
    EXPECT_TRUE(label->IsObsolete());

    // A cutscene and the in-game menu force "DEFAULT"; the hint dialog only
    // under the mouse.
    cutscene = true;
    Run("C:setCursor('HAND')");
    Step(64, 100, 10);
    EXPECT_EQ(manager->m_CurrentCursor, "DEFAULT");
    cutscene = false;
    ASSERT_TRUE(scene->createDialog("DIALOG_HINT"));
    Run("C:setCursor('HAND')");
    Step(80, 200, 200);
    EXPECT_EQ(manager->m_CurrentCursor, "HAND");
    Run("C:setCursor('HAND')");
    Step(96, 10, 10);
    EXPECT_EQ(manager->m_CurrentCursor, "DEFAULT");
    EXPECT_EQ(manager->GetObjectLabel(), nullptr) << "no label while a dialog is open";

    ASSERT_TRUE(scene->createDialog("DIALOG_MENU"));
    // With the menu open, DEFAULT is forced even at (200, 200), and the cursor stays visible
    // although the script asked to hide it.
    Run("C:setCursor('HAND'); C:setTarnwoodCursorVisible(false)");
    Step(112, 200, 200);
    EXPECT_EQ(manager->m_CurrentCursor, "DEFAULT");
    EXPECT_TRUE(manager->GetCursorSprite()->IsVisible());
}

TEST_F(CursorStepTest, HeldObjectPictureFollowsTheMouse)
{
    StartGame();
    // The bare scene holds the NODE_DRAGITEMS layer that the selection view is expected to join.
    SmartPtr<GameNode> scene(new GameNode());
    SmartPtr<GameNode> layer(new GameNode());
    layer->SetName("NODE_DRAGITEMS");
    GameNode::AddChild(layer.Get(), scene.Get());
    GameServices& services = GameServices::Get();
    services.getGameScene = [&]() -> GameNode* { return scene.Get(); };
    // Builds the selection with a NODE_ITEMS child, and the object picture as a Sprite named
    // SPRITE_OBJECT. Any other blueprint gives a null node.
    services.createObject = [](const std::string& blueprint) {
        SmartPtr<GameNode> node;
        if (blueprint == "DEFAULT_CURSORSELECTION") {
            node = new GameNode();
            SmartPtr<GameNode> items(new GameNode());
            items->SetName("NODE_ITEMS");
            GameNode::AddChild(items.Get(), node.Get());
        } else if (blueprint == "DEFAULT_CURSOROBJECT") {
            node = new Sprite();
            node->SetName("SPRITE_OBJECT");
        }
        return node;
    };
    auto tables = std::make_shared<BasicProperties>();
    tables->Float()["CURSOR_SELECTION_SCALE"] = 0.75f;
    services.getConstant = GameServices::ConstantTable(tables);
    std::map<std::string, std::shared_ptr<Image>> images = {{"key", test::MakeFrames(1)}, {"cup", test::MakeFrames(1)}};
    // The hook ignores the section and looks up the name in the local map.
    SceneServices::Get().getSectionImage = [&](const std::string&, const std::string& name) { return images[name]; };

    // The test does not set these two hooks, so they must already be in place by now.
    ASSERT_TRUE(services.createCursorSelection && services.createCursorSelectionView);
    std::shared_ptr<CursorSelection> selection = services.createCursorSelection();
    services.createCursorSelectionView(*selection);
    GameNode* root = selection->GetView()->GetRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetParent(), layer.Get());
    auto* picture = dynamic_cast<Sprite*>(root->FindChild("SPRITE_OBJECT", true));
    ASSERT_TRUE(picture);

    auto holding = [](const char* image, float alpha) {
        SmartPtr<TarnwoodObject> object(new TarnwoodObject(image));
        auto record = std::make_shared<ObjectLocationData>();
        record->image = image;
        record->alpha = alpha;
        object->SetInventoryData(record);
        return object;
    };
    SmartPtr<TarnwoodObject> key = holding("key", 0.5f);
    SmartPtr<TarnwoodObject> cup = holding("cup", 0.25f);
    manager->GetProperties().SetSelection(key.Get());
    // The offset lasts one frame: the root sits at (100 + 4, 50 − 2) = (104, 48), then at the
    // plain mouse x of 110 on the next frame.
    Run("C:setSelectionOffset(4, -2)");
    Step(0, 100, 50);
    EXPECT_TRUE(root->IsVisible());
    EXPECT_FLOAT_EQ(root->GetX(), 104);
    EXPECT_FLOAT_EQ(root->GetY(), 48);
    EXPECT_EQ(picture->GetImage(), images["key"]);
    EXPECT_FLOAT_EQ(picture->GetAlpha(), 0.5f);
    // The 0.75 scale comes from CURSOR_SELECTION_SCALE in the constant table.
    EXPECT_FLOAT_EQ(picture->GetScaleX(), 0.75f);

    // The same image keeps a changed alpha; a new object restyles it.
    picture->SetAlpha(1.0f);
    Step(16, 110, 50);
    EXPECT_FLOAT_EQ(root->GetX(), 110) << "the offset lasted one frame";
    EXPECT_FLOAT_EQ(picture->GetAlpha(), 1.0f);
    manager->GetProperties().SetSelection(cup.Get());
    Step(32, 110, 50);
    EXPECT_EQ(picture->GetImage(), images["cup"]);
    EXPECT_FLOAT_EQ(picture->GetAlpha(), 0.25f);

    // Hidden when asked, and when nothing (or a gone object) is held.
    Run("C:setSelectionVisible(false)");
    Step(48);
    EXPECT_FALSE(root->IsVisible());
    // setSelectionVisible(false) held for one frame only, so the root shows again.
    Step(64);
    EXPECT_TRUE(root->IsVisible());
    // Dropping the last reference makes the held object gone, and the root hides on the next
    // frame.
    cup.Reset();
    Step(80);
    EXPECT_FALSE(root->IsVisible());
    // The hook captures the local images map by reference, so it is cleared before the map goes
    // out of scope.
    SceneServices::Get().getSectionImage = nullptr;
}

TEST_F(CursorStepTest, TickerDoesNothingOnceTheManagerIsGone)
{
    // Both nodes are held here so they can still be inspected after the manager is destroyed.
    SmartPtr<TarnwoodCursorManagerTicker> ticker(manager->GetTicker());
    SmartPtr<Sprite> sprite(manager->GetCursorSprite());
    EXPECT_EQ(ticker->GetName(), "CURSOR_TICKER");
    // The cursor sprite hangs under the ticker.
    EXPECT_EQ(sprite->GetParent(), ticker.Get());
    now = 5;
    manager->GetProperties().m_Cursor = "HAND";
    // The ticker's Update runs the manager's frame, which applies the pending HAND request.
    ticker->Update(16);
    EXPECT_EQ(manager->m_CurrentCursor, "HAND");

    manager.reset();
    TarnwoodCursorManager::DestroyInstance();
    // Destroying the manager marks both nodes obsolete, while the SmartPtrs here keep them alive.
    EXPECT_TRUE(ticker->IsObsolete());
    EXPECT_TRUE(sprite->IsObsolete());
    ticker->Update(16); // no manager: nothing happens
}
