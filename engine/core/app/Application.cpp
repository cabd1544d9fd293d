/*
 * Runs the program from start to exit code. The constructor wires the hooks that need no manifest;
 * Run then makes the object factory, finds the data folder, runs the manifest's commands, which
 * create the services, registers those services as tasks and message listeners, loops, saves the
 * user files and releases everything. Scene, GUI and video code reach the services through the
 * SceneServices, GuiServices and VideoSoundServices hooks, which capture weak references or this,
 * and ReleaseServices resets all three. A failing step clears m_Running and each later step of Run
 * checks it; the exit code tells a failed start, unsaved files and a normal end apart.
 */
#include "engine/core/app/Application.h"

#include "engine/core/app/CheatManager.h"
#include "engine/core/app/ClassRegistration.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/app/HardwareCheck.h"
#include "engine/core/app/InputHandler.h"
#include "engine/core/app/InstanceLock.h"
#include "engine/core/app/TaskPurge.h"
#include "engine/core/app/TaskTickUpdate.h"
#include "engine/core/base/Archive.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/TaskManager.h"
#include "engine/core/base/UserData.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/Tooltip.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/render/DeviceProbe.h"
#include "engine/render/ImageManager.h"
#include "engine/render/Mask.h"
#include "engine/render/ParticleManager.h"
#include "engine/render/MixerVideoSoundChannel.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceImage.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/HighScore.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace Ov2 {

std::shared_ptr<Application> gApplication;

// The busy cursor set up here is dropped once the manifest commands have run, or at the latest in
// the destructor.
Application::Application(const std::string& manifestPath)
    : m_MessageSender(std::make_shared<MessageSender>())
    , m_ManifestPath(manifestPath)
    , m_StartCursor(kCursorBusyArrow, nullptr)
    , m_BaseFolder(GetModuleFolder())
{
    SetMainMessageSender(m_MessageSender);
    SceneServices::Get().readFrameAlpha = &ReadFrameAlpha;
    // Reports false and leaves width and height untouched while there is no main window.
    GuiServices::Get().getGameAreaSize = [](int& width, int& height) {
        const std::shared_ptr<GameWindow> window = GetMainGameWindow();
        if (!window)
            return false;
        width = window->GetWidth();
        height = window->GetHeight();
        return true;
    };
    // Seeds the C random generator from the millisecond clock so each start differs.
    std::srand(static_cast<unsigned>(Platform::GetMilliseconds()));
    // The check tests the software device, whichever backend the manifest
    // picks afterwards; a probe put in place before (a test's) stays.
    if (!HardwareCheck::HasProbe())
        HardwareCheck::SetProbe([](bool usingBuffering) {
            const DeviceProbeResult probe = ProbeDevice(usingBuffering);
            return HardwareCheck::Result{static_cast<HardwareCheck::eStep>(probe.step), probe.code};
        });
}

Application::~Application()
{
    // After Run every manager is already reset, so the save finds nothing to do and m_NotSaved
    // keeps its value.
    ShutdownServices();
    ReleaseServices();
    m_InstanceLock.Release();
    if (m_StartCursor.IsRegistered())
        m_StartCursor.Unregister();
}

int Application::Run()
{
    // The factory comes first because the manifest's commands create objects through it;
    // FindDataFolder may still stop the start.
    CreateObjectFactory();
    FindDataFolder();
    if (m_Running)
        RunManifestCommands();
    if (m_Running)
        SetupTasks();
    if (m_Running)
        OnStarted();
    if (m_Running) {
        // MainLoop returns without entering the loop when the manifest made no window or task
        // manager, and then there is nothing to save here.
        MainLoop();
        if (m_MainLoopEntered)
            Shutdown();
    }
    if (m_ResourceManager)
        m_ResourceManager->clearLoadProgress();
    ReleaseAll();
    // Any start that never reached the loop gives this code, whatever step failed.
    if (!m_MainLoopEntered)
        return kExitStartupFailed;
    return m_NotSaved ? kExitNotSaved : kExitNormal;
}

void Application::CreateObjectFactory()
{
    m_ObjectFactory = std::make_shared<ObjectFactory>();
    SceneServices::Get().objectFactory = m_ObjectFactory;
    RegisterFactories();
}

