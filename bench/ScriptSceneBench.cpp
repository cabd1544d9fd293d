// Scenes that scripts build and turn: N sprites made from one Lua table
// through set{children = ...}; N small sprites rotated every frame by one
// Lua function, by one function per sprite ("doOften"), or not at all,
// through the update alone (the tree walk and the input handler's collection
// of tree listeners) and through the full frame (update, draw, present) on
// OpenGL; the resident size of a long-running scene. Run from the build folder (the class
// scripts are read from the demo data beside it).
#include "engine/core/app/InputHandler.h"
#include "engine/core/base/FileUtils.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Ov2;

namespace {

// The window is this size, and sprite positions are taken modulo these sides so that every sprite
// starts inside the scene.
constexpr int kSceneWidth = 1024;
constexpr int kSceneHeight = 768;

// A Lua state and an object factory published as scene services, the class
// scripts read from the demo data.
struct Scripts {
    std::shared_ptr<LuaState> lua;
    std::shared_ptr<ObjectFactory> factory;
    bool ready = false;

    // The data folder becomes the process's working directory, so later relative paths resolve
    // against it; if chdir fails, lua and factory stay null and ready stays false.
    Scripts()
    {
        const std::string data = GetModuleFolder() + "/../../data";
        if (chdir(data.c_str()) != 0)
            return;
        lua = std::make_shared<LuaState>();
        lua->DoString("ovx = {}");
        factory = std::make_shared<ObjectFactory>();
        factory->RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
        factory->RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
        // Nodes built later reach the Lua state and the factory through these services, so both
        // are set before ready becomes true.
        SceneServices& services = SceneServices::Get();
        services.luaState = lua;
        services.objectFactory = factory;
        ready = true;
    }
};

// The function-local static is built on the first call only, so the chdir and the Lua state are
// shared by every benchmark that calls it.
Scripts& SharedScripts()
{
    static Scripts scripts;
    return scripts;
}

void BM_BuildFromLuaTable(benchmark::State& state)
{
    Scripts& scripts = SharedScripts();
    if (!scripts.ready) {
        state.SkipWithError("no demo data beside the build folder");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    // The Lua chunk builds count child entries once, outside the timing; for example, i = 1700
    // gives x = 700 and y = 300, each 4x4.
    scripts.lua->DoString("local n = " + std::to_string(count) +
                          " local c = {} for i = 1, n do c[i] = {x = i % 1000, y = i % 700, width = 4, height = 4} end"
                          " benchTable = {children = c}");
    // The same table is read by every round, so each round builds an identical tree.
    LuaVar table = scripts.lua->Global("benchTable").Value();
    for (auto _ : state) {
        SmartPtr<GameNode> root(new GameTree(nullptr));
        root->SetupFromLua(table);
        // Dropping the root while timing is paused keeps teardown out of the measurement, and the
        // old tree does not linger into the next round.
        state.PauseTiming();
        root = SmartPtr<GameNode>();
        state.ResumeTiming();
    }
    // One item is one child built from the table.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildFromLuaTable)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The OpenGL renderer on an offscreen window.
struct Screen {
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<Renderer> renderer;

    Screen()
    {
        // setenv with overwrite 0 keeps an SDL_VIDEODRIVER that is already set; the offscreen
        // driver is chosen only when neither an X nor a Wayland display is named.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = OwnRenderWindow::Create("script bench", kSceneWidth, kSceneHeight);
        // When the window or Init fails, renderer stays or becomes null, and that is what the
        // benchmarks check before skipping.
        if (!window)
            return;
        renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), window);
        // With vertical sync off, Present is not held to the display's refresh, so frame times
        // show the work done.
        renderer->SetVerticalSync(false);
        if (renderer->Init() != 0)
            renderer.reset();
    }

    // The pixel data is locked before writing and unlocked after; Disc needs a non-null renderer.
    std::shared_ptr<Image> Disc(int side)
    {
        auto image = renderer->CreateImage("disc", side, side);
        auto data = image->GetFirstFrame()->GetImageData();
        data->Lock(false);
        const int r = side / 2;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // The disc is centred at (r, r); for side 4, r = 2, so (2, 0) gives 0 + 4 <= 4 and
                // is inside, while (0, 0) gives 8 > 4 and is outside.
                const bool inside = (x - r) * (x - r) + (y - r) * (y - r) <= r * r;
                *data->PixelAddress(x, y) = inside ? 0xFFC08040u : 0x00FFFFFFu;
            }
        data->Unlock();
        return image;
    }
};

Screen& SharedScreen()
{
    static Screen screen;
    return screen;
}

enum Turning { kNoScript, kOneFunction, kFunctionPerSprite };

