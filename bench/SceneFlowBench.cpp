// The start of the game on the demo data: the time from Run to the first
// drawn frame of the splash scene, and the background loading of the
// sections that the loading scene queues.
#include "DemoGame.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/script/ResourceManager.h"
#include "scenes/SceneFlow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace Ov2;
using namespace Ov2::bench;

namespace {

// Milliseconds from Run to the end of the first frame that drew the shown
// splash scene.
void RunToFirstSplashFrame(benchmark::State& state)
{
    Headless();
    for (auto _ : state) {
        auto game = std::make_shared<ProbedGame>("properties/application.xml");
        game->SetBaseFolder(RepositoryRoot());
        gApplication = game;
        double elapsed = -1.0;
        const auto start = std::chrono::steady_clock::now();
        game->onStarted = [&](ProbedGame& g) {
            g.GetTaskManager()->AddTask(std::make_shared<FrameProbe>([&g, &elapsed, start] {
                Scene* scene = g.GetSceneManager() ? g.GetSceneManager()->GetCurrentScene() : nullptr;
                if (!scene || scene->GetName() != "SCENE_SPLASH" || scene->GetState() < Scene::kStateShown)
                    return true;
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return false;
            }));
        };
        game->Run();
        gApplication.reset();
        if (elapsed < 0.0) {
            state.SkipWithError("the splash scene was never drawn");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(RunToFirstSplashFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Milliseconds for the loader thread to load the loading scene's sections,
// unloaded before each round.
void LoadingSceneSections(benchmark::State& state)
{
    Headless();
    auto game = std::make_shared<ProbedGame>("properties/application.xml");
    game->SetBaseFolder(RepositoryRoot());
    gApplication = game;
    const char* const sections[] = {"default", "dialogs", "sceneselection", "particles", "sounds_default"};
    game->onStarted = [&](ProbedGame& g) {
        const std::shared_ptr<ResourceManager> resources = g.GetResourceManager();
        resources->WaitForLoading();
        for (auto _ : state) {
            state.PauseTiming();
            for (const char* section : sections)
                resources->UnloadSectionItems(section);
            resources->clearLoadProgress();
            state.ResumeTiming();
            for (const char* section : sections)
                resources->startLoading(section);
            PreloadHouseLayouts();
            while (!resources->IsLoadingDone())
                Platform::SleepMilliseconds(1);
        }
        g.Stop();
    };
    game->Run();
    gApplication.reset();
}
BENCHMARK(LoadingSceneSections)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