void Application::RegisterFactories()
{
    RegisterEngineClasses(
        m_ObjectFactory, [this] { return m_DataManager; }, [this] { return GetParticleManager(); });
}

void Application::FindDataFolder()
{
    // An empty base folder means the current directory.
    const std::string base = m_BaseFolder.empty() ? std::string(".") : m_BaseFolder;
    const std::string candidates[] = {base, base + "/data", base + "/../data", base + "/../../data"};
    PropertyStore probe;
    probe.SetStorageMode(kStoragePlainFile);
    for (const std::string& candidate : candidates) {
        // Set before each test, so after a failure it holds the last candidate tried.
        m_DataFolder = candidate;
        // The directory changes only once the manifest parses there; a candidate whose manifest
        // parses but whose chdir fails is passed over, and later relative paths resolve from the
        // chosen folder.
        if (PropertyStore::CanParse(candidate + "/" + m_ManifestPath, probe) && chdir(candidate.c_str()) == 0)
            return;
    }
    LogPrintf("Error: Couldn't find or failed to parse application manifest file %s\n", m_ManifestPath.c_str());
    FailStartup("Couldn't find or failed to parse the application manifest file " + m_ManifestPath + ".",
                "Error");
}

bool Application::RunManifestCommands()
{
    // The manifest path is now relative to the data folder chosen by FindDataFolder.
    PropertyStore manifest(m_ManifestPath);
    manifest.SetStorageMode(kStoragePlainFile);
    if (!manifest.Load())
        return false;
    if (const std::shared_ptr<PropertyVector> commands = manifest.GetVector("commands")) {
        // Stops at once when a command clears m_Running, leaving the rest of the list unrun.
        for (int i = 0; i < commands->GetCount() && m_Running; ++i) {
            const std::shared_ptr<PropertyNode> command = commands->GetNode(i);
            if (!command) {
                LogPrintf("Manifest: entry %d of \"commands\" is no command node\n", i);
                continue;
            }
            // A command marked "onlyeditor" is skipped.
            if (IsCommandEnabled(*command))
                ExecuteCommand(command);
        }
    }
    if (m_StartCursor.IsRegistered())
        m_StartCursor.Unregister();
    return true;
}

void Application::SetupTasks()
{
    // Without a task manager nothing is added, yet the listeners below are still registered.
    auto addTask = [this](const std::shared_ptr<iTask>& task) {
        if (m_TaskManager)
            m_TaskManager->AddTask(task);
    };
    if (m_SceneManager) {
        addTask(m_SceneManager);
        // The Dialog factory needs the scene manager, so it can only be registered here.
        if (m_ObjectFactory)
            m_ObjectFactory->RegisterFactory("Dialog", std::make_shared<Dialog::_Factory>(m_SceneManager));
        m_MessageSender->AddListener(m_SceneManager);
    }
    AddDefaultTooltip();
    if (m_InputHandler) {
        addTask(m_InputHandler);
        m_MessageSender->AddListener(m_InputHandler);
    }
    m_TickTask = std::make_shared<TaskTickUpdate>(m_GameTree, m_AnimTree);
    addTask(m_TickTask);
    if (m_Renderer) {
        m_RenderTask = std::make_shared<TaskRender>(m_Renderer, m_GameTree);
        addTask(m_RenderTask);
        m_MessageSender->AddListener(m_RenderTask);
        if (m_GameWindow)
            m_GameWindow->SetVideoHost(m_RenderTask);
    }
    if (m_SoundManager) {
        addTask(m_SoundManager);
        m_MessageSender->AddListener(m_SoundManager);
    }
    VideoSoundServices& videoSound = VideoSoundServices::Get();
    videoSound.openChannel = &MixerVideoSoundChannel::Open;
    // These hooks capture this; ReleaseServices resets them before the application is gone.
    videoSound.getSoundVolume = [this] { return m_SoundManager ? m_SoundManager->GetSoundVolume() : 1.0f; };
    videoSound.isSoundMuted = [this] { return m_SoundManager && m_SoundManager->IsMuted(); };
    addTask(std::make_shared<TaskPurge>(m_GameTree, m_AnimTree, m_LuaState));
    if (m_Renderer) {
        if (m_Renderer->GetImageManager())
            addTask(m_Renderer->GetImageManager());
        m_MessageSender->AddListener(m_Renderer);
    }
    if (m_Settings) {
        if (m_GameWindow)
            m_GameWindow->SetCustomCursorsEnabled(m_Settings->UsesCustomCursors());
        m_MessageSender->AddListener(m_Settings);
    }
    if (m_GameWindow)
        m_GameWindow->SetFullscreenIfOwnWindow(m_Fullscreen);
    if (m_ResourceManager)
        m_MessageSender->AddListener(m_ResourceManager);
    // Binds the basic properties into the "ovx" table that CreateScriptState made.
    if (m_LuaState && m_BasicProperties)
        BasicProperties::BindToLua(m_BasicProperties, LuaGlobal("ovx").Value());
    OnTasksSetUp();
}

