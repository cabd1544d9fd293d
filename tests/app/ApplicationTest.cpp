// Start-up, the manifest's commands, the main loop and shut-down, run on
// small data folders of the tests' own.
#include "AppTestSupport.h"

#include "engine/core/app/GameSettings.h"
#include "engine/core/app/HardwareCheck.h"
#include "engine/core/app/InstanceLock.h"
#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/Settings.h"
#include "engine/core/base/Storage.h"
#include "engine/render/ParticleManager.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/AnimTree.h"
#include "engine/sound/ResourceSound.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/SoundManager.h"
#include "engine/script/HighScore.h"
#include "engine/script/LuaState.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceObject.h"
#include "engine/script/ResourceSection.h"
#include "engine/platform/Clock.h"
#include "engine/platform/System.h"
#include "support/ScopedEnv.h"
#include "support/SteppedClock.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

using namespace apptest;

namespace {

// The manifest path relative to each candidate data folder. The tests look for it in log lines and
// box texts, so it has to match the path TestApplication passes to Application.
const std::string kManifest = "properties/application.xml";

// Resolves links and ".." so that two spellings of one folder compare equal. A path that does not
// exist gives an empty string, and the buffer that realpath allocates is freed before returning.
std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

// Scans the user's stored settings for this game id and returns the first value stored under the
// name, in stored form with its type prefix (such as "boolean:true"). An absent name gives an
// empty string.
std::string StoredSetting(const std::string& gameId, const std::string& name)
{
    for (const auto& value : ReadSettingsValues(kSettingsUser, "Software\\Vellumark\\Games\\" + gameId))
        if (value.first == name)
            return value.second;
    return "";
}

// Installs a hardware probe for the life of the object.
struct ProbeGuard {
    // SetProbe returns the probe it replaces. That probe is kept so the destructor can put it
    // back, even when a failed ASSERT leaves the test early.
    explicit ProbeGuard(HardwareCheck::Probe probe) : previous(HardwareCheck::SetProbe(std::move(probe))) {}
    ~ProbeGuard() { HardwareCheck::SetProbe(previous); }
    HardwareCheck::Probe previous;
};

} // namespace

// With no manifest in any candidate folder, start-up stops right after the folder search. No
// command runs, the release still happens, one box names the manifest, and the current folder
// stays the caller's.
TEST_F(AppFixture, MissingManifestShowsItsBoxRunsNoCommandAndFails)
{
    auto app = MakeApplication();
    EXPECT_EQ(app->Run(), Application::kExitStartupFailed);
    // Only the three phases around the failed search are recorded; RunManifestCommands is never
    // reached.
    EXPECT_EQ(phases, (std::vector<std::string>{"CreateObjectFactory", "FindDataFolder", "ReleaseAll"}));
    EXPECT_TRUE(Logged("Error: Couldn't find or failed to parse application manifest file " + kManifest + "\n"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].first.find(kManifest), std::string::npos);
    EXPECT_EQ(GetCurrentDirectory(), savedCwd) << "no candidate becomes the current folder";
}

// Each case writes manifests into some folders and checks which one FindDataFolder takes. The base
// comes before its data subfolder, a manifest that does not parse is passed over, and a data
// folder beside the base ("../data") is searched too.
TEST_F(AppFixture, TheFirstFolderWithAParsableManifestBecomesTheCurrentFolder)
{
    struct Case {
        std::vector<std::string> folders; // where manifests are written, relative to the base
        bool brokenFirst;                 // the first of them does not parse
        std::string winner;
    };
    const Case cases[] = {
        {{".", "data"}, false, "."},
        {{"data"}, false, "data"},
        {{".", "data"}, true, "data"},
        {{"../data"}, false, "../data"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh base folder, so manifests left by the previous case cannot win.
        Renew();
        for (size_t i = 0; i < c.folders.size(); ++i) {
            WriteManifest({}, c.folders[i]);
            // An unclosed document overwrites the first manifest, so it fails to parse while the
            // later one still parses.
            if (i == 0 && c.brokenFirst)
                WriteFile(c.folders[i] + "/" + kManifest, "<application><Vector>");
        }
        auto app = MakeApplication();
        // Only the folder search is called, not Run, so no command runs.
        app->FindDataFolder();
        EXPECT_TRUE(app->IsRunning());
        // Both sides go through RealPath because "../data" and the reported current folder can
        // name the same place with different spellings.
        const std::string expected = RealPath(base + "/" + c.winner);
        EXPECT_EQ(RealPath(GetCurrentDirectory()), expected) << c.winner;
        EXPECT_EQ(RealPath(app->GetDataFolder()), expected);
    }
}

// A probe that reports a hardware failure makes the hardwarecheck command fail. The gamewindow
// command after it never runs, SetupTasks through Shutdown are skipped, and ReleaseAll still drops
// every service made so far.
TEST_F(AppFixture, AFailingCommandStopsStartUpAndEverythingIsStillReleased)
{
    ProbeGuard probe([](bool usingBuffering) {
        // Also checks that the manifest's using_buffering="true" reaches the probe.
        EXPECT_TRUE(usingBuffering);
        return HardwareCheck::Result{HardwareCheck::kHardwareSupport, 6};
    });
    // The texts give the box's caption, the help label and the message for this kind of failure.
    // The expected box below joins message, a blank line, the label and the code "HS6" built from
    // the probe's result.
    WriteFile("properties/texts.xml", "<texts>"
                                      "<String id=\"CTEXT_ERROR\">Trouble</String>"
                                      "<String id=\"CTEXT_ERROR_HELP\">Code:</String>"
                                      "<String id=\"CTEXT_ERROR_NO_HARDWARESUPPORT\">Too old.</String>"
                                      "</texts>");
    WriteManifest({
        "<Node name=\"application\" gameid=\"FailingCommand\"/>",
        "<Node name=\"basicproperties\"/>",
        "<Node name=\"datamanager\"><Vector id=\"files\"><Node file=\"properties/texts.xml\"/></Vector></Node>",
        "<Node name=\"taskmanager\"/>",
        "<Node name=\"hardwarecheck\" using_buffering=\"true\"/>",
        "<Node name=\"gamewindow\" width=\"320\" height=\"240\"/>",
    });
    auto app = MakeApplication();
    EXPECT_EQ(app->Run(), Application::kExitStartupFailed);
    // Commands stop at hardwarecheck: the gamewindow command that follows is never executed.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"application", "basicproperties", "datamanager", "taskmanager",
                                                    "hardwarecheck"}));
    EXPECT_EQ(phases.back(), "ReleaseAll");
    for (const char* skipped : {"SetupTasks", "OnStarted", "MainLoop", "Shutdown"})
        EXPECT_EQ(std::count(phases.begin(), phases.end(), skipped), 0) << skipped;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Too old.\n\nCode: HS6");
    EXPECT_EQ(boxes[0].second, "Trouble");
    // ReleaseAll releases each service the commands created, so each getter is empty afterwards.
    EXPECT_FALSE(app->GetTaskManager());
    EXPECT_FALSE(app->GetBasicProperties());
    EXPECT_FALSE(app->GetDataManager());
    EXPECT_FALSE(app->GetObjectFactory());
}

