// Particle effects drawn for real: every committed demo effect file loads and
// draws a frame of each of its emitters, and an emitter moved along a path
// through its location setter leaves a trail on the screen.
#include "GLTestRenderer.h"
#include "ImageFixtures.h"
#include "scene/AnimTestSupport.h"

#include "engine/render/Graphics.h"
#include "engine/render/ParticleDevice.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/ParticleManager.h"
#include "engine/scene/ModifierLocation.h"
#include "tests/support/DrawScene.h"
#include "tests/support/ParticleFiles.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <dirent.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

// Fixture that runs test::AnimFixture's set-up first, then opens a GL test renderer, starts a
// ParticleManager on it and makes an empty root node that each test hangs its effects under before
// calling DrawFrame.
class ParticleDemo : public test::AnimFixture {
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE ends SetUp at once if the base set-up failed, so nothing below
        // runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(AnimFixture::SetUp());
        renderer = Ov2::Test::GLTestRenderer();
        // A null renderer fails the test and prints SDL's last error text.
        ASSERT_TRUE(renderer) << SDL_GetError();
        manager = std::make_shared<ParticleManager>();
        // Every ParticleLibrary in these tests is made from this manager, so its Init has to
        // succeed first.
        ASSERT_TRUE(manager->Init(renderer));
        root = SmartPtr<GameNode>(new GameNode("root"));
    }

    // Draws the whole root tree onto a black screen, then resets the screen graphics so the next
    // draw starts from a fresh state.
    void DrawFrame()
    {
        std::shared_ptr<Graphics> g = renderer->GetScreenGraphics();
        test::DrawOnBlack(*g, *root.Get());
        g->Reset();
    }

    // Reads one screen pixel and drops its high byte, so only the low 24 bits are compared and
    // black reads as 0.
    uint32_t Pixel(int x, int y) { return renderer->ReadScreenPixels(x, y, 1, 1)[0] & 0xFFFFFFu; }

    // Counts the non-black pixels in the 64 x 48 area at the origin, which holds the drawing
    // position (32, 30) used below.
    int LitPixels()
    {
        const std::vector<uint32_t> pixels = renderer->ReadScreenPixels(0, 0, 64, 48);
        return static_cast<int>(
            std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFFu) != 0; }));
    }

    std::shared_ptr<RendererOpenGL> renderer;
    std::shared_ptr<ParticleManager> manager;
    SmartPtr<GameNode> root;
};

// Returns the sorted names in the folder that end in ".ovfx"; a folder that cannot be opened gives
// an empty list, and a name of just ".ovfx" is left out by the size check.
std::vector<std::string> EffectFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".ovfx") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order; sorting matches the key order of the expected map below.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ParticleDemo, EveryEffectFileLoadsAndDrawsEachOfItsEmitters)
{
    // The working folder is the demo data folder.
    const std::vector<std::string> files = EffectFiles("particles");
    // Each demo file mapped to its emitter names in library index order.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"candle.ovfx", {"CANDLE_EMBERS", "CANDLE_SMOKE"}},
        {"click_correct.ovfx", {"CLICK_CORRECT"}},
        {"click_incorrect.ovfx", {"CLICK_INCORRECT"}},
        {"inventory_shine.ovfx", {"INVENTORY_SHINE"}},
        {"inventory_trail.ovfx", {"INVENTORY_TRAIL"}},
        {"layout_sparkle.ovfx", {"LAYOUT_SPARKLE"}},
        {"mist.ovfx", {"MIST"}},
        {"shoppinglist_trail.ovfx", {"SHOPPINGLIST_TRAIL"}},
        {"sparkle.ovfx", {"SPARKLE_BURST"}},
        {"used_shine.ovfx", {"USED_SHINE"}},
        {"used_shine_negative.ovfx", {"USED_SHINE_NEGATIVE"}},
        {"used_vortex.ovfx", {"USED_VORTEX"}},
    };
    // A std::map iterates its keys in sorted order, so this list lines up with EffectFiles' sorted
    // result, and an extra or missing file fails the comparison.
    std::vector<std::string> expectedFiles;
    for (const auto& entry : expected)
        expectedFiles.push_back(entry.first);
    EXPECT_EQ(files, expectedFiles);
    for (const std::string& file : files) {
        // Each file gets its own library, so its frames can be released once that library and its
        // effects are gone.
        auto library = std::make_shared<ParticleLibrary>(manager);
        // A non-zero result stops the test and shows the manager's last error for that file.
        ASSERT_EQ(library->Load("particles/" + file, 1), 0) << file << ": " << manager->GetLastError();
        std::vector<std::string> names;
        for (int i = 0; i < library->GetEmitterCount(); ++i)
            names.push_back(library->GetEmitterName(i));
        EXPECT_EQ(names, expected.at(file)) << file;
        for (const std::string& name : names) {
            SmartPtr<ParticleEffect> effect(new ParticleEffect(library));
            effect->SelectEmitter(name);
            // (32, 30) lies inside the 64 x 48 area that LitPixels reads.
            effect->SetPosition(32.0f, 30.0f);
            GameNode::AddChild(effect.Get(), root.Get());
            effect->CreateEmitter();
            // Pre-warms the new emitter by 700 ms before one 16 ms update, so an emitter that
            // builds up slowly already has particles in the single frame drawn.
            effect->AddInitialTime(700);
            effect->Update(16);
            ASSERT_TRUE(effect->IsPlaying()) << name;
            DrawFrame();
            EXPECT_GT(LitPixels(), 0) << name << " drew nothing";
            // Clearing the root keeps each drawn frame to one emitter, so a blank emitter cannot
            // hide behind another's particles.
            GameNode::RemoveAllChildren(root.Get());
        }
    }
    // By now every library and effect made in the loop has gone out of scope, so the device's
    // atlas should hold no frames.
    const auto atlas = manager->GetDevice()->GetAtlas();
    EXPECT_TRUE(atlas.empty()) << "every library released its frames";
}

