// A particle effect of N live textured, additive particles on OpenGL: the
// time per frame of the simulation (the effect's update), of the full
// per-frame draw (with the draw calls per frame as a counter) and of the
// engine's share of that draw. Headless machines use SDL's offscreen driver,
// whose software rasterizer dominates the full draw.
#include "engine/core/base/RefCount.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/ParticleManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "tests/support/ParticleFiles.h"
#include "tests/support/TestFiles.h"

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A white 16 x 16 dot as an RGBA PNG.
std::vector<uint8_t> DotPng()
{
    constexpr int kSide = 16;
    std::vector<uint8_t> raw;
    for (int y = 0; y < kSide; ++y) {
        raw.push_back(0);
        for (int x = 0; x < kSide; ++x) {
            const float d = std::hypot(x - 7.5f, y - 7.5f) / 8.0f;
            const auto a = static_cast<uint8_t>(255.0f * std::fmax(0.0f, 1.0f - d));
            raw.insert(raw.end(), {255, 255, 255, a});
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* tag, const std::vector<uint8_t>& body) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<uint8_t>(body.size() >> shift));
        std::vector<uint8_t> tagged(tag, tag + 4);
        tagged.insert(tagged.end(), body.begin(), body.end());
        png.insert(png.end(), tagged.begin(), tagged.end());
        const uLong crc = crc32(0, tagged.data(), static_cast<uInt>(tagged.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<uint8_t>(crc >> shift));
    };
    chunk("IHDR", {0, 0, 0, kSide, 0, 0, 0, kSide, 8, 6, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

struct Stage {
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<RendererOpenGL> renderer;
    std::shared_ptr<ParticleManager> particles;
};

Stage& SharedStage()
{
    static Stage stage = [] {
        Stage s;
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        s.window = OwnRenderWindow::Create("particle bench", kWidth, kHeight);
        if (!s.window)
            return s;
        s.renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), s.window);
        s.renderer->SetVerticalSync(false);
        // Room for 10 000 quads and the clear in one buffer, so that no
        // early flush splits the frame.
        s.renderer->SetVertexCapacity(Renderer::kMaxVertexCapacity);
        if (s.renderer->Init() != 0) {
            s.renderer.reset();
            return s;
        }
        s.particles = std::make_shared<ParticleManager>();
        s.particles->Init(s.renderer);
        return s;
    }();
    return stage;
}

// An emitter of count long-lived particles in two types, born at once over
// the middle of the room and drifting slowly.
std::shared_ptr<ParticleLibrary> Library(Stage& stage, int count)
{
    test::EmitterSpec spec;
    spec.name = "FIELD";
    spec.burst = static_cast<float>(count);
    spec.life = 1.0e6f;
    spec.speed = 10.0f;
    spec.durationMs = 100; // one burst; the particles outlive the bench
    spec.size = 12.0f;
    spec.alpha = 0.8f;
    spec.blendDestination = 1; // additive
    const std::string file = test::TempPath("particle_bench.ovfx");
    const std::vector<uint8_t> bytes = test::MakeEffect({DotPng()}, {spec});
    test::WriteText(file, std::string(bytes.begin(), bytes.end()));
    auto library = std::make_shared<ParticleLibrary>(stage.particles);
    return library->Load(file, 0) == 0 ? library : nullptr;
}

struct ParticleScene {
    SmartPtr<GameNode> root;
    SmartPtr<ParticleEffect> effect;
};

ParticleScene MakeScene(Stage& stage, int count)
{
    ParticleScene scene;
    scene.root = SmartPtr<GameNode>(new GameNode("root"));
    scene.effect = SmartPtr<ParticleEffect>(new ParticleEffect(Library(stage, count)));
    scene.effect->SetPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene.effect->SetRemoveWhenFinished(false);
    GameNode::AddChild(scene.effect.Get(), scene.root.Get());
    scene.effect->CreateEmitter();
    scene.effect->AddInitialTime(2000); // spread out
    return scene;
}

void BM_ParticleSimulate(benchmark::State& state)
{
    Stage& stage = SharedStage();
    if (!stage.renderer) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ParticleScene scene = MakeScene(stage, static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.effect->Update(16);
    state.counters["particles"] = scene.effect->GetEmitter()->GetParticleCount();
}
BENCHMARK(BM_ParticleSimulate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParticleDraw(benchmark::State& state)
{
    Stage& stage = SharedStage();
    if (!stage.renderer) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ParticleScene scene = MakeScene(stage, static_cast<int>(state.range(0)));
    TaskRender task(stage.renderer, scene.root);
    int drawCalls = 0;
    for (auto _ : state) {
        task.Update(16);
        drawCalls = stage.renderer->GetDrawCallCount();
    }
    state.counters["draw_calls"] = drawCalls;
    state.counters["particles"] = scene.effect->GetEmitter()->GetParticleCount();
}
BENCHMARK(BM_ParticleDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Only the engine's share of the draw: the emitter renders into the drawing
// context's batches (kit quads, device conversion, vertex upload); the GL
// submission at End is left out of the time.
void BM_ParticleFillBatches(benchmark::State& state)
{
    Stage& stage = SharedStage();
    if (!stage.renderer) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ParticleScene scene = MakeScene(stage, static_cast<int>(state.range(0)));
    std::shared_ptr<Graphics> g = stage.renderer->GetScreenGraphics();
    int batches = 0;
    for (auto _ : state) {
        g->Reset();
        g->Begin();
        scene.effect->Draw(*g);
        state.PauseTiming();
        batches = g->GetBatchCount();
        g->End();
        state.ResumeTiming();
    }
    state.counters["batches"] = batches;
}
BENCHMARK(BM_ParticleFillBatches)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
