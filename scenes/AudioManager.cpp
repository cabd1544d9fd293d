/*
 * Runs the game's audio mixing. The constructor registers the factories, reads the audio file into
 * a back end, sound definitions and base groups, and binds a Lua table whose functions turn script
 * tables into calls on the play, stop, fade and volume methods. Tracks live in one vector per
 * audio type and are found by tag, optionally narrowed by group. A play call reuses a track it
 * finds or appends a new one. Update runs each frame: it advances the per-type ramps, writes each
 * track's mix volume, pan and pitch, and erases tracks that have halted. The play, stop, fade,
 * pause and track lookup paths return early unless IsReady holds.
 */
#include "scenes/AudioManager.h"

#include "engine/platform/Log.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"

#include <algorithm>

using namespace Ov2;

AudioManager::AudioManager(const std::string& audioFile, std::weak_ptr<ResourceManager> resources)
    : m_Resources(std::move(resources))
{
    // The table is made only while the scene services still hold a Lua state; otherwise m_Self
    // stays nil and BindLua binds nothing.
    if (const std::shared_ptr<LuaState> state = SceneServices::Get().luaState.lock())
        m_Self = LuaVar(state).NewTable();
    // Factories come first because the audio file names its back end and definitions by these
    // class names, and LoadAudioFile creates them through the same factory.
    RegisterFactories();
    LoadAudioFile(audioFile);
    // Each type ramp starts inactive, with duration 0 and target 1, so Current returns 1 and
    // Advance leaves it alone until FadeType starts a ramp.
    for (AudioRamp& ramp : m_TypeRamps)
        ramp = AudioRamp(0, 0.0f, 1.0f);
    BindLua();
}

AudioManager::~AudioManager()
{
    // Release drops every track, whose destructors stop their channels, and clears the ready flag
    // before the back end goes.
    Release();
    if (m_Self.IsTable()) {
        LuaErrorShield shield;
        // Clearing __cpp removes the pointer BindLua stored, so a table that outlives the manager
        // no longer carries its address.
        m_Self["__cpp"].SetNil();
    }
}

// Matches exactly and case-sensitively. The results index m_Tracks, m_TypeSettings and
// m_TypeRamps; the -1 result is turned away by the range checks in FadeOutType, FadeType and
// PlayOnTrack.
int AudioManager::TypeFromName(const std::string& name)
{
    if (name == "sfx")
        return kSfx;
    if (name == "music")
        return kMusic;
    if (name == "ambient")
        return kAmbient;
    return -1;
}

bool AudioManager::IsReady() const
{
    // CreateAudioSystem and Release keep the shared present flag in step with m_AudioSystem.
    return IsSoundEnabled() && m_AudioSystem != nullptr;
}

void AudioManager::RegisterFactories()
{
    // Without an object factory nothing is registered, and ReadDefinitions later creates no
    // definitions.
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (!factory)
        return;
    factory->RegisterSharedFactory("MixerAudio", std::make_shared<MixerAudio::_Factory>());
    factory->RegisterSharedFactory("SoundDefinition", std::make_shared<SoundDefinition::_Factory>());
    factory->RegisterSharedFactory("SoundDefinitionGroup", std::make_shared<SoundDefinitionGroup::_Factory>());
}

// ---- the audio file ----

void AudioManager::LoadAudioFile(const std::string& path)
{
    // Cleared first so that a file which fails to load leaves the name empty and leaves the
    // current back end and definitions untouched.
    m_AudioFileName.clear();
    PropertyStore file;
    if (!file.LoadFile(path, 1))
        return;
    m_AudioFileName = path;
    const std::string system = file.HasChild("AUDIO_SYSTEM") ? file.GetString("AUDIO_SYSTEM") : std::string();
    const auto mixRate = file.GetValue("MIX_RATE");
    const auto channels = file.GetValue("MAX_SOFTWARE_CHANNELS");
    if (system.empty()) {
        // No back end named: audio stays silent.
        Release();
        LogPrintf("Audio file %s names no \"AUDIO_SYSTEM\"; audio is off\n", path.c_str());
    } else {
        // A missing MIX_RATE or MAX_SOFTWARE_CHANNELS value is passed as 0.
        CreateAudioSystem(system, mixRate ? mixRate->GetInt() : 0, channels ? channels->GetInt() : 0);
    }
    // Definitions and base groups are read even with no back end, but FindDefinition hands none
    // out until IsReady holds, so nothing plays.
    ReadDefinitions(file);
}

