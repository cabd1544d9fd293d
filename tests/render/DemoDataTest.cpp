// The demo data's resource declarations load, with every picture they name,
// through the resource manager and a real OpenGL renderer.
#include "GLTestRenderer.h"

#include "engine/core/base/Storage.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/render/ImageData.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/Mask.h"
#include "engine/render/ParticleManager.h"
#include "engine/render/ResourceParticle.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/Image.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"
#include "engine/sound/ResourceSound.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Ov2;

namespace {

const char* const kDeclarations = "properties/resources.xml";

class DemoData : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        m_OldFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
        const std::string data = std::string(OV_TEST_SOURCE_DIR) + "/../data";
        ASSERT_EQ(chdir(data.c_str()), 0) << data;
        m_PreviousBox = Platform::SetMessageBoxHook(
            [this](const std::string& text, const std::string& caption) { reports += caption + ": " + text + "\n"; });
        m_PreviousSink = Platform::SetLogSink([this](const std::string& entry) { reports += entry + "\n"; });

        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        m_Renderer->SetAlwaysPad(true);
        auto factory = std::make_shared<ObjectFactory>();
        factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
        factory->RegisterSharedFactory("Image", std::make_shared<ResourceImage::_Factory>(m_Renderer));
        factory->RegisterSharedFactory("Mask", std::make_shared<Mask::_Factory>());
        m_Particles = std::make_shared<ParticleManager>();
        m_Particles->Init(m_Renderer);
        factory->RegisterSharedFactory("Particle", std::make_shared<ResourceParticle::_Factory>(
                                                       [particles = m_Particles] { return particles; }));
        factory->RegisterSharedFactory("Sound", std::make_shared<ResourceSound::_Factory>());
        factory->RegisterSharedFactory("Stream", std::make_shared<ResourceStream::_Factory>());
        manager = ResourceManager::Create(nullptr, factory);
        manager->AddDeclarationFile(kDeclarations);
        manager->ReadDeclarations();
    }

    void TearDown() override
    {
        if (manager)
            manager->StopThread();
        manager.reset();
        Platform::SetLogSink(m_PreviousSink);
        Platform::SetMessageBoxHook(m_PreviousBox);
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
    }

    // Section name and item ids of every section of a declaration file, read
    // straight from the file.
    static std::vector<std::pair<std::string, std::vector<std::string>>> Declared(const std::string& file)
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> sections;
        PropertyStore store(file);
        EXPECT_TRUE(store.Load()) << file;
        auto list = store.GetVector("Sections");
        if (!list)
            return sections;
        for (int i = 0; i < list->GetCount(); ++i) {
            auto section = list->GetNode(i);
            if (!section || !section->HasChild("name"))
                continue;
            std::vector<std::string> items;
            for (const PropertyPtr& child : section->GetChildren())
                if (child->IsNode())
                    items.push_back(child->GetId());
            sections.emplace_back(section->GetString("name"), items);
        }
        return sections;
    }

    std::shared_ptr<Image> ImageOf(const std::string& section, const std::string& item)
    {
        auto resource = manager->GetResourceAs<ResourceImage>(section, item);
        return resource ? resource->GetImage() : nullptr;
    }

    std::shared_ptr<ResourceManager> manager;
    std::string reports;

private:
    std::string m_OldFolder;
    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<ParticleManager> m_Particles;
    Platform::MessageBoxHook m_PreviousBox;
    Platform::LogSink m_PreviousSink;
};

// A picture file decoded whole: its size and 0xAARRGGBB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // The alpha (0 to 255) at (x, y), 0 outside.
    int Alpha(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return int(pixels[size_t(y) * size_t(width) + size_t(x)] >> 24);
    }
};

Picture ReadPicture(const std::string& path)
{
    Picture picture;
    ImageLoader loader(path, kStoragePlainFile);
    EXPECT_TRUE(loader.Open() && loader.Decode() && loader.GetDimensions(picture.width, picture.height) &&
                loader.ReadPixels(picture.pixels))
        << path;
    return picture;
}

