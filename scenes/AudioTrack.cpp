/*
 * Plays one sound definition on a channel. Play resolves the definition to a leaf, looks up its
 * sound through the owner's lookup and starts it. Update, called each frame, advances the fade,
 * pushes volume, pan and pitch to the channel, counts plays as the position passes the sound's
 * length, and restarts the sound after a repeat delay or when looping. A track becomes halted when
 * it is stopped, when its start fails, or when a fade ends in a stop, and its owner then removes
 * it. Copies carry the state but never the sound or the channel.
 */
#include "scenes/AudioTrack.h"

#include "engine/core/base/Rand.h"

using namespace Ov2;

AudioTrack::AudioTrack(const std::string& tag, const std::string& group, const std::string& definitionName,
                       SoundLookup lookup)
    : m_Tag(tag), m_DefinitionName(definitionName), m_Group(group), m_Lookup(std::move(lookup))
{
}

AudioTrack::AudioTrack(const AudioTrack& other)
{
    *this = other;
}

AudioTrack& AudioTrack::operator=(const AudioTrack& other)
{
    if (this == &other)
        return *this;
    // Stop first releases this track's own channel. The copy takes no sound, channel or leaf base
    // group, so the two tracks never drive the same channel.
    Stop();
    m_Halted = other.m_Halted;
    m_Tag = other.m_Tag;
    m_DefinitionName = other.m_DefinitionName;
    m_Group = other.m_Group;
    m_LeafResourceId = other.m_LeafResourceId;
    m_LeafSection = other.m_LeafSection;
    m_LeafBaseGroup.clear();
    m_Own = other.m_Own;
    m_Mix = other.m_Mix;
    m_Position = other.m_Position;
    m_Length = other.m_Length;
    m_Channel = ChannelHandle();
    m_Sound.reset();
    m_Definition = other.m_Definition;
    m_State = other.m_State;
    m_Fade = other.m_Fade;
    m_FadeEndAction = other.m_FadeEndAction;
    m_Loop = other.m_Loop;
    m_DelayMin = other.m_DelayMin;
    m_DelayMax = other.m_DelayMax;
    m_DelayLeft = other.m_DelayLeft;
    m_RepeatLimit = other.m_RepeatLimit;
    m_Plays = other.m_Plays;
    m_Lookup = other.m_Lookup;
    return *this;
}

AudioTrack::~AudioTrack()
{
    // A track that still owns a channel stops it when destroyed, so erasing a track from the
    // manager silences it.
    if (m_Sound && m_Channel.IsValid())
        m_Sound->Stop(m_Channel);
}

void AudioTrack::SetDefinition(const std::shared_ptr<SoundDefinition>& definition)
{
    m_Definition = definition;
    if (!definition)
        return;
    // The repeat count and delay range come from the definition; IsFinished treats a negative
    // count as no limit.
    m_RepeatLimit = definition->repeatCount;
    m_DelayMin = definition->repeatDelayMin;
    m_DelayMax = definition->repeatDelayMax;
}

void AudioTrack::SetVolume(float volume)
{
    // Puts only the track's own value on the channel; the next ApplySettings overwrites it with
    // the full product from GetVolume.
    m_Own.SetVolume(volume);
    if (m_Sound)
        m_Sound->SetVolume(m_Channel, m_Own.GetVolume());
}

void AudioTrack::SetPan(float pan)
{
    m_Own.SetPan(pan);
    if (m_Sound)
        m_Sound->SetPan(m_Channel, m_Own.GetPan());
}

void AudioTrack::SetPitch(float pitch)
{
    m_Own.SetPitch(pitch);
    if (m_Sound)
        m_Sound->SetPitch(m_Channel, m_Own.GetPitch());
}

float AudioTrack::GetVolume() const
{
    const float definition = m_Definition ? m_Definition->GetVolumeFor(m_LeafResourceId) : 1.0f;
    // Example: own volume 1, definition volume 0.5 for the leaf, mix 0.4 and fade 0.5 give 0.1.
    return m_Own.GetVolume() * definition * m_Mix.GetVolume() * m_Fade.Current();
}

void AudioTrack::StartFade(int endAction, float from, float to, int durationMs)
{
    m_Fade.Start(from, to, durationMs);
    // Clearing halted lets Update restart a stopped track.
    m_Halted = false;
    m_FadeEndAction = endAction;
}

void AudioTrack::ApplySettings()
{
    if (!m_Sound || !m_Channel.IsValid())
        return;
    m_Sound->SetVolume(m_Channel, GetVolume());
    // Pans add and pitches multiply.
    m_Sound->SetPan(m_Channel, m_Mix.GetPan() + m_Own.GetPan());
    m_Sound->SetPitch(m_Channel, m_Mix.GetPitch() * m_Own.GetPitch());
}

