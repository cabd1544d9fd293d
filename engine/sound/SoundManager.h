#pragma once
// Starts and stops the sound library, holds the effects and music volumes,
// mutes the effects while the window is minimised or inactive, and gives
// scripts "ovx.loopSound", "ovx.stopLoop" and "ovx.stopAllLoops".

#include "engine/core/base/MessageSender.h"
#include "engine/core/base/Task.h"

#include <map>
#include <memory>
#include <string>

namespace Ov2 {

class LuaState;

class SoundManager : public iTask, public iMessageListener, public std::enable_shared_from_this<SoundManager> {
public:
    static constexpr int kMixRate = 44100;
    static constexpr int kChannelCount = 32;

    // Opens the library (sound stays off without an output device). The
    // script functions are bound by BindLua once the manager is shared.
    SoundManager();
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Makes a manager and binds its script functions in the state's "ovx"
    // table (the functions hold the manager weakly).
    template <class T = SoundManager>
    static std::shared_ptr<T> Create(const std::shared_ptr<LuaState>& state)
    {
        auto manager = std::make_shared<T>();
        manager->BindLua(state);
        return manager;
    }
    void BindLua(const std::shared_ptr<LuaState>& state);

    // Clamped to 0..1; the effects master follows unless muted.
    void SetSoundVolume(float volume);
    // Clamped to 0..1; stored only.
    void SetMusicVolume(float volume);
    virtual float GetSoundVolume() const { return m_SoundVolume; }
    virtual float GetMusicVolume() const { return m_MusicVolume; }
    bool IsMuted() const { return m_Muted; }

    // 517 (minimised) mutes, 518 (activated) unmutes; the last one wins.
    void OnMessage(const Message& message) override;

    // The script functions. "section:item" or an item of no section.
    void LoopSound(const std::string& name);
    void StopLoop(const std::string& name);
    void StopAllLoops();
    const std::map<std::string, int>& GetLoops() const { return m_Loops; }

private:
    void ApplyVolumes();

    bool m_Muted = false;
    float m_SoundVolume = 1.0f;
    float m_MusicVolume = 1.0f;
    std::map<std::string, int> m_Loops;
};

} // namespace Ov2
