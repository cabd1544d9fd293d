// The whole game on the demo data, with a step run after every frame's
// drawing; shared by the benchmarks that need the running program.
// Headless machines use SDL's offscreen driver.
#pragma once

#include "engine/core/base/TaskManager.h"
#include "scenes/TarnwoodMain.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Ov2 {
namespace bench {

// The repository's root, which holds the demo's data folder.
inline std::string RepositoryRoot()
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/..";
}

// Runs a step after every frame's drawing until the step says stop.
class FrameProbe : public iTask {
public:
    explicit FrameProbe(std::function<bool()> step) : m_Step(std::move(step)) {}
    void Update(int) override
    {
        if (!m_Step())
            if (const std::shared_ptr<Application>& app = gApplication)
                app->Stop();
    }

private:
    std::function<bool()> m_Step;
};

class ProbedGame : public TarnwoodMain {
public:
    using TarnwoodMain::TarnwoodMain;
    void OnStarted() override
    {
        TarnwoodMain::OnStarted();
        if (onStarted)
            onStarted(*this);
    }
    std::function<void(ProbedGame&)> onStarted;
};

inline void Headless()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
}

// A new folder under /tmp that takes the user's data, configuration and
// runtime folders, so that the game's player and saved game stay out of the
// user's own; empty when it cannot be made.
inline std::string UsePrivateUserFolders()
{
    char folder[] = "/tmp/ov-bench-XXXXXX";
    const char* root = mkdtemp(folder);
    if (!root)
        return std::string();
    setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root, 1);
    return root;
}

} // namespace bench
} // namespace Ov2
