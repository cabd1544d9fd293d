/*
 * Drives AudioManager through the recording sound library: anonymous and tagged tracks, cross
 * fades, the volume mix, groups, type fades, pausing, the Lua bindings, and the MixerSample,
 * MixerStream and resource classes underneath. The fixture's SetUp writes kDefinitions with a "ui"
 * base group at 0.5 and publishes the manager to Lua as the global "am". Tests call it from C++ or
 * through Run, Number and Truth, advance virtual time with Step, and then read channel volume,
 * pan, frequency, pause state or the recorded calls from the library. A track is only listed once
 * a Step has run after it was started.
 */
#include "engine/core/base/Cipher.h"
#include "engine/script/LuaVar.h"
#include "scenes/AudioFixture.h"
#include "scenes/TarnwoodSoundManager.h"

using namespace Ov2;
using test::Def;

namespace {

// "odd" spells its type as "Music", which TypeFromName rejects. "hum", "menu" and "level" repeat
// without end.
const std::string kDefinitions =
    Def("click", "resource_id=\"click\" section=\"audio\" type=\"sfx\" base_group=\"ui\"") +
    Def("chime", "resource_id=\"chime\" section=\"audio\" type=\"sfx\"") +
    Def("still", "resource_id=\"still\" section=\"audio\" type=\"sfx\"") +
    Def("high", "resource_id=\"high\" section=\"audio\" type=\"sfx\"") +
    Def("hum", "resource_id=\"click\" section=\"audio\" type=\"ambient\" repeat_count=\"-1\"") +
    Def("menu", "resource_id=\"theme\" section=\"audio\" type=\"music\" repeat_count=\"-1\"") +
    Def("level", "resource_id=\"click\" section=\"audio\" type=\"music\" repeat_count=\"-1\"") +
    Def("odd", "resource_id=\"click\" section=\"audio\" type=\"Music\"");

class AudioManagerTest : public test::AudioFixture {
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        MakeAudio(kDefinitions, "<Node name=\"ui\" volume=\"0.5\"/>");
        // Lua scripts reach the manager as am, using method calls such as am:playTrack{...}.
        state->Global("am").Set(audio->GetLuaSelf());
    }

    void Run(const std::string& code) { state->DoString(code); }
    // Prepends "return" so a Lua expression can be evaluated and its result read back.
    double Number(const std::string& code) { return state->DoString("return " + code).ToNumber(); }
    bool Truth(const std::string& code) { return state->DoString("return " + code).ToBool(); }
};

// An unknown definition is refused. Two plays of the same definition make two tracks on two
// separate channels.
TEST_F(AudioManagerTest, PlaySoundMakesAnonymousTracks)
{
    EXPECT_FALSE(audio->PlaySound("nothing"));
    EXPECT_TRUE(audio->PlaySound("chime"));
    EXPECT_TRUE(audio->PlaySound("chime"));
    Step(10);
    ASSERT_EQ(TrackCount(AudioManager::kSfx), 2);
    EXPECT_NE(Channel(AudioManager::kSfx, 0), Channel(AudioManager::kSfx, 1));
    // Reported played, but of no type: it never sounds.
    EXPECT_TRUE(audio->PlaySound("odd"));
    EXPECT_EQ(TrackCount(AudioManager::kMusic), 0);
}

// Replaying a tag with the same definition keeps its channel. A different definition stops the old
// channel at once, before any Step, and a single track under the tag takes over.
TEST_F(AudioManagerTest, TaggedTrackRestartsOnlyForAnotherDefinition)
{
    audio->PlayTagged("t", "chime");
    Step(10);
    const int first = Channel(AudioManager::kSfx);
    audio->PlayTagged("t", "chime");
    Step(10);
    EXPECT_EQ(Channel(AudioManager::kSfx), first);

    audio->PlayTagged("t", "click");
    EXPECT_FALSE(library->IsPlaying(first));
    Step(10);
    ASSERT_EQ(TrackCount(AudioManager::kSfx), 1);
    EXPECT_EQ(Track(AudioManager::kSfx).GetDefinitionName(), "click");
    EXPECT_TRUE(library->IsPlaying(Channel(AudioManager::kSfx)));
}