// With no text table, the check builds its message and caption from English texts of its own. With
// no probe installed, Run passes.
TEST_F(AppFixture, HardwareCheckTextsFallBackToEnglishWithoutATextTable)
{
    HardwareCheck check(nullptr);
    EXPECT_EQ(check.MessageText({HardwareCheck::kDisplayDriver, 0}),
              "No suitable display driver was found.\n\nPlease tell the support team this code: ND");
    EXPECT_EQ(check.MessageCaption(), "Error");
    EXPECT_TRUE(check.Run(false)) << "without a probe the check passes";
}

// Commands that are unknown, nameless, not a Node, editor-only or missing a value change nothing.
// The run still fails because no command made a window.
TEST_F(AppFixture, UnknownDisabledAndMalformedCommandsAreSkipped)
{
    WriteManifest({
        "<Node name=\"GameWindow\" width=\"320\" height=\"240\"/>",
        "<Node name=\"nosuchcommand\"/>",
        "<Node nothing=\"here\"/>",
        "<String>taskmanager</String>",
        "<Node name=\"taskmanager\" max_fps=\"10\" onlyeditor=\"true\"/>",
        "<Node name=\"taskmanager\" max_fps=\"40\" onlyeditor=\"false\"/>",
        "<Node name=\"gamewindow\" width=\"320\"/>",
        "<Node name=\"application\" gameid=\"Skipping\" onlyeditor=\"\"/>",
    });
    auto app = MakeApplication();
    EXPECT_EQ(app->Run(), Application::kExitStartupFailed) << "no window: the loop cannot run";
    // Six of the eight elements reach ExecuteCommand. The String element and the taskmanager with
    // onlyeditor="true" never do, the nameless Node arrives with an empty name, and an empty
    // onlyeditor does not count as editor-only.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"GameWindow", "nosuchcommand", "", "taskmanager", "gamewindow",
                                                    "application"}));
    EXPECT_TRUE(boxes.empty());
    // An unknown name is passed over without a log line.
    EXPECT_FALSE(Logged("nosuchcommand"));
    // A gamewindow without its height is logged by the command and value it lacks.
    EXPECT_TRUE(Logged("\"gamewindow\" lacks its value \"height\""));
    // The application command ran despite its empty onlyeditor, so its game id took effect.
    EXPECT_EQ(app->GetApplicationName(), "Skipping");
    EXPECT_TRUE(Logged("no game window"));
}

