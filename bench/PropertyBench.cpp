// Reading, printing and searching property trees of data-file size, and
// reading player files as the game does.
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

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

// A node of count children, each added again in the other order: every
// replaced child lies far from the end.
void BM_ReplaceChildren(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back("k" + std::to_string(i));
    for (auto _ : state)
    {
        PropertyNode node("n", "Node");
        for (int i = 0; i < count; ++i)
            node.AddValue(PropertyValue::FromInt(ids[i], i, true));
        for (int i = count - 1; i >= 0; --i)
            node.AddValue(PropertyValue::FromInt(ids[i], -i, true));
        benchmark::DoNotOptimize(node.HasChildren());
    }
    state.SetItemsProcessed(state.iterations() * 2 * count);
}
BENCHMARK(BM_ReplaceChildren)->Arg(1000)->Arg(20000);

// Every other child of a node of count children removed, from the first.
void BM_RemoveChildren(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back("k" + std::to_string(i));
    for (auto _ : state)
    {
        state.PauseTiming();
        PropertyNode node("n", "Node");
        for (int i = 0; i < count; ++i)
            node.AddValue(PropertyValue::FromInt(ids[i], i, true));
        state.ResumeTiming();
        for (int i = 0; i < count; i += 2)
            node.Remove(ids[i]);
        benchmark::DoNotOptimize(node.HasChildren());
    }
    state.SetItemsProcessed(state.iterations() * (count / 2));
}
BENCHMARK(BM_RemoveChildren)->Arg(1000)->Arg(50000);

// A saved game as the game writes it: 200 objects of 20 values and a story
// text of textBytes in the character that XML writes the longest ("'" as
// "&apos;"), enciphered.
std::string SavedGameFile(int textBytes)
{
    static std::string folder;
    if (folder.empty())
    {
        char name[] = "/tmp/ov-bench-saves-XXXXXX";
        if (const char* made = mkdtemp(name))
            folder = made;
        std::atexit([] { DeleteFolderContents(folder); });
    }
    const std::string path = folder + "/" + std::to_string(textBytes) + ".sav";
    PropertyStore store(path);
    store.SetStorageMode(kStorageEnciphered);
    store.AddValue(PropertyValue::FromString("version", "1.0", false));
    const std::shared_ptr<PropertyVector> objects = store.AddVector("objects");
    for (int i = 0; i < 200; ++i)
    {
        const std::shared_ptr<PropertyNode> object = objects->AddNode("object" + std::to_string(i), "Object");
        for (int k = 0; k < 20; ++k)
            object->AddValue(PropertyValue::FromFloat("value" + std::to_string(k), 12.5f * static_cast<float>(k)));
    }
    store.AddNode("level", "Level")
        ->AddValue(PropertyValue::FromString(
            "luaString", "storyState = {[1] = \"" + std::string(static_cast<size_t>(textBytes), '\'') + "\"}", true));
    std::string name;
    const ProfileFolder saved = ProfileFolder::OfFileAt(path, name);
    store.Save(saved, name, {});
    return path;
}

void BM_ReadSavedGame(benchmark::State& state)
{
    const std::string path = SavedGameFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        PropertyStore store;
        store.SetUntrusted(PlayerManager::kSavedGameBounds);
        if (!store.LoadFile(path, kStorageEnciphered))
            state.SkipWithError("the saved game was refused");
    }
    MemoryBuffer_t<unsigned char> file;
    ReadFile(path, file, kStorageEnciphered);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.GetSize());
}
// The texts of the largest saved games the game writes, in strings of
// 65,000 "'": about 1 MB is the most a Continue takes back, 126 strings the
// most Lua text a Continue reads.
BENCHMARK(BM_ReadSavedGame)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Arg(7 << 20)
    ->Arg(126 * 65000)
    ->Unit(benchmark::kMillisecond);

} // namespace
