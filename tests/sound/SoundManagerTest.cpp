/*
 * Checks the sound manager against the recording sound library: opening and closing the device,
 * clamping volumes, muting on window messages, and the `ovx` script functions that loop and stop
 * sounds by name. Each test builds a manager on a Lua state whose `ovx` table exists before
 * `SoundManager::Create`. The scene's sound lookup is replaced so every name resolves to one
 * cached `Sound` per "section:name", except "missing". Recorded library calls are cleared after
 * setup, so each test sees only the calls it causes.
 */
#include "engine/core/base/Message.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundManager.h"
#include "engine/script/LuaState.h"
#include "sound/SoundFixture.h"

#include <map>
#include <vector>

using namespace Ov2;

namespace {

using Calls = std::vector<std::string>;

// Owns the Lua state, the manager and the sounds handed out by the lookup hook, and records every
// lookup as "section|name".
class SoundManagerTest : public test::SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        state = std::make_shared<LuaState>();
        // The empty `ovx` table is created before the manager, so the manager has a table to hold
        // its script functions.
        state->DoString("ovx = {}");
        manager = SoundManager::Create(state);
        // Sounds by "section:item"; the recording stand-in plays them.
        WriteSoundFile("s.wav");
        SceneServices::Get().getSound = [this](const std::string& section,
                                               const std::string& name) -> std::shared_ptr<iPlayableSound> {
            lookups.push_back(section + "|" + name);
            // "missing" returns no sound, which lets tests check the logged failure path.
            if (name == "missing")
                return nullptr;
            // Caching by "section:name" means looping the same name twice gets the same `Sound`
            // object back.
            auto& sound = sounds[section + ":" + name];
            if (!sound) {
                sound = std::make_shared<Sound>();
                sound->Load("s.wav", 0);
            }
            return sound;
        };
        // Drops the calls made while opening the device and creating the manager.
        library->Take();
    }

    void TearDown() override
    {
        // Teardown runs from the manager down to the Lua state, and only then does the fixture
        // uninstall the library and reset the scene services.
        manager.reset();
        sounds.clear();
        state.reset();
        SoundFixture::TearDown();
    }

    // Wraps a bool payload in a message with the given id, in the form `OnMessage` reads.
    static Message Flag(int id, bool value)
    {
        return Message(id, std::make_shared<TemplateMessageData<bool>>(value));
    }

    std::shared_ptr<LuaState> state;
    std::shared_ptr<SoundManager> manager;
    std::map<std::string, std::shared_ptr<Sound>> sounds;
    std::vector<std::string> lookups;
};

TEST_F(SoundManagerTest, OpensTheLibraryAndClosesItWhenDestroyed)
{
    EXPECT_TRUE(library->open);
    EXPECT_TRUE(IsSoundEnabled());
    manager.reset();
    // Destroying the manager turns sound off and closes the device it opened.
    EXPECT_FALSE(IsSoundEnabled());
    EXPECT_FALSE(library->open);
}