// A root whose sprites are known to scripts as the global list "sprites".
SmartPtr<GameNode> MakeScene(Scripts& scripts, const std::shared_ptr<Image>& image, int count, Turning turning)
{
    SmartPtr<GameNode> root(new GameTree(nullptr));
    // The chunk resets the global list to empty and returns the adder, so each scene's list holds
    // only its own sprites.
    LuaVar add = scripts.lua->DoString("sprites = {} return function(s) sprites[#sprites + 1] = s end");
    for (int i = 0; i < count; ++i) {
        // For example, i = 30 lands at x = 1110 % 1024 = 86 and y = 2730 % 768 = 426.
        SmartPtr<Sprite> sprite(new Sprite(static_cast<float>((i * 37) % kSceneWidth),
                                           static_cast<float>((i * 91) % kSceneHeight), image));
        sprite->SetAnchorPoint(4);
        // i % 628 runs from 0 to 627, so starting rotations range from 0.00 to 6.27.
        sprite->SetRotation(0.01f * static_cast<float>(i % 628));
        GameNode::AddChild(sprite.Get(), root.Get());
        // The list is filled in every mode, kNoScript included, so all three modes build the same
        // scene.
        add.Call1(sprite->GetLuaSelf());
    }
    // One doOften on the root walks the whole list on each call; the root must be published as a
    // global first so that the chunk can name it.
    if (turning == kOneFunction) {
        scripts.lua->Global("root").Set(root->GetLuaSelf());
        scripts.lua->DoString("root:doOften(function(self, ms)"
                              " local list = sprites"
                              " for i = 1, #list do local s = list[i] s:setRotation(s:rotation() + 0.01) end"
                              " end)");
    } else if (turning == kFunctionPerSprite) {
        // One shared closure is registered on each sprite, which gives count callbacks per frame
        // instead of one.
        scripts.lua->DoString("local turn = function(self, ms) self:setRotation(self:rotation() + 0.01) end"
                              " for i = 1, #sprites do sprites[i]:doOften(turn) end");
    }
    return root;
}

// Frames of count sprites without pictures through the update alone.
void UpdatedScene(benchmark::State& state, Turning turning)
{
    Scripts& scripts = SharedScripts();
    if (!scripts.ready) {
        state.SkipWithError("no demo data beside the build folder");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    // A null image gives sprites without pictures, so only the update is measured.
    SmartPtr<GameNode> root = MakeScene(scripts, nullptr, count, turning);
    // The handler has no window; its per-frame Update is timed together with the tree walk.
    auto input = std::make_shared<InputHandler>(std::weak_ptr<GameWindow>(), root);
    for (auto _ : state) {
        GameNode::Tick(root.Get(), 16);
        input->Update(16);
    }
    // Clearing the globals stops Lua from still referring to this scene's sprites and root after
    // the benchmark ends.
    scripts.lua->DoString("sprites = nil root = nil");
}

void BM_UpdateNoScript(benchmark::State& state) { UpdatedScene(state, kNoScript); }
void BM_UpdateOneFunction(benchmark::State& state) { UpdatedScene(state, kOneFunction); }
void BM_UpdateFunctionPerSprite(benchmark::State& state) { UpdatedScene(state, kFunctionPerSprite); }
BENCHMARK(BM_UpdateNoScript)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateOneFunction)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFunctionPerSprite)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Frames of count sprites of the given side, each one update, draw and present.
void TurnedScene(benchmark::State& state, int side, Turning turning)
{
    Scripts& scripts = SharedScripts();
    Screen& screen = SharedScreen();
    if (!scripts.ready || !screen.renderer) {
        state.SkipWithError("no demo data or no OpenGL renderer");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    SmartPtr<GameNode> root = MakeScene(scripts, screen.Disc(side), count, turning);
    // Each task.Update(16) draws and presents the tree after the tick has turned it.
    TaskRender task(screen.renderer, root);
    for (auto _ : state) {
        GameNode::Tick(root.Get(), 16);
        task.Update(16);
    }
    scripts.lua->DoString("sprites = nil root = nil");
}

void BM_Frame4pxDrawOnly(benchmark::State& state) { TurnedScene(state, 4, kNoScript); }
void BM_Frame4pxOneFunction(benchmark::State& state) { TurnedScene(state, 4, kOneFunction); }
void BM_Frame4pxFunctionPerSprite(benchmark::State& state) { TurnedScene(state, 4, kFunctionPerSprite); }
void BM_Frame64pxDrawOnly(benchmark::State& state) { TurnedScene(state, 64, kNoScript); }
void BM_Frame64pxOneFunction(benchmark::State& state) { TurnedScene(state, 64, kOneFunction); }
void BM_Frame64pxFunctionPerSprite(benchmark::State& state) { TurnedScene(state, 64, kFunctionPerSprite); }
BENCHMARK(BM_Frame4pxDrawOnly)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4pxOneFunction)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4pxFunctionPerSprite)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
// The 64-px runs use only 10,000 sprites.
BENCHMARK(BM_Frame64pxDrawOnly)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame64pxOneFunction)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame64pxFunctionPerSprite)->Arg(10000)->Unit(benchmark::kMillisecond);

// Resident size in MB.
double ResidentMB()
{
    // The second field of statm is the resident page count; if the file cannot be opened or read,
    // resident stays 0 and the result is 0.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // Pages times the page size, in MiB; for example, 25,600 pages of 4,096 bytes give 100.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 900 frames of 10,000 64-px sprites turned by one function; the counters
// give the resident size after 100 and after 900 frames.
void BM_ResidentAfterFrames(benchmark::State& state)
{
    Scripts& scripts = SharedScripts();
    Screen& screen = SharedScreen();
    if (!scripts.ready || !screen.renderer) {
        state.SkipWithError("no demo data or no OpenGL renderer");
        return;
    }
    SmartPtr<GameNode> root = MakeScene(scripts, screen.Disc(64), 10000, kOneFunction);
    TaskRender task(screen.renderer, root);
    double after100 = 0.0;
    for (auto _ : state) {
        // Iterations(1) makes this a single pass of 900 frames of 16 ms each.
        for (int frame = 1; frame <= 900; ++frame) {
            GameNode::Tick(root.Get(), 16);
            task.Update(16);
            // The first sample is taken mid-run, after frame 100; the second is taken after the
            // loop, once all 900 frames are done.
            if (frame == 100)
                after100 = ResidentMB();
        }
    }
    state.counters["rss_100_MB"] = after100;
    state.counters["rss_900_MB"] = ResidentMB();
    scripts.lua->DoString("sprites = nil root = nil");
}
BENCHMARK(BM_ResidentAfterFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
