// The one object that starts, runs and ends the program. It owns every
// engine service, finds the data folder, lets the manifest's commands create
// and configure the services, drives the frame loop and, at the end, saves
// what must persist and releases the services in a fixed order.
//
// A game derives its own application class and overrides the phases and
// factory operations it needs.
#pragma once

#include "engine/core/app/InstanceLock.h"
#include "engine/core/base/Cursor.h"
#include "engine/core/base/RefCount.h"
#include "engine/script/LuaTableEntry.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Ov2 {

class AnimTree;
class BasicProperties;
class CheatManager;
class SceneManager;
class DataManager;
class FileArchive;
class FrameClock;
class GameSettings;
class GameTree;
class GameWindowSDL;
class HighScoreManager;
class ImageManager;
class InputHandler;
class LuaState;
class MessageSender;
class ObjectFactory;
class ParticleManager;
class PlayerManager;
class PropertyNode;
class PropertyVector;
class Renderer;
class ResourceManager;
class SoundManager;
class TaskManagerTimed;
class TaskRender;
class TaskTickUpdate;

class Application {
public:
    // Exit statuses of Run.
    enum eExitStatus { kExitNormal = 0, kExitStartupFailed = 1, kExitNotSaved = 2 };

    explicit Application(const std::string& manifestPath);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up, main loop, shut-down and release. kExitNormal when the main
    // loop ran; kExitStartupFailed when start-up stopped before it;
    // kExitNotSaved when the shut-down could not write a file (noted).
    int Run();

    // The phases, in the order Run calls them.
    virtual void CreateObjectFactory();
    virtual void RegisterFactories();
    virtual void FindDataFolder();
    virtual bool RunManifestCommands();
    virtual void ExecuteCommand(const std::shared_ptr<PropertyNode>& command);
    virtual void SetupTasks();
    virtual void OnStarted() {}
    virtual void MainLoop();
    virtual void Shutdown();
    virtual void ReleaseAll();

    // Hooks.
    virtual void OnScenesCreated() {}
    virtual void OnTasksSetUp() {}

    // Service factories that a game may replace.
    virtual void CreateDataManager();
    virtual void LoadClassProperties(const std::shared_ptr<PropertyVector>& files);
    virtual void CreateHighScoreManager(const PropertyNode& command);
    virtual void CreatePlayerManager(const PropertyNode& command);
    virtual void CreateResourceManager();
    virtual void CreateScriptState();
    virtual void CreateGameSettings();

    // False for a node whose value "onlyeditor" reads as true.
    virtual bool IsCommandEnabled(const PropertyNode& node) const;

    // True when another instance of this application runs (it is asked to
    // bring its window to the front); otherwise this instance holds the lock
    // until it is destroyed.
    bool CheckSingleInstance();

    // Queues for background loading the "section" of every enabled node of
    // the command's list key; a missing list does nothing.
    void LoadSections(const PropertyNode& command, const std::string& key);

    // The Lua global of that name in the application's Lua state.
    LuaTableEntry LuaGlobal(const std::string& name);

    // A text of the text table, or the fallback when the table is not
    // loaded or lacks the key.
    std::string GetText(const std::string& key, const std::string& fallback);

    bool IsRunning() const { return m_Running; }
    // Ends start-up or the main loop after the current step.
    void Stop() { m_Running = false; }

    // Where the data folder candidates are looked for: the executable's
    // folder unless set.
    void SetBaseFolder(const std::string& folder) { m_BaseFolder = folder; }
    // The clock the manifest's task manager paces its frames by: the
    // process's own unless set before the manifest runs.
    void SetFrameClock(std::shared_ptr<FrameClock> clock) { m_FrameClock = std::move(clock); }

