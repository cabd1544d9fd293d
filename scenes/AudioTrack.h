#pragma once
// One voice of the audio manager: plays a sound definition, possibly many
// times, on one channel at a time, with its own settings, a fade with an
// action at its end, a repeat count and a random delay between plays.

#include "scenes/AudioSettings.h"
#include "scenes/SoundDefinition.h"
#include "scenes/TarnwoodSound.h"

#include <memory>
#include <string>

class AudioTrack {
public:
    enum State { kNeverStarted = -1, kFadedOut = 0, kPlaying = 1, kStarting = 2, kPaused = 5 };
    // What a fade's end leaves the track doing.
    enum FadeEndAction { kFadeEndStop = 0, kFadeEndPlayOn = 1, kFadeEndPause = 5 };

    AudioTrack() = default;
    AudioTrack(const std::string& tag, const std::string& group, const std::string& definitionName,
               SoundLookup lookup);
    // A copy has no sound, no channel and no leaf base group.
    AudioTrack(const AudioTrack& other);
    AudioTrack& operator=(const AudioTrack& other);
    AudioTrack(AudioTrack&& other) noexcept = default;
    AudioTrack& operator=(AudioTrack&& other) noexcept = default;
    // Stops the sound it still has.
    ~AudioTrack();

    void SetDefinition(const std::shared_ptr<SoundDefinition>& definition);
    // Own settings, clamped; sent to a playing channel at once.
    void SetVolume(float volume);
    void SetPan(float pan);
    void SetPitch(float pitch);
    // Own volume x the definition's volume for the leaf resource x the mix
    // volume x the fade.
    float GetVolume() const;
    void StartFade(int endAction, float from, float to, int durationMs);
    void Reset();
    bool Play();
    void Stop();
    void Update(int elapsedMs);
    bool IsAudible() const;
    bool IsFinished() const;

    const std::string& GetTag() const { return m_Tag; }
    const std::string& GetGroup() const { return m_Group; }
    const std::string& GetDefinitionName() const { return m_DefinitionName; }
    void SetDefinitionName(const std::string& name) { m_DefinitionName = name; }
    const std::string& GetLeafResourceId() const { return m_LeafResourceId; }
    const std::string& GetLeafBaseGroup() const { return m_LeafBaseGroup; }
    const AudioSettings& GetOwnSettings() const { return m_Own; }
    AudioSettings& MixSettings() { return m_Mix; }
    const AudioRamp& GetFade() const { return m_Fade; }
    bool IsHalted() const { return m_Halted; }
    bool HasSound() const { return m_Sound != nullptr; }
    const std::shared_ptr<TarnwoodSound>& GetSound() const { return m_Sound; }
    const ChannelHandle& GetChannel() const { return m_Channel; }
    int GetState() const { return m_State; }
    void SetState(int state) { m_State = state; }
    bool IsLooped() const { return m_Loop; }
    void SetLoop(bool loop) { m_Loop = loop; }
    unsigned GetPosition() const { return m_Position; }
    unsigned GetLength() const { return m_Length; }
    int GetDelayLeft() const { return m_DelayLeft; }
    int GetPlays() const { return m_Plays; }

private:
    bool HasPlaysLeft() const { return m_RepeatLimit < 0 || m_Plays < m_RepeatLimit; }
    bool LoopsSeamlessly() const { return m_Loop && m_DelayMin == m_DelayMax && m_DelayMin <= 0; }
    bool IsSoundPlaying() const { return m_Sound && m_Sound->IsPlaying(m_Channel); }
    void ApplySettings();
    void OnFadeEnded();
    void PickDelay();

    std::string m_Tag;
    std::string m_DefinitionName;
    std::string m_Group;
    std::string m_LeafResourceId;
    std::string m_LeafSection;
    std::string m_LeafBaseGroup;
    AudioSettings m_Own;
    AudioSettings m_Mix;
    unsigned m_Position = 0;
    unsigned m_Length = 0;
    bool m_Halted = false;
    ChannelHandle m_Channel;
    std::shared_ptr<TarnwoodSound> m_Sound;
    std::shared_ptr<SoundDefinition> m_Definition;
    int m_State = kNeverStarted;
    AudioRamp m_Fade{-1, 0.0f, 1.0f};
    int m_FadeEndAction = kFadeEndPlayOn;
    bool m_Loop = false;
    int m_DelayMin = 0;
    int m_DelayMax = 0;
    int m_DelayLeft = 0;
    int m_RepeatLimit = 0;
    int m_Plays = 0;
    SoundLookup m_Lookup;
};
