// A room-sized scene of N textured, rotated, tinted sprites drawn through the
// full per-frame draw, on OpenGL and on the software device; the time column
// is the time per frame, the counters give draw calls and vertices per frame
// (OpenGL). The demo room (its pictures from data/, 1024 x 768) is drawn the
// same way on both. Headless machines use SDL's offscreen driver.
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/RefCount.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererD3D.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/ResourceImage.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

using namespace Ov2;

namespace {

constexpr int kRoomWidth = 1024;
constexpr int kRoomHeight = 768;
constexpr int kTextureCount = 4;

enum Backend { kOpenGL, kDevice };

struct Room {
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<Renderer> renderer;
    std::vector<std::shared_ptr<Image>> images;
};

Room MakeRoom(Backend backend)
{
    Room r;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    r.window = OwnRenderWindow::Create("render bench", kRoomWidth, kRoomHeight);
    if (!r.window)
        return r;
    auto manager = std::make_shared<ImageManager>(nullptr);
    if (backend == kOpenGL)
        r.renderer = std::make_shared<RendererOpenGL>(manager, r.window);
    else
        r.renderer = std::make_shared<RendererD3D>(manager, r.window, nullptr);
    r.renderer->SetVerticalSync(false);
    if (r.renderer->Init() != 0) {
        r.renderer.reset();
        return r;
    }
    for (int t = 0; t < kTextureCount; ++t) {
        auto image = r.renderer->CreateImage("sprite", 32, 32);
        auto data = image->GetFirstFrame()->GetImageData();
        data->Lock(false);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 225;
                *data->PixelAddress(x, y) = inside ? 0xFF000000u | (0x3F3F3Fu * (t + 1)) : 0x00FFFFFFu;
            }
        data->Unlock();
        r.images.push_back(image);
    }
    return r;
}

Room& SharedRoom(Backend backend)
{
    static Room rooms[2] = {MakeRoom(kOpenGL), MakeRoom(kDevice)};
    return rooms[backend];
}

void Count(benchmark::State& state, Renderer& renderer)
{
    if (auto* gl = dynamic_cast<RendererOpenGL*>(&renderer)) {
        state.counters["draw_calls"] = gl->GetDrawCallCount();
        state.counters["vertices"] = gl->GetDrawnVertexCount();
    }
}

// Draws count sprites spread over the room, each with the texture
// textureOf(i, count) picks, and counts the draw calls and vertices.
template <typename TextureOf>
void DrawRoom(benchmark::State& state, Backend backend, TextureOf textureOf)
{
    Room& room = SharedRoom(backend);
    if (!room.renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    SmartPtr<GameNode> root(new GameNode("root"));
    for (int i = 0; i < count; ++i) {
        SmartPtr<Sprite> sprite(new Sprite(static_cast<float>((i * 37) % kRoomWidth),
                                           static_cast<float>((i * 91) % kRoomHeight),
                                           room.images[textureOf(i, count)]));
        sprite->SetAnchorPoint(4);
        sprite->SetRotation(0.01f * static_cast<float>(i % 628));
        sprite->SetColor(Color(0.9f, 1.0f, 0.5f + 0.5f * static_cast<float>(i % 2), 0.8f));
        GameNode::AddChild(sprite.Get(), root.Get());
    }
    TaskRender task(room.renderer, root);
    for (auto _ : state)
        task.Update(16);
    Count(state, *room.renderer);
}

int Mixed(int i, int) { return i % kTextureCount; }
int Grouped(int i, int count) { return (i * kTextureCount) / count; }

// Sprites sorted by texture would batch into kTextureCount calls; a room
// mixes them, and a sprite joins an earlier call of its texture only past
// sprites that stay clear of it, so the calls follow how much the sprites
// overlap.
void BM_DrawRoom(benchmark::State& state) { DrawRoom(state, kOpenGL, Mixed); }
BENCHMARK(BM_DrawRoom)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same rooms with the sprites grouped by texture, as a layout that
// keeps its objects in layers would draw them.
void BM_DrawRoomGrouped(benchmark::State& state) { DrawRoom(state, kOpenGL, Grouped); }
BENCHMARK(BM_DrawRoomGrouped)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DrawRoomDevice(benchmark::State& state) { DrawRoom(state, kDevice, Mixed); }
BENCHMARK(BM_DrawRoomDevice)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DrawRoomGroupedDevice(benchmark::State& state) { DrawRoom(state, kDevice, Grouped); }
BENCHMARK(BM_DrawRoomGroupedDevice)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The demo room as its script builds it, from the demo data's pictures,
// drawn and presented once per iteration.
void DemoRoom(benchmark::State& state, Backend backend)
{
    Room& room = SharedRoom(backend);
    if (!room.renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    const std::string saved = GetCurrentDirectory();
    const std::string data = GetModuleFolder() + "/../../data";
    if (chdir(data.c_str()) != 0) {
        state.SkipWithError("no demo data beside the build folder");
        return;
    }
    auto factory = std::make_shared<ObjectFactory>();
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    factory->RegisterSharedFactory("Image", std::make_shared<ResourceImage::_Factory>(room.renderer));
    auto resources = ResourceManager::Create(nullptr, factory);
    resources->AddDeclarationFile("properties/resources.xml");
    resources->ReadDeclarations();
    auto image = [&resources](const char* section, const char* id) {
        auto resource = resources->GetResourceAs<ResourceImage>(section, id);
        return resource ? resource->GetImage() : nullptr;
    };
    struct Placed {
        const char* section;
        const char* id;
        float x, y;
    };
    const Placed placed[] = {
        {"demo_room", "room_left", 0, 0},        {"demo_room", "room_right", 512, 0},
        {"demo_objects", "moonlight", 10, 372},  {"demo_objects", "key", 780, 640},
        {"demo_objects", "book", 540, 374},      {"demo_objects", "cup", 180, 275},
        {"demo_objects", "candle", 438, 306},    {"demo_objects", "candle_glow", 406, 236},
        {"demo_objects", "flame", 454, 278},     {"demo_effects", "firefly", 300, 200},
    };
    SmartPtr<GameNode> root(new GameNode("root"));
    for (const Placed& p : placed) {
        SmartPtr<Sprite> sprite(new Sprite(p.x, p.y, image(p.section, p.id)));
        if (std::string(p.id) == "candle_glow") {
            sprite->SetColor(Color(1.0f, 0.7f, 0.35f, 0.6f));
            sprite->SetBlendMode(kBlendAdditive);
        }
        GameNode::AddChild(sprite.Get(), root.Get());
    }
    resources->StopThread();
    if (chdir(saved.c_str()) != 0)
        state.SkipWithError("cannot go back");
    TaskRender task(room.renderer, root);
    for (auto _ : state)
        task.Update(16);
    Count(state, *room.renderer);
}

void BM_DemoRoom(benchmark::State& state) { DemoRoom(state, kOpenGL); }
BENCHMARK(BM_DemoRoom)->Unit(benchmark::kMillisecond);

void BM_DemoRoomDevice(benchmark::State& state) { DemoRoom(state, kDevice); }
BENCHMARK(BM_DemoRoomDevice)->Unit(benchmark::kMillisecond);

} // namespace