bool AudioManager::CreateAudioSystem(const std::string& className, int mixRate, int channelCount)
{
    // Release runs first, so the old back end's tracks are stopped and the definitions cleared
    // before the new one is made; ReadDefinitions refills them afterwards.
    Release();
    if (const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock())
        m_AudioSystem = std::dynamic_pointer_cast<AudioSystem>(factory->CreateSharedByType(className, nullptr));
    if (m_AudioSystem)
        m_AudioSystem->Init(mixRate, channelCount);
    // Ready only once the back end has registered its sound classes: the
    // loader thread makes sounds as soon as it sees the flag.
    SetAudioSystemPresent(m_AudioSystem != nullptr);
    return m_AudioSystem != nullptr;
}

void AudioManager::ReadDefinitions(const PropertyStore& file)
{
    // Both lists are rebuilt from scratch on each read.
    m_Definitions.Clear();
    m_BaseGroups.Clear();
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (const std::shared_ptr<PropertyVector> defs = file.GetVector("sound_def_info"); defs && factory) {
        for (int i = 0; i < defs->GetCount(); ++i) {
            // Each entry is built through the factory from its own class name; entries that do not
            // yield a SoundDefinition are skipped.
            auto definition = std::dynamic_pointer_cast<SoundDefinition>(factory->CreateShared(defs->Get(i)));
            if (!definition)
                continue;
            // Ids must be unique: the first definition with an id wins, and later ones are logged
            // and dropped. The check scans the list, so n definitions cost on the order of n
            // squared comparisons.
            const bool known = std::any_of(m_Definitions.begin(), m_Definitions.end(),
                                           [&](const auto& d) { return d->id == definition->id; });
            if (known)
                LogPrintf("SoundDefinition info with id '%s' already exists!\n", definition->id.c_str());
            else
                m_Definitions.PushBack(definition);
        }
    }
    if (const std::shared_ptr<PropertyVector> groups = file.GetVector("base_group_info")) {
        for (int i = 0; i < groups->GetCount(); ++i) {
            const std::shared_ptr<PropertyNode> node = groups->GetNode(i);
            // Entries without a name are skipped, and a duplicate name keeps the first entry.
            if (!node || !node->HasChild("name"))
                continue;
            const std::string name = node->GetString("name");
            if (FindBaseGroup(name)) {
                LogPrintf("BaseGroup info with id '%s' already exists!\n", name.c_str());
                continue;
            }
            AudioGroupSettings group;
            group.name = name;
            const auto volume = node->GetValue("volume");
            // A group without a volume field plays at full volume, 1.
            group.SetVolume(volume ? volume->GetFloat() : 1.0f);
            m_BaseGroups.PushBack(group);
        }
    }
}

std::shared_ptr<SoundDefinition> AudioManager::FindDefinition(const std::string& id) const
{
    // Returns null while audio is not ready, which makes every play call fail before a back end
    // exists.
    if (!IsReady())
        return nullptr;
    for (const auto& definition : m_Definitions) {
        if (definition->id == id)
            return definition;
    }
    return nullptr;
}

// Does not check IsReady; the returned pointer points into m_BaseGroups.
const AudioGroupSettings* AudioManager::FindBaseGroup(const std::string& name) const
{
    for (const AudioGroupSettings& group : m_BaseGroups) {
        if (group.name == name)
            return &group;
    }
    return nullptr;
}

// ---- playing ----

std::shared_ptr<TarnwoodSound> AudioManager::FindSound(const std::string& section, const std::string& id) const
{
    // The resource manager is held weakly. Once it is gone, or it has no such resource in that
    // section, the lookup yields null and the track's Play marks the track halted.
    const std::shared_ptr<ResourceManager> resources = m_Resources.lock();
    const auto resource = resources ? resources->GetResourceAs<ResourceTarnwoodSound>(section, id) : nullptr;
    return resource ? resource->GetSound() : nullptr;
}

bool AudioManager::PlaySound(const std::string& definitionId)
{
    // With an empty tag FindTrack never matches, so each call appends a fresh track that no
    // tag-based call can reach later.
    return PlayTagged(std::string(), definitionId, nullptr);
}

bool AudioManager::PlayTagged(const std::string& tag, const std::string& definitionId, const AudioSettings* settings)
{
    return PlayInGroup(definitionId, std::string(), tag, settings);
}

