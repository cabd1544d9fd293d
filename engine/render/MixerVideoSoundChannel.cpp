/*
 * Plays a video's sound through a push stream of the sound mixer on its own channel. Open returns
 * null when the stream or channel cannot be had, and Flush replaces the stream so queued sound is
 * dropped and counting starts again from 0.
 */
#include "engine/render/MixerVideoSoundChannel.h"

#include "engine/platform/SoundMixer.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

std::unique_ptr<iVideoSoundChannel> MixerVideoSoundChannel::Open()
{
    std::unique_ptr<MixerVideoSoundChannel> channel(new MixerVideoSoundChannel);
    if (!channel->Start())
        return nullptr;
    return channel;
}

MixerVideoSoundChannel::~MixerVideoSoundChannel()
{
    Release();
}

bool MixerVideoSoundChannel::Start()
{
    m_Stream = SoundMixer::OpenPushStream(kSampleRate, kChannels);
    if (m_Stream <= 0)
        return false;
    // The channel starts in the stored pause state, so a Flush while paused stays paused.
    m_Channel = SoundMixer::PlayStream(m_Stream, m_Paused, true);
    if (m_Channel < 0) {
        Release();
        return false;
    }
    SoundMixer::SetVolume(m_Channel, m_Volume);
    return true;
}

void MixerVideoSoundChannel::Release()
{
    if (m_Stream > 0) {
        SoundMixer::StopStream(m_Stream);
        SoundMixer::CloseStream(m_Stream);
    }
    m_Stream = 0;
    m_Channel = -1;
}

void MixerVideoSoundChannel::Queue(const int16_t* samples, int frames)
{
    if (frames > 0)
        SoundMixer::QueueStreamData(m_Stream, samples, static_cast<size_t>(frames));
}

int64_t MixerVideoSoundChannel::GetPlayedFrames()
{
    // The mixer reports milliseconds, converted to frames: 500 ms at a rate of 48000 is 24000
    // frames, so counts change in millisecond steps.
    return int64_t(SoundMixer::GetStreamPositionMs(m_Stream)) * kSampleRate / 1000;
}

int64_t MixerVideoSoundChannel::GetQueuedFrames()
{
    return int64_t(SoundMixer::GetStreamQueuedMs(m_Stream)) * kSampleRate / 1000;
}

void MixerVideoSoundChannel::SetPaused(bool paused)
{
    m_Paused = paused;
    SoundMixer::SetPaused(m_Channel, paused);
}

void MixerVideoSoundChannel::SetGain(float gain)
{
    // The gain is clamped to 0..1 and scaled to 0..255, so 0.5 gives 128; an unchanged volume is
    // not sent again.
    const int volume = static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * 255.0f));
    if (volume == m_Volume)
        return;
    m_Volume = volume;
    SoundMixer::SetVolume(m_Channel, m_Volume);
}

void MixerVideoSoundChannel::Flush()
{
    // A fresh stream drops what was queued and counts from 0 again.
    Release();
    Start();
}

} // namespace Ov2