void Application::AddDefaultTooltip()
{
    const auto& describe = GuiServices::Get().getObjectDescription;
    // The description comes through the hook CreateDataManager installs; without the hook or the
    // description no tooltip is made.
    const std::shared_ptr<PropertyNode> description = describe ? describe("DEFAULT_TOOLTIP") : nullptr;
    if (!description || !m_ObjectFactory)
        return;
    // A description that makes something other than a tooltip is logged and dropped.
    const auto tooltip = std::dynamic_pointer_cast<Tooltip>(m_ObjectFactory->CreateShared(description));
    if (!tooltip) {
        LogPrintf("The object description \"DEFAULT_TOOLTIP\" makes no tooltip\n");
        return;
    }
    if (m_TaskManager)
        m_TaskManager->AddTask(tooltip);
    if (m_InputHandler)
        m_InputHandler->AddGlobalListener(tooltip.get());
}

void Application::MainLoop()
{
    if (!m_GameWindow || !m_TaskManager) {
        // When both are missing the message names the game window.
        LogPrintf("Error: the manifest made no %s; the program stops\n",
                  m_GameWindow ? "task manager" : "game window");
        m_Running = false;
        return;
    }
    m_MainLoopEntered = true;
    while (m_Running) {
        // While it reports an event handled the loop goes round again without ticking, so queued
        // events are drained before the next frame.
        if (m_GameWindow->ProcessPendingEvent())
            continue;
        if (InstanceLock::TakeFrontRequest())
            BringWindowToFront();
        // A minimized or locked window sleeps 40 ms per round, and the clock does not advance
        // while it does.
        if (m_GameWindow->IsMinimized() || m_GameWindow->IsSessionLocked()) {
            Platform::SleepMilliseconds(40);
            continue;
        }
        m_TaskManager->AdvanceClock();
        m_TaskManager->Tick();
    }
}

void Application::BringWindowToFront()
{
    m_GameWindow->SetMinimized(false);
    if (SDL_Window* window = m_GameWindow->GetSDLWindow())
        SDL_RaiseWindow(window);
}

void Application::Shutdown()
{
    ShutdownServices();
}

bool Application::SaveUserFiles()
{
    // Each save call comes before the && so every save is attempted even after an earlier failure;
    // a missing manager counts as saved.
    bool saved = !m_HighScoreManager || m_HighScoreManager->Save();
    saved = (!m_PlayerManager || m_PlayerManager->SavePlayers()) && saved;
    return (!m_Settings || m_Settings->Save()) && saved;
}

void Application::ShutdownServices()
{
    // Marked before the save so the saved settings record the correct shut-down.
    if (m_Settings)
        m_Settings->SetShutdownCorrect(true);
    // Once set, m_NotSaved stays true even when a later save succeeds.
    m_NotSaved = !SaveUserFiles() || m_NotSaved;
}

void Application::ReleaseAll()
{
    ReleaseServices();
}

