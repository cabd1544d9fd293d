// One frame of the game scene on the demo's story 0 with 20 more objects in
// the inventory and a message being written, as the frame's tick and purge
// tasks run it without drawing: the tree's update (the cursor step, the
// scene's update with the hint queue, the scroll buttons and the level tick,
// which steps the message views), the animation step and the purge. The
// time column is the time per frame; a message that has been written out is
// posted again outside the timing.
#include "DemoGame.h"
#include "engine/gui/SceneManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/script/PlayerManager.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameMessage.h"
#include "game/Inventory.h"
#include "game/Level.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/SceneGame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Ov2;
using namespace Ov2::bench;

namespace {

constexpr int kInventoryObjects = 20;
constexpr int kFrameMs = 16;
const char* const kMessage = "MESSAGE_INVENTORYOBJECT_INCOMPLETE";

std::string BenchObject(int i)
{
    return "objectBench" + std::to_string(i);
}

// The story's inventory lists the bench objects too, so the level makes them.
void AddInventoryRecords()
{
    if (Game::LevelList().IsEmpty())
        return;
    const std::shared_ptr<InventoryData> data = Game::InventoryList().Get(Game::LevelList()[0]->inventoryName);
    if (!data || data->locations.Size() == 0)
        return;
    const std::shared_ptr<ObjectLocationData> model = data->locations.Items()[0].second;
    for (int i = 0; i < kInventoryObjects; ++i) {
        auto record = std::make_shared<ObjectLocationData>(*model);
        record->name = BenchObject(i);
        data->locations.Add(record->name, record);
    }
}

void ShowGameScene(TarnwoodMain& game)
{
    const std::shared_ptr<PlayerManager> players = game.GetPlayerManager();
    auto player = std::make_shared<TarnwoodPlayer>();
    player->SetName("BENCH");
    players->GetPlayers().PushBack(player);
    players->SetCurrentPlayer("BENCH");
    game.GetSceneManager()->gotoScene("SCENE_GAME");
}

void PostMessage()
{
    EventManager::GetInstance()->PostGoalOrMessageEvent(EVENT_MESSAGE_NEW, GM(kMessage), "bench", __FILE__, __LINE__);
}

// The bench objects found (into the inventory, no flight) and a message
// started; false when the scene is not ready.
bool PrepareFrame()
{
    SceneGame* scene = SceneGame::GetInstance();
    Level* level = Game::GetCurrentLevel();
    if (!scene || !level || !level->inventory)
        return false;
    if (!SceneGame::GetCutsceneName().empty())
        scene->EndCutscene();
    for (int i = 0; i < kInventoryObjects; ++i)
        if (TarnwoodObject* object = level->GetObject(BenchObject(i)))
            object->SwitchState(FOUND);
    EventManager::GetInstance()->PostTypedEvent(EVENT_VIEW_UPDATE, "bench", __FILE__, __LINE__);
    PostMessage();
    return level->inventory->objects.Size() >= kInventoryObjects;
}

void GameSceneFrame(benchmark::State& state)
{
    Headless();
    const std::string root = UsePrivateUserFolders();
    if (root.empty()) {
        state.SkipWithError("no private user folders");
        return;
    }

    auto game = std::make_shared<ProbedGame>("properties/application.xml");
    game->SetBaseFolder(RepositoryRoot());
    gApplication = game;
    bool measured = false;
    game->onStarted = [&](ProbedGame& g) {
        AddInventoryRecords();
        int frame = 0;
        g.GetTaskManager()->AddTask(std::make_shared<FrameProbe>([&, frame]() mutable {
            if (++frame == 1) {
                ShowGameScene(g);
                return true;
            }
            if (frame < 5)
                return true;
            if (!PrepareFrame())
                return frame < 100;
            SceneGame* scene = SceneGame::GetInstance();
            GameTree* tree = g.GetGameTree().Get();
            const std::shared_ptr<AnimTree> animations = g.GetAnimTree();
            const std::shared_ptr<GameMessageView> view = Game::GetCurrentLevel()->gameMessage->GetView();
            if (!tree || !animations || !view || view->GetPhase() != 0 || scene->IsPaused()) {
                state.SkipWithError("the game is paused or no message is being written");
                return false;
            }
            int written = 0;
            for (auto _ : state) {
                GameNode::Tick(tree, kFrameMs);
                animations->Step(kFrameMs);
                GameNode::PurgeObsolete(tree);
                AnimTree::Purge(animations);
                if (view->GetPhase() != 0) {
                    state.PauseTiming();
                    ++written;
                    PostMessage();
                    state.ResumeTiming();
                }
            }
            // How many times the message was written out and posted again.
            state.counters["messages"] = written;
            measured = true;
            return false;
        }));
    };
    game->Run();
    gApplication.reset();
    std::filesystem::remove_all(root);
    if (!measured)
        state.SkipWithError("the game scene was never ready");
}
BENCHMARK(GameSceneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