// A new music tag fades in while the old one fades out and goes.
TEST_F(AudioManagerTest, CrossFadeSwapsTheMusic)
{
    // A fade time of 0 makes the track start at full volume straight away.
    ASSERT_TRUE(audio->CrossFadeTrack("music", "menu", 0));
    Step(10);
    const int menu = Channel(AudioManager::kMusic);
    EXPECT_TRUE(library->streams.at(library->Find(menu)->stream));  // looping stream
    ASSERT_TRUE(audio->CrossFadeTrack("music2", "level", 1000));
    // Halfway through the 1000 ms fade, both tracks sit near half of 255.
    Step(500);
    ASSERT_EQ(TrackCount(AudioManager::kMusic), 2);
    EXPECT_NEAR(library->Find(menu)->volume, 127, 3);
    EXPECT_NEAR(library->Find(Channel(AudioManager::kMusic, 1))->volume, 127, 3);
    // 1010 ms in total is past the end of the fade, so the old track has been removed and its
    // channel stopped.
    Step(510);
    ASSERT_EQ(TrackCount(AudioManager::kMusic), 1);
    EXPECT_EQ(Track(AudioManager::kMusic).GetTag(), "music2");
    EXPECT_FALSE(library->IsPlaying(menu));
    EXPECT_TRUE(audio->IsTrackPlaying("music2"));
}

// Each track's volume: player volume for its type x type ramp x group x
// base group x its definition x its own.
TEST_F(AudioManagerTest, MixVolume)
{
    // sfx volume 0.5 × hud group volume 0.5 × the ui base group 0.5 × the track's own 0.5 =
    // 0.0625, and 0.0625 × 255 truncates to 15.
    audio->SetSfxVolume(0.5f);
    Run("am:setTrackVolume{group='hud', volume=0.5}");
    Run("am:playTrack{group='hud', tag='c', definition='click', volume=0.5}");
    // The base group is known once the track has started.
    Step(20);
    EXPECT_EQ(library->Find(Channel(AudioManager::kSfx))->volume, int(0.5f * 0.5f * 0.5f * 0.5f * 255));
    audio->PlaySound("chime");  // the resource's own default volume 0.5
    Step(10);
    // sfx volume 0.5 × the chime resource's default 0.5 gives 63.
    EXPECT_EQ(library->Find(Channel(AudioManager::kSfx, 1))->volume, int(0.5f * 0.5f * 255));
}

// A resource's own volume and panning hold for the whole play, not only for
// the start.
TEST_F(AudioManagerTest, ResourceDefaultsHoldWhileTheSoundPlays)
{
    // The chime resource has volume 0.5, "still" has panning 0, and "high" has pitch 2.
    Run("am:playTrack{tag='c', definition='chime'}");
    Run("am:playTrack{tag='s', definition='still', pan=-1}");
    Run("am:playTrack{tag='h', definition='high'}");
    Step(10);
    // Checked after one more frame and again after thirty more, both still within the 1000 ms
    // samples. The results are 127 from volume 0.5, a centred pan of 128 even though -1 was asked,
    // and 88200, which is 2 × 44100.
    for (int frames : {1, 30}) {
        SCOPED_TRACE(frames);
        Step(10 * frames);
        ASSERT_EQ(TrackCount(AudioManager::kSfx), 3);
        EXPECT_EQ(library->Find(Channel(AudioManager::kSfx, 0))->volume, 127);
        EXPECT_EQ(library->Find(Channel(AudioManager::kSfx, 1))->pan, 128);
        EXPECT_EQ(library->Find(Channel(AudioManager::kSfx, 2))->frequency, 88200);
    }
}