bool AudioTrack::Play()
{
    if (!m_Definition)
        return false;
    m_State = kStarting;
    if (m_Sound) {
        // A channel that is still sounding is left running.
        if (m_Sound->IsPlaying(m_Channel))
            return true;
        // The last pass ended by itself, possibly a frame short of the
        // length: the next starts from 0.
        if (m_Channel.IsValid())
            m_Sound->LowerRunningPlays();
        m_Channel = ChannelHandle();
        m_Position = 0;
    }
    // The definition is resolved again on each Play, and the leaf's resource, section and base
    // group are recorded for the lookup and for mixing.
    const std::shared_ptr<SoundDefinition> leaf = m_Definition->Resolve();
    m_Sound.reset();
    if (leaf) {
        m_LeafResourceId = leaf->resourceId;
        m_LeafSection = leaf->section;
        m_LeafBaseGroup = leaf->baseGroup;
        if (m_Lookup)
            m_Sound = m_Lookup(m_LeafSection, m_LeafResourceId);
    }
    m_Channel = ChannelHandle();
    if (m_Sound) {
        m_State = kPlaying;
        m_Length = static_cast<unsigned>(std::max(0, m_Sound->GetLengthMs()));
        if (!m_Sound->Play(m_Channel, GetVolume(), m_Own.GetPan() + m_Mix.GetPan(),
                           m_Own.GetPitch() * m_Mix.GetPitch(), LoopsSeamlessly()))
            m_Halted = true;
    } else {
        // Nothing to sound (no resource, an empty group): the start failed.
        m_Halted = true;
    }
    // True only when the sound handed out a valid channel.
    return m_Channel.IsValid();
}

void AudioTrack::Stop()
{
    if (m_Sound)
        m_Sound->Stop(m_Channel);
    m_Sound.reset();
    m_Channel = ChannelHandle();
    // Halted makes Update skip any restart and tells the owner to remove the track.
    m_Halted = true;
}

void AudioTrack::Reset()
{
    if (m_Sound)
        m_Sound->Stop(m_Channel);
    m_Sound.reset();
    m_Channel = ChannelHandle();
    m_Position = 0;
    m_State = kNeverStarted;
    m_DelayLeft = 0;
    m_Plays = 0;
    // Reset also chooses the delay before the first play.
    PickDelay();
}

void AudioTrack::OnFadeEnded()
{
    // A play-on end changes only the state and leaves the sound running.
    m_State = m_FadeEndAction;
    if (m_FadeEndAction == kFadeEndStop) {
        Stop();
    } else if (m_FadeEndAction == kFadeEndPause && m_Sound) {
        m_State = kPaused;
        m_Sound->SetPaused(m_Channel, true);
    }
}

void AudioTrack::PickDelay()
{
    // Looping tracks and tracks with no plays left need no delay.
    if (m_Loop || !HasPlaysLeft())
        return;
    if (m_DelayMin == m_DelayMax) {
        m_DelayLeft = m_DelayMin;
        return;
    }
    const std::shared_ptr<Random>& random = GetRandomSource();
    // Without a random source, the minimum delay is used.
    m_DelayLeft = random ? random->RandomInt(m_DelayMin, m_DelayMax) : m_DelayMin;
}

bool AudioTrack::IsAudible() const
{
    return m_State != kNeverStarted && (m_Position <= m_Length || LoopsSeamlessly()) && IsSoundPlaying();
}

bool AudioTrack::IsFinished() const
{
    // A negative repeat limit never counts as reached.
    const bool limitReached = m_RepeatLimit >= 0 && m_Plays >= m_RepeatLimit;
    // A non-looping track at its limit finishes once its position passes the length or its sound
    // stops; a looping track finishes as soon as the limit is reached.
    if (!m_Loop && limitReached) {
        if (m_Position > m_Length)
            return true;
        return m_Sound && !IsSoundPlaying();
    }
    return limitReached;
}

void AudioTrack::Update(int elapsedMs)
{
    if (IsFinished()) {
        Stop();
        return;
    }
    // Fade end actions run before the settings are applied, so a stop at fade end leaves no
    // channel to update.
    if (m_Fade.Advance(elapsedMs))
        OnFadeEnded();
    ApplySettings();
    m_DelayLeft -= elapsedMs;
    if (IsAudible()) {
        m_Position += static_cast<unsigned>(std::max(0, elapsedMs));
        // Example: with length 1000 and position 990, 30 ms elapsed give 1020, which counts one
        // more play and leaves the position at 20.
        if (m_Position > m_Length) {
            ++m_Plays;
            // A sound that reports no length wraps to its start.
            m_Position = m_Length > 0 ? m_Position % m_Length : 0;
        }
        return;
    }
    // The track is not audible in this branch, so a looping track restarts at once, while other
    // tracks wait until the delay counter, counted down each frame, reaches 0.
    const bool needsRestart = !m_Halted && HasPlaysLeft() && (m_Loop ? !IsAudible() : m_DelayLeft <= 0);
    if (needsRestart) {
        // Starts the sound, picks the delay for the next gap, and then counts one more play.
        Play();
        PickDelay();
        ++m_Plays;
    }
}
