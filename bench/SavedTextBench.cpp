// Lua texts of saved games, run as "Continue" runs them: hostile ones that
// stop at a limit (the work budget, the processor time, the bound of what
// is taken back) and the saver's own output for a large story state.
#include "engine/script/LuaState.h"
#include "game/UntrustedLua.h"

#include <benchmark/benchmark.h>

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
    RunSavedText(state, "local s = string.rep('x', 2^18) while true do local y = s:upper() end");
}
BENCHMARK(SavedTextUpperLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// Stopped by the processor time limit inside an operator.
void SavedTextConcatenationLoop(benchmark::State& state)
{
    RunSavedText(state, "local s = string.rep('x', 2^18) while true do local y = s .. s end");
}
BENCHMARK(SavedTextConcatenationLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// Refused by the bound of what is taken back, before anything is copied.
void SavedTextSharedTableUnderManyNames(benchmark::State& state)
{
    RunSavedText(state,
                 "local t = {} for i = 1, 49999 do t[i] = i end for i = 1, 20000 do _G['g' .. i] = t end");
}
BENCHMARK(SavedTextSharedTableUnderManyNames)->Unit(benchmark::kMillisecond)->Iterations(3);

// Taken back: a story state of 5000 small tables as the saver writes it.
void SavedTextLargeStoryState(benchmark::State& state)
{
    std::string text = "storyState = {";
    for (int i = 1; i <= 5000; ++i)
        text += "[" + std::to_string(i) + "] = {[\"name\"] = \"n" + std::to_string(i) + "\", [\"on\"] = true, [\"x\"] = " +
                std::to_string(i) + "}, ";
    text += "}";
    RunSavedText(state, text);
}
BENCHMARK(SavedTextLargeStoryState)->Unit(benchmark::kMillisecond);

} // namespace