// "soundmanager" starts sound with the settings' volumes; the manager runs
// as a task, hears the window's messages and goes at the release.
TEST_F(AppFixture, SoundManagerCommandTakesTheSettingsVolumes)
{
    std::vector<std::string> commands = WindowedCommands("Sound");
    commands.push_back("<Node name=\"soundmanager\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    // onCommand runs before the command itself, so these volumes are already in the settings when
    // the soundmanager command reads them.
    app->onCommand = [](TestApplication& a, const std::string& name) {
        if (name == "soundmanager") {
            a.GetSettings()->SetSoundVolume(0.5f);
            a.GetSettings()->SetMusicVolume(0.25f);
        }
    };
    // Weak, so that after Run it shows whether the manager was freed, without keeping it alive.
    std::weak_ptr<SoundManager> held;
    bool scheduled = false, hasLoopFunction = false;
    float soundVolume = 0, musicVolume = 0;
    app->onStarted = [&](TestApplication& a) {
        held = a.GetSoundManager();
        soundVolume = a.GetSoundManager()->GetSoundVolume();
        musicVolume = a.GetSoundManager()->GetMusicVolume();
        // The manager must be among the task manager's tasks, compared as the same object through
        // its iTask base.
        for (const auto& task : a.GetTaskManager()->GetTasks())
            scheduled = scheduled || task == std::static_pointer_cast<iTask>(a.GetSoundManager());
        // The command also registers Lua functions; one of them is checked here.
        hasLoopFunction = a.GetLuaState()->DoString("return type(ovx.loopSound) == 'function'").ToBool();
    };
    // One empty step makes the loop run a frame and then quit, so Run ends normally.
    app->steps = {[] {}};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_TRUE(scheduled);
    EXPECT_TRUE(hasLoopFunction);
    EXPECT_FLOAT_EQ(soundVolume, 0.5f);
    EXPECT_FLOAT_EQ(musicVolume, 0.25f);
    // Empty after Run: nothing kept the manager past the release.
    EXPECT_FALSE(held.lock());
    // Sound is switched off globally after the release as well, not only the manager freed.
    EXPECT_FALSE(IsSoundEnabled());
}

// Each case runs a one-command manifest and checks, inside OnStarted, what that command set up.
// Run's status is ignored because these manifests make no window; only reaching OnStarted is
// required.
TEST_F(AppFixture, CommandValues)
{
    struct Case {
        std::string command;
        std::function<void(TestApplication&)> check;
    };
    // Frame periods are whole milliseconds of 1000 / max_fps: 60 gives 16 (16.67 cut down) and 40
    // gives 25. A missing or zero max_fps gives the same 16.
    const Case cases[] = {
        {"<Node name=\"taskmanager\" max_fps=\"60\"/>",
         [](TestApplication& a) { EXPECT_EQ(a.GetTaskManager()->GetFramePeriod(), 16); }},
        {"<Node name=\"taskmanager\" max_fps=\"40\"/>",
         [](TestApplication& a) { EXPECT_EQ(a.GetTaskManager()->GetFramePeriod(), 25); }},
        {"<Node name=\"taskmanager\"/>", [](TestApplication& a) { EXPECT_EQ(a.GetTaskManager()->GetFramePeriod(), 16); }},
        {"<Node name=\"taskmanager\" max_fps=\"0\"/>",
         [](TestApplication& a) { EXPECT_EQ(a.GetTaskManager()->GetFramePeriod(), 16); }},
        {"<Node name=\"filearchive\" file=\"x.dat\" type=\"zip\"/>",
         [](TestApplication& a) {
             // Type "zip" gives storage mode 2 but "ZIP" gives 0, so the type is matched with its
             // letter case. The archive also becomes the global data archive.
             EXPECT_EQ(a.GetFileArchive()->GetStorageMode(), 2);
             EXPECT_EQ(GetDataArchive(), a.GetFileArchive());
         }},
        {"<Node name=\"filearchive\" file=\"x.dat\" type=\"ZIP\"/>",
         [](TestApplication& a) { EXPECT_EQ(a.GetFileArchive()->GetStorageMode(), 0); }},
        {"<Node name=\"random\"><Node id=\"seed\" value=\"-1\"/></Node>",
         [](TestApplication&) {
             // A fresh source seeded with -1 must draw the same first number as the command's
             // source, which shows that the command used the manifest's seed.
             Random expected(-1);
             ASSERT_TRUE(GetRandomSource());
             EXPECT_EQ(GetRandomSource()->RandomInt(0, 1000000), expected.RandomInt(0, 1000000));
         }},
        {"<Node name=\"application\" gameid=\"Wide\" widescreencontent=\"1\"/>",
         [](TestApplication& a) {
             EXPECT_EQ(a.GetApplicationName(), "Wide");
             // widescreencontent="1" reads as true.
             EXPECT_TRUE(a.IsWideScreenContent());
         }},
        {"<Node name=\"particlemanager\"/>",
         [](TestApplication& a) {
             ASSERT_TRUE(a.GetParticleManager());
             EXPECT_TRUE(a.GetParticleManager()->GetDevice());
         }},
        {"<Node name=\"lua\"/>",
         [](TestApplication& a) {
             // The lua command registers these ovx functions, and each returns a folder path as a
             // string.
             EXPECT_TRUE(a.GetLuaState()->DoString("return ovx.getSavedDataDir()").IsString());
             EXPECT_TRUE(a.GetLuaState()->DoString("return ovx.getTempDir()").IsString());
         }},
    };
    for (const Case& c : cases) {
        Renew();
        WriteManifest({c.command});
        auto app = MakeApplication();
        bool checked = false;
        app->onStarted = [&](TestApplication& a) {
            c.check(a);
            checked = true;
        };
        app->Run();
        EXPECT_TRUE(checked) << c.command;
        // The release clears the global random source and data archive, so no case leaks them into
        // the next.
        EXPECT_FALSE(GetRandomSource()) << "released at the end";
        EXPECT_FALSE(GetDataArchive());
    }
}

// The resource manager command reads its declaration files and its preload and load section lists,
// skipping editor-only entries. After the run nothing holds the manager any more.
TEST_F(AppFixture, TheResourceManagerReadsItsDeclarationsAndStopsItsLoaderAtTheEnd)
{
    WriteFile("properties/resources.xml", "<root><Vector id=\"Sections\">"
                                          "<Section name=\"first\"><Script id=\"boot\" file=\"script/boot.lua\"/></Section>"
                                          "<Section name=\"later\"/>"
                                          "</Vector></root>");
    // Of the two declaration files only resources.xml counts, since x.xml is editor-only. The
    // preload list names "first", an editor-only section and a section that exists nowhere.
    WriteManifest({
        "<Node name=\"lua\"/>",
        "<Node name=\"resourcemanager\">"
        "<Vector id=\"files\"><Node file=\"properties/resources.xml\"/><Node file=\"x.xml\" onlyeditor=\"true\"/></Vector>"
        "<Vector id=\"preloadsections\"><Node section=\"first\"/><Node section=\"editor\" onlyeditor=\"true\"/>"
        "<Node section=\"nowhere\"/></Vector>"
        "<Vector id=\"loadsections\"><Node section=\"later\"/></Vector>"
        "</Node>",
    });

    auto app = MakeApplication();
    std::weak_ptr<ResourceManager> manager;
    app->onStarted = [&](TestApplication& a) {
        manager = a.GetResourceManager();
        ASSERT_TRUE(a.GetResourceManager());
        // Size 1: the editor-only declaration file was left out.
        EXPECT_EQ(a.GetResourceManager()->GetDeclarationFiles().Size(), 1);
        EXPECT_TRUE(a.GetResourceManager()->FindSection("first"));
        EXPECT_TRUE(a.GetResourceManager()->FindSection("later"));
        EXPECT_TRUE(a.GetResourceManager()->GetResourceAs<ResourceScript>("first", "boot"))
            << "scripts are resources bound to the Lua state";
        // The command exposes its loader to Lua as ovx.startLoading.
        EXPECT_TRUE(a.GetLuaState()->DoString("return ovx.startLoading ~= nil").ToBool());
    };
    app->Run();
    EXPECT_TRUE(manager.expired()) << "released, its loader stopped";
    // The message expression is evaluated only when the check fails, that is only when a box
    // exists.
    EXPECT_TRUE(boxes.empty()) << boxes[0].first;
    // The section lists skip disabled entries.
    EXPECT_TRUE(Logged("Resource section not found: nowhere"));
    EXPECT_FALSE(Logged("Resource section not found: editor"));
}

TEST_F(AppFixture, ScoresAndPlayersComeFromTheManifestAndAreSavedAtTheEnd)
{
    WriteFile("properties/texts.xml", "<texts><String id=\"HIGHSCORES_VERSION\">7</String></texts>");
    // The first highscoremanager precedes random. The second comes after random and the text
    // table, and takes its version, "7", from the HIGHSCORES_VERSION text.
    std::vector<std::string> commands = {
        "<Node name=\"highscoremanager\"/>", // before "random": skipped
        "<Node name=\"random\"/>",
        "<Node name=\"basicproperties\"/>",
        "<Node name=\"datamanager\"><Vector id=\"files\"><Node file=\"properties/texts.xml\"/></Vector></Node>",
        "<Node name=\"highscoremanager\" online_name=\"\"/>",
        "<Node name=\"playermanager\" version=\"3\"/>",
    };
    for (const std::string& c : WindowedCommands("Scores"))
        commands.push_back(c);
    WriteManifest(commands);
    auto app = MakeApplication();
    std::string scoreFile;
    app->onStarted = [&](TestApplication& a) {
        ASSERT_TRUE(a.GetHighScoreManager());
        ASSERT_TRUE(a.GetPlayerManager());
        EXPECT_EQ(a.GetHighScoreManager()->GetVersion(), "7");
        // The player manager's version comes from the command's version attribute.
        EXPECT_EQ(a.GetPlayerManager()->GetVersion(), "3");
        // Kept enciphered.
        scoreFile = a.GetHighScoreManager()->GetScoreFile() + kEncipheredSuffix;
        // Deleting the file first means the one found after Run must have been written by this
        // run's save at the end.
        DeleteFile(scoreFile);
    };
    app->steps = {[] {}};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_TRUE(Logged("\"highscoremanager\" needs the random source"));
    EXPECT_TRUE(FileExists(scoreFile)) << scoreFile;
    // Both managers are released after they save.
    EXPECT_FALSE(app->GetHighScoreManager());
    EXPECT_FALSE(app->GetPlayerManager());
}

// A config script that raises an error, does not parse, or clears the ovx table still lets the
// program start, run its frame and end normally.
TEST_F(AppFixture, AFailingConfigScriptStopsNothing)
{
    for (const char* script : {"error('boom')", "this is no Lua", "ovx = nil"}) {
        Renew();
        // Each case overwrites script/config.lua in a fresh base folder.
        WriteFile("script/config.lua", script);
        std::vector<std::string> commands = WindowedCommands("Config");
        commands.push_back("<Node name=\"basicproperties\"/>");
        WriteManifest(commands);
        auto app = MakeApplication();
        app->steps = {[] {}};
        EXPECT_EQ(app->Run(), Application::kExitNormal) << script;
    }
}

TEST_F(AppFixture, RunsFramesUntilQuitAndShutsDownInOrder)
{
    WriteFile("properties/texts.xml", "<texts><String id=\"GAME_TITLE\">Test Title</String></texts>");
    std::vector<std::string> commands = {
        "<Node name=\"basicproperties\"/>",
        "<Node name=\"datamanager\"><Vector id=\"files\"><Node file=\"properties/texts.xml\"/></Vector></Node>",
    };
    for (const std::string& c : WindowedCommands("RunAndQuit"))
        commands.push_back(c);
    WriteManifest(commands);
    auto app = MakeApplication();
    std::string title;
    std::vector<int> animationFrames;
    // Reads the animation tree's frame count; two successive frames must give 1 then 2.
    auto animationFrame = [&] { animationFrames.push_back(app->GetAnimTree()->GetFrameCount()); };
    app->steps = {[&] {
                      // The title is read in the first frame, once the window exists and has taken
                      // GAME_TITLE from the text table.
                      title = SDL_GetWindowTitle(app->GetGameWindow()->GetSDLWindow());
                      animationFrame();
                  },
                  animationFrame};
    app->onStarted = [](TestApplication& a) {
        EXPECT_EQ(a.GetLuaState()->DoString("return ovx.getString('GAME_TITLE')").ToString(), "Test Title");
        // The settings are reachable from Lua as ovx.settings.
        EXPECT_TRUE(a.GetLuaState()->DoString("return ovx.settings.fullscreen ~= nil").ToBool());
    };
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_EQ(title, "Test Title");
    EXPECT_EQ(animationFrames, (std::vector<int>{1, 2})) << "the tick task steps the animation tree every frame";
    EXPECT_EQ(app->frameSteps->frames, 3) << "the quit asked for in the third frame ends the loop";
    // Command phases are dropped so that only the fixed life-cycle order is compared.
    std::vector<std::string> order;
    for (const std::string& phase : phases)
        if (phase.rfind("command ", 0) != 0)
            order.push_back(phase);
    EXPECT_EQ(order, (std::vector<std::string>{"CreateObjectFactory", "FindDataFolder", "RunManifestCommands",
                                               "SetupTasks", "OnStarted", "MainLoop", "Shutdown", "ReleaseAll"}));
    // The clean shutdown stores shutdowncorrect as true for this game id.
    EXPECT_EQ(StoredSetting("RunAndQuit", "shutdowncorrect"), "boolean:true");
    // Every service is released after the run.
    EXPECT_FALSE(app->GetGameWindow());
    EXPECT_FALSE(app->GetLuaState());
    EXPECT_FALSE(app->GetSettings());
    EXPECT_FALSE(app->GetInputHandler());
    EXPECT_FALSE(app->GetGameTree());
    EXPECT_TRUE(boxes.empty()) << boxes[0].first;
}

// A frame clock given before the start paces the manifest's task manager:
// each frame is one period of its time, however long the frame really took.
TEST_F(AppFixture, AFrameClockGivenBeforeTheStartPacesTheFrames)
{
    WriteManifest(WindowedCommands("SteppedFrames"));
    auto app = MakeApplication();
    auto clock = std::make_shared<test::SteppedClock>();
    // Given before Run, the clock reaches the task manager that the manifest creates.
    app->SetFrameClock(clock);
    std::vector<int64_t> times;
    auto record = [&] { times.push_back(app->GetTaskManager()->GetCurrentTime()); };
    // The 30 ms sleep in the second step would show as a longer gap on a real clock; on the
    // stepped clock every gap stays one period.
    app->steps = {record, [&] {
                      record();
                      Platform::SleepMilliseconds(30);
                  },
                  record, record};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    ASSERT_EQ(times.size(), 4u);
    // 10 per frame matches max_fps="100" in WindowedCommands: 1000 / 100 = 10.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 10) << "frame " << i;
}

// Each way of closing (the window's close event, SIGTERM, SIGINT) is sent in the second frame. The
// loop must end before the third step, and the clean shutdown must store shutdowncorrect as true.
TEST_F(AppFixture, EveryWayOfClosingEndsCleanlyWithTheSettingsSaved)
{
    struct Case {
        const char* how;
        std::function<void(TestApplication&)> close;
    };
    const Case cases[] = {
        {"the window's close button",
         [](TestApplication& a) {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_CLOSE;
             e.window.windowID = SDL_GetWindowID(a.GetGameWindow()->GetSDLWindow());
             SDL_PushEvent(&e);
         }},
        {"SIGTERM", [](TestApplication&) { raise(SIGTERM); }},
        {"SIGINT", [](TestApplication&) { raise(SIGINT); }},
    };
    int run = 0;
    for (const Case& c : cases) {
        Renew();
        // A distinct game id per case keeps each case's stored settings apart.
        const std::string gameId = "Closing" + std::to_string(++run);
        WriteManifest(WindowedCommands(gameId));
        auto app = MakeApplication();
        // The steps live inside the application they act on, so they capture a plain pointer to
        // it.
        TestApplication* raw = app.get();
        app->steps = {[] {}, [&c, raw] { c.close(*raw); }, [] { ADD_FAILURE() << "ran on after the close"; }};
        EXPECT_EQ(app->Run(), Application::kExitNormal) << c.how;
        // frames is 2: the close sent in the second frame ends the loop before FrameSteps runs a
        // third time.
        EXPECT_EQ(app->frameSteps->frames, 2) << c.how;
        EXPECT_EQ(StoredSetting(gameId, "shutdowncorrect"), "boolean:true") << c.how;
    }
}

namespace {
// Cancels close requests while it is told to.
class CloseVeto : public iMessageListener {
public:
    // Counts each close request and, when the message carries a CancelMessage, sets its cancelled
    // flag from veto. Other message ids are ignored.
    void OnMessage(const Message& message) override
    {
        if (message.id != kMsgCloseRequested)
            return;
        ++requests;
        if (auto* cancel = message.PayloadAs<CancelMessage>())
            cancel->cancelled = veto;
    }
    // While true, every close request is cancelled.
    bool veto = true;
    int requests = 0;
};
} // namespace

TEST_F(AppFixture, AVetoedCloseRequestKeepsTheProgramRunning)
{
    WriteManifest(WindowedCommands("Veto"));
    auto app = MakeApplication();
    auto veto = std::make_shared<CloseVeto>();
    // The listener is added once every service exists, before the first frame sends the close
    // event.
    app->onStarted = [&](TestApplication& a) { a.GetMessageSender()->AddListener(veto); };
    auto quit = [&app] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(app->GetGameWindow()->GetSDLWindow());
        SDL_PushEvent(&e);
    };
    bool runningAfterVeto = false;
    // Second frame: the program must still be running after the vetoed close, and the veto is
    // lifted. The quit that FrameSteps pushes in the third frame then becomes the second close
    // request.
    app->steps = {quit, [&] {
                      runningAfterVeto = app->IsRunning();
                      veto->veto = false;
                  }};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_TRUE(runningAfterVeto);
    EXPECT_EQ(veto->requests, 2) << "the vetoed request, then the one that ends the program";
    // Three frames: the two steps, then the one whose quit, no longer vetoed, ends the loop.
    EXPECT_EQ(app->frameSteps->frames, 3);
}

