// The demo story played from the splash to its end by the real program on the
// committed data: a driver task that acts only through input pushed into
// SDL's queue, one step of the walkthrough after another.
#include "dialogs/DialogCredits.h"
#include "dialogs/DialogHint.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/StringUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/TaskManager.h"
#include "engine/gui/Button.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelLetters.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/render/LibavVideo.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/script/HighScore.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "game/Game.h"
#include "game/GameMessage.h"
#include "game/GameServices.h"
#include "game/Goal.h"
#include "game/HintFirefly.h"
#include "game/Inventory.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/ObjectLocationData.h"
#include "game/ShoppingList.h"
#include "game/TarnwoodPlayer.h"
#include "game/TarnwoodObject.h"
#include "scenes/SceneGame.h"
#include "scenes/SteppedGame.h"
#include "scenes/TarnwoodMain.h"
#include "support/CollidingLua.h"
#include "support/PixelCompare.h"
#include "support/TestFiles.h"
#include "support/Tripwires.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Ov2;

namespace {

// The new player's name, with a letter beyond ASCII, as typed and as the
// new-player dialog keeps it (upper case).
const char* const kPlayerName = "Zo\xC3\xAB";
// Checked after the run against the name in the player list: the form the dialog stored, not the
// form typed.
const char* const kStoredName = "ZO\xC3\x8B";

// Where the runs' pictures go: the test's build folder, whatever folder the
// test was started in.
const char* const kPictureFolder = OV_TEST_OUTPUT_DIR;

// Where and what the driver looks at; it never changes the game itself.
struct Look {
    TarnwoodMain& game;

    // Null while a transition runs or another scene is queued, so no step reads or clicks a scene
    // that is about to be replaced.
    Scene* Current() const
    {
        const auto& scenes = game.GetSceneManager();
        return scenes && !scenes->GetTransition() && !scenes->GetNextScene() ? scenes->GetCurrentScene() : nullptr;
    }
    bool InScene(const char* name) const
    {
        Scene* scene = Current();
        return scene && scene->GetName() == name;
    }
    // SceneGame's instance, returned only once the game scene is the settled current scene.
    SceneGame* InGame() const { return InScene("SCENE_GAME") ? SceneGame::GetInstance() : nullptr; }
    // An open dialog of that name, shown in full: it takes input.
    Dialog* OpenDialog(const char* name) const
    {
        Scene* scene = Current();
        Dialog* dialog = scene ? scene->FindDialog(name) : nullptr;
        auto* faded = dynamic_cast<DialogTarnwood*>(dialog);
        return dialog && !dialog->IsObsolete() && dialog->IsVisible() && dialog->IsSelfInputActive() &&
                       dialog->IsChildrenInputActive() && !(faded && faded->m_CurrentFade)
                   ? dialog
                   : nullptr;
    }
    // False when no scene is settled, so a scene switch never counts as free of dialogs; null and
    // obsolete dialogs are skipped.
    bool NoDialogs() const
    {
        Scene* scene = Current();
        if (!scene)
            return false;
        for (const auto& dialog : scene->GetDialogs())
            if (dialog && !dialog->IsObsolete())
                return false;
        return true;
    }
    // The node and every node above it are visible: it is drawn.
    static bool Shown(GameNode* node)
    {
        // Walks the parent chain to the root; a null node gives false.
        for (GameNode* up = node; up; up = up->GetParent())
            if (!up->IsVisible())
                return false;
        return node != nullptr;
    }
    // The middle of the global bounding box: left 100, right 140, top 20, bottom 60 gives (120,
    // 40), the point the driver's clicks aim at.
    static PointF Centre(GameNode* node)
    {
        const BoxF box = node->GetGlobalBoundingRect();
        return PointF((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
    // A null root gives null, so lookups chain through a dialog or scene that is not there.
    GameNode* Named(GameNode* root, const char* name) const { return root ? root->FindChild(name, true) : nullptr; }
    Level* GetLevel() const { return Game::GetCurrentLevel(); }
    TarnwoodObject* Object(const char* name) const
    {
        Level* level = GetLevel();
        return level ? level->GetObject(name) : nullptr;
    }
    Layout* GetLayout(const char* name) const
    {
        Level* level = GetLevel();
        return level ? level->GetLayout(name) : nullptr;
    }
    // The object's place in the window: the middle of its layout record's
    // size, from where its layout put it.
    PointF Place(TarnwoodObject* object) const
    {
        // The object must exist. A record 100 wide and 40 high gives the local point (50, 20),
        // turned into window coordinates.
        const auto& record = object->GetLayoutData();
        return object->LocalToGlobal(record->width / 2.0f, record->height / 2.0f);
    }
    // -1 stands for no level or no such object.
    int State(const char* name) const
    {
        TarnwoodObject* object = Object(name);
        return object ? object->GetState() : -1;
    }
    // The level takes clicks: the game runs, nothing blocks a layout.
    bool Calm() const
    {
        SceneGame* scene = InGame();
        Level* level = GetLevel();
        Layout* top = Layout::GetTopLayout();
        return scene && level && !scene->IsPaused() && NoDialogs() && SceneGame::GetCutsceneName().empty() &&
               top && top->GetBlockingAnimationCount() == 0 && !top->IsScrolling() &&
               top->GetLayoutState() == Layout::ACTIVE;
    }
};

// One step of the walkthrough: when ready (checked each frame once the
// earlier input is delivered), it acts once.
struct Step {
    std::string name;
    // Asked once per frame while the step is current and no input is waiting. act may be null for
    // steps that only wait.
    std::function<bool()> ready;
    std::function<void()> act;
};

// The per-frame driver: delivers queued input one batch per frame and runs
// the steps in order; a step that is not ready within its budget fails the
// run, which then ends. The budget counts frames and real time both: films
// play by the frames' clock, but sounds and loading keep real time while the
// frames come as fast as they are drawn.
class Driver : public iTask {
public:
    Driver(TarnwoodMain& game, int budget) : m_Game(game), m_Budget(budget) {}

    // A frame either pushes one queued batch into SDL's queue and returns, or looks at the current
    // step. So a step is tested only after all input from the steps before it is delivered. A
    // ready step writes its picture, acts once, and restarts both wait counters.
    void Update(int) override
    {
        ++frames;
        // Empty batches from Pause still take their frame and push nothing.
        if (!m_Batches.empty()) {
            for (SDL_Event& event : m_Batches.front())
                SDL_PushEvent(&event);
            m_Batches.pop_front();
            return;
        }
        // After a failure or after the last step, the driver only counts frames.
        if (!failed.empty() || next >= steps.size())
            return;
        Step& step = steps[next];
        if (step.ready()) {
            WriteStepFrame(step.name);
            if (step.act)
                step.act();
            ++next;
            m_Waited = 0;
            m_WaitStartMs = Platform::GetMilliseconds();
        } else if (++m_Waited > m_Budget && Platform::GetMilliseconds() - m_WaitStartMs > kRealTimeBudgetMs) {
            failed = step.name;
            // The last frame goes to framePath before Stop ends the run, so the state at the
            // failure can be seen.
            WriteFrame(framePath);
            m_Game.Stop();
        }
    }

    // Input for the coming frames: each batch in a frame of its own.
    void Queue(std::vector<SDL_Event> batch) { m_Batches.push_back(std::move(batch)); }
    // Each empty batch holds back the next step's check by one frame.
    void Pause(int frameCount)
    {
        for (int i = 0; i < frameCount; ++i)
            m_Batches.emplace_back();
    }

    // Every synthetic event carries the game window's id.
    Uint32 WindowId() const { return SDL_GetWindowID(m_Game.GetGameWindow()->GetSDLWindow()); }

    // Coordinates are truncated to whole pixels. leftHeld sets the left button in the motion's
    // state, as during a drag.
    SDL_Event Motion(PointF p, bool leftHeld = false) const
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = static_cast<int>(p.x);
        e.motion.y = static_cast<int>(p.y);
        e.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
        return e;
    }
    // Each press or release reports a single click.
    SDL_Event Button(PointF p, bool down, Uint8 button = SDL_BUTTON_LEFT) const
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(p.x);
        e.button.y = static_cast<int>(p.y);
        return e;
    }
    // The scancode is taken from the keycode, so the two fields agree.
    SDL_Event Key(SDL_Keycode key, bool down) const
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        return e;
    }
    // SDL_strlcpy cuts the text to the event's fixed buffer and always ends it with a terminator.
    SDL_Event Text(const char* text) const
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId();
        SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
        return e;
    }
    SDL_Event Window(Uint8 what) const
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = what;
        return e;
    }
    SDL_Event Focus(bool gained) const
    {
        return Window(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
    }

    // The pointer goes there, then presses and releases, a frame apart.
    void Click(PointF p, Uint8 button = SDL_BUTTON_LEFT)
    {
        // Three batches, so a click takes three frames before the next step is checked; Press
        // likewise takes two.
        Queue({Motion(p)});
        Queue({Button(p, true, button)});
        Queue({Button(p, false, button)});
    }
    void Press(SDL_Keycode key)
    {
        Queue({Key(key, true)});
        Queue({Key(key, false)});
    }

    // Run in order. next is the index of the first step not yet acted, equal to steps.size() once
    // all have run.
    std::vector<Step> steps;
    size_t next = 0;
    // The name of the step that ran out of time; empty while none has.
    std::string failed;
    // Counts every Update, whether it delivers input, is an empty pause frame or checks a step.
    int frames = 0;
    std::string framePath;
    // Where each step's first ready frame goes, numbered in step order.
    std::string stepFolder;

private:
    // Reads a fixed 1024 by 768 area from the OpenGL renderer; with another renderer or an empty
    // path, nothing is written.
    void WriteFrame(const std::string& path)
    {
        auto* gl = dynamic_cast<RendererOpenGL*>(m_Game.GetRenderer().get());
        if (!gl || path.empty())
            return;
        const int width = 1024, height = 768;
        test::WritePng(path, gl->ReadScreenPixels(0, 0, width, height), width, height);
    }

    // With no step folder, no pictures are written. The number is next + 1 padded to three digits,
    // and every byte of the name that is not a letter or digit becomes '-': index 4 named "scroll
    // right" gives "005-scroll-right.png".
    void WriteStepFrame(const std::string& name)
    {
        if (stepFolder.empty())
            return;
        std::string file = std::to_string(next + 1);
        file.insert(0, file.size() < 3 ? 3 - file.size() : 0, '0');
        file += '-';
        for (char c : name)
            file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        WriteFrame(stepFolder + "/" + file + ".png");
    }

    TarnwoodMain& m_Game;
    int m_Budget;
    std::deque<std::vector<SDL_Event>> m_Batches;
    int m_Waited = 0;
    // Starts at construction, so the first step's minute counts from when the driver is made.
    uint64_t m_WaitStartMs = Platform::GetMilliseconds();
    static constexpr uint64_t kRealTimeBudgetMs = 60000;
};

