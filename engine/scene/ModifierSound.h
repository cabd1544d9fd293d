#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/scene/Modifier.h"

#include <memory>
#include <string>

namespace Ov2 {

// A sound resource as the sound step plays it; the sound resource class
// implements it.
class iPlayableSound
{
public:
    virtual ~iPlayableSound() = default;
    // The channel, or -1 when nothing plays.
    virtual int Play(float volumeFactor, float panFactor, float pitchFactor, bool looped) = 0;
    // Milliseconds; 0 when sound is switched off.
    virtual int GetLength() const = 0;
};

// A scene node that owns a sound; the sound node class implements it.
class iSoundNodePlayer
{
public:
    virtual ~iSoundNodePlayer() = default;
    // The node's channel, or -1 when nothing plays.
    virtual int Play(float volumeFactor, float panFactor, float pitchFactor, bool looped) = 0;
    // Releases one user of the sound (all when forced); true when stopped.
    virtual bool Stop(bool force) = 0;
    // Milliseconds; 0 when sound is switched off.
    virtual int GetSoundLength() const = 0;
};

// Plays a sound resource or a sound node. Modes: 0 plays once and goes on,
// 1 starts a loop and goes on, 2 plays once and waits for the sound's end,
// 3 loops until cancelled (cancelling stops the sound node).
class ModifierSound : public Modifier
{
public:
    enum { kOnce = 0, kLoop = 1, kOnceAndWait = 2, kLoopUntilCancelled = 3 };

    // The sound resource of that section and name (none when it does not exist).
    ModifierSound(const std::string& section, const std::string& name, int mode);
    ~ModifierSound() override;

    void SetCancelled(bool cancelled) override;
    void Update(int ms) override;
    // Starts the sound when it has not started yet.
    void Finish() override;
    std::string ToString() const override;

    // A node that is no sound node is ignored.
    void SetSoundNode(const SmartPtr<GameNode>& node);
    void Start();

    int GetMode() const { return m_Mode; }
    int GetRemaining() const { return m_Remaining; }
    bool IsStarted() const { return m_Started; }

private:
    void StopLoopingNode();

    SmartPtr<GameNode> m_SoundNode;
    std::shared_ptr<iPlayableSound> m_Sound;
    bool m_Started = false;
    int m_Mode;
    int m_Remaining = 0;
};

} // namespace Ov2