// While the commands after the window run, the window's cursor is the busy arrow; by OnStarted it
// is the plain arrow again.
TEST_F(AppFixture, TheBusyCursorShowsWhileTheCommandsAfterTheWindowRun)
{
    std::vector<std::string> commands = WindowedCommands("Busy");
    commands.push_back("<Node name=\"cheatmanager\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    int during = -1;
    int after = -1;
    app->onCommand = [&](TestApplication& a, const std::string& name) {
        // cheatmanager comes after gamewindow, so the window exists while it runs.
        if (name == "cheatmanager")
            during = a.GetGameWindow()->ComputeCursorId();
    };
    app->onStarted = [&](TestApplication& a) { after = a.GetGameWindow()->ComputeCursorId(); };
    app->steps = {[] {}};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_EQ(during, kCursorBusyArrow);
    EXPECT_EQ(after, kCursorArrow);
}

TEST_F(AppFixture, CommandsInAnOddOrderDoNotCrash)
{
    // Services passed on before they exist arrive empty; commands run twice
    // replace what the first run made.
    WriteManifest({
        "<Node name=\"cheatmanager\"/>",
        "<Node name=\"settingsmanager\"/>",
        "<Node name=\"inputhandler\"/>",
        "<Node name=\"gametree\"/>",
        "<Node name=\"animtree\"/>",
        "<Node name=\"taskmanager\"/>",
        "<Node name=\"gamewindow\" width=\"320\" height=\"240\"/>",
        "<Node name=\"gamewindow\" width=\"300\" height=\"200\"/>",
        "<Node name=\"lua\"/>",
        "<Node name=\"lua\"/>",
        "<Node name=\"settingsmanager\"/>",
        "<Node name=\"inputhandler\"/>",
        "<Node name=\"cheatmanager\"/>",
        "<Node name=\"cheatmanager\"/>",
        "<Node name=\"renderer\" win_opengl=\"true\"/>",
        "<Node name=\"renderer\" win_opengl=\"true\"/>",
        "<Node name=\"resourcemanager\"/>",
        "<Node name=\"random\"/>",
        "<Node name=\"random\"/>",
    });
    auto app = MakeApplication();
    app->steps = {[] {}, [] {}};
    const int status = app->Run();
    // Without OpenGL the renderer command fails with this caption, and the test has nothing left
    // to check.
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    // The first cheatmanager runs before inputhandler and the first settingsmanager before lua, so
    // each logs what it lacks instead of failing.
    EXPECT_TRUE(Logged("\"cheatmanager\" needs the input handler"));
    EXPECT_TRUE(Logged("\"settingsmanager\" needs the Lua state"));
    EXPECT_EQ(status, Application::kExitNormal);
}

// A renderer command before the window fails start-up with one box whose text carries a bracketed
// detail, and no command after the renderer runs.
TEST_F(AppFixture, ARendererWithoutAWindowFailsStartUp)
{
    WriteManifest({"<Node name=\"taskmanager\"/>", "<Node name=\"renderer\" win_opengl=\"true\"/>",
                   "<Node name=\"gamewindow\" width=\"320\" height=\"240\"/>"});
    auto app = MakeApplication();
    EXPECT_EQ(app->Run(), Application::kExitStartupFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Graphics initialization failed");
    EXPECT_NE(boxes[0].first.find(" ["), std::string::npos) << boxes[0].first;
    EXPECT_EQ(Commands().back(), "renderer") << "no command after the failure";
}

// Where no display can be opened SDL falls back to a driver without a
// screen; the game must not then run unseen. No display is named here,
// whatever the caller's environment names.
TEST_F(AppFixture, AScreenlessVideoDriverServesOnlyWhenAskedForByName)
{
    // DISPLAY and WAYLAND_DISPLAY are removed for the test's duration, so SDL finds no display.
    const test::ScopedEnv noDisplay("DISPLAY", nullptr), noWayland("WAYLAND_DISPLAY", nullptr);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::string driver = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO); // the windows keep it started
    // Where SDL still starts a screen driver, the cases cannot be tried.
    if (driver != "offscreen" && driver != "dummy")
        GTEST_SKIP() << "runs on a screen";
    struct Case {
        const char* requested; // null: unset
        int status;
    };
    // The screenless driver is accepted only when SDL_VIDEODRIVER lists offscreen or dummy, in any
    // letter case and anywhere in a comma list. Unset, or a list of screen drivers only, fails.
    const Case cases[] = {
        {nullptr, Application::kExitStartupFailed},
        {"x11", Application::kExitStartupFailed},
        {"x11,wayland", Application::kExitStartupFailed},
        {"x11,OFFSCREEN,dummy", Application::kExitNormal},
        {driver.c_str(), Application::kExitNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested ? c.requested : "unset");
        const test::ScopedEnv requested("SDL_VIDEODRIVER", c.requested);
        WriteManifest(WindowedCommands("Unseen"));
        // Cleared per case, so each case's checks see only the boxes, log lines and phases of its
        // own run.
        boxes.clear();
        log.clear();
        phases.clear();
        auto app = MakeApplication();
        app->steps = {[] {}};
        EXPECT_EQ(app->Run(), c.status);
        if (c.status == Application::kExitStartupFailed) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].first, "The game window could not be created.");
            EXPECT_TRUE(Logged("No display could be opened"));
            // The failure is met in the gamewindow command, and nothing runs after it.
            EXPECT_EQ(Commands().back(), "gamewindow") << "no command after the failure";
        }
    }
}

