// Lua texts of saved games, run as "Continue" runs them: hostile ones that
// stop at a limit (the work budget, the processor time, the bound of what
// is taken back) or collide in Lua's hash, the saver's own output for a
// large story state, and the save and Continue of the costliest story state
// a text may leave.
#include "engine/script/LuaState.h"
#include "game/UntrustedLua.h"
#include "tests/support/CollidingLua.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Ov2;

namespace {

void RunSavedText(benchmark::State& state, const std::string& text)
{
    LuaState lua;
    for (auto _ : state)
        benchmark::DoNotOptimize(RunUntrustedLua(lua, text, "=luaString"));
}

// Stopped by the work budget inside a string function.
void SavedTextUpperLoop(benchmark::State& state)
{
    RunSavedText(state, "local s = string.rep('x', 2^15) while true do local y = s:upper() end");
}
BENCHMARK(SavedTextUpperLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// Stopped by the processor time limit inside an operator.
void SavedTextConcatenationLoop(benchmark::State& state)
{
    RunSavedText(state, "local s = string.rep('x', 2^14) while true do local y = s .. s end");
}
BENCHMARK(SavedTextConcatenationLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// Refused by the bound of what is taken back, before anything is copied.
void SavedTextSharedTableInManyPlaces(benchmark::State& state)
{
    RunSavedText(state, "local t = {} for i = 1, 200 do t[i] = i end "
                        "storyState = {} for i = 1, 200 do storyState[i] = t end");
}
BENCHMARK(SavedTextSharedTableInManyPlaces)->Unit(benchmark::kMillisecond)->Iterations(3);

// Number keys that collide once the table has grown, and string constants
// that collide in Lua's hash of long strings.
void SavedTextCollidingNumberKeys(benchmark::State& state)
{
    RunSavedText(state, test::CollidingNumberKeysText());
}
BENCHMARK(SavedTextCollidingNumberKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

void SavedTextCollidingStringConstants(benchmark::State& state)
{
    RunSavedText(state, test::CollidingStringConstantsText());
}
BENCHMARK(SavedTextCollidingStringConstants)->Unit(benchmark::kMillisecond)->Iterations(3);

// Taken back: a story state of 2000 fields, the most, as the saver writes it.
void SavedTextLargeStoryState(benchmark::State& state)
{
    std::string text = "storyState = {";
    for (int i = 1; i <= 8; ++i) {
        text += "[" + std::to_string(i) + "] = {";
        for (int j = 1; j <= 249; ++j)
            text += "[\"key" + std::to_string(j) + "\"] = \"value" + std::to_string(j) + "\", ";
        text += "}, ";
    }
    text += "}";
    RunSavedText(state, text);
}
BENCHMARK(SavedTextLargeStoryState)->Unit(benchmark::kMillisecond);

// The story state a text may leave whose save and Continue cost most:
// tables of the most keys, all colliding in Lua's hash, up to the most
// fields. Saved with the game's saver, then continued.
void SavedTextCollidingStoryStateSavedAndContinued(benchmark::State& state)
{
    const auto lua = std::make_shared<LuaState>();
    lua->Load(std::string(OV_BENCH_DATA_DIR) + "/script/levels/string.lua", LuaState::LoadSourceFile, false);
    RunUntrustedLua(*lua,
                    "local t = {} for m = 0, 255 do t[2 + m * 255 * 2^-51] = true end "
                    "storyState = {t, t, t, t, t, t, t}",
                    "=luaString");
    for (auto _ : state) {
        const std::string text = "storyState = " + lua->DoString("return luaTableText(storyState)").ToString();
        if (!RunUntrustedLua(*lua, text, "=luaString"))
            state.SkipWithError("the saved story state was refused");
    }
}
BENCHMARK(SavedTextCollidingStoryStateSavedAndContinued)->Unit(benchmark::kMillisecond);

} // namespace