void Application::ReleaseServices()
{
    if (m_GameWindow) {
        // The window is destroyed before its custom cursors are released.
        m_GameWindow->DestroyWindow();
        m_GameWindow->ReleaseCustomCursors();
        m_GameWindow.reset();
    }
    m_DataManager.reset();
    m_HighScoreManager.reset();
    m_PlayerManager.reset();
    m_ObjectFactory.reset();
    if (m_ResourceManager) {
        // The loader is stopped before the manager is dropped.
        m_ResourceManager->StopThread();
        m_ResourceManager.reset();
    }
    if (m_Renderer)
        m_Renderer->ReleaseTargets();
    if (m_ImageManager)
        m_ImageManager->ReleaseAll();
    // Pairs with the atomic load in GetParticleManager, so a reader on another thread gets either
    // the old manager or null.
    std::atomic_store(&m_ParticleManager, std::shared_ptr<ParticleManager>());
    m_TaskManager.reset();
    m_RenderTask.reset();
    m_TickTask.reset();
    m_MessageSender.reset();
    m_InputHandler.reset();
    m_SoundManager.reset();
    m_Settings.reset();
    m_CheatManager.reset();
    m_SceneManager.reset();
    m_BasicProperties.reset();
    if (m_FileArchive) {
        // The global data archive is cleared only while it is still this one.
        if (GetDataArchive() == m_FileArchive)
            SetDataArchive(nullptr);
        m_FileArchive.reset();
    }
    m_AnimTree.reset();
    m_GameTree = SmartPtr<GameTree>();
    if (m_LuaState) {
        // Closed explicitly because the scene hook still holds a shared reference until the
        // services are reset below.
        m_LuaState->Close();
        m_LuaState.reset();
    }
    SetRandomSource(nullptr);
    m_ImageManager.reset();
    m_Renderer.reset();
    // Each hook set is replaced by a default one, dropping the weak references and the captures of
    // this.
    SceneServices::Get() = SceneServices();
    GuiServices::Get() = GuiServices();
    VideoSoundServices::Get() = VideoSoundServices();
}

std::shared_ptr<ParticleManager> Application::GetParticleManager() const
{
    return std::atomic_load(&m_ParticleManager);
}

void Application::ReplaceSoundManager(const std::function<std::shared_ptr<SoundManager>()>& make)
{
    // The old manager is released before the new one is made, so the two never exist together; the
    // new one takes the saved volumes when settings exist.
    m_SoundManager.reset();
    m_SoundManager = make();
    if (m_SoundManager && m_Settings) {
        m_SoundManager->SetMusicVolume(m_Settings->GetMusicVolume());
        m_SoundManager->SetSoundVolume(m_Settings->GetSoundVolume());
    }
}

void Application::CreateDataManager()
{
    m_DataManager = std::make_shared<DataManager>(m_ObjectFactory);
    // Dialogs find their painters' descriptions here.
    const std::weak_ptr<DataManager> data = m_DataManager;
    // A blueprint of the name wins over a setup of the same name; the node must be owned by a
    // shared pointer for shared_from_this.
    GuiServices::Get().getObjectDescription = [data](const std::string& name) -> std::shared_ptr<PropertyNode> {
        const auto manager = data.lock();
        PropertyNode* node = manager ? manager->GetBlueprint(name) : nullptr;
        if (manager && !node)
            node = manager->FindSetup(name);
        return node ? std::static_pointer_cast<PropertyNode>(node->shared_from_this()) : nullptr;
    };
}

void Application::LoadClassProperties(const std::shared_ptr<PropertyVector>& files)
{
    (void)files;
}

void Application::CreateHighScoreManager(const PropertyNode& command)
{
    // Dereferences the random source, so one must be set before this command runs.
    m_HighScoreManager = HighScoreManager::CreateFromCommand(
        command, GetText("GAME_HIGHSCORE_NAME", ""), GetText("HIGHSCORES_VERSION", ""), *GetRandomSource(),
        m_ObjectFactory);
}

void Application::CreatePlayerManager(const PropertyNode& command)
{
    m_PlayerManager = PlayerManager::CreateFromCommand(command, GetText("PLAYERS_VERSION", ""), m_ObjectFactory);
}