// A named display that refuses at first is tried again, a few times over
// about two seconds; one that never opens is named in the log with the
// driver tried and SDL's reason, and is neither waited for nor reported
// again.
TEST_F(AppFixture, ADisplayThatRefusesIsTriedAgainAndNamedWhenItNeverOpens)
{
    // DISPLAY is set to a name that the hooks below answer for; the caller's value is put back at
    // the end.
    const char* given = std::getenv("DISPLAY");
    const std::string savedDisplay = given ? given : "";
    setenv("DISPLAY", ":77", 1);
    struct Case {
        int refusals;
        int status;
        size_t waits;
    };
    // No refusals opens at once. Two refusals are waited out with two 500 ms waits. A display that
    // always refuses is given up after four waits, 4 × 500 ms = 2000 ms.
    const Case cases[] = {
        {0, Application::kExitNormal, 0},
        {2, Application::kExitNormal, 2},
        {1000, Application::kExitStartupFailed, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        int refusals = c.refusals;
        std::vector<uint32_t> waits;
        // The hooks replace SDL's video start and the wait between tries. The start fails through
        // SDL_SetError, which returns -1, while refusals last, and each wait is recorded instead
        // of slept.
        const Platform::DisplayVideoHooks saved = Platform::SetDisplayVideoHooks(
            {[&] {
                 if (refusals-- > 0)
                     return SDL_SetError("connection to the display refused");
                 return SDL_InitSubSystem(SDL_INIT_VIDEO);
             },
             [&](uint32_t ms) { waits.push_back(ms); }});
        WriteManifest(WindowedCommands("Refused"));
        boxes.clear();
        log.clear();
        auto app = MakeApplication();
        app->steps = {[] {}};
        EXPECT_EQ(app->Run(), c.status);
        EXPECT_EQ(waits, std::vector<uint32_t>(c.waits, 500u));
        if (c.status == Application::kExitStartupFailed) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].first, "The game window could not be created.");
            // The log line names the driver in SDL_VIDEODRIVER, so it is read to build the
            // expected text.
            const std::string driver = std::getenv("SDL_VIDEODRIVER");
            EXPECT_TRUE(Logged("No display could be opened (DISPLAY \":77\", WAYLAND_DISPLAY"));
            EXPECT_TRUE(Logged("video driver \"" + driver + "\": connection to the display refused)"));
            log.clear();
            // A second application in the same process meets the same refusing display. It fails
            // again, but with no new waits and no new log line.
            EXPECT_EQ(MakeApplication()->Run(), c.status);
            EXPECT_EQ(waits.size(), c.waits) << "the same display is not waited for twice";
            EXPECT_FALSE(Logged("No display could be opened")) << "nor reported twice";
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // SDL's own video start and wait are restored before the next case.
        Platform::SetDisplayVideoHooks(saved);
    }
    if (given)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// With no text table, the window gets a built-in default title.
