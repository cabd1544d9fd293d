// Reading, printing and searching property trees of data-file size.
#include "engine/script/PropertyStore.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Ov2;

namespace {

// A data file with count sprite entries of a few values each.
std::string DataText(int count)
{
    std::string text = "<root><Node id='blueprints'>";
    for (int i = 0; i < count; ++i)
    {
        const std::string n = std::to_string(i);
        text += "<Sprite id='SPRITE_" + n + "' x='" + n + "' y='12.5' image='images/item" + n +
                ".png'><Vector id='frames'><Integer>1</Integer><Integer>2</Integer></Vector>"
                "<String id='text'>Some words of text</String></Sprite>";
    }
    return text + "</Node></root>";
}

void BM_ParseDataText(benchmark::State& state)
{
    const std::string text = DataText(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        PropertyStore store;
        store.SetCondenseWhiteSpace(false);
        benchmark::DoNotOptimize(PropertyStore::LoadText(store, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseDataText)->Arg(100)->Arg(2000);

void BM_PrintTree(benchmark::State& state)
{
    PropertyStore store;
    PropertyStore::LoadText(store, DataText(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.ToXml());
}
BENCHMARK(BM_PrintTree)->Arg(100)->Arg(2000);

void BM_FindChildren(benchmark::State& state)
{
    PropertyStore store;
    PropertyStore::LoadText(store, DataText(2000));
    const std::shared_ptr<PropertyNode> blueprints = store.GetNode("blueprints");
    int i = 0;
    for (auto _ : state)
    {
        const std::shared_ptr<PropertyNode> sprite = blueprints->GetNode("SPRITE_" + std::to_string(i++ % 2000));
        benchmark::DoNotOptimize(sprite->GetValue("x")->GetFloat());
    }
}
BENCHMARK(BM_FindChildren);

} // namespace
