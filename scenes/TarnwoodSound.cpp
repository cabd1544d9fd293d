/*
 * Implements the game's sound instances on the engine's sound library. TarnwoodSound keeps the
 * file, the default settings and a count of running plays. MixerSample loads a sample whole and
 * MixerStream opens a stream; each releases its old handle before loading again and on
 * destruction. ResourceTarnwoodSound reads its settings from properties, asks the object factory
 * for "SoundSample" or "SoundStream" by its streamed flag, gives that instance the clamped
 * defaults and loads the file. A channel number below 0 means no channel, and every per-channel
 * call skips it.
 */
#include "scenes/TarnwoodSound.h"

#include "engine/core/base/Storage.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/script/Property.h"
#include "scenes/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

using namespace Ov2;

namespace {
// The tolerance within which a play's combined volume, pan and pitch count as neutral (1, 0 and
// 1), so the sample can start without per-channel settings.
constexpr float kSameAsDefault = 0.001f;
}

// ---- TarnwoodSound ----

TarnwoodSound::TarnwoodSound()
{
    SetDefaults(1.0f, 0.5f, 1.0f);
}

int TarnwoodSound::Load(const std::string& path, int storageMode)
{
    m_File = path;
    // The default flag replaces the whole mode, so any other bits passed with it are dropped.
    if (storageMode & kStorageUseDefault)
        storageMode = GetDefaultStorageMode();
    return LoadFile(path, storageMode);
}

void TarnwoodSound::SetDefaults(float volume, float pan, float pitch)
{
    m_Defaults.SetVolume(volume);
    m_Defaults.SetPan(pan);
    m_Defaults.SetPitch(pitch);
}

void TarnwoodSound::LowerRunningPlays()
{
    // Stop also lowers the count, even for a play that already ended, so the clamp keeps a count
    // of 0 at 0.
    m_RunningPlays = std::max(0, m_RunningPlays - 1);
}

void TarnwoodSound::SetPaused(const ChannelHandle& channel, bool paused)
{
    if (channel.number >= 0)
        SoundLibrary().SetPaused(channel.number, paused);
}

bool TarnwoodSound::IsPlaying(const ChannelHandle& channel) const
{
    return channel.number >= 0 && SoundLibrary().IsPlaying(channel.number);
}

bool TarnwoodSound::IsPaused(const ChannelHandle& channel) const
{
    return channel.number >= 0 && SoundLibrary().IsPaused(channel.number);
}

void TarnwoodSound::SetVolume(const ChannelHandle& channel, float volume)
{
    if (channel.number >= 0)
        SoundLibrary().SetVolume(channel.number, LibraryVolume(volume));
}

void TarnwoodSound::SetPan(const ChannelHandle& channel, float pan)
{
    if (channel.number >= 0)
        SoundLibrary().SetPan(channel.number, LibraryPan(pan));
}

// ---- MixerSample ----

MixerSample::~MixerSample()
{
    Free();
}

void MixerSample::Free()
{
    // A handle of 0 or below is none. The handle is zeroed even when sound is disabled, so a
    // second Free, or the destructor after one, does nothing.
    if (m_Sample > 0 && IsSoundEnabled())
        SoundLibrary().FreeSample(m_Sample);
    m_Sample = 0;
}

int MixerSample::LoadFile(const std::string& path, int storageMode)
{
    // Frees first so a reload cannot keep the previous sample; a failed load leaves the handle at
    // 0 and returns -1.
    Free();
    if (IsAudioReady())
        m_Sample = LoadSampleFile(path, storageMode);
    return m_Sample > 0 ? 0 : -1;
}