// The game as the program runs it, on a stepped clock, with the driver added
// after its start.
class DrivenGame : public ClockedGame {
public:
    using ClockedGame::ClockedGame;

    // The base class's start runs first, then onStarted, which adds the driver task, so the
    // driver's first frame comes after the game has started.
    void OnStarted() override
    {
        ClockedGame::OnStarted();
        if (onStarted)
            onStarted(*this);
    }

    // May be empty; starting then adds nothing.
    std::function<void(DrivenGame&)> onStarted;
};

// Lines of script errors, unknown classes, missing texts and resources that
// failed to load.
bool LogLineIsFault(const std::string& line)
{
    // A line counts when it contains any of these texts anywhere; the match is case-sensitive.
    for (const char* fault : {"LuaState error", "LuaState alert", "LuaState panic", "Lua error", "Type not found",
                              "WARNING: missing text", "failed to load", "Resource section not found"})
        if (line.find(fault) != std::string::npos)
            return true;
    return false;
}

// The log lines (echoed to standard error) and message boxes of a run,
// caught until Restore or the end of its life.
class CapturedOutput {
public:
    // Each setter returns what was installed before, and those are kept for Restore. Copying is
    // deleted because the installed lambdas hold this object's address.
    CapturedOutput()
        : m_Sink(Platform::SetLogSink([this](const std::string& line) {
              log.push_back(line);
              // Every caught line is still echoed to standard error.
              std::fputs(line.c_str(), stderr);
          })),
          m_Hook(Platform::SetMessageBoxHook([this](const std::string& text, const std::string& caption) {
              // Stored as caption, colon, text; NoOpenGL matches on that front part.
              boxes.push_back(caption + ": " + text);
          }))
    {
    }
    ~CapturedOutput() { Restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Runs at most once, whether called directly, by the destructor, or both.
    void Restore()
    {
        if (m_Restored)
            return;
        m_Restored = true;
        Platform::SetLogSink(m_Sink);
        Platform::SetMessageBoxHook(m_Hook);
    }
    // The message box of a machine without OpenGL, or empty.
    std::string NoOpenGL() const
    {
        for (const std::string& box : boxes)
            if (box.rfind("Graphics initialization failed", 0) == 0)
                return box;
        return std::string();
    }

    std::vector<std::string> log;
    std::vector<std::string> boxes;

private:
    Platform::LogSink m_Sink;
    Platform::MessageBoxHook m_Hook;
    bool m_Restored = false;
};

// A file of that name somewhere under the user's configuration folder.
std::string ReadConfigFile(const std::string& name)
{
    // An unset XDG_CONFIG_HOME, or no such file, gives an empty string, and the first match in the
    // walk's order wins. With the error_code overload, a missing root gives an empty walk rather
    // than an exception.
    const char* root = std::getenv("XDG_CONFIG_HOME");
    std::error_code error;
    if (root)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
            if (entry.path().filename() == name)
                return test::ReadText(entry.path().string());
    return std::string();
}

// This run's own folder below the folder for the step pictures, named by
// the process: runs side by side in one build tree keep apart. The folders
// of runs that have ended go.
std::string RunFolder(const std::string& parent)
{
    namespace fs = std::filesystem;
    // Errors creating the parent are ignored; the listing below then finds nothing.
    std::error_code error;
    fs::create_directories(parent, error);
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        const bool number = !name.empty() && std::all_of(name.begin(), name.end(), ::isdigit);
        // A name of fewer than ten digits is read as a process id. kill with signal 0 only checks
        // for the process, and the folder goes only when that fails with ESRCH, meaning no such
        // process. Folders of live runs, or of processes that may not be signalled, stay.
        if (number && name.size() < 10 && kill(static_cast<pid_t>(std::stol(name)), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), error);
    }
    // A process id reused from an earlier run gets its folder emptied first. create_directories
    // without an error code throws if the folder cannot be made.
    const fs::path own = fs::path(parent) / std::to_string(getpid());
    fs::remove_all(own, error);
    fs::create_directories(own);
    return own.string();
}

} // namespace

