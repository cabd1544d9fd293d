// Saving into a profile folder that holds many entries: the first write
// into the folder in a run, and the writes after it; a save over a file the
// game did not write in this run.
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/platform/Log.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace Ov2;

namespace {

constexpr int kManyEntries = 200000;

std::string SaveBenchRoot()
{
    static std::string root;
    if (root.empty()) {
        char tmpl[] = "/tmp/ov-save-bench-XXXXXX";
        if (const char* made = mkdtemp(tmpl))
            root = made;
        std::atexit([] { DeleteFolderContents(root); });
    }
    return root;
}

// A profile whose "players" folder holds that many empty files besides
// the game's; a new one for each name.
std::string MakeCrowdedProfile(const std::string& name, int entries)
{
    const std::string profile = SaveBenchRoot() + "/" + name;
    CreateDirectories(profile + "/players");
    const int folder = open((profile + "/players").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < entries && folder >= 0; ++i) {
        const int file = openat(folder, ("note" + std::to_string(i) + ".txt").c_str(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0)
            close(file);
    }
    if (folder >= 0)
        close(folder);
    return profile;
}

const std::string& SavedBytes()
{
    static const std::string bytes(4096, 's');
    return bytes;
}

// The first save into the folder in a run lists it once.
void BM_FirstSaveIntoACrowdedFolder(benchmark::State& state)
{
    const std::string profile =
        MakeCrowdedProfile("first" + std::to_string(state.range(0)), static_cast<int>(state.range(0)));
    const ProfileFolder folder(profile);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            folder.WriteAtomic("players/players.plrs.!", SavedBytes().data(), SavedBytes().size(), {}));
}
BENCHMARK(BM_FirstSaveIntoACrowdedFolder)->Arg(0)->Arg(kManyEntries)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every later save of the run.
void BM_SaveIntoACrowdedFolder(benchmark::State& state)
{
    const std::string profile =
        MakeCrowdedProfile("later" + std::to_string(state.range(0)), static_cast<int>(state.range(0)));
    const ProfileFolder folder(profile);
    folder.WriteAtomic("players/players.plrs.!", SavedBytes().data(), SavedBytes().size(), {});
    int player = 0;
    for (auto _ : state) {
        const std::string name = "players/Player" + std::to_string(player++ % 8) + ".plr.!";
        benchmark::DoNotOptimize(folder.WriteAtomic(name, SavedBytes().data(), SavedBytes().size(), {}));
    }
}
BENCHMARK(BM_SaveIntoACrowdedFolder)->Arg(0)->Arg(kManyEntries)->Unit(benchmark::kMillisecond);

// A save over a file an earlier run wrote: its bytes are read and passed to
// the reading rule of its kind (here one that takes them all) before it is
// written over.
void BM_SaveOverAFileOfAnEarlierRun(benchmark::State& state)
{
    const std::string profile = MakeCrowdedProfile("earlier", 0);
    const ProfileFolder folder(profile);
    const std::string name = "players/players.plrs.!";
    const ProfileFolder::CheckStored takesAll = [](const std::string& stored) { return !stored.empty(); };
    for (auto _ : state) {
        state.PauseTiming();
        const int file = open((profile + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0) {
            WriteAll(file, SavedBytes().data(), SavedBytes().size());
            close(file);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(folder.WriteAtomic(name, SavedBytes().data(), SavedBytes().size(), takesAll));
    }
}
BENCHMARK(BM_SaveOverAFileOfAnEarlierRun)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A profile whose "players" folder holds that many links named as kept
// copies of the player list, none of them the game's.
std::string MakeProfileOfKeptNames(const std::string& name, int entries)
{
    const std::string profile = SaveBenchRoot() + "/" + name;
    CreateDirectories(profile + "/players");
    const int folder = open((profile + "/players").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 1; i <= entries && folder >= 0; ++i)
        symlinkat("/dev/null", folder, ("players.plrs.!.unreadable-" + std::to_string(i)).c_str());
    if (folder >= 0)
        close(folder);
    return profile;
}

// A save of a player list that could not be read: it is kept beside the
// new one, and the folder is listed for the kept copies at each such save.
void BM_MarkToKeepAmongManyKeptNames(benchmark::State& state)
{
    const std::string profile =
        MakeProfileOfKeptNames("kept" + std::to_string(state.range(0)), static_cast<int>(state.range(0)));
    const ProfileFolder folder(profile);
    const std::string name = "players/players.plrs.!";
    folder.WriteAtomic(name, SavedBytes().data(), SavedBytes().size(), {});
    // Each save logs the copy it kept.
    const Platform::LogSink previous = Platform::SetLogSink([](const std::string&) {});
    for (auto _ : state) {
        folder.MarkToKeep(name, "player list", ProfileFolder::KeepReason::kNotReadWhole);
        benchmark::DoNotOptimize(folder.WriteAtomic(name, SavedBytes().data(), SavedBytes().size(), {}));
    }
    Platform::SetLogSink(previous);
}
BENCHMARK(BM_MarkToKeepAmongManyKeptNames)->Arg(0)->Arg(kManyEntries)->Unit(benchmark::kMillisecond);

} // namespace
