// The story function "intersectsAlpha" from Lua on two crossing 256-pixel
// sprites whose opaque parts do not meet, so the whole overlap is scanned.
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "game/GameStarter.h"
#include "tests/render/ImageFixtures.h"

#include <benchmark/benchmark.h>

using namespace Ov2;

namespace {

// A side x side sprite at (x, y), opaque in the columns below opaqueTo.
SmartPtr<Sprite> AlphaSprite(float x, float y, int side, int opaqueTo)
{
    auto data = std::make_shared<Test::MemoryImageData>(side, side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            data->Set(i, j, i < opaqueTo ? 0xFF000000u : 0u);
    auto frame = std::make_shared<ImageFrame>(0, 0, side, side, 0.0f, 0.0f, data, side, side);
    return SmartPtr<Sprite>(new Sprite(x, y, std::make_shared<Image>(std::vector{frame})));
}

void IntersectsAlphaCrossing(benchmark::State& state)
{
    auto lua = std::make_shared<LuaState>();
    lua->DoString("ovx = {}");
    SceneServices::Get().luaState = lua;
    RegisterStoryFunctions();
    SmartPtr<Sprite> a = AlphaSprite(0, 0, 256, 128);
    SmartPtr<Sprite> b = AlphaSprite(128, 128, 256, 256);
    lua->Global("a").Set(a->GetLuaSelf());
    lua->Global("b").Set(b->GetLuaSelf());
    for (auto _ : state)
        benchmark::DoNotOptimize(lua->DoString("return intersectsAlpha(a, b)").ToBool());
    SceneServices::Get() = SceneServices();
}
BENCHMARK(IntersectsAlphaCrossing)->Unit(benchmark::kMicrosecond);

} // namespace
