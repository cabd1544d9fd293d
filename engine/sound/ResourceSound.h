#pragma once
// Sounds as resources: "Sound" loads a sample into an Ov2::Sound with
// default volume, pan and pitch; "Stream" describes a streamed sound
// (Ov2::SoundStream) with an optional file of sync points.

#include "engine/core/base/OvVector.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"

#include <memory>
#include <string>

namespace Ov2 {

class Sound;

class ResourceSound : public ResourceObject {
public:
    ResourceSound();
    ~ResourceSound() override;

    // The base keys, then "volume", "panning", "pitch".
    void SetupFromProperties(const PropertyNode* node) override;
    void SetupFromLua(const LuaVar& table) override;
    // Error 3 for a file that cannot be read in its storage mode, 0 for one
    // that does not decode; marked loaded either way.
    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;
    void Unload() override;
    std::string ToString() const override;

    const std::shared_ptr<Sound>& GetSound() const { return m_Sound; }
    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    float GetPitch() const { return m_Pitch; }

    class _Factory : public SetupSharedFactory<ResourceSound> {};

private:
    std::shared_ptr<Sound> m_Sound;
    float m_Volume = 1.0f;
    float m_Panning = 1.0f;
    float m_Pitch = 1.0f;
};

// A sound played from its file while it plays, with its volume, pan and
// sync points (milliseconds, in file order).
class SoundStream : public BaseObject {
public:
    SoundStream() = default;
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Reads the "SyncPoints" vector of a property file: the "value" of each
    // element that has one. A file that cannot be read gives none.
    void ReadSyncPoints(const std::string& fileName);

    // Opens the stream on first use and plays it from the start with the
    // stream's volume and pan; the channel, or -1.
    int Play(bool looped);
    void Stop();
    bool IsPlaying() const;
    // Milliseconds played of the current pass; 0 when not playing.
    int GetPosition() const;
    int GetLength() const;

    int GetChannel() const { return m_Channel; }
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetPan() const { return m_Pan; }
    void SetPan(float pan) { m_Pan = pan; }
    const std::string& GetFileName() const { return m_FileName; }
    void SetFileName(const std::string& fileName, int storageMode);
    const std::string& GetSyncPointsFile() const { return m_SyncPointsFile; }
    const OvVector<unsigned int>& GetSyncPoints() const { return m_SyncPoints; }

private:
    int m_Stream = 0;
    int m_Channel = -1;
    float m_Volume = 1.0f;
    float m_Pan = 0.0f;
    std::string m_FileName;
    int m_StorageMode = 0;
    std::string m_SyncPointsFile;
    OvVector<unsigned int> m_SyncPoints;
};

class ResourceStream : public ResourceObject {
public:
    ResourceStream();
    ~ResourceStream() override;

    // The base keys, then "syncpointsfile", "volume", "panning".
    void SetupFromProperties(const PropertyNode* node) override;
    void SetupFromLua(const LuaVar& table) override;
    // Makes the stream (not opened yet) and reads its sync points; error 3
    // for a file that cannot be read in its storage mode.
    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;
    void Unload() override;
    std::string ToString() const override;

    const std::shared_ptr<SoundStream>& GetStream() const { return m_Stream; }
    const std::string& GetSyncPointsFile() const { return m_SyncPointsFile; }

    class _Factory : public SetupSharedFactory<ResourceStream> {};

private:
    std::shared_ptr<SoundStream> m_Stream;
    std::string m_SyncPointsFile;
    float m_Volume = 1.0f;
    float m_Panning = 0.0f;
};

} // namespace Ov2
