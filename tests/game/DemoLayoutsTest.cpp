// The demo rooms played through their data: the layout list, the constant
// table, the layout scripts and the saved script state; and the mist that
// drifts over the story's rooms.
#include "game/GameFixture.h"

#include "engine/core/app/ClassRegistration.h"
#include "engine/gui/Button.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/DataManager.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"
#include "game/Game.h"
#include "game/MistLayer.h"

#include <cmath>
#include <fstream>

using namespace Ov2;
using test::GameFixture;

namespace {

// Sets up the first three demo rooms as the game does: constants, a 1024 x 768 screen, and images
// for every object. Each layout is constructed and registered in the Lua table before any layout
// script runs, and every OnConstruct runs after that. hall, desk and clock are raw pointers into
// layouts and are valid while the fixture holds them.
class DemoFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        PropertyStore table;
        ASSERT_TRUE(table.LoadFile("properties/constants.xml", 1));
        tables = std::make_shared<BasicProperties>();
        for (const PropertyPtr& child : table.GetChildren())
            tables->CreateFromProperties(child);
        GameServices::Get().getConstant = GameServices::ConstantTable(tables);
        GameServices::Get().screenWidth = 1024;
        GameServices::Get().screenHeight = 768;

        // The first demo rooms (the story's rooms have a test of their own).
        state->DoString("layouts = {} function getLayout(name) return layouts[name] end");
        // The Lua table and getLayout defined just above let the layout scripts find each layout
        // by name once it is registered below.
        for (const char* name : {"layoutHall.xml", "layoutDesk.xml", "layoutClock.xml"}) {
            PropertyStore file;
            // The folder comes from the constant table, so the table must be installed before this
            // line.
            ASSERT_TRUE(file.LoadFile(GameServices::Get().getConstant("DATA_LAYOUT_FOLDER") + "/" + name, 1));
            auto data = std::make_shared<LayoutData>(file.GetNode("layout"));
            layoutData[data->GetName()] = data;
            names.push_back(data->GetName());
            // Images are keyed by section:image, so objects that share a picture add it only once.
            for (const auto& item : data->GetObjects().Items())
                if (!images.count(item.second->section + ":" + item.second->image))
                    AddImage(item.second->section, item.second->image, item.second->width, item.second->height);
        }
        // The serializer script is loaded once, before any layout script.
        state->Load("script/layouts/serialize.lua", LuaState::LoadSourceReader, false);
        // The story start: every layout made and constructed, the scripts
        // run, then every "onConstruct".
        for (const std::string& name : names) {
            SmartPtr<Layout> layout(new Layout(name));
            GameNode::AddChild(layout.Get(), nodeLayout);
            layout->construct();
            layouts.push_back(layout);
            // The layout's Lua self, stored under its name, is what getLayout returns to the
            // scripts.
            state->Global("layouts").Value()[name.c_str()].Set(layout->GetLuaSelf());
        }
        for (const std::string& name : names)
            state->Load("script/layouts/" + name + ".lua", LuaState::LoadSourceReader, false);
        // Every layout's script is already loaded when the first OnConstruct runs.
        for (const auto& layout : layouts)
            layout->OnConstruct();
        // These indexes follow the file order above, which the first test asserts.
        hall = layouts[0].Get();
        desk = layouts[1].Get();
        clock = layouts[2].Get();
    }

    // A click as the input handler gives it, then the frame.
    void Click(Layout* layout, float x, float y)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        // Only the press is sent; the 16 ms step after it lets the layout act on it.
        layout->Dispatch(Message(kMsgLeftDown, data));
        Step(16);
    }

    void Settle()
    {
        // Settles for 60 steps of 16 ms, just under a second, which the page scrolls in the test
        // need to finish.
        for (int i = 0; i < 60; ++i)
            Step(16);
    }

    std::shared_ptr<BasicProperties> tables;
    std::vector<std::string> names;
    Layout* hall = nullptr;
    Layout* desk = nullptr;
    Layout* clock = nullptr;
};

// The width and height a PNG file's header gives.
std::pair<int, int> PngSize(const std::string& path)
{
    // The header is zero-filled, so a missing or short file gives 0 x 0. A PNG begins with an
    // 8-byte signature, then the IHDR chunk's length and type, so the width and height are the
    // big-endian words at bytes 16 and 20.
    unsigned char header[24] = {};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    const auto word = [&header](int at) {
        return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | int(header[at + 3]);
    };
    return {word(16), word(20)};
}

} // namespace

