#pragma once
// The game's audio mixer: plays sound definitions on tracks sorted into
// three audio types (effects, music, ambience) and computes every track's
// volume each frame from the player's volume for its type, a script-driven
// ramp per type, its group's volume and its base group's volume. Scripts
// reach it through the table that "getAudioManager" returns.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/Task.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"
#include "scenes/AudioSettings.h"
#include "scenes/AudioSystem.h"
#include "scenes/AudioTrack.h"
#include "scenes/SoundDefinition.h"

#include <memory>
#include <string>

namespace Ov2 {
class PropertyStore;
class ResourceManager;
}

class AudioManager : public Ov2::BaseObject,
                     public Ov2::iTask,
                     public Ov2::iMessageListener,
                     public Ov2::LuaObject {
public:
    enum AudioType { kSfx = 0, kMusic = 1, kAmbient = 2, kTypeCount = 3 };

    // Reads the audio file at once. Sounds are looked up in the resource
    // manager; the Lua table lives in the scene services' Lua state.
    AudioManager(const std::string& audioFile, std::weak_ptr<Ov2::ResourceManager> resources);
    ~AudioManager() override;
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // "sfx" 0, "music" 1, "ambient" 2; -1 for any other text.
    static int TypeFromName(const std::string& name);

    bool PlaySound(const std::string& definitionId);
    bool PlayTagged(const std::string& tag, const std::string& definitionId, const AudioSettings* settings = nullptr);
    bool PlayInGroup(const std::string& definitionId, const std::string& group, const std::string& tag,
                     const AudioSettings* settings = nullptr);
    bool CrossFadeTrack(const std::string& tag, const std::string& definitionId, int fadeTimeMs);
    void PlayOnTrack(const std::string& group, const std::string& tag, const std::string& definitionId,
                     const AudioSettings* settings, bool loop, int fadeInMs,
                     const std::shared_ptr<SoundDefinition>& definition);
    void StopTagged(const std::string& tag);
    void StopGroup(const std::string& group, int fadeTimeMs);
    void FadeOutType(int type, int fadeTimeMs);
    void FadeType(int type, float targetVolume, int durationMs);
    void SetSfxVolume(float volume);
    void SetMusicVolume(float volume);
    void SetAmbientVolume(float volume);
    float GetTypeVolume(int type) const;
    void PauseSfx(bool pause);
    void PauseAll(bool pause);
    void SetTrackVolume(const std::string& tag, float volume);
    void SetGroupVolume(const std::string& group, float volume);
    bool IsTrackPlaying(const std::string& tag);
    AudioTrack* FindTrack(const std::string& tag, const std::string& group);
    AudioGroupSettings* FindGroupSettings(const std::string& group);
    std::shared_ptr<SoundDefinition> FindDefinition(const std::string& id) const;
    const AudioGroupSettings* FindBaseGroup(const std::string& name) const;
    void Update(int elapsedMs) override;
    void Release();

    // The audio file: the back end and the definitions.
    void LoadAudioFile(const std::string& path);
    bool CreateAudioSystem(const std::string& className, int mixRate, int channelCount);
    void ReadDefinitions(const Ov2::PropertyStore& file);

    // The back end exists and sound is on.
    bool IsReady() const;
    const std::string& GetAudioFileName() const { return m_AudioFileName; }
    const std::shared_ptr<AudioSystem>& GetAudioSystem() const { return m_AudioSystem; }
    const Ov2::OvVector<AudioTrack>& GetTracks(int type) const { return m_Tracks[type]; }
    const AudioRamp& GetTypeRamp(int type) const { return m_TypeRamps[type]; }

    void OnMessage(const Ov2::Message&) override {}
    Ov2::LuaVar& GetLuaSelf() override { return m_Self; }

private:
    void RegisterFactories();
    void BindLua();
    void SetTypeVolume(int type, float volume);
    void PauseTracks(int type, bool pause);
    std::shared_ptr<TarnwoodSound> FindSound(const std::string& section, const std::string& id) const;

    // The Lua methods.
    void LuaCrossFadeTrack(const Ov2::LuaVar& table);
    void LuaPlayTrack(const Ov2::LuaVar& table);
    void LuaStopTrack(const Ov2::LuaVar& table);
    bool LuaIsTrackPlaying(const std::string& tag);
    void LuaSetTrackVolume(const Ov2::LuaVar& table);
    float LuaGetTrackVolume(const Ov2::LuaVar& table);
    void LuaFadeType(const Ov2::LuaVar& table);

    std::string m_AudioFileName;
    std::shared_ptr<AudioSystem> m_AudioSystem;
    Ov2::OvVector<std::shared_ptr<SoundDefinition>> m_Definitions;
    AudioTypeSettings m_TypeSettings[kTypeCount];
    AudioRamp m_TypeRamps[kTypeCount];
    Ov2::OvVector<AudioGroupSettings> m_BaseGroups;
    Ov2::OvVector<AudioGroupSettings> m_GroupSettings;
    Ov2::OvVector<AudioTrack> m_Tracks[kTypeCount];
    Ov2::LuaVar m_Self;
    std::weak_ptr<Ov2::ResourceManager> m_Resources;
};
