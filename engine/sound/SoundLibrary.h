#pragma once
// The sound library as the engine and the game call it: the mixer of
// engine/platform unless a test puts a stand-in in its place, and the
// program-wide "sound enabled" flag that the sound manager owns.

#include <cstddef>
#include <memory>
#include <string>

namespace Ov2 {

class iSoundLibrary {
public:
    virtual ~iSoundLibrary() = default;

    virtual bool Open(int mixRate, int channelCount) = 0;
    virtual void Close() = 0;
    // 0..255.
    virtual void SetEffectsVolume(int volume) = 0;

    // Sample handles above 0; 0 for none.
    virtual int LoadSampleFromMemory(const void* data, size_t size) = 0;
    virtual void FreeSample(int sample) = 0;
    virtual bool SetSampleLoop(int sample, bool looped) = 0;
    virtual int GetSampleFrequency(int sample) = 0;
    virtual int GetSampleLength(int sample) = 0;
    // A channel of 0 or more, negative when none is free.
    virtual int PlaySample(int sample, bool paused) = 0;

    // Channel control; kAllChannels (SoundMixer) for stop and pause.
    virtual bool StopChannel(int channel) = 0;
    virtual bool SetPaused(int channel, bool paused) = 0;
    virtual bool IsPlaying(int channel) = 0;
    virtual bool IsPaused(int channel) = 0;
    virtual bool SetVolume(int channel, int volume) = 0;
    virtual bool SetPan(int channel, int pan) = 0;
    virtual bool SetFrequency(int channel, int frequency) = 0;
    virtual int GetPosition(int channel) = 0;

    // Stream handles above 0; 0 for none.
    virtual int OpenStream(const std::string& path) = 0;
    virtual int OpenStreamFromMemory(const void* data, size_t size) = 0;
    virtual bool SetStreamLoop(int stream, bool looped) = 0;
    virtual int PlayStream(int stream) = 0;
    virtual bool StopStream(int stream) = 0;
    virtual void CloseStream(int stream) = 0;
    virtual int GetStreamLengthMs(int stream) = 0;
    virtual int GetStreamPositionMs(int stream) = 0;
};

// The library in use.
iSoundLibrary& SoundLibrary();
// Puts another library in place (tests); null restores the mixer.
void SetSoundLibrary(std::shared_ptr<iSoundLibrary> library);

// Whether sound plays: set by the sound manager once the library started,
// cleared when it closes it. Safe on any thread.
bool IsSoundEnabled();
void SetSoundEnabled(bool enabled);

// Reads a sound file through the file layer in its storage mode (flag 1:
// the default mode) and loads it as a sample; 0 when the file cannot be
// read or decoded.
int LoadSampleFile(const std::string& file, int storageMode);
// Opens a stream: a plain file from disk, an archive entry or an
// enciphered file from memory read through the file layer; 0 on failure.
int OpenStreamFile(const std::string& file, int storageMode);
// Whether the file can be read in its storage mode (flag 1: the default).
bool SoundFileExists(const std::string& file, int storageMode);

} // namespace Ov2