bool AudioManager::PlayInGroup(const std::string& definitionId, const std::string& group, const std::string& tag,
                               const AudioSettings* settings)
{
    // Returns false only when the definition is unknown or audio is not ready. A definition whose
    // type names no audio type still returns true, although PlayOnTrack keeps no track for it.
    const std::shared_ptr<SoundDefinition> definition = FindDefinition(definitionId);
    if (!definition)
        return false;
    PlayOnTrack(group, tag, definitionId, settings, false, 0, definition);
    return true;
}

bool AudioManager::CrossFadeTrack(const std::string& tag, const std::string& definitionId, int fadeTimeMs)
{
    const std::shared_ptr<SoundDefinition> definition = FindDefinition(definitionId);
    if (!definition)
        return false;
    // Every track of the new definition's type starts fading out to a stop, including one with the
    // same tag. PlayOnTrack then overrides that track's fade with a fade-in from 0, so only the
    // other tracks fade away. The track gets default settings and loops.
    FadeOutType(TypeFromName(definition->type), fadeTimeMs);
    const AudioSettings full;
    PlayOnTrack(std::string(), tag, definitionId, &full, true, fadeTimeMs, definition);
    return true;
}

void AudioManager::PlayOnTrack(const std::string& group, const std::string& tag, const std::string& definitionId,
                               const AudioSettings* settings, bool loop, int fadeInMs,
                               const std::shared_ptr<SoundDefinition>& definition)
{
    if (!IsReady() || !definition)
        return;
    // A definition with a negative repeat count and no repeat delay loops even when loop is false.
    loop = loop || (definition->repeatCount < 0 && definition->repeatDelayMin == 0 && definition->repeatDelayMax == 0);
    // With null settings, an existing track keeps its own volume, pan and pitch, and a new track
    // keeps the AudioTrack defaults.
    auto applySettings = [settings](AudioTrack& track) {
        if (!settings)
            return;
        track.SetVolume(settings->GetVolume());
        track.SetPitch(settings->GetPitch());
        track.SetPan(settings->GetPan());
    };
    // A track with this tag (and this group, if one is given) is reused instead of adding a second
    // one.
    if (AudioTrack* track = FindTrack(tag, group)) {
        track->SetDefinition(definition);
        track->SetLoop(loop);
        applySettings(*track);
        // Only a change of definition restarts from scratch: Reset stops the channel and clears
        // the position and play count. Replaying the same definition keeps the running sound.
        if (track->GetDefinitionName() != definitionId) {
            track->SetDefinitionName(definitionId);
            track->Reset();
        }
        // Update(0) advances nothing but pushes the new settings to the channel straight away, or
        // stops the track if it has used up its plays.
        track->Update(0);
        // StartFade clears the halted flag, so a track that was stopped but not yet erased can be
        // started again by Update.
        track->StartFade(AudioTrack::kFadeEndPlayOn, 0.0f, 1.0f, fadeInMs);
        return;
    }
    // The lookup lambda captures this; tracks are kept only in m_Tracks, which the manager owns.
    AudioTrack track(tag, group, definitionId, [this](const std::string& section, const std::string& id) {
        return FindSound(section, id);
    });
    track.SetDefinition(definition);
    track.SetLoop(loop);
    applySettings(track);
    // Reset picks the first repeat delay; the sound itself starts in a later Update, when Play
    // runs.
    track.Reset();
    track.StartFade(AudioTrack::kFadeEndPlayOn, 0.0f, 1.0f, fadeInMs);
    const int type = TypeFromName(definition->type);
    // A definition type other than sfx, music or ambient discards the track.
    if (type >= 0)
        m_Tracks[type].PushBack(std::move(track));
}

// ---- stopping, fading, pausing ----

void AudioManager::StopTagged(const std::string& tag)
{
    // Stops at once, with no fade; the next Update erases the halted track.
    if (AudioTrack* track = FindTrack(tag, std::string()))
        track->Stop();
}

void AudioManager::StopGroup(const std::string& group, int fadeTimeMs)
{
    if (!IsReady() || group.empty())
        return;
    for (auto& tracks : m_Tracks) {
        for (AudioTrack& track : tracks) {
            if (track.GetGroup() == group)
                track.StartFade(AudioTrack::kFadeEndStop, 1.0f, 0.0f, fadeTimeMs);
        }
    }
}

