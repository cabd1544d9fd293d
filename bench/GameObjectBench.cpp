// Game rooms: one click tested against every object of a room with the loose
// inside test, and saving and restoring the objects and layouts of a level.
#include "engine/scene/Image.h"
#include "engine/scene/MaskData.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaState.h"
#include "engine/script/Property.h"
#include "game/GameServices.h"
#include "game/Layout.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

// Side in pixels of the one image frame and of its alpha mask; the mask's rows are kFrameSide
// bytes apart.
constexpr int kFrameSide = 64;

// A level of layouts with objects whose images show a ring of pixels.
class RingLevel
{
public:
    // Puts lambdas that capture this into the SceneServices and GameServices singletons and then
    // builds the layouts, so the services must be in place before the first construct call. Object
    // i of each layout sits on a grid 20 wide with 40-pixel spacing: object 25 is at x = 5 * 40 =
    // 200, y = 1 * 40 = 40.
    RingLevel(int layoutCount, int objectsPerLayout)
    {
        lua = std::make_shared<LuaState>();
        // luaSerialize returns the same line for any table, and running that line adds one to
        // storyState.n.
        lua->DoString("ovx = {} storyState = {n = 0} "
                      "function luaSerialize(t) return 'storyState.n = storyState.n + 1' end");
        SceneServices& scene = SceneServices::Get();
        scene.luaState = lua;
        image = std::make_shared<Image>(std::vector<std::shared_ptr<ImageFrame>>{
            std::make_shared<ImageFrame>(0, 0, kFrameSide, kFrameSide, 0.0f, 0.0f, nullptr, kFrameSide, kFrameSide)});
        alpha = std::make_shared<MaskData>(kFrameSide, 8, kFrameSide);
        // Only column x = 10 and row y = 50 are opaque (255); every other pixel is 0.
        for (int y = 0; y < kFrameSide; ++y)
            for (int x = 0; x < kFrameSide; ++x)
                alpha->GetData()[static_cast<size_t>(y) * kFrameSide + x] = (x == 10 || y == 50) ? 255 : 0;
        // Every section and image name resolves to the one shared image.
        scene.getSectionImage = [this](const std::string&, const std::string&) { return image; };
        // A fresh copy on each call, so changes a caller makes to the mask never reach the shared
        // pattern.
        scene.readFrameAlpha = [this](const ImageFrame&) {
            auto copy = std::make_shared<MaskData>(*alpha);
            return copy;
        };
        GameServices& game = GameServices::Get();
        // Unknown ids give nullptr.
        game.findObject = [this](const std::string& id) -> TarnwoodObject* {
            auto found = objects.find(id);
            return found == objects.end() ? nullptr : found->second.Get();
        };
        // emplace keeps the first object stored under an ID; a later object with the same ID is
        // not stored.
        game.addObject = [this](const SmartPtr<TarnwoodObject>& object) { objects.emplace(object->GetID(), object); };
        // operator[] inserts an empty pointer for a name that has no data.
        game.getLayoutData = [this](const std::string& name) { return data[name]; };
        game.isLoading = [this] { return loading; };
        // The Lua class is registered before any layout is constructed.
        Layout::RegisterLuaClass();
        for (int l = 0; l < layoutCount; ++l) {
            const std::string name = "layout" + std::to_string(l);
            auto node = std::make_shared<PropertyNode>("layout", "Node");
            node->AddValue(PropertyValue::FromString("name", name, true));
            auto list = node->AddVector("objects");
            for (int i = 0; i < objectsPerLayout; ++i) {
                auto element = list->AddNode("", "Node");
                element->AddValue(PropertyValue::FromString("name", name + "object" + std::to_string(i), true));
                element->AddValue(PropertyValue::FromString("image", "img", true));
                element->AddValue(PropertyValue::FromInt("x", (i % 20) * 40, true));
                element->AddValue(PropertyValue::FromInt("y", (i / 20) * 40, true));
            }
            data[name] = std::make_shared<LayoutData>(node);
            SmartPtr<Layout> layout(new Layout(name));
            // Each layout is attached under root before construct and show run.
            GameNode::AddChild(layout.Get(), root.Get());
            layout->construct();
            layout->show();
            layouts.push_back(layout);
        }
    }
    // The services' lambdas capture this, so they are reset to defaults here; the layouts and
    // objects are released first, while those services are still in place.
    ~RingLevel()
    {
        layouts.clear();
        objects.clear();
        root = SmartPtr<GameNode>();
        GameServices::Get() = GameServices();
        SceneServices::Get() = SceneServices();
    }

    std::shared_ptr<LuaState> lua;
    std::shared_ptr<Image> image;
    std::shared_ptr<MaskData> alpha;
    std::map<std::string, std::shared_ptr<LayoutData>> data;
    std::map<std::string, SmartPtr<TarnwoodObject>> objects;
    std::vector<SmartPtr<Layout>> layouts;
    SmartPtr<GameNode> root{new GameNode("root")};
    bool loading = false;
};

void ClickAgainstRoom(benchmark::State& state)
{
    RingLevel level(1, static_cast<int>(state.range(0)));
    Layout& room = *level.layouts.front();
    int hits = 0;
    for (auto _ : state) {
        // The object names are fetched again on every pass, so that lookup is part of the timed
        // cost.
        for (const std::string& name : room.GetObjectNames())
            hits += room.getObjectByName(name)->isInsideLoose(415.0f, 232.0f) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ClickAgainstRoom)->Arg(300)->Unit(benchmark::kMicrosecond);

void SaveAndRestoreLevel(benchmark::State& state)
{
    // 30 layouts of 20 objects each, which is 600 objects.
    RingLevel level(30, 20);
    for (auto _ : state) {
        PropertyNode saved("level", "Level");
        auto layouts = saved.AddVector("layouts");
        for (const auto& layout : level.layouts)
            Layout::Save(*layout, *layouts->AddNode(layout->GetLayoutID(), "Layout"));
        auto objects = saved.AddVector("objects");
        for (const auto& entry : level.objects)
            TarnwoodObject::Save(*objects->AddNode(entry.first, "Object"), *entry.second);
        // isLoading reports true to game code only while the saved state is being read back.
        level.loading = true;
        for (int i = 0; i < layouts->GetCount(); ++i)
            Layout::Load(*level.layouts[static_cast<size_t>(i)], *layouts->GetNode(i));
        for (int i = 0; i < objects->GetCount(); ++i) {
            auto node = objects->GetNode(i);
            // Node ids are the map keys written during the save, so operator[] finds an existing
            // object here.
            TarnwoodObject::Load(*node, *level.objects[node->GetId()]);
        }
        level.loading = false;
    }
    // 630 items per pass: 30 layouts plus 600 objects.
    state.SetItemsProcessed(state.iterations() * 630);
}
BENCHMARK(SaveAndRestoreLevel)->Unit(benchmark::kMillisecond);

} // namespace
