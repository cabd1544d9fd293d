// The manifest's command interpreter: one entry per command name.
#include "engine/core/app/Application.h"

#include "engine/core/app/CheatManager.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/app/HardwareCheck.h"
#include "engine/core/app/InputHandler.h"
#include "engine/core/base/Archive.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/TaskManager.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/ResourceFont.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/SceneTransition.h"
#include "engine/gui/Tooltip.h"
#include "engine/render/ImageManager.h"
#include "engine/render/ParticleManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererSetup.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/SoundManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"

#include <atomic>

namespace Ov2 {

// Binds each manifest command name to a static handler. Commands communicate only through members
// of Application and the shared service tables, so a handler sees just what earlier commands in
// the manifest have set; some check for this and call Missing, while others pass on whatever the
// member holds at that moment.
class ManifestCommands {
public:
    using Command = void (*)(Application& app, const PropertyNode& node);

    // One row of the dispatch table: a lower-case command name and the handler it runs.
    struct Entry {
        const char* name;
        Command run;
    };

    // Runs the handler whose name matches the node's "name" exactly and case-sensitively; nodes
    // without a name and unknown names do nothing and log nothing.
    static void Execute(Application& app, const PropertyNode& node);

private:
    // Searched in order, and the first match wins. Several names map to Nothing, so they are
    // accepted but have no effect, while "application" and "gameid" both run ApplicationName.
    static const Entry kCommands[];

    // A value the command cannot do without; logs and gives false when it
    // is missing.
    static bool Require(const PropertyNode& node, const char* key);
    // An optional integer value; false when absent.
    static bool Optional(const PropertyNode& node, const char* key, int& out);
    // A service that an earlier command should have made.
    static void Missing(const PropertyNode& node, const char* service);

