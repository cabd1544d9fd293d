// Particle effects through the whole application: the manifest makes the
// particle manager, "Particle" resources load through it, and a script
// builds an effect node that plays in the frame loop.
#include "AppTestSupport.h"

#include "engine/render/ParticleEffect.h"
#include "engine/render/ParticleManager.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaState.h"
#include "engine/script/ResourceManager.h"
#include "tests/support/ParticleFiles.h"

#include <gtest/gtest.h>

using namespace Ov2;
using namespace apptest;

// Writes one endless emitter into an effect file and names it in a resources file under section
// "fx". It then starts a windowed application with a renderer, particle manager and resource
// manager, and checks the particle lookup by section and id. A Lua script then adds a playing
// effect node, and the test checks that frames advanced it and that shutdown released the manager.
TEST_F(AppFixture, ScriptsPlayParticleEffectsOfDeclaredResources)
{
    test::EmitterSpec spec;
    spec.image = -1; // untextured squares
    // Endless, so the effect is still running when the third step reads its elapsed time.
    spec.endless = true;
    spec.rate = 100.0f;
    const std::vector<uint8_t> effect = test::MakeEffect({}, {spec});
    WriteFile("particles/Burst.ovfx", std::string(effect.begin(), effect.end()));
    // The file attribute uses a backslash separator, while the file itself was written under a
    // forward-slash path, so loading the resource must accept that form.
    WriteFile("properties/resources.xml", "<r><Vector id=\"Sections\"><Section name=\"fx\">"
                                          "<Particle id=\"burst\" file=\"particles\\Burst.ovfx\"/>"
                                          "</Section></Vector></r>");
    std::vector<std::string> commands = WindowedCommands("Particles");
    commands.push_back("<Node name=\"renderer\" win_opengl=\"true\"/>");
    commands.push_back("<Node name=\"particlemanager\"/>");
    commands.push_back("<Node name=\"resourcemanager\"><Vector id=\"files\">"
                       "<Node file=\"properties/resources.xml\"/></Vector></Node>");
    WriteManifest(commands);

    auto app = MakeApplication();
    // A weak pointer keeps the test from holding the manager alive, so its expiry after Run shows
    // that the application let go of it.
    std::weak_ptr<ParticleManager> manager;
    ParticleEffect* played = nullptr;
    app->onStarted = [&](TestApplication& a) {
        manager = a.GetParticleManager();
        ASSERT_TRUE(a.GetParticleManager());
        ASSERT_TRUE(SceneServices::Get().getParticleLibrary);
        ASSERT_TRUE(SceneServices::Get().getParticleLibrary("fx", "burst")) << "a Windows path, any case";
        EXPECT_FALSE(SceneServices::Get().getParticleLibrary("fx", "none"));
        // The script adds a child of class ParticleEffect to the game tree, naming the section and
        // library ids declared above, with play set.
        a.GetLuaState()->DoString("gameTree:set{children = {{class = 'ParticleEffect', name = 'PARTICLE_TEST',"
                                  " section = 'fx', library = 'burst', play = true}}}");
        played = dynamic_cast<ParticleEffect*>(a.GetGameTree()->FindChild("PARTICLE_TEST", false));
        ASSERT_TRUE(played);
        EXPECT_TRUE(played->IsPlaying());
    };
    float elapsed = 0.0f;
    // The elapsed time is read only in the third step, after two frames could advance the effect;
    // the null check covers an onStarted that stopped at a failed assertion.
    app->steps = {[] {}, [] {}, [&] { elapsed = played ? played->GetElapsed() : 0.0f; }};
    const int status = app->Run();
    // A failed graphics start shows up as a message box rather than a failed status, so the test
    // is skipped instead of failing on machines without OpenGL.
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here: " << box.first;
    EXPECT_EQ(status, Application::kExitNormal);
    EXPECT_GT(elapsed, 0.0f) << "the frame loop advanced the effect";
    EXPECT_TRUE(manager.expired()) << "released at the end";
    EXPECT_TRUE(boxes.empty());
}