void AudioManager::FadeOutType(int type, int fadeTimeMs)
{
    if (!IsReady() || type < 0 || type >= kTypeCount)
        return;
    for (AudioTrack& track : m_Tracks[type])
        track.StartFade(AudioTrack::kFadeEndStop, 1.0f, 0.0f, fadeTimeMs);
}

void AudioManager::FadeType(int type, float targetVolume, int durationMs)
{
    if (!IsReady() || type < 0 || type >= kTypeCount)
        return;
    AudioRamp& ramp = m_TypeRamps[type];
    // Starting from Current retargets a running ramp from where it stands. Example: from rest at
    // 1, FadeType(kMusic, 0.2f, 2000) gives 0.6 after 1000 ms and 0.2 after 2000 ms.
    ramp.Start(ramp.Current(), targetVolume, durationMs);
}

void AudioManager::SetTypeVolume(int type, float volume)
{
    // Only the player's volume for the type changes; Update multiplies it into each track's mix on
    // the next frame.
    m_TypeSettings[type].SetVolume(volume);
}

void AudioManager::SetSfxVolume(float volume)
{
    SetTypeVolume(kSfx, volume);
}

void AudioManager::SetMusicVolume(float volume)
{
    SetTypeVolume(kMusic, volume);
}

void AudioManager::SetAmbientVolume(float volume)
{
    SetTypeVolume(kAmbient, volume);
}

float AudioManager::GetTypeVolume(int type) const
{
    // An out-of-range type reads as 0.
    return type >= 0 && type < kTypeCount ? m_TypeSettings[type].GetVolume() : 0.0f;
}

void AudioManager::PauseTracks(int type, bool pause)
{
    for (AudioTrack& track : m_Tracks[type]) {
        // Tracks without a sound, such as ones waiting out a repeat delay, keep their state.
        if (!track.HasSound())
            continue;
        track.SetState(pause ? AudioTrack::kPaused : AudioTrack::kPlaying);
        track.GetSound()->SetPaused(track.GetChannel(), pause);
    }
}

void AudioManager::PauseSfx(bool pause)
{
    if (IsReady())
        PauseTracks(kSfx, pause);
}

void AudioManager::PauseAll(bool pause)
{
    // When the back end pauses all channels itself and reports success, the per-track states are
    // left as they are; otherwise each track of every type is paused one by one.
    if (!IsReady() || m_AudioSystem->PauseAll(pause))
        return;
    for (int type = 0; type < kTypeCount; ++type)
        PauseTracks(type, pause);
}

// ---- volumes and finding ----

void AudioManager::SetTrackVolume(const std::string& tag, float volume)
{
    // Sets the track's own volume, which GetVolume multiplies by the definition, mix and fade
    // volumes.
    if (AudioTrack* track = FindTrack(tag, std::string()))
        track->SetVolume(volume);
}

void AudioManager::SetGroupVolume(const std::string& group, float volume)
{
    AudioGroupSettings* settings = FindGroupSettings(group);
    if (!settings) {
        AudioGroupSettings created;
        created.name = group;
        // A group's settings are created the first time its volume is set. They then apply to
        // every track that names that group, including tracks started later.
        settings = &m_GroupSettings.PushBack(created);
    }
    settings->SetVolume(volume);
}

bool AudioManager::IsTrackPlaying(const std::string& tag)
{
    const AudioTrack* track = FindTrack(tag, std::string());
    // A track that is fading out toward 0 already counts as not playing.
    return track && track->IsAudible() && !(track->GetFade().active && track->GetFade().target == 0.0f);
}

AudioTrack* AudioManager::FindTrack(const std::string& tag, const std::string& group)
{
    if (!IsReady() || tag.empty())
        return nullptr;
    for (auto& tracks : m_Tracks) {
        for (AudioTrack& track : tracks) {
            // An empty group matches a track in any group. Types are searched in the order sfx,
            // music, ambient, and the first match wins.
            if (track.GetTag() == tag && (group.empty() || track.GetGroup() == group))
                return &track;
        }
    }
    return nullptr;
}

AudioGroupSettings* AudioManager::FindGroupSettings(const std::string& group)
{
    // An empty group name never has settings, so Update gives ungrouped tracks a group volume of
    // 1.
    if (group.empty())
        return nullptr;
    for (AudioGroupSettings& settings : m_GroupSettings) {
        if (settings.name == group)
            return &settings;
    }
    return nullptr;
}

