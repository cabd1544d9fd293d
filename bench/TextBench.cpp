// Text: a screen of labels in the demo's two-layer title font drawn through
// the full per-frame draw on OpenGL (time per frame, with draw calls and
// vertices per frame as counters), and the word wrap of a long text in the
// demo's text font. Headless machines use SDL's offscreen driver.
#include "DemoFonts.h"
#include "engine/core/base/RefCount.h"
#include "engine/gui/Label.h"
#include "engine/render/Graphics.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <string>

using namespace Ov2;

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kLabelCount = 60;
constexpr int kLabelLength = 80;

using Fonts = bench::DemoFonts;

Fonts& SharedFonts()
{
    static Fonts fonts = bench::OpenDemoFonts("text bench", kScreenWidth, kScreenHeight);
    return fonts;
}

// CPU time of the calling thread: the walk's own cost, whatever else the
// machine runs meanwhile.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Printable text of the given length, words of varying length.
std::string SampleText(int length, int seed)
{
    static const char* const words[] = {"moonlight", "a", "candle", "of", "the", "study", "key", "shadows",
                                        "quietly", "on", "brass", "and", "old", "books", "whisper", "to"};
    std::string text;
    for (int i = seed; int(text.size()) < length; ++i) {
        text += words[(i * 7) % 16];
        text += ' ';
    }
    text.resize(size_t(length));
    return text;
}

// 60 labels of 80 characters, scaled so that they fill the screen without
// overlapping; every frame draws all their glyphs in both layers.
void BM_DrawLabels(benchmark::State& state)
{
    Fonts& fonts = SharedFonts();
    if (!fonts.renderer || !fonts.title) {
        state.SkipWithError("no OpenGL context or no demo font");
        return;
    }
    SmartPtr<GameNode> root(new GameNode("root"));
    float widest = 0.0f;
    for (int i = 0; i < kLabelCount; ++i) {
        SmartPtr<Label> label(new Label(0.0f, 0.0f, 0.0f, 0.0f, Label::AutoWidth, fonts.title));
        label->SetText(SampleText(kLabelLength, i));
        widest = std::max(widest, label->GetWidth());
        GameNode::AddChild(label.Get(), root.Get());
    }
    const float lineHeight = fonts.title->GetLineHeight();
    const float scale = std::min(float(kScreenWidth) / widest, float(kScreenHeight) / (kLabelCount * lineHeight));
    int row = 0;
    for (GameNode* node = root->GetFirstChild(); node; node = node->GetNextSibling(), ++row) {
        auto* label = static_cast<Label*>(node);
        label->SetScale(scale);
        label->SetPosition(0.0f, float(row) * lineHeight * scale);
    }
    // The frame as the render task draws it; the walk (layout, glyph quads,
    // clipping and batching into the shared buffers) is timed apart, in CPU
    // time of this thread, from the end of the frame, where the batches go
    // to OpenGL (on a headless machine a software rasteriser).
    const std::shared_ptr<Graphics> graphics = fonts.renderer->GetScreenGraphics();
    int drawCalls = 0, vertices = 0;
    double walkSeconds = 0.0;
    for (auto _ : state) {
        graphics->Reset();
        graphics->Begin();
        graphics->ClearTarget();
        const double walkStart = ThreadSeconds();
        TaskRender::DrawNode(*root.Get(), *graphics);
        walkSeconds += ThreadSeconds() - walkStart;
        graphics->End();
        fonts.renderer->Present();
        drawCalls = fonts.renderer->GetDrawCallCount();
        vertices = fonts.renderer->GetDrawnVertexCount();
    }
    state.counters["draw_calls"] = drawCalls;
    state.counters["vertices"] = vertices;
    state.counters["glyphs"] = kLabelCount * kLabelLength;
    state.counters["walk_cpu_ms"] = benchmark::Counter(walkSeconds * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawLabels)->Unit(benchmark::kMillisecond);

// Word wrap of a 10,000-character text into lines of 400 pixels.
void BM_WordWrap(benchmark::State& state)
{
    Fonts& fonts = SharedFonts();
    if (!fonts.text) {
        state.SkipWithError("no demo font");
        return;
    }
    SmartPtr<Label> label(new Label(0.0f, 0.0f, 400.0f, 0.0f, Label::WordWrap, fonts.text));
    label->SetText(SampleText(10000, 3));
    for (auto _ : state)
        label->Rebuild();
    state.counters["lines"] = double(label->GetLines().lines.size());
}
BENCHMARK(BM_WordWrap)->Unit(benchmark::kMicrosecond);

} // namespace
