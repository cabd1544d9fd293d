#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/ToStringable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ov2 {

class Renderer;

// A full-screen video played over the whole game window. The render task
// hosts it (TaskRender::SetVideo), updates it every frame and draws nothing
// else while it runs. At its end the video sends message 1793 through its
// own sender, with a TemplateMessageData<void*> holding the video, and stops.
class Video : public BaseObject, public ToStringable, public MessageSender {
public:
    // Audio volumes in hundredths of a decibel.
    static constexpr int kSilentVolume = -10000;

    // A player for name + ".avi" (the name has no extension). Names come
    // from scripts and saved games: one that AcceptDataFileName refuses
    // (logged) makes a video that ends at its first update.
    static std::shared_ptr<Video> Create(const std::string& name);

    ~Video() override;

    virtual void PlayAt(int64_t milliseconds);
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops and rewinds to the start.
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsPaused() = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetDuration() = 0;
    // The time of the picture on the screen, -1 before the first; a video
    // without pictures answers its position.
    virtual int64_t GetShownTime() { return GetPosition(); }
    // A negative time counts from the end; the result is kept within the
    // start and the duration.
    virtual void Seek(int64_t milliseconds) = 0;
    virtual void Update(int elapsedMs) = 0;
    // Fits the picture to the window's client area again.
    virtual void AttachToWindow() = 0;
    // Opens the output again at the same position and play state.
    virtual void Rebuild() {}
    // Shows the last frame again (the window was exposed).
    virtual void Paint() {}

    std::string ToString() const override;

    const std::string& GetFileName() const { return m_FileName; }
    bool IsExclusiveDisplay() const { return m_ExclusiveDisplay; }
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    // The renderer the video draws through; the hosting render task sets it.
    void SetRenderer(const std::weak_ptr<Renderer>& renderer) { m_Renderer = renderer; }

    // The audio volume in hundredths of a decibel: -10000 when the window
    // does not let the video be heard or the sound is muted or at 0;
    // otherwise sqrt(video volume x sound volume) x 4000 - 4000.
    static int ComputeAudioVolume(float videoVolume, float soundVolume, bool muted, bool audible);
    // The linear gain of a volume in hundredths of a decibel: 10^(mB / 2000),
    // 0 at -10000 and below.
    static float GainOfVolume(int volume);

    // The clock that videos play by, in milliseconds. By default steady
    // time, and a video with sound follows its sound; a clock set here is
    // followed alone (tests step it with their frames). An empty one
    // restores the default. Returns the previous clock. Main thread only.
    using Clock = std::function<int64_t()>;
    static Clock SetClock(Clock clock);

protected:
    explicit Video(const std::string& fileName);
    // Sends 1793 with this video as the payload.
    void SendFinished();
    // The audio volume of now: the video's volume, the sound manager's
    // sound volume and mute, and the game window's state.
    int CurrentAudioVolume() const;
    // The time on the videos' clock, and whether it is one set by SetClock.
    static int64_t ClockNow();
    static bool HasSetClock();

    std::string m_FileName;
    bool m_ExclusiveDisplay = true;
    float m_Volume = 1.0f;
    std::weak_ptr<Renderer> m_Renderer;
};

// The stream channel a video plays its sound on: 16-bit interleaved samples
// at kSampleRate with kChannels channels, outside the effects master volume.
// Called from the main thread only.
class iVideoSoundChannel {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    virtual ~iVideoSoundChannel() = default;
    // Queues frames (one sample per channel each) behind those queued before.
    virtual void Queue(const int16_t* samples, int frames) = 0;
    // Frames played since the channel was opened or last flushed.
    virtual int64_t GetPlayedFrames() = 0;
    // Frames queued and not played yet.
    virtual int64_t GetQueuedFrames() = 0;
    virtual void SetPaused(bool paused) = 0;
    // Linear gain, 0 to 1.
    virtual void SetGain(float gain) = 0;
    // Drops what is queued; the played count starts again at 0.
    virtual void Flush() = 0;
};

// What videos need of the sound system. The application fills it in when
// it makes its sound manager; every member may be empty (no sound channel:
// the video runs on a steady clock and is silent; no volume: full volume).
struct VideoSoundServices {
    std::function<std::unique_ptr<iVideoSoundChannel>()> openChannel;
    std::function<float()> getSoundVolume;
    std::function<bool()> isSoundMuted;

    static VideoSoundServices& Get();
};

} // namespace Ov2