TEST_F(AppFixture, TheWindowTitleDefaultsWithoutATextTable)
{
    WriteManifest(WindowedCommands("NoTitle"));
    auto app = MakeApplication();
    std::string title;
    app->steps = {[&] { title = SDL_GetWindowTitle(app->GetGameWindow()->GetSDLWindow()); }};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_EQ(title, "Vellumark Application");
}

// A second start ends before the main loop without a message box.
TEST_F(AppFixture, ASecondInstanceEndsWithoutAMessage)
{
    WriteManifest({"<Node name=\"application\" gameid=\"Only One\"/>", "<Node name=\"checkinstance\"/>",
                   "<Node name=\"taskmanager\"/>"});
    std::vector<std::string> secondPhases;
    int secondStatus = -1;
    auto first = MakeApplication();
    // The second instance starts inside the first one's OnStarted, while the first still holds the
    // instance lock.
    first->onStarted = [&](TestApplication&) {
        TestApplication second(secondPhases);
        second.SetBaseFolder(base);
        secondStatus = second.Run();
    };
    first->Run();
    EXPECT_EQ(secondStatus, Application::kExitStartupFailed);
    std::vector<std::string> secondCommands;
    for (const std::string& phase : secondPhases)
        if (phase.rfind("command ", 0) == 0)
            secondCommands.push_back(phase);
    // The second run stops at checkinstance, right after application gave it the game id, and
    // shows no box.
    EXPECT_EQ(secondCommands, (std::vector<std::string>{"command application", "command checkinstance"}));
    EXPECT_TRUE(boxes.empty());

    // The lock goes with the first instance.
    first.reset();
    // Cleared so that Commands reports only the third run.
    phases.clear();
    auto third = MakeApplication();
    // The first application is destroyed and its lock released, so the third run gets past
    // checkinstance to taskmanager.
    third->Run();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"application", "checkinstance", "taskmanager"}));
}