    static void Nothing(Application&, const PropertyNode&) {}
    static void ApplicationName(Application& app, const PropertyNode& node);
    static void CheckInstance(Application& app, const PropertyNode& node);
    static void BasicPropertiesCommand(Application& app, const PropertyNode& node);
    static void GameTree(Application& app, const PropertyNode& node);
    static void AnimTree(Application& app, const PropertyNode& node);
    static void ImageManagerCommand(Application& app, const PropertyNode& node);
    static void Random(Application& app, const PropertyNode& node);
    static void InputHandlerCommand(Application& app, const PropertyNode& node);
    static void SceneManager(Application& app, const PropertyNode& node);
    static void SettingsManager(Application& app, const PropertyNode& node);
    static void HighScoreManager(Application& app, const PropertyNode& node);
    static void PlayerManager(Application& app, const PropertyNode& node);
    static void CheatManagerCommand(Application& app, const PropertyNode& node);
    static void CreateScenes(Application& app, const PropertyNode& node);
    static void ActivateScene(Application& app, const PropertyNode& node);
    static void TaskManager(Application& app, const PropertyNode& node);
    static void Lua(Application& app, const PropertyNode& node);
    static void HardwareCheckCommand(Application& app, const PropertyNode& node);
    static void FileArchiveCommand(Application& app, const PropertyNode& node);
    static void ClassProperties(Application& app, const PropertyNode& node);
    static void DataManagerCommand(Application& app, const PropertyNode& node);
    static void ResourceManager(Application& app, const PropertyNode& node);
    static void GameWindow(Application& app, const PropertyNode& node);
    static void Renderer(Application& app, const PropertyNode& node);
    static void SoundManager(Application& app, const PropertyNode& node);
    static void ParticleManager(Application& app, const PropertyNode& node);
};

const ManifestCommands::Entry ManifestCommands::kCommands[] = {
    {"appstartcursor", &Nothing},
    {"application", &ApplicationName},
    {"gameid", &ApplicationName},
    {"checkinstance", &CheckInstance},
    {"basicproperties", &BasicPropertiesCommand},
    {"gametree", &GameTree},
    {"animtree", &AnimTree},
    {"imagemanager", &ImageManagerCommand},
    {"random", &Random},
    {"inputhandler", &InputHandlerCommand},
    {"scenemanager", &SceneManager},
    {"betametrics", &Nothing},
    {"settingsmanager", &SettingsManager},
    {"highscoremanager", &HighScoreManager},
    {"playermanager", &PlayerManager},
    {"cheatmanager", &CheatManagerCommand},
    {"createscenes", &CreateScenes},
    {"activatescene", &ActivateScene},
    {"debugmenu", &Nothing},
    {"componentmover", &Nothing},
    {"taskmanager", &TaskManager},
    {"log", &Nothing},
    {"lua", &Lua},
    {"hardwarecheck", &HardwareCheckCommand},
    {"betafilearchive", &Nothing},
    {"filearchive", &FileArchiveCommand},
    {"classproperties", &ClassProperties},
    {"datamanager", &DataManagerCommand},
    {"resourcemanager", &ResourceManager},
    {"gamewindow", &GameWindow},
    {"renderer", &Renderer},
    {"soundmanager", &SoundManager},
    {"particlemanager", &ParticleManager},
};

// Entry point from the application; a null command is ignored.
void Application::ExecuteCommand(const std::shared_ptr<PropertyNode>& command)
{
    if (command)
        ManifestCommands::Execute(*this, *command);
}

void ManifestCommands::Execute(Application& app, const PropertyNode& node)
{
    if (!node.HasChild("name"))
        return;
    const std::string& name = node.GetString("name");
    // Linear search over about thirty entries, done once per manifest command.
    for (const Entry& entry : kCommands) {
        if (name == entry.name) {
            entry.run(app, node);
            return;
        }
    }
}

// Only presence is checked, not type. The log line names the command by its own "name" value, so a
// skipped command can be traced back to the manifest.
bool ManifestCommands::Require(const PropertyNode& node, const char* key)
{
    if (node.GetValue(key))
        return true;
    LogPrintf("Manifest command \"%s\" lacks its value \"%s\" and is skipped\n", node.GetString("name").c_str(),
              key);
    return false;
}

// out is written only when the value exists. For example, with "max_fps" absent, TaskManager's
// local stays 0 and SetMaxFps is never called.
bool ManifestCommands::Optional(const PropertyNode& node, const char* key, int& out)
{
    const std::shared_ptr<PropertyValue> value = node.GetValue(key);
    if (value)
        out = value->GetInt();
    return value != nullptr;
}

void ManifestCommands::Missing(const PropertyNode& node, const char* service)
{
    LogPrintf("Manifest command \"%s\" needs %s, which no earlier command made; skipped\n",
              node.GetString("name").c_str(), service);
}

// "gameid" is required under either command name; without it the application name and the user
// data name stay as they were.
void ManifestCommands::ApplicationName(Application& app, const PropertyNode& node)
{
    if (!Require(node, "gameid"))
        return;
    app.m_ApplicationName = node.GetString("gameid");
    // The user data name is set here so that later commands reading the user data folder, such as
    // the profile lock in CheckInstance, resolve it under this application.
    SetUserDataApplicationName(app.m_ApplicationName);
    app.m_WideScreenContent = node.GetBool("widescreencontent");
}

void ManifestCommands::CheckInstance(Application& app, const PropertyNode&)
{
    // The running instance has been asked to come to the front when it
    // runs this program; this one ends quietly.
    if (app.CheckSingleInstance()) {
        LogPrintf("Application: another instance runs\n");
        app.m_Running = false;
        return;
    }
    // One that runs on the same profile with another runtime folder cannot
    // be asked to the front: this one says why and ends.
    const std::string profile = GetUserDataFolder();
    // An empty profile folder skips the profile lock, and the start goes on.
    if (!profile.empty() && !app.m_InstanceLock.AcquireProfile(profile)) {
        LogPrintf("Application: another instance runs on the profile folder %s\n", profile.c_str());
        app.FailStartup("The game is already running on this profile, in another session or on another computer.",
                        "Error");
    }
}

// Each run makes fresh tables and rebinds both text services to them.
void ManifestCommands::BasicPropertiesCommand(Application& app, const PropertyNode&)
{
    app.m_BasicProperties = std::make_shared<BasicProperties>();
    if (app.m_ObjectFactory)
        BasicProperties::RegisterTypes(*app.m_ObjectFactory, app.m_BasicProperties);
    // The lambdas hold only a weak pointer, so the services do not keep the tables alive. Once the
    // tables are gone, getText gives an empty string and hasText gives false.
    const std::weak_ptr<BasicProperties> tables = app.m_BasicProperties;
    SceneServices::Get().getText = [tables](const std::string& key) {
        const std::shared_ptr<BasicProperties> held = tables.lock();
        return held ? held->getString(key) : std::string();
    };
    SceneServices::Get().hasText = [tables](const std::string& key) {
        const std::shared_ptr<BasicProperties> held = tables.lock();
        return held && held->hasString(key);
    };
}

void ManifestCommands::GameTree(Application& app, const PropertyNode&)
{
    // The tree is built on whatever Lua state exists at this point, so a manifest that lists "lua"
    // later gives it the state held then.
    app.m_GameTree = SmartPtr<Ov2::GameTree>(new Ov2::GameTree(app.m_LuaState));
    if (app.m_ObjectFactory)
        app.m_ObjectFactory->RegisterSharedFactory("Tooltip", std::make_shared<Tooltip::_Factory>(app.m_GameTree.Get()));
}

void ManifestCommands::AnimTree(Application& app, const PropertyNode&)
{
    auto tree = std::make_shared<Ov2::AnimTree>(app.m_LuaState);
    // The tree is handed a shared pointer to itself as its root.
    tree->SetRoot(tree);
    app.m_AnimTree = tree;
    SceneServices::Get().animationTree = tree;
}

void ManifestCommands::ImageManagerCommand(Application& app, const PropertyNode&)
{
    // Takes the task manager the member holds now, so "taskmanager" must come before
    // "imagemanager" for the images to get one.
    app.m_ImageManager = std::make_shared<ImageManager>(app.m_TaskManager);
}

void ManifestCommands::Random(Application& app, const PropertyNode& node)
{
    // The default seed keeps the clock's low 32 bits. For example, 4294967301 ms (0x100000005)
    // gives seed 5.
    int64_t seed = static_cast<int64_t>(Platform::GetMilliseconds() & 0xFFFFFFFFu);
    const std::shared_ptr<PropertyNode> given = node.GetNode("seed");
    // The "seed" child is used only when present, enabled, and carrying "value"; a missing value
    // is logged and the clock seed stays.
    if (given && app.IsCommandEnabled(*given) && Require(*given, "value"))
        seed = given->GetValue("value")->GetInt();
    SetRandomSource(std::make_shared<Ov2::Random>(seed));
}

void ManifestCommands::InputHandlerCommand(Application& app, const PropertyNode&)
{
    app.m_InputHandler = std::make_shared<InputHandler>(app.m_GameWindow, app.m_GameTree);
}

void ManifestCommands::SceneManager(Application& app, const PropertyNode&)
{
    GameNode* root = app.m_GameTree.Get();
    // The manager is built from the data manager, object factory, game tree, animation tree and
    // Lua state as earlier commands left them.
    app.m_SceneManager = std::make_shared<Ov2::SceneManager>(app.m_DataManager, app.m_ObjectFactory, root,
                                                             app.m_AnimTree, app.m_LuaState);
    // Scenes are made while the manifest runs ("createscenes", or a script
    // as soon as the scene functions exist), before the tasks are set up.
    if (app.m_ObjectFactory) {
        // The factories hold the manager so that objects of type "Scene" and "FadeBlackTransition"
        // created from data are made through it.
        app.m_ObjectFactory->RegisterFactory("Scene", std::make_shared<SceneFactory<Scene>>(app.m_SceneManager));
        app.m_ObjectFactory->RegisterFactory(
            "FadeBlackTransition", std::make_shared<SceneFactory<SceneTransitionFadeBlack>>(app.m_SceneManager));
    }
    Ov2::SceneManager::BindLua(app.m_SceneManager);
    const std::weak_ptr<Ov2::SceneManager> manager = app.m_SceneManager;
    // Gives null when the manager has been destroyed or no scene is current.
    SceneServices::Get().getCurrentSceneGroup = [manager]() -> std::shared_ptr<ModifierGroup> {
        const std::shared_ptr<Ov2::SceneManager> held = manager.lock();
        Scene* scene = held ? held->GetCurrentScene() : nullptr;
        return scene ? scene->GetModifierGroup() : nullptr;
    };
}

void ManifestCommands::SettingsManager(Application& app, const PropertyNode& node)
{
    // The settings table is published into Lua, so without a state nothing is created.
    if (!app.m_LuaState) {
        Missing(node, "the Lua state");
        return;
    }
    app.CreateGameSettings();
    app.m_Settings->Load();
    // Exposed to scripts as ovx.settings after loading, so scripts see the stored values rather
    // than defaults.
    app.LuaGlobal("ovx")["settings"].Set(app.m_Settings->GetTable());
}

void ManifestCommands::HighScoreManager(Application& app, const PropertyNode& node)
{
    // The installation's identifier is drawn from the random source.
    if (!GetRandomSource()) {
        Missing(node, "the random source");
        return;
    }
    app.CreateHighScoreManager(node);
}

void ManifestCommands::PlayerManager(Application& app, const PropertyNode& node)
{
    app.CreatePlayerManager(node);
}

void ManifestCommands::CheatManagerCommand(Application& app, const PropertyNode& node)
{
    // The cheat manager is built on the input handler; the scene manager is passed as the member
    // holds it.
    if (!app.m_InputHandler) {
        Missing(node, "the input handler");
        return;
    }
    app.m_CheatManager = std::make_shared<CheatManager>(app.m_InputHandler, app.m_SceneManager);
    // Without "playsound" the cheat manager keeps its own default.
    if (node.HasChild("playsound"))
        app.m_CheatManager->SetPlaySounds(node.GetBool("playsound"));
}

void ManifestCommands::CreateScenes(Application& app, const PropertyNode&)
{
    app.OnScenesCreated();
}

void ManifestCommands::ActivateScene(Application& app, const PropertyNode& node)
{
    if (!Require(node, "scene"))
        return;
    // Checked after the "scene" value, so a node lacking both logs only the missing value.
    if (!app.m_SceneManager) {
        Missing(node, "the scene manager");
        return;
    }
    app.m_SceneManager->gotoScene(node.GetString("scene"));
}

void ManifestCommands::TaskManager(Application& app, const PropertyNode& node)
{
    // Each run replaces the task manager, driven by the application's frame clock.
    app.m_TaskManager = std::make_shared<TaskManagerTimed>(app.m_FrameClock);
    int maxFps = 0;
    if (Optional(node, "max_fps", maxFps))
        app.m_TaskManager->SetMaxFps(maxFps);
}

void ManifestCommands::Lua(Application& app, const PropertyNode&)
{
    app.CreateScriptState();
    // Loaded straight after the state is created, so later commands run with the configuration
    // already in it.
    app.m_LuaState->Load("script/config.lua", false);
}

void ManifestCommands::HardwareCheckCommand(Application& app, const PropertyNode& node)
{
    // The check can read text from the basic properties, which is why "basicproperties" is
    // expected to run first.
    HardwareCheck check(app.m_BasicProperties);
    // A failed check stops the application, but the remaining commands are still dispatched by the
    // caller.
    if (!check.Run(node.GetBool("using_buffering")))
        app.Stop();
}

void ManifestCommands::FileArchiveCommand(Application& app, const PropertyNode& node)
{
    // An absent or unknown type reads as a plain file.
    int mode = kStoragePlainFile;
    // StorageModeFromName leaves mode unchanged for a name it does not know.
    if (node.HasChild("type"))
        StorageModeFromName(node.GetString("type"), mode);
    // With no "file", the name is empty, and the FileArchive constructor then falls back to
    // "data.dat" with the archive bit when that file exists. For example, a bare
    // {"name":"filearchive"} next to data.dat reads from the zip.
    const std::string file = node.HasChild("file") ? node.GetString("file") : std::string();
    app.m_FileArchive = std::make_shared<FileArchive>(file, mode);
    // Published as the process-wide data archive, so later loads read through it.
    SetDataArchive(app.m_FileArchive);
}

void ManifestCommands::ClassProperties(Application& app, const PropertyNode& node)
{
    app.LoadClassProperties(node.GetVector("files"));
}

void ManifestCommands::DataManagerCommand(Application& app, const PropertyNode& node)
{
    app.CreateDataManager();
    // Entries that are disabled or lack "file" are skipped one by one without ending the list.
    if (const std::shared_ptr<PropertyVector> files = node.GetVector("files")) {
        for (int i = 0; i < files->GetCount(); ++i) {
            const std::shared_ptr<PropertyNode> file = files->GetNode(i);
            if (file && app.IsCommandEnabled(*file) && Require(*file, "file"))
                app.m_DataManager->GetFiles().PushBack(file->GetString("file"));
        }
    }
    // Reloaded once after the whole list is built, not per file.
    app.m_DataManager->Reload();
}

void ManifestCommands::ResourceManager(Application& app, const PropertyNode& node)
{
    app.CreateResourceManager();
    // The reference stays valid because app.m_ResourceManager is not replaced during this command.
    Ov2::ResourceManager& manager = *app.m_ResourceManager;
    if (const std::shared_ptr<PropertyVector> files = node.GetVector("files")) {
        for (int i = 0; i < files->GetCount(); ++i) {
            const std::shared_ptr<PropertyNode> file = files->GetNode(i);
            if (file && app.IsCommandEnabled(*file) && Require(*file, "file"))
                manager.AddDeclarationFile(file->GetString("file"));
        }
    }
    // Declarations are read only after all files are added, then "preloadsections" load and are
    // waited for in full. The load progress is cleared before "loadsections" starts, so the later
    // count covers only those sections.
    manager.ReadDeclarations();
    app.LoadSections(node, "preloadsections");
    manager.WaitForLoading();
    manager.clearLoadProgress();
    app.LoadSections(node, "loadsections");
}

void ManifestCommands::GameWindow(Application& app, const PropertyNode& node)
{
    // Both sizes are required; a missing one skips window creation, and later commands see the
    // previous m_GameWindow.
    if (!Require(node, "width") || !Require(node, "height"))
        return;
    const int width = node.GetValue("width")->GetInt();
    const int height = node.GetValue("height")->GetInt();
    // The title comes from the text table under GAME_TITLE, falling back to a fixed name when the
    // key is absent.
    const std::string title = app.GetText("GAME_TITLE", "Vellumark Application");
    // The window's pixel format is fixed when it is made: the renderer's
    // OpenGL attributes must be set before.
    SetOpenGLWindowAttributes(false);
    auto window = GameWindowSDL::CreateGameWindow(title, width, height, app.m_MessageSender);
    // A window object without an SDL window ends the start with a message, and the member is not
    // replaced.
    if (!window->GetSDLWindow()) {
        app.FailStartup("The game window could not be created.", "Graphics initialization failed");
        return;
    }
    // A screen larger than the game in both directions lets the settings
    // (or the manifest) choose; otherwise the game runs full screen.
    app.m_Fullscreen = true;
    // When the game does not fit, it stays full screen whatever the settings say. When it fits,
    // saved settings take precedence over the manifest's "fullscreen", and with neither it stays
    // full screen.
    if (window->FitsOnScreen()) {
        if (app.m_Settings)
            app.m_Fullscreen = app.m_Settings->IsFullscreen();
        else if (node.HasChild("fullscreen"))
            app.m_Fullscreen = node.GetBool("fullscreen");
    }
    // The handler keeps a reference to app, so the window must not outlive the application.
    window->SetCloseHandler([&app] { app.Stop(); });
    app.m_GameWindow = window;
    SetMainGameWindow(window);
    // The start cursor is registered only with the first window created.
    if (!app.m_StartCursor.IsRegistered())
        app.m_StartCursor.Register(window);
}

void ManifestCommands::Renderer(Application& app, const PropertyNode& node)
{
    // The screen's drawing context and the renderer hold each other: a
    // renderer being replaced lets go of its targets first, or it never dies.
    if (app.m_Renderer)
        app.m_Renderer->ReleaseTargets();
    int code = 0;
    // The renderer is given the image manager, window and wide-screen flag as they stand; a
    // failure is reported through code rather than the return value.
    app.m_Renderer = CreateRenderer(RendererSettings::FromNode(node), app.m_ImageManager, app.m_GameWindow,
                                    app.m_MessageSender, app.m_WideScreenContent, code);
    if (code != 0) {
        // On failure nothing is registered, so Image and Font factories stay bound to any earlier
        // renderer.
        app.FailStartup(RendererStartupErrorText(code), kGraphicsInitFailedCaption);
        return;
    }
    app.m_ObjectFactory->RegisterSharedFactory("Image", std::make_shared<ResourceImage::_Factory>(app.m_Renderer));
    app.m_ObjectFactory->RegisterSharedFactory("Font", std::make_shared<ResourceFont::_Factory>(app.m_Renderer));
    // The GUI draws through this renderer from here on.
    GuiServices::Get().renderer = app.m_Renderer;
}

void ManifestCommands::SoundManager(Application& app, const PropertyNode&)
{
    // The sound manager is created through a factory lambda bound to the Lua state, which
    // ReplaceSoundManager calls.
    app.ReplaceSoundManager([&app] { return Ov2::SoundManager::Create(app.m_LuaState); });
}

void ManifestCommands::ParticleManager(Application& app, const PropertyNode&)
{
    auto manager = std::make_shared<Ov2::ParticleManager>();
    // A failed Init is only logged; the manager is stored anyway.
    if (!manager->Init(app.m_Renderer))
        LogPrintf("Manifest: the particle manager could not start\n");
    // Stored with atomic_store, so a reader using the atomic shared_ptr functions sees either the
    // old manager or the new one whole.
    std::atomic_store(&app.m_ParticleManager, manager);
}

} // namespace Ov2
