#pragma once
// The audio manager's back end, chosen by class name in the audio file;
// MixerAudio plays on the engine's sound library.

#include "engine/core/base/BaseObject.h"
#include "engine/script/ObjectFactory.h"

namespace Ov2 {
class LuaVar;
class PropertyNode;
}

class AudioSystem : public Ov2::BaseObject {
public:
    ~AudioSystem() override = default;

    virtual void SetupFromProperties(const Ov2::PropertyNode*) {}
    virtual void SetupFromLua(const Ov2::LuaVar&) {}
    virtual bool Init(int mixRate, int channelCount) = 0;
    virtual bool PauseAll(bool paused) = 0;
    // Stops every channel at once (a time of 0 or less).
    virtual bool StopAll(int timeMs) = 0;
    virtual bool RegisterFactories() = 0;
};

class MixerAudio : public AudioSystem {
public:
    // Registers the sound classes and sets the engine's volumes to full.
    bool Init(int mixRate, int channelCount) override;
    bool PauseAll(bool paused) override;
    bool StopAll(int timeMs) override;
    // "SoundSample" (MixerSample) and "SoundStream" (MixerStream).
    bool RegisterFactories() override;

    class _Factory : public Ov2::SetupSharedFactory<MixerAudio> {};
};

// Sound is on and the audio manager has a back end. Read on the loader
// thread; the flag is set and cleared by the main thread.
bool IsAudioReady();
void SetAudioSystemPresent(bool present);
