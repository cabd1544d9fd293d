#pragma once
// A scene node that plays one sound, with a limit on simultaneous users, a
// minimum interval between starts and optional panning by its parent's
// position on screen. The sound step of the animations starts and stops it.

#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierSound.h"
#include "engine/script/ObjectFactory.h"

#include <memory>

namespace Ov2 {

class Sound;

class SoundNode : public GameNode, public iSoundNodePlayer {
public:
    class _Factory : public SetupNodeFactory<SoundNode> {};

    // Scripts see the node as "ovx.SoundNode" with the methods
    // play([looped]) (the channel) and stop([force]) (whether it stopped).
    SoundNode();
    ~SoundNode() override;

    // "sound" (with "section"; in Lua also a bound sound object), "looped",
    // "volume", "panning", "pitch", "screenpospanning", "panminx",
    // "panmaxx", "panminvalue", "panmaxvalue", "forcedrestart",
    // "forcedstop", "maxusers", "minstartinterval".
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    // Counts down the last play; pans by the parent's screen position.
    bool Update(int ms) override;

    // Starts the sound when the limits allow (a looped restart replaces
    // the running loop) and counts a user; the node's channel, -1 without
    // sound.
    int Play(float volumeFactor, float panFactor, float pitchFactor, bool looped) override;
    // Releases one user (all when forced); stops the channel when none is
    // left. True when it stopped the channel.
    bool Stop(bool force) override;
    int GetSoundLength() const override;
    // Pan clamped to the pan bounds, stored, and sent to the channel.
    void SetPan(float pan);

    void SetSound(const std::shared_ptr<Sound>& sound) { m_Sound = sound; }
    const std::shared_ptr<Sound>& GetSound() const { return m_Sound; }
    int GetChannel() const { return m_Channel; }
    int GetUsers() const { return m_Users; }
    int GetRemaining() const { return m_Remaining; }
    bool IsLooped() const { return m_Looped; }
    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    float GetPitch() const { return m_Pitch; }
    bool HasScreenPosPanning() const { return m_ScreenPosPanning; }
    int GetPanMinX() const { return m_PanMinX; }
    int GetPanMaxX() const { return m_PanMaxX; }
    float GetPanMinValue() const { return m_PanMinValue; }
    float GetPanMaxValue() const { return m_PanMaxValue; }
    bool IsForcedRestart() const { return m_ForcedRestart; }
    bool IsForcedStop() const { return m_ForcedStop; }
    int GetMaxUsers() const { return m_MaxUsers; }
    int GetMinStartInterval() const { return m_MinStartInterval; }

private:
    std::shared_ptr<Sound> m_Sound;
    int m_Channel = -1;
    bool m_Looped = false;
    int m_Users = 0;
    float m_Volume = 1.0f;
    float m_Panning = 0.0f;
    float m_Pitch = 1.0f;
    bool m_ScreenPosPanning = false;
    int m_PanMinX = -1;
    int m_PanMaxX = -1;
    float m_PanMinValue = -1.0f;
    float m_PanMaxValue = 1.0f;
    bool m_ForcedRestart = false;
    bool m_ForcedStop = false;
    int m_MaxUsers = 1;
    int m_Remaining = 0;
    int m_MinStartInterval = 200;
};

} // namespace Ov2