TEST_F(AudioManagerTest, LuaTrackQueries)
{
    // An unknown tag reads 1, an unknown group reads 0, and an empty table reads 1.
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{tag='none'}"), 1.0);
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{group='none'}"), 0.0);
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{}"), 1.0);
    Run("am:setTrackVolume{group='later', volume=0.25}");
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{group='later'}"), 0.25);
    // A negative volume is ignored, so the group keeps 0.25.
    Run("am:setTrackVolume{group='later', volume=-1}");
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{group='later'}"), 0.25);

    Run("am:playTrack{tag='h', definition='hum', volume=0.5}");
    Step(10);
    EXPECT_TRUE(Truth("am:isTrackPlaying('h')"));
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{tag='h'}"), 0.5);
    Run("am:setTrackVolume{tag='h', volume=0.75}");
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume{tag='h'}"), 0.75);
    // A tag stops at once; the fade time is only for groups.
    Run("am:stopTrack{tag='h', fadeTime=5000}");
    Step(10);
    EXPECT_EQ(TrackCount(AudioManager::kAmbient), 0);
    EXPECT_FALSE(Truth("am:isTrackPlaying('h')"));
}

// Arguments of the wrong kind count as absent fields.
TEST_F(AudioManagerTest, LuaArgumentsOfTheWrongKind)
{
    // Each call runs under pcall and yields the error text when it fails, so "" means it raised
    // nothing. The last call starts "hum" under tag t, and its string volume is ignored.
    for (const char* call : {"am:playTrack('x')", "am:stopTrack(nil)", "am:fadeType(3)",
                             "am:crossFadeTrack{tag=1, definition='hum'}",
                             "am:playTrack{tag='t', definition='hum', volume='loud'}"})
        EXPECT_EQ(state->DoString(std::string("local ok, e = pcall(function() ") + call +
                                  " end) return ok and '' or tostring(e)")
                      .ToString(),
                  "")
            << call;
    // A number instead of a table reads like the empty table, giving 1.
    EXPECT_DOUBLE_EQ(Number("am:getTrackVolume(5)"), 1.0);
    EXPECT_FALSE(Truth("am:isTrackPlaying()"));
    Step(10);
    ASSERT_EQ(TrackCount(AudioManager::kAmbient), 1);
    EXPECT_EQ(Track(AudioManager::kAmbient).GetTag(), "t");
    // The non-numeric volume left the track's own volume at 1.
    EXPECT_FLOAT_EQ(Track(AudioManager::kAmbient).GetOwnSettings().GetVolume(), 1.0f);
}

TEST_F(AudioManagerTest, GroupsStopTogether)
{
    // a (ambient) and b (sfx) belong to group "room"; c has no group.
    Run("am:playTrack{group='room', tag='a', definition='hum'} am:playTrack{group='room', tag='b', definition='chime'}"
        " am:playTrack{tag='c', definition='hum'}");
    Step(10);
    Run("am:stopTrack{group='room', fadeTime=100}");
    // 110 ms covers the 100 ms fade. Both room tracks are gone and c is left.
    Step(110);
    EXPECT_EQ(TrackCount(AudioManager::kSfx), 0);
    ASSERT_EQ(TrackCount(AudioManager::kAmbient), 1);
    EXPECT_EQ(Track(AudioManager::kAmbient).GetTag(), "c");
}

// A type's ramp fades without stopping; a second fade goes on from where
// the first one got.
TEST_F(AudioManagerTest, FadeTypeRampsTheTypeVolume)
{
    Run("am:crossFadeTrack{tag='m', definition='level'}");
    Step(10);
    const int channel = Channel(AudioManager::kMusic);
    // After 1000 of 2000 ms, the fade to 0 is at 0.5, about 127.
    Run("am:fadeType{type='music', targetVolume=0, duration=2000}");
    Step(1000);
    EXPECT_NEAR(library->Find(channel)->volume, 127, 3);
    // The second fade starts from 0.5 and rises 0.125 in 500 ms, reaching 0.625 of 255.
    Run("am:fadeType{type='music', targetVolume=1, duration=2000}");
    Step(500);
    EXPECT_NEAR(library->Find(channel)->volume, int(0.625 * 255), 3);
    // Without a duration the type volume jumps to 0, but the track is kept.
    Run("am:fadeType{type='music', targetVolume=0}");
    Step(10);
    EXPECT_EQ(library->Find(channel)->volume, 0);
    EXPECT_EQ(TrackCount(AudioManager::kMusic), 1);
    // The type name in the wrong case is ignored, and so is a call with no target volume, so the
    // volume stays at 0.
    Run("am:fadeType{type='Music', targetVolume=1} am:fadeType{type='music'}");
    Step(10);
    EXPECT_EQ(library->Find(channel)->volume, 0);
}

