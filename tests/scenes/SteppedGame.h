#pragma once

// The game as the program runs it, on a stepped clock: each frame is one
// frame period of game time and none waits for the real one. Films play by
// the same clock, so what a test sees of them does not hang on the speed of
// the machine.
#include "app/AppTestSupport.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/base/TaskManager.h"
#include "engine/gui/SceneManager.h"
#include "engine/render/Video.h"
#include "engine/script/PlayerManager.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/TarnwoodMain.h"
#include "support/SteppedClock.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class ClockedGame : public TarnwoodMain {
public:
    explicit ClockedGame(const std::string& manifestPath)
        : TarnwoodMain(manifestPath)
    {
        SetFrameClock(clock);
        m_OtherVideoClock = Ov2::Video::SetClock([clock = clock] { return clock->NowMs(); });
    }
    ~ClockedGame() override { Ov2::Video::SetClock(std::move(m_OtherVideoClock)); }

    // The pointer's clicks and rests are timed by the frames' clock too.
    void OnStarted() override
    {
        TarnwoodMain::OnStarted();
        if (const auto cursors = TarnwoodCursorManager::GetInstance())
            cursors->m_Clock = [clock = clock] { return static_cast<uint64_t>(clock->NowMs()); };
    }

    const std::shared_ptr<test::SteppedClock> clock = std::make_shared<test::SteppedClock>();

private:
    Ov2::Video::Clock m_OtherVideoClock;
};

// The game with per-frame steps added after its start.
class SteppedGame : public ClockedGame {
public:
    using ClockedGame::ClockedGame;

    void OnStarted() override
    {
        ClockedGame::OnStarted();
        GetTaskManager()->AddTask(std::make_shared<apptest::FrameSteps>(steps));
    }

    std::vector<std::function<void()>> steps;
};

// Links every entry of the folder that the destination lacks, going into
// folders that both have.
inline void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (fs::is_directory(target) && entry.is_directory())
            LinkTree(entry.path(), target);
        else if (!fs::exists(target))
            fs::create_symlink(entry.path(), target);
    }
}

// The demo data in the fixture's folder, with the demo's manifest starting
// in the main menu. The films are copied: a film must lie inside the data
// folder, and a link would lead out of it.
inline void UseDemoDataFromTheMainMenu(apptest::AppFixture& fixture)
{
    const std::string data = std::string(OV_TEST_SOURCE_DIR) + "/../data";
    std::string manifest = test::ReadText(data + "/properties/application.xml");
    const std::string splash = "scene=\"SCENE_SPLASH\"";
    manifest.replace(manifest.find(splash), splash.size(), "scene=\"SCENE_SELECTION\"");
    fixture.WriteFile("properties/application.xml", manifest);
    std::filesystem::copy(data + "/movies", fixture.base + "/movies");
    LinkTree(data, fixture.base);
}

// A stepped game on the demo data, starting in the main menu.
struct DemoGameFixture : apptest::AppFixture {
    std::shared_ptr<SteppedGame> game;

    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        UseDemoDataFromTheMainMenu(*this);
        NewGame();
    }

    // A fresh program on the same folders (players and saved games kept).
    virtual void NewGame()
    {
        Ov2::gApplication.reset();
        game.reset();
        game = std::make_shared<SteppedGame>("properties/application.xml");
        game->SetBaseFolder(base);
        Ov2::gApplication = game;
    }

    // The named player, made when missing, as the current one; null when
    // the player manager takes no such player.
    std::shared_ptr<TarnwoodPlayer> MakeCurrentPlayer(const std::string& name) const
    {
        const std::shared_ptr<Ov2::PlayerManager>& players = game->GetPlayerManager();
        if (!players->HasPlayer(name)) {
            auto player = std::make_shared<TarnwoodPlayer>();
            player->SetName(name);
            players->GetPlayers().PushBack(player);
        }
        if (!players->SetCurrentPlayer(name))
            return nullptr;
        return std::dynamic_pointer_cast<TarnwoodPlayer>(players->GetCurrentPlayer());
    }

    void TearDown() override
    {
        game.reset();
        Ov2::gApplication.reset();
        apptest::AppFixture::TearDown();
    }

    // Runs the steps from the main menu; false when OpenGL is missing.
    bool RunFromTheMenu(std::vector<std::function<void()>> steps)
    {
        game->steps = std::move(steps);
        EXPECT_EQ(game->Run(), Ov2::Application::kExitNormal);
        for (const auto& box : boxes)
            if (box.second == "Graphics initialization failed")
                return false;
        return true;
    }

    // A new player of that name as the current one, the story's game scene
    // asked for.
    void PlayAsANewPlayer(const std::string& name)
    {
        const std::shared_ptr<Ov2::PlayerManager>& players = game->GetPlayerManager();
        auto player = std::make_shared<TarnwoodPlayer>();
        player->SetName(name);
        players->GetPlayers().PushBack(player);
        ASSERT_TRUE(players->SetCurrentPlayer(name));
        game->GetSceneManager()->gotoScene("SCENE_GAME");
    }
};
