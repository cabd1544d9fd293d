/*
 * Tests the static SoundMixer API from loading to the end of playback. Tones are written to
 * temporary files or encoded to bytes, loaded as samples or streams, and played on channels. Their
 * handles are then checked once a play ends, is stopped, its source is freed, or the mixer closes.
 * Sample and stream handles are positive on success and 0 on failure; channel handles are 0 or
 * more, with -1 on failure. Fixture tests open the mixer in SetUp and close it in TearDown. Waits
 * go through WaitFor with a generous bound, so only end states are asserted.
 */
#include "engine/platform/Clock.h"
#include "engine/platform/SoundMixer.h"
#include "support/SoundFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace Ov2;

namespace {

// Waits (bounded) until the condition holds; never a timing assertion.
bool WaitFor(const std::function<bool()>& condition, uint32_t limitMs = 30000)
{
    // Polls every 5 ms until the condition holds or the limit passes (30 s by default). On timeout
    // it returns false, so the caller's assertion fails instead of hanging.
    const uint64_t end = Platform::GetMilliseconds() + limitMs;
    while (!condition()) {
        if (Platform::GetMilliseconds() > end)
            return false;
        Platform::SleepMilliseconds(5);
    }
    return true;
}

class SoundMixerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SoundMixer::Open()); }
    void TearDown() override { SoundMixer::Close(); }

    // Writes the tone to the named temporary file and loads it as a sample, returning 0 if loading
    // fails.
    int LoadTone(const test::Tone& tone, const std::string& name = "tone.wav")
    {
        const std::string path = test::TempPath(name);
        EXPECT_TRUE(test::WriteTone(path, tone));
        return SoundMixer::LoadSample(path);
    }
};

// One row per decoder and input: the format, whether it loads from bytes rather than a file, and
// the rate and channel count written into the tone.
struct SourceCase {
    const char* name;
    test::SoundFormat format;
    bool fromMemory;
    int rate;
    int channels;
};

class SoundMixerSourceTest : public SoundMixerTest, public ::testing::WithParamInterface<SourceCase> {};

// Every kind of source decodes with its own rate and length, as a sample
// and as a stream.
TEST_P(SoundMixerSourceTest, LoadsWithItsRateAndLength)
{
    const SourceCase& c = GetParam();
    test::Tone tone;
    tone.format = c.format;
    tone.frequency = c.rate;
    tone.channels = c.channels;
    // Half a second at any rate: 22050 / 2 = 11025 frames, so the stream length must read 500 ms.
    tone.frames = c.rate / 2; // 500 ms
    const std::string path = test::TempPath(c.format == test::SoundFormat::Wav ? "src.wav" : "src.ogg");
    ASSERT_TRUE(test::WriteTone(path, tone));
    // The same tone encoded to bytes, used by the from-memory cases.
    const std::vector<uint8_t> bytes = test::ToneBytes(test::TempPath(""), tone);
    ASSERT_FALSE(bytes.empty());

    const int sample = c.fromMemory ? SoundMixer::LoadSampleFromMemory(bytes.data(), bytes.size())
                                    : SoundMixer::LoadSample(path);
    ASSERT_GT(sample, 0);
    EXPECT_EQ(SoundMixer::GetSampleFrequency(sample), c.rate);
    EXPECT_EQ(SoundMixer::GetSampleLength(sample), tone.frames);
    const int channel = SoundMixer::PlaySample(sample);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(SoundMixer::IsPlaying(channel));

    const int stream = c.fromMemory ? SoundMixer::OpenStreamFromMemory(bytes.data(), bytes.size())
                                    : SoundMixer::OpenStream(path);
    ASSERT_GT(stream, 0);
    EXPECT_EQ(SoundMixer::GetStreamLengthMs(stream), 500);
    // The sample's channel is still playing its 500 ms tone here, so the stream must get a
    // different channel.
    const int streamChannel = SoundMixer::PlayStream(stream);
    ASSERT_GE(streamChannel, 0);
    EXPECT_NE(streamChannel, channel);
    EXPECT_EQ(SoundMixer::GetStreamChannel(stream), streamChannel);
    // Once the stream's play ends, GetStreamChannel reports -1 rather than the stale channel.
    EXPECT_TRUE(WaitFor([&] { return !SoundMixer::IsPlaying(streamChannel); }));
    EXPECT_EQ(SoundMixer::GetStreamChannel(stream), -1);
}

