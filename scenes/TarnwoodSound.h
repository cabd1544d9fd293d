#pragma once
// The game's sound instances, made by sound resources ("TarnwoodSound"):
// MixerSample loads a sound whole, MixerStream plays it from its file.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/ToStringable.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"
#include "scenes/AudioSettings.h"

#include <memory>
#include <string>

// A channel: its number (-1 for none) and a text handle, empty here.
struct ChannelHandle {
    int number = -1;
    std::string text;

    bool IsValid() const { return number >= 0 || !text.empty(); }
};

class TarnwoodSound : public Ov2::BaseObject, public Ov2::ToStringable {
public:
    ~TarnwoodSound() override = default;

    virtual void SetupFromProperties(const Ov2::PropertyNode*) {}
    virtual void SetupFromLua(const Ov2::LuaVar&) {}
    virtual bool IsStream() const = 0;
    // Keeps the path and the mode (flag 1: the default storage mode), then
    // LoadFile. 0 when loaded, -1 otherwise.
    virtual int Load(const std::string& path, int storageMode);
    // Starts on a free channel; false (channel none) when nothing plays.
    virtual bool Play(ChannelHandle& channel, float volume, float pan, float pitch, bool loop) = 0;
    virtual void Stop(const ChannelHandle& channel) = 0;
    virtual int GetLengthMs() const = 0;
    virtual void SetPaused(const ChannelHandle& channel, bool paused);
    virtual int GetPosition(const ChannelHandle& channel) const = 0;
    virtual bool IsPlaying(const ChannelHandle& channel) const;
    virtual bool IsPaused(const ChannelHandle& channel) const;
    virtual void SetVolume(const ChannelHandle& channel, float volume);
    virtual void SetPan(const ChannelHandle& channel, float pan);
    virtual void SetPitch(const ChannelHandle& channel, float pitch) = 0;
    virtual int LoadFile(const std::string& path, int storageMode) = 0;

    // Clamped by the settings' setters.
    void SetDefaults(float volume, float pan, float pitch);
    const AudioSettings& GetDefaults() const { return m_Defaults; }
    const std::string& GetFile() const { return m_File; }
    int GetRunningPlays() const { return m_RunningPlays; }
    // One play ended by itself; never below 0.
    void LowerRunningPlays();

protected:
    TarnwoodSound();

    std::string m_File;
    AudioSettings m_Defaults;
    int m_RunningPlays = 0;
};

// Sounds on the engine's sound library.
class MixerSound : public TarnwoodSound {};

class MixerSample : public MixerSound {
public:
    MixerSample() = default;
    ~MixerSample() override;

    bool IsStream() const override { return false; }
    bool Play(ChannelHandle& channel, float volume, float pan, float pitch, bool loop) override;
    void Stop(const ChannelHandle& channel) override;
    int GetLengthMs() const override;
    int GetPosition(const ChannelHandle& channel) const override;
    // The resource's own volume, pan and pitch scale every setting of the play.
    void SetVolume(const ChannelHandle& channel, float volume) override;
    void SetPan(const ChannelHandle& channel, float pan) override;
    void SetPitch(const ChannelHandle& channel, float pitch) override;
    int LoadFile(const std::string& path, int storageMode) override;

    int GetSample() const { return m_Sample; }

    class _Factory : public Ov2::SetupSharedFactory<MixerSample> {};

private:
    void Free();

    int m_Sample = 0;
};

class MixerStream : public MixerSound {
public:
    MixerStream() = default;
    ~MixerStream() override;

    bool IsStream() const override { return true; }
    // The volume as given; the defaults do not apply to streams.
    bool Play(ChannelHandle& channel, float volume, float pan, float pitch, bool loop) override;
    void Stop(const ChannelHandle& channel) override;
    int GetLengthMs() const override;
    int GetPosition(const ChannelHandle& channel) const override;
    // Streams keep their rate.
    void SetPitch(const ChannelHandle&, float) override {}
    int LoadFile(const std::string& path, int storageMode) override;

    class _Factory : public Ov2::SetupSharedFactory<MixerStream> {};

private:
    void Close();

    int m_Stream = 0;
};

// The resource "TarnwoodSound": a sample or a stream with default volume,
// pan and pitch.
class ResourceTarnwoodSound : public Ov2::ResourceObject {
public:
    // The base keys, then "volume", "panning", "pitch", "streamed".
    void SetupFromProperties(const Ov2::PropertyNode* node) override;
    // Makes the sound instance when audio is ready; error 3 for a file its
    // storage mode cannot read, 0 for one that does not load. Marked loaded
    // in every case.
    void Load(Ov2::ResourceManager& manager) override;
    std::shared_ptr<Ov2::ResourceObject> GetShared() override;
    void Unload() override;
    std::string ToString() const override;

    const std::shared_ptr<TarnwoodSound>& GetSound() const { return m_Sound; }
    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    float GetPitch() const { return m_Pitch; }
    bool IsStreamed() const { return m_Streamed; }

    class _Factory : public Ov2::SetupSharedFactory<ResourceTarnwoodSound> {};

private:
    float m_Volume = 1.0f;
    float m_Panning = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Streamed = false;
    std::shared_ptr<TarnwoodSound> m_Sound;
};
