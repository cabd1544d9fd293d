#include "scenes/AudioFixture.h"

#include <vector>

using namespace Ov2;
using test::Def;

namespace {

class AudioTrackTest : public test::AudioFixture {
protected:
    // Steps frame by frame and notes the times at which a sample started.
    std::vector<int> StartsWhileStepping(int ms)
    {
        std::vector<int> starts;
        for (; ms > 0; ms -= 10) {
            library->Take();
            Step(10);
            for (const std::string& call : library->calls)
                if (call.rfind("PlaySample", 0) == 0)
                    starts.push_back(now);
        }
        return starts;
    }
};

// A repeated effect waits its delay before the first start and between
// starts, never starts while it still sounds and is removed once its count
// is reached and the last play has ended.
TEST_F(AudioTrackTest, RepeatsAfterItsDelay)
{
    MakeAudio(Def("knock", "resource_id=\"click\" section=\"audio\" type=\"sfx\" repeat_count=\"3\"",
                  "<Node id=\"repeat_delay_range\" min_value=\"1000\" max_value=\"1000\"/>"));
    ASSERT_TRUE(audio->PlaySound("knock"));
    ASSERT_EQ(TrackCount(AudioManager::kSfx), 1);
    // Each 1000 ms play ends by itself just as the next delay runs out.
    const std::vector<int> starts = StartsWhileStepping(6000);
    EXPECT_EQ(starts, (std::vector<int>{1000, 2000, 3000}));
    EXPECT_EQ(TrackCount(AudioManager::kSfx), 0);
    EXPECT_TRUE(library->channels.empty());
}

TEST_F(AudioTrackTest, EndlessDefinitionLoopsSeamlessly)
{
    MakeAudio(Def("wind", "resource_id=\"click\" section=\"audio\" type=\"ambient\" repeat_count=\"-1\""));
    ASSERT_TRUE(audio->PlaySound("wind"));
    const std::vector<int> starts = StartsWhileStepping(5000);
    EXPECT_EQ(starts, (std::vector<int>{10}));
    ASSERT_EQ(TrackCount(AudioManager::kAmbient), 1);
    EXPECT_TRUE(Track(AudioManager::kAmbient).IsLooped());
    EXPECT_TRUE(library->Find(Channel(AudioManager::kAmbient))->looped);
    EXPECT_LT(Track(AudioManager::kAmbient).GetPosition(), 1000u);
}

// Kept as the game's data expects: a looping track with the default repeat
// count ends in the frame after its first start (its start is its one play).
TEST_F(AudioTrackTest, LoopingTrackWithOneRepeatEndsAfterItsStart)
{
    MakeAudio(Def("once", "resource_id=\"click\" section=\"audio\" type=\"music\""));
    ASSERT_TRUE(audio->CrossFadeTrack("menu", "once", 0));
    Step(10);
    ASSERT_EQ(TrackCount(AudioManager::kMusic), 1);
    EXPECT_GE(Channel(AudioManager::kMusic), 0);
    Step(10);
    EXPECT_EQ(TrackCount(AudioManager::kMusic), 0);
    EXPECT_TRUE(library->channels.empty());
}

// A start that finds nothing to sound (no resource, an empty group) halts
// the track, which goes in the same frame.
TEST_F(AudioTrackTest, StartWithoutSoundRemovesTheTrack)
{
    MakeAudio(Def("missing", "resource_id=\"gone\" section=\"audio\" type=\"sfx\"") +
              Def("unknown", "resource_id=\"nothing\" section=\"audio\" type=\"sfx\" repeat_count=\"-1\"") +
              "<SoundDefinitionGroup id=\"empty\" type=\"sfx\"><Vector id=\"sound_defs\"/></SoundDefinitionGroup>");
    for (const char* id : {"missing", "unknown", "empty"}) {
        ASSERT_TRUE(audio->PlaySound(id)) << id;
        EXPECT_EQ(TrackCount(AudioManager::kSfx), 1) << id;
        Step(10);
        EXPECT_EQ(TrackCount(AudioManager::kSfx), 0) << id;
    }
    EXPECT_EQ(resources->FindSection("audio")->GetItem("gone")->GetError(), kResourceErrorFileNotFound);
}

TEST_F(AudioTrackTest, FadeOutRemovesAndFadeInContinuesFromTheCurrentLevel)
{
    MakeAudio(Def("hum", "resource_id=\"click\" section=\"audio\" type=\"sfx\" repeat_count=\"-1\""));
    audio->PlayTagged("hum", "hum");
    Step(10);
    const int channel = Channel(AudioManager::kSfx);
    audio->FadeOutType(AudioManager::kSfx, 1000);
    Step(500);
    EXPECT_NEAR(library->Find(channel)->volume, 127, 3);
    EXPECT_FALSE(audio->IsTrackPlaying("hum"));

    // Back up from half at the rate of a full fade: 500 ms to full.
    ASSERT_TRUE(audio->CrossFadeTrack("hum", "hum", 1000));
    EXPECT_TRUE(audio->IsTrackPlaying("hum"));
    Step(250);
    EXPECT_NEAR(library->Find(channel)->volume, 191, 3);
    Step(250);
    EXPECT_EQ(library->Find(channel)->volume, 255);

    audio->FadeOutType(AudioManager::kSfx, 200);
    Step(190);
    EXPECT_EQ(TrackCount(AudioManager::kSfx), 1);
    Step(20);
    EXPECT_EQ(TrackCount(AudioManager::kSfx), 0);
    EXPECT_FALSE(library->IsPlaying(channel));
}

// A sound reporting no length must not wrap its position by zero.
TEST_F(AudioTrackTest, SoundOfNoLengthKeepsPlaying)
{
    library->sampleFrames = 0;
    MakeAudio(Def("blank", "resource_id=\"click\" section=\"audio\" type=\"sfx\" repeat_count=\"-1\""));
    audio->PlaySound("blank");
    Step(100);
    ASSERT_EQ(TrackCount(AudioManager::kSfx), 1);
    EXPECT_EQ(Track(AudioManager::kSfx).GetLength(), 0u);
    EXPECT_EQ(Track(AudioManager::kSfx).GetPosition(), 0u);
}

TEST_F(AudioTrackTest, CopiesHaveNoSoundAndMovesKeepIt)
{
    MakeAudio(Def("hum", "resource_id=\"click\" section=\"audio\" type=\"sfx\" repeat_count=\"-1\" "
                         "base_group=\"ui\""));
    audio->PlayTagged("hum", "hum");
    Step(10);
    const AudioTrack& original = Track(AudioManager::kSfx);
    ASSERT_TRUE(original.HasSound());
    AudioTrack copy(original);
    EXPECT_FALSE(copy.HasSound());
    EXPECT_FALSE(copy.GetChannel().IsValid());
    EXPECT_EQ(copy.GetLeafBaseGroup(), "");
    EXPECT_EQ(copy.GetTag(), "hum");
    // Many more tracks make the list grow; the first one keeps playing.
    for (int i = 0; i < 20; ++i)
        audio->PlaySound("hum");
    EXPECT_TRUE(Track(AudioManager::kSfx).HasSound());
    EXPECT_TRUE(library->IsPlaying(Channel(AudioManager::kSfx)));
}

} // namespace
