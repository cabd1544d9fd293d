#pragma once
// One loaded sample, played once or looped with a volume, pan and pitch
// relative to its own defaults. Sound resources own their sounds.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/ToStringable.h"
// The modifier headers need the complete node class.
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierSound.h"

#include <string>

namespace Ov2 {

class Sound : public BaseObject, public ToStringable, public iPlayableSound {
public:
    explicit Sound(float defaultVolume = 1.0f, float defaultPan = 0.0f, float defaultPitch = 1.0f);
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Reads the file in its storage mode (flag 1: the default mode) and
    // loads the sample: 0 with a sample, -1 without. Sound off: 0, no sample.
    int Load(const std::string& fileName, int storageMode);

    // Volume = default x factor (0..1), pan = default x factor (-1..1),
    // frequency = the sample's own x default pitch x factor (100..705600 Hz).
    // The channel, or -1 (sound off, no sample, no free channel).
    int Play(float volumeFactor, float panFactor, float pitchFactor, bool looped) override;
    // Milliseconds of the sample at its own rate; 0 when sound is off.
    int GetLength() const override;

    bool HasSample() const { return m_Sample > 0; }
    float GetDefaultVolume() const { return m_DefaultVolume; }
    float GetDefaultPan() const { return m_DefaultPan; }
    float GetDefaultPitch() const { return m_DefaultPitch; }

private:
    int m_Sample = 0;
    float m_DefaultVolume;
    float m_DefaultPan;
    float m_DefaultPitch;
};

// Library values of the play settings: volume 0..255, pan 0..255 around
// 128, frequency clamped to the library's range.
int LibraryVolume(float volume);
int LibraryPan(float pan);
int LibraryFrequency(float frequency);

} // namespace Ov2
