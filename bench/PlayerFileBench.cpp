// Player files written by someone else, read as the game reads them at
// start-up (the player list, the current profile, the high scores) and on
// Continue (the saved game): each kind at the edges of its bounds and with
// ids that collide in the standard hash, and the hostile files that the
// bounds refuse or take.
#include "DemoGame.h"

#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "tests/support/HostilePlayerFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The user folders of the player files and the factory that reads them.
class PlayerFileBench {
public:
    static PlayerFileBench& Get()
    {
        static PlayerFileBench bench;
        return bench;
    }

    bool Ready() const { return !m_Root.empty(); }

    // The players Ann (current) and Bob saved, and nothing else.
    void SaveTwoPlayers()
    {
        Ov2::DeleteFolderContents(Ov2::GetUserDataFolder());
        auto manager = std::make_shared<Ov2::PlayerManager>("1.0", m_Factory);
        for (const char* name : {"Ann", "Bob"})
            manager->GetPlayers().PushBack(std::make_shared<Ov2::Player>(name));
        manager->SetCurrentPlayer("Ann");
        manager->SavePlayers();
        Ov2::CreateDirectories(Ov2::GetParentFolder(SavedGame()));
    }

    // Writes bytes as the enciphered file of that name (without ".!").
    static void Write(const std::string& file, std::string bytes)
    {
        if (!bytes.empty())
            Ov2::CipherBuffer(&bytes[0], bytes.size());
        std::ofstream(Ov2::GetStorageFileName(file, Ov2::kStorageEnciphered), std::ios::binary) << bytes;
    }

    static std::string PlayerList() { return Ov2::GetUserDataFolder() + "/players/players.plrs"; }
    static std::string Profile() { return Ov2::GetUserDataFolder() + "/players/Ann.plr"; }
    static std::string Scores() { return Ov2::GetUserDataFolder() + "/players/scores.xml"; }
    std::string SavedGame() const { return Ov2::PlayerManager("1.0", m_Factory).GetSaveGameFile("Ann", "0"); }

    // What the game reads at start-up: the player list, the current
    // player's profile and the high scores.
    void StartUp() const
    {
        std::make_shared<Ov2::PlayerManager>("1.0", m_Factory)->LoadPlayers();
        Ov2::Rand random(1);
        std::make_shared<Ov2::HighScoreManager>("v1", "", random, m_Factory)->Load();
    }

    // What Continue reads: the players, then the saved game.
    void Continue() const
    {
        auto players = std::make_shared<Ov2::PlayerManager>("1.0", m_Factory);
        players->LoadPlayers();
        Ov2::PropertyStore store;
        players->LoadSaveGame("Ann", "0", store);
    }

    // A kind of player file, read as the game reads it.
    struct Kind {
        const char* what;
        std::string file;
        Ov2::PropertyStore::UntrustedBounds bounds;
        std::function<void()> read;
    };
    std::vector<Kind> Kinds() const
    {
        const auto startUp = [this] { StartUp(); };
        return {
            {"the player list", PlayerList(), Ov2::PlayerManager::kPlayerListBounds, startUp},
            {"a profile", Profile(), Ov2::PlayerManager::kProfileBounds, startUp},
            {"the high scores", Scores(), Ov2::HighScoreManager::kScoreFileBounds, startUp},
            {"a saved game", SavedGame(), Ov2::PlayerManager::kSavedGameBounds, [this] { Continue(); }},
        };
    }

    // Reads the kind's file in every iteration, the refusals unprinted.
    static void Run(benchmark::State& state, const std::function<void()>& read)
    {
        const Ov2::Platform::LogSink printed = Ov2::Platform::SetLogSink([](const std::string&) {});
        for (auto _ : state)
            read();
        Ov2::Platform::SetLogSink(printed);
    }

private:
    PlayerFileBench()
    {
        m_Root = Ov2::bench::UsePrivateUserFolders();
        if (m_Root.empty())
            return;
        std::atexit([] { Ov2::DeleteFolderContents(Get().m_Root); });
        Ov2::SetUserDataApplicationName("PlayerFileBench");
        m_Factory = std::make_shared<Ov2::ObjectFactory>();
        m_Factory->RegisterSharedFactory(Ov2::Player::kTypeName, std::make_shared<Ov2::Player::_Factory>());
        m_Factory->RegisterSharedFactory(Ov2::HighScoreEntry::kTypeName,
                                         std::make_shared<Ov2::HighScoreEntry::_Factory>());
    }

    std::string m_Root;
    std::shared_ptr<Ov2::ObjectFactory> m_Factory;
};