// ---- the frame ----

void AudioManager::Update(int elapsedMs)
{
    if (!IsReady())
        return;
    // Ramps advance before mixing, so this frame uses their new values.
    for (AudioRamp& ramp : m_TypeRamps)
        ramp.Advance(elapsedMs);
    for (int type = 0; type < kTypeCount; ++type) {
        const AudioTypeSettings& settings = m_TypeSettings[type];
        // typeVolume is the player's volume for the type times the type's ramp.
        const float typeVolume = settings.GetVolume() * m_TypeRamps[type].Current();
        Ov2::OvVector<AudioTrack>& tracks = m_Tracks[type];
        // Walking backwards lets Erase remove the current track without skipping the next one.
        for (int i = tracks.Size() - 1; i >= 0; --i) {
            AudioTrack& track = tracks[i];
            const AudioGroupSettings* group = FindGroupSettings(track.GetGroup());
            const AudioGroupSettings* base = FindBaseGroup(track.GetLeafBaseGroup());
            const float groupVolume = group ? group->GetVolume() : 1.0f;
            const float baseVolume = base ? base->GetVolume() : 1.0f;
            AudioSettings& mix = track.MixSettings();
            // Example: a type volume of 0.8 with a ramp of 0.5, group volume 1 and base group
            // volume 0.5 give a mix volume of 0.2; the track then scales this by its own,
            // definition and fade volumes.
            mix.SetVolume(groupVolume * typeVolume * baseVolume);
            mix.SetPan(settings.GetPan());
            mix.SetPitch(settings.GetPitch());
            // The mix must be written before track.Update, which pushes it to the channel through
            // ApplySettings.
            track.Update(elapsedMs);
            // A halted track is one that was stopped, failed to start, or had a fade end in a
            // stop.
            if (track.IsHalted()) {
                track.Stop();
                tracks.Erase(tracks.begin() + i);
            }
        }
    }
}

void AudioManager::Release()
{
    for (auto& tracks : m_Tracks)
        tracks.Clear();
    // The shared flag is cleared only when a back end existed; the loader thread reads this flag
    // before making sounds.
    if (m_AudioSystem)
        SetAudioSystemPresent(false);
    m_AudioSystem.reset();
    m_Definitions.Clear();
    // m_GroupSettings is kept, so group volumes set by scripts survive Release and a later
    // LoadAudioFile.
    m_BaseGroups.Clear();
}

// ---- the Lua table ----

void AudioManager::BindLua()
{
    if (m_Self.IsNil())
        return;
    // The manager's address goes into the table, and the destructor clears it again.
    m_Self["__cpp"].SetCppObject(this);
    using TableMethod = std::function<void(AudioManager*, LuaVar)>;
    // Binds a member function that takes the argument table. Each bound function receives the
    // manager as its first argument and the table as its second.
    auto table = [this](const char* name, void (AudioManager::*method)(const LuaVar&)) {
        m_Self[name].SetFunction(TableMethod([method](AudioManager* self, LuaVar arg) { (self->*method)(arg); }));
    };
    table("crossFadeTrack", &AudioManager::LuaCrossFadeTrack);
    table("playTrack", &AudioManager::LuaPlayTrack);
    table("stopTrack", &AudioManager::LuaStopTrack);
    // isTrackPlaying takes the tag as a plain string and returns a boolean.
    m_Self["isTrackPlaying"].SetFunction(std::function<bool(AudioManager*, std::string)>(
        [](AudioManager* self, std::string tag) { return self->LuaIsTrackPlaying(tag); }));
    table("setTrackVolume", &AudioManager::LuaSetTrackVolume);
    // getTrackVolume returns a number instead of nothing.
    m_Self["getTrackVolume"].SetFunction(std::function<float(AudioManager*, LuaVar)>(
        [](AudioManager* self, LuaVar arg) { return self->LuaGetTrackVolume(arg); }));
    table("fadeType", &AudioManager::LuaFadeType);
    // pauseAudio and resumeAudio take no argument besides the manager.
    m_Self["pauseAudio"].SetFunction(
        std::function<void(AudioManager*)>([](AudioManager* self) { self->PauseAll(true); }));
    m_Self["resumeAudio"].SetFunction(
        std::function<void(AudioManager*)>([](AudioManager* self) { self->PauseAll(false); }));
}

