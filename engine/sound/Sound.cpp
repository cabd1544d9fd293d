/*
 * Wraps one library sample handle: Load reads a file through the storage layer into a sample, Play
 * starts it on a channel, and the destructor frees the sample. Play multiplies the per-call
 * factors by the sound's defaults. When the result is the library default, it plays directly;
 * otherwise it starts paused, applies volume, pan and frequency, then unpauses. The Library*
 * helpers turn float settings into the library's integer ranges.
 */
#include "engine/sound/Sound.h"

#include "engine/platform/SoundMixer.h"
#include "engine/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {
// The tolerance within which volume 1, pan 0 and pitch 1 count as the library's own defaults.
constexpr float kSameAsDefault = 0.001f;
}

int LibraryVolume(float volume)
{
    // Example: 0.5 gives 127.5, which truncates to 127. Values outside 0..1 are clamped first.
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * 255.0f);
}

int LibraryPan(float pan)
{
    // Maps -1..1 onto 1..255: pan 0 gives 128, and pan 1 gives 255.
    return static_cast<int>(std::clamp(pan, -1.0f, 1.0f) * 127.0f + 128.0f);
}

int LibraryFrequency(float frequency)
{
    // Clamping in double before the int cast keeps a huge or negative product from overflowing the
    // conversion. The second clamp then raises values below the mixer's minimum.
    const double hz = std::clamp(static_cast<double>(frequency), 0.0, double(SoundMixer::kMaxFrequency));
    return std::clamp(static_cast<int>(hz), SoundMixer::kMinFrequency, SoundMixer::kMaxFrequency);
}

Sound::Sound(float defaultVolume, float defaultPan, float defaultPitch)
    : m_DefaultVolume(defaultVolume), m_DefaultPan(defaultPan), m_DefaultPitch(defaultPitch)
{
}

Sound::~Sound()
{
    // Samples are freed only while sound is enabled and a handle above 0 exists.
    if (IsSoundEnabled() && m_Sample > 0)
        SoundLibrary().FreeSample(m_Sample);
}

int Sound::Load(const std::string& fileName, int storageMode)
{
    if (!IsSoundEnabled())
        return 0;
    // Any earlier sample is freed before reloading, so a second Load does not keep the old handle.
    if (m_Sample > 0)
        SoundLibrary().FreeSample(m_Sample);
    m_Sample = LoadSampleFile(fileName, storageMode);
    // Looping starts off, and Play sets it for each call.
    if (m_Sample > 0)
        SoundLibrary().SetSampleLoop(m_Sample, false);
    return m_Sample > 0 ? 0 : -1;
}

int Sound::Play(float volumeFactor, float panFactor, float pitchFactor, bool looped)
{
    if (!IsSoundEnabled() || m_Sample <= 0)
        return -1;
    iSoundLibrary& library = SoundLibrary();
    // Example: default 0.8 with factor 1.5 gives 1.2, which is clamped to 1.0. Pitch is not
    // clamped here, because LibraryFrequency limits it.
    const float volume = std::clamp(m_DefaultVolume * volumeFactor, 0.0f, 1.0f);
    const float pan = std::clamp(m_DefaultPan * panFactor, -1.0f, 1.0f);
    const float pitch = m_DefaultPitch * pitchFactor;
    library.SetSampleLoop(m_Sample, looped);
    // Fast path: the settings equal the library defaults, so the sample is started unpaused with
    // nothing to set.
    if (std::fabs(volume - 1.0f) <= kSameAsDefault && std::fabs(pan) <= kSameAsDefault &&
        std::fabs(pitch - 1.0f) <= kSameAsDefault)
        return library.PlaySample(m_Sample, false);
    const int frequency = LibraryFrequency(library.GetSampleFrequency(m_Sample) * pitch);
    // Starting paused lets volume, pan and frequency be in place before the first audio is heard.
    // A channel below 0 is returned as is.
    const int channel = library.PlaySample(m_Sample, true);
    if (channel >= 0) {
        library.SetVolume(channel, LibraryVolume(volume));
        library.SetPan(channel, LibraryPan(pan));
        library.SetFrequency(channel, frequency);
        library.SetPaused(channel, false);
    }
    return channel;
}

int Sound::GetLength() const
{
    if (!IsSoundEnabled() || m_Sample <= 0)
        return 0;
    const int frequency = SoundLibrary().GetSampleFrequency(m_Sample);
    // A frequency of 0 or below would divide by zero, so the length is 0.
    if (frequency <= 0)
        return 0;
    // The product is widened to 64 bits so long samples do not overflow. Example: 88200 at 44100
    // Hz gives 2000 ms.
    return static_cast<int>(int64_t(SoundLibrary().GetSampleLength(m_Sample)) * 1000 / frequency);
}

} // namespace Ov2