bool MixerSample::Play(ChannelHandle& channel, float volume, float pan, float pitch, bool loop)
{
    // Reset first so every failed path leaves the caller with no channel.
    channel = ChannelHandle();
    if (!IsAudioReady() || m_Sample <= 0)
        return false;
    iSoundLibrary& library = SoundLibrary();
    // Example: default volume 0.8 times a volume of 1.5 gives 1.2, which is clamped to 1.0.
    const float v = std::clamp(m_Defaults.GetVolume() * volume, 0.0f, 1.0f);
    const float p = std::clamp(m_Defaults.GetPan() * pan, -1.0f, 1.0f);
    const float f = m_Defaults.GetPitch() * pitch;
    library.SetSampleLoop(m_Sample, loop);
    // A neutral play starts at once. Any other play starts paused, gets its settings and is then
    // unpaused, so it is never heard with the library's own values.
    if (std::fabs(v - 1.0f) <= kSameAsDefault && std::fabs(p) <= kSameAsDefault &&
        std::fabs(f - 1.0f) <= kSameAsDefault) {
        channel.number = library.PlaySample(m_Sample, false);
    } else {
        channel.number = library.PlaySample(m_Sample, true);
        if (channel.IsValid()) {
            // The raw arguments are passed because the overrides apply the defaults themselves.
            SetVolume(channel, volume);
            SetPan(channel, pan);
            SetPitch(channel, pitch);
            SetPaused(channel, false);
        }
    }
    if (!channel.IsValid()) {
        channel = ChannelHandle();
        return false;
    }
    // Only a play that got a channel is counted.
    ++m_RunningPlays;
    return true;
}

void MixerSample::Stop(const ChannelHandle& channel)
{
    // The count is lowered even when the channel is none.
    LowerRunningPlays();
    if (channel.number >= 0)
        SoundLibrary().StopChannel(channel.number);
}

int MixerSample::GetLengthMs() const
{
    if (m_Sample <= 0 || !IsAudioReady())
        return 0;
    const int frequency = SoundLibrary().GetSampleFrequency(m_Sample);
    // Converts the library's length to milliseconds, rounded: 33075 at 22050 Hz gives 1500 ms. A
    // frequency of 0 gives 0.
    return frequency > 0 ? static_cast<int>(SoundLibrary().GetSampleLength(m_Sample) * 1000.0 / frequency + 0.5) : 0;
}

int MixerSample::GetPosition(const ChannelHandle& channel) const
{
    if (m_Sample <= 0 || !IsAudioReady() || channel.number < 0)
        return 0;
    const int frequency = SoundLibrary().GetSampleFrequency(m_Sample);
    return frequency > 0 ? static_cast<int>(SoundLibrary().GetPosition(channel.number) * 1000.0 / frequency + 0.5)
                         : 0;
}

void MixerSample::SetVolume(const ChannelHandle& channel, float volume)
{
    // Scales by the default, clamps, then hands the value to the base class, which converts it for
    // the library.
    TarnwoodSound::SetVolume(channel, std::clamp(m_Defaults.GetVolume() * volume, 0.0f, 1.0f));
}

void MixerSample::SetPan(const ChannelHandle& channel, float pan)
{
    TarnwoodSound::SetPan(channel, std::clamp(m_Defaults.GetPan() * pan, -1.0f, 1.0f));
}

void MixerSample::SetPitch(const ChannelHandle& channel, float pitch)
{
    // Pitch becomes a channel frequency: a 22050 Hz sample with default pitch 1.0 played at pitch
    // 2.0 gets 44100.
    if (m_Sample > 0 && channel.number >= 0)
        SoundLibrary().SetFrequency(channel.number, LibraryFrequency(SoundLibrary().GetSampleFrequency(m_Sample) *
                                                                     m_Defaults.GetPitch() * pitch));
}

// ---- MixerStream ----

MixerStream::~MixerStream()
{
    Close();
}

void MixerStream::Close()
{
    if (m_Stream > 0 && IsSoundEnabled())
        SoundLibrary().CloseStream(m_Stream);
    m_Stream = 0;
}

int MixerStream::LoadFile(const std::string& path, int storageMode)
{
    Close();
    if (IsAudioReady())
        m_Stream = OpenStreamFile(path, storageMode);
    return m_Stream > 0 ? 0 : -1;
}