TEST_F(DemoFixture, RoomsPlayThroughAndRestore)
{
    ASSERT_EQ(names, (std::vector<std::string>{"layoutHall", "layoutDesk", "layoutClock"}));
    hall->show();
    EXPECT_EQ(hall->GetLayoutState(), Layout::ACTIVE);
    EXPECT_TRUE(hall->isFullscreen());
    // The hall has two pages of 1024 px each.
    EXPECT_EQ(hall->GetPageCount(), 2);
    EXPECT_EQ(GameServices::ConstantInt("LAYOUT_SCROLLIN_DURATION"), 400);
    EXPECT_FLOAT_EQ(GameServices::ConstantFloat("POI_CLOSE_X_OFFSET"), -8.0f);
    EXPECT_TRUE(GameServices::ConstantBool("LAYOUT_SCROLLOUT_EASEOUT"));
    EXPECT_EQ(GameServices::ConstantInt("MISSING"), 0);
    EXPECT_NE(hall->FindChild("ARROW_EXIT_objectDeskDoor", true), nullptr);
    EXPECT_NE(hall->FindChild("LABEL_EXIT_objectDeskDoor", true), nullptr);
    EXPECT_EQ(hall->GetFirstChild()->GetName(), "BACKGROUND_HALL_1");

    // To the right page, where the key lies.
    Click(hall, 1000, 300);
    Settle();
    // Page 1 of the hall puts the layout's left edge at -1024.
    EXPECT_EQ(hall->GetX(), -1024.0f);
    EXPECT_EQ(hall->GetCurrentPage(), 1);
    TarnwoodObject* key = hall->getObjectByName("objectKey");
    // The screen x is the key's layout x of 1620 minus the 1024 page offset, plus 10 to land
    // inside the key.
    Click(hall, 1620 - 1024 + 10, 550);
    EXPECT_EQ(key->GetState(), FOUND);
    EXPECT_FALSE(key->GetImage());

    // The candle parts: one here, one on the first page.
    TarnwoodObject* group = hall->getObjectByName("objectCandleGroup");
    Click(hall, 1400 - 1024 + 10, 630);
    // Taking one of the two candle parts leaves the group ACTIVE; taking the second, on page 0,
    // makes it FOUND.
    EXPECT_EQ(group->GetState(), ACTIVE);
    Click(hall, 10, 300);
    Settle();
    EXPECT_EQ(hall->GetX(), 0.0f);
    Click(hall, 910, 610);
    EXPECT_EQ(group->GetState(), FOUND);
    // This is the hall script's own count, read back from Lua; the restore later checks it against
    // a spoiled value.
    EXPECT_EQ(Number("return getLayout('layoutHall').mSaved.found"), 3);

    // The door opens the close-up.
    Click(hall, 310, 430);
    EXPECT_EQ(desk->GetLayoutState(), Layout::ACTIVE);
    EXPECT_FALSE(desk->isFullscreen());
    // The close-up is not fullscreen and sits at x 352.
    EXPECT_EQ(desk->GetX(), 352.0f);
    EXPECT_TRUE(desk->isTop());
    Click(desk, 430, 310);
    EXPECT_EQ(desk->getObjectByName("objectLetter")->GetState(), FOUND);
    desk->GetCloseButton()->InvokeNative(desk->GetCloseButton());
    EXPECT_EQ(desk->GetLayoutState(), Layout::HIDDEN);

    // The puzzle.
    clock->show();
    EXPECT_TRUE(clock->IsStarted());
    Click(clock, 310, 310);
    Click(clock, 530, 310);
    // Solving the puzzle raises a banner, and finishing the banner marks the clock solved.
    ASSERT_TRUE(banner);
    banner->Finish();
    EXPECT_TRUE(clock->IsSolved());

    // Save, spoil, restore.
    state->DoString("luaSerializeReset()");
    PropertyStore saved;
    auto layoutList = saved.AddVector("layouts");
    for (const auto& layout : layouts)
        Layout::Save(*layout, *layoutList->AddNode(layout->GetLayoutID(), "Layout"));
    auto objectList = saved.AddVector("objects");
    for (const auto& entry : level)
        TarnwoodObject::Save(*objectList->AddNode(entry.first, "Object"), *entry.second);
    // Spoiling these values shows that the load writes the saved ones back rather than leaving the
    // old ones.
    state->DoString("getLayout('layoutHall').mSaved.found = 99 getLayout('layoutDesk').mSaved.read = false");
    key->SwitchState(LOCKED);

    // loading is set only around the restore calls.
    loading = true;
    for (int i = 0; i < layoutList->GetCount(); ++i)
        Layout::Load(*layouts[static_cast<size_t>(i)], *layoutList->GetNode(i));
    for (int i = 0; i < objectList->GetCount(); ++i) {
        auto node = objectList->GetNode(i);
        // Objects are matched by their node id, not by position.
        TarnwoodObject::Load(*node, *level[node->GetId()]);
    }
    loading = false;
    EXPECT_EQ(Number("return getLayout('layoutHall').mSaved.found"), 3);
    EXPECT_TRUE(Truth("return getLayout('layoutDesk').mSaved.read"));
    EXPECT_EQ(key->GetState(), FOUND);
    EXPECT_EQ(hall->GetLayoutState(), Layout::HIDDEN);
    EXPECT_TRUE(clock->IsSolved());
}

