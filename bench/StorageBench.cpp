// Reading data files: archive lookups, the data cipher and case-insensitive
// file lookups.
#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Storage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <minizip/zip.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Ov2;

namespace {

// mkdtemp replaces the XXXXXX with a unique suffix; the static keeps one folder for the whole
// process, and the atexit handler clears its contents at exit.
std::string BenchFolder()
{
    static std::string folder;
    if (folder.empty()) {
        char tmpl[] = "/tmp/ov-bench-XXXXXX";
        if (const char* made = mkdtemp(tmpl))
            folder = made;
        std::atexit([] { DeleteFolderContents(folder); });
    }
    return folder;
}

std::string EntryName(int i)
{
    // Entries are grouped 50 to a folder; for example, i = 123 gives "Images/Scene2/Item123.png".
    return "Images/Scene" + std::to_string(i / 50) + "/Item" + std::to_string(i) + ".png";
}

// An archive of many small entries, as game data has.
std::string MakeArchive(int entries)
{
    const std::string path = BenchFolder() + "/bench" + std::to_string(entries) + ".dat";
    // An archive of the same size made earlier in the process is reused instead of being written
    // again.
    if (FileExists(path))
        return path;
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // Each entry is 2,048 bytes of 'x', deflated.
    const std::string data(2048, 'x');
    for (int i = 0; i < entries; ++i) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip(zip, EntryName(i).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

void BM_ReadArchiveEntry(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    SetDataArchive(std::make_shared<FileArchive>(MakeArchive(entries), kStorageArchive));
    MemoryBuffer_t<unsigned char> buffer;
    int i = 0;
    for (auto _ : state) {
        const bool ok = ReadFile(MakeResourceKey(EntryName(i)), buffer, kStorageArchive);
        benchmark::DoNotOptimize(ok);
        // 97 shares no factor with 100 or with 2,000, so stepping by 97 visits every entry before
        // repeating, in a scattered order: 0, 97, 94, 91, and so on for 100 entries.
        i = (i + 97) % entries;
    }
    SetDataArchive(nullptr);
}
BENCHMARK(BM_ReadArchiveEntry)->Arg(100)->Arg(2000);

void BM_CipherBuffer(benchmark::State& state)
{
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 7);
    for (auto _ : state) {
        // The same 1 MiB buffer is ciphered in place each round; ClobberMemory keeps the writes
        // from being optimised away.
        CipherBuffer(data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CipherBuffer)->Arg(1 << 20);

void BM_FindFileIgnoringCase(benchmark::State& state)
{
    const ProfileFolder bench(BenchFolder());
    // The 200 files are written with capitalised names before timing starts; the lowercase lookup
    // path can match Data/Images/Item150.PNG only by ignoring case.
    for (int i = 0; i < 200; ++i)
        bench.WriteAtomic("Data/Images/Item" + std::to_string(i) + ".PNG", "x", 1, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(FindFileIgnoringCase(BenchFolder() + "/data/images/item150.png"));
}
BENCHMARK(BM_FindFileIgnoringCase);

} // namespace
