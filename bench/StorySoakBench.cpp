// A long play of the demo's story 0, headless, on a frame clock that never
// waits: round after round every room of the story is shown in turn and
// played a while (the pointer wanders and clicks, finding what it hits, the
// inventory opens and closes). After each round Lua's garbage is collected
// and the process's resident size, the heap in use and Lua's share of it
// are written to standard error; the counters give the first two after the
// first round, which has visited every room, and after the last, and the
// growth between the two.
//
// OV_SOAK_ROUNDS sets the number of rounds (default 40; one round is about
// 40 s of game time).
#include "DemoGame.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/PlayerManager.h"
#include "game/Game.h"
#include "game/Inventory.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/SceneGame.h"
#include "tests/support/SteppedClock.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Ov2;
using namespace Ov2::bench;

namespace {

const char* const kStoryRooms[] = {"layoutWorkshop", "layoutCourtyard", "layoutCabinet", "layoutGears"};
constexpr int kFramesPerRoom = 600;


double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double HeapMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The pointer's input, as SDL delivers the window's.
void PushClick(Uint32 window, int x, int y, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void PushMotion(Uint32 window, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// Only this room of the story is shown (a close-up over the workshop).
void ShowRoom(Level& level, const char* name)
{
    Layout* target = level.GetLayout(name);
    if (!target)
        return;
    for (const char* room : kStoryRooms)
        if (Layout* layout = level.GetLayout(room); layout && layout != target)
            layout->hide();
    if (!target->isFullscreen())
        if (Layout* under = level.GetLayout("layoutWorkshop"))
            under->show();
    target->show();
}

void StoryRoomsSoak(benchmark::State& state)
{
    Headless();
    const std::string root = UsePrivateUserFolders();
    if (root.empty()) {
        state.SkipWithError("no private user folders");
        return;
    }
    const char* roundsText = std::getenv("OV_SOAK_ROUNDS");
    const int rounds = roundsText ? std::max(2, std::atoi(roundsText)) : 40;

    std::vector<double> resident, heap;
    for (auto _ : state) {
        auto game = std::make_shared<ProbedGame>("properties/application.xml");
        game->SetBaseFolder(RepositoryRoot());
        game->SetFrameClock(std::make_shared<test::SteppedClock>());
        gApplication = game;
        game->onStarted = [&](ProbedGame& g) {
            int frame = 0;
            int played = 0;
            uint32_t random = 12345;
            g.GetTaskManager()->AddTask(std::make_shared<FrameProbe>([&, frame, played, random]() mutable {
                ++frame;
                if (frame == 1) {
                    const std::shared_ptr<PlayerManager> players = g.GetPlayerManager();
                    auto player = std::make_shared<TarnwoodPlayer>();
                    player->SetName("SOAK");
                    players->GetPlayers().PushBack(player);
                    players->SetCurrentPlayer("SOAK");
                }
                // The game scene, once the start-up scenes have had their say.
                const std::shared_ptr<SceneManager>& scenes = g.GetSceneManager();
                if (!scenes->GetTransition() && !scenes->GetNextScene() &&
                    (!scenes->GetCurrentScene() || scenes->GetCurrentScene()->GetName() != "SCENE_GAME")) {
                    scenes->gotoScene("SCENE_GAME");
                    return frame < 100000;
                }
                SceneGame* scene = SceneGame::GetInstance();
                Level* level = Game::GetCurrentLevel();
                if (!scene || !level)
                    return frame < 100000;
                if (!SceneGame::GetCutsceneName().empty())
                    scene->EndCutscene();
                const int step = played++;
                const int roomStep = step % kFramesPerRoom;
                const int room = (step / kFramesPerRoom) % 4;
                if (roomStep == 0) {
                    if (room == 0 && step > 0) {
                        // Lua's garbage is collected first: what is measured is held.
                        g.GetLuaState()->DoString("collectgarbage('collect')");
                        resident.push_back(ResidentMiB());
                        heap.push_back(HeapMiB());
                        const double luaKiB = g.GetLuaState()->DoString("return collectgarbage('count')").ToNumber();
                        std::fprintf(stderr, "round %zu: resident %.1f MiB, heap %.1f MiB, Lua %.1f MiB\n",
                                     resident.size(), resident.back(), heap.back(), luaKiB / 1024.0);
                        if (int(resident.size()) >= rounds)
                            return false;
                    }
                    ShowRoom(*level, kStoryRooms[room]);
                }
                const Uint32 window = SDL_GetWindowID(g.GetGameWindow()->GetSDLWindow());
                random = random * 1103515245u + 12345u;
                const int x = 100 + int((random >> 8) % 824), y = 100 + int((random >> 16) % 500);
                if (roomStep % 40 == 10)
                    PushClick(window, x, y, true);
                else if (roomStep % 40 == 11)
                    PushClick(window, x, y, false);
                else if (roomStep % 4 == 0)
                    PushMotion(window, x, y);
                if (roomStep == 300 && level->GetInventory())
                    level->GetInventory()->SetOpened(0, true);
                if (roomStep == 400 && level->GetInventory())
                    level->GetInventory()->SetOpened(0, false);
                return true;
            }));
        };
        game->Run();
        gApplication.reset();
    }
    std::filesystem::remove_all(root);
    if (resident.size() < 2) {
        state.SkipWithError("the story never ran two rounds");
        return;
    }
    state.counters["resident_first_MiB"] = resident.front();
    state.counters["resident_last_MiB"] = resident.back();
    state.counters["resident_growth_MiB"] = resident.back() - resident.front();
    state.counters["heap_first_MiB"] = heap.front();
    state.counters["heap_last_MiB"] = heap.back();
    state.counters["heap_growth_MiB"] = heap.back() - heap.front();
}
BENCHMARK(StoryRoomsSoak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
