/*
 * Chooses the sound library the engine talks to: a replacement set through SetSoundLibrary, else a
 * built-in adapter that forwards every call to the platform mixer. A global atomic flag turns
 * sound on or off; it starts off, and the callers skip library work while it is off. The file
 * helpers resolve a storage mode, read the file through the storage layer into memory and hand the
 * bytes to the library. Mode 0 streams open by path from disk. Handles of 0 mean failure
 * throughout, which callers test as "> 0".
 */
#include "engine/sound/SoundLibrary.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/MemoryBuffer.h"
#include "engine/core/base/Storage.h"
#include "engine/platform/SoundMixer.h"

#include <atomic>

namespace Ov2 {

namespace {

// The mixer of engine/platform.
class MixerLibrary : public iSoundLibrary {
public:
    // Each override forwards its arguments and result unchanged to the SoundMixer function of the
    // same name.
    bool Open(int mixRate, int channelCount) override { return SoundMixer::Open(mixRate, channelCount); }
    void Close() override { SoundMixer::Close(); }
    void SetEffectsVolume(int volume) override { SoundMixer::SetEffectsVolume(volume); }
    int LoadSampleFromMemory(const void* data, size_t size) override
    {
        return SoundMixer::LoadSampleFromMemory(data, size);
    }
    void FreeSample(int sample) override { SoundMixer::FreeSample(sample); }
    bool SetSampleLoop(int sample, bool looped) override { return SoundMixer::SetSampleLoop(sample, looped); }
    int GetSampleFrequency(int sample) override { return SoundMixer::GetSampleFrequency(sample); }
    int GetSampleLength(int sample) override { return SoundMixer::GetSampleLength(sample); }
    int PlaySample(int sample, bool paused) override { return SoundMixer::PlaySample(sample, paused); }
    bool StopChannel(int channel) override { return SoundMixer::StopChannel(channel); }
    bool SetPaused(int channel, bool paused) override { return SoundMixer::SetPaused(channel, paused); }
    bool IsPlaying(int channel) override { return SoundMixer::IsPlaying(channel); }
    bool IsPaused(int channel) override { return SoundMixer::IsPaused(channel); }
    bool SetVolume(int channel, int volume) override { return SoundMixer::SetVolume(channel, volume); }
    bool SetPan(int channel, int pan) override { return SoundMixer::SetPan(channel, pan); }
    bool SetFrequency(int channel, int frequency) override { return SoundMixer::SetFrequency(channel, frequency); }
    int GetPosition(int channel) override { return SoundMixer::GetPosition(channel); }
    int OpenStream(const std::string& path) override { return SoundMixer::OpenStream(path); }
    int OpenStreamFromMemory(const void* data, size_t size) override
    {
        return SoundMixer::OpenStreamFromMemory(data, size);
    }
    bool SetStreamLoop(int stream, bool looped) override { return SoundMixer::SetStreamLoop(stream, looped); }
    int PlayStream(int stream) override { return SoundMixer::PlayStream(stream); }
    bool StopStream(int stream) override { return SoundMixer::StopStream(stream); }
    void CloseStream(int stream) override { SoundMixer::CloseStream(stream); }
    int GetStreamLengthMs(int stream) override { return SoundMixer::GetStreamLengthMs(stream); }
    int GetStreamPositionMs(int stream) override { return SoundMixer::GetStreamPositionMs(stream); }
};

// The function-local static is created on first use, which avoids depending on the initialization
// order of globals.
std::shared_ptr<iSoundLibrary>& Replacement()
{
    static std::shared_ptr<iSoundLibrary> library;
    return library;
}

// Off until SetSoundEnabled(true), so sound calls elsewhere do nothing before that.
std::atomic<bool> gSoundEnabled{false};

int ResolveMode(int storageMode)
{
    // The kStorageUseDefault flag stands for the default storage mode. Any other value is used as
    // given.
    return (storageMode & kStorageUseDefault) ? GetDefaultStorageMode() : storageMode;
}

} // namespace

iSoundLibrary& SoundLibrary()
{
    static MixerLibrary mixer;
    const std::shared_ptr<iSoundLibrary>& replacement = Replacement();
    // With no replacement set, the static mixer adapter is used. Passing an empty pointer to
    // SetSoundLibrary restores it.
    return replacement ? *replacement : static_cast<iSoundLibrary&>(mixer);
}

void SetSoundLibrary(std::shared_ptr<iSoundLibrary> library)
{
    Replacement() = std::move(library);
}

bool IsSoundEnabled()
{
    return gSoundEnabled.load();
}

void SetSoundEnabled(bool enabled)
{
    gSoundEnabled.store(enabled);
}

int LoadSampleFile(const std::string& file, int storageMode)
{
    MemoryBuffer_t<unsigned char> data;
    // A file that cannot be read gives 0, the same failure value as the library's sample handles.
    if (!ReadFile(file, data, ResolveMode(storageMode)))
        return 0;
    return SoundLibrary().LoadSampleFromMemory(data.GetData(), static_cast<size_t>(data.GetSize()));
}

int OpenStreamFile(const std::string& file, int storageMode)
{
    const int mode = ResolveMode(storageMode);
    // Plain files on disk are streamed by path, after the path is normalized and looked up without
    // regard to case.
    if (mode == 0)
        return SoundLibrary().OpenStream(FindFileIgnoringCase(NormalizePath(file)));
    // Other modes are read whole into memory and streamed from the buffer.
    MemoryBuffer_t<unsigned char> data;
    if (!ReadFile(file, data, mode))
        return 0;
    return SoundLibrary().OpenStreamFromMemory(data.GetData(), static_cast<size_t>(data.GetSize()));
}

bool SoundFileExists(const std::string& file, int storageMode)
{
    const int mode = ResolveMode(storageMode);
    if (mode == 0)
        return FileExists(NormalizePath(file));
    MemoryBuffer_t<unsigned char> data;
    // Outside mode 0, existence is tested by reading the whole file.
    return ReadFile(file, data, mode);
}

} // namespace Ov2
