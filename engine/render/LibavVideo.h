#pragma once

#include "engine/core/base/Rectangle.h"
#include "engine/render/LibavDecoder.h"
#include "engine/render/Video.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

class Image;
class ImageData;

// The video player on libavformat and libavcodec. A worker thread decodes a
// few frames ahead; the main thread, in Update, takes the picture that is
// due, writes it into a texture and draws it through the renderer over the
// game window, aspect kept, with black bars. The sound plays on a video
// sound channel (VideoSoundServices), whose played position is the clock;
// without sound, or on a clock set by Video::SetClock, the clock is that
// of Video::ClockNow.
//
// A file that cannot be opened or decoded, and a refused name, end at once:
// the next Update sends 1793 and stops, as the end of a stream does.
class LibavVideo : public Video {
public:
    // The file is found through the file layer ("\" separates folders too,
    // and case is ignored when the name does not match as written).
    explicit LibavVideo(const std::string& fileName, bool nameRefused = false);
    ~LibavVideo() override;

    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() override { return m_State == State::Playing; }
    bool IsPaused() override { return m_State == State::Paused; }
    int64_t GetPosition() override;
    int64_t GetDuration() override { return m_DurationMs; }
    int64_t GetShownTime() override;
    void Seek(int64_t milliseconds) override;
    void Update(int elapsedMs) override;
    void AttachToWindow() override;
    void Rebuild() override;
    void Paint() override;

    // The picture's size after conversion (0 before the first Play) and
    // where it is drawn, in game coordinates.
    int GetPictureWidth() const { return m_PictureWidth; }
    int GetPictureHeight() const { return m_PictureHeight; }
    const RectangleF& GetPictureRect() const { return m_PictureRect; }
    // The file has sound and it plays on a channel.
    bool HasSoundChannel() const { return m_SoundChannel != nullptr; }
    // The audio volume last given to the sound channel (hundredths of a decibel).
    int GetAudioVolume() const { return m_AudioVolume; }

    // Copies a decoded picture of that size into the image data (locked
    // for writing meanwhile); false when the sizes differ or it cannot be
    // locked.
    static bool WritePicture(ImageData& data, const LibavDecoder::Picture& picture, int width, int height);

private:
    class Worker;
    enum class State { Stopped, Playing, Paused };

    // Opens the file at the stopped position and starts decoding; false
    // (and the end pending) when it cannot be played.
    bool Open();
    void Close();
    // Decoding goes on from the time.
    void Restart(int64_t timeMs);
    // The clock: the sound's played position while sound is queued (and no
    // clock was set), else the videos' clock from the last reading.
    int64_t CurrentTime();
    // The sound is the clock: it plays, and no clock was set.
    bool FollowsSound() const;
    void FeedSound();
    // True when it took a picture.
    bool TakeDuePicture(int64_t now);
    bool ReachedEnd(int64_t now);
    void ApplyVolume();
    void DrawPicture();

    bool m_NameRefused;
    State m_State = State::Stopped;
    bool m_EndPending = false;
    std::unique_ptr<LibavDecoder> m_Decoder;
    std::unique_ptr<Worker> m_Worker;
    std::unique_ptr<iVideoSoundChannel> m_SoundChannel;
    // Sound on its way from the worker to the channel.
    std::vector<int16_t> m_Sound;
    int64_t m_DurationMs = 0;
    // The clock reads m_TimeMs at the videos' clock's time m_TimeTakenMs.
    int64_t m_TimeMs = 0;
    uint64_t m_TimeTakenMs = 0;
    // The time at which the sound channel's played count was 0.
    int64_t m_SoundStartMs = 0;
    int64_t m_LastPlayedFrames = -1;
    uint64_t m_PlayedChangedMs = 0;
    bool m_SoundStalled = false;
    int64_t m_LastPictureMs = 0;
    int64_t m_PicturePeriodMs = 40;
    int m_AudioVolume = kSilentVolume;
    int m_PictureWidth = 0;
    int m_PictureHeight = 0;
    std::shared_ptr<Image> m_Image;
    // The time of the picture in the texture, which Update draws; -1 while
    // it holds none of this opening.
    int64_t m_ShownPictureMs = -1;
    // A picture was taken since decoding last (re)started.
    bool m_PictureTaken = false;
    RectangleF m_PictureRect;
};

} // namespace Ov2
