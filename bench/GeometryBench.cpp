// Per-sprite clip work of the drawing context, and vector appends.
#include "engine/core/base/OvVector.h"
#include "tests/support/Shapes.h"
#include "engine/core/base/Polygon.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Ov2;

namespace {

void BM_ClipStateRectangles(benchmark::State& state)
{
    // The rectangle case: a 64 x 64 axis-aligned sprite lying wholly inside a 1024 x 768 region.
    const Quad sprite(RectangleF(100, 100, 64, 64));
    const PolygonF region(Quad(RectangleF(0, 0, 1024, 768)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetClipState(sprite, region));
}
BENCHMARK(BM_ClipStateRectangles);

void BM_ClipStateRotated(benchmark::State& state)
{
    // The rotated case: two squares near each other, turned by different angles.
    const Quad sprite = RotatedSquare(500, 300, 40, 0.4f);
    const PolygonF region(RotatedSquare(520, 320, 60, 0.9f));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetClipState(sprite, region));
}
BENCHMARK(BM_ClipStateRotated);

void BM_ClipPolygonByQuad(benchmark::State& state)
{
    const Quad sprite = RotatedSquare(500, 300, 40, 0.4f);
    const PolygonF region(RotatedSquare(520, 320, 60, 0.9f));
    for (auto _ : state)
    {
        PolygonF out;
        // All four vertex flags are set, so colour, alpha and both texture coordinates are part of
        // the clipping work.
        ClipPolygonByQuad(region, sprite, out, kVertexColor | kVertexAlpha | kVertexU | kVertexV);
        benchmark::DoNotOptimize(out.GetPointCount());
    }
}
BENCHMARK(BM_ClipPolygonByQuad);

void BM_OvVectorPushBackStrings(benchmark::State& state)
{
    const std::string text(40, 'x');
    for (auto _ : state)
    {
        // A new vector on every pass, so growth from empty is timed each time, with 16 or 1024
        // copies of a 40-character string.
        OvVector<std::string> v;
        for (int i = 0; i < state.range(0); ++i)
            v.PushBack(text);
        benchmark::DoNotOptimize(v.Size());
    }
}
BENCHMARK(BM_OvVectorPushBackStrings)->Arg(16)->Arg(1024);

} // namespace