TEST_F(AudioManagerTest, PauseAndResume)
{
    audio->PlaySound("chime");
    Run("am:crossFadeTrack{tag='m', definition='level'}");
    Step(10);
    // Pausing sfx leaves the music channel running.
    audio->PauseSfx(true);
    EXPECT_TRUE(library->IsPaused(Channel(AudioManager::kSfx)));
    EXPECT_FALSE(library->IsPaused(Channel(AudioManager::kMusic)));
    EXPECT_EQ(Track(AudioManager::kSfx).GetState(), AudioTrack::kPaused);
    audio->PauseSfx(false);
    // Take empties the recorded calls, so only what pauseAudio issues is compared next.
    library->Take();
    Run("am:pauseAudio()");
    // pauseAudio issues one library call rather than one call per channel.
    EXPECT_EQ(library->Take(), (std::vector<std::string>{"SetPaused -3 1"}));
    EXPECT_TRUE(library->IsPaused(Channel(AudioManager::kMusic)));
    Run("am:resumeAudio()");
    EXPECT_FALSE(library->IsPaused(Channel(AudioManager::kMusic)));
}

TEST_F(AudioManagerTest, WithSoundOffScriptsAreSilent)
{
    SetSoundEnabled(false);
    // Every script entry point is called while sound is off, and then time passes.
    Run("am:crossFadeTrack{tag='m', definition='level', fadeTime=10} am:playTrack{tag='a', definition='chime'}"
        " am:stopTrack{group='g'} am:setTrackVolume{tag='a', volume=1} am:fadeType{type='sfx', targetVolume=0}"
        " am:pauseAudio() am:resumeAudio()");
    EXPECT_FALSE(Truth("am:isTrackPlaying('a')"));
    Step(100);
    EXPECT_TRUE(library->calls.empty());
}

TEST_F(AudioManagerTest, ScriptTableOutlivingTheManagerRaisesNoCrash)
{
    // The Lua global still refers to the manager's table after the manager is gone. The call must
    // fail as a Lua error that pcall catches, giving false.
    audio.reset();
    EXPECT_FALSE(Truth("pcall(function() am:pauseAudio() end)"));
}

// The sample's default volume, pan and pitch, the values asked for at play time, and the library
// calls expected from that play.
struct SampleCase {
    const char* name;
    float defaultVolume, defaultPan, defaultPitch;
    float volume, pan, pitch;
    std::vector<std::string> calls;
};

class MixerSampleTest : public test::AudioFixture, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(MixerSampleTest, PlaysWithItsDefaults)
{
    const SampleCase& c = GetParam();
    MakeAudio("");
    MixerSample sample;
    // Load returns 0 on success.
    ASSERT_EQ(sample.Load("click.wav", 0), 0);
    sample.SetDefaults(c.defaultVolume, c.defaultPan, c.defaultPitch);
    library->Take();
    ChannelHandle channel;
    ASSERT_TRUE(sample.Play(channel, c.volume, c.pan, c.pitch, false));
    EXPECT_EQ(library->Take(), c.calls);
    EXPECT_EQ(sample.GetRunningPlays(), 1);
    // Stopping twice must not push the running count below zero.
    sample.Stop(channel);
    sample.Stop(channel);
    EXPECT_EQ(sample.GetRunningPlays(), 0);
}