    const std::string& GetManifestPath() const { return m_ManifestPath; }
    const std::string& GetApplicationName() const { return m_ApplicationName; }
    const std::string& GetDataFolder() const { return m_DataFolder; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsWideScreenContent() const { return m_WideScreenContent; }

    const std::shared_ptr<DataManager>& GetDataManager() const { return m_DataManager; }
    const std::shared_ptr<HighScoreManager>& GetHighScoreManager() const { return m_HighScoreManager; }
    const std::shared_ptr<PlayerManager>& GetPlayerManager() const { return m_PlayerManager; }
    const std::shared_ptr<ObjectFactory>& GetObjectFactory() const { return m_ObjectFactory; }
    const std::shared_ptr<ResourceManager>& GetResourceManager() const { return m_ResourceManager; }
    const std::shared_ptr<ImageManager>& GetImageManager() const { return m_ImageManager; }
    const std::shared_ptr<TaskManagerTimed>& GetTaskManager() const { return m_TaskManager; }
    const std::shared_ptr<GameWindowSDL>& GetGameWindow() const { return m_GameWindow; }
    const std::shared_ptr<MessageSender>& GetMessageSender() const { return m_MessageSender; }
    const std::shared_ptr<InputHandler>& GetInputHandler() const { return m_InputHandler; }
    const std::shared_ptr<GameSettings>& GetSettings() const { return m_Settings; }
    const std::shared_ptr<CheatManager>& GetCheatManager() const { return m_CheatManager; }
    const std::shared_ptr<SceneManager>& GetSceneManager() const { return m_SceneManager; }
    const std::shared_ptr<FileArchive>& GetFileArchive() const { return m_FileArchive; }
    const std::shared_ptr<BasicProperties>& GetBasicProperties() const { return m_BasicProperties; }
    const std::shared_ptr<LuaState>& GetLuaState() const { return m_LuaState; }
    const std::shared_ptr<Renderer>& GetRenderer() const { return m_Renderer; }
    const std::shared_ptr<SoundManager>& GetSoundManager() const { return m_SoundManager; }
    // Made with the tasks when there is a renderer; it hosts full-screen videos.
    const std::shared_ptr<TaskRender>& GetRenderTask() const { return m_RenderTask; }
    const SmartPtr<GameTree>& GetGameTree() const { return m_GameTree; }
    const std::shared_ptr<AnimTree>& GetAnimTree() const { return m_AnimTree; }
    // Safe on the resource loader thread, which loads particle files.
    std::shared_ptr<ParticleManager> GetParticleManager() const;

protected:
    // Saves high scores, players and settings, "shutdowncorrect" as it
    // stands; false when a file could not be written (each failure noted).
    bool SaveUserFiles();
    // A file of the game's own could not be written: the run ends with
    // kExitNotSaved.
    void NoteNotSaved() { m_NotSaved = true; }
    // Start-up failures that the user must see: the box, then the stop.
    void FailStartup(const std::string& text, const std::string& caption);
    // Puts a new sound manager in place of the old one, which is released
    // first (it closes the sound library the new one opens), then sets its
    // volumes from the settings when they exist.
    void ReplaceSoundManager(const std::function<std::shared_ptr<SoundManager>()>& make);

    std::shared_ptr<DataManager> m_DataManager;
    std::shared_ptr<HighScoreManager> m_HighScoreManager;
    std::shared_ptr<PlayerManager> m_PlayerManager;
    std::shared_ptr<ObjectFactory> m_ObjectFactory;
    std::shared_ptr<ResourceManager> m_ResourceManager;
    std::shared_ptr<ImageManager> m_ImageManager;
    std::shared_ptr<TaskManagerTimed> m_TaskManager;
    std::shared_ptr<FrameClock> m_FrameClock;
    std::shared_ptr<GameWindowSDL> m_GameWindow;
    std::shared_ptr<MessageSender> m_MessageSender;
    std::shared_ptr<InputHandler> m_InputHandler;
    std::shared_ptr<GameSettings> m_Settings;
    std::shared_ptr<Renderer> m_Renderer;
    std::shared_ptr<SoundManager> m_SoundManager;
    std::shared_ptr<CheatManager> m_CheatManager;
    std::shared_ptr<SceneManager> m_SceneManager;
    std::shared_ptr<FileArchive> m_FileArchive;
    std::shared_ptr<BasicProperties> m_BasicProperties;
    std::shared_ptr<TaskRender> m_RenderTask;
    std::shared_ptr<TaskTickUpdate> m_TickTask;
    std::shared_ptr<LuaState> m_LuaState;
    SmartPtr<GameTree> m_GameTree;
    std::shared_ptr<AnimTree> m_AnimTree;
    // Set and read only through std::atomic_store and std::atomic_load.
    std::shared_ptr<ParticleManager> m_ParticleManager;

    std::string m_ManifestPath;
    std::string m_ApplicationName = "<untitled>";
    // Shows the working-in-background arrow while the commands after the
    // window's creation run.
    MouseCursorCounter m_StartCursor;
    std::string m_DataFolder;
    std::string m_BaseFolder;
    bool m_Fullscreen = true;
    bool m_WideScreenContent = false;
    bool m_Running = true;

private:
    friend class ManifestCommands;

    // Shuts down and releases in the engine's own way (the destructor
    // must not reach a derived class's overrides). Saves high scores,
    // players and settings; a file that could not be written marks the run
    // as not saved.
    void ShutdownServices();
    void ReleaseServices();
    // A tooltip service from the data's "DEFAULT_TOOLTIP", when there is one:
    // a task and a global input listener.
    void AddDefaultTooltip();
    // Restores the window and raises it, when another start asked for it.
    void BringWindowToFront();

    bool m_MainLoopEntered = false;
    bool m_NotSaved = false;
    InstanceLock m_InstanceLock;
};

// The program's application while it runs.
extern std::shared_ptr<Application> gApplication;

} // namespace Ov2