// Pan and pitch are ignored. The volume goes through TarnwoodSound::SetVolume, without the
// defaults.
bool MixerStream::Play(ChannelHandle& channel, float volume, float, float, bool loop)
{
    channel = ChannelHandle();
    if (!IsAudioReady() || m_Stream <= 0)
        return false;
    SoundLibrary().SetStreamLoop(m_Stream, loop);
    channel.number = SoundLibrary().PlayStream(m_Stream);
    if (!channel.IsValid()) {
        channel = ChannelHandle();
        return false;
    }
    SetVolume(channel, volume);
    ++m_RunningPlays;
    return true;
}

void MixerStream::Stop(const ChannelHandle& channel)
{
    LowerRunningPlays();
    // Stops the stream itself rather than a channel, and only when the handle names a play.
    if (channel.IsValid() && m_Stream > 0)
        SoundLibrary().StopStream(m_Stream);
}

int MixerStream::GetLengthMs() const
{
    return IsAudioReady() && m_Stream > 0 ? SoundLibrary().GetStreamLengthMs(m_Stream) : 0;
}

int MixerStream::GetPosition(const ChannelHandle&) const
{
    // The position comes from the stream, whatever channel is passed.
    return IsAudioReady() && m_Stream > 0 ? SoundLibrary().GetStreamPositionMs(m_Stream) : 0;
}

// ---- ResourceTarnwoodSound ----

void ResourceTarnwoodSound::SetupFromProperties(const PropertyNode* node)
{
    ResourceObject::SetupFromProperties(node);
    if (!node)
        return;
    if (const auto v = node->GetValue("volume"))
        m_Volume = v->GetFloat();
    if (const auto v = node->GetValue("panning"))
        m_Panning = v->GetFloat();
    if (const auto v = node->GetValue("pitch"))
        m_Pitch = v->GetFloat();
    // Read only when present, so a resource without the key stays a sample.
    if (node->HasChild("streamed"))
        m_Streamed = node->GetBool("streamed");
}

void ResourceTarnwoodSound::Load(ResourceManager&)
{
    if (IsAudioReady()) {
        // For example, a streamed resource asks for "SoundStream".
        const std::string type = std::string("Sound") + (m_Streamed ? "Stream" : "Sample");
        if (const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock())
            m_Sound = std::dynamic_pointer_cast<TarnwoodSound>(factory->CreateSharedByType(type, nullptr));
        if (m_Sound) {
            // Pitch is kept within 0.5 to 2.0 and pan within -1 to 1, whatever the properties say.
            m_Sound->SetDefaults(std::clamp(m_Volume, 0.0f, 1.0f), std::clamp(m_Panning, -1.0f, 1.0f),
                                 std::clamp(m_Pitch, 0.5f, 2.0f));
            // Files in the data archive or enciphered exist as their storage
            // mode finds them.
            if (!SoundFileExists(GetFile(), GetStorageMode()))
                SetError(kResourceErrorFileNotFound);
            else if (m_Sound->Load(GetFile(), GetStorageMode()) < 0)
                SetError(kResourceErrorUnspecified);
        }
    }
    // Reached without audio and on every error too, so a loaded resource may hold no sound.
    MarkLoaded();
}

std::shared_ptr<ResourceObject> ResourceTarnwoodSound::GetShared()
{
    return std::static_pointer_cast<ResourceTarnwoodSound>(shared_from_this());
}

void ResourceTarnwoodSound::Unload()
{
    ResourceObject::Unload();
    // Dropping the instance frees its sample or stream once no other owner holds it.
    m_Sound.reset();
}

std::string ResourceTarnwoodSound::ToString() const
{
    std::ostringstream volume;
    // The classic locale keeps the decimal point a dot, so a volume of 1 always prints as "1.0".
    volume.imbue(std::locale::classic());
    volume << std::fixed << std::setprecision(1) << m_Volume;
    return "Object: " + (m_Sound ? m_Sound->ToShortString() : std::string("NULL")) + "; Volume: " + volume.str() +
           "; " + Describe();
}