// The two mist bands of the game scene, made from their blueprints, drift
// for three minutes of frames: each shows one seamless picture all the
// while. A band wraps by its width, so that jump must be a whole repeat of
// the picture as drawn; the copy it drags sits one drawn picture away on the
// side it drifts from, as opaque as the band, and the two cover the game's
// width.
TEST_F(GameFixture, TheDemoMistDriftsWithoutSeamsOrJumps)
{
    // Builds its own factory and data manager from the sprite blueprints. The supplier lambda
    // captures data by reference, so it returns the manager assigned a few lines later.
    auto factory = std::make_shared<ObjectFactory>();
    std::shared_ptr<DataManager> data;
    RegisterEngineClasses(factory, [&data] { return data; }, {});
    factory->RegisterFactory("MistLayer", std::make_shared<MistLayer::_Factory>());
    SceneServices::Get().objectFactory = factory;
    data = std::make_shared<DataManager>(factory);
    data->GetFiles().PushBack("properties/game_sprites.xml");
    data->Load();
    PropertyStore resources("properties/game_resources.xml");
    ASSERT_TRUE(resources.Load());
    std::string file;
    auto sections = resources.GetVector("Sections");
    for (int i = 0; sections && i < sections->GetCount(); ++i)
        if (auto section = sections->GetNode(i); section->GetString("name") == "game_sprites")
            file = section->GetNode("MIST") ? section->GetNode("MIST")->GetString("file") : std::string();
    ASSERT_FALSE(file.empty());
    // The image gets the PNG's real size, so the drawn widths match the game's.
    const auto [width, height] = PngSize(file);
    AddImage("game_sprites", "MIST", width, height);
    GameServices::Get().screenWidth = 1024;
    GameServices::Get().screenHeight = 768;

    for (const char* name : {"DEFAULT_UI_MIST_BACK", "DEFAULT_UI_MIST_FRONT"}) {
        SCOPED_TRACE(name);
        SmartPtr<GameNode> node = data->CreateObject(name);
        auto* mist = dynamic_cast<MistLayer*>(node.Get());
        ASSERT_TRUE(mist && mist->GetImage());
        auto* copy = dynamic_cast<Sprite*>(mist->GetFirstChild());
        ASSERT_TRUE(copy && copy->GetImage() == mist->GetImage());
        // The drawn width is the picture's width times the band's x scale; every wrap must be a
        // whole multiple of it.
        const float drawn = mist->GetWidth() * mist->GetScaleX();
        const float speed = mist->GetSpeedX();
        ASSERT_NE(speed, 0.0f);
        // The copy's x is local to the band, so it is scaled into the band's drawn space.
        const float offset = copy->GetX() * mist->GetScaleX();
        EXPECT_FLOAT_EQ(offset, speed > 0.0f ? -drawn : drawn);
        const bool inherits = mist->GetFlags() & GraphicsSettings::AlphaChildren;
        // With AlphaChildren the copy's alpha multiplies the band's, so the product must equal the
        // band's alpha; otherwise the copy's own alpha must equal it.
        EXPECT_FLOAT_EQ(inherits ? mist->GetAlpha() * copy->GetAlpha() : copy->GetAlpha(), mist->GetAlpha());

        int wraps = 0, badJumps = 0, gaps = 0;
        // The loop runs 180 * 60 updates of 16 ms each.
        for (int frame = 0; frame < 180 * 60; ++frame) {
            // Speed is per millisecond, so without a wrap x moves by exactly speed * 16.
            const float expected = mist->GetX() + speed * 16.0f;
            mist->Update(16);
            const float jump = mist->GetX() - expected;
            if (std::fabs(jump) > 0.01f) {
                ++wraps;
                const float repeats = jump / drawn;
                // A jump of -2.0 drawn widths passes, while one of -1.5 counts as a bad jump.
                badJumps += std::fabs(repeats - std::round(repeats)) > 1e-3f;
            }
            const float left = std::min(mist->GetX(), mist->GetX() + offset);
            // The band and its copy span 2 * drawn from the leftmost of the two; a gap is counted
            // when either edge fails to cover 0 to 1024.
            gaps += left > 0.0f || left + 2 * drawn < 1024.0f;
        }
        EXPECT_EQ(badJumps, 0) << "of " << wraps << " wraps";
        EXPECT_EQ(gaps, 0);
        // At least one wrap must happen, or the jump check would have tested nothing.
        EXPECT_GT(wraps, 0);
    }
    // Reset here so that later tests do not keep using this factory.
    SceneServices::Get().objectFactory.reset();
}