TEST_F(ParticleDemo, AnEmitterMovedAlongAPathLeavesATrail)
{
    // Particles that stay where they are born and live long.
    test::EmitterSpec spec;
    // No burst, 400 particles per second, zero speed and a 5 s life: each particle stays where it
    // was born for longer than the 640 ms run.
    spec.name = "TRAIL";
    spec.burst = 0.0f;
    spec.rate = 400.0f;
    spec.speed = 0.0f;
    spec.life = 5.0f;
    spec.endless = true;
    spec.size = 4.0f;
    spec.blendDestination = 1; // additive
    // The effect file holds a single 4 x 4 image with all bits set and the one spec above.
    const std::string file = Ov2::Test::TempPath("trail.ovfx");
    Ov2::Test::WriteFile(file, test::MakeEffect({Ov2::Test::EncodePng(4, 4, 6, 8, std::vector<uint32_t>(16, ~0u))},
                                               {spec}));
    auto library = std::make_shared<ParticleLibrary>(manager);
    ASSERT_EQ(library->Load(file, 0), 0) << manager->GetLastError();

    SmartPtr<ParticleEffect> effect(new ParticleEffect(library));
    GameNode::AddChild(effect.Get(), root.Get());
    // With the node at (2, 4) and the offset at (4, 20) the emitter starts on screen at (6, 24).
    effect->SetPosition(2.0f, 4.0f);
    effect->SetEmitterOffset(4.0f, 20.0f);
    effect->CreateEmitter();
    // Along x only: the line leaves y to the offset.
    auto line = ModifierLocationLine::Create(effect.Get(), 4.0f, 20.0f, 56.0f, 20.0f, 500);
    // The line writes its positions through SetEmitterLocation, so it moves the emitter offset
    // while the node's own position stays put.
    line->SetPositionSetter(&ParticleEffect::SetEmitterLocation);
    scene->AddChild(line);
    // 40 frames of 16 ms make 640 ms, past the line's length of 500, so the emitter has reached
    // offset x 56 (screen x 58); Frame advances the fixture's scene, which runs the line, and
    // Update advances the particles.
    for (int frame = 0; frame < 40; ++frame) {
        Frame(16);
        effect->Update(16);
    }
    EXPECT_EQ(effect->GetX(), 2.0f) << "the node stays";
    EXPECT_FLOAT_EQ(effect->GetEmitterOffsetX(), 56.0f) << "the emitter arrived";
    DrawFrame();
    // Samples along y 24, between screen x 6 where the emitter started and 58 where it stopped.
    for (int x : {8, 20, 32, 44, 56})
        EXPECT_NE(Pixel(x, 24), 0u) << "the trail at x " << x;
    // 16 pixels above and below the path stay black because the particles never move off the path.
    EXPECT_EQ(Pixel(32, 8), 0u);
    EXPECT_EQ(Pixel(32, 40), 0u);
}