TEST_F(SoundManagerTest, WithoutDeviceSoundStaysOff)
{
    manager.reset();
    // The next open fails, so the new manager works without a device.
    library->openResult = false;
    manager = SoundManager::Create(state);
    EXPECT_FALSE(IsSoundEnabled());
    library->Take();
    manager->SetSoundVolume(0.5f);
    manager->SetMusicVolume(0.5f);
    // With no device, the volume setters are ignored and both volumes stay at their default of
    // 1.0.
    EXPECT_FLOAT_EQ(manager->GetSoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(manager->GetMusicVolume(), 1.0f);
    state->DoString("ovx.loopSound('a:b') ovx.stopAllLoops()");
    // With no device, the script functions reach neither the lookup nor the library.
    EXPECT_TRUE(library->calls.empty());
}

TEST_F(SoundManagerTest, VolumesAreClampedAndTheEffectsMasterFollows)
{
    manager->SetSoundVolume(0.5f);
    manager->SetMusicVolume(3.0f);
    EXPECT_FLOAT_EQ(manager->GetMusicVolume(), 1.0f);
    manager->SetSoundVolume(-1.0f);
    EXPECT_FLOAT_EQ(manager->GetSoundVolume(), 0.0f);
    // Only the effects volume reaches the library, and setting the music volume causes no call.
    // The values fit scaling by 255 and truncating: 0.5 becomes 127, and the clamped −1.0 becomes
    // 0.
    EXPECT_EQ(library->Take(), (Calls{"SetEffectsVolume 127", "SetEffectsVolume 0"}));
}

// Minimising (517) and deactivating (518) share one muted flag: the last
// message wins.
TEST_F(SoundManagerTest, WindowMessagesMuteAndRestoreTheEffects)
{
    manager->SetSoundVolume(0.6f);
    library->Take();
    struct Step {
        int id;
        bool value;
        bool muted;
        const char* call;
    };
    // Each step expects exactly one library call. Unmuting restores the stored 0.6, which appears
    // as 153 (0.6 × 255).
    const Step steps[] = {
        {kMsgActivationChanged, false, true, "SetEffectsVolume 0"},
        {kMsgActivationChanged, true, false, "SetEffectsVolume 153"},
        {kMsgMinimizedChanged, true, true, "SetEffectsVolume 0"},
        {kMsgActivationChanged, true, false, "SetEffectsVolume 153"},
    };
    for (const Step& step : steps) {
        manager->OnMessage(Flag(step.id, step.value));
        EXPECT_EQ(manager->IsMuted(), step.muted);
        EXPECT_EQ(library->Take(), (Calls{step.call}));
    }
    // A message id the manager does not mute on changes nothing in the library.
    manager->OnMessage(Flag(kMsgFullscreenChanged, true));
    EXPECT_TRUE(library->calls.empty());
    // A volume set while muted is kept for later.
    manager->OnMessage(Flag(kMsgMinimizedChanged, true));
    manager->SetSoundVolume(0.2f);
    // The library still gets 0 while muted.
    EXPECT_EQ(library->Take(), (Calls{"SetEffectsVolume 0"}));
}

TEST_F(SoundManagerTest, ScriptsLoopAndStopSoundsByName)
{
    state->DoString("ovx.loopSound('music:theme') ovx.loopSound('click')");
    // A name without a colon is looked up with an empty section, as "|click" shows.
    EXPECT_EQ(lookups, (std::vector<std::string>{"music|theme", "|click"}));
    ASSERT_EQ(manager->GetLoops().size(), 2u);
    const int theme = manager->GetLoops().at("music:theme");
    const int click = manager->GetLoops().at("click");
    // The loop's channel plays a sample that the library marked as looped.
    EXPECT_TRUE(library->samples.at(library->channels.at(theme).sample).looped);

    state->DoString("ovx.stopLoop('music:theme')");
    EXPECT_FALSE(library->IsPlaying(theme));
    EXPECT_EQ(manager->GetLoops().count("music:theme"), 0u);
    state->DoString("ovx.stopLoop('music:theme')");  // nothing left to stop

    library->Take();
    state->DoString("ovx.stopAllLoops() ovx.stopAllLoops()");
    const std::string stop = "StopChannel " + std::to_string(click);
    // `stopAllLoops` stops each recorded channel but keeps the entries, so calling it twice stops
    // the same channel twice and "click" stays in the map.
    EXPECT_EQ(library->Take(), (Calls{stop, stop}));
    EXPECT_EQ(manager->GetLoops().size(), 1u);
}

// Looping a name again stops its running channel first; a name without a
// sound is logged and leaves nothing behind.
TEST_F(SoundManagerTest, LoopingANameAgainReplacesItsChannel)
{
    state->DoString("ovx.loopSound('a:wind')");
    const int first = manager->GetLoops().at("a:wind");
    state->DoString("ovx.loopSound('a:wind')");
    const int second = manager->GetLoops().at("a:wind");
    EXPECT_NE(first, second);
    // The earlier channel is stopped before the new one is recorded under the same name.
    EXPECT_FALSE(library->IsPlaying(first));
    EXPECT_TRUE(library->IsPlaying(second));

    state->DoString("ovx.loopSound('a:missing')");
    EXPECT_EQ(manager->GetLoops().count("a:missing"), 0u);
    EXPECT_NE(log.find("a:missing"), std::string::npos);
}

TEST_F(SoundManagerTest, ScriptFunctionsOutlivingTheManagerDoNothing)
{
    manager.reset();
    library->Take();
    // The functions stay callable from Lua after the manager is gone and raise no error, so the
    // chunk still returns true.
    EXPECT_TRUE(state->DoString("ovx.loopSound('a:b') ovx.stopLoop('a:b') ovx.stopAllLoops() return true").ToBool());
    EXPECT_TRUE(lookups.empty());
    EXPECT_TRUE(library->calls.empty());
}

} // namespace
