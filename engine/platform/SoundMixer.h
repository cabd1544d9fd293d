#pragma once
// The sound layer: samples and streams played on a fixed set of channels,
// mixed by OpenAL Soft and decoded by libsndfile (WAV, Ogg Vorbis and the
// other formats it reads). One process-wide mixer; every call is safe from
// any thread (one lock guards it) and does nothing, returning its "off"
// result, while the mixer is not open.
//
// Handles: samples and streams are numbers above 0 that are never reused.
// Channels are numbers of 0 or more that carry a generation: once a channel
// has finished or been given to another play, the old number controls
// nothing. Negative numbers mean "no channel".

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ov2 {

class SoundMixer {
public:
    // Stops or pauses every channel.
    static constexpr int kAllChannels = -3;
    static constexpr int kDefaultMixRate = 44100;
    static constexpr int kDefaultChannelCount = 32;
    // Channel frequencies are kept within these bounds (Hz).
    static constexpr int kMinFrequency = 100;
    static constexpr int kMaxFrequency = 705600;

    // Opens the default output device. False (and sound stays off) when
    // there is no device or the mixer cannot start; true when already open.
    static bool Open(int mixRate = kDefaultMixRate, int channelCount = kDefaultChannelCount);
    // Stops everything, frees every sample and stream, closes the device.
    static void Close();
    static bool IsOpen();
    static int GetMixRate();

    // Master volume (0..255) of every channel not opened outside it.
    static void SetEffectsVolume(int volume);
    static int GetEffectsVolume();

    // Samples: decoded whole into memory. 0 when the data cannot be read.
    static int LoadSample(const std::string& path);
    static int LoadSampleFromMemory(const void* data, size_t size);
    static void FreeSample(int sample);
    // Whether the next plays of the sample loop.
    static bool SetSampleLoop(int sample, bool looped);
    // The sample's own rate in Hz and its length in frames; 0 when unknown.
    static int GetSampleFrequency(int sample);
    static int GetSampleLength(int sample);

    // Starts the sample on a free channel (paused: it waits for
    // SetPaused(false)). outsideEffects: the effects master volume does not
    // apply. Returns the channel, or -1 when none is free.
    static int PlaySample(int sample, bool paused = false, bool outsideEffects = false);

    // Channel control; the "all" forms take kAllChannels.
    static bool StopChannel(int channel);
    static bool SetPaused(int channel, bool paused);
    // A channel that has not finished is playing, paused or not.
    static bool IsPlaying(int channel);
    static bool IsPaused(int channel);
    // Volume 0..255, linear.
    static bool SetVolume(int channel, int volume);
    // Pan 0 (left) .. 128 (centre) .. 255 (right).
    static bool SetPan(int channel, int pan);
    // Playback rate in Hz against the sample's own rate (pitch).
    static bool SetFrequency(int channel, int frequency);
    // Frames played of the sample on the channel (within the current loop).
    static int GetPosition(int channel);

    // Streams: decoded while they play. 0 when the data cannot be read.
    // A stream from memory copies the data.
    static int OpenStream(const std::string& path);
    static int OpenStreamFromMemory(const void* data, size_t size);
    // A stream fed by the caller with interleaved 16-bit frames
    // (QueueStreamData); it ends when the caller's data runs out after
    // EndStreamData.
    static int OpenPushStream(int frequency, int channels);
    static bool QueueStreamData(int stream, const int16_t* frames, size_t frameCount);
    static void EndStreamData(int stream);
    // Milliseconds of fed data not yet played.
    static int GetStreamQueuedMs(int stream);

    static bool SetStreamLoop(int stream, bool looped);
    // Starts the stream from its beginning on a free channel; -1 when none
    // is free. A stream plays on one channel at a time: playing it again
    // restarts it.
    static int PlayStream(int stream, bool paused = false, bool outsideEffects = false);
    static bool StopStream(int stream);
    static void CloseStream(int stream);
    // Length and played time (within the current loop) in milliseconds;
    // a push stream reports no length.
    static int GetStreamLengthMs(int stream);
    static int GetStreamPositionMs(int stream);
    // The stream's channel while it plays, else -1.
    static int GetStreamChannel(int stream);
};

} // namespace Ov2