// A copy that runs on the same profile with a runtime folder of its own (another
// login, another machine) cannot be brought to the front: a second start says
// so and ends.
TEST_F(AppFixture, ASecondInstanceOnTheSameProfileSaysWhyAndEnds)
{
    WriteManifest({"<Node name=\"application\" gameid=\"Shared Profile\"/>", "<Node name=\"checkinstance\"/>",
                   "<Node name=\"taskmanager\"/>"});
    // A runtime folder of the second instance's own, given as XDG_RUNTIME_DIR, so the two
    // instances share only the profile folder.
    const std::string otherRuntime = base + "/other-runtime";
    CreateDirectories(otherRuntime);
    // Owner-only permissions (0700) on the runtime folder.
    chmod(otherRuntime.c_str(), 0700);
    std::vector<std::string> secondPhases;
    int secondStatus = -1;
    auto first = MakeApplication();
    first->onStarted = [&](TestApplication&) {
        test::ScopedEnv otherLogin("XDG_RUNTIME_DIR", otherRuntime.c_str());
        TestApplication second(secondPhases);
        second.SetBaseFolder(base);
        secondStatus = second.Run();
    };
    first->Run();
    EXPECT_EQ(secondStatus, Application::kExitStartupFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first,
              "The game is already running on this profile, in another session or on another computer.");
    // Counts log lines that begin with the fixed phrase and name this game's profile folder;
    // exactly one must.
    size_t said = 0;
    for (const std::string& line : log)
        said += line.find("Application: another instance runs on the profile folder ") == 0 &&
                line.find("/Vellumark/Games/Shared Profile") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

namespace {
// The holder child's SIGUSR1 handler. Exit status 42 tells the parent that the front request
// arrived; _exit may be called from a signal handler.
void ExitOnFrontRequest(int)
{
    _exit(42);
}
} // namespace

TEST_F(AppFixture, ASecondStartAsksTheRunningInstanceToComeToTheFront)
{
    // The lock file that a running instance with game id "Front" would hold.
    const std::string lockFile = InstanceLock::LockFilePath("Front");
    // The child writes to this pipe once it holds the lock and has written its pid, and the parent
    // waits on it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The running instance, as far as the lock file goes.
        signal(SIGUSR1, &ExitOnFrontRequest);
        alarm(10); // never waits forever
        // Opens and locks the file exclusively, as a running instance would.
        const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        // The pid is written in decimal by hand. The digits come out lowest first and are written
        // in reverse, so pid 1234 fills the buffer with 4, 3, 2, 1 and writes "1234".
        char pid[16];
        int length = 0;
        for (pid_t p = getpid(); p > 0; p /= 10)
            pid[length++] = static_cast<char>('0' + p % 10);
        for (int i = 0; i < length; ++i)
            if (write(fd, &pid[length - 1 - i], 1) != 1)
                _exit(1);
        if (write(ready[1], "x", 1) != 1)
            _exit(1);
        // Waits for the signal; exit status 2 means the wait ended some other way.
        pause();
        _exit(2);
    }
    char byte = 0;
    // Blocks until the child holds the lock, so the second start cannot win the lock first.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    WriteManifest({"<Node name=\"application\" gameid=\"Front\"/>", "<Node name=\"checkinstance\"/>",
                   "<Node name=\"taskmanager\"/>"});
    auto second = MakeApplication();
    EXPECT_EQ(second->Run(), Application::kExitStartupFailed);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"application", "checkinstance"}));
    int status = 0;
    // Status 42 only comes from the SIGUSR1 handler, so the second start signalled the pid written
    // in the lock file.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "the holder was asked to come to the front";
    close(ready[0]);
    close(ready[1]);
}

