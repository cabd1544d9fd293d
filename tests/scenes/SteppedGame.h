#pragma once

// The game as the program runs it, with per-frame steps added after its
// start.
#include "app/AppTestSupport.h"
#include "engine/core/base/TaskManager.h"
#include "scenes/TarnwoodMain.h"

#include <functional>
#include <memory>
#include <vector>

class SteppedGame : public TarnwoodMain {
public:
    using TarnwoodMain::TarnwoodMain;

    void OnStarted() override
    {
        TarnwoodMain::OnStarted();
        GetTaskManager()->AddTask(std::make_shared<apptest::FrameSteps>(steps));
    }

    std::vector<std::function<void()>> steps;
};