// The files of a declaration file's images by section and id.
std::map<std::string, std::string> ImageFiles(const std::string& declarations)
{
    std::map<std::string, std::string> files;
    PropertyStore store(declarations);
    EXPECT_TRUE(store.Load()) << declarations;
    auto sections = store.GetVector("Sections");
    for (int i = 0; sections && i < sections->GetCount(); ++i) {
        auto section = sections->GetNode(i);
        for (const PropertyPtr& child : section ? section->GetChildren() : PropertyList()) {
            auto item = std::dynamic_pointer_cast<PropertyNode>(child);
            if (item && item->GetType() == "Image")
                files[section->GetString("name") + ":" + item->GetId()] = item->GetString("file");
        }
    }
    return files;
}

// One record of a layout file, with its picture.
struct Placed {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    Picture picture;

    bool Contains(int gx, int gy) const { return gx >= x && gy >= y && gx < x + width && gy < y + height; }
    int Alpha(int gx, int gy) const { return picture.Alpha(gx - x, gy - y); }
    bool IsScenery() const { return name.find("BACKGROUND") != std::string::npos; }
};

// A layout's records in file order, the front one first.
std::vector<Placed> ReadRoom(const std::string& layout, const std::map<std::string, std::string>& files)
{
    std::vector<Placed> room;
    PropertyStore store("layouts/" + layout + ".xml");
    EXPECT_TRUE(store.Load()) << layout;
    auto node = store.GetNode("layout");
    auto objects = node ? node->GetVector("objects") : nullptr;
    for (int i = 0; objects && i < objects->GetCount(); ++i) {
        auto record = objects->GetNode(i);
        Placed placed;
        placed.name = record->GetString("name");
        placed.x = std::atoi(record->GetString("x").c_str());
        placed.y = std::atoi(record->GetString("y").c_str());
        placed.width = std::atoi(record->GetString("width").c_str());
        placed.height = std::atoi(record->GetString("height").c_str());
        auto file = files.find(record->GetString("section") + ":" + record->GetString("image"));
        EXPECT_TRUE(file != files.end()) << layout << " / " << placed.name;
        if (file != files.end())
            placed.picture = ReadPicture(file->second);
        room.push_back(std::move(placed));
    }
    return room;
}

// The room's object under a click at (x, y), as the story's rooms find it:
// front to back, past the scenery, the first object with a pixel of at
// least its hit threshold (0.2, as the mask rounds it) within 4 pixels.
const Placed* ObjectAt(const std::vector<Placed>& room, int x, int y)
{
    constexpr int kHitAlpha = 51;
    for (const Placed& placed : room) {
        if (placed.IsScenery() || !placed.Contains(x, y))
            continue;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (placed.Contains(x + dx, y + dy) && placed.Alpha(x + dx, y + dy) >= kHitAlpha)
                    return &placed;
    }
    return nullptr;
}

} // namespace

TEST_F(DemoData, EveryDeclaredResourceLoads)
{
    const auto sections = Declared(kDeclarations);
    ASSERT_FALSE(sections.empty());
    for (const auto& [name, items] : sections) {
        auto section = manager->FindSection(name);
        ASSERT_TRUE(section) << name;
        EXPECT_EQ(section->GetItems().size(), items.size()) << name << ": an item the factory did not make";
        for (const std::string& item : items) {
            auto declared = section->GetItem(item);
            ASSERT_TRUE(declared) << name << ":" << item << " was not made";
            auto resource = manager->GetResource(name, item);
            ASSERT_TRUE(resource) << name << ":" << item << " " << declared->ToString();
            if (auto image = std::dynamic_pointer_cast<ResourceImage>(resource)) {
                ASSERT_TRUE(image->GetImage()) << name << ":" << item;
                EXPECT_GT(image->GetImage()->GetFrameCount(), 0) << name << ":" << item;
            }
            if (auto particles = std::dynamic_pointer_cast<ResourceParticle>(resource)) {
                ASSERT_TRUE(particles->GetLibrary()) << name << ":" << item;
                EXPECT_GT(particles->GetLibrary()->GetEmitterCount(), 0) << name << ":" << item;
            }
        }
    }
    EXPECT_EQ(reports, "");
}

