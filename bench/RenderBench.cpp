// A room-sized scene of N textured, rotated, tinted sprites drawn through the
// full per-frame draw on OpenGL; the time column is the time per frame, the
// counters give draw calls and vertices per frame. Headless machines use
// SDL's offscreen driver.
#include "engine/core/base/RefCount.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

using namespace Ov2;

namespace {

constexpr int kRoomWidth = 1024;
constexpr int kRoomHeight = 768;
constexpr int kTextureCount = 4;

struct Room {
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<RendererOpenGL> renderer;
    std::vector<std::shared_ptr<Image>> images;
};

Room& SharedRoom()
{
    static Room room = [] {
        Room r;
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        r.window = OwnRenderWindow::Create("render bench", kRoomWidth, kRoomHeight);
        if (!r.window)
            return r;
        r.renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), r.window);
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
    }();
    return room;
}

// Draws count sprites spread over the room, each with the texture
// textureOf(i, count) picks, and counts the draw calls and vertices.
template <typename TextureOf>
void DrawRoom(benchmark::State& state, TextureOf textureOf)
{
    Room& room = SharedRoom();
    if (!room.renderer) {
        state.SkipWithError("no OpenGL context");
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
    int drawCalls = 0, vertices = 0;
    for (auto _ : state) {
        task.Update(16);
        drawCalls = room.renderer->GetDrawCallCount();
        vertices = room.renderer->GetDrawnVertexCount();
    }
    state.counters["draw_calls"] = drawCalls;
    state.counters["vertices"] = vertices;
}

// Sprites sorted by texture would batch into kTextureCount calls; a room
// mixes them, and a sprite joins an earlier call of its texture only past
// sprites that stay clear of it, so the calls follow how much the sprites
// overlap.
void BM_DrawRoom(benchmark::State& state)
{
    DrawRoom(state, [](int i, int) { return i % kTextureCount; });
}
BENCHMARK(BM_DrawRoom)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same rooms with the sprites grouped by texture, as a layout that
// keeps its objects in layers would draw them.
void BM_DrawRoomGrouped(benchmark::State& state)
{
    DrawRoom(state, [](int i, int count) { return (i * kTextureCount) / count; });
}
BENCHMARK(BM_DrawRoomGrouped)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