// Formats, rates and channel counts are mixed so each decoder is tried mono and stereo at both
// rates; the name field becomes each case's test name.
INSTANTIATE_TEST_SUITE_P(Sources, SoundMixerSourceTest,
                         ::testing::Values(SourceCase{"WavFile", test::SoundFormat::Wav, false, 22050, 1},
                                           SourceCase{"WavMemory", test::SoundFormat::Wav, true, 44100, 2},
                                           SourceCase{"OggFile", test::SoundFormat::Ogg, false, 44100, 2},
                                           SourceCase{"OggMemory", test::SoundFormat::Ogg, true, 22050, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundMixerTest, UnreadableDataGivesNoSampleOrStream)
{
    const std::string garbage = "RIFF\x10\0\0\0WAVEnot really";
    test::WriteText(test::TempPath("bad.wav"), garbage);
    EXPECT_EQ(SoundMixer::LoadSample(test::TempPath("bad.wav")), 0);
    EXPECT_EQ(SoundMixer::LoadSample(test::TempPath("missing.wav")), 0);
    EXPECT_EQ(SoundMixer::LoadSampleFromMemory(garbage.data(), garbage.size()), 0);
    EXPECT_EQ(SoundMixer::LoadSampleFromMemory(nullptr, 0), 0);
    EXPECT_EQ(SoundMixer::OpenStream(test::TempPath("bad.wav")), 0);
    EXPECT_EQ(SoundMixer::OpenStreamFromMemory(garbage.data(), garbage.size()), 0);
    // Six channels are refused, while other tests open push streams with two channels and with
    // one.
    EXPECT_EQ(SoundMixer::OpenPushStream(44100, 6), 0);
    // An unknown handle gives -1 rather than a channel.
    EXPECT_EQ(SoundMixer::PlaySample(12345), -1);
    EXPECT_EQ(SoundMixer::PlayStream(12345), -1);
}

// A finished play leaves its handle stale: it controls nothing, even once
// the channel plays something else.
TEST_F(SoundMixerTest, FinishedChannelHandleControlsNothing)
{
    test::Tone tone;
    tone.frames = 441; // 10 ms
    const int sample = LoadTone(tone);
    const int first = SoundMixer::PlaySample(sample);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(WaitFor([&] { return !SoundMixer::IsPlaying(first); }));

    // The second argument starts the play paused, so this channel stays busy while the stale
    // handle is tried against it.
    const int second = SoundMixer::PlaySample(sample, true);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    // Every call on the stale handle returns false, even if the second play reused its channel.
    EXPECT_FALSE(SoundMixer::SetVolume(first, 10));
    EXPECT_FALSE(SoundMixer::SetPan(first, 0));
    EXPECT_FALSE(SoundMixer::SetFrequency(first, 1000));
    EXPECT_FALSE(SoundMixer::SetPaused(first, false));
    EXPECT_FALSE(SoundMixer::StopChannel(first));
    EXPECT_FALSE(SoundMixer::IsPaused(first));
    EXPECT_TRUE(SoundMixer::IsPlaying(second));
    EXPECT_TRUE(SoundMixer::IsPaused(second));
    EXPECT_TRUE(SoundMixer::StopChannel(second));
    EXPECT_FALSE(SoundMixer::IsPlaying(second));
}

// Paused channels, also those started paused, have not finished: they
// report playing until they are stopped or play to their end.
TEST_F(SoundMixerTest, PausedChannelsReportPlayingUntilTheyEnd)
{
    test::Tone tone;
    tone.frames = 2205; // 50 ms
    const int sample = LoadTone(tone);
    const int startedPaused = SoundMixer::PlaySample(sample, true);
    const int running = SoundMixer::PlaySample(sample);
    ASSERT_GE(startedPaused, 0);
    ASSERT_GE(running, 0);
    EXPECT_TRUE(SoundMixer::SetPaused(running, true));
    // 120 ms is well past the 50 ms tone, so either channel would have ended if it had been
    // running.
    Platform::SleepMilliseconds(120);
    EXPECT_TRUE(SoundMixer::IsPlaying(startedPaused));
    EXPECT_TRUE(SoundMixer::IsPlaying(running));
    EXPECT_TRUE(SoundMixer::IsPaused(running));
    // A play that started paused has not advanced.
    EXPECT_EQ(SoundMixer::GetPosition(startedPaused), 0);

    // kAllChannels resumes both paused plays in one call.
    EXPECT_TRUE(SoundMixer::SetPaused(SoundMixer::kAllChannels, false));
    EXPECT_FALSE(SoundMixer::IsPaused(running));
    EXPECT_TRUE(WaitFor([&] { return !SoundMixer::IsPlaying(startedPaused) && !SoundMixer::IsPlaying(running); }));
}

TEST_F(SoundMixerTest, LoopedSampleRunsUntilStopped)
{
    test::Tone tone;
    tone.frames = 2205; // 50 ms
    const int sample = LoadTone(tone);
    // The loop flag takes effect when a play starts. The first channel loops; the second, started
    // after the flag is cleared, plays once.
    ASSERT_TRUE(SoundMixer::SetSampleLoop(sample, true));
    const int looped = SoundMixer::PlaySample(sample);
    ASSERT_TRUE(SoundMixer::SetSampleLoop(sample, false));
    const int once = SoundMixer::PlaySample(sample);
    ASSERT_TRUE(WaitFor([&] { return !SoundMixer::IsPlaying(once); }));
    // After the single play ends, the looped channel must still be running, with its position
    // inside the tone's 2205 frames.
    Platform::SleepMilliseconds(100);
    EXPECT_TRUE(SoundMixer::IsPlaying(looped));
    EXPECT_LT(SoundMixer::GetPosition(looped), tone.frames);

    EXPECT_TRUE(SoundMixer::StopChannel(SoundMixer::kAllChannels));
    EXPECT_FALSE(SoundMixer::IsPlaying(looped));
}

// Out-of-range settings are kept within range rather than refused; levels
// and pans on a real output are checked in the device tests.
TEST_F(SoundMixerTest, SettingsOutOfRangeAreClamped)
{
    test::Tone stereoTone;
    stereoTone.channels = 2;
    // Both a mono and a stereo sample go through the range checks; plays start paused, so nothing
    // is heard.
    for (int sample : {LoadTone(test::Tone{}), LoadTone(stereoTone, "stereo.wav")}) {
        const int channel = SoundMixer::PlaySample(sample, true);
        ASSERT_GE(channel, 0);
        for (int value : {-10, 999}) {
            EXPECT_TRUE(SoundMixer::SetPan(channel, value));
            EXPECT_TRUE(SoundMixer::SetVolume(channel, value));
            // This passes -1000000 and 99900000 as frequencies.
            EXPECT_TRUE(SoundMixer::SetFrequency(channel, value * 100000));
        }
    }
    // Effects volume is clamped to 0..255, and the clamped value is what reads back.
    SoundMixer::SetEffectsVolume(300);
    EXPECT_EQ(SoundMixer::GetEffectsVolume(), 255);
    SoundMixer::SetEffectsVolume(-5);
    EXPECT_EQ(SoundMixer::GetEffectsVolume(), 0);
}

TEST_F(SoundMixerTest, EveryChannelBusyGivesNoChannel)
{
    const int sample = LoadTone(test::Tone{});
    std::vector<int> channels;
    // Paused plays hold their channels without ending, so all kDefaultChannelCount channels stay
    // busy for the check.
    for (int i = 0; i < SoundMixer::kDefaultChannelCount; ++i) {
        channels.push_back(SoundMixer::PlaySample(sample, true));
        ASSERT_GE(channels.back(), 0);
    }
    EXPECT_EQ(SoundMixer::PlaySample(sample, true), -1);
    // Stopping one play frees its channel for the next.
    SoundMixer::StopChannel(channels.front());
    EXPECT_GE(SoundMixer::PlaySample(sample, true), 0);
}

TEST_F(SoundMixerTest, FreeingASampleStopsItsChannels)
{
    const int sample = LoadTone(test::Tone{});
    ASSERT_TRUE(SoundMixer::SetSampleLoop(sample, true));
    const int channel = SoundMixer::PlaySample(sample);
    // Freeing stops the looped play at once and leaves the sample handle stale: it reports length
    // 0 and can start no new plays.
    SoundMixer::FreeSample(sample);
    EXPECT_FALSE(SoundMixer::IsPlaying(channel));
    EXPECT_EQ(SoundMixer::GetSampleLength(sample), 0);
    EXPECT_EQ(SoundMixer::PlaySample(sample), -1);
}

// A looped stream goes round past its end; its position stays within it.
TEST_F(SoundMixerTest, LoopedStreamGoesRound)
{
    test::Tone tone;
    tone.format = test::SoundFormat::Ogg;
    tone.frames = 4410; // 100 ms, shorter than one decoding block
    const std::string path = test::TempPath("loop.ogg");
    ASSERT_TRUE(test::WriteTone(path, tone));
    const int stream = SoundMixer::OpenStream(path);
    ASSERT_TRUE(SoundMixer::SetStreamLoop(stream, true));
    const int channel = SoundMixer::PlayStream(stream);
    ASSERT_GE(channel, 0);
    // 350 ms is more than three times the 100 ms stream, so it has gone round, yet its position
    // must stay under 100 ms.
    Platform::SleepMilliseconds(350);
    EXPECT_TRUE(SoundMixer::IsPlaying(channel));
    EXPECT_LT(SoundMixer::GetStreamPositionMs(stream), 100);

    // Playing it again restarts it on a new channel; the old one is stale.
    const int again = SoundMixer::PlayStream(stream);
    EXPECT_NE(again, channel);
    EXPECT_FALSE(SoundMixer::IsPlaying(channel));
    // StopStream returns true when it stopped a play and false once nothing is playing.
    EXPECT_TRUE(SoundMixer::StopStream(stream));
    EXPECT_FALSE(SoundMixer::IsPlaying(again));
    EXPECT_FALSE(SoundMixer::StopStream(stream));
    SoundMixer::CloseStream(stream);
    // After CloseStream the handle reports no length.
    EXPECT_EQ(SoundMixer::GetStreamLengthMs(stream), 0);
}

TEST_F(SoundMixerTest, PushStreamPlaysFedDataThenEnds)
{
    // A push stream takes frames from QueueStreamData instead of a file: 22050 Hz stereo here.
    const int stream = SoundMixer::OpenPushStream(22050, 2);
    ASSERT_GT(stream, 0);
    const int channel = SoundMixer::PlayStream(stream, false, true);
    ASSERT_GE(channel, 0);
    // Without data it waits rather than ends.
    Platform::SleepMilliseconds(50);
    EXPECT_TRUE(SoundMixer::IsPlaying(channel));

    // 2 * 22050 / 5 = 8820 interleaved values, so frames.size() / 2 = 4410 stereo frames, or 200
    // ms at 22050 Hz.
    std::vector<int16_t> frames(2 * 22050 / 5, 1000); // 200 ms
    ASSERT_TRUE(SoundMixer::QueueStreamData(stream, frames.data(), frames.size() / 2));
    EXPECT_GT(SoundMixer::GetStreamQueuedMs(stream), 0);
    // Playback may already have used part of the data, so the queue only has to be above 0 and at
    // most 200 ms.
    EXPECT_LE(SoundMixer::GetStreamQueuedMs(stream), 200);
    // After EndStreamData no more data is accepted, and the channel ends once the queue drains
    // instead of waiting.
    SoundMixer::EndStreamData(stream);
    EXPECT_FALSE(SoundMixer::QueueStreamData(stream, frames.data(), 1));
    EXPECT_TRUE(WaitFor([&] { return !SoundMixer::IsPlaying(channel); }));
    EXPECT_EQ(SoundMixer::GetStreamQueuedMs(stream), 0);
    // The push stream reports no length once its data has played.
    EXPECT_EQ(SoundMixer::GetStreamLengthMs(stream), 0);
}

// After Close every call gives its "off" result and old handles stay dead
// when the mixer opens again.
TEST_F(SoundMixerTest, CallsAfterCloseDoNothing)
{
    const int sample = LoadTone(test::Tone{});
    const int channel = SoundMixer::PlaySample(sample);
    const int stream = SoundMixer::OpenPushStream(44100, 1);
    SoundMixer::Close();
    EXPECT_FALSE(SoundMixer::IsOpen());
    EXPECT_EQ(SoundMixer::GetMixRate(), 0);
    EXPECT_EQ(SoundMixer::LoadSample(test::TempPath("tone.wav")), 0);
    EXPECT_EQ(SoundMixer::PlaySample(sample), -1);
    EXPECT_FALSE(SoundMixer::IsPlaying(channel));
    EXPECT_FALSE(SoundMixer::StopChannel(SoundMixer::kAllChannels));
    EXPECT_FALSE(SoundMixer::SetPaused(SoundMixer::kAllChannels, true));
    EXPECT_EQ(SoundMixer::OpenStream(test::TempPath("tone.wav")), 0);
    EXPECT_EQ(SoundMixer::PlayStream(stream), -1);
    // A volume set while closed is dropped: it reads 0, not 10.
    SoundMixer::SetEffectsVolume(10);
    EXPECT_EQ(SoundMixer::GetEffectsVolume(), 0);

    ASSERT_TRUE(SoundMixer::Open());
    // Reopening does not bring back handles from the previous open.
    EXPECT_EQ(SoundMixer::GetSampleLength(sample), 0);
    EXPECT_FALSE(SoundMixer::IsPlaying(channel));
}

} // namespace

namespace {

// A program that ends with the mixer open still ends cleanly.
TEST(SoundMixerExit, OpenMixerAtExitEndsCleanly)
{
    // The threadsafe style runs the child by re-executing the test binary, so the child starts
    // fresh and opens the mixer itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 2 if Open fails, so only a clean exit with the mixer still open gives
    // 0. The empty pattern accepts any stderr output.
    EXPECT_EXIT(
        {
            if (!SoundMixer::Open())
                std::exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