TEST_F(DemoData, QueuedSectionsFinishInTheBackground)
{
    for (const auto& [name, items] : Declared(kDeclarations))
        manager->startLoading(name);
    manager->WaitForLoading();
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
    for (const auto& [name, items] : Declared(kDeclarations)) {
        auto section = manager->FindSection(name);
        ASSERT_TRUE(section) << name;
        if (section->IsOnDemand())
            continue;
        for (const std::string& item : items)
            EXPECT_TRUE(section->GetItem(item)->IsLoaded()) << name << ":" << item;
    }
    EXPECT_EQ(reports, "");
}

// The scene script places the pictures by these sizes and plays these grids.
TEST_F(DemoData, PicturesHaveTheFramesTheSceneUses)
{
    struct Case {
        const char* section;
        const char* item;
        int frames, width, height;
    } cases[] = {
        {"demo_room", "room_left", 1, 512, 768},
        {"demo_room", "room_right", 1, 512, 768},
        {"demo_objects", "flame", 6, 32, 56},
        {"demo_objects", "moonlight", 1, 320, 256},
        {"demo_effects", "firefly", 8, 64, 64},
        {"demo_effects", "sparkle", 8, 48, 48},
    };
    for (const Case& c : cases) {
        auto image = ImageOf(c.section, c.item);
        ASSERT_TRUE(image) << c.section << ":" << c.item;
        EXPECT_EQ(image->GetFrameCount(), c.frames) << c.item;
        for (const auto& frame : image->GetFrames()) {
            EXPECT_EQ(frame->GetWidth(), c.width) << c.item;
            EXPECT_EQ(frame->GetHeight(), c.height) << c.item;
        }
    }

    // The room is opaque and drawn without blending; the glow is a mask only,
    // drawn in the sprite's colour.
    EXPECT_FALSE(ImageOf("demo_room", "room_left")->GetFirstFrame()->GetImageData()->HasAlpha());
    EXPECT_TRUE(ImageOf("demo_objects", "candle_glow")->GetFirstFrame()->GetImageData()->IsAlphaOnly());
    EXPECT_TRUE(ImageOf("demo_objects", "moonlight")->GetFirstFrame()->GetImageData()->HasAlpha());
}

TEST_F(DemoData, KeyHitMaskFollowsTheKeyPicture)
{
    auto key = ImageOf("demo_objects", "key");
    auto mask = manager->GetResourceAs<Mask>("demo_objects", "key_hit");
    ASSERT_TRUE(key && mask && mask->GetMaskData());
    const auto& bits = *mask->GetMaskData();
    EXPECT_EQ(bits.GetBitsPerElement(), 1);
    EXPECT_EQ(bits.GetWidth(), key->GetFirstFrame()->GetWidth());
    EXPECT_EQ(bits.GetHeight(), key->GetFirstFrame()->GetHeight());
    EXPECT_TRUE(bits.GetBit(24, 12));  // the bow's ring
    EXPECT_FALSE(bits.GetBit(24, 28)); // the hole in the bow
    EXPECT_FALSE(bits.GetBit(0, 0));
}