TEST(Playthrough, TheDemoStoryFromTheSplashToItsEnd)
{
    // Installed before the game is made, so every log line and message box of the run is caught.
    CapturedOutput output;
    const std::vector<std::string>& log = output.log;
    const std::vector<std::string>& boxes = output.boxes;
    // The test changes back to this folder at its end.
    const std::string cwd = GetCurrentDirectory();

    auto game = std::make_shared<DrivenGame>("properties/application.xml");
    // The game's data is read relative to the folder above the test sources.
    game->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
    // 3600 frames of budget per step, alongside the Driver's minute of real time.
    auto driver = std::make_shared<Driver>(*game, 60 * 60);
    driver->stepFolder = RunFolder(std::string(kPictureFolder) + "/playthrough-steps");
    driver->framePath = driver->stepFolder + "/last-frame.png";
    // The driver becomes a task only once the game has started; this lambda shares ownership of it
    // with the test.
    game->onStarted = [driver](DrivenGame& g) { g.GetTaskManager()->AddTask(driver); };
    Look look{*game};
    Driver& d = *driver;

    // Each helper only queues input; nothing reaches the game until the driver's later frames.
    auto clickNode = [&d](GameNode* node) { d.Click(Look::Centre(node)); };
    // The object must exist in the current level, since Place reads its layout record.
    auto clickObject = [&d, &look](const char* name) { d.Click(look.Place(look.Object(name))); };
    auto dialogButton = [&look](const char* dialog, const char* button) -> GameNode* {
        return look.Named(look.OpenDialog(dialog), button);
    };

    // Waits for a calm level, clicks the object and waits until it is taken.
    auto find = [&](const char* name) -> std::vector<Step> {
        // The second step has no act, and it passes on either FOUND or USED.
        return {{std::string("find ") + name,
                 [&look, name] { return look.Calm() && look.State(name) == ACTIVE; },
                 [&clickObject, name] { clickObject(name); }},
                {std::string(name) + " is taken",
                 [&look, name] { return look.State(name) == FOUND || look.State(name) == USED; }, nullptr}};
    };
    // The slot of a found object (or of a group of parts) once the open
    // panel rests in the window: at the same place for a dozen frames, its
    // picture (and a group's count) at full size and opacity.
    std::map<std::string, std::pair<PointF, int>> slotPlaces;
    // Each call compares the slot's centre with the last reading under that name. The same place
    // adds one, and any other place resets to 0, so the sprite is returned from the 13th equal
    // reading on. It is also only returned while its box ends within the window's 768 pixels. A
    // step's ready check and its act each count as a reading.
    auto inventorySlot = [&look, &slotPlaces](const char* name) -> GameNode* {
        TarnwoodObject* object = look.Object(name);
        Level* level = look.GetLevel();
        Sprite* sprite = object ? object->GetInventorySprite() : nullptr;
        // Besides being shown at full opacity and at least the inventory's object scale, the
        // object must be FOUND unless it is a group, and the panel must be open.
        if (!Look::Shown(sprite) || (object->GetState() != FOUND && !object->IsGroup()) ||
            !level->GetInventory()->opened || sprite->GetAlpha() < 1.0f ||
            sprite->GetScaleX() < level->GetInventory()->objectScale)
            return nullptr;
        // For a group, the count label too must be shown, opaque, and at scale exactly 1.
        if (Label* count = object->IsGroup() ? object->GetInventoryCountLabel() : nullptr;
            count && (!Look::Shown(count) || count->GetAlpha() < 1.0f || count->GetScaleX() != 1.0f))
            return nullptr;
        const BoxF box = sprite->GetGlobalBoundingRect();
        const PointF place = Look::Centre(sprite);
        auto& seen = slotPlaces[name];
        const bool same = seen.first.x == place.x && seen.first.y == place.y;
        seen = {place, same ? seen.second + 1 : 0};
        return seen.second >= 12 && box.bottom <= 768 ? sprite : nullptr;
    };
    // Null when the services give no getter or nothing is held.
    auto held = [] {
        const auto& services = GameServices::Get();
        return services.getHeldObject ? services.getHeldObject() : nullptr;
    };
    // Only the OK button of the hint dialog showing that index; otherwise null.
    auto hint = [&look](int index) -> GameNode* {
        auto* dialog = dynamic_cast<DialogHint*>(look.OpenDialog("DIALOG_HINT"));
        return dialog && dialog->m_HintIndex == index ? look.Named(dialog, "BUTTON_OK") : nullptr;
    };
    // Checks only the node's own visibility, not its parents'.
    auto hud = [&look](const char* name) -> GameNode* {
        GameNode* node = look.Named(look.InGame(), name);
        return node && node->IsVisible() ? node : nullptr;
    };
    // -1 while the layout is missing or scrolling, so a wait for a page ends only after the
    // scroll.
    auto page = [&look](const char* layout) {
        Layout* room = look.GetLayout(layout);
        return room && !room->IsScrolling() ? room->GetCurrentPage() : -1;
    };
    // True only when the level is calm and the topmost layout has that id.
    auto top = [&look](const char* layout) {
        Layout* room = Layout::GetTopLayout();
        return look.Calm() && room && room->GetLayoutID() == layout;
    };
    // 2 means finished, 1 started, 0 neither, and -1 no level or no such goal; finished is checked
    // first.
    auto goal = [&look](const char* name) {
        Level* level = look.GetLevel();
        const std::shared_ptr<Goal> g = level ? level->GetGoal(name) : nullptr;
        return g ? (g->isFinished() ? 2 : g->isStarted() ? 1 : 0) : -1;
    };
    // Searches FIREFLY4 down to FIREFLY0 and returns the highest enabled button, or null when none
    // is lit.
    auto litFirefly = [&look, &hud]() -> GameNode* {
        for (int i = 4; i >= 0; --i) {
            auto* button = dynamic_cast<Button*>(hud(("FIREFLY" + std::to_string(i)).c_str()));
            if (button && button->IsEnabled())
                return button;
        }
        return nullptr;
    };
    // A copy of the object's picture on its way to the shopping list, once
    // it has faded in over the object.
    std::function<Sprite*(GameNode*, const std::shared_ptr<Image>&)> copyBelow =
        [&copyBelow](GameNode* node, const std::shared_ptr<Image>& image) -> Sprite* {
        // Depth first, descending only into visible children. It is held in a std::function so the
        // lambda can call itself through the reference it captures.
        for (GameNode* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (sprite && sprite->IsVisible() && sprite->GetImage() == image && sprite->GetAlpha() >= 1.0f)
                return sprite;
            if (Sprite* inner = child->IsVisible() ? copyBelow(child, image) : nullptr)
                return inner;
        }
        return nullptr;
    };
    // Null when the object or its image is missing; otherwise the search runs below the game
    // scene's NODE_FLOATERS.
    auto liftedCopy = [&look, &copyBelow](const char* name) -> Sprite* {
        TarnwoodObject* object = look.Object(name);
        return object && object->GetImage() ? copyBelow(look.Named(look.InGame(), "NODE_FLOATERS"), object->GetImage())
                                            : nullptr;
    };
    auto inventoryOpen = [&look] { return look.GetLevel() && look.GetLevel()->GetInventory()->opened; };
    // True only while the level's message view is showing the message of that key.
    auto messageShows = [&look](const char* key) {
        Level* level = look.GetLevel();
        const auto view = level ? level->GetGameMessage()->GetView() : nullptr;
        return view && view->IsShowing() && view->GetCurrentKey() == key;
    };
    // The snapshot taken before saving and the one taken after continuing; the test requires them
    // equal.
    std::vector<std::string> collected, restored;
    // The meter's count just before a firefly is sent.
    int flies = 0;
    // Taken just before the quit click, so the files they name can be read after the run returns.
    std::shared_ptr<PlayerManager> players;
    std::shared_ptr<HighScoreManager> scores;
    std::pair<int, int> filmSize;
    // The film playing, once past the given time: its step picture shows it
    // as a player sees it, the skip caption in its corner.
    auto filmPast = [&game](int64_t milliseconds) -> LibavVideo* {
        // Null unless the render task plays a LibavVideo at or past that position.
        auto* film = dynamic_cast<LibavVideo*>(game->GetRenderTask()->GetVideo().get());
        return film && film->GetPosition() >= milliseconds ? film : nullptr;
    };
    // The states of objects and fireflies, the goals' values, and both lists with their scroll
    // positions and keys in slot order. Equal vectors mean the same state, order included.
    auto snapshot = [&look, &goal] {
        std::vector<std::string> taken;
        for (const char* name : {"objectSpring", "objectGearHalfA", "objectGearHalfB", "objectOilcan", "objectWeight",
                                 "objectBrassKey", "objectPendulum", "FIREFLY_WORKSHOP", "FIREFLY_WORKSHOP_2",
                                 "FIREFLY_COURTYARD", "FIREFLY_COURTYARD_2", "FIREFLY_CABINET"})
            taken.push_back(std::string(name) + "=" + std::to_string(look.State(name)));
        for (const char* name : {"GOAL_FIND_PARTS", "GOAL_OPEN_DRAWER", "GOAL_MEND_CLOCK"})
            taken.push_back(std::string(name) + "=" + std::to_string(goal(name)));
        // Both lists in the order of their slots, with where they are scrolled to.
        if (Level* level = look.GetLevel()) {
            const std::pair<const char*, InventoryBase*> lists[] = {
                {"shopping list ", level->GetShoppingList().get()}, {"inventory ", level->GetInventory().get()}};
            for (const auto& [name, list] : lists) {
                taken.push_back(name + std::to_string(list->scrollPosition));
                for (const auto& entry : list->objects.Items())
                    taken.push_back(name + entry.first);
            }
        }
        return taken;
    };

    std::vector<Step> steps = {
        {"the new-player dialog opens on the menu",
         [&] { return look.InScene("SCENE_SELECTION") && dialogButton("DIALOG_NEWPLAYER", "INPUT_NAME"); },
         [&] {
             // The name goes in as one text event; two empty frames pass before Enter.
             d.Queue({d.Text(kPlayerName)});
             d.Pause(2);
             d.Press(SDLK_RETURN);
         }},
        {"the new player is greeted and Play pressed",
         [&] { return look.InScene("SCENE_SELECTION") && look.NoDialogs(); },
         [&] { clickNode(look.Named(look.Current(), "BUTTON_PLAY")); }},
        {"the intro offers its skip",
         [&] { return look.InGame() && look.InGame()->IsSkipOffered() && filmPast(2000); },
         [&] {
             // filmPast(0) cannot be null here, since the ready check just found the film past
             // 2000 ms in this same frame. (512, 384) is the middle of the 1024 by 768 window.
             filmSize = {filmPast(0)->GetPictureWidth(), filmPast(0)->GetPictureHeight()};
             d.Click(PointF(512, 384));
         }},
        {"the first goal's help", [&] { return hint(4) != nullptr; }, [&] { clickNode(hint(4)); }},
        {"the shopping list shows what the first goal asks for",
         [&] {
             // Each of the five list sprites must be shown at full opacity, with the level calm;
             // the first that is not makes the step wait.
             for (const char* name : {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectBrassKey"}) {
                 Sprite* entry = look.Object(name)->GetShoppingListSprite();
                 if (!look.Calm() || !Look::Shown(entry) || entry->GetAlpha() < 1.0f)
                     return false;
             }
             return true;
         },
         nullptr},
    };
    // Appends in order, so the steps run in the order of the add calls.
    auto add = [&steps](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(find("objectSpring"));
    add(find("objectGearHalfA"));
    // The toggle is clicked twice: to open the panel, and again by the incomplete-message step to
    // close it.
    add({{"open the inventory with its button", [&] { return look.Calm() && hud("BUTTON_TOGGLE") && !inventoryOpen(); },
          [&] { clickNode(hud("BUTTON_TOGGLE")); }},
         {"click the half gear", [&] { return inventorySlot("objectGear") != nullptr; },
          [&] { clickNode(inventorySlot("objectGear")); }},
         {"the half gear is incomplete", [&] { return messageShows("MESSAGE_INVENTORYOBJECT_INCOMPLETE"); },
          [&] { clickNode(hud("BUTTON_TOGGLE")); }},
         {"the inventory closes", [&] { return look.Calm() && !inventoryOpen() && !held(); }, nullptr}});
    add({{"collect the workshop's firefly",
          [&] { return look.Calm() && look.State("FIREFLY_WORKSHOP") == ACTIVE; },
          [&] { clickObject("FIREFLY_WORKSHOP"); }},
         {"help dialog 23 on the firefly", [&] { return hint(23) != nullptr; }, [&] { clickNode(hint(23)); }},
         {"scroll right", [&] { return look.Calm() && hud("BUTTON_SCROLL_RIGHT"); },
          [&] { clickNode(hud("BUTTON_SCROLL_RIGHT")); }},
         {"the second page shows", [&] { return page("layoutWorkshop") == 1; }, nullptr}});
    // The other fireflies, without a help dialog of their own.
    auto collect = [&](const char* step, const char* name) -> Step {
        // Like the first step of find, but with no wait for the object to be taken.
        return {step, [&look, name] { return look.Calm() && look.State(name) == ACTIVE; },
                [&clickObject, name] { clickObject(name); }};
    };
    add(find("objectGearHalfB"));
    add(find("objectOilcan"));
    add({collect("collect the firefly above the shelf", "FIREFLY_WORKSHOP_2"),
         {"through the door", [&] { return look.Calm(); }, [&] { clickObject("objectDoor"); }},
         {"the courtyard shows", [&] { return top("layoutCourtyard"); }, nullptr}});
    add(find("objectBrassKey"));
    add(find("objectWeight"));
    add({{"collect the courtyard's firefly",
          [&] { return look.Calm() && look.State("FIREFLY_COURTYARD") == ACTIVE; },
          [&] { clickObject("FIREFLY_COURTYARD"); }},
         {"the drawer is the next goal", [&] { return goal("GOAL_FIND_PARTS") == 2 && goal("GOAL_OPEN_DRAWER") == 1; },
          nullptr},
         collect("collect the firefly in the ivy", "FIREFLY_COURTYARD_2"),
         {"back through the gate", [&] { return look.Calm(); }, [&] { clickObject("objectGate"); }},
         {"the workshop shows again", [&] { return top("layoutWorkshop"); }, nullptr},
         {"open the inventory by the clock", [&] { return look.Calm() && hud("BUTTON_TOGGLE") && !inventoryOpen(); },
          [&] { clickNode(hud("BUTTON_TOGGLE")); }},
         // A part of the clock belongs there: it goes back, with a word why.
         {"take the mainspring", [&] { return look.Calm() && inventorySlot("objectSpring"); },
          [&] { clickNode(inventorySlot("objectSpring")); }},
         {"use the mainspring on the clock", [&] { return held() == look.Object("objectSpring"); },
          [&] { clickObject("objectClock"); }},
         {"the clock takes its parts all at once",
          [&] { return messageShows("MESSAGE_CLOCK_PART") && !held() && inventorySlot("objectSpring"); }, nullptr},
         {"scroll left with the inventory open",
          [&] { return look.Calm() && inventorySlot("objectBrassKey") && hud("BUTTON_SCROLL_LEFT"); },
          [&] { clickNode(hud("BUTTON_SCROLL_LEFT")); }},
         {"the first page shows", [&] { return page("layoutWorkshop") == 0 && inventoryOpen(); }, nullptr},
         {"open the cabinet", [&] { return look.Calm(); }, [&] { clickObject("objectCabinet"); }},
         {"take the oil can", [&] { return top("layoutCabinet") && inventorySlot("objectOilcan"); },
          [&] { clickNode(inventorySlot("objectOilcan")); }},
         {"use the oil can on the lock", [&] { return held() == look.Object("objectOilcan"); },
          [&] { clickObject("objectDrawerLock"); }},
         {"the oil can goes back",
          [&] { return top("layoutCabinet") && !held() && inventorySlot("objectOilcan"); }, nullptr},
         {"drag the key 10 pixels", [&] { return inventorySlot("objectBrassKey") != nullptr; },
          [&] {
              // Press at the slot's centre, move 5 then 10 pixels right, come back to 3 and
              // release there, one event per frame. The next step expects the key, after this
              // short drag, to be not held and back in its slot.
              const PointF p = Look::Centre(inventorySlot("objectBrassKey"));
              const PointF moved(p.x + 10, p.y);
              d.Queue({d.Motion(p)});
              d.Queue({d.Button(p, true)});
              d.Queue({d.Motion(PointF(p.x + 5, p.y), true)});
              d.Queue({d.Motion(moved, true)});
              d.Queue({d.Motion(PointF(p.x + 3, p.y), true)});
              d.Queue({d.Button(PointF(p.x + 3, p.y), false)});
          }},
         {"the key is back", [&] { return top("layoutCabinet") && !held() && inventorySlot("objectBrassKey"); },
          nullptr},
         {"take the key", [&] { return inventorySlot("objectBrassKey") != nullptr; },
          [&] { clickNode(inventorySlot("objectBrassKey")); }},
         {"use the key on the lock", [&] { return held() == look.Object("objectBrassKey"); },
          [&] { clickObject("objectDrawerLock"); }},
         {"the drawer opens", [&] { return look.State("objectDrawerLock") == USED; }, nullptr},
         {"the pendulum in the drawer lifts off to the list", [&] { return liftedCopy("objectPendulum") != nullptr; },
          nullptr}});
    add(find("objectPendulum"));
    add({{"the clock is the next goal", [&] { return goal("GOAL_MEND_CLOCK") == 1; }, nullptr},
         collect("collect the cabinet's firefly", "FIREFLY_CABINET"),
         {"the meter is full",
          [&] {
              // Full once five fireflies are counted and the last meter sprite is opaque.
              auto* last = dynamic_cast<Sprite*>(hud("FIREFLY4"));
              return look.Calm() && look.GetLevel()->flies == 5 && last && last->GetAlpha() >= 1.0f;
          },
          nullptr},
         // Nothing is left to do in the close-up: its hint sends the player
         // back to the workshop, for a firefly.
         {"ask a firefly in the close-up", [&] { return top("layoutCabinet") && litFirefly(); },
          [&] { clickNode(litFirefly()); }},
         {"the hint says to go back to the workshop",
          [&] { return messageShows("LAYOUTHINT_layoutWorkshop") && look.GetLevel()->flies == 4; }, nullptr},
         {"close the close-up",
          [&] {
              // Ready only once the close-up has a close button.
              Layout* cabinet = look.GetLayout("layoutCabinet");
              return top("layoutCabinet") && cabinet->GetCloseButton();
          },
          [&] { clickNode(look.GetLayout("layoutCabinet")->GetCloseButton()); }},
         {"five quick wrong clicks", [&] { return top("layoutWorkshop"); },
          [&] {
              // Five clicks 10 pixels apart along y 140, from x 760 to 800. Each takes three
              // frames plus three empty ones, 30 frames in all.
              for (int i = 0; i < 5; ++i) {
                  d.Click(PointF(760.0f + 10 * i, 140.0f));
                  d.Pause(3);
              }
          }},
         {"the frenzy", [&] { return GameServices::Get().isClickFrenzy(); }, nullptr},
         {"the frenzy passes", [&] { return !GameServices::Get().isClickFrenzy() && look.Calm(); }, nullptr},
         {"show the goal", [&] { return hud("BUTTON_GOAL") != nullptr; }, [&] { clickNode(hud("BUTTON_GOAL")); }},
         {"the goal shows", [&] { return look.InGame()->IsGoalShown(); }, [&] { d.Pause(60); }},
         {"hide the goal", [&] { return true; }, [&] { clickNode(hud("BUTTON_GOAL")); }},
         {"the goal hides", [&] { return !look.InGame()->IsGoalShown() && look.Calm(); },
          [&] {
              // Taken while the level is settled, before the focus loss brings up the menu and the
              // stop.
              collected = snapshot();
              // A full-screen window is minimised while it is inactive, and
              // no frame runs until it is restored; it takes the focus after.
              d.Queue({d.Focus(false), d.Window(SDL_WINDOWEVENT_RESTORED)});
              // Ten empty frames pass before the focus returns; the next step then expects
              // DIALOG_MENU open.
              d.Pause(10);
              d.Queue({d.Focus(true)});
          }},
         {"the menu opens", [&] { return look.OpenDialog("DIALOG_MENU") != nullptr; },
          [&] { d.Pause(150); }},
         {"stop and save", [&] { return dialogButton("DIALOG_MENU", "BUTTON_STOP") != nullptr; },
          [&] { clickNode(dialogButton("DIALOG_MENU", "BUTTON_STOP")); }},
         {"the stop is asked", [&] { return dialogButton("CTEXT_MENU_STOP", "BUTTON_YES") != nullptr; },
          [&] { clickNode(dialogButton("CTEXT_MENU_STOP", "BUTTON_YES")); }},
         {"back on the menu", [&] { return look.InScene("SCENE_SELECTION") && look.NoDialogs(); },
          [&] { clickNode(look.Named(look.Current(), "BUTTON_PLAY")); }},
         {"continue the saved game", [&] { return dialogButton("CTEXT_START_SAVEGAME", "BUTTON_YES") != nullptr; },
          [&] { clickNode(dialogButton("CTEXT_START_SAVEGAME", "BUTTON_YES")); }},
         {"the game comes back", [&] { return look.Calm(); }, nullptr},
         {"the found objects, the inventory and the goals came back",
          [&] {
              // Stored as well as compared, so the test's end checks it again.
              restored = snapshot();
              return restored == collected;
          },
          nullptr},
         {"send a firefly", [&] { return look.Calm() && litFirefly(); },
          [&] {
              // Read just before the click; a later step waits for the count to fall below it.
              flies = look.GetLevel()->flies;
              clickNode(litFirefly());
              // Off the meter, so that its dark window shows.
              d.Queue({d.Motion(PointF(700.0f, 600.0f))});
          }},
         {"a firefly of the meter is spent", [&] { return look.GetLevel()->flies < flies; }, nullptr},
         {"the firefly has shown the way", [&] { return !look.InGame()->GetFirefly()->IsFlying() && look.Calm(); },
          nullptr},
         {"scroll to the clock", [&] { return page("layoutWorkshop") == 1 || hud("BUTTON_SCROLL_RIGHT"); },
          [&] {
              // Clicks only when the other page is showing; otherwise the step just passes on.
              if (page("layoutWorkshop") != 1)
                  clickNode(hud("BUTTON_SCROLL_RIGHT"));
          }},
         {"open the clock", [&] { return look.Calm() && page("layoutWorkshop") == 1; },
          [&] { clickObject("objectClock"); }},
         // The puzzle's first moment: its aim written out in a thought, the
         // last letter popped in.
         {"the wheels' aim is said",
          [&] {
              // Ready once the gears layout is on top, the aim message shows past its first phase,
              // and its last letter is opaque at scale 1 or less.
              const auto view = look.GetLevel()->GetGameMessage()->GetView();
              if (!top("layoutGears") || !view || view->GetCurrentKey() != "MESSAGE_WHEELS_AIM" ||
                  view->GetPhase() <= 0)
                  return false;
              const auto& letters = view->GetLabel()->GetLetters();
              return !letters.IsEmpty() && letters.Back()->GetAlpha() >= 1.0f && letters.Back()->GetScaleX() <= 1.0f;
          },
          nullptr},
         {"the tips are offered",
          [&] {
              // Null-checked, since the layout or its tips button may not exist yet.
              Layout* gears = look.GetLayout("layoutGears");
              Button* tips = gears ? gears->GetTipsButton() : nullptr;
              return top("layoutGears") && tips && tips->IsVisible() && tips->IsEnabled();
          },
          [&] { clickNode(look.GetLayout("layoutGears")->GetTipsButton()); }},
         {"buy a tip", [&] { return dialogButton("DIALOG_PUZZLETIPS", "BUTTON_UNLOCK0") != nullptr; },
          [&] { clickNode(dialogButton("DIALOG_PUZZLETIPS", "BUTTON_UNLOCK0")); }},
         // After the hint, the fireflies left pay for the second tip too.
         {"the tip shows and the second is for sale",
          [&] {
              GameNode* text = dialogButton("DIALOG_PUZZLETIPS", "LABEL_TEXT_TIP0");
              return Look::Shown(text) && Look::Shown(dialogButton("DIALOG_PUZZLETIPS", "BUTTON_UNLOCK1"));
          },
          [&] { clickNode(dialogButton("DIALOG_PUZZLETIPS", "BUTTON_UNLOCK1")); }},
         {"every tip is bought: the puzzle may be skipped",
          [&] {
              // Both tips' unlock flags are checked on the level as well, not only their texts.
              Level* level = look.GetLevel();
              return Look::Shown(dialogButton("DIALOG_PUZZLETIPS", "LABEL_TEXT_TIP1")) &&
                     level->IsTipUnlocked(0, "layoutGears") && level->IsTipUnlocked(1, "layoutGears");
          },
          [&] { clickNode(dialogButton("DIALOG_PUZZLETIPS", "BUTTON_BACK")); }}});
    // The wheels, each of which turns the ones on its left too: from right
    // to left, one click each.
    for (const char* wheel : {"R", "M", "L"})
        add({{std::string("turn the wheel ") + wheel, [&] { return top("layoutGears"); },
              [&, wheel] {
                  // States are read when the act runs, before any of its clicks arrive. So each
                  // wheel object that is IDLE then gets one click, 13 frames apart counting the
                  // pause.
                  for (int turn = 0; turn < 4; ++turn) {
                      const std::string name = std::string("WHEEL_") + wheel + "_" + std::to_string(turn);
                      if (look.State(name.c_str()) == IDLE) {
                          // On the wheel's hub, where a player clicks first.
                          d.Click(look.Place(look.Object(name.c_str())));
                          d.Pause(10);
                      }
                  }
              }}});
    add({{"the solve banner at its full size",
          [&] {
              // Above 0.95 of its scale, the banner counts as full size.
              auto* text = dynamic_cast<Sprite*>(look.Named(look.InGame(), "TEXT_WELLDONE"));
              return text && text->IsVisible() && text->GetScaleX() > 0.95f;
          },
          nullptr}});
    // The closing picture's last y, and how many readings in a row found it there.
    std::pair<float, int> endPicture{0.0f, 0};
    // A part of the end screen; the screen takes input from its start, its
    // closing fade waiting behind its lines.
    auto endScreen = [&look](const char* name) -> GameNode* {
        // Unlike OpenDialog, only the dialog's own input and visibility count, not its children's
        // input or a fade.
        Scene* scene = look.Current();
        Dialog* ending = scene ? scene->FindDialog("DIALOG_END_GAME") : nullptr;
        return ending && !ending->IsObsolete() && ending->IsVisible() && ending->IsSelfInputActive()
                   ? look.Named(ending, name)
                   : nullptr;
    };
    add({{"the end film plays", [&] { return SceneGame::IsEndCutscene() && filmPast(2000); }, nullptr},
         {"the end film ends", [&] { return !SceneGame::IsEndCutscene(); }, nullptr},
         {"the end-of-game dialog", [&] { return endScreen("BUTTON_OK") != nullptr; }, nullptr},
         // Its veil has faded; its lines rest, readable, before they scroll.
         {"the end screen at its rest",
          [&] {
              auto* veil = dynamic_cast<Sprite*>(endScreen("GREEN"));
              // Exactly zero: the veil has faded out completely.
              return veil && veil->GetColor().GetAlpha() == 0.0f;
          },
          nullptr},
         // The lines have gone; the closing picture has risen and rests, whole
         // inside the window of the lines, for a dozen frames.
         {"the closing picture at its rest",
          [&] {
              Scene* scene = look.Current();
              auto* ending = scene ? dynamic_cast<DialogCredits*>(scene->FindDialog("DIALOG_END_GAME")) : nullptr;
              auto* picture = dynamic_cast<Sprite*>(endScreen("ENDSPRITE"));
              if (!ending || !picture)
                  return false;
              // From the 13th equal y on, with the picture inside the clip window from m_ClipTop
              // to m_ClipTop + m_ClipHeight.
              const float y = picture->GetY();
              endPicture = {y, y == endPicture.first ? endPicture.second + 1 : 0};
              return endPicture.second >= 12 && Look::Shown(picture) && y >= ending->m_ClipTop &&
                     y + picture->GetHeight() <= ending->m_ClipTop + ending->m_ClipHeight;
          },
          [&] { clickNode(endScreen("BUTTON_OK")); }},
         {"the high scores", [&] { return look.InScene("SCENE_SELECTION") && look.NoDialogs(); },
          [&] { clickNode(look.Named(look.Current(), "BUTTON_HIGHSCORE")); }},
         {"close the high scores", [&] { return dialogButton("DIALOG_HIGHSCORE", "BUTTON_OK") != nullptr; },
          [&] { clickNode(dialogButton("DIALOG_HIGHSCORE", "BUTTON_OK")); }},
         {"quit", [&] { return look.InScene("SCENE_SELECTION") && look.NoDialogs(); },
          [&] { clickNode(look.Named(look.Current(), "BUTTON_QUIT")); }},
         {"answer yes", [&] { return dialogButton(TarnwoodMain::kQuitQuestion, "BUTTON_YES") != nullptr; },
          [&] {
              // Kept before the click, for reading the player and score files after the run.
              players = game->GetPlayerManager();
              scores = game->GetHighScoreManager();
              clickNode(dialogButton(TarnwoodMain::kQuitQuestion, "BUTTON_YES"));
          }}});
    // A copy of the steps. Their lambdas capture this test's locals by reference, and those
    // outlive the run.
    d.steps = steps;

    const uint64_t start = Platform::GetMilliseconds();
    // Returns when the game stops: after the quit, or when the driver stops it on a failing step.
    const int status = RunTarnwood(game);
    const uint64_t took = Platform::GetMilliseconds() - start;
    std::printf("The play-through took %.1f s and drew %d frames.\n", took / 1000.0, d.frames);

    // The hooks are put back before the checks, so nothing later is captured.
    output.Restore();
    // A machine without OpenGL skips the test rather than failing it.
    if (!output.NoOpenGL().empty())
        GTEST_SKIP() << "no OpenGL here: " << output.NoOpenGL();
    // Empty unless a step ran out of time.
    EXPECT_EQ(d.failed, "") << "the last frame is in " << d.framePath;
    EXPECT_EQ(d.next, d.steps.size());
    EXPECT_EQ(restored, collected);
    EXPECT_EQ(filmSize, std::make_pair(1024, 768)) << "the opening film is drawn at the game's own size";
    EXPECT_EQ(status, Application::kExitNormal);
    // gtest streams the message only on failure, so front() is read only when boxes is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The game's own files, continued, are taken whole: read as written,
    // and nothing kept beside them.
    for (const std::string& line : log) {
        EXPECT_FALSE(LogLineIsFault(line)) << line;
        EXPECT_EQ(line.find("' is not as the game writes it from line "), std::string::npos) << line;
        // No line may begin with "Kept ".
        EXPECT_NE(line.rfind("Kept ", 0), 0u) << line;
    }

    // What the run left behind.
    ASSERT_TRUE(players && scores);
    PropertyStore list;
    // The player list is read enciphered, and only after CanParse accepts the file.
    list.SetStorageMode(kStorageEnciphered);
    ASSERT_TRUE(PropertyStore::CanParse(players->GetPlayerListFile(), list));
    list.AddFile(players->GetPlayerListFile());
    ASSERT_TRUE(list.Load());
    const std::shared_ptr<PropertyNode> listed = list.GetNode("players");
    const std::shared_ptr<PropertyVector> names = listed ? listed->GetVector("playernames") : nullptr;
    // Exactly one player: the one created in the first step.
    ASSERT_TRUE(names && names->GetCount() == 1);
    const std::shared_ptr<PropertyNode> player = names->GetNode(0);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->GetType(), "TarnwoodPlayer");
    EXPECT_EQ(player->GetString("name"), kStoredName);
    EXPECT_EQ(player->GetString("story_id"), "0");
    // The help dialogs seen, each shown only once, are not shown again.
    std::vector<int> seen;
    // Hint numbers from both lists are pooled; only plain values count.
    for (const char* list : {"dont_show_hints", "never_show_hints"})
        if (const std::shared_ptr<PropertyVector> hints = player->GetVector(list))
            for (const PropertyPtr& hint : hints->GetElements())
                if (const auto value = std::dynamic_pointer_cast<PropertyValue>(hint))
                    seen.push_back(value->GetInt());
    for (int hint : {4, 23})
        EXPECT_NE(std::find(seen.begin(), seen.end(), hint), seen.end()) << "help dialog " << hint;
    // No saved game remains for the new player's story once it has ended.
    EXPECT_FALSE(players->SaveGameExists(kStoredName, "0"));
    PropertyStore table;
    table.SetStorageMode(kStorageEnciphered);
    ASSERT_TRUE(PropertyStore::CanParse(scores->GetScoreFile(), table));
    table.AddFile(scores->GetScoreFile());
    ASSERT_TRUE(table.Load());
    const std::shared_ptr<PropertyNode> tables = table.GetNode("highscoretables");
    const std::shared_ptr<PropertyVector> all = tables ? tables->GetVector("scoretables") : nullptr;
    std::shared_ptr<PropertyVector> rows;
    // If several tables have the id "default", the last one wins.
    for (int i = 0; all && i < all->GetCount(); ++i)
        if (const std::shared_ptr<PropertyNode> t = all->GetNode(i); t && t->GetId() == "default")
            rows = t->GetVector("entries");
    ASSERT_TRUE(rows) << "no table \"default\"";
    // The default table must hold ten rows.
    EXPECT_EQ(rows->GetCount(), 10);
    const std::string settings = ReadConfigFile("settings.cfg");
    // The settings file must record a correct shutdown.
    EXPECT_NE(settings.find("shutdowncorrect=boolean:true"), std::string::npos) << settings;
    // Back to the folder saved at the start.
    if (chdir(cwd.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << cwd;
}

// Saved games whose story text would run for ever (one catches every stop
// of its own loop, one spends its time inside string functions, one inside
// an operator), or whose every entry holds keys and strings that collide
// in Lua's hash, as a player might be handed one: continued from the main
// menu, each text is refused with one log line naming the file, the rest of
// the saved game is restored at once and the game plays on, until SIGTERM
// ends it normally; the saved game it then writes holds the story's own
// state.
TEST(Playthrough, ASavedGameWithAnEndlessScriptTextIsContinuedAndPlaysOn)
{
    // levelText becomes the level's luaString; an empty entryText writes no object or room entries
    // at all.
    struct SavedGame {
        std::string levelText;
        std::string entryText; // of every object and room, each listed four times
    } const savedGames[] = {
        {"while true do pcall(function() while true do end end) end", ""},
        {"local s = string.rep('x', 2^15) while true do local y = s:upper() end", ""},
        {"local s = string.rep('x', 2^14) while true do local y = s .. s end", ""},
        {test::CollidingStringConstantsText(), test::CollidingNumberKeysText()},
    };
    // Fifteen pairs of list and id; written four times each, a saved game with entry text holds 60
    // entries.
    const char* const entries[][2] = {
        {"objects", "objectSpring"},    {"objects", "objectGear"},     {"objects", "objectGearHalfA"},
        {"objects", "objectGearHalfB"}, {"objects", "objectOilcan"},   {"objects", "objectPendulum"},
        {"objects", "objectWeight"},    {"objects", "objectBrassKey"}, {"objects", "objectDrawerLock"},
        {"objects", "objectClock"},     {"objects", "objectCabinet"},  {"layouts", "layoutWorkshop"},
        {"layouts", "layoutCourtyard"}, {"layouts", "layoutCabinet"},  {"layouts", "layoutGears"},
    };
    const std::string cwd = GetCurrentDirectory();
    for (const SavedGame& savedGame : savedGames) {
        SCOPED_TRACE(savedGame.levelText.substr(0, 80));
        CapturedOutput output;
        const std::vector<std::string>& log = output.log;
        const std::vector<std::string>& boxes = output.boxes;
        // When XDG_DATA_HOME is set, each case starts with it empty, so no earlier case's players
        // or saved games remain.
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);

        auto game = std::make_shared<DrivenGame>("properties/application.xml");
        game->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
        auto driver = std::make_shared<Driver>(*game, 60 * 60);
        driver->framePath = std::string(kPictureFolder) + "/saved-text-last-frame.png";
        std::string saveFile;
        std::shared_ptr<PlayerManager> players;
        // Runs once the game has started: adds the driver, makes ANNA the current player, and
        // writes her saved game for story "0" before the menu is used.
        game->onStarted = [driver, &saveFile, &players, &savedGame, &entries](DrivenGame& g) {
            g.GetTaskManager()->AddTask(driver);
            players = g.GetPlayerManager();
            auto player = std::make_shared<TarnwoodPlayer>();
            player->SetName("ANNA");
            players->GetPlayers().PushBack(player);
            // An ASSERT here returns only from this lambda; the failure is still recorded.
            ASSERT_TRUE(players->SetCurrentPlayer("ANNA"));
            PropertyStore save;
            save.AddValue(PropertyValue::FromString("version", players->GetVersion(), false));
            save.AddVector("layoutsVisible")->AddNode("layoutWorkshop", "Layout");
            std::shared_ptr<PropertyNode> level = save.AddNode("level", "Level");
            level->AddValue(PropertyValue::FromString("luaString", savedGame.levelText, true));
            level->AddValue(PropertyValue::FromString("timePlayed", "5000", true));
            // Entries are listed only when there is entry text; each list's vector is made on
            // first use.
            if (!savedGame.entryText.empty())
                for (int copy = 0; copy < 4; ++copy)
                    for (const auto& entry : entries) {
                        std::shared_ptr<PropertyVector> list = save.GetVector(entry[0]);
                        if (!list)
                            list = save.AddVector(entry[0]);
                        // Entries under objects are typed Object, and the rest Layout.
                        list->AddNode(entry[1], std::string(entry[0]) == "objects" ? "Object" : "Layout")
                            ->AddValue(PropertyValue::FromString("luaString", savedGame.entryText, true));
                    }
            ASSERT_TRUE(players->SaveSaveGame("ANNA", "0", save));
            // The refusal lines in the log are matched against this path.
            saveFile = players->GetSaveGameFile("ANNA", "0");
        };
        Look look{*game};
        Driver& d = *driver;
        auto clickNode = [&d](GameNode* node) { d.Click(Look::Centre(node)); };
        auto dialogButton = [&look](const char* dialog, const char* button) -> GameNode* {
            return look.Named(look.OpenDialog(dialog), button);
        };
        int restoredTime = 0;
        int framesAtRestore = 0;
        d.steps = {
            {"the menu", [&] { return look.InScene("SCENE_SELECTION") && look.NoDialogs(); },
             [&] { clickNode(look.Named(look.Current(), "BUTTON_PLAY")); }},
            {"continue the saved game", [&] { return dialogButton("CTEXT_START_SAVEGAME", "BUTTON_YES") != nullptr; },
             [&] {
                 clickNode(dialogButton("CTEXT_START_SAVEGAME", "BUTTON_YES"));
             }},
            {"the saved game is restored",
             [&] { return look.InGame() && look.GetLevel() && !look.GetLevel()->loading; },
             [&] {
                 // Recorded once the level has finished loading, and checked later to be at least
                 // the saved 5000.
                 restoredTime = look.GetLevel()->timePlayed;
                 framesAtRestore = d.frames;
             }},
            {"the game takes clicks", [&] { return look.Calm(); }, nullptr},
            {"frames go on", [&] { return d.frames > framesAtRestore + 120; }, [] { raise(SIGTERM); }},
        };

        // Returns once the SIGTERM sent 120 frames after the restore ends the run, which must then
        // report the normal exit status.
        const int status = RunTarnwood(game);
        output.Restore();
        if (!output.NoOpenGL().empty())
            GTEST_SKIP() << "no OpenGL here: " << output.NoOpenGL();
        EXPECT_EQ(d.failed, "") << "the last frame is in " << d.framePath;
        EXPECT_EQ(d.next, d.steps.size());
        EXPECT_EQ(status, Application::kExitNormal);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_GE(restoredTime, 5000);
        ASSERT_FALSE(saveFile.empty());
        const auto refusals = std::count_if(log.begin(), log.end(), [&saveFile](const std::string& line) {
            return line.find("Refused the Lua text luaString of the saved game " + saveFile) != std::string::npos;
        });
        // A level text alone gives exactly one refusal; entry texts add more.
        if (savedGame.entryText.empty())
            EXPECT_EQ(refusals, 1);
        else
            EXPECT_GT(refusals, 1);
        PropertyStore saved;
        ASSERT_TRUE(players && players->LoadSaveGame("ANNA", saved, "0"));
        std::shared_ptr<PropertyNode> level = saved.GetNode("level");
        ASSERT_TRUE(level);
        // The saved level text must begin with "storyState = {", the story's own state.
        EXPECT_EQ(level->GetString("luaString").rfind("storyState = {", 0), 0u) << level->GetString("luaString");
        if (chdir(cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << cwd;
    }
}

// Saved games that name a film beyond the game's data (a URL to a listener
// on loopback, wrappers around a FIFO outside the data folder), as a player
// might be handed one: continued from the main menu, the film is refused
// with one log line, the game shows within a few seconds of game time and
// takes clicks, nothing connects to the listener and nobody opens the FIFO;
// the saved game written at the end names no film. Each case may change the
// saved game's XML text as well: markup within the bounds of player files,
// which no more reaches beyond the data than the film's name.
TEST(Playthrough, ASavedGameNamingAFilmBeyondTheDataOpensNothingAndPlaysOn)
{
    // The saved games need a real port to name.
    test::ConnectionCounter listener;
    ASSERT_NE(listener.port, 0);
    // Every film name gets ".avi" added.
    const std::string fifoName = test::TempPath("hostile-film");
    // Made under the name plus ".avi", so Opens() at the end counts any open of the file the saved
    // game names.
    test::FifoTripwire fifo(fifoName + ".avi");
    ASSERT_TRUE(fifo.made);
    const std::string host = listener.HostAndPort();
    // cutscene becomes the saved cutscene's name.
    struct HostileSave {
        std::string cutscene;
        // Changes the saved game's XML text before it is enciphered; may be empty.
        std::function<void(std::string& xml)> edit;
    };
    const HostileSave hostileSaves[] = {
        {"http:/" + host + "/beacon", nullptr},
        {"concat:" + fifoName + "|movies/workshop", nullptr},
        // "file:" spelt as character references in the XML.
        {"(film)", [&fifoName](std::string& xml) { ReplaceAll(xml, "(film)", "&#102;ile&#58;" + fifoName); }},
        // Markup within the bounds of player files: a document type naming
        // the listener, an element of 250 attributes, 20,000 repeats of a
        // room's id, comments and character data.
        {"http://" + host + "/film",
         [&host](std::string& xml) {
             // The document type goes right after the XML declaration: find gives the index of
             // "?>", and +2 steps past it.
             xml.insert(xml.find("?>") + 2, "<!DOCTYPE root SYSTEM \"http://" + host + "/dtd\">");
             std::string attributes;
             // 250 attributes on one element, each value made of character references.
             for (int i = 0; i < 250; ++i)
                 attributes += " a" + std::to_string(i) + "=\"&#39;&amp;\"";
             std::string repeats = "<!-- repeats --><![CDATA[&e;]]>";
             // 20,000 copies of the same room entry follow a comment and a CDATA section.
             for (int i = 0; i < 20000; ++i)
                 repeats += "<Layout id=\"layoutWorkshop\"/>";
             const std::string visible = "<Vector id=\"layoutsVisible\">";
             const size_t at = xml.find(visible);
             // An ASSERT returns from this lambda only, leaving xml without the inserted markup.
             ASSERT_NE(at, std::string::npos) << xml;
             xml.insert(at + visible.size(), "<Layout id=\"layoutWorkshop\"" + attributes + "/>" + repeats);
         }},
    };
    const std::string cwd = GetCurrentDirectory();
    for (const HostileSave& hostile : hostileSaves) {
        SCOPED_TRACE(hostile.cutscene);
        CapturedOutput output;
        const std::vector<std::string>& log = output.log;
        const std::vector<std::string>& boxes = output.boxes;
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);

        auto game = std::make_shared<DrivenGame>("properties/application.xml");
        game->SetBaseFolder(std::string(OV_TEST_SOURCE_DIR) + "/..");
        auto driver = std::make_shared<Driver>(*game, 60 * 60);
        driver->framePath = std::string(kPictureFolder) + "/hostile-film-last-frame.png";
        std::shared_ptr<PlayerManager> players;
        game->onStarted = [driver, &players, &hostile](DrivenGame& g) {
            g.GetTaskManager()->AddTask(driver);
            players = g.GetPlayerManager();
            auto player = std::make_shared<TarnwoodPlayer>();
            player->SetName("ANNA");
            players->GetPlayers().PushBack(player);
            ASSERT_TRUE(players->SetCurrentPlayer("ANNA"));
            PropertyStore save;
            save.AddValue(PropertyValue::FromString("version", players->GetVersion(), false));
            std::shared_ptr<PropertyNode> cutscene = save.AddNode("cutscene", "Cutscene");
            cutscene->AddValue(PropertyValue::FromString("cutsceneName", hostile.cutscene, true));
            cutscene->AddValue(PropertyValue::FromString("cutsceneVolume", "1", true));
            save.AddVector("layoutsVisible")->AddNode("layoutWorkshop", "Layout");
            std::shared_ptr<PropertyNode> level = save.AddNode("level", "Level");
            // A plain story state, so the film name and the edited markup are what the case tests.
            level->AddValue(PropertyValue::FromString("luaString", "storyState = {introSeen = true}", true));
            level->AddValue(PropertyValue::FromString("timePlayed", "5000", true));
            ASSERT_TRUE(players->SaveSaveGame("ANNA", "0", save));
            // With an edit, the file just saved is replaced: its XML is rebuilt, edited,
            // enciphered in place, and written under the stored file's name.
            if (hostile.edit) {
                std::string xml = save.ToXml();
                hostile.edit(xml);
                CipherBuffer(&xml[0], xml.size());
                const std::string file = GetStorageFileName(players->GetSaveGameFile("ANNA", "0"), kStorageEnciphered);
                std::string name;
                ASSERT_TRUE(ProfileFolder::OfFileAt(file, name).WriteAtomic(name, xml.data(), xml.size(), {}));
            }
        };
        Look look{*game};
        Driver& d = *driver;
        auto clickNode = [&d](GameNode* node) { d.Click(Look::Centre(node)); };
        auto dialogButton = [&look](const char* dialog, const char* button) -> GameNode* {
            return look.Named(look.OpenDialog(dialog), button);
        };
        int framesAtContinue = 0;
        int framesToShow = 0;
        int64_t gameMsToShow = 0;
        d.steps = {
            {"the menu", [&] { return look.InScene("SCENE_SELECTION") && look.NoDialogs(); },
             [&] { clickNode(look.Named(look.Current(), "BUTTON_PLAY")); }},
            {"continue the saved game", [&] { return dialogButton("CTEXT_START_SAVEGAME", "BUTTON_YES") != nullptr; },
             [&] {
                 clickNode(dialogButton("CTEXT_START_SAVEGAME", "BUTTON_YES"));
                 // Frames are counted from the continue click.
                 framesAtContinue = d.frames;
             }},
            {"the game takes clicks", [&] { return look.Calm(); },
             [&] {
                 framesToShow = d.frames - framesAtContinue;
                 // Game time to a playable level: frames times the task manager's frame period.
                 gameMsToShow = framesToShow * game->GetTaskManager()->GetFramePeriod();
             }},
            {"frames go on", [&] { return d.frames > framesAtContinue + framesToShow + 60; }, [] { raise(SIGTERM); }},
        };

        // Returns once the SIGTERM sent 60 frames after the game became playable ends the run.
        const int status = RunTarnwood(game);
        output.Restore();
        if (!output.NoOpenGL().empty())
            GTEST_SKIP() << "no OpenGL here: " << output.NoOpenGL();
        EXPECT_EQ(d.failed, "") << "the last frame is in " << d.framePath;
        EXPECT_EQ(d.next, d.steps.size());
        EXPECT_EQ(status, Application::kExitNormal);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        for (const std::string& line : log)
            EXPECT_FALSE(LogLineIsFault(line)) << line;
        // Refused once, where the saved game is read or at the player.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.find(": refused the name ") != std::string::npos;
                                }),
                  1);
        // A few seconds of game time (the frames of the scene switch).
        EXPECT_LT(gameMsToShow, 5000);
        std::cout << "the game showed after " << gameMsToShow << " ms of game time\n";
        // Neither the listener nor the FIFO may have been opened during the run.
        EXPECT_EQ(listener.Connections(), 0);
        EXPECT_EQ(fifo.Opens(), 0);
        PropertyStore saved;
        ASSERT_TRUE(players && players->LoadSaveGame("ANNA", saved, "0"));
        // The final saved game holds no cutscene node.
        EXPECT_FALSE(saved.GetNode("cutscene")) << "the refused film is not saved again";
        if (chdir(cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << cwd;
    }
}
