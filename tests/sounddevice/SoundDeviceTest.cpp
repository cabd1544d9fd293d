// The sound layer on real OpenAL Soft back ends chosen by environment. The
// back end is read once per process at the first OpenAL call, so each test
// sets it first and runs in a process of its own (CTest runs every test
// case alone).
#include "engine/platform/Clock.h"
#include "engine/platform/SoundMixer.h"
#include "support/SoundFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Ov2;

namespace {

bool gBackEndChosen = false;

// True when this process has not picked a back end yet.
bool ChooseBackEnd(const char* drivers)
{
    if (gBackEndChosen)
        return false;
    gBackEndChosen = true;
    setenv("ALSOFT_DRIVERS", drivers, 1);
    return true;
}

TEST(SoundDeviceTest, WithoutDeviceEveryCallIsOff)
{
    if (!ChooseBackEnd("no-such-back-end"))
        GTEST_SKIP() << "needs a process of its own";
    const std::string path = test::TempPath("tone.wav");
    ASSERT_TRUE(test::WriteTone(path, test::Tone{}));

    EXPECT_FALSE(SoundMixer::Open());
    EXPECT_FALSE(SoundMixer::IsOpen());
    EXPECT_EQ(SoundMixer::LoadSample(path), 0);
    EXPECT_EQ(SoundMixer::OpenStream(path), 0);
    EXPECT_EQ(SoundMixer::OpenPushStream(44100, 2), 0);
    EXPECT_EQ(SoundMixer::PlaySample(1), -1);
    EXPECT_EQ(SoundMixer::PlayStream(1), -1);
    EXPECT_FALSE(SoundMixer::IsPlaying(0));
    EXPECT_FALSE(SoundMixer::SetVolume(0, 100));
    EXPECT_FALSE(SoundMixer::StopChannel(SoundMixer::kAllChannels));
    EXPECT_EQ(SoundMixer::GetStreamLengthMs(1), 0);
    EXPECT_EQ(SoundMixer::GetMixRate(), 0);
    SoundMixer::Close();
}

// Root mean square of each output channel over the frames [from, to).
std::vector<double> Levels(const std::vector<float>& pcm, int channels, size_t from, size_t to)
{
    std::vector<double> sums(channels, 0.0);
    for (size_t i = from; i < to; ++i)
        for (int c = 0; c < channels; ++c)
            sums[c] += double(pcm[i * channels + c]) * pcm[i * channels + c];
    for (double& s : sums)
        s = std::sqrt(s / double(to - from));
    return sums;
}

// Runs of frames louder than a small threshold, in 10 ms blocks.
std::vector<std::pair<size_t, size_t>> LoudRuns(const std::vector<float>& pcm, int channels, int rate)
{
    const size_t block = rate / 100;
    std::vector<std::pair<size_t, size_t>> runs;
    const size_t frames = pcm.size() / channels;
    bool inRun = false;
    for (size_t start = 0; start + block <= frames; start += block) {
        const std::vector<double> level = Levels(pcm, channels, start, start + block);
        double loudest = 0;
        for (double l : level)
            loudest = std::max(loudest, l);
        if (loudest > 0.02 && !inRun) {
            runs.emplace_back(start, start + block);
            inRun = true;
        } else if (loudest > 0.02) {
            runs.back().second = start + block;
        } else {
            inRun = false;
        }
    }
    return runs;
}

// Tones at volume 0.5 reach the output file at the level of their pan:
// centred at equal power on both sides, hard left on the left alone (a
// stereo sound too); an effects master of 0 silences effects but not a
// channel outside it.
TEST(SoundDeviceTest, WaveOutputHasExpectedLevels)
{
    if (!ChooseBackEnd("wave"))
        GTEST_SKIP() << "needs a process of its own";
    const std::string output = test::TempPath("out.wav");
    const std::string config = test::TempPath("alsoft.conf");
    test::WriteText(config, "[general]\nchannels=stereo\nhrtf=false\n[wave]\nfile=" + output + "\n");
    setenv("ALSOFT_CONF", config.c_str(), 1);

    test::Tone tone;
    tone.frames = 44100 * 3 / 10; // 300 ms
    tone.amplitude = 0.8;
    tone.pitch = 1000;
    const std::string path = test::TempPath("tone.wav");
    ASSERT_TRUE(test::WriteTone(path, tone));

    test::Tone stereoTone = tone;
    stereoTone.channels = 2;
    const std::string stereoPath = test::TempPath("stereo.wav");
    ASSERT_TRUE(test::WriteTone(stereoPath, stereoTone));

    ASSERT_TRUE(SoundMixer::Open());
    const int mono = SoundMixer::LoadSample(path);
    const int stereo = SoundMixer::LoadSample(stereoPath);
    ASSERT_GT(mono, 0);
    ASSERT_GT(stereo, 0);
    int sample = mono;
    auto playAndWait = [&](int pan, int effectsVolume, bool outside) {
        SoundMixer::SetEffectsVolume(effectsVolume);
        const int channel = SoundMixer::PlaySample(sample, true, outside);
        SoundMixer::SetVolume(channel, 128);
        SoundMixer::SetPan(channel, pan);
        SoundMixer::SetPaused(channel, false);
        const uint64_t end = Platform::GetMilliseconds() + 5000;
        while (SoundMixer::IsPlaying(channel) && Platform::GetMilliseconds() < end)
            Platform::SleepMilliseconds(5);
        Platform::SleepMilliseconds(150);
    };
    Platform::SleepMilliseconds(100);
    playAndWait(128, 255, false);  // centred
    playAndWait(0, 255, false);    // hard left
    playAndWait(128, 0, false);    // silenced by the effects master
    playAndWait(128, 0, true);     // outside the effects master
    sample = stereo;
    playAndWait(0, 255, false);    // a stereo sound, hard left
    SoundMixer::Close();

    SF_INFO info{};
    SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> pcm(size_t(info.frames) * info.channels);
    sf_readf_float(file, pcm.data(), info.frames);
    sf_close(file);

    // The silenced play leaves no run of its own.
    const auto runs = LoudRuns(pcm, info.channels, info.samplerate);
    ASSERT_EQ(runs.size(), 4u);
    std::vector<std::vector<double>> levels;
    for (const auto& run : runs) {
        const size_t margin = (run.second - run.first) / 4;
        levels.push_back(Levels(pcm, info.channels, run.first + margin, run.second - margin));
    }
    const double toneRms = 128.0 / 255.0 * tone.amplitude / std::sqrt(2.0);
    // Centred: the same on both sides, between a linear (-6 dB) and an
    // equal-power (-3 dB) pan law.
    EXPECT_NEAR(levels[0][0], levels[0][1], 0.01 * toneRms);
    EXPECT_GE(levels[0][0], 0.5 * toneRms);
    EXPECT_LE(levels[0][0], 0.72 * toneRms);
    // Hard left: the whole tone on the left, nothing on the right.
    EXPECT_NEAR(levels[1][0], toneRms, 0.03 * toneRms);
    EXPECT_LT(levels[1][1], 0.01 * toneRms);
    // Outside the effects master: as loud as the first centred play.
    EXPECT_NEAR(levels[2][0], levels[0][0], 0.01 * toneRms);
    EXPECT_NEAR(levels[2][1], levels[0][1], 0.01 * toneRms);
    // Both channels of a stereo sound turned to the left.
    EXPECT_GT(levels[3][0], 0.5 * toneRms);
    EXPECT_LT(levels[3][1], 0.01 * toneRms);
}

} // namespace