// Each story room is a search: its objects to find (the inventory's and the
// fireflies) lie among many small things of the scenery, which are drawn in
// front of some of them. Wherever an object shows, a click there takes it:
// no object in front catches the click, scenery lets it through. Every
// object keeps at least half of itself in sight, and a click on its middle
// (where the play-through clicks) takes it too.
TEST_F(DemoData, StoryRoomsHideTheirObjectsAmongThingsAndTakeClicksWhereTheyShow)
{
    const auto files = ImageFiles("properties/story_resources.xml");
    std::set<std::string> toFind;
    PropertyStore inventory("inventories/inventoryWorkshop.xml");
    ASSERT_TRUE(inventory.Load());
    auto list = inventory.GetNode("inventory")->GetVector("objects");
    for (int i = 0; list && i < list->GetCount(); ++i)
        toFind.insert(list->GetNode(i)->GetString("name"));
    ASSERT_FALSE(toFind.empty());

    constexpr int kHitAlpha = 51;   // the objects' hit threshold
    constexpr int kCoverAlpha = 128; // a picture in front hides what it covers
    const struct {
        const char* layout;
        int screens;
        int thingsPerScreen;
    } rooms[] = {{"layoutWorkshop", 2, 20}, {"layoutCourtyard", 1, 20}, {"layoutCabinet", 1, 10}};
    for (const auto& r : rooms) {
        SCOPED_TRACE(r.layout);
        const std::vector<Placed> room = ReadRoom(r.layout, files);
        std::vector<int> things(size_t(r.screens), 0);
        bool someCovered = false;
        for (size_t k = 0; k < room.size(); ++k) {
            const Placed& object = room[k];
            EXPECT_EQ(object.width, object.picture.width) << object.name;
            EXPECT_EQ(object.height, object.picture.height) << object.name;
            // Small pictures of the scenery are the things of the room.
            if (object.IsScenery() && object.width <= 200 && object.height <= 200)
                ++things[size_t(std::min(r.screens - 1, (object.x + object.width / 2) / 1024))];
            if (!toFind.count(object.name) && object.name.rfind("FIREFLY", 0) != 0)
                continue;
            int opaque = 0, shown = 0, missed = 0;
            for (int py = 0; py < object.height; ++py)
                for (int px = 0; px < object.width; ++px) {
                    if (object.picture.Alpha(px, py) < kHitAlpha)
                        continue;
                    ++opaque;
                    const int x = object.x + px, y = object.y + py;
                    const bool covered = std::any_of(room.begin(), room.begin() + long(k), [&](const Placed& front) {
                        return front.Contains(x, y) && front.Alpha(x, y) >= kCoverAlpha;
                    });
                    if (covered)
                        continue;
                    ++shown;
                    if (ObjectAt(room, x, y) != &object)
                        ++missed;
                }
            ASSERT_GT(opaque, 0) << object.name;
            EXPECT_GE(shown * 2, opaque) << object.name << ": only " << shown << " of " << opaque << " pixels show";
            EXPECT_EQ(missed, 0) << object.name << ": " << missed << " pixels show but do not take a click";
            EXPECT_EQ(ObjectAt(room, object.x + object.width / 2, object.y + object.height / 2), &object) << object.name;
            someCovered = someCovered || shown * 10 <= opaque * 9;
        }
        EXPECT_TRUE(someCovered) << "no object to find is partly hidden";
        for (int screen = 0; screen < r.screens; ++screen)
            EXPECT_GE(things[size_t(screen)], r.thingsPerScreen) << "screen " << screen;
    }
}

// The mist layers drift the mist picture unscaled and wrap it by its width:
// it must tile seamlessly across its left and right edges, fade out at its
// top and bottom, and have no hard edge anywhere inside.
TEST_F(DemoData, TheMistPictureTilesAndHasNoHardEdges)
{
    const auto files = ImageFiles("properties/game_resources.xml");
    ASSERT_TRUE(files.count("game_sprites:MIST"));
    const Picture mist = ReadPicture(files.at("game_sprites:MIST"));
    ASSERT_EQ(mist.width, 1024); // the game's width: one tile covers it
    constexpr int kStep = 10;    // of 255, between neighbouring pixels
    int steepest = 0;
    for (int y = 0; y < mist.height; ++y)
        for (int x = 0; x < mist.width; ++x) {
            const int here = mist.Alpha(x, y);
            steepest = std::max(steepest, std::abs(here - mist.Alpha((x + 1) % mist.width, y)));
            if (y + 1 < mist.height)
                steepest = std::max(steepest, std::abs(here - mist.Alpha(x, y + 1)));
        }
    EXPECT_LE(steepest, kStep);
    for (int x = 0; x < mist.width; ++x) {
        EXPECT_LE(mist.Alpha(x, 0), kStep) << x;
        EXPECT_LE(mist.Alpha(x, mist.height - 1), kStep) << x;
    }
}
