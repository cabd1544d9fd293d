// Styled text: relayout of markup text with colour, font and tab tags (200
// and 2,000 words), the per-frame draw of the long one (milliseconds and
// draw calls), and the letters of a 200-character message. Headless
// machines use SDL's offscreen driver.
#include "DemoFonts.h"
#include "engine/core/base/RefCount.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/LabelLetters.h"
#include "engine/gui/LabelStyle.h"
#include "engine/render/Graphics.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

using namespace Ov2;

namespace {

using Setup = bench::DemoFonts;

Setup& Shared()
{
    // The lambda runs once; without a renderer it returns before touching GuiServices, and every
    // benchmark then skips.
    static Setup setup = [] {
        Setup s = bench::OpenDemoFonts("styled text bench", 1024, 768);
        if (!s.renderer)
            return s;
        GuiServices& gui = GuiServices::Get();
        gui.renderer = s.renderer;
        const std::shared_ptr<Font> title = s.title;
        // The lookup ignores its first argument and maps only the name "title" to the title font;
        // any other name yields an empty pointer.
        gui.getSectionFont = [title](const std::string&, const std::string& name) {
            return name == "title" ? title : std::shared_ptr<Font>();
        };
        return s;
    }();
    return setup;
}

// Markup of the given number of words: every tenth word coloured, every
// 25th in the title font, a tab stop at the start of every 40 words.
std::string Markup(int words)
{
    static const char* const pool[] = {"moonlight", "a", "candle", "of", "the", "study", "key", "shadows",
                                       "quietly", "on", "brass", "and", "old", "books", "whisper", "to"};
    std::string text = "[tabs=40,200,400]";
    for (int i = 0; i < words; ++i) {
        // The test holds for i = 0 too, so the text opens with a break and a tab.
        if (i % 40 == 0)
            text += "[br][tab]";
        // 7 and 16 share no factor, so every 16 consecutive words use each pool word once; for
        // example, i = 3 picks index 21 % 16 = 5, "study".
        const std::string word = pool[(i * 7) % 16];
        // Colour is tested first, so multiples of 50 are coloured, and only odd multiples of 25
        // (25, 75, 125, 175 in 200 words) get the title font.
        if (i % 10 == 0)
            text += "[color=#ff8800]" + word + "[/color] ";
        else if (i % 25 == 0)
            text += "[font=title,fonts]" + word + "[/font] ";
        else
            text += word + " ";
    }
    return text;
}

SmartPtr<LabelStyle> MakeStyled(const Setup& setup, int words)
{
    SmartPtr<LabelStyle> label(new LabelStyle());
    label->SetSize(1000.0f, 0.0f);
    label->SetFont(setup.text);
    label->SetText("[wrapstyle=wordwrap]" + Markup(words));
    return label;
}

void BM_StyledRelayout(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.renderer || !setup.text) {
        state.SkipWithError("no OpenGL context or no demo font");
        return;
    }
    SmartPtr<LabelStyle> label = MakeStyled(setup, int(state.range(0)));
    // The same text is laid out again each round.
    for (auto _ : state)
        label->Relayout();
    // The line count is read after the last relayout.
    state.counters["lines"] = label->GetLines().Size();
}
BENCHMARK(BM_StyledRelayout)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_StyledDraw(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.renderer || !setup.text) {
        state.SkipWithError("no OpenGL context or no demo font");
        return;
    }
    SmartPtr<GameNode> root(new GameNode("root"));
    SmartPtr<LabelStyle> label = MakeStyled(setup, 2000);
    label->SetScale(0.35f);
    GameNode::AddChild(label.Get(), root.Get());
    const std::shared_ptr<Graphics> graphics = setup.renderer->GetScreenGraphics();
    int drawCalls = 0, runs = 0;
    // runs sums the entries of every laid-out line, counted once before timing.
    for (int32_t l = 0; l < label->GetLines().Size(); ++l)
        runs += label->GetLines()[l]->Size();
    for (auto _ : state) {
        // A frame here is a reset, begin, clear, draw of the tree, end and present; drawCalls
        // keeps the count of the last frame only.
        graphics->Reset();
        graphics->Begin();
        graphics->ClearTarget();
        TaskRender::DrawNode(*root.Get(), *graphics);
        graphics->End();
        setup.renderer->Present();
        drawCalls = setup.renderer->GetDrawCallCount();
    }
    state.counters["draw_calls"] = drawCalls;
    state.counters["runs"] = runs;
}
BENCHMARK(BM_StyledDraw)->Unit(benchmark::kMillisecond);

void BM_BuildLetters(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.renderer || !setup.title) {
        state.SkipWithError("no OpenGL context or no demo font");
        return;
    }
    SmartPtr<LabelLetters> label(new LabelLetters());
    label->SetFont(setup.title);
    std::string message;
    // The 33-character phrase is repeated 7 times, giving 231 characters, and then cut to exactly
    // 200.
    while (message.size() < 200)
        message += "the candle flickers in the study ";
    message.resize(200);
    label->SetText(message);
    for (auto _ : state) {
        // Each round clears the letters first and builds the whole message again from (0, 0).
        label->ClearLetters();
        label->BuildLetters(0.0f, 0.0f);
    }
    // The letter count is read after the last build.
    state.counters["letters"] = label->GetLetters().Size();
}
BENCHMARK(BM_BuildLetters)->Unit(benchmark::kMillisecond);

} // namespace
