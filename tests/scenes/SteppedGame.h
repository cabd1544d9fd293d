#pragma once

// The game as the program runs it, on a stepped clock: each frame is one
// frame period of game time and none waits for the real one.
#include "app/AppTestSupport.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/base/TaskManager.h"
#include "scenes/TarnwoodMain.h"
#include "support/SteppedClock.h"

#include <functional>
#include <memory>
#include <vector>

class ClockedGame : public TarnwoodMain {
public:
    explicit ClockedGame(const std::string& manifestPath)
        : TarnwoodMain(manifestPath)
    {
        SetFrameClock(clock);
    }

    // The pointer's clicks and rests are timed by the frames' clock too.
    void OnStarted() override
    {
        TarnwoodMain::OnStarted();
        if (const auto cursors = TarnwoodCursorManager::GetInstance())
            cursors->m_Clock = [clock = clock] { return static_cast<uint64_t>(clock->NowMs()); };
    }

    const std::shared_ptr<test::SteppedClock> clock = std::make_shared<test::SteppedClock>();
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
