// The start of the game on the demo data: the time from Run to the first
// drawn frame of the splash scene, and the background loading of the
// sections that the loading scene queues.
#include "engine/core/base/TaskManager.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/script/ResourceManager.h"
#include "scenes/SceneFlow.h"
#include "scenes/TarnwoodMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

using namespace Ov2;

namespace {

// The repository's root, which holds the demo's data folder.
std::string RepositoryRoot()
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/..";
}

// Runs a step after every frame's drawing until the step says stop.
class FrameProbe : public iTask {
public:
    explicit FrameProbe(std::function<bool()> step) : m_Step(std::move(step)) {}
    void Update(int) override
    {
        if (!m_Step())
            if (const std::shared_ptr<Application>& app = gApplication)
                app->Stop();
    }

private:
    std::function<bool()> m_Step;
};

class ProbedGame : public TarnwoodMain {
public:
    using TarnwoodMain::TarnwoodMain;
    void OnStarted() override
    {
        TarnwoodMain::OnStarted();
        if (onStarted)
            onStarted(*this);
    }
    std::function<void(ProbedGame&)> onStarted;
};

void Headless()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
}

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