// A SIGUSR1 to a program that ran checkinstance restores its minimized window by the next frame.
TEST_F(AppFixture, AFrontRequestRestoresTheWindow)
{
    std::vector<std::string> commands = WindowedCommands("Restore");
    // checkinstance goes second, right after application.
    commands.insert(commands.begin() + 1, "<Node name=\"checkinstance\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    TestApplication* raw = app.get();
    bool minimized = true;
    app->steps = {[raw] {
                      raw->GetGameWindow()->SetMinimized(true);
                      raise(SIGUSR1); // as a second start does
                  },
                  [&] { minimized = raw->GetGameWindow()->IsMinimized(); }};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    EXPECT_FALSE(minimized);
}

TEST_F(AppFixture, SettingsLastAcrossRunsAndAnUncleanEndStartsWindowed)
{
    WriteManifest(WindowedCommands("Kept"));

    // First run: a script changes a setting; the clean end saves it.
    auto first = MakeApplication();
    first->onStarted = [](TestApplication& a) { a.GetLuaState()->DoString("ovx.settings.musicvolume = 0.25"); };
    first->steps = {[] {}};
    EXPECT_EQ(first->Run(), Application::kExitNormal);
    first.reset();
    // Values are stored with their type, so 0.25 reads back as "number:0.250000".
    EXPECT_EQ(StoredSetting("Kept", "musicvolume"), "number:0.250000");
    EXPECT_EQ(StoredSetting("Kept", "shutdowncorrect"), "boolean:true");

    // Second run reads it, then ends without its shut-down, as a crash would.
    auto second = MakeApplication();
    float music = 0;
    second->onStarted = [&](TestApplication& a) {
        music = a.GetSettings()->GetMusicVolume();
        // Saved at once, because skipShutdown leaves no save at the end.
        a.GetSettings()->SetFullscreen(true);
        a.GetSettings()->Save();
    };
    second->steps = {[] {}};
    second->skipShutdown = true;
    second->Run();
    second.reset();
    EXPECT_FLOAT_EQ(music, 0.25f);
    // Without the shutdown, shutdowncorrect stays false, which marks the run as unclean.
    EXPECT_EQ(StoredSetting("Kept", "shutdowncorrect"), "boolean:false");
    EXPECT_EQ(StoredSetting("Kept", "fullscreen"), "boolean:true");

    // Third run: windowed, although the stored mode is full screen.
    auto third = MakeApplication();
    bool fullscreen = true;
    // Either the application's flag or the window's would show full screen; both must be off.
    third->onStarted = [&](TestApplication& a) { fullscreen = a.IsFullscreen() || a.GetGameWindow()->IsFullscreen(); };
    third->steps = {[] {}};
    EXPECT_EQ(third->Run(), Application::kExitNormal);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(StoredSetting("Kept", "shutdowncorrect"), "boolean:true");
}

// The repository's demo data runs with the demo room attached. Two looks, two frames apart, show
// the room built and the firefly moving.
TEST_F(AppFixture, TheDemoDataStartsAndEndsCleanly)
{
    auto app = MakeDemoApplication();
    AttachDemoRoom(*app);
    std::string title;
    std::vector<std::string> room;
    // Gives room_left's frame count and the firefly's x,y as one string, with -1 or an empty part
    // for a node that is missing.
    auto look = [&] {
        room.push_back(app->GetLuaState()
                           ->DoString("local f = gameTree:child('firefly') local r = gameTree:child('room_left') "
                                      "return (r and r:frameCount() or -1) .. ' ' .. (f and f:x() .. ',' .. f:y() or '')")
                           .ToString());
    };
    // Steps: read the title, look, let a frame pass, look again.
    app->steps = {[&] { title = SDL_GetWindowTitle(app->GetGameWindow()->GetSDLWindow()); }, look, [] {}, look};
    const int status = app->Run();
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_EQ(title, "Tarnwood");
    ASSERT_EQ(room.size(), 2u);
    // A frame count of 1 at the first look.
    EXPECT_EQ(room[0].substr(0, 2), "1 ") << "the room is built, its pictures loaded";
    EXPECT_NE(room[0], room[1]) << "the firefly moves";
    EXPECT_TRUE(boxes.empty()) << boxes[0].first;
    EXPECT_EQ(StoredSetting("Tarnwood", "shutdowncorrect"), "boolean:true");
}

// With no manifest run there is no Lua state, so globals read as nil, writes to them are dropped
// and GetText returns the fallback.
TEST_F(AppFixture, LuaGlobalsWithoutALuaStateReadAsNil)
{
    auto app = MakeApplication();
    EXPECT_TRUE(app->LuaGlobal("ovx").IsNil());
    app->LuaGlobal("ovx").SetBool(true); // nothing to write to, and no crash
    EXPECT_EQ(app->GetText("GAME_TITLE", "fallback"), "fallback");
}

TEST_F(AppFixture, TheWindowIsMadeWithTheRenderersPixelFormat)
{
    // The pixel format is chosen when the window is made, so the renderer's
    // attributes must be in place by then; SDL's defaults have no alpha.
    SDL_GL_ResetAttributes();
    std::vector<std::string> commands = WindowedCommands("Pixels");
    commands.push_back("<Node name=\"imagemanager\"/>");
    commands.push_back("<Node name=\"renderer\" win_opengl=\"true\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    int alpha = -1;
    // Read in the first frame, after the window and the renderer are set up.
    app->steps = {[&] { SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha); }};
    const int status = app->Run();
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    // 8 alpha bits: the renderer's attributes, not SDL's defaults, were in effect when the window
    // was made.
    EXPECT_EQ(alpha, 8);
}

// The key of enciphered files is the program's own: a key that the user's
// or the machine's settings name changes nothing.
TEST_F(AppFixture, NoSettingChoosesTheCipherKey)
{
    // Enciphers a fixed text with whatever key is in effect, so two results compare the keys.
    auto enciphered = [] {
        std::string text = "a saved game";
        CipherBuffer(&text[0], text.size());
        return text;
    };
    // The enciphered text before any application runs.
    const std::string before = enciphered();
    // A key stored in the user's settings for this game id.
    WriteSettingsValues("Software\\Vellumark\\Games\\Ciphered", {{"cipherkey", "string:hand-set key"}});
    WriteFile("machine/Vellumark/Games/Ciphered/settings.cfg", "cipherkey=string:machine key\n");
    // A machine settings file naming another key, in a folder that XDG_CONFIG_DIRS is pointed at.
    setenv("XDG_CONFIG_DIRS", (base + "/machine").c_str(), 1);
    WriteManifest(WindowedCommands("Ciphered"));
    auto app = MakeApplication();
    std::string during;
    app->steps = {[&] { during = enciphered(); }};
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    // Removed right after the run so that later tests do not read the machine folder.
    unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(during, before);
    // The run leaves the user's stored key as it was.
    EXPECT_EQ(StoredSetting("Ciphered", "cipherkey"), "string:hand-set key") << "kept as it was";
}
