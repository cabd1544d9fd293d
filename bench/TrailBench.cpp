// One frame of a ribbon with 50 live points: the trail's update (aging and
// recording) and its draw through the full per-frame draw, on OpenGL and on
// the software device. The time column is the time per frame.
#include "engine/core/base/RefCount.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererD3D.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "game/Trail.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

using namespace Ov2;

namespace {

// The frame size matches the window, and move() keeps the trail's path inside it: x runs 512 ± 400
// and y 384 ± 300.
constexpr int kTrailWidth = 1024;
constexpr int kTrailHeight = 768;
constexpr int kLivePoints = 50;

// Returns null when the window can't be created or Init returns non-zero; the window goes out
// through the reference, so the caller holds it for as long as it uses the renderer.
std::shared_ptr<Renderer> MakeRenderer(bool openGL, std::shared_ptr<OwnRenderWindow>& window)
{
    // The last argument 0 keeps any SDL_VIDEODRIVER the environment already sets; only machines
    // with neither display variable get the offscreen driver.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = OwnRenderWindow::Create("trail bench", kTrailWidth, kTrailHeight);
    if (!window)
        return nullptr;
    auto images = std::make_shared<ImageManager>(nullptr);
    std::shared_ptr<Renderer> renderer;
    if (openGL)
        renderer = std::make_shared<RendererOpenGL>(images, window);
    else
        renderer = std::make_shared<RendererD3D>(images, window, nullptr);
    // Vertical sync is off so that presenting a frame is not held to the display's refresh.
    renderer->SetVerticalSync(false);
    return renderer->Init() == 0 ? renderer : nullptr;
}

void TrailFrame(benchmark::State& state, bool openGL)
{
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<Renderer> renderer = MakeRenderer(openGL, window);
    if (!renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    // A point every 16 ms frame that lives 50 frames: 50 live points.
    TrailSettings settings;
    settings.timePoll = 0.0f;
    // 0.016 × 50 + 0.001 = 0.801 s, just over fifty 16 ms frames, so the point recorded 50 frames
    // ago is still alive.
    settings.timeLife = 0.016f * kLivePoints + 0.001f;
    settings.radiusStart = 12.0f;
    settings.radiusEnd = 2.0f;
    settings.alphaStart = 0.8f;
    settings.blend = "additive";
    settings.colorStart = Color(0xFFFFE080u);
    settings.colorEnd = Color(0xFF80A0FFu);
    SmartPtr<GameNode> root(new GameNode("root"));
    auto* node = new GameNode("moving");
    GameNode::AddChild(node, root.Get());
    auto* trail = new Trail(settings, node);
    GameNode::AddChild(trail, root.Get());
    int frame = 0;
    // The angle grows by 0.05 per frame; frame 0 puts the node at (912, 384). Each call moves the
    // node first, then updates the trail, so the trail records the new position.
    const auto move = [&] {
        const float a = 0.05f * static_cast<float>(frame++);
        node->SetPosition(512.0f + 400.0f * std::cos(a), 384.0f + 300.0f * std::sin(1.3f * a));
        trail->Update(16);
    };
    // 100 warm-up frames, twice the lifetime, so the timed frames start with a full trail whose
    // oldest points are already expiring.
    for (int i = 0; i < 2 * kLivePoints; ++i)
        move();
    TaskRender task(renderer, root);
    for (auto _ : state) {
        move();
        task.Update(16);
    }
    // The count is taken after the last timed frame.
    state.counters["points"] = trail->GetPoints().Size();
}

void BM_TrailFrame(benchmark::State& state) { TrailFrame(state, true); }
BENCHMARK(BM_TrailFrame)->Unit(benchmark::kMicrosecond);

void BM_TrailFrameDevice(benchmark::State& state) { TrailFrame(state, false); }
BENCHMARK(BM_TrailFrameDevice)->Unit(benchmark::kMicrosecond);

} // namespace
