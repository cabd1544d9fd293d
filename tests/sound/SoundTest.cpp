/*
 * Tests how Sound loads a sample and turns its volume, pan, pitch and loop flag into calls on the
 * fixture's recording library. Loaded writes a sound file, loads it and clears the recorded calls.
 * Each test then compares only the calls of its own play or destruction against an expected list.
 */
#include "engine/sound/Sound.h"
#include "engine/sound/SoundLibrary.h"
#include "sound/SoundFixture.h"

#include <vector>

using namespace Ov2;

namespace {

using Calls = std::vector<std::string>;

class SoundTest : public test::SoundFixture {
protected:
    std::shared_ptr<Sound> Loaded(float volume, float pan, float pitch)
    {
        WriteSoundFile("s.wav");
        auto sound = std::make_shared<Sound>(volume, pan, pitch);
        EXPECT_EQ(sound->Load("s.wav", 0), 0);
        library->Take();
        return sound;
    }
};

struct PlayCase {
    const char* name;
    float defaultVolume, defaultPan, defaultPitch;
    float volume, pan, pitch;
    int sampleFrequency;
    Calls expected;
};

class SoundPlayTest : public SoundTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(SoundPlayTest, SendsTheChannelSettings)
{
    const PlayCase& c = GetParam();
    library->sampleFrequency = c.sampleFrequency;
    auto sound = Loaded(c.defaultVolume, c.defaultPan, c.defaultPitch);
    EXPECT_GE(sound->Play(c.volume, c.pan, c.pitch, false), 0);
    EXPECT_EQ(library->Take(), c.expected);
}

// A request close enough to the neutral settings plays at once with no settings sent. Otherwise
// Paused gives the full sequence: play paused, send volume, pan and frequency, then unpause.
const Calls kPlain = {"SetSampleLoop 0", "PlaySample"};
Calls Paused(int volume, int pan, int frequency)
{
    return {"SetSampleLoop 0",
            "PlaySample paused",
            "SetVolume " + std::to_string(volume),
            "SetPan " + std::to_string(pan),
            "SetFrequency " + std::to_string(frequency),
            "SetPaused 0 0"};
}

// Volume maps to 0..255 (0.5 gives 127) and pan maps -1, 0, 1 to 1, 128, 255. Pitch multiplies the
// sample rate, so 1.5 × 22050 = 33075; frequencies are kept between 100 and 705600, so 50 becomes
// 100 and 20 × 44100 becomes 705600. A pan of 0 stays plain despite a default pan of 0.7, while
// HardRight sends its pan even though it equals the default.
INSTANTIATE_TEST_SUITE_P(
    Settings, SoundPlayTest,
    ::testing::Values(PlayCase{"OwnDefaults", 1, 0, 1, 1, 0, 1, 44100, kPlain},
                      PlayCase{"WithinTolerance", 1, 0, 1, 0.9995f, 0.0005f, 1.0009f, 44100, kPlain},
                      PlayCase{"PanFactorZeroIsCentred", 1, 0.7f, 1, 1, 0, 1, 44100, kPlain},
                      PlayCase{"HalfVolume", 1, 0, 1, 0.5f, 0, 1, 44100, Paused(127, 128, 44100)},
                      PlayCase{"VolumeClampedToOne", 0.8f, 0, 1, 2, 0, 1.5f, 22050, Paused(255, 128, 33075)},
                      PlayCase{"HardLeft", 1, 1, 1, 1, -1, 1, 44100, Paused(255, 1, 44100)},
                      PlayCase{"HardRight", 1, 1, 1, 1, 1, 1, 44100, Paused(255, 255, 44100)},
                      PlayCase{"LowestFrequency", 1, 0, 1, 1, 0, 50.0f / 44100, 44100, Paused(255, 128, 100)},
                      PlayCase{"HighestFrequency", 1, 0, 1, 1, 0, 20, 44100, Paused(255, 128, 705600)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, LoopedPlaySetsTheSampleLoopMode)
{
    auto sound = Loaded(1, 0, 1);
    sound->Play(1, 0, 1, true);
    EXPECT_EQ(library->Take(), (Calls{"SetSampleLoop 1", "PlaySample"}));
}

TEST_F(SoundTest, NoFreeChannelSetsNothing)
{
    auto sound = Loaded(1, 0, 1);
    library->freeChannels = 0;
    // Half volume forces the paused path. When PlaySample finds no free channel, the settings and
    // the unpause are skipped and Play returns a negative value.
    EXPECT_LT(sound->Play(0.5f, 0, 1, false), 0);
    EXPECT_EQ(library->Take(), (Calls{"SetSampleLoop 0", "PlaySample paused"}));
}

// The length counts in the sample's own rate, whatever the output rate.
TEST_F(SoundTest, LengthUsesTheSamplesOwnRate)
{
    library->sampleFrequency = 22050;
    library->sampleFrames = 11025;
    // 11025 frames at 22050 Hz make 500 ms.
    EXPECT_EQ(Loaded(1, 0, 1)->GetLength(), 500);
}

TEST_F(SoundTest, UnreadableOrUndecodableFileLoadsNoSample)
{
    Sound sound;
    EXPECT_EQ(sound.Load("missing.wav", 0), -1);
    test::WriteText("text.wav", "not a sound");
    EXPECT_EQ(sound.Load("text.wav", 0), -1);
    EXPECT_FALSE(sound.HasSample());
    EXPECT_EQ(sound.Play(1, 0, 1, false), -1);
    EXPECT_EQ(sound.GetLength(), 0);
}

TEST_F(SoundTest, SoundOffLoadsNothingAndPlaysNothing)
{
    SetSoundEnabled(false);
    WriteSoundFile("s.wav");
    Sound sound;
    // With sound off, Load still returns 0, but it loads no sample and makes no library call.
    EXPECT_EQ(sound.Load("s.wav", 0), 0);
    EXPECT_FALSE(sound.HasSample());
    EXPECT_EQ(sound.Play(1, 0, 1, false), -1);
    EXPECT_EQ(sound.GetLength(), 0);
    EXPECT_TRUE(library->calls.empty());
}

TEST_F(SoundTest, DestroyingTheSoundFreesItsSample)
{
    auto sound = Loaded(1, 0, 1);
    // Releasing the last reference frees sample 1 in the library.
    sound.reset();
    EXPECT_EQ(library->Take(), (Calls{"FreeSample 1"}));
    EXPECT_TRUE(library->samples.empty());
}

} // namespace