// Runs the read for every iteration, the file written first; labelled with
// the case.
void TimePlayerFileRead(benchmark::State& state, const std::string& what, const std::string& file,
                    const std::string& text, const std::function<void()>& read)
{
    PlayerFileBench& bench = PlayerFileBench::Get();
    if (!bench.Ready()) {
        state.SkipWithError("no private user folders");
        return;
    }
    bench.SaveTwoPlayers();
    PlayerFileBench::Write(file, text);
    PlayerFileBench::Run(state, read);
    state.SetLabel(what);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Each kind of player file (the first argument) at the edges of its bounds
// in each shape (the second): the largest that is read, and a byte larger
// (the third).
void BM_ReadPlayerFileAtTheEdgeOfItsBounds(benchmark::State& state)
{
    const PlayerFileBench::Kind kind = PlayerFileBench::Get().Kinds()[static_cast<size_t>(state.range(0))];
    const test::ShapeAtItsEdge shape = test::ShapesAtTheEdges(kind.bounds)[static_cast<size_t>(state.range(1))];
    const size_t bytes = shape.largest + static_cast<size_t>(state.range(2));
    TimePlayerFileRead(state, std::string(kind.what) + ", " + shape.what + ", " + std::to_string(bytes) + " bytes",
                   kind.file, test::ShapedFile(shape.shape, bytes), kind.read);
}
BENCHMARK(BM_ReadPlayerFileAtTheEdgeOfItsBounds)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Each kind of player file a byte over its size: refused unread.
void BM_ReadPlayerFileOverItsSize(benchmark::State& state)
{
    PlayerFileBench& bench = PlayerFileBench::Get();
    if (!bench.Ready()) {
        state.SkipWithError("no private user folders");
        return;
    }
    const PlayerFileBench::Kind kind = bench.Kinds()[static_cast<size_t>(state.range(0))];
    bench.SaveTwoPlayers();
    PlayerFileBench::Write(kind.file, "<root/>");
    // Sparse: the file takes no room on the disk.
    if (truncate(Ov2::GetStorageFileName(kind.file, Ov2::kStorageEnciphered).c_str(),
                 static_cast<off_t>(kind.bounds.fileBytes + 1)) != 0) {
        state.SkipWithError("the file cannot be made larger");
        return;
    }
    PlayerFileBench::Run(state, kind.read);
    state.SetLabel(kind.what);
}
BENCHMARK(BM_ReadPlayerFileOverItsSize)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Each kind of player file of one node whose children's ids all share one
// hash under the standard library's string hash, as many as it holds.
void BM_ReadPlayerFileOfCollidingIds(benchmark::State& state)
{
    static const std::vector<std::string> ids = test::CollidingIdsWithinParts();
    const PlayerFileBench::Kind kind = PlayerFileBench::Get().Kinds()[static_cast<size_t>(state.range(0))];
    size_t children = 0;
    const std::string text = test::CollidingIdsFile(ids, kind.bounds.fileBytes, children);
    TimePlayerFileRead(state, std::string(kind.what) + ", " + std::to_string(children) + " ids", kind.file, text,
                   kind.read);
}
BENCHMARK(BM_ReadPlayerFileOfCollidingIds)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The hostile saved games, as Continue reads them (by their place in the
// list).
void BM_ReadHostileSavedGame(benchmark::State& state)
{
    const test::HostileFile hostile = test::HostileSavedGames()[static_cast<size_t>(state.range(0))];
    PlayerFileBench& bench = PlayerFileBench::Get();
    TimePlayerFileRead(state, hostile.what, bench.SavedGame(), hostile.text(), [&bench] { bench.Continue(); });
}
BENCHMARK(BM_ReadHostileSavedGame)
    ->DenseRange(0, static_cast<int>(test::HostileSavedGames().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// The hostile files that the start-up reads (by their place in the list).
void BM_ReadHostileStartUpFile(benchmark::State& state)
{
    const test::HostileStartUpFile hostile = test::HostileStartUpFiles()[static_cast<size_t>(state.range(0))];
    PlayerFileBench& bench = PlayerFileBench::Get();
    const std::string file = hostile.file == test::StartUpFile::kPlayerList ? PlayerFileBench::PlayerList()
                             : hostile.file == test::StartUpFile::kProfile  ? PlayerFileBench::Profile()
                                                                            : PlayerFileBench::Scores();
    TimePlayerFileRead(state, hostile.contents.what, file, hostile.contents.text(), [&bench] { bench.StartUp(); });
}
BENCHMARK(BM_ReadHostileStartUpFile)
    ->DenseRange(0, static_cast<int>(test::HostileStartUpFiles().size()) - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace
