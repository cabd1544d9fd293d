// Running the application on a small data folder of the test's own: the
// manifest and data files, an application that records its phases and
// commands, per-frame steps and the quit through SDL's event queue.
#pragma once

#include "engine/core/app/Application.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/TaskManager.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/script/Property.h"
#include "engine/sound/ResourceSound.h"
#include "tests/support/TestFiles.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace apptest {

using namespace Ov2;

// A left click at (x, y) in the window: the move there, the press and the
// release, as SDL queues them.
inline void PushClick(SDL_Window* window, int x, int y)
{
    for (Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = SDL_GetWindowID(window);
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.windowID = SDL_GetWindowID(window);
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        SDL_PushEvent(&event);
    }
}

// A task that runs one step per frame; after the last step it asks the
// program to quit the way the window manager does.
class FrameSteps : public iTask {
public:
    explicit FrameSteps(std::vector<std::function<void()>> steps) : m_Steps(std::move(steps)) {}

    void Update(int) override
    {
        ++frames;
        if (m_Next < m_Steps.size()) {
            m_Steps[m_Next++]();
        } else if (!m_QuitSent) {
            m_QuitSent = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

    int frames = 0;

private:
    std::vector<std::function<void()>> m_Steps;
    size_t m_Next = 0;
    bool m_QuitSent = false;
};

class TestApplication : public Application {
public:
    explicit TestApplication(std::vector<std::string>& phases)
        : Application("properties/application.xml")
        , m_Phases(phases)
    {
    }

    void CreateObjectFactory() override { Record("CreateObjectFactory", [this] { Application::CreateObjectFactory(); }); }
    void FindDataFolder() override { Record("FindDataFolder", [this] { Application::FindDataFolder(); }); }
    bool RunManifestCommands() override
    {
        bool result = false;
        Record("RunManifestCommands", [&] { result = Application::RunManifestCommands(); });
        return result;
    }
    void ExecuteCommand(const std::shared_ptr<PropertyNode>& command) override
    {
        Record("command " + command->GetString("name"), [&] {
            if (onCommand)
                onCommand(*this, command->GetString("name"));
            Application::ExecuteCommand(command);
        });
    }
    void SetupTasks() override { Record("SetupTasks", [this] { Application::SetupTasks(); }); }
    void OnStarted() override
    {
        Record("OnStarted", [this] {
            if (onStarted)
                onStarted(*this);
            if (!steps.empty()) {
                frameSteps = std::make_shared<FrameSteps>(steps);
                GetTaskManager()->AddTask(frameSteps);
            }
        });
    }
    void MainLoop() override { Record("MainLoop", [this] { Application::MainLoop(); }); }
    void Shutdown() override
    {
        Record("Shutdown", [this] {
            if (!skipShutdown)
                Application::Shutdown();
        });
    }
    void ReleaseAll() override { Record("ReleaseAll", [this] { Application::ReleaseAll(); }); }

    // Runs before each command.
    std::function<void(TestApplication&, const std::string& name)> onCommand;
    // Runs inside OnStarted, when every service is set up.
    std::function<void(TestApplication&)> onStarted;
    // One step per frame, then the quit.
    std::vector<std::function<void()>> steps;
    std::shared_ptr<FrameSteps> frameSteps;
    // Ends like a crash: no settings saved at the end.
    bool skipShutdown = false;

private:
    template <class F>
    void Record(const std::string& phase, F&& run)
    {
        m_Phases.push_back(phase);
        run();
    }

    std::vector<std::string>& m_Phases;
};

// A fresh folder per test, the message boxes and log lines it causes, and
// the current folder put back afterwards.
struct AppFixture : ::testing::Test {
    std::string base;
    std::string savedCwd;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::string> log;
    std::vector<std::string> phases;
    Platform::MessageBoxHook savedHook;
    Platform::LogSink savedSink;

    void SetUp() override
    {
        static int counter = 0;
        base = test::TempPath("app-" + std::to_string(getpid()) + "-" + std::to_string(++counter)) + "/bin";
        CreateDirectories(base);
        savedCwd = GetCurrentDirectory();
        savedHook = Platform::SetMessageBoxHook(
            [this](const std::string& text, const std::string& caption) { boxes.emplace_back(text, caption); });
        savedSink = Platform::SetLogSink([this](const std::string& entry) { log.push_back(entry); });
        // The engine's class scripts, which the scene tree's nodes run.
        for (const char* script : {"script/GameNode.lua", "script/Sprite.lua"}) {
            WriteFile(script, test::ReadText(std::string(OV_TEST_SOURCE_DIR) + "/../data/" + script));
        }
    }

    void TearDown() override
    {
        Platform::SetMessageBoxHook(savedHook);
        Platform::SetLogSink(savedSink);
        if (chdir(savedCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << savedCwd;
    }

    // A fresh fixture for each case of a test that tries several; the
    // test's own TearDown ends the last.
    void Renew()
    {
        TearDown();
        SetUp();
    }

    void WriteFile(const std::string& relative, const std::string& text)
    {
        const std::string path = base + "/" + relative;
        CreateDirectories(GetParentFolder(path));
        std::ofstream(path) << text;
    }

    // The manifest in the folder (relative to base) with these command
    // elements.
    void WriteManifest(const std::vector<std::string>& commands, const std::string& folder = "")
    {
        std::string xml = "<application>\n  <Vector id=\"commands\">\n";
        for (const std::string& command : commands)
            xml += "    " + command + "\n";
        xml += "  </Vector>\n</application>\n";
        WriteFile((folder.empty() ? "." : folder) + "/properties/application.xml", xml);
    }

    std::unique_ptr<TestApplication> MakeApplication()
    {
        auto app = std::make_unique<TestApplication>(phases);
        app->SetBaseFolder(base);
        return app;
    }

    // The engine alone on the demo data (by default the repository's): the
    // game's sound resources load as the engine's own sounds, and the game's
    // commands are unknown to it.
    std::unique_ptr<TestApplication> MakeDemoApplication(const std::string& folder = std::string(OV_TEST_SOURCE_DIR) +
                                                                                      "/..")
    {
        auto app = MakeApplication();
        app->SetBaseFolder(folder);
        app->onCommand = [](TestApplication& a, const std::string& name) {
            if (name == "resourcemanager")
                a.GetObjectFactory()->RegisterSharedFactory("TarnwoodSound",
                                                            std::make_shared<ResourceSound::_Factory>());
        };
        return app;
    }

    // The demo room (a scripted room of the demo pictures, built on the
    // tree's first update) in the demo application's tree.
    static void AttachDemoRoom(TestApplication& app)
    {
        app.onStarted = [](TestApplication& a) {
            a.GetLuaState()->DoString("dofile('script/DemoRoom.lua') DemoRoom.attach(gameTree)");
        };
    }

    bool Logged(const std::string& part) const
    {
        for (const std::string& entry : log)
            if (entry.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> Commands() const
    {
        std::vector<std::string> run;
        for (const std::string& phase : phases)
            if (phase.rfind("command ", 0) == 0)
                run.push_back(phase.substr(8));
        return run;
    }
};

// The commands of a program that opens a small window and runs its frames.
inline std::vector<std::string> WindowedCommands(const std::string& gameId)
{
    return {
        "<Node name=\"application\" gameid=\"" + gameId + "\"/>",
        "<Node name=\"lua\"/>",
        "<Node name=\"settingsmanager\"/>",
        "<Node name=\"taskmanager\" max_fps=\"100\"/>",
        "<Node name=\"gamewindow\" width=\"320\" height=\"240\" fullscreen=\"false\"/>",
        "<Node name=\"gametree\"/>",
        "<Node name=\"animtree\"/>",
        "<Node name=\"inputhandler\"/>",
    };
}

} // namespace apptest