void Application::CreateResourceManager()
{
    m_ResourceManager = ResourceManager::Create(m_LuaState, m_ObjectFactory);
    // Scene nodes find their images and masks here.
    const std::weak_ptr<ResourceManager> resources = m_ResourceManager;
    SceneServices& services = SceneServices::Get();
    // Each hook locks the weak reference per call and answers null once the manager is released.
    services.getImage = [resources](const std::string& name) -> std::shared_ptr<Image> {
        const auto manager = resources.lock();
        return manager ? manager->GetImage(name) : nullptr;
    };
    services.getSectionImage = [resources](const std::string& section,
                                           const std::string& name) -> std::shared_ptr<Image> {
        const auto manager = resources.lock();
        return manager ? manager->GetSectionImage(section, name) : nullptr;
    };
    services.getMask = [resources](const std::string& section, const std::string& name) -> std::shared_ptr<MaskData> {
        const auto manager = resources.lock();
        const auto mask = manager ? manager->GetMask(section, name) : nullptr;
        // A mask resource without data, or no mask, gives null.
        return mask ? mask->GetMaskData() : nullptr;
    };
    services.getParticleLibrary = [resources](const std::string& section, const std::string& name) {
        const auto manager = resources.lock();
        return manager ? manager->GetParticleLibrary(section, name) : nullptr;
    };
    GuiServices& gui = GuiServices::Get();
    gui.resourceManager = resources;
    gui.getFont = [resources](const std::string& name) -> std::shared_ptr<Font> {
        const auto manager = resources.lock();
        return manager ? manager->GetFont(name) : nullptr;
    };
    gui.getSectionFont = [resources](const std::string& section, const std::string& name) -> std::shared_ptr<Font> {
        const auto manager = resources.lock();
        return manager ? manager->GetSectionFont(section, name) : nullptr;
    };
    services.getSound = [resources](const std::string& section,
                                    const std::string& name) -> std::shared_ptr<iPlayableSound> {
        const auto manager = resources.lock();
        return manager ? manager->GetSound(section, name) : nullptr;
    };
}

void Application::CreateScriptState()
{
    m_LuaState = std::make_shared<LuaState>();
    SceneServices::Get().luaState = m_LuaState;
    // Needs the object factory, so CreateObjectFactory must have run.
    m_ObjectFactory->RegisterSharedFactory("Script", std::make_shared<ResourceScript::_Factory>(m_LuaState));
    LuaTableEntry ovx = LuaGlobal("ovx");
    // "ovx" becomes a fresh table, replacing any earlier value of that global.
    ovx.SetNewTable();
    ovx["getSavedDataDir"].SetFunction(std::function<std::string()>([] { return GetUserDataFolder(); }));
    ovx["getTempDir"].SetFunction(std::function<std::string()>([] { return GetTempFolder(); }));
}

void Application::CreateGameSettings()
{
    m_Settings = std::make_shared<GameSettings>(m_LuaState, m_ApplicationName);
}

bool Application::IsCommandEnabled(const PropertyNode& node) const
{
    return !node.GetBool("onlyeditor");
}

bool Application::CheckSingleInstance()
{
    // True means the lock was not acquired, so another instance already holds it.
    return !m_InstanceLock.Acquire(m_ApplicationName);
}

void Application::LoadSections(const PropertyNode& command, const std::string& key)
{
    const std::shared_ptr<PropertyVector> list = command.GetVector(key);
    if (!list || !m_ResourceManager)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        const std::shared_ptr<PropertyNode> element = list->GetNode(i);
        // Only enabled elements with a "section" key start loading, one section each.
        if (element && IsCommandEnabled(*element) && element->HasChild("section"))
            m_ResourceManager->startLoading(element->GetString("section"));
    }
}

LuaTableEntry Application::LuaGlobal(const std::string& name)
{
    // Without a Lua state the entry reads as nil and writes nothing.
    return m_LuaState ? m_LuaState->Global(name) : LuaTableEntry(LuaVar(), LuaVar());
}

std::string Application::GetText(const std::string& key, const std::string& fallback)
{
    // The fallback is returned when there are no basic properties or they lack the key.
    if (m_BasicProperties && m_BasicProperties->hasString(key))
        return m_BasicProperties->getString(key);
    return fallback;
}

void Application::FailStartup(const std::string& text, const std::string& caption)
{
    // The locks go first: the box may live on in a process of its own.
    m_InstanceLock.Release();
    ShowMessageBox(text, caption);
    // Run's later steps check this flag and skip.
    m_Running = false;
}

} // namespace Ov2
