#pragma once

#include "engine/render/Video.h"

#include <memory>

namespace Ov2 {

// A video's sound channel on the sound layer: a stream the video feeds,
// played outside the effects master volume.
class MixerVideoSoundChannel : public iVideoSoundChannel {
public:
    // Paused at first; null while the sound layer is not open.
    static std::unique_ptr<iVideoSoundChannel> Open();
    ~MixerVideoSoundChannel() override;

    void Queue(const int16_t* samples, int frames) override;
    int64_t GetPlayedFrames() override;
    int64_t GetQueuedFrames() override;
    void SetPaused(bool paused) override;
    void SetGain(float gain) override;
    void Flush() override;

private:
    MixerVideoSoundChannel() = default;
    // A new stream on a channel of its own, in the channel's pause and gain.
    bool Start();
    void Release();

    int m_Stream = 0;
    int m_Channel = -1;
    bool m_Paused = true;
    int m_Volume = 255;
};

} // namespace Ov2