// In Plain, the default pan of 0 means the asked pan of 0.4 makes no SetPan call, and the sample
// starts directly. In Set, 0.5 volume becomes 127 and half pitch becomes 22050, applied while the
// sample is paused. In PitchLimited, default pitch 2 × asked pitch 2 gives 176400 = 4 × 44100.
INSTANTIATE_TEST_SUITE_P(
    Defaults, MixerSampleTest,
    ::testing::Values(
        SampleCase{"Plain", 1, 0, 1, 1, 0.4f, 1, {"SetSampleLoop 0", "PlaySample"}},
        SampleCase{"Set", 1, 1, 1, 0.5f, -1, 0.5f,
                   {"SetSampleLoop 0", "PlaySample paused", "SetVolume 127", "SetPan 1", "SetFrequency 22050",
                    "SetPaused 0 0"}},
        SampleCase{"PitchLimited", 1, 0, 2, 1, 0, 2, 
                   {"SetSampleLoop 0", "PlaySample paused", "SetVolume 255", "SetPan 128", "SetFrequency 176400",
                    "SetPaused 0 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioManagerTest, StreamPlaysAtTheGivenVolumeOnly)
{
    MixerStream stream;
    ASSERT_EQ(stream.Load("theme.ogg", 0), 0);
    // The stream's defaults are set, yet only the asked volume reaches the library: "SetVolume
    // 127" for 0.5, with no pan or frequency call.
    stream.SetDefaults(0.1f, 1.0f, 2.0f);
    library->Take();
    ChannelHandle channel;
    ASSERT_TRUE(stream.Play(channel, 0.5f, -1.0f, 0.5f, true));
    EXPECT_EQ(library->Take(), (std::vector<std::string>{"SetStreamLoop 1", "PlayStream", "SetVolume 127"}));
    // Changing a stream's pitch makes no library call at all.
    stream.SetPitch(channel, 2.0f);
    EXPECT_TRUE(library->calls.empty());
    EXPECT_EQ(stream.GetLengthMs(), 1000);
}

TEST_F(AudioManagerTest, ResourcesFollowTheirStorageMode)
{
    std::string data = "RIFF sound";
    // The data is written through CipherBuffer under the ".!" name, so it can be read in the
    // "encryptfile" storage mode the node asks for.
    CipherBuffer(&data[0], data.size());
    test::WriteText("hidden.wav.!", data);
    auto node = std::make_shared<PropertyNode>("hidden", "TarnwoodSound");
    node->AddValue(PropertyValue::FromString("file", "hidden.wav", true));
    node->AddValue(PropertyValue::FromString("archive", "encryptfile", true));
    node->AddValue(PropertyValue::FromString("panning", "0", true));
    node->AddValue(PropertyValue::FromString("streamed", "false", true));
    ResourceTarnwoodSound resource;
    // "streamed" false makes the sound a sample, and "panning" 0 makes its default pan 0.
    resource.SetupFromProperties(node.get());
    resource.Load(*resources);
    EXPECT_TRUE(resource.IsLoaded());
    EXPECT_EQ(resource.GetError(), kResourceErrorNone);
    ASSERT_TRUE(resource.GetSound());
    EXPECT_FALSE(resource.GetSound()->IsStream());
    EXPECT_FLOAT_EQ(resource.GetSound()->GetDefaults().GetPan(), 0.0f);
    EXPECT_EQ(resource.ToString().rfind("Object: ", 0), 0u);

    // Without audio the resource loads empty.
    SetSoundEnabled(false);
    ResourceTarnwoodSound silent;
    silent.SetupFromProperties(node.get());
    silent.Load(*resources);
    EXPECT_TRUE(silent.IsLoaded());
    EXPECT_FALSE(silent.GetSound());
    EXPECT_EQ(silent.ToString().rfind("Object: NULL; Volume: 1.0; ", 0), 0u);
}

TEST_F(AudioManagerTest, SoundManagerReportsTheEngineVolumesWithoutAGame)
{
    // The manager is built from the Lua state alone; the volumes it is given are read straight
    // back.
    auto manager = SoundManager::Create<TarnwoodSoundManager>(state);
    manager->SetSoundVolume(0.25f);
    manager->SetMusicVolume(0.75f);
    EXPECT_FLOAT_EQ(manager->GetSoundVolume(), 0.25f);
    EXPECT_FLOAT_EQ(manager->GetMusicVolume(), 0.75f);
}

} // namespace