namespace {

// A field of the argument table; absent when the argument is no table.
LuaVar Field(const LuaVar& table, const char* key)
{
    return table.IsTable() ? table.Get(key) : LuaVar();
}

// A text field; empty when absent or of another type.
std::string TextField(const LuaVar& table, const char* key)
{
    const LuaVar value = Field(table, key);
    return value.IsString() ? value.ToString() : std::string();
}

// A number field; false when absent or of another type.
bool NumberField(const LuaVar& table, const char* key, float& out)
{
    const LuaVar value = Field(table, key);
    if (!value.IsNumber())
        return false;
    // Lua numbers are narrowed to float.
    out = static_cast<float>(value.ToNumber());
    return true;
}

} // namespace

void AudioManager::LuaCrossFadeTrack(const LuaVar& table)
{
    const std::string tag = TextField(table, "tag");
    const std::string definition = TextField(table, "definition");
    float fadeTime = 0.0f;
    // fadeTime stays 0 when missing, and its fraction is dropped when it is turned into
    // milliseconds.
    NumberField(table, "fadeTime", fadeTime);
    // Both tag and definition are required; otherwise the call is dropped without a message.
    if (!tag.empty() && !definition.empty())
        CrossFadeTrack(tag, definition, static_cast<int>(fadeTime));
}

void AudioManager::LuaPlayTrack(const LuaVar& table)
{
    const std::string group = TextField(table, "group");
    const std::string tag = TextField(table, "tag");
    const std::string definition = TextField(table, "definition");
    AudioSettings settings;
    bool given = false;
    float value = 0.0f;
    if (NumberField(table, "volume", value))
        settings.SetVolume(value), given = true;
    if (NumberField(table, "pan", value))
        settings.SetPan(value), given = true;
    if (NumberField(table, "pitch", value))
        settings.SetPitch(value), given = true;
    // Settings are passed only when at least one number is given, so otherwise a reused track
    // keeps its settings. Fields that are not given keep the AudioSettings defaults.
    const AudioSettings* passed = given ? &settings : nullptr;
    // With a group the definition plays in that group. Without one it plays tagged, and an empty
    // tag yields a one-shot track that no later call can reach.
    if (!group.empty())
        PlayInGroup(definition, group, tag, passed);
    else
        PlayTagged(tag, definition, passed);
}

void AudioManager::LuaStopTrack(const LuaVar& table)
{
    const std::string group = TextField(table, "group");
    float fadeTime = 0.0f;
    NumberField(table, "fadeTime", fadeTime);
    // A group fades out over fadeTime; a tag alone stops at once, and fadeTime is not used.
    if (!group.empty())
        StopGroup(group, static_cast<int>(fadeTime));
    else
        StopTagged(TextField(table, "tag"));
}

bool AudioManager::LuaIsTrackPlaying(const std::string& tag)
{
    return IsTrackPlaying(tag);
}

void AudioManager::LuaSetTrackVolume(const LuaVar& table)
{
    float volume = 0.0f;
    // A missing or negative volume is ignored.
    if (!NumberField(table, "volume", volume) || volume < 0.0f)
        return;
    const std::string group = TextField(table, "group");
    if (!group.empty())
        SetGroupVolume(group, volume);
    else
        SetTrackVolume(TextField(table, "tag"), volume);
}

float AudioManager::LuaGetTrackVolume(const LuaVar& table)
{
    const std::string group = TextField(table, "group");
    const std::string tag = TextField(table, "tag");
    // A tag takes precedence, narrowed by the group if one is given, and it reports the track's
    // own volume, not the mixed one. An unknown track reads 1, an unknown group reads 0, and a
    // table with neither field reads 1.
    if (!tag.empty()) {
        const AudioTrack* track = FindTrack(tag, group);
        return track ? track->GetOwnSettings().GetVolume() : 1.0f;
    }
    if (!group.empty()) {
        const AudioGroupSettings* settings = FindGroupSettings(group);
        return settings ? settings->GetVolume() : 0.0f;
    }
    return 1.0f;
}

void AudioManager::LuaFadeType(const LuaVar& table)
{
    const int type = TypeFromName(TextField(table, "type"));
    float target = 0.0f;
    if (type < 0 || !NumberField(table, "targetVolume", target) || target < 0.0f)
        return;
    // A missing duration stays -1, which makes the ramp jump to the target at once.
    float duration = -1.0f;
    NumberField(table, "duration", duration);
    FadeType(type, target, static_cast<int>(duration));
}
